#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Pelorin/HumanIK.h"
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

float Distance(const float4& a, const float4& b)
{
    const float4 d = math::Sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A retargeted pose with bent knees and elbows (the solve needs a bend to find its plane).
struct IKFixture : HumanFixture
{
    std::vector<xform> scratchX;
    SkeletonPose scratch;

    IKFixture()
    {
        scratchX = rest;
        Link(scratch, scratchX);
        human.m_LegStretch = 0.0f;
        human.m_ArmStretch = 0.0f;
        HumanPose pose = RestHumanPose();
        pose.m_DoFArray[21] = 0.6f; // left lower leg stretch
        pose.m_DoFArray[29] = 0.6f;
        pose.m_DoFArray[39] = 0.2f; // left forearm stretch
        pose.m_DoFArray[48] = 0.2f;
        Retarget(pose, xform{});
        SkeletonPoseComputeGlobal(skeleton, localPose, globalPose);
    }

    float4 P(int32_t node) { return global[node].t; }
    void IK(const HumanPose& pose) { HumanIK(human, pose, localPose, globalPose, scratch); }
    void Global() { SkeletonPoseComputeGlobal(skeleton, localPose, globalPose); }
};

TEST(HumanIKTest, NoWeightsChangeNothing)
{
    IKFixture f;
    const std::vector<xform> before = f.local;
    HumanPose pose = RestHumanPose();
    pose.m_LookAtPosition = float4{0, 1, 5, 0};
    pose.m_GoalArray[0].m_X.t = float4{3, 3, 3, 0};
    f.IK(pose);
    for (size_t node = 0; node < before.size(); ++node)
    {
        ExpectFloat4Near(before[node].t, f.local[node].t);
        ExpectFloat4Near(before[node].q, f.local[node].q);
    }
}

TEST(HumanIKTest, PositionGoalsAreReachedOrTheLimbStretchesOut)
{
    IKFixture f;
    const float4 hip = f.P(HumanFixture::kLUpLeg);
    HumanPose pose = RestHumanPose();
    const float4 goal = math::Add(hip, float4{0.05f, -0.8f, 0.1f, 0});
    pose.m_GoalArray[kLeftFootGoal].m_X.t = goal;
    pose.m_GoalArray[kLeftFootGoal].m_WeightT = 1.0f;
    f.IK(pose);
    f.Global();
    EXPECT_LT(Distance(goal, f.P(HumanFixture::kLFoot)), 5e-3f);
    ExpectFloat4Near(hip, f.P(HumanFixture::kLUpLeg)); // the top does not move

    // Twice the limb's length away: fully extended towards it, not lengthened.
    IKFixture far;
    const float4 away = math::Add(hip, float4{0.0f, -1.8f, 0.0f, 0});
    pose.m_GoalArray[kLeftFootGoal].m_X.t = away;
    far.IK(pose);
    far.Global();
    const float4 foot = far.P(HumanFixture::kLFoot);
    EXPECT_NEAR(0.9f, Distance(hip, foot), 2e-3f);
    EXPECT_NEAR(hip.x, foot.x, 5e-3f);
    EXPECT_NEAR(hip.z, foot.z, 5e-3f);
}

TEST(HumanIKTest, StretchLengthensTheLimbNearFullReach)
{
    IKFixture f;
    const float4 hip = f.P(HumanFixture::kLUpLeg);
    const Limb limb = GoalLimb(kLeftFootGoal);
    const float4 target = math::Add(hip, float4{0, -0.95f * 0.9f, 0, 0});
    const float4 middleBefore = f.local[HumanFixture::kLLeg].t;
    LimbStretch(f.human, limb, target, 0.1f, f.localPose, f.globalPose);
    EXPECT_NEAR(middleBefore.y * 1.00625f, f.local[HumanFixture::kLLeg].t.y, 1e-5f);
    // Well inside the reach nothing stretches.
    const float4 near = f.local[HumanFixture::kLFoot].t;
    LimbStretch(f.human, limb, math::Add(hip, float4{0, -0.3f, 0, 0}), 0.1f, f.localPose, f.globalPose);
    ExpectFloat4Near(near, f.local[HumanFixture::kLFoot].t);

    EXPECT_NEAR(0.0625f, FastPowerOfFour(0.5f), 2e-3f);
    EXPECT_NEAR(1.0f, FastPowerOfFour(1.0f), 2e-3f);
    EXPECT_EQ(0.0f, FastPowerOfFour(0.0f));
}

TEST(HumanIKTest, HintsTurnBentLimbsOnly)
{
    IKFixture bent;
    const Limb limb = GoalLimb(kLeftFootGoal);
    // How far, and to which side, the knee stands off the line from the hip to the foot.
    auto offLine = [&bent]() {
        const float4 hip = bent.P(HumanFixture::kLUpLeg);
        const float4 line = math::Sub(bent.P(HumanFixture::kLFoot), hip);
        const float4 n = math::Scale(line, 1.0f / std::sqrt(math::Dot4(line, line)));
        const float4 toKnee = math::Sub(bent.P(HumanFixture::kLLeg), hip);
        return math::Sub(toKnee, math::Scale(n, math::Dot4(n, toKnee)));
    };
    const float4 side = offLine();
    ASSERT_GT(std::sqrt(math::Dot4(side, side)), 1e-3f);
    // A hint a quarter turn round the hip-to-foot line turns the knee towards it.
    const float4 line = math::Sub(bent.P(HumanFixture::kLFoot), bent.P(HumanFixture::kLUpLeg));
    const float4 quarter{line.y * side.z - line.z * side.y, line.z * side.x - line.x * side.z,
                         line.x * side.y - line.y * side.x, 0.0f};
    const float4 hint = math::Add(bent.P(HumanFixture::kLLeg), math::Sub(math::Scale(quarter, 10.0f), side));
    LimbHint(bent.human, limb, hint, 1.0f, bent.localPose, bent.globalPose);
    bent.Global();
    const float4 after = offLine();
    EXPECT_NEAR(0.0f, math::Dot4(after, side), 1e-4f);
    EXPECT_GT(math::Dot4(after, quarter), 0.0f);

    HumanFixture straight;
    straight.Retarget(RestHumanPose(), xform{});
    SkeletonPoseComputeGlobal(straight.skeleton, straight.localPose, straight.globalPose);
    const float4 before = straight.local[HumanFixture::kLUpLeg].q;
    LimbHint(straight.human, limb, float4{5, 0, 0, 0}, 1.0f, straight.localPose, straight.globalPose);
    ExpectFloat4Near(before, straight.local[HumanFixture::kLUpLeg].q);
}

TEST(HumanIKTest, RotationGoalSetsTheEndFrameAndHandsItsTwistUp)
{
    IKFixture f;
    HumanPose pose = RestHumanPose();
    const float4 goal = math::Normalize4(float4{0.3f, 0.2f, -0.1f, 1.0f});
    pose.m_GoalArray[kLeftHandGoal].m_X.q = goal;
    pose.m_GoalArray[kLeftHandGoal].m_WeightR = 1.0f;
    f.IK(pose);
    f.Global();
    ExpectFloat4Near(goal, math::SignAligned(goal, f.global[HumanFixture::kLHand].q), 1e-4f);
    const float4 handLocal = f.local[HumanFixture::kLHand].q;
    EXPECT_LT(std::fabs(2.0f * std::atan(handLocal.x / handLocal.w)) * 57.29578f, 0.06f);
    EXPECT_EQ(0.0f, GoalAxisRotation(0).x - 0.5f);
    ExpectFloat4Near(float4{0.70710677f, 0, 0.70710677f, 0}, GoalAxisRotation(kLeftHandGoal));
    ExpectFloat4Near(float4{0, 0.70710677f, 0, 0.70710677f}, GoalAxisRotation(kRightHandGoal));
}

TEST(HumanIKTest, AFootsRotationGoalKeepsItOnItsPositionGoal)
{
    // The foot's own axis points forward, not down the leg: the twist the foot gives up
    // must turn the lower leg about the leg's axis, or the foot would leave its goal.
    IKFixture f;
    BoneAxes& foot = f.axes[HumanFixture::kLFoot - 1];
    foot.m_PreQ = foot.m_PostQ = math::Normalize4(float4{0, -1, 0, 1}); // x onto z
    BoneAxes& leg = f.axes[HumanFixture::kLLeg - 1];
    leg.m_PreQ = leg.m_PostQ = math::Normalize4(float4{0, 0, -1, 1}); // x onto -y, down the leg
    f.Global();
    const float4 hip = f.P(HumanFixture::kLUpLeg);
    HumanPose pose = RestHumanPose();
    const float4 goal = math::Add(hip, float4{0.05f, -0.8f, 0.1f, 0});
    HumanGoal& target = pose.m_GoalArray[kLeftFootGoal];
    target.m_X.t = goal;
    target.m_WeightT = 1.0f;
    // The foot's frame turned 40 degrees about its forward axis.
    target.m_X.q = math::QuatMul(math::Normalize4(float4{0, 0, std::sin(0.35f), std::cos(0.35f)}), foot.m_PostQ);
    target.m_WeightR = 1.0f;
    f.IK(pose);
    f.Global();
    EXPECT_LT(Distance(goal, f.P(HumanFixture::kLFoot)), 5e-3f);
}

TEST(HumanIKTest, TwistIsSharedWithTheSegmentAndTheChildStaysPut)
{
    IKFixture f;
    f.human.m_ForeArmTwist = 0.5f;
    f.human.m_ArmTwist = 0.0f;
    const float half = 0.5f * 60.0f / 57.29578f;
    f.local[HumanFixture::kLHand].q = float4{std::sin(half), 0, 0, std::cos(half)};
    f.Global();
    const float4 keep = f.global[HumanFixture::kLHand].q;
    HumanTwistDistribution(f.human, f.localPose, f.globalPose);
    f.Global();
    ExpectFloat4Near(keep, math::SignAligned(keep, f.global[HumanFixture::kLHand].q), 1e-4f);
    const float4 forearm = f.local[HumanFixture::kLForeArm].q;
    EXPECT_NEAR(30.0f, 2.0f * std::atan(forearm.x / forearm.w) * 57.29578f, 0.5f);
    // The rest of the twist stays with the hand (the forearm's bend tilts it a little).
    const float4 handTwist = f.local[HumanFixture::kLHand].q;
    EXPECT_NEAR(30.0f, 2.0f * std::atan(handTwist.x / handTwist.w) * 57.29578f, 1.0f);

    // A segment bent well away from its parent keeps its child where it was: the twist it
    // is given turns it about its own axis (x, along the arm) only.
    IKFixture bent;
    bent.human.m_ForeArmTwist = 0.5f;
    bent.human.m_ArmTwist = 0.0f;
    const float bend = 0.5f * 0.8f;
    bent.local[HumanFixture::kLForeArm].q = math::Normalize4(float4{0, 0, std::sin(bend), std::cos(bend)});
    bent.local[HumanFixture::kLHand].q = float4{std::sin(half), 0, 0, std::cos(half)};
    bent.Global();
    const float4 hand = bent.P(HumanFixture::kLHand);
    const float4 handRotation = bent.global[HumanFixture::kLHand].q;
    HumanTwistDistribution(bent.human, bent.localPose, bent.globalPose);
    bent.Global();
    ExpectFloat4Near(hand, bent.P(HumanFixture::kLHand), 1e-4f);
    ExpectFloat4Near(handRotation, math::SignAligned(handRotation, bent.global[HumanFixture::kLHand].q), 1e-4f);
    const float4 given = bent.local[HumanFixture::kLForeArm].q;
    EXPECT_GT(std::fabs(given.x), 0.1f) << "the forearm took a share of the twist";
}

TEST(HumanIKTest, HeadLooksAtItsTargetUnlessClamped)
{
    IKFixture f;
    const float4 head = f.P(HumanFixture::kHeadNode);
    HumanPose pose = RestHumanPose();
    pose.m_LookAtPosition = math::Add(head, float4{0, 0, -2, 0});
    pose.m_LookAtWeight = float4{0, 0, 1, 0}; // head only
    f.IK(pose);
    f.Global();
    const float4 look = math::Rotate(f.global[HumanFixture::kHeadNode].q, float4{0, -1, 0, 0});
    EXPECT_LT(look.z, -0.99f);

    // Fully clamped: the quarter turn towards the target is reduced to (xyz * w, 1), about
    // 53 degrees.
    IKFixture clamped;
    pose.m_LookAtWeight = float4{1, 0, 1, 0};
    clamped.human.m_HumanBoneIndex[kNeck] = -1; // and no neck: its turn is skipped
    clamped.IK(pose);
    clamped.Global();
    const float4 reduced = math::Rotate(clamped.global[HumanFixture::kHeadNode].q, float4{0, -1, 0, 0});
    EXPECT_NEAR(-0.8f, reduced.z, 0.02f);
}

TEST(HumanIKTest, GoalHints)
{
    IKFixture f;
    ExpectFloat4Near(f.P(HumanFixture::kLForeArm), HumanGoalHint(f.human, f.globalPose, kLeftHandGoal));
    f.human.m_Scale = 2.0f;
    const float4 up = math::Rotate(f.global[HumanFixture::kRFoot].q, float4{0, 1, 0, 0});
    ExpectFloat4Near(math::Sub(f.P(HumanFixture::kRLeg), math::Scale(float4{up.x, up.y, up.z, 0}, 0.5f)),
                     HumanGoalHint(f.human, f.globalPose, kRightFootGoal));
    ExpectFloat4Near(float4{}, HumanGoalHint(f.human, f.globalPose, 7));
}

// Bone indices from avatar data outside the skeleton: those limbs and look-at steps are
// skipped.
TEST(HumanIKTest, MissingBonesSkipTheirSteps)
{
    IKFixture f;
    f.human.m_HumanBoneIndex[kLeftLowerLeg] = 400;
    f.human.m_HumanBoneIndex[kHead] = -3;
    HumanPose pose = RestHumanPose();
    pose.m_LookAtWeight = float4{1, 1, 1, 1};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        goal.m_X.t = float4{0.3f, 0.2f, 0.1f, 0};
    }
    const float4 leftHip = f.local[HumanFixture::kLUpLeg].q;
    f.IK(pose);
    ExpectFloat4Near(leftHip, f.local[HumanFixture::kLUpLeg].q);
    HumanTwistDistribution(f.human, f.localPose, f.globalPose);
}
} // namespace
