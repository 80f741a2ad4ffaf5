#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the particle system's stored form (see cmake/TalvoFuzz.cmake): a particle
// system read from scene data (main settings, the seventeen modules with their curves and
// gradients, collision and mesh-shape settings), then woken, played and simulated for a
// few steps (a mesh kind of shape over a mesh made here), its particles written as mesh
// particles, then written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the system's
// own type tree, bit 2: the mesh particles choose between two meshes and use a texture
// sheet; the byte shifted right by 2 is also the time away when culled), then the field
// bytes as a file stores them.
void ParticleSystemFuzzInitialize();
int ParticleSystemFuzzOneInput(const uint8_t* data, size_t size);
