#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the render settings' stored fields (see cmake/TalvoFuzz.cmake): a scene's
// settings read from scene data, then checked and applied (fog, ambient, the default
// reflection).
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the settings'
// own type tree), then the field bytes as a scene file stores them.
void RenderSettingsFieldsFuzzInitialize();
int RenderSettingsFieldsFuzzOneInput(const uint8_t* data, size_t size);
