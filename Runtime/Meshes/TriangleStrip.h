#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

// Triangle strips of 16-bit indices to triangle lists. Triangle t of a strip is
// s[t], s[t+1], s[t+2]; degenerate ones (two equal indices), which join strip pieces,
// are dropped; odd positions swap their first two corners to restore the winding. The
// parity is the triangle's position in the strip, not the count written so far.

int CountTrianglesInStrip(const uint16_t* strip, int count);
// Writes 3 x CountTrianglesInStrip indices.
void StripToTriangleList(const uint16_t* strip, int count, uint16_t* out);
void StripToTriangleList32(const uint16_t* strip, int count, uint32_t* out);
// Grows the array once and writes the triangles behind its previous end.
void AppendStripAsTriangles(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles);
