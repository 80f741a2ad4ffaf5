/*
 * Checks the conversions between Euler angles, quaternions and matrices, along with Slerp, look
 * rotations and from-to rotations. Expected values come from simpler operations, mostly single
 * axis-angle turns, or from properties that a rotation must have. Euler results are converted back
 * and compared as rotations, because different angles can describe the same turn. The tables of
 * axes are indexed by the order constants, which ties these tests to the values of those
 * constants. Angles are in radians throughout.
 */
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

namespace
{
const int kAllOrders[] = {kEulerXYZ, kEulerXZY, kEulerYZX, kEulerYXZ, kEulerZXY, kEulerZYX};

// Applies the three axis rotations one after another, in the order the rotation
// order names, using nothing but axis-angle rotations.
Vector3f RotateInOrder(const Vector3f& euler, int order, Vector3f v)
{
    // The row index is the value of the order constant, so the constants must run from 0 to 5 in
    // the sequence of these rows. Row 4, kEulerZXY, reads 2 0 1: turn about Z, then X, then Y.
    static const int kSequence[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const Vector3f axes[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
    // Each turn is about a fixed world axis and acts on the vector left by the turn before.
    for (int axis : kSequence[order])
        v = RotateVectorByQuat(AxisAngleToQuaternion(axes[axis], euler[axis]), v);
    return v;
}

// A quaternion and its negation turn vectors alike, so conversions that may return either sign are
// compared here rather than component by component.
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float epsilon)
{
    EXPECT_TRUE(SameRotationApproximately(a, b, epsilon))
        << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}
} // namespace

TEST(QuaternionTests, EulerOrdersApplyAxesInTheirOrder)
{
    // The second set goes beyond a quarter turn on two axes, so the orders are not tested with
    // small angles alone.
    const Vector3f angles[] = {Vector3f(0.3f, -0.7f, 1.1f), Vector3f(2.0f, 0.4f, -2.5f), Vector3f(-1.0f, 1.3f, 0.2f)};
    const Vector3f probes[] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.3f, -0.5f, 0.8f)};
    for (int order : kAllOrders)
    {
        for (const Vector3f& e : angles)
        {
            Quaternionf q = EulerToQuaternion(e, order);
            EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
            for (const Vector3f& p : probes)
                EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, p), RotateInOrder(e, order, p), 1e-5f))
                    << "order " << order;
        }
        // A rotation about X alone is the same in every order.
        Quaternionf qx = EulerToQuaternion(Vector3f(0.8f, 0, 0), order);
        // A quaternion holds half the angle, so 0.8 appears as the sine and cosine of 0.4.
        EXPECT_TRUE(CompareApproximately(qx, Quaternionf(std::sin(0.4f), 0, 0, std::cos(0.4f)), 0.0f));
    }
}

TEST(QuaternionTests, EulerRoundTripInEveryOrder)
{
    const Vector3f angles[] = {
        Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1.0f, 0.5f, 6.0f),  Vector3f(5.5f, 1.2f, 0.0f),
        Vector3f(0.0f, 5.0f, 3.0f), Vector3f(3.0f, 0.01f, 2.0f), Vector3f(0.7f, 4.9f, 6.2f),
    };
    for (int order : kAllOrders)
    {
        for (const Vector3f& e : angles)
        {
            Quaternionf q = EulerToQuaternion(e, order);
            // The angles themselves may differ from e. Turning the outer two by half a turn and
            // replacing the middle one by pi minus itself gives the same rotation.
            Vector3f back = QuaternionToEuler(q, order);
            // Several angle triples name one rotation; the rotation must survive.
            ExpectSameRotation(EulerToQuaternion(back, order), q, 2e-5f);
            for (int i = 0; i < 3; ++i)
            {
                // The accepted window is one full turn wide but shifted down by 0.0001: from
                // -0.0001 to 2 pi - 0.0001. Tiny negative angles are thus kept rather than sent to
                // almost 2 pi.
                EXPECT_GE(back[i], -0.0001f);
                EXPECT_LE(back[i], 6.2830853f);
            }
        }
        // Angles inside the principal range come back as they went in.
        Vector3f e(0.4f, 0.3f, 1.2f);
        EXPECT_TRUE(CompareApproximately(QuaternionToEuler(EulerToQuaternion(e, order), order), e, 1e-5f))
            << "order " << order;
        // Exact zeros are required here, so the identity must not pick up rounding or a full turn.
        EXPECT_EQ(QuaternionToEuler(Quaternionf::identity, order), Vector3f::zero);
    }
}

TEST(QuaternionTests, EulerLockedCasesKeepTheRotation)
{
    // The middle axis turned by +-90 degrees lines the other two up.
    static const int kMiddleAxis[6] = {1, 2, 2, 0, 0, 1};
    for (int order : kAllOrders)
    {
        for (float middle : {kPI * 0.5f, -kPI * 0.5f})
        {
            Vector3f e(0.3f, 0.6f, 0.9f);
            // The middle axis loses its original angle and the outer two keep theirs. For ZXY the
            // entry is 0, so x becomes the quarter turn while y = 0.6 and z = 0.9 merge into one
            // turn.
            e[kMiddleAxis[order]] = middle;
            Quaternionf q = EulerToQuaternion(e, order);
            Vector3f back = QuaternionToEuler(q, order);
            // The arc sine near +-1 costs about 3e-4 rad in the middle angle.
            ExpectSameRotation(EulerToQuaternion(back, order), q, 1e-3f);
        }
    }

    // A quarter turn about X in order ZXY: Z is zeroed, Y absorbs the rest.
    Vector3f locked = QuaternionToEuler(AxisAngleToQuaternion(Vector3f::xAxis, kPI * 0.5f), kEulerZXY);
    // The middle angle gets a loose tolerance, while the other two must be exactly 0.
    EXPECT_NEAR(locked.x, 1.5707964f, 5e-4f);
    EXPECT_EQ(locked.y, 0.0f);
    EXPECT_EQ(locked.z, 0.0f);
    // The right factor acts first, so this is a quarter turn about X followed by 0.5 about Y.
    Quaternionf turned =
        AxisAngleToQuaternion(Vector3f::yAxis, 0.5f) * AxisAngleToQuaternion(Vector3f::xAxis, kPI * 0.5f);
    Vector3f absorbed = QuaternionToEuler(turned, kEulerZXY);
    EXPECT_NEAR(absorbed.y, 0.5f, 1e-5f);
    EXPECT_EQ(absorbed.z, 0.0f);
}

TEST(QuaternionTests, EulerAnglesWrapIntoRange)
{
    Vector3f e = QuaternionToEuler(AxisAngleToQuaternion(Vector3f::xAxis, -0.5f), kEulerZXY);
    // A negative angle gains a full turn: -0.5 + 2 pi is about 5.78319.
    EXPECT_NEAR(e.x, 5.7831855f, 1e-6f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    // -0.00005 lies above the lower limit of -0.0001, so it must come back negative and unwrapped.
    Vector3f small = QuaternionToEuler(AxisAngleToQuaternion(Vector3f::xAxis, -0.00005f), kEulerZXY);
    EXPECT_NEAR(small.x, -0.00005f, 1e-9f);
}

TEST(QuaternionTests, EulerToMatrixIsOrderZXY)
{
    Vector3f e(0.3f, -1.1f, 2.2f);
    Matrix3x3f viaQuaternion = QuaternionToMatrix3x3(EulerToQuaternion(e, kEulerZXY));
    // EulerToMatrix takes no order argument, so its fixed order must match the quaternion route;
    // another order would give a different matrix for these three angles.
    EXPECT_TRUE(CompareApproximately(EulerToMatrix(e), viaQuaternion, 1e-6f));
}

TEST(QuaternionTests, MatrixConversions)
{
    // The trace is 1 + 2 cos(angle), which decides how a quaternion can be extracted. A half turn
    // gives -1 and w = 0, so dividing by w is impossible there; 2.5 rad gives about -0.6.
    const Quaternionf rotations[] = {
        Quaternionf::identity,
        AxisAngleToQuaternion(Vector3f::yAxis, kPI),                      // trace -1
        AxisAngleToQuaternion(Vector3f::xAxis, kPI),                      // trace -1, X branch
        AxisAngleToQuaternion(Normalize(Vector3f(1, 1, 1)), 2.5f),        // trace < 0
        AxisAngleToQuaternion(Normalize(Vector3f(0.2f, -1, 0.4f)), 0.3f), // trace > 0
    };
    for (const Quaternionf& q : rotations)
    {
        Matrix3x3f m = QuaternionToMatrix3x3(q);
        ExpectSameRotation(MatrixToQuaternion(m), q, 1e-6f);
        Vector3f p(0.3f, 0.1f, -0.9f);
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(p), RotateVectorByQuat(q, p), 1e-6f));
        Matrix4x4f m4 = QuaternionToMatrix4x4(q);
        EXPECT_TRUE(CompareApproximately(Matrix3x3f(m4), m, 0.0f));
        // The last column proves that no translation slips into the 4x4 form.
        EXPECT_EQ(m4.GetColumn(3), Vector4f(0, 0, 0, 1));
    }

    // The diagonal -1, 1, -1 has its largest entry at Y, so y must come out as 1 with a positive
    // sign and no rounding.
    Quaternionf halfTurnY = MatrixToQuaternion(Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    EXPECT_TRUE(CompareApproximately(halfTurnY, Quaternionf(0, 1, 0, 0), 0.0f));
}

TEST(QuaternionTests, Slerp)
{
    Quaternionf a = AxisAngleToQuaternion(Vector3f::zAxis, 0.0f);
    Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, kPI * 0.5f);
    ExpectSameRotation(Slerp(a, b, 0.5f), AxisAngleToQuaternion(Vector3f::zAxis, kPI * 0.25f), 1e-6f);
    // The end points are compared as rotations, so a flipped sign at either end is accepted.
    ExpectSameRotation(Slerp(a, b, 0.0f), a, 1e-6f);
    ExpectSameRotation(Slerp(a, b, 1.0f), b, 1e-6f);

    // q and -q are one rotation: no turn at all.
    Quaternionf q = AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), 1.0f);
    // Compared by component, so the result must also keep the sign of the first argument.
    EXPECT_TRUE(CompareApproximately(Slerp(q, -q, 0.5f), q, 1e-6f));

    // The shorter arc is taken when the dot product is negative.
    Quaternionf farSide = -AxisAngleToQuaternion(Vector3f::zAxis, 0.5f);
    // The dot product is -cos(0.25). Flipping one side leaves a turn of 0.5 from a, half of which
    // is 0.25; the long way round would give another rotation.
    ExpectSameRotation(Slerp(a, farSide, 0.5f), AxisAngleToQuaternion(Vector3f::zAxis, 0.25f), 1e-6f);

    // A cosine of exactly 0.95 takes the normalised linear path.
    Quaternionf near(std::sqrt(1.0f - 0.95f * 0.95f), 0, 0, 0.95f);
    // The boundary has to be hit exactly, otherwise the comparison below might test the other
    // path. With the identity, the dot product is just w.
    ASSERT_EQ(Dot(Quaternionf::identity, near), 0.95f);
    // EXPECT_EQ allows no rounding difference, so this expression must keep the same operations as
    // the code it checks.
    Quaternionf expected = Normalize(Quaternionf::identity + (near - Quaternionf::identity) * 0.3f);
    EXPECT_EQ(Slerp(Quaternionf::identity, near, 0.3f), expected);
}

TEST(QuaternionTests, LookRotation)
{
    Matrix3x3f m;
    // The columns of the result are right, up and forward. With z as forward and y as up, they are
    // the plain axes.
    EXPECT_TRUE(LookRotationToMatrix(Vector3f::zAxis, Vector3f::yAxis, &m));
    EXPECT_TRUE(CompareApproximately(m, Matrix3x3f::identity, 0.0f));

    Vector3f forward(1, 2, -3);
    ASSERT_TRUE(LookRotationToMatrix(forward, Vector3f::yAxis, &m));
    // Forward is kept and normalised, whereas the given up vector is just a hint: it is tilted to
    // stay perpendicular to forward.
    EXPECT_TRUE(CompareApproximately(m.GetColumn(2), Normalize(forward), 1e-6f));
    EXPECT_NEAR(Dot(m.GetColumn(0), m.GetColumn(1)), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetColumn(0).y, 0.0f, 1e-6f); // right stays horizontal
    EXPECT_GT(m.GetColumn(1).y, 0.0f);

    // Two inputs without a usable right axis: forward parallel to up, and a forward of zero
    // length.
    struct Failing
    {
        Vector3f forward, up;
    } failing[] = {{Vector3f(0, 3, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 0), Vector3f(0, 1, 0)}};
    for (const Failing& f : failing)
    {
        // The fill of 2 shows that a failing call writes identity to the matrix. The quaternion
        // form behaves differently and leaves its output as it was, so its callers must check the
        // result.
        Matrix3x3f out(2, 2, 2, 2, 2, 2, 2, 2, 2);
        EXPECT_FALSE(LookRotationToMatrix(f.forward, f.up, &out));
        EXPECT_TRUE(CompareApproximately(out, Matrix3x3f::identity, 0.0f));

        Quaternionf untouched(1, 2, 3, 4);
        EXPECT_FALSE(LookRotationToQuaternion(f.forward, f.up, &untouched));
        EXPECT_EQ(untouched, Quaternionf(1, 2, 3, 4));
    }

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(forward, Vector3f::yAxis, &q));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(forward), 1e-6f));
}

TEST(QuaternionTests, FromToRotation)
{
    // Both vectors of a pair have unit length, or very nearly so for the written-out values.
    const Vector3f pairs[][2] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 0.5f, 1))},
        {Vector3f(0, 0, 1), Normalize(Vector3f(0.001f, 0, -1))}, // nearly opposite
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},                 // exactly opposite, first auxiliary axis is zero
        {Normalize(Vector3f(0, 1, 1)), Normalize(Vector3f(0, -1, -1))},
    };
    for (const auto& pair : pairs)
    {
        Matrix3x3f m;
        m.SetFromToRotation(pair[0], pair[1]);
        // The third pair misses being opposite by about 0.001, so 2e-3 still accepts a result that
        // treats it as exactly opposite.
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(pair[0]), pair[1], 2e-3f));
        // A proper rotation: orthonormal with determinant +1.
        Matrix3x3f mt = m;
        mt.Transpose();
        EXPECT_TRUE(CompareApproximately(m * mt, Matrix3x3f::identity, 1e-5f));
        // A reflection would pass the orthonormal check above, but its triple product is -1.
        EXPECT_NEAR(Dot(Cross(m.GetColumn(0), m.GetColumn(1)), m.GetColumn(2)), 1.0f, 1e-5f);
    }

    // Exactly opposite: a half turn about an axis perpendicular to v.
    Vector3f v = Normalize(Vector3f(0, 1, 1));
    Matrix3x3f half;
    half.SetFromToRotation(v, -v);
    // The trace of a half turn is 1 + 2 cos(pi) = -1, whichever axis was chosen. Doing it twice
    // must lead back to the start.
    EXPECT_NEAR(half.Get(0, 0) + half.Get(1, 1) + half.Get(2, 2), -1.0f, 1e-6f);
    EXPECT_TRUE(CompareApproximately(half * half, Matrix3x3f::identity, 1e-6f));

    Matrix3x3f same;
    same.SetFromToRotation(v, v);
    EXPECT_TRUE(CompareApproximately(same, Matrix3x3f::identity, 0.0f));

    // Turning x onto y is a quarter turn about +z, which also fixes the direction of rotation.
    Quaternionf q = FromToQuaternion(Vector3f::xAxis, Vector3f::yAxis);
    ExpectSameRotation(q, AxisAngleToQuaternion(Vector3f::zAxis, kPI * 0.5f), 1e-6f);
}

TEST(QuaternionTests, TRSMatrices)
{
    Vector3f t(1, -2, 3), s(2, 0.5f, 3);
    Quaternionf q = EulerToQuaternion(Vector3f(0.4f, 1.0f, -0.3f));
    Matrix4x4f trs;
    trs.SetTRS(t, q, s);
    Vector3f p(0.5f, 4, -1);
    // Spells out the order in a TRS matrix: scale, rotate, translate. The unequal scales make a
    // swap of the first two steps visible.
    EXPECT_TRUE(CompareApproximately(trs.MultiplyPoint3(p), t + RotateVectorByQuat(q, Scale(s, p)), 1e-5f));

    Matrix4x4f tr, inverse;
    tr.SetTR(t, q);
    // The inverse is built from the same t and q, without a general inversion. It has no scale
    // argument, so it matches SetTR rather than SetTRS.
    inverse.SetTRInverse(t, q);
    EXPECT_TRUE(CompareApproximately(tr * inverse, Matrix4x4f::identity, 1e-6f));
    EXPECT_TRUE(CompareApproximately(inverse.MultiplyPoint3(tr.MultiplyPoint3(p)), p, 1e-5f));
}
