/*
 * Provides a three-float vector with its arithmetic, products, lengths and comparisons as small
 * inline functions. Most of them work component by component, while length and normalising build
 * on Dot. Normalize divides without a check, NormalizeSafe returns a fallback for short vectors,
 * and NormalizeByMajorAxis, defined in Vector3.cpp, scales first to cope with extreme lengths.
 * Which one to call depends on what is known about the input.
 */
#pragma once

#include "Runtime/Core/Math/FloatConversion.h"

class Vector3f
{
public:
    // GetPtr and operator[] count on from x, so these fields must stay adjacent and in this order.
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three floats, so v must point to at least that many.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void Set(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // The index is not checked and must be 0, 1 or 2.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    // Exact comparison: 0 and -0 are equal, and a vector holding NaN differs even from itself.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};

// The constants are defined after the class because a constexpr object needs a complete type.
// Being inline, they can sit in a header included from several sources.
inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3f operator*(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator*(float s, const Vector3f& a)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator/(const Vector3f& a, float s)
{
    return Vector3f(a.x / s, a.y / s, a.z / s);
}

inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the operands sets the sign: Cross(xAxis, yAxis) is zAxis, and swapping them gives
// its negative.
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
// The squares overflow to infinity for components beyond about 1.8e19, although the length itself
// would still fit in a float.
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
// Plain division by the length; the caller guarantees a non-zero vector.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// Falls back to a given vector when v is too short to have a direction.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    float mag = Magnitude(v);
    // A NaN length also fails this test and gives the fallback.
    if (mag > 1e-5f)
        return v / mag;
    return fallback;
}
// t is not clamped: 0.5 gives the midpoint, 2 goes as far again beyond to.
inline Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t)
{
    return from + (to - from) * t;
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z));
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z));
}
// The tolerance holds per axis, not for the distance between the points.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = 1e-6f)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon);
}
inline bool IsFinite(const Vector3f& v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}

// Unit vector of v computed without overflow or underflow: the vector is divided by
// its largest component before the length is taken. Components of magnitude at
// most 1e-5 count as zero; a vector with nothing left gives (0, 1, 0) and an
// inverse length of 0. invLength receives 1 / |v|.
Vector3f NormalizeByMajorAxis(const Vector3f& v, float& invLength);

// The name the geometry code uses for the same operation.
inline Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    return NormalizeByMajorAxis(v, invLength);
}
