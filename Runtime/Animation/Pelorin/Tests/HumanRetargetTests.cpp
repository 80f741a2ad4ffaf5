/*
 * Runs human poses through the retarget onto the small skeleton of HumanFixture and checks the
 * local transforms, the body frame and the adjusted goals. Each test changes the fixture's human
 * first, for example by removing a bone or setting the scale, and then calls Retarget, which fills
 * the local pose and keeps the work pose in lastWork. Where a test needs the body frame, it
 * computes global transforms from the local ones before measuring. The expected numbers follow
 * from the fixture's layout, so changing that layout changes them too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/Tests/HumanTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using namespace pelorin::human;
using pelorin_test::ExpectFloat4Near;
using pelorin_test::HumanFixture;
using pelorin_test::RestHumanPose;

TEST(HumanRetargetTest, ZeroMusclesGiveTheRestPoseWithTheBodyAtTheAvatar)
{
    HumanFixture f;
    xform avatar;
    avatar.t = float4{1, 0, 2, 0};
    // A 90 degree turn about y, so a body rotation that was dropped or applied twice would be
    // noticed.
    avatar.q = float4{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    f.Retarget(RestHumanPose(), avatar);
    // Starts after the root and hips, because the avatar's placement has to go into the nodes
    // above the limbs and the spine.
    for (int32_t node = HumanFixture::kLUpLeg; node < HumanFixture::kNodeCount; ++node)
    {
        ExpectFloat4Near(f.rest[node].t, f.local[node].t);
        ExpectFloat4Near(math::QuatIdentity(), f.local[node].q);
    }
    // The retarget result is read from the local pose, so the global pose is rebuilt from it
    // before the body is measured.
    SkeletonPoseComputeGlobal(f.skeleton, f.localPose, f.globalPose);
    const xform body = HumanComputeBodyX(f.human, f.globalPose);
    ExpectFloat4Near(avatar.t, body.t, 1e-4f);
    // Aligning the sign first keeps an equal rotation stored as -q from failing the component
    // check.
    ExpectFloat4Near(avatar.q, math::SignAligned(avatar.q, body.q), 1e-4f);
}

TEST(HumanRetargetTest, BodyCentreAndRotationOfTheRestPose)
{
    HumanFixture f;
    SkeletonPoseComputeGlobal(f.skeleton, f.restPose, f.globalPose);
    ExpectFloat4Near(math::QuatIdentity(), HumanBodyRotation(f.human, f.globalPose));
    // The left lower arm's centre runs from the upper arm to the hand; the right one from
    // its own lower arm.
    ExpectFloat4Near(float4{-0.45f, 1.45f, 0, 0}, HumanBoneCenter(f.human, f.globalPose, kLeftLowerArm));
    ExpectFloat4Near(float4{0.575f, 1.45f, 0, 0}, HumanBoneCenter(f.human, f.globalPose, kRightLowerArm));
    // Without a chest the spine's centre leans on the arms.
    f.human.m_HumanBoneIndex[kChest] = -1;
    // The spine node at height 1.1 counts one tenth and the arms at 1.45 nine tenths: 0.11 + 1.305
    // = 1.415. The arms' x values cancel out.
    ExpectFloat4Near(float4{0, 0.11f + 0.9f * 1.45f, 0, 0}, HumanBoneCenter(f.human, f.globalPose, kSpine));
    // A rotated root reference turns the body frame back.
    f.human.m_RootX.q = math::Normalize4(float4{0, 1, 0, 1});
    ExpectFloat4Near(math::QuatConj(f.human.m_RootX.q), HumanBodyRotation(f.human, f.globalPose));
}

TEST(HumanRetargetTest, MissingChestNeckAndShouldersPassTheirMusclesOn)
{
    HumanFixture withChest;
    HumanPose spine = RestHumanPose();
    spine.m_DoFArray[0] = 0.4f;
    withChest.Retarget(spine, xform{});
    const float4 spineBend = withChest.local[HumanFixture::kSpineNode].q;
    // Makes sure there is a real bend to compare with; otherwise two unmoved spines would match
    // below.
    EXPECT_GT(std::fabs(spineBend.z), 0.05f);

    HumanFixture noChest;
    noChest.human.m_HumanBoneIndex[kChest] = -1;
    HumanPose chest = RestHumanPose();
    // Muscle 3 is the chest's counterpart of spine muscle 0. With no chest mapped, the same 0.4
    // must bend the spine by the same amount.
    chest.m_DoFArray[3] = 0.4f;
    noChest.Retarget(chest, xform{});
    ExpectFloat4Near(spineBend, noChest.local[HumanFixture::kSpineNode].q);
    // The node still exists in the skeleton, but no human bone names it, so it keeps its rest
    // rotation.
    ExpectFloat4Near(math::QuatIdentity(), noChest.local[HumanFixture::kChestNode].q);

    HumanPose pose = RestHumanPose();
    for (int32_t m = 0; m < 52; ++m)
        pose.m_DoFArray[m] = 1.0f;
    HumanFixture f;
    f.human.m_HumanBoneIndex[kNeck] = -1;
    HumanFoldMissingBones(f.human, pose);
    // Neck muscle 6 is added to head muscle 9, 1 + 1 = 2, and then cleared so that it cannot act
    // twice.
    EXPECT_FLOAT_EQ(2.0f, pose.m_DoFArray[9]);
    EXPECT_FLOAT_EQ(0.0f, pose.m_DoFArray[6]);
    EXPECT_FLOAT_EQ(1.0f, pose.m_DoFArray[0]); // the chest is there
    // The fixture maps no shoulders, so their muscles fold into the upper arms by fractions: with
    // every muscle at 1, the arm gains 0.15 on one and 0.28125 on the other. The right side
    // repeats this nine muscles further on.
    EXPECT_FLOAT_EQ(1.15f, pose.m_DoFArray[36]);
    EXPECT_FLOAT_EQ(1.28125f, pose.m_DoFArray[37]);
    EXPECT_FLOAT_EQ(0.0f, pose.m_DoFArray[34]);
    EXPECT_FLOAT_EQ(1.15f, pose.m_DoFArray[45]);
    EXPECT_FLOAT_EQ(0.0f, pose.m_DoFArray[44]);
}

TEST(HumanRetargetTest, FootGoalsMoveBackAlongTheFootAxis)
{
    HumanFixture f;
    f.human.m_Scale = 2.0f;
    HumanPose pose = RestHumanPose();
    pose.m_GoalArray[kLeftFootGoal].m_X.t = float4{1, 0, 0, 0};
    pose.m_GoalArray[kLeftHandGoal].m_X.t = float4{0, 1, 0, 0};
    f.Retarget(pose, xform{});
    // The goal is first scaled, 1 * 2 = 2, then moved back by the foot's axis length of 0.1, which
    // the scale does not touch. The hand goal below is only scaled.
    ExpectFloat4Near(float4{2.0f - 0.1f, 0, 0, 0}, f.lastWork.m_GoalArray[kLeftFootGoal].m_X.t);
    ExpectFloat4Near(float4{0, 2, 0, 0}, f.lastWork.m_GoalArray[kLeftHandGoal].m_X.t);

    // The goals may come from another pose.
    HumanPose goals = RestHumanPose();
    goals.m_GoalArray[kRightFootGoal].m_X.t = float4{0, 0, 1, 0};
    f.Retarget(pose, xform{}, &goals);
    // This goal has no x of its own, so the -0.1 is the foot offset alone, and z is the scaled 1.
    ExpectFloat4Near(float4{-0.1f, 0, 2, 0}, f.lastWork.m_GoalArray[kRightFootGoal].m_X.t);
}

TEST(HumanRetargetTest, FingersOnlyWithAHandAndOffsetsOnlyWhenEnabled)
{
    HumanFixture f;
    HumanPose pose = RestHumanPose();
    pose.m_LeftHandPose.m_DoFArray[0] = 0.5f;   // thumb 1 stretched
    pose.m_TDoFArray[0] = float4{0.1f, 0, 0, 0}; // spine sideways
    // The fixture links a left hand and its thumb node but does not turn on m_HasLeftHand or
    // m_HasTDoF, so both inputs are ignored.
    f.Retarget(pose, xform{});
    ExpectFloat4Near(math::QuatIdentity(), f.local[HumanFixture::kLThumb].q);
    ExpectFloat4Near(f.rest[HumanFixture::kSpineNode].t, f.local[HumanFixture::kSpineNode].t);

    f.human.m_HasLeftHand = true;
    f.human.m_HasTDoF = true;
    f.human.m_Scale = 2.0f;
    f.Retarget(pose, xform{});
    EXPECT_GT(std::fabs(f.local[HumanFixture::kLThumb].q.z), 0.05f);
    // The offset is multiplied by the human's scale, 0.1 * 2 = 0.2, and added to the rest
    // translation.
    ExpectFloat4Near(math::Add(f.rest[HumanFixture::kSpineNode].t, float4{0.2f, 0, 0, 0}),
                     f.local[HumanFixture::kSpineNode].t);
}

// Avatar data can name nodes the skeleton does not have: those bones are missing.
TEST(HumanRetargetTest, BoneIndicesOutsideTheSkeletonCountAsMissing)
{
    HumanFixture f;
    f.human.m_HumanBoneIndex[kChest] = 1000;
    f.human.m_HumanBoneIndex[kHead] = -7;
    // Nodes run from 0 to 18, so 19 is the first index past the end; the others are far outside or
    // negative.
    f.human.m_HumanBoneIndex[kJaw] = 19;
    f.leftHand.m_HandBoneIndex[4] = 4000;
    f.human.m_HasLeftHand = true;
    f.human.m_HasTDoF = true;
    EXPECT_EQ(-1, HumanBoneNode(f.human, kChest));
    // Asking for a bone past the last one, 23, also gives -1.
    EXPECT_EQ(-1, HumanBoneNode(f.human, 24));
    HumanPose pose = RestHumanPose();
    // Every muscle and offset is non-zero, so the missing bones are given something to apply.
    for (int32_t m = 0; m < 52; ++m)
        pose.m_DoFArray[m] = 0.3f;
    for (float4& offset : pose.m_TDoFArray)
        offset = float4{0.1f, 0.1f, 0.1f, 0};
    f.Retarget(pose, xform{});
    SkeletonPoseComputeGlobal(f.skeleton, f.localPose, f.globalPose);
    const xform body = HumanComputeBodyX(f.human, f.globalPose);
    EXPECT_TRUE(std::isfinite(body.t.x) && std::isfinite(body.q.w));

    // No skeleton at all: nothing is written.
    f.human.m_Skeleton.Set(nullptr);
    // A marker value: it survives only if the retarget leaves the local pose alone.
    f.local[3].t.x = 42.0f;
    f.Retarget(pose, xform{});
    EXPECT_FLOAT_EQ(42.0f, f.local[3].t.x);
}
} // namespace
