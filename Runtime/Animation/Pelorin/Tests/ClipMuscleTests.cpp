/*
 * Checks how a clip's muscle curves are named, timed and read into poses. The name table turns a
 * name hash into a slot, and the clip's index array turns a slot into a curve number. The value
 * then comes from sampling at a time, from the stored start and stop values, or from an array the
 * caller passes in. A slot that ends up without a value reads its default: zero, or 1 for the w of
 * a rotation. Clips are built from pairs of slot and keys, and a pair's place in the list is its
 * curve number.
 */
#include <gtest/gtest.h>

#include <set>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/Tests/MuscleClipTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin::clip;
using pelorin_test::ExpectFloat4Near;
using pelorin_test::MuscleClipFixture;

TEST(MuscleCurveNameTableTest, NamesFindTheirSlotsAndNothingElseMatches)
{
    BuildMuscleCurveNameTable();
    // The cases sample each slot group: motion 0 to 6, root 7 to 13, four goals of seven slots
    // from 14, body from 42, fingers from 94 and the TDOF triples from 134 to 154. RightHandT.y,
    // for example, is 14 + 3 * 7 + 1 = 36.
    const struct
    {
        const char* name;
        int32_t slot;
    } cases[] = {
        {"MotionT.x", 0},
        {"MotionQ.w", 6},
        {"RootT.x", 7},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"LeftHandQ.w", 34},
        {"RightHandT.y", 36},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 93},
        {"LeftHand.Thumb.1 Stretched", 94},
        {"LeftHand.Index.Spread", 99},
        {"RightHand.Little.3 Stretched", 133},
        {"SpineTDOF.x", 134},
        {"LeftUpperLegTDOF.y", 144},
        {"RightShoulderTDOF.z", 154},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.slot, FindMuscleCurveSlot(ComputeAnimationNameHash(c.name))) << c.name;
        EXPECT_STREQ(c.name, GetMuscleCurveName(c.slot));
    }
    // Near misses must fail too: a name without its axis, an axis that does not exist, or a space
    // inside LeftHand gives -1.
    for (const char* other : {"", "MotionT", "RootQ.v", "Left Hand.Thumb.1 Stretched", "SpineTDOF.w", "m_LocalPosition.x"})
        EXPECT_EQ(-1, FindMuscleCurveSlot(ComputeAnimationNameHash(other))) << other;

    // Every slot is named once, and the table is sorted by hash.
    std::set<uint32_t> hashes;
    const MuscleCurveNameEntry* table = GetMuscleCurveNameTable();
    for (int32_t i = 0; i < kMuscleCurveSlotCount; ++i)
    {
        hashes.insert(table[i].nameHash);
        if (i > 0)
        {
            EXPECT_LE(table[i - 1].nameHash, table[i].nameHash);
        }
        EXPECT_EQ(table[i].slot, FindMuscleCurveSlot(table[i].nameHash));
    }
    // The order check above accepts equal neighbours, so it is the set's size that proves no two
    // slots share a hash.
    EXPECT_EQ(static_cast<size_t>(kMuscleCurveSlotCount), hashes.size());
    EXPECT_STREQ("", GetMuscleCurveName(155));
}

TEST(ClipTimeTest, LoopingClampingCycleOffsetAndReversal)
{
    const struct
    {
        bool loop;
        float t;
        bool negative;
        float cycleOffset;
        float speed;
        float position;
        float cycles;
    } cases[] = {
        {true, 2.25f, false, 0.5f, 1.0f, 0.75f, 2.0f},
        {false, 2.25f, false, 0.5f, 1.0f, 1.0f, 2.0f}, // no loop: clamped, the offset does not apply
        {true, -0.25f, true, 0.0f, 1.0f, 0.75f, -0.0f},
        {false, 0.25f, false, 0.0f, -1.0f, 0.75f, 0.0f},
        {false, 0.25f, false, 0.0f, -0.0f, 0.75f, 0.0f}, // -0 counts as negative
        {false, -3.0f, true, 0.0f, 1.0f, 0.0f, -3.0f},
    };
    // In the first case 2.25 + 0.5 = 2.75 gives position 0.75 and 2 whole cycles; with start 2 and
    // stop 4 the time is 2 + 2 * 0.75 = 3.5. A negative speed mirrors the position, so 0.25
    // becomes 0.75.
    for (const auto& c : cases)
    {
        const ClipTime time = ComputeClipTime(c.loop, c.t, c.negative, 2.0f, 4.0f, c.cycleOffset, c.speed);
        EXPECT_FLOAT_EQ(c.position, time.position) << c.t;
        EXPECT_FLOAT_EQ(c.cycles, time.cycles) << c.t;
        EXPECT_FLOAT_EQ(2.0f, time.duration);
        EXPECT_FLOAT_EQ(2.0f + 2.0f * c.position, time.time);
    }
}

TEST(ClipMuscleConstantTest, SlotsWithoutCurvesReadTheirDefaults)
{
    MuscleClipFixture clip;
    clip.Build({{50, {0.0f, 1.0f}}});
    pelorin::ClipSamplingState state = pelorin_test::DenseSamplingState();
    EXPECT_FALSE(HasMotionCurves(clip.constant));
    EXPECT_FALSE(HasRootCurves(clip.constant));
    const xform motion = SampleMotionX(clip.constant, state, 0.5f);
    ExpectFloat4Near(float4{}, motion.t);
    ExpectFloat4Near(float4{0, 0, 0, 1}, motion.q);
    ExpectFloat4Near(float4{0, 0, 0, 1}, GetRootStopX(clip.constant).q);
    ExpectFloat4Near(float4{0, 0, 0, 1}, SampleGoalX(clip.constant, state, 3, 0.5f).q);
    // Goals 0 to 3 fill slots 14 to 41. Index 9 names no goal and must give the identity rather
    // than read another group's slots.
    ExpectFloat4Near(float4{0, 0, 0, 1}, SampleGoalX(clip.constant, state, 9, 0.5f).q);
}

TEST(ClipMuscleConstantTest, TransformsComeFromTheirSlotsSampledOrAtStartAndStop)
{
    MuscleClipFixture clip;
    // Root moves along z and turns; the left hand goal sits still.
    clip.Build({{7 + 2, {0.0f, 2.0f}}, {7 + 4, {0.0f, 0.70710677f}}, {7 + 6, {1.0f, 0.70710677f}}, {28, {0.5f, 0.5f}}});
    pelorin::ClipSamplingState state = pelorin_test::DenseSamplingState();
    EXPECT_TRUE(HasRootCurves(clip.constant));
    EXPECT_FALSE(HasMotionCurves(clip.constant));
    const xform root = SampleRootX(clip.constant, state, 0.5f);
    EXPECT_NEAR(1.0f, root.t.z, 1e-5f);
    // Halfway between the keys the blended rotation is about (0, 0.354, 0, 0.854), whose squared
    // length is only 0.85, so a unit result shows that sampling normalises.
    EXPECT_NEAR(1.0f, root.q.x * root.q.x + root.q.y * root.q.y + root.q.z * root.q.z + root.q.w * root.q.w, 1e-4f);
    ExpectFloat4Near(float4{1, 1, 1, 1}, root.s);
    ExpectFloat4Near(float4{0, 0, 0, 0}, GetRootStartX(clip.constant).t);
    ExpectFloat4Near(float4{0, 0, 2, 0}, GetRootStopX(clip.constant).t);
    ExpectFloat4Near(float4{0, 0.70710677f, 0, 0.70710677f}, GetRootStopX(clip.constant).q);
    ExpectFloat4Near(float4{0.5f, 0, 0, 0}, SampleGoalX(clip.constant, state, 2, 0.25f).t);
}

TEST(ClipMuscleConstantTest, HumanPoseFillsEveryPartFromItsSlots)
{
    MuscleClipFixture clip;
    clip.Build({{8, {3.0f}}, {15, {-1.0f}}, {42, {0.25f}}, {93, {0.5f}}, {95, {0.125f}}, {133, {-0.5f}}, {154, {2.0f}}});
    // With one key per curve, sample i is the value of curve i.
    for (size_t i = 0; i < clip.values.size(); ++i)
        clip.values[i] = clip.data.samples[i];
    HumanPose pose;
    pose.m_GoalArray[0].m_WeightT = 0.75f; // not written
    HumanPoseFromClipValues(clip.constant, clip.values.data(), static_cast<uint32_t>(clip.values.size()), pose);
    ExpectFloat4Near(float4{0, 3, 0, 0}, pose.m_RootX.t);
    ExpectFloat4Near(float4{0, 0, 0, 1}, pose.m_RootX.q);
    ExpectFloat4Near(float4{0, -1, 0, 0}, pose.m_GoalArray[0].m_X.t);
    EXPECT_FLOAT_EQ(0.75f, pose.m_GoalArray[0].m_WeightT);
    EXPECT_FLOAT_EQ(0.25f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.5f, pose.m_DoFArray[51]);
    EXPECT_FLOAT_EQ(0.125f, pose.m_LeftHandPose.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(-0.5f, pose.m_RightHandPose.m_DoFArray[19]);
    // Slot 154 is 134 + 6 * 3 + 2, the z of entry 6.
    ExpectFloat4Near(float4{0, 0, 2, 0}, pose.m_TDoFArray[6]);

    // Fewer values than curves: the missing ones read their defaults.
    HumanPoseFromClipValues(clip.constant, clip.values.data(), 2, pose);
    // Slot 42 is curve 2, the first one past a count of 2, so the 0.25 from the earlier call must
    // be overwritten with 0. Root T.y is curve 0 and keeps its 3.
    EXPECT_FLOAT_EQ(0.0f, pose.m_DoFArray[0]);
    ExpectFloat4Near(float4{0, 3, 0, 0}, pose.m_RootX.t);
}

TEST(ClipMuscleConstantTest, ReferencePoseFromTheStoredValuesElseFromTheStartValues)
{
    MuscleClipFixture clip;
    clip.Build({{42, {0.25f, 1.0f}}, {43, {-0.25f, 0.0f}}});
    HumanPose pose;
    GetClipReferencePose(clip.constant, pose);
    EXPECT_FLOAT_EQ(0.25f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(-0.25f, pose.m_DoFArray[1]);
    clip.reference = {0.5f, 0.75f};
    clip.LinkReference();
    // Reference values stand in curve order: 0.5 belongs to slot 42 and 0.75 to slot 43, and they
    // take precedence over the start values 0.25 and -0.25.
    GetClipReferencePose(clip.constant, pose);
    EXPECT_FLOAT_EQ(0.5f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.75f, pose.m_DoFArray[1]);
}

// Index tables come from clip files: a curve number past the clip's curves, or past its
// start and stop values, is no curve.
TEST(ClipMuscleConstantTest, CurveNumbersOutsideTheClipCountAsNoCurve)
{
    MuscleClipFixture clip;
    clip.Build({{42, {0.25f, 1.0f}}});
    // With a single curve, 0 is the only valid number. 5 and 1 << 30 lie past the end and -7
    // before it.
    clip.constant.m_IndexArray[7] = 5;
    clip.constant.m_IndexArray[13] = 1 << 30;
    clip.constant.m_IndexArray[0] = -7;
    EXPECT_FALSE(HasRootCurves(clip.constant));
    EXPECT_FALSE(HasMotionCurves(clip.constant));
    EXPECT_EQ(-1, GetSlotCurve(clip.constant, 7));
    EXPECT_EQ(-1, GetSlotCurve(clip.constant, 155));
    HumanPose pose;
    HumanPoseFromDeltaStart(clip.constant, pose);
    ExpectFloat4Near(float4{0, 0, 0, 1}, pose.m_RootX.q);
    // Curve 0 still exists once the start and stop values are gone, so the clip has root curves
    // while its stop transform falls back to zero.
    clip.constant.m_ValueArrayDelta.count = 0;
    clip.constant.m_IndexArray[7] = 0;
    EXPECT_TRUE(HasRootCurves(clip.constant));
    ExpectFloat4Near(float4{}, GetRootStopX(clip.constant).t); // no stop value stored
    // A null array goes with a count of 0: slot 7 has a curve, but no value may be read for it.
    HumanPoseFromClipValues(clip.constant, nullptr, 0, pose);
    EXPECT_FLOAT_EQ(0.0f, pose.m_RootX.t.x);
}
} // namespace
