/*
 * Checks what evaluating a human clip between two times gives: the motion of the body's frame, the
 * pose inside it, foot speeds and goal targets. Most tests fill a fixture with the same small
 * walk, change a few settings of its constant and pass it to EvaluateAt, which samples the
 * previous time, then the current one, and evaluates. Expected numbers follow by hand from the
 * walk's curves. The last part builds two inputs for the clip-motion fuzz entry and runs them and
 * mutated copies through it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/HumanClip.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/Fuzz/ClipMotionFuzzTarget.h"
#include "Runtime/Animation/Pelorin/Tests/MuscleClipTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using namespace pelorin;
using namespace pelorin::clip;
using pelorin_test::ExpectFloat4Near;
using pelorin_test::MuscleClipFixture;
using pelorin_test::YawQuat;

// The record goes through both the previous-motion step and the evaluation, while the pose is
// filled by the evaluation alone.
struct HumanResult
{
    MotionRecord record;
    HumanPose pose;
};

// The order matters: the previous motion must be in the record before EvaluateHumanClip, which
// reads the current values that Sample has just put in clip.values. One sampling state serves all
// three calls.
HumanResult EvaluateAt(MuscleClipFixture& clip, ClipEvaluationInput input)
{
    ClipSamplingState state = pelorin_test::DenseSamplingState();
    HumanResult result;
    result.record.Reset();
    // A start value that shows whether evaluation wrote the weight: the walk turns it into 1, a
    // clip with motion curves leaves 0.25.
    result.record.pivotWeight = 0.25f;
    SamplePreviousHumanMotion(clip.constant, input, result.record, state);
    const ClipTime time = ComputeClipTime(clip.constant.m_LoopTime, input.normalizedTime, input.normalizedTime < 0.0f,
                                          clip.constant.m_StartTime, clip.constant.m_StopTime,
                                          clip.constant.m_CycleOffset + input.cycleOffset, input.speed);
    clip.Sample(time.time, state);
    EvaluateHumanClip(clip.constant, input, clip.values.data(), static_cast<uint32_t>(clip.values.size()), result.record,
                      result.pose, state);
    return result;
}

// The target time of 0.5 equals the current time in most tests, so a target is then taken from the
// current frame; tests of a later target overwrite it.
ClipEvaluationInput Step(float previous, float current, float speed = 1.0f)
{
    ClipEvaluationInput input;
    input.previousNormalizedTime = previous;
    input.normalizedTime = current;
    input.speed = speed;
    input.targetNormalizedTime = 0.5f;
    return input;
}

// A one-second walk: the body root moves 2 along z, its feet (goals 0 and 1) stand 0.1
// below and 0.2 to the sides, the left hand (goal 2) is ahead; one muscle moves.
void BuildHumanWalk(MuscleClipFixture& clip)
{
    // The three samples of a curve lie at 0, 0.5 and 1 second, as the rate is 2. A goal takes
    // seven slots, so kGoalSlot + 14 + 2 is the z position of goal 2.
    clip.Build({{kRootSlot + 1, {1.0f, 1.0f, 1.0f}},
                {kRootSlot + 2, {0.0f, 1.0f, 2.0f}},
                {kGoalSlot + 0, {-0.2f, -0.2f, -0.2f}},
                {kGoalSlot + 1, {-0.9f, -0.8f, -0.9f}},
                {kGoalSlot + 7 + 0, {0.2f, 0.2f, 0.2f}},
                {kGoalSlot + 7 + 1, {-0.9f, -0.9f, -0.8f}},
                {kGoalSlot + 14 + 2, {0.5f, 0.5f, 0.5f}},
                {kBodyMuscleSlot + 3, {0.0f, 0.5f, 1.0f}}},
               2.0f);
    clip.constant.m_KeepOriginalPositionY = false;
    // The start poses repeat the curves' first samples: root height 1, feet 0.9 below it and 0.2
    // to each side.
    clip.constant.m_StartX.t = float4{0, 1, 0, 0};
    clip.constant.m_LeftFootStartX.t = float4{-0.2f, -0.9f, 0, 0};
    clip.constant.m_RightFootStartX.t = float4{0.2f, -0.9f, 0, 0};
}

TEST(HumanClipTest, WalkingForwardMovesTheFrameAndKeepsTheBodyInIt)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    const HumanResult result = EvaluateAt(clip, Step(0.25f, 0.5f));
    // Between 0.25 and 0.5 the root goes from z 0.5 to z 1, and 0.5 over 0.25 seconds is the
    // velocity of 2 expected next.
    EXPECT_FLOAT_EQ(0.25f, result.record.deltaTime);
    ExpectFloat4Near(float4{0, 0, 2, 0}, result.record.velocity, 1e-4f);
    ExpectFloat4Near(float4{}, result.record.angularVelocity);
    ExpectFloat4Near(float4{0, 1, 1, 0}, result.record.motionX.t, 1e-5f);
    // The pose root sits in its own frame; goals and previous feet follow it.
    ExpectFloat4Near(float4{}, result.pose.m_RootX.t, 1e-5f);
    ExpectFloat4Near(float4{-0.2f, -0.8f, 0, 0}, result.pose.m_GoalArray[0].m_X.t, 1e-5f);
    ExpectFloat4Near(float4{-0.2f, -0.85f, 0, 0}, result.record.leftFootX.t, 1e-5f);
    EXPECT_FLOAT_EQ(0.5f, result.pose.m_DoFArray[3]);
    EXPECT_FLOAT_EQ(1.0f, result.record.pivotWeight);
    // The feet travel with the body (0.5 in a quarter second); the left one also lifts 0.05.
    EXPECT_NEAR(std::sqrt(0.05f * 0.05f + 0.25f) / 0.25f, result.record.footSpeeds[0], 1e-4f);
    EXPECT_NEAR(0.0f, result.record.footSpeeds[1], 1e-4f);
    // Entry 0 belongs to the left foot and entry 2 to the right, whose height stays at -0.9 over
    // this interval, so its speed is the body's alone: 0.5 / 0.25 = 2.
    EXPECT_NEAR(2.0f, result.record.footSpeeds[2], 1e-4f);
    EXPECT_NEAR(0.0f, result.record.footSpeeds[3], 1e-4f);
}

// The two times still differ, so the root curve changes while the elapsed time is zero; the rates
// must come out as zero, not as a division by that time.
TEST(HumanClipTest, ZeroSpeedGivesNoMotionAndNoFootSpeeds)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    const HumanResult result = EvaluateAt(clip, Step(0.25f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, result.record.deltaTime);
    ExpectFloat4Near(float4{}, result.record.velocity);
    ExpectFloat4Near(float4{}, result.record.angularVelocity);
    for (float speed : result.record.footSpeeds)
        EXPECT_FLOAT_EQ(0.0f, speed);
}

TEST(HumanClipTest, HeightFromFeetPutsTheFrameAtTheLowerFoot)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    clip.constant.m_HeightFromFeet = true;
    const HumanResult result = EvaluateAt(clip, Step(0.25f, 0.5f));
    // The root at height 1 and the feet at 0.2 and 0.1: the frame drops to the lower foot.
    EXPECT_NEAR(0.1f, result.record.motionX.t.y, 1e-5f);
    // The pose root makes up for the lowered frame: 0.1 + 0.9 is the curve's height of 1, so the
    // body itself has not moved.
    EXPECT_NEAR(0.9f, result.pose.m_RootX.t.y, 1e-5f);
}

TEST(HumanClipTest, MotionCurvesIgnoreTheRootOptions)
{
    MuscleClipFixture clip;
    clip.Build({{kMotionSlot + 2, {0.0f, 1.0f}}, {kRootSlot + 2, {0.0f, 1.0f}}, {kRootSlot + 1, {1.0f, 1.0f}}});
    // These settings would turn, raise or lower a frame taken from the root curves. With motion
    // curves present the expected frame shows none of them: no rotation, no height, and z 0.5
    // straight from the curve.
    clip.constant.m_OrientationOffsetY = 90.0f;
    clip.constant.m_Level = 3.0f;
    clip.constant.m_HeightFromFeet = true;
    clip.constant.m_LoopBlendPositionXZ = true;
    const HumanResult result = EvaluateAt(clip, Step(0.25f, 0.5f));
    ExpectFloat4Near(float4{0, 0, 0.5f, 0}, result.record.motionX.t, 1e-5f);
    ExpectFloat4Near(float4{0, 0, 0, 1}, result.record.motionX.q, 1e-5f);
    ExpectFloat4Near(float4{0, 0, 1, 0}, result.record.velocity, 1e-4f);
    EXPECT_FLOAT_EQ(0.25f, result.record.pivotWeight); // left as it was
    // The root curves give (0, 1, 0.5); taking away the frame at z 0.5 leaves the height alone.
    ExpectFloat4Near(float4{0, 1, 0, 0}, result.pose.m_RootX.t, 1e-5f);
}

TEST(HumanClipTest, MirroringTwiceCancelsAndGoalTargetsSwapSides)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    ClipEvaluationInput input = Step(0.25f, 0.5f);
    input.target = 3; // the right foot
    const HumanResult plain = EvaluateAt(clip, input);
    // The clip's flag and the input's flag cancel each other, so both set must equal both clear,
    // and one set mirrors.
    clip.constant.m_Mirror = true;
    input.mirror = true;
    const HumanResult cancelled = EvaluateAt(clip, input);
    ExpectFloat4Near(plain.pose.m_GoalArray[0].m_X.t, cancelled.pose.m_GoalArray[0].m_X.t);
    ExpectFloat4Near(plain.record.targetX.t, cancelled.record.targetX.t);
    ExpectFloat4Near(plain.record.velocity, cancelled.record.velocity);
    // The target time is the current time: the target is the right foot in the body frame.
    ExpectFloat4Near(float4{0.2f, -0.9f, 0, 0}, plain.record.targetX.t, 1e-5f);

    // Mirrored once: target 3 samples the left foot and mirrors it.
    input.mirror = false;
    const HumanResult mirrored = EvaluateAt(clip, input);
    // The height shows which foot was sampled: the left is at -0.8 at this time, the right at
    // -0.9. Its x of -0.2 is negated.
    ExpectFloat4Near(float4{0.2f, -0.8f, 0, 0}, mirrored.record.targetX.t, 1e-5f);
    // The feet trade places.
    EXPECT_NEAR(-plain.record.rightFootX.t.x, mirrored.record.leftFootX.t.x, 1e-5f);
    // x alone would not prove the swap, as an unmirrored left foot is at -0.2 too. The height
    // does: at the previous time the right foot is at -0.9 and the left at -0.85.
    EXPECT_NEAR(plain.record.rightFootX.t.y, mirrored.record.leftFootX.t.y, 1e-5f);
}

TEST(HumanClipTest, TargetAtTheEndUsesTheStopFrame)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    // The delta is start minus stop, hence the minus sign for a body that moves from z 0 to z 2.
    clip.constant.m_DeltaPose.m_RootX.t = float4{0, 0, -2, 0}; // the body ends 2 ahead
    ClipEvaluationInput input = Step(0.25f, 0.5f);
    input.targetNormalizedTime = 1.0f;
    input.target = 1;
    const HumanResult result = EvaluateAt(clip, input);
    // From the current frame at z 1 the body at the stop sits at z 2 (target 1: the root).
    ExpectFloat4Near(float4{0, 0, 1, 0}, result.record.targetX.t, 1e-5f);
    input.target = 4; // the left hand, sampled at the stop time
    const HumanResult hand = EvaluateAt(clip, input);
    // The hand is 0.5 ahead of the body, which stands at z 2 at the stop; seen from the current
    // frame at z 1 that is 2 + 0.5 - 1 = 1.5.
    ExpectFloat4Near(float4{0, 0, 1.5f, 0}, hand.record.targetX.t, 1e-5f);
}

TEST(HumanClipTest, LoopBlendWithAnIdentityDeltaChangesNothingAndNeedsLoopTime)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    ClipEvaluationInput input = Step(0.25f, 0.5f);
    input.target = 1;
    const HumanResult plain = EvaluateAt(clip, input);
    clip.constant.m_LoopBlend = true; // without loop time: ignored
    // A delta other than zero makes a blend applied by mistake visible: halfway through the clip
    // it would shift the muscle by 0.5.
    clip.constant.m_DeltaPose.m_DoFArray[3] = 1.0f;
    const HumanResult ignored = EvaluateAt(clip, input);
    EXPECT_FLOAT_EQ(plain.pose.m_DoFArray[3], ignored.pose.m_DoFArray[3]);

    clip.constant.m_LoopTime = true;
    clip.constant.m_DeltaPose.m_DoFArray[3] = 0.0f;
    const HumanResult blended = EvaluateAt(clip, input);
    ExpectFloat4Near(plain.pose.m_RootX.t, blended.pose.m_RootX.t, 1e-5f);
    ExpectFloat4Near(plain.pose.m_GoalArray[2].m_X.t, blended.pose.m_GoalArray[2].m_X.t, 1e-5f);
    ExpectFloat4Near(plain.record.targetX.t, blended.record.targetX.t, 1e-5f);
    ExpectFloat4Near(plain.record.velocity, blended.record.velocity, 1e-4f);

    // A muscle that changes over the cycle is blended in by the clip position.
    clip.constant.m_DeltaPose.m_DoFArray[3] = -1.0f;
    const HumanResult muscle = EvaluateAt(clip, input);
    // The clip position is 0.5, so half of the delta is added: 0.5 - 0.5 = 0. At the end the whole
    // delta would bring the muscle from 1 back to its start value 0.
    EXPECT_NEAR(plain.pose.m_DoFArray[3] - 0.5f, muscle.pose.m_DoFArray[3], 1e-5f);
    ExpectFloat4Near(plain.record.velocity, muscle.record.velocity, 1e-4f);
}

// Damaged constants and value arrays never read outside what exists.
TEST(HumanClipTest, DamagedIndexTablesAndShortValuesAreSafe)
{
    MuscleClipFixture clip;
    BuildHumanWalk(clip);
    // Every third slot gets an index of 7 or more (slot 3 gets 3007), past the single value that
    // the first call below admits.
    for (int32_t slot = 0; slot < kMuscleCurveSlotCount; slot += 3)
        clip.constant.m_IndexArray[slot] = slot * 1000 + 7;
    clip.constant.m_ValueArrayDelta.count = 1;
    // Loop blend takes effect with loop time only, so both are set to bring the shortened delta
    // array into play.
    clip.constant.m_LoopTime = true;
    clip.constant.m_LoopBlend = true;
    clip.constant.m_HeightFromFeet = true;
    for (int32_t target = -1; target <= 7; ++target)
    {
        // The times lie outside one cycle on both sides and the speed is negative, so time
        // wrapping is exercised along with the damaged indices.
        ClipEvaluationInput input = Step(-0.5f, 7.25f, -2.0f);
        input.target = target;
        input.targetNormalizedTime = 40.5f;
        ClipSamplingState state = pelorin_test::DenseSamplingState();
        MotionRecord record;
        record.Reset();
        HumanPose pose;
        EvaluateHumanClip(clip.constant, input, clip.values.data(), 1, record, pose, state);
        // Without values there is nothing to sample from at all. No expectation follows either
        // call: the test passes when they return.
        EvaluateHumanClip(clip.constant, input, nullptr, 0, record, pose, state);
    }
}
} // namespace

namespace
{
std::vector<std::vector<uint8_t>> ClipMotionSeeds()
{
    ClipMotionFuzzSeed walk;
    walk.options = 0x3 | 0x4 | 0x200; // mirror, loop time, loop blend, height from feet
    walk.denseCurves = 4;
    walk.frames = 3;
    walk.target = 3;
    walk.slots = {{8, 0}, {9, 1}, {15, 2}, {45, 3}};
    const float floats[9] = {2.0f, 0.0f, 1.0f, 90.0f, 0.5f, 0.25f, 0.25f, 1.75f, 0.5f};
    std::copy(std::begin(floats), std::end(floats), walk.floats);
    // One pair per dense curve, its first and last value: the second curve runs from 0 to 2, the
    // third begins and ends at -0.9.
    walk.deltas = {1, 1, 0, 2, -0.9f, -0.9f, 0, 1};
    walk.reference = {1, 0.5f, -0.9f, 0.25f};
    // Samples are stored frame by frame, four curves to a frame, so the three frames need twelve
    // numbers. They must agree with the pairs in deltas.
    walk.samples = {1, 0, -0.9f, 0, 1, 1, -0.8f, 0.5f, 1, 2, -0.9f, 1};

    ClipMotionFuzzSeed motion;
    motion.options = 0x1 | 0x38 | 0x400;
    motion.denseCurves = 3;
    motion.frames = 2;
    motion.target = 1;
    // The second number of a pair picks a dense curve; 0xFF names none of the three.
    motion.slots = {{2, 0}, {4, 1}, {6, 2}, {9, 0xFF}};
    const float motionFloats[9] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.1f, 1.0f};
    std::copy(std::begin(motionFloats), std::end(motionFloats), motion.floats);
    motion.speed = -1.0f;
    motion.deltas = {0, 1, 0, 0.7f, 1, 0.7f};
    motion.samples = {0, 0, 1, 1, 0.7f, 0.7f};
    return {MakeClipMotionFuzzInput(walk), MakeClipMotionFuzzInput(motion)};
}
} // namespace

// The seed corpus of the clip-motion fuzz entry (Tests/Fuzz/Corpus/ClipMotion; rewritten
// with TALVO_WRITE_FUZZ_SEEDS), each seed run through the entry and then in bounded
// mutations.
TEST(ClipMotionFuzzTest, SeedsAndTheirMutationsRunThroughTheEntry)
{
    FuzzSeeds seeds("Runtime/Animation/Pelorin", "ClipMotion");
    const std::vector<std::vector<uint8_t>> inputs = ClipMotionSeeds();
    // Names match the inputs by position, so a seed added to ClipMotionSeeds needs a name here, or
    // the loop reads past this array.
    const char* names[] = {"human-walk-loop-blend", "motion-curves-reversed"};
    for (size_t i = 0; i < inputs.size(); ++i)
        seeds.Add(names[i], inputs[i]);
    EXPECT_TRUE(seeds.WriteIfAsked());
    ClipMotionFuzzInitialize();
    // A fixed seed repeats the same mutations on every run, so a failure can be reproduced.
    std::mt19937 random(91);
    for (const std::vector<uint8_t>& seed : inputs)
    {
        EXPECT_EQ(0, ClipMotionFuzzOneInput(seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round)
        {
            // Each round starts again from the unchanged seed, so mutations do not pile up over
            // the 300 rounds.
            std::vector<uint8_t> input = seed;
            // The length is passed because the bytes begin with a zero, which would otherwise end
            // the string at once and leave it empty.
            MutateFuzzInput(input, random, std::string("\x00\x01\x02\x05\x7f\x80\xff", 7));
            EXPECT_EQ(0, ClipMotionFuzzOneInput(input.data(), input.size()));
        }
    }
}
