/*
 * Checks how motion records are summed, interpolated, copied under a mask, and converted between a
 * step's transform and velocities. A weighted sum follows a fixed order: ResetAccumulator,
 * AddWeighted for each input, then Normalize with the total weight. The two flags passed along
 * select root motion and human data, and the mask narrows the human part further. The last test
 * covers the fast trigonometric functions and the conversion between quaternions and rotation
 * vectors, whose approximation is why some tolerances are wider.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using pelorin_test::ExpectFloat4Near;

// An empty mask, for calls whose human flag is off.
const human::HumanPoseMask kNoMask{};

// Start, stop and current motion share one rotation, so a test can check any of them against the
// same value.
MotionRecord RecordWithRotation(const float4& q)
{
    MotionRecord record;
    record.Reset();
    record.motionX.q = q;
    record.motionStartX.q = q;
    record.motionStopX.q = q;
    record.motionX.t = float4{1, 2, 3, 0};
    record.velocity = float4{2, 0, 0, 0};
    record.gravityWeight = 1.0f;
    return record;
}

TEST(MotionRecordTest, WeightedSumIsCompletedByTheIdentityForTheMissingWeight)
{
    const float4 q1 = math::Normalize4(float4{0.3f, 0.1f, 0, 1});
    const float4 q2 = math::Normalize4(float4{0, -0.4f, 0.2f, 1});
    MotionRecord sum;
    sum.ResetAccumulator();
    // The weights add up to 0.5 only, leaving 0.5 for Normalize to fill with the identity
    // rotation.
    sum.AddWeighted(RecordWithRotation(q1), true, false, kNoMask, 0.25f);
    sum.AddWeighted(RecordWithRotation(q2), true, false, kNoMask, 0.25f);
    sum.Normalize(true, false, kNoMask, 0.5f);
    const float4 expected = math::Normalize4(math::Add(math::Scale(math::Add(q1, q2), 0.25f), float4{0, 0, 0, 0.5f}));
    ExpectFloat4Near(expected, sum.motionX.q);
    ExpectFloat4Near(float4{1, 0, 0, 0}, sum.velocity); // velocities stay the weighted sum
    // Gravity weight is an average, unlike velocity and translation: the sum 2 * 0.25 * 1 = 0.5 is
    // divided by the total weight 0.5. Translation stays at half of (1, 2, 3).
    EXPECT_FLOAT_EQ(1.0f, sum.gravityWeight);
    ExpectFloat4Near(float4{0.5f, 1, 1.5f, 0}, sum.motionX.t);

    // One input at weight 1 comes back.
    MotionRecord single;
    single.ResetAccumulator();
    single.AddWeighted(RecordWithRotation(q1), true, false, kNoMask, 1.0f);
    single.Normalize(true, false, kNoMask, 1.0f);
    ExpectFloat4Near(q1, single.motionStopX.q);
}

TEST(MotionRecordTest, OppositeSignsOfOneRotationAddUp)
{
    const float4 q = math::Normalize4(float4{0.2f, 0.5f, 0, 1});
    MotionRecord sum;
    sum.ResetAccumulator();
    sum.AddWeighted(RecordWithRotation(q), true, false, kNoMask, 0.5f);
    // Added as they stand, the two halves would cancel to a zero quaternion. With the sign
    // aligned, 0.5q + 0.5q is already q, so no Normalize is needed before the check.
    sum.AddWeighted(RecordWithRotation(math::Negate(q)), true, false, kNoMask, 0.5f);
    ExpectFloat4Near(q, sum.motionX.q);
}

TEST(MotionRecordTest, LerpAtOneCopiesAndAtZeroKeeps)
{
    MotionRecord a = RecordWithRotation(math::Normalize4(float4{0, 1, 0, 1}));
    const MotionRecord b = RecordWithRotation(math::Normalize4(float4{1, 0, 0, 1}));
    MotionRecord lerped = a;
    lerped.Lerp(b, true, false, kNoMask, 1.0f);
    MotionRecord copied = a;
    copied.Copy(b, true, false, kNoMask);
    ExpectFloat4Near(copied.motionX.q, lerped.motionX.q);
    lerped = a;
    // A NaN weight must end in the same plain copy as weight 1 and not spread NaN into the
    // rotation.
    lerped.Lerp(b, true, false, kNoMask, std::nanf(""));
    ExpectFloat4Near(copied.motionX.q, lerped.motionX.q);
    lerped = a;
    lerped.Lerp(b, true, false, kNoMask, 0.0f);
    ExpectFloat4Near(a.motionX.q, lerped.motionX.q);
    // The zero weight above left a in place, so this goes halfway from a to b. Both have w =
    // 0.7071 and one other component of that size, so the middle is proportional to (0.5, 0.5, 0,
    // 1).
    lerped.Lerp(b, true, false, kNoMask, 0.5f);
    ExpectFloat4Near(math::Normalize4(float4{0.5f, 0.5f, 0, 1}), lerped.motionX.q, 1e-4f);
}

TEST(MotionRecordTest, HumanPartsFollowTheMaskAndRootMotionFlag)
{
    MotionRecord source;
    source.Reset();
    source.previousRootX.t = float4{1, 0, 0, 0};
    source.leftFootX.t = float4{2, 0, 0, 0};
    source.rightFootX.t = float4{3, 0, 0, 0};
    source.motionX.t = float4{4, 0, 0, 0};
    source.velocity = float4{5, 0, 0, 0};
    source.pivotWeight = 0.5f;
    source.footSpeeds[3] = 7.0f;
    human::HumanPoseMask leftFootOnly;
    // The first goal bit stands for the left foot; the root bit and the right foot's bit stay
    // clear.
    leftFootOnly.Set(human::kMaskFirstGoalBit, true);

    MotionRecord destination;
    destination.Reset();
    destination.Copy(source, false, true, leftFootOnly);
    EXPECT_FLOAT_EQ(0.0f, destination.previousRootX.t.x);
    EXPECT_FLOAT_EQ(2.0f, destination.leftFootX.t.x);
    EXPECT_FLOAT_EQ(0.0f, destination.rightFootX.t.x);
    EXPECT_FLOAT_EQ(0.0f, destination.motionX.t.x);
    EXPECT_FLOAT_EQ(0.0f, destination.velocity.x); // no root bit, no root motion
    // Pivot weight and foot speeds come along with the human flag, although the mask holds nothing
    // but a foot.
    EXPECT_FLOAT_EQ(0.5f, destination.pivotWeight);
    EXPECT_FLOAT_EQ(7.0f, destination.footSpeeds[3]);

    destination.Reset();
    destination.Copy(source, false, true, human::FullHumanPoseMask());
    EXPECT_FLOAT_EQ(1.0f, destination.previousRootX.t.x);
    // The root bit is enough to bring the velocity over, but motionX still depends on the root
    // motion flag, which is off.
    EXPECT_FLOAT_EQ(5.0f, destination.velocity.x);
    EXPECT_FLOAT_EQ(0.0f, destination.motionX.t.x);
}

TEST(MotionRecordTest, VelocitiesFromDeltasAndBack)
{
    MotionRecord record;
    record.Reset();
    xform delta;
    delta.t = float4{0.5f, 0, -1, 0};
    // A quaternion stores half the angle, hence 0.25 for a turn of 0.5.
    delta.q = float4{0, std::sin(0.25f), 0, std::cos(0.25f)}; // 0.5 rad about y
    record.SetVelocities(delta);
    // Reset leaves deltaTime at 0, and the velocities must then be zero instead of the result of a
    // division by zero.
    ExpectFloat4Near(float4{}, record.velocity); // deltaTime 0
    ExpectFloat4Near(float4{}, record.angularVelocity);
    ExpectFloat4Near(float4{0, 0, 0, 1}, record.GetDeltaRotation());

    record.deltaTime = 0.5f;
    record.SetVelocities(delta);
    // The step is divided by its duration: 0.5 / 0.5 = 1 and -1 / 0.5 = -2. The turn of 0.5 rad in
    // 0.5 s likewise gives 1 rad/s about y.
    ExpectFloat4Near(float4{1, 0, -2, 0}, record.velocity);
    EXPECT_NEAR(1.0f, record.angularVelocity.y, 1e-2f); // the fast arcsine
    // Multiplying by the same deltaTime has to give the step back; the rotation passes through the
    // fast functions twice, so it gets a wider tolerance.
    const xform back = record.GetDeltaX();
    ExpectFloat4Near(delta.t, back.t);
    ExpectFloat4Near(delta.q, back.q, 5e-3f);
}

TEST(MotionRecordTest, FastFunctionsAndRotationVectors)
{
    // Arguments are in turns, not radians: 0.25 is a quarter circle. The value 1.75 checks
    // wrapping, since it must give the same as -0.25, and -0.3 covers negative input.
    for (float x : {0.0f, 0.1f, 0.25f, 0.4f, -0.3f, 1.75f})
    {
        EXPECT_NEAR(std::cos(6.2831853f * x), motion::FastCosTurns(x), 2e-3f) << x;
        EXPECT_NEAR(std::sin(6.2831853f * x), motion::FastSinTurns(x), 2e-3f) << x;
    }
    // Includes both ends of the input range; at 1 the result must reach half pi, where the arcsine
    // is steepest.
    for (float s : {0.0f, 0.3f, 0.9f, 1.0f})
        EXPECT_NEAR(std::asin(s), motion::FastAsinUnit(s), 1e-3f) << s;
    // The identity has no rotation axis, so both directions must handle a zero-length vector
    // without dividing by it.
    ExpectFloat4Near(float4{}, motion::QuatToRotationVector(float4{0, 0, 0, 1}));
    ExpectFloat4Near(float4{0, 0, 0, 1}, motion::RotationVectorToQuat(float4{}));
    // The sign of w is ignored: the angle stays between 0 and pi.
    const float4 v = motion::QuatToRotationVector(float4{0, 0, std::sin(0.5f), -std::cos(0.5f)});
    // The half angle is 0.5, so the vector has length 1 along z, as it would with a positive w.
    EXPECT_NEAR(1.0f, v.z, 2e-3f);
}
} // namespace
