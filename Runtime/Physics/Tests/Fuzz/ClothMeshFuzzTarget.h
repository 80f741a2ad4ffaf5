#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of cloth made from player data's meshes (see cmake/TalvoFuzz.cmake): a mesh
// of the input's vertices and triangles on a skinned renderer gets a cloth with the
// input's constraint coefficients and properties, then a few frames of skinned vertices
// (the input's, whatever they hold) are stepped and written back.
//
// Input: vertex count (16 bits), index count (16 bits), a flags byte (bit 0 virtual
// particles, bit 1 tethers, bit 2 a collision sphere), then vertices (three floats each),
// 16-bit indices, per vertex a maximum distance and a sphere distance, and last the
// skinned frames (three floats a vertex each) as far as the bytes go. Counts are cut to
// what the bytes left can hold.
void ClothMeshFuzzInitialize();
int ClothMeshFuzzOneInput(const uint8_t* data, size_t size);
