#pragma once

// The vector kernels are written with the 64-bit ARM SIMD intrinsics. On the device
// they compile to NEON; on other processors the same source runs through the SIMDe
// translation headers (SSE on x86). Only the prefixed simde_ names are used, so no
// macro of the intrinsics' own names leaks into the files that include this.
#include <simde/arm/neon.h>

#include <cstdint>
#include <cstring>

namespace neon
{
using float4 = simde_float32x4_t;

inline float LoadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline int32_t LoadInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
// Exactly three lanes stored: nothing after them is touched.
inline void Store3(uint8_t* out, float4 v)
{
    float lanes[4];
    simde_vst1q_f32(lanes, v);
    std::memcpy(out, lanes, 12);
}
inline void Store4(uint8_t* out, float4 v)
{
    float lanes[4];
    simde_vst1q_f32(lanes, v);
    std::memcpy(out, lanes, 16);
}
inline float4 Load4(const uint8_t* p)
{
    float lanes[4];
    std::memcpy(lanes, p, 16);
    return simde_vld1q_f32(lanes);
}
} // namespace neon
