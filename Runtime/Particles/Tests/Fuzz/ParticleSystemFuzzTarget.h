#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the particle system's stored form (see cmake/TalvoFuzz.cmake): a particle
// system read from scene data (main settings, the seventeen modules with their curves and
// gradients), then woken, played and simulated for a few steps, then written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the system's
// own type tree), then the field bytes as a file stores them.
void ParticleSystemFuzzInitialize();
int ParticleSystemFuzzOneInput(const uint8_t* data, size_t size);
