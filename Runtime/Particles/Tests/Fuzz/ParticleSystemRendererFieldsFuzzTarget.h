#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of a particle system renderer's stored fields (see cmake/TalvoFuzz.cmake):
// the renderer read from scene data (render and sort modes, size limits, scales, pivot,
// alignment, its four mesh references and the renderer's own fields) onto an object whose
// particle system has live particles; its materials optionally mapped onto the fixture's
// material; checked and woken as the loader does, then its bounds,
// render parameters and billboards made and a draw asked for, and the object destroyed.
//
// Input: one byte choosing the reader (value mod 3: 0 stream, 1 byte-swapped stream, 2 the
// renderer's own type tree) and the references (value / 3: bit 0 every material mapped
// onto the fixture's); then the field bytes as a file stores them
// (references as instance IDs, which may name any of the fixture's objects).
void ParticleSystemRendererFieldsFuzzInitialize();
int ParticleSystemRendererFieldsFuzzOneInput(const uint8_t* data, size_t size);
