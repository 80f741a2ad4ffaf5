/*
 * Turns strips into triangle lists with one shared loop, instantiated for 16-bit and 32-bit
 * output. Counting applies the same degenerate test as writing, so the count gives the exact room
 * the writer needs.
 */
#include "Runtime/Meshes/TriangleStrip.h"

namespace
{
inline bool IsDegenerate(uint16_t a, uint16_t b, uint16_t c)
{
    return a == b || a == c || b == c;
}

template <class Index>
void WriteStripTriangles(const uint16_t* strip, int count, Index* out)
{
    // A strip of n indices has n - 2 positions; with fewer than three the loop never runs.
    for (int t = 0; t + 2 < count; ++t)
    {
        const uint16_t a = strip[t];
        const uint16_t b = strip[t + 1];
        const uint16_t c = strip[t + 2];
        // Skipping leaves out where it is while t still advances, so the output stays packed and
        // the parity stays right.
        if (IsDegenerate(a, b, c))
            continue;
        if ((t & 1) != 0)
        {
            *out++ = b;
            *out++ = a;
        }
        else
        {
            *out++ = a;
            *out++ = b;
        }
        *out++ = c;
    }
}
} // namespace

int CountTrianglesInStrip(const uint16_t* strip, int count)
{
    int triangles = 0;
    for (int t = 0; t + 2 < count; ++t)
    {
        if (!IsDegenerate(strip[t], strip[t + 1], strip[t + 2]))
            ++triangles;
    }
    return triangles;
}

void StripToTriangleList(const uint16_t* strip, int count, uint16_t* out)
{
    WriteStripTriangles(strip, count, out);
}

void StripToTriangleList32(const uint16_t* strip, int count, uint32_t* out)
{
    WriteStripTriangles(strip, count, out);
}

void AppendStripAsTriangles(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles)
{
    const int added = CountTrianglesInStrip(strip, count);
    if (added == 0)
        return;
    // The old size is taken before growing, and data() is read after it because growing may move
    // the storage.
    const size_t start = triangles.size();
    triangles.resize_uninitialized(start + size_t(added) * 3);
    WriteStripTriangles(strip, count, triangles.data() + start);
}
