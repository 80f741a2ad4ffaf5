#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the canvas geometry step (see cmake/TalvoFuzz.cmake): mesh data as a file
// may bring it (vertices, 16-bit indices) and the draw records a build made from its
// submesh ranges, written into mapped buffers of a given room. Nothing may be read or
// written outside the mesh or the buffers, and every mesh reference is given back.
//
// Input: a flags byte (bit 0 colours, 1 first texture coordinates, 2 normals, 3 tangents,
// 4 linear colour space, 5 a matrix follows), then as little-endian 16-bit numbers the
// vertex count, the index count, the vertex room and the index room; the matrix (16
// floats) when asked for; the vertex bytes; the index bytes; then records of five 32-bit
// numbers (first vertex, vertex count, first index byte, index count, base vertex) and a
// drawable byte. Counts are cut to what the bytes left can hold.
void CanvasGeometryFuzzInitialize();
int CanvasGeometryFuzzOneInput(const uint8_t* data, size_t size);
