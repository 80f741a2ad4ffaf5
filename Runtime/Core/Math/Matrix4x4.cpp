/*
 * Builds, multiplies, inverts and applies column-major 4x4 matrices, with the translation in
 * elements 12 to 14. The setters start from a cleared, identity or rotation matrix and then fill
 * in what differs, so their order of writes matters. There are two inverses: a short one for
 * affine matrices and a full elimination for general ones; both zero the destination and return
 * false when they find the matrix singular. The point transforms at the end share one template,
 * which picks a packed or a strided loop from the layout of the streams.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include "Runtime/Core/Math/Simd/MatrixKernels.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{
// Four lanes of the compiler's portable vector type (SSE on x86, NEON on ARM).
typedef float Float4 __attribute__((vector_size(16)));

const float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

// The 3x3 elements are consecutive in threes and the 4x4 ones in fours, so each column gains a
// zero, and the last column becomes that of the identity: no translation.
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

// A row is spread over the columns, hence the step of four between its elements.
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

// Writes the axes as rows where SetBasis writes them as columns. For orthonormal axes this is the
// inverse of the SetBasis matrix.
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
    // Half the field of view, in radians. With 90 degrees and aspect 2 the cotangent is 1, so y is
    // scaled by 1 and x by 0.5.
    float angle = fovYDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    float cotangent = std::cos(angle) / std::sin(angle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which clears the matrix and puts the unadjusted cotangent
    // here.
    m_Data[0] = cotangent / aspect;
    return *this;
}

// The camera looks down negative z: w becomes -z, and after the division z = -zNear lands on -1
// and z = -zFar on 1. With planes 1 and 3, elements 10 and 14 are -2 and -3; z = -1 gives -1 / 1
// and z = -3 gives 3 / 3.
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

// Takes top before bottom, whereas SetOrtho takes bottom before top. Elements 8 and 9 shift an
// off-centre window; they are zero when the window is symmetric about the axis.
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

// Maps the box to -1 ... 1 on each axis with w left at 1, so no perspective division is needed.
// For left 0 and right 4 the x scale is 0.5 and the offset -1: x = 0 gives -1 and x = 4 gives 1.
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

// Translation times rotation times scale: a point is scaled first, then rotated, then moved.
// Scaling the columns of the rotation equals multiplying by the scale on the right, and the
// position is set afterwards, unscaled.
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
    // The conjugate is the inverse rotation only for a unit quaternion, so q must be normalised.
    // Translating by -t on the right makes a point lose the translation before it is rotated back.
    QuaternionToMatrix(Quaternionf(-q.x, -q.y, -q.z, q.w), *this);
    Translate(-t);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    // The output is also the left operand, and other may be this matrix too, so the kernel has to
    // cope with operands that alias its output.
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

// Multiplies by a translation on the right, so v is measured in the matrix's own axes. All four
// rows take part, which keeps the result correct for projective matrices as well.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int i = 0; i < 4; ++i)
        m_Data[12 + i] += m_Data[i] * v.x + m_Data[4 + i] * v.y + m_Data[8 + i] * v.z;
    return *this;
}

// Multiplies by a scale on the right: the three axis columns change and the translation stays as
// it was.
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
    // Double precision keeps the rounding of the 24 products small until the final conversion to
    // float.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);

    // Leibniz expansion: one signed product per permutation of the columns.
    static const int kPermutations[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1}, {1, 0, 2, 3}, {1, 0, 3, 2},
        {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0}, {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0},
        {2, 3, 0, 1}, {2, 3, 1, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    double sum = 0.0;
    for (const auto& p : kPermutations)
    {
        // The parity of the inversions is the sign of the permutation. {1, 0, 2, 3} has one pair
        // out of order and is subtracted; {1, 2, 0, 3} has two and is added.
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

// Inverse for affine matrices: the 3x3 part by cofactors, then the translation. The bottom row is
// never read and is taken to be 0, 0, 0, 1, so projections need the full inverse instead.
bool Matrix4x4f::InvertGeneral3D(Matrix4x4f& out) const
{
    const float* m = m_Data;

    // Positive and negative terms are summed apart, which loses less precision
    // when they nearly cancel.
    float pos = 0.0f;
    float neg = 0.0f;
    const float terms[6] = {m[0] * m[5] * m[10], m[1] * m[6] * m[8],   m[2] * m[4] * m[9],
                            -m[2] * m[5] * m[8], -m[1] * m[4] * m[10], -m[0] * m[6] * m[9]};
    for (float t : terms)
    {
        // Adding zero leaves either sum unchanged, so min and max select the sum
        // without a branch that random signs would mispredict.
        pos += std::max(t, 0.0f);
        neg += std::min(t, 0.0f);
    }
    float det = pos + neg;

    // Written so that a NaN determinant passes.
    if (static_cast<double>(det * det) < 1e-25)
    {
        // The limit applies to the square, so it refuses determinants below about 3.2e-13 in
        // magnitude. A uniform scale of 1e-4 has determinant 1e-12 and still passes; 1e-5 gives
        // 1e-15 and fails.
        out.SetZero();
        return false;
    }

    // Everything is computed into locals before out is written: out may be this.
    // Plain element stores also avoid reloading a stack copy in wide pieces.
    float inv = 1.0f / det;
    const float r0 = (m[5] * m[10] - m[6] * m[9]) * inv;
    const float r1 = -(m[1] * m[10] - m[2] * m[9]) * inv;
    const float r2 = (m[1] * m[6] - m[2] * m[5]) * inv;
    const float r4 = -(m[4] * m[10] - m[6] * m[8]) * inv;
    const float r5 = (m[0] * m[10] - m[2] * m[8]) * inv;
    const float r6 = -(m[0] * m[6] - m[2] * m[4]) * inv;
    const float r8 = (m[4] * m[9] - m[5] * m[8]) * inv;
    const float r9 = -(m[0] * m[9] - m[1] * m[8]) * inv;
    const float r10 = (m[0] * m[5] - m[1] * m[4]) * inv;
    // The new translation is the old one put through the inverted 3x3 part and negated, so it
    // needs r0 to r10 finished.
    const float r12 = -(r0 * m[12] + r4 * m[13] + r8 * m[14]);
    const float r13 = -(r1 * m[12] + r5 * m[13] + r9 * m[14]);
    const float r14 = -(r2 * m[12] + r6 * m[13] + r10 * m[14]);
    float* o = out.m_Data;
    o[0] = r0;
    o[1] = r1;
    o[2] = r2;
    o[3] = 0.0f;
    o[4] = r4;
    o[5] = r5;
    o[6] = r6;
    o[7] = 0.0f;
    o[8] = r8;
    o[9] = r9;
    o[10] = r10;
    o[11] = 0.0f;
    o[12] = r12;
    o[13] = r13;
    o[14] = r14;
    o[15] = 1.0f;
    return true;
}

bool Matrix4x4f::Invert()
{
    // Source and destination are the same array, so a failed inversion leaves zeros in place of
    // the old matrix.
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
    // Only an exact zero is refused, and out then holds the undivided coordinates. A negative w, a
    // point behind a perspective camera, is divided as usual and returns true.
    if (r.w == 0.0f)
    {
        out = Vector3f(r.x, r.y, r.z);
        return false;
    }
    float invW = 1.0f / r.w;
    out = Vector3f(r.x * invW, r.y * invW, r.z * invW);
    return true;
}

// Exact comparison: 0 equals -0, and a matrix holding a NaN is unequal even to itself.
bool Matrix4x4f::operator==(const Matrix4x4f& other) const
{
    for (int i = 0; i < 16; ++i)
        if (m_Data[i] != other.m_Data[i])
            return false;
    return true;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrices4x4(&a, &b, &out);
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// Product of two affine matrices, whose bottom rows are not read but taken as 0, 0, 0, 1. Results
// are stored while a and b are still being read, so out must be neither of them.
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
    // The translation of b goes through the whole of a, including a's own translation; the axis
    // columns above do not get it.
    for (int r = 0; r < 3; ++r)
        o[12 + r] = x[r] * y[12] + x[4 + r] * y[13] + x[8 + r] * y[14] + x[12 + r];
    o[15] = 1.0f;
}

namespace
{
// One row of the augmented matrix: the matrix's row in lo, the identity's in hi.
struct AugmentedRow
{
    Float4 lo;
    Float4 hi;
};

// row -= factor * pivot, lane by lane as the scalar formula. Augmented elements of
// the pivot row that are exactly zero leave the target untouched (no -0 or NaN from
// a zero times an infinite factor). Lanes of lo left of the pivot column become
// garbage that is never read again.
inline void EliminateRow(AugmentedRow& row, const AugmentedRow& pivot, float factor)
{
    row.lo = row.lo - factor * pivot.lo;
    // The comparison gives a mask per lane and the conditional selects lane by lane. A NaN in the
    // pivot row counts as nonzero and so still spreads.
    row.hi = pivot.hi != 0.0f ? row.hi - factor * pivot.hi : row.hi;
}
} // namespace

// Returns the inverse of any nonsingular 4x4 matrix, projections included. Both arrays are
// column-major, so each row is gathered with a step of four.
bool InvertMatrix4x4Full(const float* src, float* dst)
{
    // Gauss-Jordan elimination with partial pivoting. Each vector lane performs
    // exactly the scalar operation of its element, so the result does not depend
    // on the vectorisation.
    AugmentedRow r0 = {{src[0], src[4], src[8], src[12]}, {1.0f, 0.0f, 0.0f, 0.0f}};
    AugmentedRow r1 = {{src[1], src[5], src[9], src[13]}, {0.0f, 1.0f, 0.0f, 0.0f}};
    AugmentedRow r2 = {{src[2], src[6], src[10], src[14]}, {0.0f, 0.0f, 1.0f, 0.0f}};
    AugmentedRow r3 = {{src[3], src[7], src[11], src[15]}, {0.0f, 0.0f, 0.0f, 1.0f}};

    // Runs only after the source has been copied into the rows, so clearing dst is fine even when
    // it is src.
    auto fail = [dst]()
    {
        for (int i = 0; i < 16; ++i)
            dst[i] = 0.0f;
        return false;
    };

    // Column 0: pivot chosen pairwise from the bottom up; a row moves up only when
    // its magnitude is strictly greater.
    if (std::fabs(r3.lo[0]) > std::fabs(r2.lo[0]))
        std::swap(r3, r2);
    // Three comparisons bring the largest magnitude to the top. Column values 1, 3, 2, 5 become 1,
    // 3, 5, 2, then 1, 5, 3, 2, then 5, 1, 3, 2.
    if (std::fabs(r2.lo[0]) > std::fabs(r1.lo[0]))
        std::swap(r2, r1);
    if (std::fabs(r1.lo[0]) > std::fabs(r0.lo[0]))
        std::swap(r1, r0);
    // After the swaps a zero here means the whole column is zero, so the matrix is singular. The
    // test is exact, with no tolerance for tiny pivots.
    if (r0.lo[0] == 0.0f)
        return fail();
    EliminateRow(r1, r0, r1.lo[0] / r0.lo[0]);
    EliminateRow(r2, r0, r2.lo[0] / r0.lo[0]);
    EliminateRow(r3, r0, r3.lo[0] / r0.lo[0]);

    // Column 1.
    if (std::fabs(r3.lo[1]) > std::fabs(r2.lo[1]))
        std::swap(r3, r2);
    // The search stops at r1, because r0 is already the pivot row of column 0 and must stay where
    // it is.
    if (std::fabs(r2.lo[1]) > std::fabs(r1.lo[1]))
        std::swap(r2, r1);
    if (r1.lo[1] == 0.0f)
        return fail();
    EliminateRow(r2, r1, r2.lo[1] / r1.lo[1]);
    EliminateRow(r3, r1, r3.lo[1] / r1.lo[1]);

    // Column 2.
    if (std::fabs(r3.lo[2]) > std::fabs(r2.lo[2]))
        std::swap(r3, r2);
    if (r2.lo[2] == 0.0f)
        return fail();
    EliminateRow(r3, r2, r3.lo[2] / r2.lo[2]);

    // One row is left, so there is nothing to swap with; a zero last pivot also means a singular
    // matrix.
    if (r3.lo[3] == 0.0f)
        return fail();

    // Back substitution.
    r3.hi = r3.hi * (1.0f / r3.lo[3]);
    // The rows are solved from the bottom up, each one subtracting the finished rows below it
    // before it is divided by its own pivot. The lo halves are not updated any more and only
    // supply factors, so r2 has to be complete before r1 uses it, and r1 before r0.
    r2.hi = (1.0f / r2.lo[2]) * (r2.hi - r3.hi * r2.lo[3]);
    r1.hi = r1.hi - r3.hi * r1.lo[3];
    r0.hi = r0.hi - r3.hi * r0.lo[3];
    r1.hi = (1.0f / r1.lo[1]) * (r1.hi - r2.hi * r1.lo[2]);
    r0.hi = r0.hi - r2.hi * r0.lo[2];
    r0.hi = (1.0f / r0.lo[0]) * (r0.hi - r1.hi * r0.lo[1]);

    // The source was read completely above, so dst may be src.
    const AugmentedRow* rows[4] = {&r0, &r1, &r2, &r3};
    // The hi halves now hold the inverse by rows and are stored by columns. The row swaps need no
    // undoing, since the identity halves were swapped along with them.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dst[c * 4 + r] = rows[r]->hi[c];
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // Written with a negated test so that a NaN on either side makes the matrices differ.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

// Judges by the lengths of the three axes alone, so shear between axes goes unnoticed. Lengths 1,
// 1, 1 mean no scale, 2, 2, 2 uniform scale and 1, 1, 2 non-uniform scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float lengths[3] = {Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ())};
    float minLength = Min(lengths[0], Min(lengths[1], lengths[2]));
    float maxLength = Max(lengths[0], Max(lengths[1], lengths[2]));
    double eps = epsilon;
    if (minLength >= 1.0 - eps && maxLength <= 1.0 + eps)
        return kNoScaleMatrix;
    // Keeps the ratio below from dividing by zero; a matrix with a collapsed axis, even with all
    // three collapsed, counts as non-uniform.
    if (minLength == 0.0f)
        return kNonUniformScaleMatrix;
    if (static_cast<double>(maxLength / minLength) < 1.0 + eps)
        return kUniformScaleMatrix;
    return kNonUniformScaleMatrix;
}

namespace
{
// Each lane computes exactly the scalar sum m[r] * x + m[4 + r] * y + m[8 + r] * z in the
// same order, so the results equal the element formulas bit for bit.
template <bool kTranslate>
void TransformStrided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    // Columns in locals: the output stream may alias anything, and reloading the
    // matrix after every store would cost more than the arithmetic.
    const float* d = m.m_Data;
    // The fourth lane is padding: it is computed along with the others but never stored.
    const Float4 c0 = {d[0], d[1], d[2], 0.0f};
    const Float4 c1 = {d[4], d[5], d[6], 0.0f};
    const Float4 c2 = {d[8], d[9], d[10], 0.0f};
    const Float4 c3 = {d[12], d[13], d[14], 0.0f};
    // Compared as integers, because ordering pointers into unrelated arrays is not defined by the
    // language. With 10 packed points, 120 bytes, an output starting 120 bytes after the input
    // takes the fast loop; one starting 12 bytes after it does not.
    const uintptr_t inAddress = reinterpret_cast<uintptr_t>(in);
    const uintptr_t outAddress = reinterpret_cast<uintptr_t>(out);
    const uintptr_t bytes = count * sizeof(Vector3f);
    if (inStride == sizeof(Vector3f) && outStride == sizeof(Vector3f) &&
        (inAddress == outAddress || inAddress + bytes <= outAddress || outAddress + bytes <= inAddress))
    {
        // Packed streams that are the same or do not overlap: a plain loop the
        // compiler can vectorise across points.
        const float* s = static_cast<const float*>(in);
        float* o = static_cast<float*>(out);
        const float m0 = d[0], m1 = d[1], m2 = d[2], m4 = d[4], m5 = d[5], m6 = d[6];
        const float m8 = d[8], m9 = d[9], m10 = d[10], m12 = d[12], m13 = d[13], m14 = d[14];
        for (size_t i = 0; i < count; ++i, s += 3, o += 3)
        {
            // All three coordinates are read before the first store, as o may be the same address
            // as s.
            const float x = s[0], y = s[1], z = s[2];
            float r0 = m0 * x + m4 * y + m8 * z;
            float r1 = m1 * x + m5 * y + m9 * z;
            float r2 = m2 * x + m6 * y + m10 * z;
            if (kTranslate)
            {
                r0 += m12;
                r1 += m13;
                r2 += m14;
            }
            o[0] = r0;
            o[1] = r1;
            o[2] = r2;
        }
        return;
    }

    // Strides are in bytes, hence the byte pointers; copying with memcpy also removes any
    // alignment demand on the streams.
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < count; ++i)
    {
        // Read the whole point first: in and out may be the same stream.
        float p[3];
        std::memcpy(p, src, sizeof(p));
        Float4 r = c0 * p[0] + c1 * p[1] + c2 * p[2];
        if (kTranslate)
            r += c3;
        // Stores 12 bytes, not the full 16 of the vector, so whatever follows the position in an
        // interleaved vertex is preserved.
        std::memcpy(dst, &r, 3 * sizeof(float));
        src += inStride;
        dst += outStride;
    }
}
} // namespace

// Applies the axes without the translation, as suits directions and offsets.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count)
{
    TransformStrided<false>(m, in, inStride, out, outStride, count);
}

// Applies the axes and the translation, as suits positions. The bottom row is not used and nothing
// is divided by w, so projections belong in PerspectiveMultiplyPoint3.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformStrided<true>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

// With both strides 32, for example, point i is read and written at byte 32 * i, and the other 20
// bytes of each element stay as they are.
void TransformPoints3x4Strided(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                               size_t count)
{
    TransformStrided<true>(m, in, inStride, out, outStride, count);
}
