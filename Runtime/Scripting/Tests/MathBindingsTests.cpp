#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/AotRuntime/AotDeclare.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MathBindings.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

namespace math_bindings_test
{
// The managed curve key as scripts hand it over (the engine's key, field for field).
struct ManagedKey
{
    AOT_STRUCT(ManagedKey)
    float time, value, inTangent, outTangent;
};

using ScriptingTests::FakeHandleObject;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979f;

Quaternionf Lerped(Quaternionf a, Quaternionf b, float t)
{
    Quaternionf result(9, 9, 9, 9);
    Quaternion_CUSTOM_INTERNAL_CALL_Lerp(&a, &b, t, &result);
    return result;
}

Quaternionf FromEuler(Vector3f euler)
{
    Quaternionf result(9, 9, 9, 9);
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(&euler, &result);
    return result;
}

Vector3f ToEuler(Quaternionf q)
{
    Vector3f result(9, 9, 9);
    Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(&q, &result);
    return result;
}

// The difference of two angles with whole turns taken out, in [-pi, pi].
float TurnsApart(float a, float b)
{
    return std::remainder(a - b, 2.0f * kPi);
}

ScriptingArrayRef ManagedKeys(const std::vector<ManagedKey>& keys)
{
    ScriptingArrayRef array = ScriptingArrayNew(aot::ClassOf<ManagedKey>(), sizeof(ManagedKey), static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i)
        *static_cast<ManagedKey*>(ScriptingArrayElementPtr(array, static_cast<int>(i), sizeof(ManagedKey))) = keys[i];
    return array;
}

std::string RaisedMessage(void (*call)(ScriptingObjectRef, ScriptingArrayRef))
{
    try
    {
        call(nullptr, nullptr);
    }
    catch (const aot::ManagedException& raised)
    {
        return std::string(ScriptingClassGetName(ScriptingObjectGetClass(raised.Get()))) + ": " +
               aot::StringToUTF8(raised.Get()->get_Message());
    }
    return "nothing raised";
}

TEST(QuaternionBindings, LerpClampsAndTakesTheShorterWay)
{
    const Quaternionf identity(0, 0, 0, 1);
    const float s = std::sqrt(0.5f);
    const Quaternionf quarterY(0, s, 0, s); // 90 degrees about y

    // Beyond the ends t is clamped: the result is b (or a), normalised.
    EXPECT_TRUE(CompareApproximately(Lerped(identity, Quaternionf(0, 2, 0, 2), 1.5f), quarterY, 1e-6f));
    EXPECT_TRUE(CompareApproximately(Lerped(identity, quarterY, -3.0f), identity, 1e-6f));
    // Halfway along the shorter arc: 45 degrees about y.
    const Quaternionf half = Lerped(identity, quarterY, 0.5f);
    EXPECT_NEAR(half.y, std::sin(kPi / 8), 1e-6f);
    EXPECT_NEAR(half.w, std::cos(kPi / 8), 1e-6f);
    // -b is the same rotation as b: a and -a never pass through a zero quaternion.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(CompareApproximately(Lerped(quarterY, -quarterY, t), quarterY, 1e-6f));
    }
    // With b on the far side, the way goes towards -b, not through the long arc.
    const Quaternionf farSide = -quarterY;
    const Quaternionf shortWay = Lerped(identity, farSide, 0.5f);
    EXPECT_GT(shortWay.w, 0.9f);
    EXPECT_NEAR(Magnitude(shortWay), 1.0f, 1e-6f);
}

TEST(QuaternionBindings, InverseFlipsTheVectorPartWithoutDividing)
{
    Quaternionf identity(0, 0, 0, 1);
    Quaternionf inverse(9, 9, 9, 9);
    Quaternion_CUSTOM_INTERNAL_CALL_Inverse(&identity, &inverse);
    EXPECT_EQ(inverse, Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(std::signbit(inverse.x) && std::signbit(inverse.y) && std::signbit(inverse.z)) << "+0 becomes -0";

    Quaternionf unnormalised(1, 2, 3, 4);
    Quaternion_CUSTOM_INTERNAL_CALL_Inverse(&unnormalised, &inverse);
    EXPECT_EQ(inverse, Quaternionf(-1, -2, -3, 4)) << "no division by the squared length";
}

TEST(QuaternionBindings, EulerAnglesInRotationOrderZXYRoundTrip)
{
    const Vector3f angles[] = {{0, 0, 0}, {0.3f, 0, 0}, {0, 1.2f, 0}, {0, 0, -2.5f}, {0.4f, -1.1f, 2.9f}, {-1.2f, 3.0f, 0.1f}};
    for (const Vector3f& euler : angles)
    {
        SCOPED_TRACE(testing::Message() << euler.x << ", " << euler.y << ", " << euler.z);
        const Quaternionf q = FromEuler(euler);
        // Z first, then X, then Y: qy * qx * qz.
        const Quaternionf byHand = AxisAngleToQuaternion(Vector3f(0, 1, 0), euler.y) *
                                   AxisAngleToQuaternion(Vector3f(1, 0, 0), euler.x) *
                                   AxisAngleToQuaternion(Vector3f(0, 0, 1), euler.z);
        EXPECT_TRUE(CompareApproximately(q, byHand, 1e-6f));
        // The same angles, up to whole turns; a quaternion of another length is
        // normalised first.
        for (const Vector3f& back : {ToEuler(q), ToEuler(q * 3.0f)})
        {
            EXPECT_NEAR(TurnsApart(back.x, euler.x), 0.0f, 1e-4f);
            EXPECT_NEAR(TurnsApart(back.y, euler.y), 0.0f, 1e-4f);
            EXPECT_NEAR(TurnsApart(back.z, euler.z), 0.0f, 1e-4f);
        }
    }
    // Too short to carry a rotation: the identity's angles.
    EXPECT_EQ(ToEuler(Quaternionf(0, 0, 0, 0)), Vector3f(0, 0, 0));
    EXPECT_EQ(ToEuler(Quaternionf(0, 0, 1e-7f, 0)), Vector3f(0, 0, 0));
}

TEST(CurveBindings, InitDropsKeysThatAreNotFiniteAndSortsTheRest)
{
    FakeHandleObject managed;
    AnimationCurve_CUSTOM_Init(managed.Ref(),
                               ManagedKeys({{2, 20, 0.5f, 0.25f}, {kNaN, 1, 0, 0}, {1, 10, 0, 0}, {3, kInf, 0, 0}}));
    AnimationCurve* curve = managed.Record<AnimationCurve>();
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKey(0), Keyframe(1, 10, 0, 0));
    EXPECT_EQ(curve->GetKey(1), Keyframe(2, 20, 0.5f, 0.25f));
    EXPECT_EQ(curve->GetPreInfinity(), kWrapClamp);
    EXPECT_EQ(curve->GetPostInfinity(), kWrapClamp);
    EXPECT_EQ(curve->GetRotationOrder(), kEulerZXY);
    EXPECT_EQ(curve->Evaluate(1.0f), 10.0f) << "the caches start empty";
    EXPECT_EQ(curve->Evaluate(5.0f), 20.0f);
    AnimationCurve_CUSTOM_Cleanup(managed.Ref());

    // Without keys, or with an empty array: an empty curve that clamps both ends.
    for (ScriptingArrayRef keys : {static_cast<ScriptingArrayRef>(nullptr), ManagedKeys({})})
    {
        AnimationCurve_CUSTOM_Init(managed.Ref(), keys);
        curve = managed.Record<AnimationCurve>();
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetKeyCount(), 0);
        EXPECT_EQ(curve->GetPreInfinity(), 2);
        EXPECT_EQ(curve->GetPostInfinity(), 2);
        EXPECT_EQ(curve->GetRotationOrder(), 4);
        AnimationCurve_CUSTOM_Cleanup(managed.Ref());
    }
    EXPECT_EQ(RaisedMessage(&AnimationCurve_CUSTOM_Init), "NullReferenceException: GetRef");
}

// Keys come from scripts: any bit patterns (NaN, infinities, denormals, repeated times)
// give a curve of finite keys in time order, never more keys than were given.
TEST(CurveBindings, KeysOfAnyBitPatternsGiveAnOrderedFiniteCurve)
{
    uint32_t state = 0x2545F491u;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const uint32_t specials[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x00000001u, 0x80000000u, 0x3F800000u};
    FakeHandleObject managed;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<ManagedKey> keys(next() % 12);
        for (ManagedKey& key : keys)
        {
            float* fields = &key.time;
            for (int f = 0; f < 4; ++f)
            {
                const uint32_t bits = next() % 3 == 0 ? specials[next() % 6] : next();
                std::memcpy(&fields[f], &bits, sizeof(bits));
            }
        }
        AnimationCurve_CUSTOM_Init(managed.Ref(), ManagedKeys(keys));
        const AnimationCurve* curve = managed.Record<AnimationCurve>();
        ASSERT_NE(curve, nullptr);
        ASSERT_LE(static_cast<size_t>(curve->GetKeyCount()), keys.size());
        for (int i = 0; i < curve->GetKeyCount(); ++i)
        {
            ASSERT_TRUE(std::isfinite(curve->GetKey(i).time) && std::isfinite(curve->GetKey(i).value)) << round;
            if (i > 0)
            {
                ASSERT_LE(curve->GetKey(i - 1).time, curve->GetKey(i).time) << round;
            }
        }
        AnimationCurve_CUSTOM_Cleanup(managed.Ref());
    }
}

// The records are freed once: the handle is cleared, so a finalizer that runs the release
// again (or a second Init on the same object) never frees a record twice.
TEST(CurveBindings, CleanupTwiceFreesOnceForCurvesAndGradients)
{
    FakeHandleObject curveObject;
    AnimationCurve_CUSTOM_Init(curveObject.Ref(), ManagedKeys({{0, 1, 0, 0}}));
    AnimationCurve_CUSTOM_Init(curveObject.Ref(), nullptr); // the first curve is not lost
    ASSERT_NE(curveObject.Record<AnimationCurve>(), nullptr);
    AnimationCurve_CUSTOM_Cleanup(curveObject.Ref());
    EXPECT_EQ(curveObject.Record<AnimationCurve>(), nullptr);
    AnimationCurve_CUSTOM_Cleanup(curveObject.Ref());
    AnimationCurve_CUSTOM_Cleanup(nullptr);

    FakeHandleObject gradientObject;
    Gradient_CUSTOM_Init(gradientObject.Ref());
    Gradient_CUSTOM_Init(gradientObject.Ref());
    Gradient* gradient = gradientObject.Record<Gradient>();
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(*gradient, Gradient()) << "opaque white at both ends";
    Gradient_CUSTOM_Cleanup(gradientObject.Ref());
    EXPECT_EQ(gradientObject.Record<Gradient>(), nullptr);
    Gradient_CUSTOM_Cleanup(gradientObject.Ref());
    // A gradient without object or handle is no error: nothing happens.
    Gradient_CUSTOM_Init(nullptr);
    Gradient_CUSTOM_Cleanup(nullptr);
}

class RectOffsetBindings : public ScriptingTests::ManagedRuntimeTest
{
};

TEST_F(RectOffsetBindings, SidesSumsAndRemovalWithoutClamping)
{
    FakeHandleObject object;
    RectOffset_CUSTOM_Init(object.Ref());
    EXPECT_EQ(0, RectOffset_CUSTOM_get_left(object.Ref()));
    EXPECT_EQ(0, RectOffset_CUSTOM_get_horizontal(object.Ref()));
    EXPECT_EQ(0, RectOffset_CUSTOM_get_vertical(object.Ref()));
    RectOffset_CUSTOM_set_left(object.Ref(), 10);
    RectOffset_CUSTOM_set_right(object.Ref(), 20);
    RectOffset_CUSTOM_set_top(object.Ref(), 1);
    RectOffset_CUSTOM_set_bottom(object.Ref(), 2);
    EXPECT_EQ(30, RectOffset_CUSTOM_get_horizontal(object.Ref()));
    EXPECT_EQ(3, RectOffset_CUSTOM_get_vertical(object.Ref()));

    const Rectf rect(5, 6, 25, 40);
    Rectf result;
    RectOffset_CUSTOM_INTERNAL_CALL_Remove(object.Ref(), &rect, &result);
    EXPECT_EQ(Rectf(15, 7, -5, 37), result) << "narrower than its offsets: a negative width";

    // The handle goes with the record, so the finaliser after an explicit clean-up frees
    // nothing twice; a null handle raises "GetRef" everywhere else.
    RectOffset_CUSTOM_Cleanup(object.Ref());
    RectOffset_CUSTOM_Cleanup(object.Ref());
    RectOffset_CUSTOM_Cleanup(nullptr);
    EXPECT_EQ("GetRef", ScriptingTests::RaisedMessage([&] { RectOffset_CUSTOM_get_top(object.Ref()); }));
    EXPECT_EQ("GetRef", ScriptingTests::RaisedMessage([] { RectOffset_CUSTOM_get_vertical(nullptr); }));
}

TEST(GizmoBindings, DrawNothingAndRaiseNothing)
{
    const Vector3f from(1, 2, 3), to(4, 5, 6);
    const ColorRGBAf color(0, 1, 0, 1);
    EXPECT_NO_THROW(Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(&from, &to));
    EXPECT_NO_THROW(Gizmos_CUSTOM_INTERNAL_set_color(&color));
}
} // namespace math_bindings_test

AOT_DEFINE_CLASS(math_bindings_test::ManagedKey, "MathBindingTests", "ManagedKey")
{
    AOT_FIELD(time);
    AOT_FIELD(value);
    AOT_FIELD(inTangent);
    AOT_FIELD(outTangent);
}
