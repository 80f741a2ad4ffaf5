#pragma once

// The managed rotation and 4x4 matrix value types, laid out as the engine's native
// quaternion and column-major matrix. Products, comparisons, hashing and text are
// managed; interpolation, inversion and the Euler conversions are internal calls.

#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
struct Quaternion
{
    AOT_STRUCT(Quaternion)
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion Inverse(Quaternion rotation);
    // Degrees; the engine works in radians, rotating about z, then x, then y.
    Vector3 get_eulerAngles() { return Vector3::op_Multiply(Internal_ToEulerRad(*this), mathbits::kRadiansToDegrees); }
    static Quaternion Euler(float x, float y, float z) { return Internal_FromEulerRad(Vector3::op_Multiply(Vector3(x, y, z), mathbits::kDegreesToRadians)); }
    static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(Vector3::op_Multiply(euler, mathbits::kDegreesToRadians)); }
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion Internal_FromEulerRad(Vector3 euler);

    System::String* ToString();
    int32_t GetHashCode()
    {
        return mathbits::Hash(x) ^ mathbits::ShiftLeft(mathbits::Hash(y), 2) ^ (mathbits::Hash(z) >> 2) ^ (mathbits::Hash(w) >> 1);
    }
    bool Equals(System::Object* other);

    // The rotation rhs followed by lhs.
    static Quaternion op_Multiply(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion(((lhs.w * rhs.x + lhs.x * rhs.w) + lhs.y * rhs.z) - lhs.z * rhs.y,
                          ((lhs.w * rhs.y + lhs.y * rhs.w) + lhs.z * rhs.x) - lhs.x * rhs.z,
                          ((lhs.w * rhs.z + lhs.z * rhs.w) + lhs.x * rhs.y) - lhs.y * rhs.x,
                          ((lhs.w * rhs.w - lhs.x * rhs.x) - lhs.y * rhs.y) - lhs.z * rhs.z);
    }
    // The point rotated through the expanded rotation matrix (no normalisation first).
    static Vector3 op_Multiply(Quaternion rotation, Vector3 point)
    {
        float x2 = rotation.x + rotation.x;
        float y2 = rotation.y + rotation.y;
        float z2 = rotation.z + rotation.z;
        float xx = rotation.x * x2;
        float yy = rotation.y * y2;
        float zz = rotation.z * z2;
        float xy = rotation.x * y2;
        float xz = rotation.x * z2;
        float yz = rotation.y * z2;
        float wx = rotation.w * x2;
        float wy = rotation.w * y2;
        float wz = rotation.w * z2;
        return Vector3(((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y) + (xz + wy) * point.z,
                       ((xy + wz) * point.x + (1.0f - (xx + zz)) * point.y) + (yz - wx) * point.z,
                       ((xz - wy) * point.x + (yz + wx) * point.y) + (1.0f - (xx + yy)) * point.z);
    }
    // Different when the dot product is at most 0.999999 (false for NaN).
    static bool op_Inequality(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) <= std::bit_cast<float>(0x3F7FFFEFu); }

    float x;
    float y;
    float z;
    float w;
};
static_assert(sizeof(Quaternion) == 16 && offsetof(Quaternion, w) == 12);

inline Quaternion operator*(Quaternion lhs, Quaternion rhs) { return Quaternion::op_Multiply(lhs, rhs); }
inline Vector3 operator*(Quaternion rotation, Vector3 point) { return Quaternion::op_Multiply(rotation, point); }
inline bool operator!=(Quaternion lhs, Quaternion rhs) { return Quaternion::op_Inequality(lhs, rhs); }

// Sixteen elements stored column by column: element (row, column) at row + 4 * column.
struct Matrix4x4
{
    AOT_STRUCT(Matrix4x4)
    constexpr Matrix4x4() : m{} {}

    float get_Item(int32_t row, int32_t column) { return get_Item(row + column * 4); }
    float get_Item(int32_t index);
    Vector4 GetColumn(int32_t i) { return Vector4(get_Item(i * 4), get_Item(i * 4 + 1), get_Item(i * 4 + 2), get_Item(i * 4 + 3)); }
    // The affine part only: the bottom row is never read.
    Vector3 MultiplyPoint3x4(Vector3 p)
    {
        return Vector3(((m[0] * p.x + m[4] * p.y) + m[8] * p.z) + m[12], ((m[1] * p.x + m[5] * p.y) + m[9] * p.z) + m[13],
                       ((m[2] * p.x + m[6] * p.y) + m[10] * p.z) + m[14]);
    }
    int32_t GetHashCode();
    bool Equals(System::Object* other);
    System::String* ToString();

    float m[16];
};
static_assert(sizeof(Matrix4x4) == 64);
} // namespace TalvoEngine
