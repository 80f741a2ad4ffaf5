// Vectors, quaternions and matrices: the two equality rules, normalisation, hashing,
// interpolation, indexers and the quaternion internal calls (stubbed over the engine's
// own math).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/Tests/QuaternionStubs.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Bit comparison is stricter than ==, which takes 0 and -0 as equal, and it also matches a NaN
// with itself.
bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
} // namespace

TEST(ManagedVector3, ToleranceOperatorsAndExactEquals)
{
    struct Case
    {
        const char* what;
        Vector3 a;
        Vector3 b;
        bool tolerant; // op_Equality
        bool exact;    // Equals
    };
    // The tolerance lies between a difference of 1e-6, still equal, and 1e-4, no longer equal. The
    // NaN rows turn the two rules round: the operator says unequal while Equals says equal.
    const Case cases[] = {
        {"identical", Vector3(1, 2, 3), Vector3(1, 2, 3), true, true},
        {"a millionth apart", Vector3(1, 2, 3), Vector3(1.000001f, 2, 3), true, false},
        {"a ten-thousandth apart", Vector3(1, 2, 3), Vector3(1.0001f, 2, 3), false, false},
        {"NaN in both", Vector3(kNaN, 0, 0), Vector3(kNaN, 0, 0), false, true},
        {"NaN in one", Vector3(kNaN, 0, 0), Vector3(0, 0, 0), false, false},
        {"signed zeros", Vector3(0, 0, 0), Vector3(-0.0f, 0, 0), true, true},
    };
    for (Case c : cases)
    {
        // The operators work from the distance between the vectors, while Equals compares
        // component by component.
        EXPECT_EQ(Vector3::op_Equality(c.a, c.b), c.tolerant) << c.what;
        // Both operators are ordered comparisons: NaN makes both false.
        EXPECT_EQ(Vector3::op_Inequality(c.a, c.b), !c.tolerant && !std::isnan(c.a.x + c.b.x)) << c.what;
        EXPECT_EQ(c.a.Equals(Boxed(c.b)), c.exact) << c.what;
        // Through the boxed form, as collections see it.
        EXPECT_EQ(Boxed(c.a)->Equals(Boxed(c.b)), c.exact) << c.what;
    }
    Vector3 v(1, 2, 3);
    EXPECT_FALSE(v.Equals(nullptr));
    // The boxed type is checked as well as the components: a Vector4 starting with the same three
    // values is not equal.
    EXPECT_FALSE(v.Equals(Boxed(Vector4(1, 2, 3, 0))));
    EXPECT_FALSE(Vector2(1, 2).Equals(Boxed(Vector3(1, 2, 0)))); // never across vector types
    EXPECT_FALSE(Vector2::op_Equality(Vector2(kNaN, 0), Vector2(0, 0)));
    // A NaN makes this operator false as well, so a false result does not prove that two vectors
    // are equal.
    EXPECT_FALSE(Vector2::op_Inequality(Vector2(kNaN, 0), Vector2(0, 0)));
    EXPECT_TRUE(Vector4::op_Equality(Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4.000001f)));
}

TEST(ManagedVector3, NormalisationThresholdAndInterpolation)
{
    // A vector whose length does not exceed a small threshold becomes zero instead of being
    // divided by that length. A length of 0.00001 falls below the threshold and 0.0001 above it.
    EXPECT_TRUE(Vector3::Normalize(Vector3(0.00001f, 0, 0)).Equals(Boxed(Vector3(0, 0, 0))));
    EXPECT_TRUE(Vector3::Normalize(Vector3(0.0001f, 0, 0)).Equals(Boxed(Vector3(1, 0, 0))));
    // The static, the in-place and the property forms must share one threshold, so the same two
    // lengths are tried through each of them.
    Vector3 inPlace(0.00001f, 0, 0);
    inPlace.Normalize();
    EXPECT_EQ(inPlace.x, 0.0f);
    Vector3 big(0, 0.0001f, 0);
    EXPECT_EQ(big.get_normalized().y, 1.0f);
    EXPECT_EQ(big.y, 0.0001f); // the property leaves the receiver alone
    Vector2 flat(0.00001f, 0);
    flat.Normalize();
    EXPECT_EQ(flat.x, 0.0f);
    Vector2 longer(3, 4);
    longer.Normalize();
    EXPECT_EQ(longer.x, 0.6f);
    // A NaN length fails the comparison with the threshold, so the result is the zero vector and
    // the NaN does not spread.
    EXPECT_TRUE(Vector3::Normalize(Vector3(kNaN, 0, 0)).Equals(Boxed(Vector3())));

    Vector3 a(1, 2, 3);
    Vector3 b(3, 6, 11);
    EXPECT_TRUE(Vector3::Lerp(a, b, 1.5f).Equals(Boxed(b)));
    EXPECT_TRUE(Vector3::Lerp(a, b, -3.0f).Equals(Boxed(a)));
    // The clamp works by comparisons, which NaN fails, so a NaN amount passes through it and
    // reaches the result.
    EXPECT_TRUE(std::isnan(Vector3::Lerp(a, b, kNaN).x));
    EXPECT_TRUE(Vector2::Lerp(Vector2(0, 0), Vector2(2, 4), 0.5f).Equals(Boxed(Vector2(1, 2))));

    // Min and Max give the second operand where the first is NaN.
    EXPECT_EQ(Vector3::Min(Vector3(kNaN, 5, 1), Vector3(2, 3, 4)).x, 2.0f);
    EXPECT_EQ(Vector3::Max(Vector3(kNaN, 5, 1), Vector3(2, 3, 4)).x, 2.0f);
    // Components are chosen independently: x comes from the second operand because of the NaN, y
    // is still the larger of 5 and 3.
    EXPECT_EQ(Vector3::Max(Vector3(kNaN, 5, 1), Vector3(2, 3, 4)).y, 5.0f);
    EXPECT_TRUE(Vector3::Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)).Equals(Boxed(Vector3(0, 0, 1))));
    EXPECT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
    // The difference is (0, 3, 4), whose length is exactly 5.
    EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);
    // Conversions drop or add z.
    EXPECT_TRUE(Vector2::op_Implicit(Vector3(1, 2, 3)).Equals(Boxed(Vector2(1, 2))));
    EXPECT_TRUE(Vector2::op_Implicit(Vector2(1, 2)).Equals(Boxed(Vector3(1, 2, 0))));
}

TEST(ManagedVector3, HashesAndIndexers)
{
    EXPECT_EQ(Vector3().GetHashCode(), 0);
    // 1065353216 is the bit pattern of 1.0f. The zero y adds nothing to the exclusive or, so it
    // stands alone.
    EXPECT_EQ(Vector2(1, 0).GetHashCode(), 1065353216);
    int32_t hy = std::bit_cast<int32_t>(-2.0f);
    int32_t hz = std::bit_cast<int32_t>(-3.5f);
    // The hash combines the bits of x, those of y shifted left by 2 and those of z shifted right
    // by 2. The left shift is done unsigned so that the top bits simply drop off; the right shift
    // is signed, and the negative z shows that the sign bit fills in from the left.
    EXPECT_EQ(Vector3(1, -2, -3.5f).GetHashCode(), 1065353216 ^ static_cast<int32_t>(static_cast<uint32_t>(hy) << 2) ^ (hz >> 2));
    EXPECT_EQ(Boxed(Vector2(1, 0))->GetHashCode(), 1065353216); // the boxed form too
    // The fourth component is shifted right by 1, which keeps it apart from the other three.
    EXPECT_EQ(Vector4(0, 0, 0, 1).GetHashCode(), 1065353216 >> 1);

    Vector2 v2(1, 2);
    Vector3 v3(1, 2, 3);
    Vector4 v4(1, 2, 3, 4);
    EXPECT_EQ(v3.get_Item(2), 3.0f);
    v4.set_Item(3, 9.0f);
    EXPECT_EQ(v4.w, 9.0f);
    EXPECT_EQ(RaisedClass([&] { v2.get_Item(2); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { v3.get_Item(3); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { v4.get_Item(4); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { v3.get_Item(-1); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { v3.set_Item(5, 1.0f); }), "System.IndexOutOfRangeException");
    EXPECT_TRUE(v3.Equals(Boxed(Vector3(1, 2, 3)))); // a failed set changes nothing
}

TEST(ManagedQuaternion, ProductsRotationAndInequality)
{
    Quaternion identity(0, 0, 0, 1);
    Quaternion q(0.1f, -0.7f, 0.3f, 0.6f);
    Quaternion product = identity * q;
    // Multiplying by the identity must not round at all, hence the bits and not a tolerance. The
    // quaternion need not be of unit length for this: its squares add up to 0.95.
    EXPECT_TRUE(SameBits(product.x, q.x) && SameBits(product.y, q.y) && SameBits(product.z, q.z) && SameBits(product.w, q.w));

    Quaternion quarterZ(0, 0, 0.70710677f, 0.70710677f);
    Vector3 turned = quarterZ * Vector3(1, 0, 0);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
    // A zero quaternion leaves points alone.
    EXPECT_TRUE((Quaternion() * Vector3(1, 2, 3)).Equals(Boxed(Vector3(1, 2, 3))));

    EXPECT_TRUE(Quaternion::op_Inequality(quarterZ, Quaternion(-0.0f, -0.0f, -0.70710677f, -0.70710677f))); // same rotation, dot -1
    EXPECT_FALSE(Quaternion::op_Inequality(quarterZ, quarterZ));
    // The operator looks at the dot product, here 0.99999976, which is close enough to 1 to count
    // as the same rotation.
    EXPECT_FALSE(Quaternion::op_Inequality(identity, Quaternion(0, 0, 0.0007f, 0.99999976f)));
    // With a NaN the dot is NaN and the comparison false, so the two are not reported as
    // different.
    EXPECT_FALSE(Quaternion::op_Inequality(identity, Quaternion(kNaN, 0, 0, 1)));
    // Equals compares exact values, yet a negative zero still equals zero.
    EXPECT_TRUE(identity.Equals(Boxed(Quaternion(0, 0, -0.0f, 1))));
    EXPECT_FALSE(identity.Equals(Boxed(Vector4(0, 0, 0, 1))));
}

TEST(ManagedQuaternion, InternalCallsWorkInRadians)
{
    // Euler, Inverse and Lerp run through internal calls, so the stubs have to be in place before
    // the first of them.
    InstallQuaternionCalls();
    Quaternion none = Quaternion::Euler(Vector3(0, 0, 0));
    EXPECT_TRUE(none.Equals(Boxed(Quaternion(0, 0, 0, 1))));
    Quaternion aboutZ = Quaternion::Euler(0, 0, 90);
    // 90 degrees gives a half angle of 45, whose sine and cosine are both 0.70710677.
    EXPECT_NEAR(aboutZ.z, 0.70710677f, 1e-6f);
    EXPECT_NEAR(aboutZ.w, 0.70710677f, 1e-6f);
    Vector3 euler = Quaternion::Euler(30, 60, 10).get_eulerAngles();
    EXPECT_NEAR(euler.x, 30.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 60.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 10.0f, 1e-3f);
    Quaternion back = Quaternion::Inverse(aboutZ);
    // The inverse of a unit quaternion only flips the sign of x, y and z, so exact equality holds
    // here.
    EXPECT_EQ(back.z, -aboutZ.z);
    EXPECT_EQ(back.w, aboutZ.w);
    Quaternion halfway = Quaternion::Lerp(Quaternion(0, 0, 0, 1), aboutZ, 0.5f);
    // The dot is taken without its absolute value, so a result of the opposite sign would fail
    // although it is the same rotation.
    EXPECT_NEAR(Quaternion::Dot(halfway, Quaternion::Euler(0, 0, 45)), 1.0f, 1e-6f);
    // An amount of 7 is clamped to 1 before the call, so both results must match exactly.
    EXPECT_TRUE(Quaternion::Lerp(Quaternion(0, 0, 0, 1), aboutZ, 7.0f).Equals(Boxed(Quaternion::Lerp(Quaternion(0, 0, 0, 1), aboutZ, 1.0f))));
}

TEST(ManagedMatrix4x4, IndexingColumnsAndAffineTransform)
{
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    EXPECT_EQ(m.get_Item(1, 2), 9.0f); // row 1, column 2
    EXPECT_EQ(m.get_Item(15), 15.0f);
    EXPECT_EQ(RaisedClass([&] { m.get_Item(16); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { m.get_Item(-1); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { m.GetColumn(4); }), "System.IndexOutOfRangeException");
    // Column 2 is elements 8 to 11, which lie next to each other, so a Vector4 can be boxed
    // straight from the address of element 8.
    EXPECT_TRUE(m.GetColumn(2).Equals(aot::Box(Vector4::StaticClass(), &m.m[8])));

    // A translation with garbage in the bottom row: the row is never read.
    Matrix4x4 t;
    t.m[0] = t.m[5] = t.m[10] = 1.0f;
    t.m[12] = 5.0f;
    t.m[13] = -1.0f;
    t.m[14] = 2.0f;
    // Elements 3, 7, 11 and 15 form the bottom row. Any use of the NaN would show in the result,
    // and a division by the 0 in element 15 would too.
    t.m[3] = t.m[7] = t.m[11] = kNaN;
    t.m[15] = 0.0f;
    // The upper three rows are the identity, so only the translation acts: 1 + 5, 2 - 1 and 3 + 2.
    EXPECT_TRUE(t.MultiplyPoint3x4(Vector3(1, 2, 3)).Equals(Boxed(Vector3(6, 1, 5))));

    Matrix4x4 copy = m;
    EXPECT_TRUE(m.Equals(aot::Box(Matrix4x4::StaticClass(), &copy)));
    copy.m[13] = -0.0f;
    // Element 13 is now 0 on one side and -0 on the other: equality goes by value, not by bits.
    m.m[13] = 0.0f;
    EXPECT_TRUE(m.Equals(aot::Box(Matrix4x4::StaticClass(), &copy)));
    copy.m[7] = 100.0f;
    EXPECT_FALSE(m.Equals(aot::Box(Matrix4x4::StaticClass(), &copy)));
    EXPECT_EQ(Matrix4x4().GetHashCode(), 0);
    Matrix4x4 hashed;
    hashed.m[4] = 1.0f; // column 1
    // The matrix hash combines the hashes of its columns the way a vector combines its components,
    // so column 1 is shifted left by 2. Its own hash is the bits of 1.0f, as its other elements
    // are zero.
    EXPECT_EQ(hashed.GetHashCode(), static_cast<int32_t>(static_cast<uint32_t>(1065353216) << 2));
}
