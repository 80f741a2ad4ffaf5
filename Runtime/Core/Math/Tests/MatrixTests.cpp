/*
 * Checks the 4x4 and 3x3 matrix code against independent results: products summed in double, known
 * determinants, inverses multiplied back to identity and points worked out by hand. Helpers in the
 * unnamed namespace build the inputs, and InvertibleMatrices feeds one set of matrices to both 4x4
 * inverse tests. Several tests pass the same storage as input and output, so the functions must
 * read what they need before overwriting it. The tests share no mutable state and don't depend on
 * their order.
 */
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The angles come in degrees and are converted because EulerToQuaternion works in radians. On a
// point, the scale acts first, then the rotation, then the translation.
Matrix4x4f MakeTRS(const Vector3f& t, const Vector3f& eulerDegrees, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, EulerToQuaternion(eulerDegrees * kDeg2Rad), s);
    return m;
}

// Lets a matrix be written in reading order whatever its storage order, since each value goes in
// through Get(row, column). The sixth value, i = 5, lands in row 1, column 1. The list must hold
// sixteen values: a seventeenth would address row 4.
Matrix4x4f FromRows(std::initializer_list<float> rowMajor)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : rowMajor)
    {
        m.Get(i / 4, i % 4) = v;
        ++i;
    }
    return m;
}

// Product in double as an independent reference.
void ExpectProductNear(const Matrix4x4f& a, const Matrix4x4f& b, const Matrix4x4f& product, double tolerance)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The float elements are widened before they are multiplied, so the reference carries
            // far less rounding than the float product it judges.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.Get(r, k)) * b.Get(k, c);
            EXPECT_NEAR(product.Get(r, c), sum, tolerance) << "row " << r << " column " << c;
        }
    }
}

// Each matrix added here must have an inverse, because the tests assert success on it. One with
// bottom row 0 0 0 1 also goes through AffineInverse, which skips the others.
std::vector<Matrix4x4f> InvertibleMatrices()
{
    std::vector<Matrix4x4f> list;
    list.push_back(Matrix4x4f::identity);
    list.push_back(MakeTRS(Vector3f(1, 2, 3), Vector3f(10, 20, 30), Vector3f(1, 1, 1)));
    list.push_back(MakeTRS(Vector3f(-5, 0.5f, 100), Vector3f(-45, 170, 3), Vector3f(2, 0.5f, 3)));
    // The negative x scale mirrors space, so the determinant is -1 and inversion meets a negative
    // one.
    list.push_back(MakeTRS(Vector3f(0, 0, 0), Vector3f(90, 0, 0), Vector3f(-1, 1, 1)));
    Matrix4x4f p;
    p.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    list.push_back(p);
    p.SetOrtho(-4, 4, -3, 3, 0.1f, 50.0f);
    list.push_back(p);
    // Zero in the first pivot position forces a row exchange.
    list.push_back(FromRows({0, 2, 1, 0, 1, 0, 0, 3, 0, 1, 0, 0, 4, 0, 2, 1}));
    list.push_back(FromRows({2, -1, 0, 7, -1, 2, -1, 0.5f, 0, -1, 2, -3, 0.25f, 0, 1, 5}));
    return list;
}
} // namespace

TEST(Matrix4x4Tests, ProductMatchesReferenceAndAppliesRightFirst)
{
    Matrix4x4f a = MakeTRS(Vector3f(1, 2, 3), Vector3f(10, 20, 30), Vector3f(2, 2, 2));
    Matrix4x4f b = MakeTRS(Vector3f(-4, 0, 1), Vector3f(0, 90, 0), Vector3f(1, 3, 1));
    Matrix4x4f product = a * b;
    ExpectProductNear(a, b, product, 1e-5);

    Vector3f p(0.5f, -1.0f, 2.0f);
    // The product must do b's work first and a's second. Swapping the operands would give another
    // point, as these transforms don't commute.
    EXPECT_TRUE(CompareApproximately(product.MultiplyPoint3(p), a.MultiplyPoint3(b.MultiplyPoint3(p)), 1e-4f));

    // The in-place and three-argument forms agree bit for bit, also when aliased.
    Matrix4x4f inPlace = a;
    // The result replaces the left operand, whose elements are still needed for the other columns
    // of the same row.
    inPlace *= b;
    EXPECT_EQ(inPlace, product);
    Matrix4x4f aliased = a;
    MultiplyMatrices4x4(aliased, b, aliased);
    EXPECT_EQ(aliased, product);

    Matrix4x4f squared = a;
    // Left operand, right operand and result are one object here, the strictest aliasing case.
    squared *= squared;
    EXPECT_EQ(squared, a * a);
}

TEST(Matrix4x4Tests, AffineProductMatchesFullProduct)
{
    Matrix4x4f a = MakeTRS(Vector3f(1, 2, 3), Vector3f(10, 20, 30), Vector3f(2, 1, 2));
    Matrix4x4f b = MakeTRS(Vector3f(-4, 7, 1), Vector3f(33, 90, -12), Vector3f(1, 3, 1));
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    // For affine inputs the bottom-row terms multiply by 0 or 1, so the shortcut must not change a
    // value, hence the tolerance of 0.
    EXPECT_TRUE(CompareApproximately(out, a * b, 0.0f));
    EXPECT_EQ(out.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4Tests, TranslateAndScaleMultiplyOnTheRight)
{
    Matrix4x4f base = MakeTRS(Vector3f(1, 2, 3), Vector3f(10, 20, 30), Vector3f(2, 1, 2));
    Vector3f v(3, -2, 0.5f);

    Matrix4x4f t;
    t.SetTranslate(v);
    Matrix4x4f translated = base;
    translated.Translate(v);
    // A translation on the right changes just the position column. Its elements are sums of
    // several products, so the two routes may round differently.
    EXPECT_TRUE(CompareApproximately(translated, base * t, 1e-5f));

    Matrix4x4f s;
    s.SetScale(v);
    Matrix4x4f scaled = base;
    scaled.Scale(v);
    // With a pure scale on the right, each element is one product plus zeros, so both routes must
    // agree without a tolerance.
    EXPECT_TRUE(CompareApproximately(scaled, base * s, 0.0f));
}

TEST(Matrix4x4Tests, InverseIdentities)
{
    for (const Matrix4x4f& m : InvertibleMatrices())
    {
        Matrix4x4f inv;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
        EXPECT_TRUE(CompareApproximately(m * inv, Matrix4x4f::identity, 1e-4f));
        EXPECT_TRUE(CompareApproximately(inv * m, Matrix4x4f::identity, 1e-4f));

        // In place gives the very same result.
        Matrix4x4f same = m;
        // This call hands over the raw element arrays, with one array as both source and
        // destination.
        ASSERT_TRUE(InvertMatrix4x4Full(same.m_Data, same.m_Data));
        EXPECT_EQ(same, inv);

        Matrix4x4f twice;
        // Inverting twice adds up the rounding of two runs, which is why the tolerance widens to
        // 1e-3.
        ASSERT_TRUE(InvertMatrix4x4Full(inv, twice));
        EXPECT_TRUE(CompareApproximately(twice, m, 1e-3f));
    }

    Matrix4x4f identityInverse;
    ASSERT_TRUE(InvertMatrix4x4Full(Matrix4x4f::identity, identityInverse));
    EXPECT_EQ(identityInverse, Matrix4x4f::identity);
}

TEST(Matrix4x4Tests, SingularMatricesGiveZeroAndFalse)
{
    // Small whole numbers keep the elimination exact, so a vanishing pivot is really 0. In the
    // last matrix, subtracting the first three rows from the fourth leaves 3 - 1 - 1 - 1 = 0.
    const Matrix4x4f singular[] = {
        FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}), // two proportional rows
        FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), // zero row
        Matrix4x4f().SetZero(),
        Matrix4x4f().SetScale(Vector3f(1, 0, 1)),
        // The last row is the sum of the others: only the final pivot is zero.
        FromRows({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 3}),
    };
    for (const Matrix4x4f& m : singular)
    {
        // Starting from identity shows that the failing call itself writes the zeros.
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_FALSE(InvertMatrix4x4Full(m, out));
        EXPECT_EQ(out, Matrix4x4f().SetZero());
    }
}

// InvertGeneral3D is held against two other routes, the rigid inverse and the full 4x4 inversion.
// The angles for q are in radians, unlike those passed to MakeTRS.
TEST(Matrix4x4Tests, AffineInverse)
{
    // A rotation-translation inverts to its rigid inverse with bottom row 0 0 0 1.
    Quaternionf q = EulerToQuaternion(Vector3f(0.3f, -1.2f, 2.0f));
    Vector3f t(5, -3, 8);
    Matrix4x4f tr;
    tr.SetTR(t, q);
    Matrix4x4f inv;
    ASSERT_TRUE(tr.InvertGeneral3D(inv));
    Matrix4x4f expected;
    expected.SetTRInverse(t, q);
    EXPECT_TRUE(CompareApproximately(inv, expected, 1e-5f));
    EXPECT_EQ(inv.GetRow(3), Vector4f(0, 0, 0, 1));

    for (const Matrix4x4f& m : InvertibleMatrices())
    {
        // An affine inverse can't undo a bottom row such as 4 0 2 1, so those matrices are left
        // out here.
        if (m.GetRow(3) != Vector4f(0, 0, 0, 1))
            continue;
        ASSERT_TRUE(m.InvertGeneral3D(inv));
        Matrix4x4f full;
        ASSERT_TRUE(InvertMatrix4x4Full(m, full));
        EXPECT_TRUE(CompareApproximately(inv, full, 1e-4f));
        EXPECT_TRUE(CompareApproximately(m * inv, Matrix4x4f::identity, 1e-4f));
    }

    // det 1e-13, whose square 1e-26 is below the limit.
    Matrix4x4f nearSingular;
    nearSingular.SetScale(Vector3f(1e-13f, 1.0f, 1.0f));
    // With a non-zero position, the check below also proves that the translation is cleared on
    // failure.
    nearSingular.SetPosition(Vector3f(1, 2, 3));
    Matrix4x4f zeroed = Matrix4x4f::identity;
    EXPECT_FALSE(nearSingular.InvertGeneral3D(zeroed));
    EXPECT_EQ(zeroed, Matrix4x4f().SetZero());

    // The bottom row is ignored: the matrix is taken as affine.
    Matrix4x4f withRow = tr;
    withRow.SetRow(3, Vector4f(1, 2, 3, 4));
    ASSERT_TRUE(withRow.InvertGeneral3D(inv));
    EXPECT_TRUE(CompareApproximately(inv, expected, 1e-5f));
}

TEST(Matrix4x4Tests, Determinant)
{
    EXPECT_EQ(Matrix4x4f::identity.GetDeterminant(), 1.0f);
    // Rotation and translation leave the determinant alone, so just the scales count: 2 * 3 * 0.5
    // = 3.
    EXPECT_NEAR(MakeTRS(Vector3f(4, 5, 6), Vector3f(10, 70, -30), Vector3f(2, 3, 0.5f)).GetDeterminant(), 3.0f, 1e-5f);
    EXPECT_NEAR(MakeTRS(Vector3f(), Vector3f(), Vector3f(-1, 1, 1)).GetDeterminant(), -1.0f, 0.0f);
    EXPECT_EQ(FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}).GetDeterminant(), 0.0f);
    Matrix4x4f general = FromRows({2, -1, 0, 7, -1, 2, -1, 0.5f, 0, -1, 2, -3, 0.25f, 0, 1, 5});
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(general, inv));
    // The determinants of a matrix and its inverse are reciprocals, so no hand-computed value is
    // needed for a general matrix.
    EXPECT_NEAR(general.GetDeterminant() * inv.GetDeterminant(), 1.0f, 1e-5f);
}

TEST(Matrix4x4Tests, Projections)
{
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 1, 1, -1, 1, 10);
    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(1, 1, 10);
    EXPECT_EQ(frustum, cotan);
    // The single index runs down the columns: 11 is row 3, column 2. The -1 there makes w equal to
    // -z, and the 0 at index 15 keeps a constant out of w.
    EXPECT_EQ(cotan[11], -1.0f);
    EXPECT_EQ(cotan[15], 0.0f);

    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    // Half of 90 degrees has a cotangent of 1, which scales y. Dividing it by the aspect of 2
    // gives 0.5 for x.
    EXPECT_NEAR(perspective[5], 1.0f, 1e-6f);
    EXPECT_NEAR(perspective[0], 0.5f, 1e-6f);
    // The near plane maps to depth -1 and the far plane to +1.
    Vector3f clip;
    // The view looks down -z, so the near plane at distance 1 is z = -1. There the depth is 11/9 -
    // 20/9 = -1 with w = 1; at z = -10 it is 110/9 - 20/9 = 10, divided by w = 10.
    ASSERT_TRUE(perspective.PerspectiveMultiplyPoint3(Vector3f(0, 0, -1), clip));
    EXPECT_NEAR(clip.z, -1.0f, 1e-6f);
    ASSERT_TRUE(perspective.PerspectiveMultiplyPoint3(Vector3f(0, 0, -10), clip));
    EXPECT_NEAR(clip.z, 1.0f, 1e-6f);

    Matrix4x4f ortho;
    ortho.SetOrtho(-4, 4, -2, 6, 0.5f, 10.5f);
    // Two opposite corners of the box must reach opposite corners of the -1 to 1 cube. The box is
    // off centre in y, so a missing offset would show.
    EXPECT_TRUE(CompareApproximately(ortho.MultiplyPoint3(Vector3f(-4, -2, -0.5f)), Vector3f(-1, -1, -1), 1e-6f));
    EXPECT_TRUE(CompareApproximately(ortho.MultiplyPoint3(Vector3f(4, 6, -10.5f)), Vector3f(1, 1, 1), 1e-6f));
}

TEST(Matrix4x4Tests, BasisSetters)
{
    // Twelve different numbers make a swapped row, column or element visible.
    Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), o(10, 11, 12);
    Matrix4x4f m;
    m.SetOriginAndAxes(o, x, y, z);
    EXPECT_EQ(m.GetAxisX(), x);
    EXPECT_EQ(m.GetAxisZ(), z);
    EXPECT_EQ(m.GetPosition(), o);
    EXPECT_EQ(m.GetRow(3), Vector4f(0, 0, 0, 1));

    Matrix4x4f transposed;
    transposed.SetBasisTransposed(x, y, z);
    Matrix4x4f basis;
    basis.SetBasis(x, y, z);
    EXPECT_EQ(transposed, basis.Transpose());
    EXPECT_EQ(transposed.GetRow(1), Vector4f(y, 0));
}

TEST(Matrix4x4Tests, ClassifyScale)
{
    // The classes follow from axis lengths, so the sign of -2 doesn't matter. A deviation of 1e-6
    // stays within the 1e-5 tolerance, while three zero scales count as non-uniform although they
    // are equal.
    struct Case
    {
        Vector3f scale;
        int expected;
    } cases[] = {
        {Vector3f(1, 1, 1), kNoScaleMatrix},         {Vector3f(1.000001f, 0.999999f, 1), kNoScaleMatrix},
        {Vector3f(2, 2, 2), kUniformScaleMatrix},    {Vector3f(-2, 2, 2), kUniformScaleMatrix},
        {Vector3f(1, 2, 1), kNonUniformScaleMatrix}, {Vector3f(0, 1, 1), kNonUniformScaleMatrix},
        {Vector3f(0, 0, 0), kNonUniformScaleMatrix},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = MakeTRS(Vector3f(3, 4, 5), Vector3f(30, 40, 50), c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-5f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4Tests, StridedPointTransformsWorkInPlace)
{
    struct Vertex
    {
        Vector3f position;
        float uv[2];
    };
    // The quarter turn about Y takes +x to -z and +z to +x. So (1, 0, 0) becomes (0, 0, -2) after
    // scaling by 2, and (1, -2, 1) once the offset is added.
    Matrix4x4f m = MakeTRS(Vector3f(1, -2, 3), Vector3f(0, 90, 0), Vector3f(2, 2, 2));
    Vertex vertices[3] = {{Vector3f(1, 0, 0), {7, 8}}, {Vector3f(0, 1, 0), {9, 10}}, {Vector3f(0, 0, 1), {11, 12}}};

    // The stride is the size of a whole Vertex, so the walk steps over uv, which must keep its
    // values.
    TransformPoints3x4Strided(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 3);
    EXPECT_TRUE(CompareApproximately(vertices[0].position, Vector3f(1, -2, 1), 1e-5f));
    EXPECT_TRUE(CompareApproximately(vertices[1].position, Vector3f(1, 0, 3), 1e-5f));
    EXPECT_TRUE(CompareApproximately(vertices[2].position, Vector3f(3, -2, 3), 1e-5f));
    EXPECT_EQ(vertices[1].uv[0], 9.0f);
    EXPECT_EQ(vertices[2].uv[1], 12.0f);

    Vector3f in[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    Vector3f out[2];
    // The 3x3 form leaves the translation out, so the results are the scaled and rotated vectors
    // alone.
    TransformPoints3x3(m, in, out, 2);
    EXPECT_TRUE(CompareApproximately(out[0], Vector3f(0, 0, -2), 1e-5f));
    EXPECT_TRUE(CompareApproximately(out[1], Vector3f(2, 0, 0), 1e-5f));
    TransformPoints3x4(m, in, out, 2);
    EXPECT_TRUE(CompareApproximately(out[1], Vector3f(3, -2, 3), 1e-5f));

    // Packed streams transformed in place.
    Vector3f packed[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    TransformPoints3x4(m, packed, packed, 3);
    EXPECT_TRUE(CompareApproximately(packed[0], Vector3f(1, -2, 1), 1e-5f));
    EXPECT_TRUE(CompareApproximately(packed[2], Vector3f(3, -2, 3), 1e-5f));

    // Packed input into a wider output stream.
    float wide[2][4] = {};
    // Each output row is four floats wide but receives three, so the fourth must still hold its
    // initial 0.
    TransformPoints3x3Strided(m, in, sizeof(Vector3f), wide, sizeof(wide[0]), 2);
    EXPECT_NEAR(wide[1][0], 2.0f, 1e-5f);
    EXPECT_EQ(wide[0][3], 0.0f);
}

TEST(Matrix3x3Tests, InvertAndInvertTranspose)
{
    // The determinant is 2 * 12 + 1 = 25, well away from zero.
    Matrix3x3f m(2, 1, 0, 0, 3, 1, 1, 0, 4);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    EXPECT_TRUE(CompareApproximately(m * inv, Matrix3x3f::identity, 1e-6f));

    Matrix3x3f it = m;
    ASSERT_TRUE(it.InvertTranspose());
    // Transpose changes the object it is called on, so it runs on a copy of inv.
    EXPECT_TRUE(CompareApproximately(it, Matrix3x3f(inv).Transpose(), 0.0f));

    // The second row is twice the first. On failure Invert overwrites the matrix itself with
    // zeros, so its old contents are lost.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    EXPECT_TRUE(CompareApproximately(singular, Matrix3x3f().SetZero(), 0.0f));

    Matrix4x4f big = MakeTRS(Vector3f(9, 9, 9), Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Matrix3x3f upper(big);
    EXPECT_EQ(upper.Get(2, 1), big.Get(2, 1));
    // Widening a 3x3 matrix fills in a zero translation and an affine bottom row; the position 9 9
    // 9 of big is not carried through.
    Matrix4x4f back(upper);
    EXPECT_EQ(back.GetPosition(), Vector3f::zero);
    EXPECT_EQ(back.GetRow(3), Vector4f(0, 0, 0, 1));
}
