#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of cooked collision meshes (see cmake/TalvoFuzz.cmake): bytes as files and
// bundles carry them, read back into a convex or triangle mesh, which is then cast at,
// placed in the scene as a shape and released.
//
// Input: one byte choosing the kind (bit 0: convex, else triangles), then the cooked bytes.
void CookedMeshFuzzInitialize();
int CookedMeshFuzzOneInput(const uint8_t* data, size_t size);
