/*
 * Exercises the operations on a human pose: masked copy, blend, additive, mirror, weighted
 * accumulation, and subtract then add. Most tests build poses with MakePose from different seeds,
 * run one operation and compare parts of the result with the source, the old destination or a
 * value worked out by hand. Byte comparison is used where a result must be an exact copy or
 * untouched; a tolerance is used where arithmetic has run. Rotations that may come back with the
 * opposite sign are compared through ExpectSameRotation. The mask and bone table tests pin the bit
 * and index layout that the others rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Pelorin/HumanNames.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using namespace pelorin::human;

// Sine and cosine of 45 degrees; as y and w of a quaternion they make a 90 degree turn about y.
const float kPoseHalfSqrt2 = std::sqrt(0.5f);

// A pose whose every part differs from neutral and from every other part.
HumanPose MakePose(float seed)
{
    HumanPose pose;
    // Fields that the lines below do not set keep the values given here, which matters because
    // some tests compare the whole struct byte by byte.
    HumanPoseInit(pose);
    pose.m_RootX.t = float4{seed, 2 * seed, 3 * seed, 0};
    pose.m_RootX.q = float4{0, kPoseHalfSqrt2, 0, kPoseHalfSqrt2};
    for (int g = 0; g < 4; ++g)
    {
        pose.m_GoalArray[g].m_X.t = float4{seed + g, -seed, 0.5f * g, 0};
        // Normalised because ExpectSameRotation is only meaningful for unit quaternions.
        pose.m_GoalArray[g].m_X.q = math::Normalize4(float4{0.1f * (g + 1), 0.2f, -0.1f * g, 0.9f});
        pose.m_GoalArray[g].m_WeightT = 0.25f * g;
    }
    for (int i = 0; i < 52; ++i)
        pose.m_DoFArray[i] = seed * 0.01f * (i + 1);
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = -0.02f * (i + 1);
        pose.m_RightHandPose.m_DoFArray[i] = 0.03f * (i + 1);
    }
    for (int k = 0; k < 7; ++k)
        pose.m_TDoFArray[k] = float4{0.1f * k + seed, 0.2f, 0.3f, 0};
    return pose;
}


// Same rotation: q or -q.
void ExpectSameRotation(const float4& expected, const float4& actual)
{
    // For unit quaternions the dot product is 1 for equal and -1 for negated ones; the absolute
    // value accepts both and nothing else.
    EXPECT_NEAR(1.0f, std::fabs(math::Dot4(expected, actual)), 1e-5f);
}

TEST(HumanPoseMaskTest, FullMaskAndBits)
{
    const HumanPoseMask full = FullHumanPoseMask();
    // Two full words cover bits 0 to 63, so the third word holds just bits 64 and 65.
    EXPECT_EQ(0x00000003u, full.words[2]);
    for (int32_t bit = 0; bit < kMaskBitCount; ++bit)
        EXPECT_TRUE(full.Test(bit)) << bit;
    EXPECT_FALSE(full.Test(66));
    HumanPoseMask mask;
    // A single bit is set in an otherwise empty mask, so the left foot query would fail here if it
    // looked at its neighbour's bit.
    mask.Set(54, true);
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(mask));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(mask));
}

TEST(HumanPoseTableTest, BonesNameTheirMusclesByComponent)
{
    // (bone, component z/y/x, muscle name)
    struct Case
    {
        int32_t bone;
        int32_t component;
        const char* muscle;
    };
    const Case cases[] = {{1, 0, "Left Upper Leg Front-Back"}, {1, 2, "Left Upper Leg Twist In-Out"},
                          {7, 1, "Spine Left-Right"},          {16, 0, "Right Forearm Stretch"},
                          {19, 0, "Left Toes Up-Down"},        {23, 1, "Jaw Left-Right"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.muscle, GetMuscleName(BoneMuscleIndex(c.bone, c.component))) << c.bone;
    // -1 means no muscle: the hips have none, bone 3 has none for component 1, and 24 is one past
    // the last bone.
    EXPECT_EQ(-1, BoneMuscleIndex(0, 0));
    EXPECT_EQ(-1, BoneMuscleIndex(3, 1));
    EXPECT_EQ(-1, BoneMuscleIndex(24, 0));
    // Expected bone for each of the seven translation offsets; entries 3 and 4 are the pair that
    // the mirror test exchanges.
    const int32_t offsets[] = {7, 8, 9, 1, 2, 11, 12};
    for (int32_t k = 0; k < 7; ++k)
        EXPECT_EQ(offsets[k], TDoFBoneIndex(k));
    EXPECT_EQ(-1, TDoFBoneIndex(7));
    EXPECT_EQ(-1, TDoFBoneIndex(-1));
}

TEST(HumanPoseTest, CopyMaskedCopiesOrNeutralises)
{
    const HumanPose source = MakePose(1.0f);
    HumanPose full = MakePose(5.0f);
    HumanPoseCopyMasked(full, source, FullHumanPoseMask());
    // The transform is compared on its own because the goal's weight is not part of what gets
    // copied.
    EXPECT_EQ(0, std::memcmp(&full.m_GoalArray[2].m_X, &source.m_GoalArray[2].m_X, sizeof(xform)));
    EXPECT_EQ(source.m_DoFArray[51], full.m_DoFArray[51]);
    EXPECT_EQ(0.5f, full.m_GoalArray[2].m_WeightT) << "side data stays the destination's";

    HumanPoseMask mask = FullHumanPoseMask();
    // A cleared bit resets its part to neutral instead of keeping the destination's value. Muscle
    // 10 starts at 5 * 0.01 * 11 = 0.55 in the destination and must end at 0, while muscle 11
    // still comes from the source.
    mask.Set(kMaskFirstMuscleBit + 10, false);
    mask.Set(kMaskFirstGoalBit + 1, false);
    mask.Set(kMaskRightFingersBit, false);
    mask.Set(kMaskFirstTDoFBit + 6, false);
    HumanPose partial = MakePose(5.0f);
    HumanPoseCopyMasked(partial, source, mask);
    EXPECT_EQ(0.0f, partial.m_DoFArray[10]);
    EXPECT_EQ(source.m_DoFArray[11], partial.m_DoFArray[11]);
    // Neutral for a goal's rotation is the identity quaternion, not all zeros.
    pelorin_test::ExpectFloat4Near(float4{0, 0, 0, 1}, partial.m_GoalArray[1].m_X.q);
    EXPECT_EQ(0.0f, partial.m_RightHandPose.m_DoFArray[3]);
    EXPECT_EQ(source.m_LeftHandPose.m_DoFArray[3], partial.m_LeftHandPose.m_DoFArray[3]);
    pelorin_test::ExpectFloat4Near(float4{}, partial.m_TDoFArray[6]);
}

TEST(HumanPoseTest, BlendAtTheEndsCopiesExactlyOrLeavesAlone)
{
    const HumanPose source = MakePose(1.0f);
    // Zero and negative weights must both leave every byte alone, so no part may be renormalised
    // on the way.
    for (const float weight : {0.0f, -0.5f})
    {
        HumanPose destination = MakePose(3.0f);
        const HumanPose before = destination;
        HumanPoseBlend(destination, source, FullHumanPoseMask(), weight);
        EXPECT_EQ(0, std::memcmp(&before, &destination, sizeof(HumanPose))) << weight;
    }
    HumanPose destination = MakePose(3.0f);
    HumanPoseBlend(destination, source, FullHumanPoseMask(), 1.0f);
    // At weight 1 the bits must match the source, which interpolation with rounding would not
    // guarantee.
    EXPECT_EQ(0, std::memcmp(&destination.m_RootX, &source.m_RootX, sizeof(xform)));
    EXPECT_EQ(source.m_DoFArray[7], destination.m_DoFArray[7]);

    HumanPose half = MakePose(3.0f);
    HumanPoseBlend(half, source, FullHumanPoseMask(), 0.5f);
    // Seeds 3 and 1 give muscle 0 the values 0.03 and 0.01, so halfway is 0.02. The root goes from
    // (3, 6, 9) towards (1, 2, 3) and stops at (2, 4, 6).
    EXPECT_FLOAT_EQ(0.5f * (0.03f + 0.01f), half.m_DoFArray[0]);
    pelorin_test::ExpectFloat4Near(float4{2, 4, 6, 0}, half.m_RootX.t);
}

TEST(HumanPoseTest, AdditiveWithNothingToAddLeavesTheDestination)
{
    HumanPose destination = MakePose(2.0f);
    const HumanPose before = destination;
    HumanPoseAddAdditive(destination, MakePose(1.0f), FullHumanPoseMask(), 0.0f);
    EXPECT_EQ(0, std::memcmp(&before, &destination, sizeof(HumanPose)));

    HumanPose identity;
    HumanPoseInit(identity);
    // Adding a neutral pose at full weight does run the arithmetic, so from here on the checks
    // allow rounding and a flipped quaternion sign.
    HumanPoseAddAdditive(destination, identity, FullHumanPoseMask(), 1.0f);
    pelorin_test::ExpectFloat4Near(before.m_GoalArray[3].m_X.t, destination.m_GoalArray[3].m_X.t);
    ExpectSameRotation(before.m_GoalArray[3].m_X.q, destination.m_GoalArray[3].m_X.q);
    EXPECT_FLOAT_EQ(before.m_DoFArray[4], destination.m_DoFArray[4]);
}

TEST(HumanPoseTest, MirrorTwiceRestoresThePose)
{
    const HumanPose original = MakePose(1.0f);
    HumanPose pose = original;
    HumanPoseMirror(pose);
    // Some muscles change sign in place, others trade places with their counterpart, and some,
    // such as 12 below, are kept as they are.
    EXPECT_FLOAT_EQ(-original.m_DoFArray[1], pose.m_DoFArray[1]);
    // The right arm's muscles lie nine after the left arm's (43 and 34); the legs' lie eight apart
    // (26 and 18).
    EXPECT_FLOAT_EQ(original.m_DoFArray[43], pose.m_DoFArray[34]) << "arms change sides";
    EXPECT_FLOAT_EQ(original.m_DoFArray[26], pose.m_DoFArray[18]) << "legs change sides";
    EXPECT_FLOAT_EQ(original.m_DoFArray[12], pose.m_DoFArray[12]) << "the eyes keep their side";
    // Fingers swap hands with no change of sign: the left hand's -0.02 gives way to the right
    // hand's 0.03.
    EXPECT_FLOAT_EQ(original.m_RightHandPose.m_DoFArray[0], pose.m_LeftHandPose.m_DoFArray[0]);
    // Swapping sides also negates x: offset 4 has x = 0.1 * 4 + 1 = 1.4, which arrives in offset 3
    // as -1.4.
    EXPECT_FLOAT_EQ(-original.m_TDoFArray[4].x, pose.m_TDoFArray[3].x);
    EXPECT_FLOAT_EQ(-original.m_GoalArray[1].m_X.t.x, pose.m_GoalArray[0].m_X.t.x);
    EXPECT_EQ(0.25f, pose.m_GoalArray[1].m_WeightT) << "goal weights stay in place";

    // Mirroring is its own inverse, so a wrong pair or a missed sign in either direction shows up
    // in the loops below.
    HumanPoseMirror(pose);
    for (int i = 0; i < 52; ++i)
        EXPECT_FLOAT_EQ(original.m_DoFArray[i], pose.m_DoFArray[i]) << i;
    pelorin_test::ExpectFloat4Near(original.m_RootX.t, pose.m_RootX.t);
    pelorin_test::ExpectFloat4Near(original.m_RootX.q, pose.m_RootX.q);
    for (int k = 0; k < 7; ++k)
        pelorin_test::ExpectFloat4Near(original.m_TDoFArray[k], pose.m_TDoFArray[k]);
    for (int g = 0; g < 4; ++g)
    {
        pelorin_test::ExpectFloat4Near(original.m_GoalArray[g].m_X.t, pose.m_GoalArray[g].m_X.t);
        ExpectSameRotation(original.m_GoalArray[g].m_X.q, pose.m_GoalArray[g].m_X.q);
    }
}

TEST(HumanPoseTest, AccumulationOfOnePoseGivesThatPose)
{
    const HumanPose pose = MakePose(1.0f);
    HumanPose acc;
    HumanPoseInit(acc);
    // HumanPoseInit leaves identity rotations, which would count as an extra input in a weighted
    // sum; zeroing removes them. The order matters: accumulate only after this call, and finish
    // with the total weight that was added.
    HumanPoseZero(acc);
    EXPECT_EQ(0.0f, acc.m_RootX.q.w) << "an accumulator starts from the zero quaternion";
    HumanPoseAccumulate(acc, pose, 1.0f);
    HumanPoseAccumulateFinish(acc, 1.0f);
    pelorin_test::ExpectFloat4Near(pose.m_RootX.t, acc.m_RootX.t);
    pelorin_test::ExpectFloat4Near(pose.m_RootX.q, acc.m_RootX.q);
    pelorin_test::ExpectFloat4Near(float4{1, 1, 1, 1}, acc.m_GoalArray[0].m_X.s);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[30], acc.m_DoFArray[30]);

    // q and -q with equal weights do not cancel; a missing half is filled with identity.
    HumanPose opposite = pose;
    for (HumanGoal& goal : opposite.m_GoalArray)
        goal.m_X.q = math::Negate(goal.m_X.q);
    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, pose, 0.25f);
    HumanPoseAccumulate(acc, opposite, 0.25f);
    // Only 0.5 of the weight was given, so the finish adds the identity for the other 0.5.
    HumanPoseAccumulateFinish(acc, 0.5f);
    // The second input is brought to the sign of the first, so 0.25q + 0.25q = 0.5q; with 0.5 of
    // the identity added and the sum normalised, this is the expected rotation.
    const float4 expected = math::Normalize4(math::Add(math::Scale(pose.m_GoalArray[0].m_X.q, 0.5f), float4{0, 0, 0, 0.5f}));
    pelorin_test::ExpectFloat4Near(expected, acc.m_GoalArray[0].m_X.q);
}

TEST(HumanPoseTest, SubThenAddRestoresThePose)
{
    const HumanPose a = MakePose(1.0f);
    const HumanPose b = MakePose(2.0f);
    HumanPose delta, restored;
    HumanPoseInit(delta);
    HumanPoseInit(restored);
    // The delta leads from b to a, so it must be added to b. For muscle 9, a has 0.1 and b has
    // 0.2, the delta is -0.1, and 0.2 - 0.1 restores 0.1.
    HumanPoseSub(delta, a, b);
    HumanPoseAdd(restored, b, delta);
    pelorin_test::ExpectFloat4Near(a.m_RootX.t, restored.m_RootX.t, 1e-4f);
    ExpectSameRotation(a.m_GoalArray[2].m_X.q, restored.m_GoalArray[2].m_X.q);
    EXPECT_NEAR(a.m_DoFArray[9], restored.m_DoFArray[9], 1e-6f);

    HumanPose weighted;
    HumanPoseInit(weighted);
    // Weight 0 scales towards neutral: rotations become the identity and muscles become 0.
    HumanPoseWeight(weighted, a, 0.0f);
    pelorin_test::ExpectFloat4Near(float4{0, 0, 0, 1}, weighted.m_RootX.q);
    EXPECT_EQ(0.0f, weighted.m_DoFArray[3]);
}
} // namespace
