/*
 * Checks the root motion a clip yields between two normalised times, from its motion curves or
 * else from its root curves. Most tests build a small clip, set options on its constant and call
 * Evaluate, which runs ComputeGenericRootMotion on a reset record; they then read the step, the
 * velocities and the start, stop and current transforms from that record. Looping clips join the
 * pieces on either side of each boundary, with whole cycles in between applied as a power of the
 * cycle's transform. Options such as the orientation offset shape root curves but leave motion
 * curves as they are.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/MuscleClipTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using namespace pelorin::clip;
using pelorin_test::ExpectFloat4Near;
using pelorin_test::MuscleClipFixture;
using pelorin_test::YawQuat;

// A one-second clip whose motion (or root, from slot base 7) moves 1 along z and turns
// 90 degrees about y over its length, in eleven frames.
void BuildWalk(MuscleClipFixture& clip, int32_t base)
{
    // From the base, +2 is the translation's z, +4 the rotation's y and +6 its w. The other
    // components have no curve and read zero.
    std::vector<float> z, qy, qw;
    for (int i = 0; i <= 10; ++i)
    {
        const float u = i / 10.0f;
        z.push_back(u);
        const float4 q = YawQuat(90.0f * u);
        qy.push_back(q.y);
        qw.push_back(q.w);
    }
    // Eleven keys at 10 per second span (11 - 1) / 10 = 1 second, so normalised time and seconds
    // agree at speed 1.
    clip.Build({{base + 2, z}, {base + 4, qy}, {base + 6, qw}}, 10.0f);
}

// Runs one step on a fresh sampling state, so no cached stream position carries over between
// calls. The record is reset first because a clip without motion or root curves leaves some of its
// fields, deltaTime among them, as they were.
MotionRecord Evaluate(const MuscleClipFixture& clip, float previous, float current, float speed = 1.0f)
{
    ClipSamplingState state = pelorin_test::DenseSamplingState();
    ClipEvaluationInput input;
    input.previousNormalizedTime = previous;
    input.normalizedTime = current;
    input.speed = speed;
    MotionRecord record;
    record.Reset();
    ComputeGenericRootMotion(clip.constant, input, record, state);
    return record;
}

TEST(PowerOfTransformTest, AppliesTheCycleOncePerCount)
{
    xform step;
    step.t = float4{0, 0, 1, 0};
    step.q = YawQuat(30.0f);
    // Counts of zero and below give the identity, so a caller need not test for them.
    ExpectFloat4Near(float4{0, 0, 0, 1}, PowerOfTransform(step, 0).q);
    ExpectFloat4Near(float4{}, PowerOfTransform(step, -3).t);
    ExpectFloat4Near(step.q, PowerOfTransform(step, 1).q);
    // Twelve steps of 30 degrees close a full circle, which brings the translation back to about
    // the origin as well.
    for (int64_t n : {2, 3, 5, 12})
    {
        xform expected;
        for (int64_t i = 0; i < n; ++i)
            expected = motion::XMul(expected, step);
        const xform power = PowerOfTransform(step, n);
        ExpectFloat4Near(expected.t, power.t, 1e-4f);
        ExpectFloat4Near(expected.q, power.q, 1e-5f);
    }
}

TEST(ClipRootMotionTest, MotionCurvesAcrossLoopBoundaries)
{
    MuscleClipFixture clip;
    BuildWalk(clip, kMotionSlot);
    clip.constant.m_LoopTime = true;
    // From 0.5 to 3.5 the boundaries 1, 2 and 3 are crossed: half a clip to the first, two whole
    // cycles, then half a clip, 3.0 in all, which is 270 degrees of yaw.
    const struct
    {
        float previous, current, speed;
        float distance; // along the walk, in clip lengths
    } cases[] = {
        {0.2f, 0.5f, 1.0f, 0.3f},
        {0.9f, 1.1f, 1.0f, 0.2f},
        {0.5f, 3.5f, 1.0f, 3.0f}, // three boundaries: two whole cycles in between
        {1.1f, 0.9f, 1.0f, -0.2f},
    };
    for (const auto& c : cases)
    {
        const MotionRecord record = Evaluate(clip, c.previous, c.current, c.speed);
        EXPECT_FLOAT_EQ(c.current - c.previous, record.deltaTime);
        // The walk turns 90 degrees per cycle: the distance's rotation is 90 * distance.
        const xform delta = record.GetDeltaX();
        const float expectedYaw = 90.0f * c.distance;
        const float4 expectedQ = YawQuat(std::fmod(expectedYaw, 360.0f));
        // A quaternion and its negative are the same rotation, so absolute values are compared.
        // This checks the size of the turn, not its direction.
        EXPECT_NEAR(std::fabs(expectedQ.y), std::fabs(delta.q.y), 5e-3f) << c.previous << " to " << c.current;
    }
    // One crossing yields prev^-1 * stop * start^-1 * cur.
    const MotionRecord record = Evaluate(clip, 0.9f, 1.1f);
    ClipSamplingState state = pelorin_test::DenseSamplingState();
    const xform prev = SampleMotionX(clip.constant, state, 0.9f);
    const xform cur = SampleMotionX(clip.constant, state, 0.1f);
    // The first product covers 0.9 to the clip's end and the second the clip's start to 0.1. The
    // order matters, since the walk turns and each piece continues in the frame the one before it
    // ended in.
    const xform expected = motion::XMul(motion::XMul(motion::XInv(prev), GetMotionStopX(clip.constant)),
                                        motion::XMul(motion::XInv(GetMotionStartX(clip.constant)), cur));
    ExpectFloat4Near(expected.t, record.GetDeltaTranslation(), 1e-4f);
    ExpectFloat4Near(cur.t, record.motionX.t, 1e-5f);
    ExpectFloat4Near(float4{0, 0, 1, 0}, record.motionStopX.t, 1e-5f);
}

TEST(ClipRootMotionTest, NegativeSpeedSwapsStartAndStopAtACrossing)
{
    MuscleClipFixture clip;
    clip.Build({{kMotionSlot + 2, {0.0f, 1.0f}}});
    clip.constant.m_LoopTime = true;
    // Played backwards, the clip time runs from 0.1 to 0.9 (reversed) while the normalised
    // time crosses 1: the swapped ends make the step -0.2.
    const MotionRecord record = Evaluate(clip, 0.9f, 1.1f, -1.0f);
    // Reversed, the z values are 0.1 before and 0.9 after. With the ends swapped the step is (0 -
    // 0.1) + (0.9 - 1) = -0.2; unswapped it would be (1 - 0.1) + (0.9 - 0) = 1.8.
    EXPECT_NEAR(-0.2f, record.GetDeltaTranslation().z, 1e-5f);
}

TEST(ClipRootMotionTest, StandingStillOrNoCurvesGivesNoMotion)
{
    MuscleClipFixture clip;
    BuildWalk(clip, kMotionSlot);
    MotionRecord record = Evaluate(clip, 0.4f, 0.4f);
    ExpectFloat4Near(float4{}, record.velocity);
    ExpectFloat4Near(float4{}, record.angularVelocity);

    // The times differ here, but speed 0 makes deltaTime 0, and the velocity must come out as zero
    // rather than as a division by it.
    record = Evaluate(clip, 0.2f, 0.4f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, record.deltaTime);
    ExpectFloat4Near(float4{}, record.velocity);

    MuscleClipFixture still;
    still.Build({{42, {0.0f, 1.0f}}});
    MotionRecord untouched;
    untouched.Reset();
    // Marker values tell fields that are left alone from fields that are written: deltaTime and
    // motionStartX must survive, while motionX must go back to zero.
    untouched.deltaTime = 0.75f;
    untouched.motionStartX.t = float4{9, 9, 9, 0};
    untouched.motionX.t = float4{1, 1, 1, 0};
    ClipSamplingState state = pelorin_test::DenseSamplingState();
    ClipEvaluationInput input;
    input.normalizedTime = 0.5f;
    ComputeGenericRootMotion(still.constant, input, untouched, state);
    EXPECT_FLOAT_EQ(0.75f, untouched.deltaTime);
    EXPECT_FLOAT_EQ(9.0f, untouched.motionStartX.t.x);
    ExpectFloat4Near(float4{}, untouched.motionX.t);
}

TEST(ClipRootMotionTest, RootCurvesAreShapedByTheClipOptions)
{
    MuscleClipFixture clip;
    std::vector<float> y = {0.0f, 0.5f}, z = {0.0f, 1.0f};
    const float4 tilt = math::Normalize4(float4{0.3f, 0.0f, 0.0f, 1.0f}); // not a twist about y
    const float4 turn = YawQuat(40.0f);
    clip.Build({{kRootSlot + 1, y},
                {kRootSlot + 2, z},
                {kRootSlot + 3, {tilt.x, turn.x}},
                {kRootSlot + 4, {tilt.y, turn.y}},
                {kRootSlot + 6, {tilt.w, turn.w}}});
    clip.constant.m_KeepOriginalPositionY = false;

    MotionRecord record = Evaluate(clip, 0.0f, 1.0f);
    ExpectFloat4Near(float4{0, 0, 0, 1}, record.motionStartX.q); // the tilt is not a twist
    EXPECT_NEAR(0.5f, record.velocity.y, 1e-5f);
    EXPECT_NEAR(0.0f, record.angularVelocity.x, 1e-5f);
    // The turn of 40 degrees over one second is about 0.698 radians per second.
    EXPECT_GT(record.angularVelocity.y, 0.5f);

    // These two options take the yaw and the height out of the root motion; the travel along z
    // stays.
    clip.constant.m_LoopBlendOrientation = true;
    clip.constant.m_LoopBlendPositionY = true;
    record = Evaluate(clip, 0.0f, 1.0f);
    ExpectFloat4Near(float4{}, record.angularVelocity);
    EXPECT_FLOAT_EQ(0.0f, record.velocity.y);
    EXPECT_NEAR(1.0f, record.velocity.z, 1e-5f);

    // Both motion and root curves: the motion's transforms, unshaped, but only a yaw.
    clip.constant.m_LoopBlendOrientation = false;
    clip.constant.m_LoopBlendPositionY = false;
    MuscleClipFixture both;
    // The last rotation key (0.3, 0, 0, 1) normalises to an x of about 0.287. That tilt must
    // remain in motionX, yet add nothing to the angular velocity.
    both.Build({{kMotionSlot + 3, {0.0f, 0.3f}}, {kMotionSlot + 6, {1.0f, 1.0f}}, {kRootSlot + 2, {0.0f, 1.0f}}});
    // The offset applies to root curves only, so the start rotation below is still the identity.
    both.constant.m_OrientationOffsetY = 90.0f;
    record = Evaluate(both, 0.0f, 1.0f);
    EXPECT_NEAR(0.0f, record.angularVelocity.x, 1e-6f);
    ExpectFloat4Near(float4{0, 0, 0, 1}, record.motionStartX.q);
    EXPECT_GT(record.motionX.q.x, 0.2f);
}

TEST(ClipRootMotionTest, OrientationOffsetWrapsIntoAHalfTurn)
{
    // Results lie from -180 up to but not including 180: 600 - 720 = -120, and 180 itself becomes
    // -180.
    const struct
    {
        float degrees, expected;
    } cases[] = {{270.0f, -90.0f}, {600.0f, -120.0f}, {180.0f, -180.0f}, {-90.0f, -90.0f}, {30.0f, 30.0f}};
    for (const auto& c : cases)
    {
        MuscleClipFixture clip;
        // Without rotation curves the root's rotation is the identity, so the start rotation shows
        // the offset alone.
        clip.Build({{kRootSlot + 2, {0.0f, 1.0f}}});
        clip.constant.m_OrientationOffsetY = c.degrees;
        const MotionRecord record = Evaluate(clip, 0.0f, 0.5f);
        const float4 expected = YawQuat(c.expected);
        const float4 q = math::SignAligned(expected, record.motionStartX.q);
        ExpectFloat4Near(expected, q, 2e-3f);
    }
}

TEST(ClipRootMotionTest, KeepingTheOriginalPlacementStartsAtTheOrigin)
{
    MuscleClipFixture clip;
    const float4 q = YawQuat(65.0f);
    clip.Build({{kRootSlot + 0, {2.0f, 3.0f}},
                {kRootSlot + 1, {1.0f, 1.0f}},
                {kRootSlot + 2, {-4.0f, 0.0f}},
                {kRootSlot + 4, {q.y, q.y}},
                {kRootSlot + 6, {q.w, q.w}}});
    clip.constant.m_KeepOriginalOrientation = true;
    clip.constant.m_KeepOriginalPositionY = true;
    clip.constant.m_KeepOriginalPositionXZ = true;
    const MotionRecord record = Evaluate(clip, 0.0f, 1.0f);
    ExpectFloat4Near(float4{0, 0, 0, 1}, math::SignAligned(float4{0, 0, 0, 1}, record.motionStartX.q), 1e-5f);
    ExpectFloat4Near(float4{}, record.motionStartX.t, 1e-5f);
    // The stop is the plain difference of the keys, (3 - 2, 1 - 1, 0 + 4), not turned by the 65
    // degree yaw.
    ExpectFloat4Near(float4{1, 0, 4, 0}, record.motionStopX.t, 1e-5f);
}

// Times come from scripts and controllers: far-apart or non-numeric times end quickly and
// never produce an out-of-range conversion.
TEST(ClipRootMotionTest, ExtremeTimesStayBounded)
{
    MuscleClipFixture clip;
    BuildWalk(clip, kMotionSlot);
    clip.constant.m_LoopTime = true;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // At 16777216.5 a float has no room for the fraction and rounds to 16777216. The loop checks
    // no values; each pair just has to come back from Evaluate.
    for (const auto& times : {std::pair{0.0f, 1.0e30f}, std::pair{-1.0e30f, 1.0e30f}, std::pair{nan, 0.5f},
                              std::pair{0.5f, inf}, std::pair{0.0f, 16777216.5f}})
    {
        const MotionRecord record = Evaluate(clip, times.first, times.second);
        (void)record;
    }
    // Converting a float that does not fit the integer type is undefined in C++, so the count is
    // capped at 2^40 and a NaN counts as 0.
    EXPECT_EQ(int64_t{1} << 40, CycleCount(1.0e30f));
    EXPECT_EQ(0, CycleCount(nan));
}

TEST(ClipRootMotionTest, PreviousHumanTransformsAreSampledInClipSpace)
{
    MuscleClipFixture clip;
    clip.Build({{kRootSlot + 0, {0.0f, 2.0f}}, {kGoalSlot + 1, {0.0f, 1.0f}}, {kGoalSlot + 7 + 2, {4.0f, 0.0f}}});
    clip.constant.m_OrientationOffsetY = 90.0f;
    ClipSamplingState state = pelorin_test::DenseSamplingState();
    ClipEvaluationInput input;
    input.previousNormalizedTime = 0.25f;
    MotionRecord record;
    record.Reset();
    SamplePreviousHumanMotion(clip.constant, input, record, state);
    // At a quarter of the clip the root's x is 0.25 * 2 = 0.5. The 90 degree offset would have
    // turned it off the x axis, so it must not be applied here.
    ExpectFloat4Near(float4{0.5f, 0, 0, 0}, record.previousRootX.t);
    ExpectFloat4Near(float4{0, 0.25f, 0, 0}, record.leftFootX.t);
    ExpectFloat4Near(float4{0, 0, 3, 0}, record.rightFootX.t);
    // The clip has no motion curves, so the previous motion transform is the identity.
    ExpectFloat4Near(float4{0, 0, 0, 1}, record.previousMotionX.q);
}
} // namespace
