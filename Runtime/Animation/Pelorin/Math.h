#pragma once

// The animation runtime's vector and quaternion arithmetic: float4 lanes, quaternions with
// w the scalar part, Hamilton products (a * b applies b first), and normalisation by the
// hardware reciprocal-square-root estimate refined by two Newton steps, so results match
// across the kernels that share them.

#include <cmath>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace pelorin
{
namespace math
{
inline float RsqrtEstimate(float x)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    return 1.0f / std::sqrt(x);
#endif
}

// For 0 the unrefined estimate stands (infinite), so a zero vector does not normalise
// to a number.
inline float Rsqrt(float x)
{
    float y = RsqrtEstimate(x);
    if (x == 0.0f)
        return y;
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

inline float4 Add(const float4& a, const float4& b)
{
    return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline float4 Sub(const float4& a, const float4& b)
{
    return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline float4 Scale(const float4& a, float s)
{
    return float4{a.x * s, a.y * s, a.z * s, a.w * s};
}
inline float Dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float4 Negate(const float4& a)
{
    return float4{-a.x, -a.y, -a.z, -a.w};
}

inline float4 QuatIdentity()
{
    return float4{0.0f, 0.0f, 0.0f, 1.0f};
}
inline float4 QuatConj(const float4& q)
{
    return float4{-q.x, -q.y, -q.z, q.w};
}
// a * b: b first, then a.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline float4 Normalize4(const float4& q)
{
    return Scale(q, Rsqrt(Dot4(q, q)));
}
// w = 0 gives the identity, w = 1 gives q.
inline float4 QuatWeight(const float4& q, float w)
{
    return Normalize4(float4{w * q.x, w * q.y, w * q.z, q.w});
}
// q with its sign flipped when it points away from the reference.
inline float4 SignAligned(const float4& reference, const float4& q)
{
    return Dot4(reference, q) < 0.0f ? Negate(q) : q;
}
inline float4 Mul(const float4& a, const float4& b)
{
    return float4{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline float4 Lerp(const float4& a, const float4& b, float t)
{
    return Add(a, Scale(Sub(b, a), t));
}
// q v q^-1 for a unit q; w of v is carried along.
inline float4 Rotate(const float4& q, const float4& v)
{
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return float4{v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                  v.z + q.w * tz + (q.x * ty - q.y * tx), v.w};
}
inline xform XformIdentity()
{
    return xform{};
}
// a * b: b expressed in a's space.
inline xform XformMul(const xform& a, const xform& b)
{
    xform out;
    out.t = Add(a.t, Rotate(a.q, Mul(a.s, b.t)));
    out.q = Normalize4(QuatMul(a.q, b.q));
    out.s = Mul(a.s, b.s);
    return out;
}
} // namespace math
} // namespace pelorin
