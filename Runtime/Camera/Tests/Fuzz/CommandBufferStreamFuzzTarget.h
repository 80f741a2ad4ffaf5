#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the rendering command buffer's stream (see cmake/TalvoFuzz.cmake): the bytes
// executed as a buffer's commands on the recording device, with a camera current, a
// material of two passes, a renderer and a render texture to name, then the buffer's
// temporary textures given back. Every plugin callback of the stream goes to a recording
// callback of the entry. A temporary texture left lent after that aborts.
//
// Input: the stream itself. A 4-aligned word equal to one of the tokens below stands for
// the instance ID of the fixture's object, so that seeds and mutations reach them.
void CommandBufferStreamFuzzInitialize();
int CommandBufferStreamFuzzOneInput(const uint8_t* data, size_t size);

constexpr uint32_t kCommandBufferFuzzMaterialToken = 0x7F4D0001u;
constexpr uint32_t kCommandBufferFuzzRendererToken = 0x7F4D0002u;
constexpr uint32_t kCommandBufferFuzzTextureToken = 0x7F4D0003u;
