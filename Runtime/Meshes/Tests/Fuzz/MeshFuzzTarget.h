#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the mesh's stored form (see cmake/TalvoFuzz.cmake): a mesh read from scene
// data (vertex channels and streams, indices and sub-meshes, skin, blend shapes, compressed
// channels), then used as loading and rendering use it, its upload to a recording device
// included.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the mesh's own
// type tree), then the field bytes as a file stores them.
void MeshFuzzInitialize();
int MeshFuzzOneInput(const uint8_t* data, size_t size);
