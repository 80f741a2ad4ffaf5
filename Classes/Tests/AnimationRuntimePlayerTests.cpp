// The animation runtime on the player's start-up path: the muscle-curve name table comes up
// with the start-up lists, the composition root installs it as the human-curve lookup of
// animator bindings (a clip whose curves are bound by name then evaluates as a human clip;
// a pose is retargeted onto a human skeleton built in code and its foot reaches a goal),
// and tree winds follow the scene's wind zones through the player loop's wind hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Classes/PlayerServices.h"
#include "Classes/PlayerStartup.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/HumanClip.h"
#include "Runtime/Animation/Pelorin/HumanIK.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/HumanTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/MuscleClipTestSupport.h"
#include "Runtime/Animation/TreeWind/TreeWind.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/WindZones.h"

namespace
{
// A clip bound by curve names the way animator curves are: each name goes through the
// installed human-curve lookup to its slot. The body walks 2 along z in one second.
bool HumanClipWalksThroughNamedCurves()
{
    const char* names[] = {"RootT.y", "RootT.z", "LeftFootT.y", "Spine Front-Back"};
    const std::vector<std::vector<float>> frames = {{1, 1, 1}, {0, 1, 2}, {-0.9f, -0.8f, -0.9f}, {0, 0.5f, 1}};
    std::vector<pelorin_test::SlotCurve> curves;
    for (size_t i = 0; i < std::size(names); ++i)
    {
        const int32_t slot = FindHumanCurveIndex(ComputeAnimationNameHash(names[i]));
        if (slot < 0)
            return false;
        curves.push_back({slot, frames[i]});
    }
    pelorin_test::MuscleClipFixture clip;
    clip.Build(curves, 2.0f);
    clip.constant.m_KeepOriginalPositionY = false;

    pelorin::clip::ClipEvaluationInput input;
    input.previousNormalizedTime = 0.25f;
    input.normalizedTime = 0.5f;
    input.targetNormalizedTime = 0.5f;
    pelorin::ClipSamplingState state = pelorin_test::DenseSamplingState();
    pelorin::MotionRecord record;
    record.Reset();
    pelorin::clip::SamplePreviousHumanMotion(clip.constant, input, record, state);
    clip.Sample(0.5f, state);
    HumanPose pose;
    pelorin::clip::EvaluateHumanClip(clip.constant, input, clip.values.data(),
                                     static_cast<uint32_t>(clip.values.size()), record, pose, state);
    return std::fabs(record.velocity.z - 2.0f) < 1e-4f && std::fabs(pose.m_DoFArray[0] - 0.5f) < 1e-6f &&
           std::fabs(pose.m_GoalArray[0].m_X.t.y + 0.8f) < 1e-5f;
}

// A muscle pose retargeted onto a human skeleton built in code, then a foot reaching for
// its goal.
bool HumanSkeletonReachesAGoal()
{
    pelorin_test::HumanFixture human;
    HumanPose pose = pelorin_test::RestHumanPose();
    pose.m_DoFArray[21] = 0.6f; // a bent left knee
    human.Retarget(pose, xform{});
    pelorin::SkeletonPoseComputeGlobal(human.skeleton, human.localPose, human.globalPose);
    const float4 hip = human.global[pelorin_test::HumanFixture::kLUpLeg].t;
    const float4 goal{hip.x + 0.05f, hip.y - 0.8f, hip.z + 0.1f, 0.0f};
    pose.m_GoalArray[pelorin::human::kLeftFootGoal].m_X.t = goal;
    pose.m_GoalArray[pelorin::human::kLeftFootGoal].m_WeightT = 1.0f;
    std::vector<xform> scratchX = human.rest;
    pelorin::SkeletonPose scratch;
    pelorin_test::HumanFixture::Link(scratch, scratchX);
    human.human.m_LegStretch = 0.0f;
    pelorin::human::HumanIK(human.human, pose, human.localPose, human.globalPose, scratch);
    pelorin::SkeletonPoseComputeGlobal(human.skeleton, human.localPose, human.globalPose);
    const float4 foot = human.global[pelorin_test::HumanFixture::kLFoot].t;
    const float dx = foot.x - goal.x, dy = foot.y - goal.y, dz = foot.z - goal.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < 5e-3f;
}

treewind::TreeWindParameters CalmTree()
{
    treewind::TreeWindParameters parameters; // zero response times: targets apply at once
    for (int32_t k = 0; k < 10; ++k)
        parameters.tuning[k] = 1.0f + static_cast<float>(k); // oscillator 0 speeds up with the wind
    return parameters;
}
} // namespace

TEST(AnimationRuntimePlayerDeathTest, NameTableHumanCurvesAndTreeWindThroughTheStartUpPath)
{
    EXPECT_EXIT(
        {
            InstallPlayerServices();
            SetGfxDeviceBackEnds(GfxDeviceBackEnds());
            PlayerInitializeRuntime();
            GetEngineStartupHooks().createGraphicsDevice();

            const bool table = pelorin::clip::FindMuscleCurveSlot(ComputeAnimationNameHash("RootQ.w")) == 13;
            const bool lookup = FindHumanCurveIndex(ComputeAnimationNameHash("RightShoulderTDOF.z")) == 154 &&
                                FindHumanCurveIndex(ComputeAnimationNameHash("m_LocalPosition.x")) == -1;
            const bool human = HumanClipWalksThroughNamedCurves() && HumanSkeletonReachesAGoal();

            // A directional zone in the scene, turned to blow along +x with strength 0.5.
            GameObject* go = CreateGameObject("wind", "Transform", nullptr);
            auto* transform = static_cast<Transform*>(go->GetTransform());
            transform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
            WindZone zone;
            zone.transform = transform;
            zone.windMain = 0.5f;
            GetWindZoneList()->Add(zone.node);
            TreeWind wind(CalmTree());
            SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
            manager->AddSharedWind(&wind);
            const bool hook = GetPlayerLoopHooks().windUpdate == &SpeedTreeWindUpdateHook;
            for (int frame = 0; frame < 4; ++frame)
            {
                manager->MarkAllDirty();
                PlayerLoop();
            }
            const float* blow = wind.GetOutput(0);
            const bool blown = std::fabs(blow[0] - 1.0f) < 1e-4f && std::fabs(blow[3] - 0.5f) < 1e-5f;
            const bool swaying = wind.GetState().oscillatorAccumulator[0] >= 0.0f && wind.GetState().lastTime >= 0.0;
            manager->RemoveSharedWind(&wind);
            zone.node.Unlink();
            std::fprintf(stderr, "table=%d lookup=%d human=%d hook=%d blown=%d swaying=%d\n", table, lookup, human,
                         hook, blown, swaying);
            RemovePlayerServices();
            std::fprintf(stderr, "lookup after=%d\n", FindHumanCurveIndex(ComputeAnimationNameHash("RootQ.w")));
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^table=1 lookup=1 human=1 hook=1 blown=1 swaying=1\nlookup after=-1\n$");
}
