#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the skinned renderer's stored form (see cmake/TalvoFuzz.cmake): a renderer
// read from scene data, checked and woken on an active game object, then one frame of
// skinning (preparation, skin matrices, the CPU job through the recording device's
// geometry jobs), a draw, the particle module's preparation and the cloth's copy.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the renderer's
// own type tree); one byte of references: bits 0-1 pick the mesh when the stored one does
// not name a mesh (a skinned mesh with blend shapes, a mesh of blend shapes only, a mesh
// whose influences name missing bones, none), bit 2 maps each stored bone reference r to
// the fixture's bone r mod 3, bit 3 the root bone likewise; then the field bytes as a file
// stores them (references as instance IDs).
void SkinnedMeshRendererFieldsFuzzInitialize();
int SkinnedMeshRendererFieldsFuzzOneInput(const uint8_t* data, size_t size);
