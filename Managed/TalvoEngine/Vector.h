/*
 * Defines vectors of two, three and four floats whose static functions take and return copies,
 * while set_Item and Normalize on an instance change it in place. The op_ functions hold the
 * operator arithmetic under its managed names, and the free C++ operators at the end forward to
 * them, so both spellings give one result. Operator == accepts a small distance between the
 * vectors, whereas Equals compares component by component, so the two can disagree. Vector2 and
 * Vector3 convert to each other implicitly, dropping z or filling it with 0.
 */
#pragma once

// Managed vector value types. Each has exactly the layout of the engine's native vector,
// so internal calls read and write them in place through their address. Arithmetic is
// single precision with sums formed left to right; nothing here allocates but ToString
// and Equals (which receive or make boxed values).

#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine
{
// Vector2 names Vector3 in its conversions; their bodies wait until Vector3 is complete, further
// down.
struct Vector3;

struct Vector2
{
    AOT_STRUCT(Vector2)
    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Not explicit: a Vector3 passed where a Vector2 is expected loses its z without a cast.
    Vector2(const Vector3& v);

    float get_Item(int32_t index);
    void set_Item(int32_t index, float value);
    float get_magnitude() { return Mathf::Sqrt(x * x + y * y); }
    float get_sqrMagnitude() { return x * x + y * y; }
    void Normalize();
    System::String* ToString();
    // The shift keeps the two hashes from lining up; with a plain XOR every vector with equal
    // components, such as (5, 5), would hash to 0.
    int32_t GetHashCode() { return mathbits::Hash(x) ^ mathbits::ShiftLeft(mathbits::Hash(y), 2); }
    bool Equals(System::Object* other);

    // t is clamped first, so the result does not run past the ends: from (0, 0) to (10, 20), t =
    // 0.25 gives (2.5, 5) and t = 1.5 gives (10, 20). At u = 1 the sum a + (b - a) is still
    // computed, so it can differ from b by rounding.
    static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        float u = Mathf::Clamp01(t);
        return Vector2(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u);
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return Vector2(a.x * b.x, a.y * b.y); }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y).get_magnitude(); }
    static float SqrMagnitude(Vector2 a) { return a.x * a.x + a.y * a.y; }
    static Vector2 get_zero() { return Vector2(0.0f, 0.0f); }
    static Vector2 get_one() { return Vector2(1.0f, 1.0f); }
    static Vector2 get_up() { return Vector2(0.0f, 1.0f); }
    static Vector2 get_right() { return Vector2(1.0f, 0.0f); }

    static Vector2 op_Addition(Vector2 a, Vector2 b) { return Vector2(a.x + b.x, a.y + b.y); }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y); }
    static Vector2 op_Multiply(Vector2 v, float d) { return Vector2(v.x * d, v.y * d); }
    static Vector2 op_Division(Vector2 v, float d) { return Vector2(v.x / d, v.y / d); }
    // Compares the squared distance with a squared tolerance, which saves the root. Closeness does
    // not chain: a == b and b == c do not imply a == c, so this is no basis for hash keys; Equals
    // goes with GetHashCode.
    static bool op_Equality(Vector2 a, Vector2 b) { return SqrMagnitude(op_Subtraction(a, b)) < mathbits::kEqualitySquared; }
    // Written as >= and not as the negation of op_Equality: when the squared distance is NaN, both
    // operators return false.
    static bool op_Inequality(Vector2 a, Vector2 b) { return SqrMagnitude(op_Subtraction(a, b)) >= mathbits::kEqualitySquared; }
    static Vector2 op_Implicit(const Vector3& v);
    static Vector3 op_Implicit(Vector2 v);

    float x;
    float y;
};

struct Vector3
{
    AOT_STRUCT(Vector3)
    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
    // Implicit as well, so a Vector2 can be passed wherever a Vector3 is taken, lying in the plane
    // z = 0.
    Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}

    float get_Item(int32_t index);
    void set_Item(int32_t index, float value);
    float get_magnitude() { return Magnitude(*this); }
    float get_sqrMagnitude() { return SqrMagnitude(*this); }
    Vector3 get_normalized() { return Normalize(*this); }
    // Overwrites this vector, while get_normalized leaves it alone and returns a copy; both use
    // the static overload.
    void Normalize() { *this = Normalize(*this); }
    System::String* ToString();
    int32_t GetHashCode()
    {
        // Each component is shifted differently before the XOR, so equal components do not simply
        // cancel out.
        return mathbits::Hash(x) ^ mathbits::ShiftLeft(mathbits::Hash(y), 2) ^ (mathbits::Hash(z) >> 2);
    }
    bool Equals(System::Object* other);

    static Vector3 Lerp(Vector3 a, Vector3 b, float t)
    {
        float u = Mathf::Clamp01(t);
        return Vector3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
    }
    static Vector3 Scale(Vector3 a, Vector3 b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
    // The order of the operands matters, as swapping them negates the result. Cross of right (1,
    // 0, 0) and up (0, 1, 0) is (0, 0, 1), which is forward; parallel vectors give zero.
    static Vector3 Cross(Vector3 l, Vector3 r) { return Vector3(l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x); }
    static Vector3 Normalize(Vector3 v)
    {
        float m = Magnitude(v);
        // The test also fails for a NaN length, so such a vector becomes zero. For (0, 3, 4) the
        // length is 5 and the result (0, 0.6, 0.8).
        if (m > mathbits::kNormalizeLength)
            return Vector3(v.x / m, v.y / m, v.z / m);
        return Vector3(0.0f, 0.0f, 0.0f);
    }
    // The brackets fix the order of the additions. Float addition is not associative, so grouping
    // the terms differently can change the last bits.
    static float Dot(Vector3 l, Vector3 r) { return (l.x * r.x + l.y * r.y) + l.z * r.z; }
    static float Distance(Vector3 a, Vector3 b)
    {
        float dx = a.x - b.x;
        float dy = a.y - b.y;
        float dz = a.z - b.z;
        // Sums in the same order as Magnitude: (1, 1, 0) and (4, 5, 0) differ by 3 and 4, giving
        // 5.
        return Mathf::Sqrt((dx * dx + dy * dy) + dz * dz);
    }
    static float Magnitude(Vector3 v) { return Mathf::Sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    static float SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    // Works per component, so the result may be neither input: Min of (1, 5, 0) and (2, 3, 0) is
    // (1, 3, 0).
    static Vector3 Min(Vector3 a, Vector3 b) { return Vector3(Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)); }
    static Vector3 Max(Vector3 a, Vector3 b) { return Vector3(Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)); }
    static Vector3 get_zero() { return Vector3(0.0f, 0.0f, 0.0f); }
    static Vector3 get_one() { return Vector3(1.0f, 1.0f, 1.0f); }
    static Vector3 get_forward() { return Vector3(0.0f, 0.0f, 1.0f); }
    static Vector3 get_back() { return Vector3(0.0f, 0.0f, -1.0f); }
    static Vector3 get_up() { return Vector3(0.0f, 1.0f, 0.0f); }
    static Vector3 get_down() { return Vector3(0.0f, -1.0f, 0.0f); }
    static Vector3 get_left() { return Vector3(-1.0f, 0.0f, 0.0f); }
    static Vector3 get_right() { return Vector3(1.0f, 0.0f, 0.0f); }

    static Vector3 op_Addition(Vector3 a, Vector3 b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
    static Vector3 op_UnaryNegation(Vector3 v) { return Vector3(-v.x, -v.y, -v.z); }
    static Vector3 op_Multiply(Vector3 v, float d) { return Vector3(v.x * d, v.y * d, v.z * d); }
    static Vector3 op_Multiply(float d, Vector3 v) { return Vector3(v.x * d, v.y * d, v.z * d); }
    // d is not checked: by IEEE rules, dividing by 0 turns nonzero components into infinities and
    // zero ones into NaN.
    static Vector3 op_Division(Vector3 v, float d) { return Vector3(v.x / d, v.y / d, v.z / d); }
    static bool op_Equality(Vector3 a, Vector3 b) { return SqrMagnitude(op_Subtraction(a, b)) < mathbits::kEqualitySquared; }
    static bool op_Inequality(Vector3 a, Vector3 b) { return SqrMagnitude(op_Subtraction(a, b)) >= mathbits::kEqualitySquared; }

    float x;
    float y;
    float z;
};

struct Vector4
{
    AOT_STRUCT(Vector4)
    constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float get_Item(int32_t index);
    void set_Item(int32_t index, float value);
    float get_sqrMagnitude() { return SqrMagnitude(*this); }
    System::String* ToString();
    int32_t GetHashCode()
    {
        // w gets a shift of its own, by 1, so it does not line up with y or z.
        return mathbits::Hash(x) ^ mathbits::ShiftLeft(mathbits::Hash(y), 2) ^ (mathbits::Hash(z) >> 2) ^ (mathbits::Hash(w) >> 1);
    }
    bool Equals(System::Object* other);

    // Adds x, y, z and w terms strictly in that order, like SqrMagnitude, so Dot(v, v) follows the
    // same steps.
    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float SqrMagnitude(Vector4 v) { return ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w; }
    static Vector4 get_zero() { return Vector4(0.0f, 0.0f, 0.0f, 0.0f); }
    static Vector4 op_Subtraction(Vector4 a, Vector4 b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    static Vector4 op_Division(Vector4 v, float d) { return Vector4(v.x / d, v.y / d, v.z / d, v.w / d); }
    static bool op_Equality(Vector4 a, Vector4 b) { return SqrMagnitude(op_Subtraction(a, b)) < mathbits::kEqualitySquared; }

    float x;
    float y;
    float z;
    float w;
};

// Native code reaches the floats by address, so an added field, a reordering or a virtual function
// must stop the build here and not shift what the engine reads.
static_assert(sizeof(Vector2) == 8 && offsetof(Vector2, y) == 4);
static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, z) == 8);
static_assert(sizeof(Vector4) == 16 && offsetof(Vector4, w) == 12);

inline Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}
inline Vector2 Vector2::op_Implicit(const Vector3& v)
{
    return Vector2(v.x, v.y);
}
inline Vector3 Vector2::op_Implicit(Vector2 v)
{
    return Vector3(v.x, v.y, 0.0f);
}

// C++ spellings of the operators.
inline Vector2 operator+(Vector2 a, Vector2 b) { return Vector2::op_Addition(a, b); }
inline Vector2 operator-(Vector2 a, Vector2 b) { return Vector2::op_Subtraction(a, b); }
inline Vector2 operator*(Vector2 v, float d) { return Vector2::op_Multiply(v, d); }
inline Vector2 operator/(Vector2 v, float d) { return Vector2::op_Division(v, d); }
inline bool operator==(Vector2 a, Vector2 b) { return Vector2::op_Equality(a, b); }
inline bool operator!=(Vector2 a, Vector2 b) { return Vector2::op_Inequality(a, b); }
// Mixing a Vector2 with a Vector3 in + or - does not compile: each converts to the other, so
// neither overload is the better match. Convert one operand explicitly.
inline Vector3 operator+(Vector3 a, Vector3 b) { return Vector3::op_Addition(a, b); }
inline Vector3 operator-(Vector3 a, Vector3 b) { return Vector3::op_Subtraction(a, b); }
inline Vector3 operator-(Vector3 v) { return Vector3::op_UnaryNegation(v); }
inline Vector3 operator*(Vector3 v, float d) { return Vector3::op_Multiply(v, d); }
inline Vector3 operator*(float d, Vector3 v) { return Vector3::op_Multiply(d, v); }
inline Vector3 operator/(Vector3 v, float d) { return Vector3::op_Division(v, d); }
inline bool operator==(Vector3 a, Vector3 b) { return Vector3::op_Equality(a, b); }
inline bool operator!=(Vector3 a, Vector3 b) { return Vector3::op_Inequality(a, b); }
inline Vector4 operator-(Vector4 a, Vector4 b) { return Vector4::op_Subtraction(a, b); }
inline Vector4 operator/(Vector4 v, float d) { return Vector4::op_Division(v, d); }
inline bool operator==(Vector4 a, Vector4 b) { return Vector4::op_Equality(a, b); }
} // namespace TalvoEngine
