#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

// Per-vertex data compared alongside the position when welding: four floats matched within
// 1e-6 and four words matched exactly.
struct WeldVertexAttributes
{
    float values[4];
    uint32_t words[4];
};

// The most vertices a 16-bit remap can address.
constexpr size_t kMaxWeldVertices = 65536;

// Merges vertices whose positions are exactly equal (0 and -0 included) and, when
// attributes is non-null and non-empty, whose attributes match too. Survivors keep their
// first-seen order; remap receives each input vertex's new index, and every index is
// rewritten through it. Returns true when something merged; false leaves positions,
// attributes and indices unchanged (remap then holds the identity). More than
// kMaxWeldVertices vertices, an attribute array of another length, or an index past the
// vertices is refused with an error, changing nothing and leaving remap empty.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
