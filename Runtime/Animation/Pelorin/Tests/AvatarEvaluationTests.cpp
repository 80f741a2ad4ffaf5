#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/AvatarEvaluation.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/HumanTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using namespace pelorin::human;
using pelorin_test::ExpectFloat4Near;
using pelorin_test::HumanFixture;

// An animator's four records over the test human (whose skeleton is also the avatar's),
// made the way the animator makes them.
struct HumanAvatar
{
    HumanFixture human;
    memory::PelorinAllocator allocator{kMemAnimation};
    AvatarConstant* constant = nullptr;
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;

    explicit HumanAvatar(bool xformPose = true, bool withHuman = true)
    {
        constant = CreateAvatarConstant(&human.skeleton, &human.restPose, &human.restPose, withHuman ? &human.human : nullptr,
                                        nullptr, withHuman ? -1 : 0, xform{}, allocator);
        memory = CreateAvatarMemory(*constant, allocator);
        input = CreateAvatarInput(*constant, allocator);
        workspace = CreateAvatarWorkspace(*constant, allocator);
        output = CreateAvatarOutput(*constant, xformPose, true, allocator);
    }
    ~HumanAvatar()
    {
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarConstant(constant, allocator);
    }
    HumanAvatar(const HumanAvatar&) = delete;

    MotionRecord& Motion() { return *output->m_MotionOutput; }
    HumanPose& Pose() { return *output->m_HumanPose; }
    void Evaluate() { EvaluateAvatarX(*constant, *input, *memory, *workspace, *output); }

    // A step of dt in which the body moves by `move` along x while each foot goal ends at
    // its given place; the feet started at the given places. The values are exact in binary,
    // so feet that stand give speeds of exactly 0.
    void Step(float dt, float move, const float4& leftFrom, const float4& leftTo, const float4& rightFrom,
              const float4& rightTo, float pivotWeight)
    {
        HumanPoseInit(Pose());
        Motion().Reset();
        Motion().deltaTime = dt;
        Motion().velocity = dt != 0.0f ? float4{move / dt, 0, 0, 0} : float4{};
        Motion().pivotWeight = pivotWeight;
        Motion().leftFootX.t = leftFrom;
        Motion().rightFootX.t = rightFrom;
        Pose().m_GoalArray[kLeftFootGoal].m_X.t = leftTo;
        Pose().m_GoalArray[kRightFootGoal].m_X.t = rightTo;
    }
};

float4 Midway(const float4& a, const float4& b, float w)
{
    return math::Add(a, math::Scale(math::Sub(b, a), w));
}

TEST(AvatarEvaluationTest, PivotWeightFollowsTheQuieterFoot)
{
    const float4 left{-0.25f, 0, 0, 0}, right{0.25f, 0, 0, 0};
    struct Case
    {
        const char* name;
        float dt;
        float move;
        float4 leftTo, rightTo;
        float motionPivotWeight;
        float expectedWeight;
    } cases[] = {
        // The body moves by 0.25 and each foot goal with it: in their own frames both stand.
        {"both feet still", 0.5f, 0.25f, float4{-0.5f, 0, 0, 0}, float4{0.0f, 0, 0, 0}, 1.0f, 0.5f},
        // The left foot moves 0.5 in its frame, the right stands: the pivot goes right.
        {"left foot moving", 0.5f, 0.25f, float4{0.0f, 0, 0, 0}, float4{0.0f, 0, 0, 0}, 1.0f, 1.0f},
        {"right foot moving", 0.5f, 0.25f, float4{-0.5f, 0, 0, 0}, float4{0.5f, 0, 0, 0}, 1.0f, 0.0f},
        // The motion asks for no pivot: 0.5 whatever the feet do.
        {"no motion pivot weight", 0.5f, 0.25f, float4{0.0f, 0, 0, 0}, float4{0.0f, 0, 0, 0}, 0.0f, 0.5f},
        // No time passed: the speeds are 0.
        {"time step 0", 0.0f, 0.0f, float4{0.0f, 0, 0, 0}, float4{0.75f, 0, 0, 0}, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanAvatar avatar;
        avatar.Step(c.dt, c.move, left, c.leftTo, right, c.rightTo, c.motionPivotWeight);
        avatar.Evaluate();
        EXPECT_NEAR(c.expectedWeight, avatar.memory->m_PivotWeight, 1e-4f);
        ExpectFloat4Near(Midway(c.leftTo, c.rightTo, c.expectedWeight), avatar.memory->m_Pivot, 1e-4f);
    }
}

TEST(AvatarEvaluationTest, PivotCorrectionWaitsForTheSecondEvaluation)
{
    HumanAvatar avatar;
    const float4 left{-0.2f, 0, 0, 0}, right{0.2f, 0, 0, 0};
    avatar.memory->m_Pivot = float4{0.5f, 0, 0.25f, 0};
    avatar.memory->m_PivotWeight = 0.5f;
    // First evaluation: the motion stands as the clip made it.
    avatar.Step(0.5f, 0.1f, left, float4{-0.3f, 0, 0, 0}, right, float4{0.1f, 0, 0, 0}, 1.0f);
    ASSERT_TRUE(avatar.memory->m_FirstEval);
    avatar.Evaluate();
    ExpectFloat4Near(float4{0.2f, 0, 0, 0}, avatar.Motion().velocity, 1e-5f);

    // Later ones pull the root so the old pivot stays put: the horizontal gap between the
    // remembered pivot (0.5, 0.25) and the feet's pivot (0) is added, y never.
    avatar.memory->m_FirstEval = false;
    avatar.memory->m_Pivot = float4{0.5f, 0.3f, 0.25f, 0};
    avatar.memory->m_PivotWeight = 0.5f;
    avatar.Step(0.5f, 0.1f, left, float4{-0.3f, 0, 0, 0}, right, float4{0.1f, 0, 0, 0}, 1.0f);
    avatar.Evaluate();
    ExpectFloat4Near(float4{(0.1f + 0.5f) / 0.5f, 0, 0.25f / 0.5f, 0}, avatar.Motion().velocity, 1e-4f);
    // The new avatar transform takes the corrected step, scaled by the human.
    EXPECT_NEAR(0.6f * avatar.human.human.m_Scale, avatar.workspace->m_NewAvatarX.t.x, 1e-4f);
}

TEST(AvatarEvaluationTest, AGenericAvatarIsLeftAloneButItsRootMotionAccumulates)
{
    HumanAvatar avatar(true, false);
    ASSERT_EQ(nullptr, avatar.output->m_HumanPose);
    ASSERT_NE(nullptr, avatar.output->m_MotionOutput);
    avatar.Motion().Reset();
    avatar.Motion().deltaTime = 0.5f;
    avatar.Motion().velocity = float4{2, 0, 0, 0};
    AvatarMemory before = *avatar.memory;
    AvatarWorkspace workspaceBefore = *avatar.workspace;
    EvaluateAvatarX(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
    RetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    ApplyHumanIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    WriteHumanSkeletonToAvatarPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace);
    EXPECT_EQ(0, std::memcmp(&before, avatar.memory, sizeof(AvatarMemory)));
    EXPECT_EQ(0, std::memcmp(&workspaceBefore, avatar.workspace, sizeof(AvatarWorkspace)));
    AccumulateAvatarX(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace);
    ExpectFloat4Near(float4{1, 0, 0, 0}, avatar.memory->m_AvatarX.t, 1e-5f);
}

TEST(AvatarEvaluationTest, IKWithoutWeightsKeepsThePoseButStoresTheFeet)
{
    HumanAvatar avatar;
    HumanPoseInit(avatar.Pose());
    avatar.Pose().m_DoFArray[21] = 0.6f;
    RetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    const std::vector<xform> before(avatar.workspace->m_HumanSkeletonPoseA->m_X.Get(),
                                    avatar.workspace->m_HumanSkeletonPoseA->m_X.Get() + HumanFixture::kNodeCount);
    avatar.Pose().m_GoalArray[kLeftFootGoal].m_X.t = float4{-0.3f, 0.1f, 0.2f, 0};
    avatar.Pose().m_GoalArray[kRightFootGoal].m_X.t = float4{0.3f, 0.1f, -0.2f, 0};
    ApplyHumanIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, false);
    const xform* after = avatar.workspace->m_HumanSkeletonPoseA->m_X.Get();
    for (int32_t node = 1; node < HumanFixture::kNodeCount; ++node)
        EXPECT_EQ(0, std::memcmp(&before[node], &after[node], sizeof(xform))) << node;
    ExpectFloat4Near(float4{-0.3f, 0.1f, 0.2f, 0}, avatar.memory->m_LeftFootX.t, 0.0f);
    ExpectFloat4Near(float4{0.3f, 0.1f, -0.2f, 0}, avatar.memory->m_RightFootX.t, 0.0f);
}

TEST(AvatarEvaluationTest, FootIKGivesBothFeetFullWeightAtTheirSpacingAndReachesThem)
{
    HumanAvatar avatar;
    avatar.human.human.m_FeetSpacing = 0.1f;
    avatar.memory->m_AvatarX.s = float4{2, 2, 2, 1};
    HumanPoseInit(avatar.Pose());
    avatar.Pose().m_DoFArray[21] = 0.6f; // bent knees, so the legs can reach
    avatar.Pose().m_DoFArray[29] = 0.6f;
    avatar.Pose().m_GoalArray[kLeftFootGoal].m_WeightT = 0.3f;
    avatar.Pose().m_LookAtWeight = float4{1, 1, 1, 1};
    avatar.input->m_StateMachineFlag = true;
    RetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    const HumanPose& pose = avatar.Pose();
    ExpectFloat4Near(float4{}, pose.m_LookAtWeight, 0.0f);
    for (int32_t g : {kLeftFootGoal, kRightFootGoal})
    {
        EXPECT_EQ(1.0f, pose.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(1.0f, pose.m_GoalArray[g].m_WeightR);
    }
    EXPECT_EQ(0.0f, pose.m_GoalArray[kLeftHandGoal].m_WeightT);
    // The goals sit the spacing apart along z: -z for the left foot, +z for the right,
    // times the human's and the avatar's scale.
    const float4 leftGoal = pose.m_GoalArray[kLeftFootGoal].m_X.t;
    const float4 rightGoal = pose.m_GoalArray[kRightFootGoal].m_X.t;
    EXPECT_NEAR(2.0f * 2.0f * 0.1f, rightGoal.z - leftGoal.z, 1e-5f);

    // Goals the bent legs can reach: a little above and ahead of where the feet are.
    SkeletonPose& a = *avatar.workspace->m_HumanSkeletonPoseA;
    SkeletonPose& b = *avatar.workspace->m_HumanSkeletonPoseB;
    SkeletonPoseComputeGlobal(avatar.human.skeleton, a, b);
    const float4 leftTarget = math::Add(b.m_X.Get()[HumanFixture::kLFoot].t, float4{0, 0.1f, 0, 0});
    const float4 rightTarget = math::Add(b.m_X.Get()[HumanFixture::kRFoot].t, float4{0, 0.15f, 0, 0});
    avatar.Pose().m_GoalArray[kLeftFootGoal].m_X.t = leftTarget;
    avatar.Pose().m_GoalArray[kRightFootGoal].m_X.t = rightTarget;
    ApplyHumanIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    SkeletonPoseComputeGlobal(avatar.human.skeleton, a, b);
    ExpectFloat4Near(leftTarget, b.m_X.Get()[HumanFixture::kLFoot].t, 2e-3f);
    ExpectFloat4Near(rightTarget, b.m_X.Get()[HumanFixture::kRFoot].t, 2e-3f);
    ExpectFloat4Near(leftTarget, avatar.memory->m_LeftFootX.t, 0.0f);
    // The weights are spent.
    EXPECT_EQ(0.0f, avatar.Pose().m_GoalArray[kLeftFootGoal].m_WeightT);
}

TEST(AvatarEvaluationTest, BothOutputFormsPlaceTheSameSkeleton)
{
    HumanAvatar transforms(true);
    HumanAvatar matrices(false);
    ASSERT_NE(nullptr, transforms.output->m_SkeletonPoseOutput);
    ASSERT_NE(nullptr, matrices.output->m_SkeletonMatrixOutput);
    xform avatarX;
    avatarX.t = float4{1, 0, -2, 0};
    avatarX.q = math::Normalize4(float4{0, 1, 0, 2});
    for (HumanAvatar* avatar : {&transforms, &matrices})
    {
        avatar->memory->m_AvatarX = avatarX;
        HumanPoseInit(avatar->Pose());
        avatar->Pose().m_DoFArray[3] = 0.4f;
        avatar->Pose().m_DoFArray[30] = -0.3f;
        avatar->Pose().m_RootX.t = float4{0, 1.0f, 0.2f, 0};
        RetargetHumanPose(*avatar->constant, *avatar->input, *avatar->output, *avatar->memory, *avatar->workspace, true);
        ApplyHumanIK(*avatar->constant, *avatar->input, *avatar->output, *avatar->memory, *avatar->workspace, true);
        WriteHumanSkeletonToAvatarPose(*avatar->constant, *avatar->input, *avatar->output, *avatar->memory,
                                       *avatar->workspace);
    }
    const SkeletonPose& out = *transforms.output->m_SkeletonPoseOutput;
    const SkeletonMatrixPose& m = *matrices.output->m_SkeletonMatrixOutput;
    // The root is the avatar; the hips hang under it as the retargeted body puts them.
    ExpectFloat4Near(avatarX.t, out.m_X.Get()[0].t, 1e-5f);
    for (uint32_t node = 0; node < out.m_Count; ++node)
    {
        const float4x4 expected = math::MatrixFromXform(out.m_X.Get()[node]);
        ExpectFloat4Near(expected.c0, m.m_X.Get()[node].c0, 1e-4f);
        ExpectFloat4Near(expected.c1, m.m_X.Get()[node].c1, 1e-4f);
        ExpectFloat4Near(expected.c2, m.m_X.Get()[node].c2, 1e-4f);
        ExpectFloat4Near(expected.c3, m.m_X.Get()[node].c3, 1e-4f);
    }
    // The hips' world place is the retargeted body's.
    SkeletonPose* global = CreateSkeletonPose(transforms.human.skeleton, transforms.allocator);
    SkeletonPoseComputeGlobal(transforms.human.skeleton, out, *global);
    SkeletonPoseComputeGlobal(transforms.human.skeleton, *transforms.workspace->m_HumanSkeletonPoseA,
                              *transforms.workspace->m_HumanSkeletonPoseB);
    ExpectFloat4Near(transforms.workspace->m_HumanSkeletonPoseB->m_X.Get()[HumanFixture::kHipsNode].t,
                     global->m_X.Get()[HumanFixture::kHipsNode].t, 1e-4f);
    DestroySkeletonPose(global, transforms.allocator);
}
} // namespace
