/*
 * Declares the 3x3 matrix used for rotation and scale, with its element access and vector product
 * inline and the heavier operations defined in the source file. Vectors are columns multiplied
 * from the right, so in a * b the matrix b acts first. A default-constructed matrix is the
 * identity, copied from a shared constant.
 */
#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

// Column-major 3x3: the element in row r and column c is m_Data[c * 3 + r].
class Matrix3x3f
{
public:
    float m_Data[9];

    // Tag that selects the constexpr constructor. The identity constant needs it because the
    // default constructor copies that very constant.
    struct IdentityInit
    {
    };

    Matrix3x3f() { SetIdentity(); }
    constexpr explicit Matrix3x3f(IdentityInit) : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data + c * 3); }
    void SetColumn(int c, const Vector3f& v);

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    // The rotation that turns unit vector from into unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    Matrix3x3f& Transpose();
    // Inverted through the 4x4 general inverse; on failure the matrix becomes zero.
    bool Invert();
    // Gives the matrix that carries normals when this one carries positions; the result is false
    // if no inverse exists.
    bool InvertTranspose();

    Matrix3x3f& operator*=(const Matrix3x3f& other);
    Matrix3x3f& operator*=(float s);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    // Same as MultiplyVector3, as a 3x3 matrix has no translation to add.
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

    static const Matrix3x3f identity;
};

// Initialised at compile time, so matrices constructed during static initialisation elsewhere can
// already copy it.
inline constexpr Matrix3x3f Matrix3x3f::identity{Matrix3x3f::IdentityInit()};

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float epsilon = 1e-6f);
