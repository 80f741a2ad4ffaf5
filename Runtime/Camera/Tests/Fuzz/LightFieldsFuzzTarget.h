#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the light's stored fields (see cmake/TalvoFuzz.cmake): a light read from
// scene data, checked and woken on an active game object, then culled by a camera and set
// up as the render loops set it up.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the light's own
// type tree, 3 an older type tree of version 5), then the field bytes as a scene file
// stores them.
void LightFieldsFuzzInitialize();
int LightFieldsFuzzOneInput(const uint8_t* data, size_t size);
