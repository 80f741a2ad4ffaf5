/*
 * A four-float vector with arithmetic, dot product, interpolation and comparison, built on the
 * three-component Vector3f. The operators are free functions that return new values, so operands
 * stay unchanged; Lerp is composed from them. The float pointer constructor reads four consecutive
 * floats, and GetPtr hands them out in the same order.
 */
#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Vector4f
{
public:
    /* The order matters: GetPtr and operator[] step through memory from x, so index 2 reads z and
       3 is the last valid index. */
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    explicit Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f xyz() const { return Vector3f(x, y, z); }

    /* Exact per-component comparison, so a NaN makes a vector unequal even to itself;
       CompareApproximately takes a tolerance. */
    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
    constexpr Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }

    static const Vector4f zero;
    static const Vector4f one;
};

/* Defined after the class because a constexpr object needs its complete type. */
inline constexpr Vector4f Vector4f::zero(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vector4f Vector4f::one(1.0f, 1.0f, 1.0f, 1.0f);

inline Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4f operator*(const Vector4f& a, float s)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline Vector4f operator*(float s, const Vector4f& a)
{
    return a * s;
}
inline Vector4f operator/(const Vector4f& a, float s)
{
    return Vector4f(a.x / s, a.y / s, a.z / s, a.w / s);
}
inline float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
/* t is not clamped: from 2 to 6, t = 0.5 gives 4 and t = 1.5 gives 8. */
inline Vector4f Lerp(const Vector4f& from, const Vector4f& to, float t)
{
    return from + (to - from) * t;
}
inline bool CompareApproximately(const Vector4f& a, const Vector4f& b, float epsilon = 1e-6f)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
