#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Graphics/VertexChannelBindings.h"

// Small rules the loops and passes share.

inline uint32_t FloatBitPattern(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The middle keys every opaque order shares, over render object records: the distance
// bucket when asked (the float's top byte, nearer first), the lightmap indices, then the
// static batch (the larger index first). Negative when a goes first, positive when b does.
template <class Record>
inline int CompareOpaqueBatchKeys(const Record& a, const Record& b, bool distanceBuckets)
{
    if (distanceBuckets)
    {
        const uint32_t bucketA = FloatBitPattern(a.sortDistance) >> 24;
        const uint32_t bucketB = FloatBitPattern(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB ? -1 : 1;
    }
    if (a.GetLightmapIndicesWord() != b.GetLightmapIndicesWord())
        return a.GetLightmapIndicesWord() < b.GetLightmapIndicesWord() ? -1 : 1;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    return 0;
}

// Whether applying a pass gave anything to draw with (a grab pass gives nothing).
inline bool HasChannelBindings(const VertexChannelBindings& bindings)
{
    return bindings.boundComponents != 0 || bindings.usedChannels != 0;
}

// Two LOD fades draw alike when their signs agree (+0 and -0 are 0) and, for negative
// fades, they lie within 1e-6, or else they fall in the same sixteenth.
inline bool LODFadesAgree(float a, float b)
{
    const int signA = a > 0.0f ? 1 : (a < 0.0f ? -1 : 0);
    const int signB = b > 0.0f ? 1 : (b < 0.0f ? -1 : 0);
    if (signA != signB)
        return false;
    if (signA < 0)
        return std::fabs(a - b) <= 1e-6f;
    return std::trunc(16.0f * a) == std::trunc(16.0f * b);
}
