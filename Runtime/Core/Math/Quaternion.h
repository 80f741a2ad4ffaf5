#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// A rotation as a unit quaternion: vector part first, identity (0, 0, 0, 1).
class Quaternionf
{
public:
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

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

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

// Order in which the three axis rotations of Euler angles are applied to a vector.
// The values are stored in serialized curves; only 0 to 5 are valid.
enum RotationOrder : int32_t
{
    kEulerXYZ = 0,
    kEulerXZY = 1,
    kEulerYZX = 2,
    kEulerYXZ = 3,
    kEulerZXY = 4,
    kEulerZYX = 5,
    kRotationOrderCount = 6,
    kRotationOrderDefault = kEulerZXY
};

inline bool IsValidRotationOrder(int order)
{
    return order >= 0 && order < kRotationOrderCount;
}

// Hamilton product; in a * b, b is applied first.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline Quaternionf operator*(float s, const Quaternionf& q)
{
    return q * s;
}
inline Quaternionf operator/(const Quaternionf& q, float s)
{
    return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
// A quaternion too short to carry a rotation is taken as the identity.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float mag = Magnitude(q);
    if (mag < 1e-5f)
        return Quaternionf::identity;
    return q / mag;
}
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q) / SqrMagnitude(q);
}
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 1e-6f)
{
    return CompareApproximately(a.x, b.x, epsilon) && CompareApproximately(a.y, b.y, epsilon) &&
           CompareApproximately(a.z, b.z, epsilon) && CompareApproximately(a.w, b.w, epsilon);
}
// True when a and b describe the same rotation (q and -q included).
inline bool SameRotationApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 1e-6f)
{
    return CompareApproximately(a, b, epsilon) || CompareApproximately(a, -b, epsilon);
}

inline Quaternionf MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return a * b * c;
}

// Rotates v by the unit quaternion q (q * v * q^-1).
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// Rotation by angle radians about a unit axis.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);

Quaternionf EulerToQuaternion(const Vector3f& euler, int order = kEulerZXY);
// q must be of unit length.
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kEulerZXY);

// q is used as given, not normalised.
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q);
Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q);
// The result is normalised.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
// Ry(y) * Rx(x) * Rz(z): the matrix of order kEulerZXY.
Matrix3x3f EulerToMatrix(const Vector3f& euler);
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);

// Spherical interpolation along the shorter arc; normalised linear interpolation
// when the two are close.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
inline Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    return Slerp(a, b, t);
}
// Normalised linear interpolation along the shorter arc.
Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t);

// Columns x, y, forward of a rotation looking along forward with up as a hint.
// False with the identity when forward or the right axis is too short; false with
// out untouched when the computed up axis is not of unit length.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
// On false q is untouched.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q);

// The shortest-arc rotation turning unit vector from into unit vector to.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
