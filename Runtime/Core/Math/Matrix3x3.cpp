/*
 * Builds, combines and inverts 3x3 matrices stored column by column, for rotation and scale
 * without translation. The setters overwrite the whole matrix and return it, so calls can be
 * chained. Inversion has no arithmetic of its own here: the matrix is widened to 4x4, inverted
 * there and cut back. Products are formed in a separate result, which is what lets the compound
 * operators take the matrix itself as operand.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstring>
#include <utility>

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
{
    Get(0, 0) = m00;
    Get(0, 1) = m01;
    Get(0, 2) = m02;
    Get(1, 0) = m10;
    Get(1, 1) = m11;
    Get(1, 2) = m12;
    Get(2, 0) = m20;
    Get(2, 1) = m21;
    Get(2, 2) = m22;
}

// Keeps the upper-left 3x3 block; the translation column and the bottom row are dropped.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

void Matrix3x3f::SetColumn(int c, const Vector3f& v)
{
    m_Data[c * 3 + 0] = v.x;
    m_Data[c * 3 + 1] = v.y;
    m_Data[c * 3 + 2] = v.z;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    // Zeroing first clears the off-diagonal elements; indices 0, 4 and 8 are the diagonal.
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // After Moeller and Hughes, "Efficiently Building a Matrix to Rotate One Vector
    // to Another" (1999). mtx is built row by row.
    float mtx[3][3];
    // For unit vectors e is the cosine of the angle between them. Both extremes are split off
    // because the cross product used in the general case shrinks to zero there and would be
    // divided by.
    float e = Dot(from, to);
    if (static_cast<double>(e) > 0.999999)
    {
        return SetIdentity();
    }
    else if (static_cast<double>(e) < -0.999999)
    {
        // Nearly opposite: rotate by 180 degrees about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // The first candidate is from crossed with the x axis, which vanishes when from lies along
        // x; the second is then perpendicular and nonzero.
        if (Dot(left, left) < 1e-6f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left *= 1.0f / std::sqrt(Dot(left, left));
        Vector3f up = Cross(left, from);

        // The basis (from, up, left) goes to (-from, up, -left).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mtx[i][j] = -from[i] * from[j] + up[i] * up[j] - left[i] * left[j];
    }
    else
    {
        Vector3f v = Cross(from, to);
        // For unit vectors this equals 1 / (1 + e). Turning x into y gives e = 0, v = (0, 0, 1)
        // and h = 1, hence the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
        float h = (1.0f - e) / Dot(v, v);
        float hvx = h * v.x;
        float hvz = h * v.z;
        float hvxy = hvx * v.y;
        float hvxz = hvx * v.z;
        float hvyz = hvz * v.y;
        mtx[0][0] = e + hvx * v.x;
        mtx[0][1] = hvxy - v.z;
        mtx[0][2] = hvxz + v.y;
        mtx[1][0] = hvxy + v.z;
        mtx[1][1] = e + h * v.y * v.y;
        mtx[1][2] = hvyz - v.x;
        mtx[2][0] = hvxz - v.y;
        mtx[2][1] = hvyz + v.x;
        mtx[2][2] = e + hvz * v.z;
    }

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = mtx[r][c];
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The added row and column are those of the identity, so the upper-left block of the 4x4
    // inverse is the 3x3 inverse. The call works in place.
    Matrix4x4f m(*this);
    bool ok = InvertMatrix4x4Full(m.m_Data, m.m_Data);
    *this = Matrix3x3f(m);
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    // Transposing after a failure is harmless, since the matrix is all zeros by then.
    bool ok = Invert();
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    *this = *this * other;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& v : m_Data)
        v *= s;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    return out;
}

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float epsilon)
{
    // The negated test makes a NaN difference count as unequal.
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}
