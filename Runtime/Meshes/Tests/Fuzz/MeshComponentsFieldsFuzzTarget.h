#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the stored fields of the mesh filter, the mesh renderer and the sprite
// renderer (see cmake/TalvoFuzz.cmake): one component read from scene data onto an
// active game object that also holds the fixture's mesh filter or renderer, checked
// and woken as the loader does, then each of its sub-meshes drawn through the recording
// device, and the object destroyed.
//
// Input: one byte choosing the component (value / 3 mod 3: 0 mesh renderer, 1 mesh
// filter, 2 sprite renderer) and the reader (value mod 3: 0 stream, 1 byte-swapped
// stream, 2 the component's own type tree); one byte of references: bit 0 maps every
// stored material to the fixture's material, bit 1 maps a stored mesh that does not name
// a mesh to the fixture's two-sub-mesh quad; then the field bytes as a file stores them
// (references as instance IDs, which may name any of the fixture's objects).
void MeshComponentsFieldsFuzzInitialize();
int MeshComponentsFieldsFuzzOneInput(const uint8_t* data, size_t size);
