/*
 * Converts rotations between quaternions, matrices, Euler angles in radians and look or from-to
 * directions, and blends two quaternions. Quaternions become matrices through one shared element
 * table; the way back is MatrixToQuaternion, which the look and from-to builders also use after
 * making a matrix. Both Euler conversions for quaternions switch on the same rotation order, so
 * their cases have to change together, while the direct Euler to matrix form covers the default
 * order alone. Nothing is kept between calls.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// Rotation matrix elements in (row, column) order.
void QuaternionToRows(const Quaternionf& q, float m[3][3])
{
    // The components enter as products of two, so q and -q give the same matrix. The formulas
    // assume unit length; with another length the result need not be a rotation.
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[1][0] = 2.0f * (x * y + w * z);
    m[2][0] = 2.0f * (x * z - w * y);
    m[0][1] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[2][1] = 2.0f * (y * z + w * x);
    m[0][2] = 2.0f * (x * z + w * y);
    m[1][2] = 2.0f * (y * z - w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

inline float Atan2Angle(float a, float b)
{
    return std::atan2(a, b);
}

// Arc sine of the argument clamped to [-1, 1], evaluated in double.
inline float ScaledArcSine(float v)
{
    double d = v;
    // Rounding can push the argument just past 1, where asin would return NaN; the clamp yields a
    // quarter turn instead.
    if (d > 1.0)
        d = 1.0;
    else if (d < -1.0)
        d = -1.0;
    return static_cast<float>(std::asin(d));
}

// Angles are returned in about [-0.0001, 2 pi - 0.0001].
inline float WrapEulerAngle(float angle)
{
    // One added turn is enough, since the angles passed in come from atan2 and asin and do not
    // fall below -pi: -1.5708 becomes 4.7124. The margin keeps a rounding error such as -0.00001
    // near zero instead of turning it into almost a full turn.
    if (angle < -0.0001f)
        angle += 6.2831855f;
    else if (angle > 6.2830853f)
        angle -= 6.2831855f;
    return angle;
}
} // namespace

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float m[3][3];
    QuaternionToRows(q, m);
    return Vector3f(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                    m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    // Rotating a vector uses the quaternion twice, so it holds half the angle: a half turn about
    // (0, 1, 0) gives (0, 1, 0) with w near 0.
    float half = angle * 0.5f;
    float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

Quaternionf EulerToQuaternion(const Vector3f& euler, int order)
{
    float hx = euler.x * 0.5f;
    float hy = euler.y * 0.5f;
    float hz = euler.z * 0.5f;
    Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));

    // The names give the order of application while a product applies its right factor first, so
    // the factors stand reversed: kEulerXYZ is qz * qy * qx. A value outside the enum is handled
    // as kEulerZXY, as in QuaternionToEuler.
    switch (order)
    {
    case kEulerXYZ:
        return qz * qy * qx;
    case kEulerXZY:
        return qy * qz * qx;
    case kEulerYZX:
        return qx * qz * qy;
    case kEulerYXZ:
        return qz * qx * qy;
    case kEulerZYX:
        return qx * qy * qz;
    case kEulerZXY:
    default:
        return qy * qx * qz;
    }
}

Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // For unit q, ww + xx - yy - zz equals 1 - 2 * (yy + zz), the first diagonal element of the
    // matrix. The cases below read matrix elements in this form.
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;

    // t is half the sine of the middle rotation; near +-0.5 the first and last axes
    // line up, the first-applied angle is set to zero and the last takes the rest.
    const float kLockLimit = 0.4999990f;
    // The limit is reached when the middle angle is within about 0.11 degrees of a quarter turn.
    Vector3f e;
    float t;
    switch (order)
    {
    case kEulerXYZ:
        // Element (2, 0) of Rz * Ry * Rx is -sin(y), hence the negated arc sine. The other angles
        // come from pairs of elements that share the factor cos(y), which atan2 cancels.
        t = xz - yw;
        e.y = -ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.x = Atan2Angle(2.0f * (yz + xw), ww - xx - yy + zz);
            e.z = Atan2Angle(2.0f * (xy + zw), ww + xx - yy - zz);
        }
        else
        {
            // Here cos(y) is near zero and the pairs above would be mostly noise. With y at 90
            // degrees and x at zero, the arguments below reduce to sin(z) / 4 and cos(z) / 4, so
            // atan2 still returns z.
            e.x = 0.0f;
            e.z = Atan2Angle((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw),
                             (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
        }
        break;
    case kEulerXZY:
        // Element (1, 0) of Ry * Rz * Rx is +sin(z), so the arc sine keeps its sign.
        t = xy + zw;
        e.z = ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.x = Atan2Angle(2.0f * (xw - yz), ww - xx + yy - zz);
            e.y = Atan2Angle(2.0f * (yw - xz), ww + xx - yy - zz);
        }
        else
        {
            e.x = 0.0f;
            e.y = Atan2Angle((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                             (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
        }
        break;
    case kEulerYZX:
        t = xy - zw;
        e.z = -ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.x = Atan2Angle(2.0f * (yz + xw), ww - xx + yy - zz);
            e.y = Atan2Angle(2.0f * (xz + yw), ww + xx - yy - zz);
        }
        else
        {
            e.y = 0.0f;
            e.x = Atan2Angle((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw),
                             (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
        }
        break;
    case kEulerYXZ:
        t = yz + xw;
        e.x = ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.y = Atan2Angle(2.0f * (yw - xz), ww - xx - yy + zz);
            e.z = Atan2Angle(2.0f * (zw - xy), ww - xx + yy - zz);
        }
        else
        {
            e.y = 0.0f;
            e.z = Atan2Angle((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw),
                             (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
        }
        break;
    case kEulerZYX:
        t = xz + yw;
        e.y = ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.x = Atan2Angle(2.0f * (xw - yz), ww - xx - yy + zz);
            e.z = Atan2Angle(2.0f * (zw - xy), ww + xx - yy - zz);
        }
        else
        {
            e.z = 0.0f;
            e.x = Atan2Angle((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw),
                             (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
        }
        break;
    case kEulerZXY:
    default:
        // A quarter turn about x, q = (0.7071, 0, 0, 0.7071), gives t = -0.5 and e.x = pi / 2.
        // That takes the locked branch, where y comes out as atan2(0, 0.25) = 0.
        t = yz - xw;
        e.x = -ScaledArcSine(2.0f * t);
        if (std::fabs(t) < kLockLimit)
        {
            e.y = Atan2Angle(2.0f * (xz + yw), ww - xx - yy + zz);
            e.z = Atan2Angle(2.0f * (xy + zw), ww - xx + yy - zz);
        }
        else
        {
            e.z = 0.0f;
            e.y = Atan2Angle((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw),
                             (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
        }
        break;
    }

    return Vector3f(WrapEulerAngle(e.x), WrapEulerAngle(e.y), WrapEulerAngle(e.z));
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    float rows[3][3];
    QuaternionToRows(q, rows);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = rows[r][c];
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    float rows[3][3];
    QuaternionToRows(q, rows);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = rows[r][c];
    // These are the bottom row and the translation, so a position already held by m is lost.
    m.m_Data[3] = 0.0f;
    m.m_Data[7] = 0.0f;
    m.m_Data[11] = 0.0f;
    m.m_Data[12] = 0.0f;
    m.m_Data[13] = 0.0f;
    m.m_Data[14] = 0.0f;
    m.m_Data[15] = 1.0f;
}

Matrix3x3f QuaternionToMatrix3x3(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

Matrix4x4f QuaternionToMatrix4x4(const Quaternionf& q)
{
    Matrix4x4f m;
    QuaternionToMatrix(q, m);
    return m;
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation the trace is 4 * w * w - 1, so s is 2 * w and f is 1 / (4 * w). The
        // positive trace makes s greater than 1, which keeps the division away from zero.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        float f = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * f;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * f;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * f;
    }
    else
    {
        // w can be zero here, so the largest diagonal element selects the largest of x, y and z as
        // the divisor.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k must follow i cyclically, or the difference that gives w changes sign.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        // A half turn about x has the diagonal 1, -1, -1: the trace is -1, i is 0 and s is sqrt(4)
        // = 2, giving q.x = 1 and zeros elsewhere.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        float f = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * f;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * f;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * f;
    }
    // Takes out the length error of a slightly inexact matrix; a scale in m would still distort
    // the result.
    return Normalize(q);
}

void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out)
{
    float cx = std::cos(euler.x), sx = std::sin(euler.x);
    float cy = std::cos(euler.y), sy = std::sin(euler.y);
    float cz = std::cos(euler.z), sz = std::sin(euler.z);

    // The three-matrix product multiplied out by hand. All nine elements are written, so out needs
    // no prior value.
    out.Get(0, 0) = cy * cz + sx * sy * sz;
    out.Get(0, 1) = cz * sx * sy - cy * sz;
    out.Get(0, 2) = cx * sy;
    out.Get(1, 0) = cx * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(1, 2) = -sx;
    out.Get(2, 0) = -cz * sy + cy * sx * sz;
    out.Get(2, 1) = cy * cz * sx + sy * sz;
    out.Get(2, 2) = cx * cy;
}

Matrix3x3f EulerToMatrix(const Vector3f& euler)
{
    Matrix3x3f m;
    EulerToMatrix(euler, m);
    return m;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float c = Dot(a, b);
    Quaternionf to = b;
    if (c < 0.0f)
    {
        // The negated quaternion is the same rotation, and a non-negative dot product makes the
        // path the shorter one.
        to = -b;
        c = -c;
    }
    // Below 0.95 the sine of theta stays above 0.31, so the division is well conditioned, and the
    // weighted sum of unit inputs is already of unit length. Closer inputs take the linear path,
    // which has to normalise.
    if (c < 0.95f)
    {
        float theta = std::acos(c);
        return (a * std::sin((1.0f - t) * theta) + to * std::sin(t * theta)) / std::sin(theta);
    }
    return Normalize(a + (to - a) * t);
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf to = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (to - a) * t);
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f f = forward / forwardLength;

    // up may have another length or lean towards forward: forward (0, 0, 1) with up (0, 2, 1)
    // gives (2, 0, 0), normalised to (1, 0, 0). An up parallel to forward, or close to zero, ends
    // in the short-axis exit below.
    Vector3f x = Cross(up, f);
    float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    x /= xLength;

    Vector3f y = Cross(f, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    out->SetAxes(x, y, f);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q)
{
    Matrix3x3f m;
    // The local matrix absorbs the identity written on some failures, so the caller's quaternion
    // is assigned on success alone.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    *q = MatrixToQuaternion(m);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    return MatrixToQuaternion(m);
}
