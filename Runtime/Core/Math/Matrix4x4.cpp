#include "Runtime/Core/Math/Matrix4x4.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <cstring>
#include <utility>

namespace
{
const float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out must not alias a or b. Each output column is a sum over a's columns in a
// fixed order, so the loop vectorises without changing the rounding.
inline void MultiplyColumns(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
    {
        const float b0 = b[c * 4 + 0];
        const float b1 = b[c * 4 + 1];
        const float b2 = b[c * 4 + 2];
        const float b3 = b[c * 4 + 3];
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
    }
}
} // namespace

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    m_Data[0] = m[0];
    m_Data[1] = m[1];
    m_Data[2] = m[2];
    m_Data[3] = 0.0f;
    m_Data[4] = m[3];
    m_Data[5] = m[4];
    m_Data[6] = m[5];
    m_Data[7] = 0.0f;
    m_Data[8] = m[6];
    m_Data[9] = m[7];
    m_Data[10] = m[8];
    m_Data[11] = 0.0f;
    m_Data[12] = 0.0f;
    m_Data[13] = 0.0f;
    m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
}

void Matrix4x4f::SetColumn(int c, const Vector4f& v)
{
    m_Data[c * 4 + 0] = v.x;
    m_Data[c * 4 + 1] = v.y;
    m_Data[c * 4 + 2] = v.z;
    m_Data[c * 4 + 3] = v.w;
}

void Matrix4x4f::SetRow(int r, const Vector4f& v)
{
    m_Data[r] = v.x;
    m_Data[4 + r] = v.y;
    m_Data[8 + r] = v.z;
    m_Data[12 + r] = v.w;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    std::memcpy(m_Data, kIdentity4x4, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetOriginAndAxes(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOriginAndAxes(const Vector3f& origin, const Vector3f& x, const Vector3f& y,
                                         const Vector3f& z)
{
    SetColumn(0, Vector4f(x, 0.0f));
    SetColumn(1, Vector4f(y, 0.0f));
    SetColumn(2, Vector4f(z, 0.0f));
    SetColumn(3, Vector4f(origin, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    float angle = fovYDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    float cotangent = std::cos(angle) / std::sin(angle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    float depth = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / depth;
    m_Data[14] = 2.0f * zNear * zFar / depth;
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = 2.0f * zNear / (right - left);
    m_Data[8] = (left + right) / (right - left);
    m_Data[5] = 2.0f * zNear / (top - bottom);
    m_Data[9] = (top + bottom) / (top - bottom);
    m_Data[10] = -(zNear + zFar) / (zFar - zNear);
    m_Data[14] = -2.0f * zFar * zNear / (zFar - zNear);
    m_Data[11] = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = 2.0f / (right - left);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(Quaternionf(-q.x, -q.y, -q.z, q.w), *this);
    Translate(-t);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    float result[16];
    MultiplyColumns(m_Data, other.m_Data, result);
    std::memcpy(m_Data, result, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int i = 0; i < 4; ++i)
        m_Data[12 + i] += m_Data[i] * v.x + m_Data[4 + i] * v.y + m_Data[8 + i] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    for (int i = 0; i < 4; ++i)
    {
        m_Data[i] *= v.x;
        m_Data[4 + i] *= v.y;
        m_Data[8 + i] *= v.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m_Data[c * 4 + r], m_Data[r * 4 + c]);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);

    // Leibniz expansion: one signed product per permutation of the columns.
    static const int kPermutations[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
        {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
        {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
        {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    double sum = 0.0;
    for (const auto& p : kPermutations)
    {
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (p[i] > p[j])
                    ++inversions;
        double product = m[0][p[0]] * m[1][p[1]] * m[2][p[2]] * m[3][p[3]];
        sum += (inversions & 1) ? -product : product;
    }
    return static_cast<float>(sum);
}

bool Matrix4x4f::InvertGeneral3D(Matrix4x4f& out) const
{
    const float* m = m_Data;

    // Positive and negative terms are summed apart, which loses less precision
    // when they nearly cancel.
    float pos = 0.0f;
    float neg = 0.0f;
    const float terms[6] = {m[0] * m[5] * m[10], m[1] * m[6] * m[8], m[2] * m[4] * m[9],
                            -m[2] * m[5] * m[8], -m[1] * m[4] * m[10], -m[0] * m[6] * m[9]};
    for (float t : terms)
    {
        // Adding zero leaves either sum unchanged, so this selects without a branch.
        pos += t >= 0.0f ? t : 0.0f;
        neg += t >= 0.0f ? 0.0f : t;
    }
    float det = pos + neg;

    // Written so that a NaN determinant passes.
    if (static_cast<double>(det * det) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    float inv = 1.0f / det;
    float r[16];
    r[0] = (m[5] * m[10] - m[6] * m[9]) * inv;
    r[1] = -(m[1] * m[10] - m[2] * m[9]) * inv;
    r[2] = (m[1] * m[6] - m[2] * m[5]) * inv;
    r[4] = -(m[4] * m[10] - m[6] * m[8]) * inv;
    r[5] = (m[0] * m[10] - m[2] * m[8]) * inv;
    r[6] = -(m[0] * m[6] - m[2] * m[4]) * inv;
    r[8] = (m[4] * m[9] - m[5] * m[8]) * inv;
    r[9] = -(m[0] * m[9] - m[1] * m[8]) * inv;
    r[10] = (m[0] * m[5] - m[1] * m[4]) * inv;
    r[12] = -(r[0] * m[12] + r[4] * m[13] + r[8] * m[14]);
    r[13] = -(r[1] * m[12] + r[5] * m[13] + r[9] * m[14]);
    r[14] = -(r[2] * m[12] + r[6] * m[13] + r[10] * m[14]);
    r[3] = 0.0f;
    r[7] = 0.0f;
    r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out.m_Data, r, sizeof(r));
    return true;
}

bool Matrix4x4f::Invert()
{
    return InvertMatrix4x4Full(m_Data, m_Data);
}

Vector4f Matrix4x4f::MultiplyVector4(const Vector4f& v) const
{
    Vector4f result;
    for (int r = 0; r < 4; ++r)
        result[r] = m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z + m_Data[12 + r] * v.w;
    return result;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    Vector4f r = MultiplyVector4(Vector4f(p, 1.0f));
    if (r.w == 0.0f)
    {
        out = Vector3f(r.x, r.y, r.z);
        return false;
    }
    float invW = 1.0f / r.w;
    out = Vector3f(r.x * invW, r.y * invW, r.z * invW);
    return true;
}

bool Matrix4x4f::operator==(const Matrix4x4f& other) const
{
    for (int i = 0; i < 16; ++i)
        if (m_Data[i] != other.m_Data[i])
            return false;
    return true;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    MultiplyColumns(a.m_Data, b.m_Data, result);
    std::memcpy(out.m_Data, result, sizeof(result));
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyColumns(a.m_Data, b.m_Data, out.m_Data);
    return out;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const float* x = a.m_Data;
    const float* y = b.m_Data;
    float* o = out.m_Data;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            o[c * 4 + r] = x[r] * y[c * 4 + 0] + x[4 + r] * y[c * 4 + 1] + x[8 + r] * y[c * 4 + 2];
        o[c * 4 + 3] = 0.0f;
    }
    for (int r = 0; r < 3; ++r)
        o[12 + r] = x[r] * y[12] + x[4 + r] * y[13] + x[8 + r] * y[14] + x[12 + r];
    o[15] = 1.0f;
}

bool InvertMatrix4x4Full(const float* src, float* dst)
{
    // Augmented rows: the matrix's row followed by the identity's row. Rows are
    // swapped by pointer.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = src[c * 4 + r];
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    auto fail = [dst]()
    {
        for (int i = 0; i < 16; ++i)
            dst[i] = 0.0f;
        return false;
    };

    // Column 0: pivot chosen pairwise from the bottom up.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    if (r0[0] == 0.0f)
        return fail();

    float m1 = r1[0] / r0[0];
    float m2 = r2[0] / r0[0];
    float m3 = r3[0] / r0[0];
    for (int c = 1; c < 8; ++c)
    {
        float s = r0[c];
        if (c >= 4 && s == 0.0f)
            continue;
        r1[c] -= m1 * s;
        r2[c] -= m2 * s;
        r3[c] -= m3 * s;
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();

    m2 = r2[1] / r1[1];
    m3 = r3[1] / r1[1];
    for (int c = 2; c < 8; ++c)
    {
        float s = r1[c];
        if (c >= 4 && s == 0.0f)
            continue;
        r2[c] -= m2 * s;
        r3[c] -= m3 * s;
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();

    m3 = r3[2] / r2[2];
    for (int c = 3; c < 8; ++c)
    {
        float s = r2[c];
        if (c >= 4 && s == 0.0f)
            continue;
        r3[c] -= m3 * s;
    }

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    float m = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m);
    m = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m;
    m = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m;

    m = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m);
    m = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m;

    m = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m);

    // The source was read completely above, so dst may be src.
    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dst[c * 4 + r] = result[r][4 + c];
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float lengths[3] = {Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ())};
    float minLength = Min(lengths[0], Min(lengths[1], lengths[2]));
    float maxLength = Max(lengths[0], Max(lengths[1], lengths[2]));
    double eps = epsilon;
    if (minLength >= 1.0 - eps && maxLength <= 1.0 + eps)
        return kNoScaleMatrix;
    if (minLength == 0.0f)
        return kNonUniformScaleMatrix;
    if (static_cast<double>(maxLength / minLength) < 1.0 + eps)
        return kUniformScaleMatrix;
    return kNonUniformScaleMatrix;
}

namespace
{
template <bool kTranslate>
void TransformStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                      size_t count)
{
    // Local copies: the output stream may alias anything, and reloading the matrix
    // after every store would cost more than the arithmetic.
    const float m0 = m.m_Data[0], m1 = m.m_Data[1], m2 = m.m_Data[2];
    const float m4 = m.m_Data[4], m5 = m.m_Data[5], m6 = m.m_Data[6];
    const float m8 = m.m_Data[8], m9 = m.m_Data[9], m10 = m.m_Data[10];
    const float m12 = m.m_Data[12], m13 = m.m_Data[13], m14 = m.m_Data[14];
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        // Read the whole point first: in and out may be the same stream.
        float p[3];
        std::memcpy(p, src, sizeof(p));
        float r[3];
        r[0] = m0 * p[0] + m4 * p[1] + m8 * p[2];
        r[1] = m1 * p[0] + m5 * p[1] + m9 * p[2];
        r[2] = m2 * p[0] + m6 * p[1] + m10 * p[2];
        if (kTranslate)
        {
            r[0] += m12;
            r[1] += m13;
            r[2] += m14;
        }
        std::memcpy(dst, r, sizeof(r));
        src += inStride;
        dst += outStride;
    }
}
} // namespace

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count)
{
    TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformStrided<true>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x4Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count)
{
    TransformStrided<true>(m, in, inStride, out, outStride, count);
}
