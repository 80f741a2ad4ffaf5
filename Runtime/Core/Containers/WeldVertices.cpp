/*
 * Welds duplicate vertices in one pass over a chained hash table keyed on position. The inputs are
 * checked before anything but remap is written; then each vertex is looked up among the survivors
 * so far and either mapped to a match or appended to the compacted front of the arrays. The index
 * list is rewritten last, through the finished remap.
 */
#include "Runtime/Core/Containers/WeldVertices.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
uint32_t FloatBits(float value)
{
    // -0 and +0 compare equal, so they must land in the same bucket.
    const float normalized = value == 0.0f ? 0.0f : value;
    uint32_t bits;
    std::memcpy(&bits, &normalized, sizeof(bits));
    return bits;
}

uint32_t BucketOf(const Vector3f& p, uint32_t mask)
{
    // Unsigned wrap-around does no harm here: the bucket only narrows the search, and the
    // comparison in WeldVertices decides.
    uint32_t h = FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z);
    h &= 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}

bool AttributesMatch(const WeldVertexAttributes& a, const WeldVertexAttributes& b)
{
    for (int k = 0; k < 4; ++k)
    {
        // Negated so that a NaN difference, as from two NaNs or two equal infinities, counts as a
        // mismatch.
        if (!(std::fabs(a.values[k] - b.values[k]) <= 1e-6f) || a.words[k] != b.words[k])
            return false;
    }
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = positions.size();
    const bool withAttributes = attributes != nullptr && !attributes->empty();
    remap.clear();
    if (n > kMaxWeldVertices)
    {
        ErrorString(FormatString("WeldVertices: %zu vertices exceed the 16-bit index range", n));
        return false;
    }
    if (withAttributes && attributes->size() != n)
    {
        ErrorString(FormatString("WeldVertices: %zu attribute records for %zu vertices", attributes->size(), n));
        return false;
    }
    for (size_t k = 0; k < indices.size(); ++k)
    {
        if (indices[k] >= n)
        {
            ErrorString(FormatString("WeldVertices: index %u at %zu is out of range (%zu vertices)",
                                     unsigned(indices[k]), k, n));
            return false;
        }
    }

    // Rounds up to a power of two so that mask can replace a modulo: 5 vertices give 8 buckets and
    // mask 7.
    uint32_t bucketCount = 1;
    while (bucketCount < n)
        bucketCount <<= 1;
    const uint32_t mask = bucketCount - 1;

    // Buckets (heads of chains, -1 when empty) followed by one chain link per output vertex.
    dynamic_array<int32_t> table(size_t(bucketCount) + n, -1, kMemTempAlloc);
    int32_t* buckets = table.data();
    int32_t* next = table.data() + bucketCount;

    remap.resize(n);
    uint32_t written = 0;
    // Positions A, B, A, C give remap 0, 1, 0, 2 and written = 3.
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = BucketOf(p, mask);
        int32_t found = -1;
        // c numbers survivors, newest first, and their data already sits in the compacted slots.
        for (int32_t c = buckets[bucket]; c >= 0; c = next[c])
        {
            const Vector3f& q = positions[size_t(c)];
            if (q.x == p.x && q.y == p.y && q.z == p.z &&
                (!withAttributes || AttributesMatch((*attributes)[size_t(c)], (*attributes)[i])))
            {
                found = c;
                break;
            }
        }
        if (found >= 0)
        {
            remap[i] = uint16_t(found);
            continue;
        }
        // Survivors are compacted in place: output slot j <= i never overtakes the input.
        const uint32_t j = written++;
        remap[i] = uint16_t(j);
        positions[j] = p;
        if (withAttributes)
            (*attributes)[j] = (*attributes)[i];
        next[j] = buckets[bucket];
        buckets[bucket] = int32_t(j);
    }

    // With no merge j equalled i throughout, so the copies above changed nothing and the indices
    // already fit.
    if (written == n)
        return false;

    positions.resize(written);
    if (withAttributes)
        attributes->resize(written);
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = remap[indices[k]];
    return true;
}
