#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the LOD group's stored fields (see cmake/TalvoFuzz.cmake): a group read
// from scene data, checked and woken on an active game object (it takes its record and
// claims its renderers), then one selection of levels for a camera, the renderers' masks
// and fades, and the group destroyed again.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the group's own
// type tree); one byte: bit 0 maps each stored renderer reference r to the fixture's
// renderer r mod 4, bits 1-7 the camera's distance; then the field bytes as a file stores
// them (references as instance IDs).
void LODGroupFieldsFuzzInitialize();
int LODGroupFieldsFuzzOneInput(const uint8_t* data, size_t size);
