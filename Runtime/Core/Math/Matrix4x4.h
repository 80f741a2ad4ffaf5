#pragma once

#include "Runtime/Core/Math/Simd/MatrixKernels.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstddef>

class Matrix3x3f;
class Quaternionf;

// Column-major 4x4: the element in row r and column c is m_Data[c * 4 + r]. Points
// are column vectors multiplied on the right; a product A * B applies B first. An
// affine matrix keeps its translation in elements 12, 13, 14 and 0 0 0 1 as its
// bottom row.
class Matrix4x4f
{
public:
    float m_Data[16];

    struct IdentityInit
    {
    };

    Matrix4x4f() { SetIdentity(); }
    constexpr explicit Matrix4x4f(IdentityInit) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& p)
    {
        m_Data[12] = p.x;
        m_Data[13] = p.y;
        m_Data[14] = p.z;
    }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data + c * 4); }
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[4 + r], m_Data[8 + r], m_Data[12 + r]); }
    void SetColumn(int c, const Vector4f& v);
    void SetRow(int r, const Vector4f& v);

    // Setters overwrite the whole matrix.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetOriginAndAxes(const Vector3f& origin, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Note the order: top before bottom, unlike SetOrtho.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);

    // this = this * other; other may be this.
    Matrix4x4f& operator*=(const Matrix4x4f& other);
    // this = this * T(v).
    Matrix4x4f& Translate(const Vector3f& v);
    // this = this * S(v): columns 0, 1, 2 scaled by v.x, v.y, v.z.
    Matrix4x4f& Scale(const Vector3f& v);
    Matrix4x4f& Transpose();

    // Determinant evaluated in double and rounded to float.
    float GetDeterminant() const;
    // Inverse of the matrix taken as affine, whatever its bottom row holds. A
    // near-singular 3x3 part (det * det below 1e-25) gives the zero matrix and false.
    bool InvertGeneral3D(Matrix4x4f& out) const;
    // In-place general inverse.
    bool Invert();

    // Rows 0-2 only: the translation is added, no division by w.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const;
    // Full 4x4 product followed by the division by w; false when w is 0 (the
    // result then holds the undivided point).
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;

    bool operator==(const Matrix4x4f& other) const;
    bool operator!=(const Matrix4x4f& other) const { return !(*this == other); }

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{Matrix4x4f::IdentityInit()};

// out = a * b; out may alias a or b. The pointer form is the vector kernel this calls.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);
// Affine product: the 3x3 parts multiplied, translation a.t + a.3x3 * b.t, bottom
// row 0 0 0 1. out must be distinct from a and b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// General inverse by Gauss-Jordan elimination with partial pivoting. A singular
// matrix gives an all-zero dst and false. src may be dst.
bool InvertMatrix4x4Full(const float* src, float* dst);
inline bool InvertMatrix4x4Full(const Matrix4x4f& src, Matrix4x4f& dst)
{
    return InvertMatrix4x4Full(src.m_Data, dst.m_Data);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 1e-6f);

// Scale class of a matrix's upper 3x3, by the lengths of its first three columns.
enum MatrixScaleClass
{
    kNoScaleMatrix = 0,
    kUniformScaleMatrix = 1,
    kNonUniformScaleMatrix = 2
};
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon);

// Bulk transforms over arrays of Vector3f. The strided forms take byte distances
// between consecutive elements so vertex streams can be transformed in place.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformPoints3x3Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformPoints3x4Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count);
