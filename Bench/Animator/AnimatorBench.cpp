// 200 generic Animators, each a 1D blend of two streamed clips over 32 animated child
// transforms (a position and a rotation each, 30 frames a second over one second, linear
// key segments), every Animator at its own blend. Ours, with the job system on every
// processor: the whole frame (the director's time advance, the state-machine step, whose
// per-Animator jobs advance the state machines, sample both clips and blend them, and the
// evaluate-and-write step, whose jobs write the poses), and each step alone. Peer: the same
// frames as AnimationCurve keys (linear tangents, so both interpolate alike), evaluated per
// channel, blended with glm's mix and slerp and written to the same transforms the way the
// Animator writes them, inside oneTBB's parallel_for over the same number of threads, then
// each walker's transforms told of the change on the calling thread (the messages are the main
// thread's), as the Animator's frame tells them: the work of our whole frame. Read ratios, not
// times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include "Bench/Animator/AnimatorBenchWorld.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"

namespace
{
using namespace animator_test;

constexpr int kAnimators = 200;
constexpr int kBones = 32;
constexpr int kFrames = 31;
constexpr float kSampleRate = 30.0f;
constexpr float kDeltaTime = kAnimatorBenchDeltaTime;

int Processors()
{
    return GetMachineProcessorCount();
}

// Channel c of bone b in clip k at frame f: smooth, different per bone and clip.
float PositionAt(int clip, int bone, int axis, int frame)
{
    return std::sin(0.2f * static_cast<float>(frame) + 0.37f * static_cast<float>(bone + axis) + static_cast<float>(clip));
}

glm::quat RotationAt(int clip, int bone, int frame)
{
    const float angle = 0.05f * static_cast<float>(frame) * static_cast<float>(1 + clip) + 0.1f * static_cast<float>(bone);
    const glm::vec3 axis = glm::normalize(glm::vec3(1.0f, static_cast<float>(bone % 3), static_cast<float>(clip + 1)));
    return glm::angleAxis(angle, axis);
}

std::string BoneName(int bone)
{
    return "bone" + std::to_string(bone);
}

struct AnimatorScene
{
    std::vector<GameObject*> roots;
    // Enabled only while a benchmark steps them (OnlyTheseAnimators).
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> bones;
    std::vector<float> blends;
    // Peer: [clip][bone][channel] curves, channels x, y, z, then quaternion x, y, z, w.
    std::vector<AnimationCurve> curves;

    AnimatorScene()
    {
        StartAnimatorBenchWorld();

        AnimationClip* clips[2];
        for (int k = 0; k < 2; ++k)
        {
            std::vector<CurveSpec> specs;
            for (int b = 0; b < kBones; ++b)
            {
                std::vector<std::vector<float>> position(3), rotation(4);
                for (int f = 0; f < kFrames; ++f)
                {
                    for (int a = 0; a < 3; ++a)
                        position[a].push_back(PositionAt(k, b, a, f));
                    const glm::quat q = RotationAt(k, b, f);
                    rotation[0].push_back(q.x);
                    rotation[1].push_back(q.y);
                    rotation[2].push_back(q.z);
                    rotation[3].push_back(q.w);
                }
                specs.push_back(Curves(ChannelBinding(BoneName(b).c_str(), kBindTransformPosition), position));
                specs.push_back(Curves(ChannelBinding(BoneName(b).c_str(), kBindTransformRotation), rotation));
                for (const std::vector<float>& channel : position)
                    curves.push_back(LinearCurve(channel));
                for (const std::vector<float>& channel : rotation)
                    curves.push_back(LinearCurve(channel));
            }
            clips[k] = static_cast<AnimationClip*>(
                CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            clips[k]->SetName(k == 0 ? "walk" : "run");
            SetMuscleClip(*clips[k], specs, kSampleRate, true, ClipStorage::kStreamed);
        }

        ControllerSpec spec;
        spec.parameters = {Parameter("Blend", pelorin::kValueFloat)};
        spec.states = {BlendState("Move", "Blend", {0, 1}, {0.0f, 1.0f})};
        auto* controller = static_cast<PelorinController*>(
            CreateObjectOfClass(PelorinController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetName("Controller");
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        list.push_back(PPtr<AnimationClip>(clips[0]));
        list.push_back(PPtr<AnimationClip>(clips[1]));
        controller->SetAnimationClips(list);
        const std::vector<uint8_t> image = BuildControllerImage(spec);
        controller->SetControllerImage(image.data(), image.size());

        for (int i = 0; i < kAnimators; ++i)
        {
            GameObject* root = CreateGameObject("walker", "Transform", nullptr);
            std::vector<Transform*> own;
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(BoneName(b).c_str(), "Transform", nullptr);
                Transform* transform = static_cast<Transform*>(bone->GetTransform());
                transform->SetParent(static_cast<Transform*>(root->GetTransform()), false);
                own.push_back(transform);
            }
            auto* animator = static_cast<Animator*>(AddComponent(*root, Animator::kClassID, nullptr, nullptr));
            animator->SetController(controller);
            const float blend = static_cast<float>(i) / kAnimators;
            animator->GetOwnControllerPlayable()->SetFloat(pelorin::NameHash("Blend"), blend);
            animator->SetEnabled(false);
            animators.push_back(animator);
            roots.push_back(root);
            bones.push_back(own);
            blends.push_back(blend);
        }
    }

    static AnimationCurve LinearCurve(const std::vector<float>& frames)
    {
        AnimationCurve curve;
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const float before = f > 0 ? (frames[f] - frames[f - 1]) * kSampleRate : 0.0f;
            const float after = f + 1 < frames.size() ? (frames[f + 1] - frames[f]) * kSampleRate : 0.0f;
            curve.AddKey(AnimationCurve::Key(static_cast<float>(f) / kSampleRate, frames[f], before, after));
        }
        return curve;
    }

    const AnimationCurve& Curve(int clip, int bone, int channel) const
    {
        return curves[(static_cast<size_t>(clip) * kBones + bone) * 7 + channel];
    }
};

AnimatorScene& GetScene()
{
    static AnimatorScene* scene = new AnimatorScene();
    return *scene;
}

// Whether the frames left no bone with a pending change: what both sides must do alike, as
// a bone whose change was never sent keeps a stale world matrix.
bool EveryBoneTold(const AnimatorScene& scene)
{
    for (const std::vector<Transform*>& own : scene.bones)
        for (const Transform* bone : own)
            if (bone->GetPendingChangeMask() != 0)
                return false;
    return true;
}

// Director frames over the scene with the job system on every processor; the steps not
// asked for run untimed.
void RunAnimatorFrames(benchmark::State& state, bool timeStateMachineStep, bool timeEvaluateStep)
{
    OnlyTheseAnimators only(GetScene().animators);
    // The player's job system, one processor per CPU the process may use.
    DirectorManager& manager = *GetDirectorManagerPtr();
    for (auto _ : state)
    {
        if (!timeStateMachineStep)
            state.PauseTiming();
        manager.AdvanceGameTime(kDeltaTime, kDeltaTime, 1.0f);
        manager.ProcessPhase(kDirectorAfterCoroutines);
        if (timeStateMachineStep != timeEvaluateStep)
            timeEvaluateStep ? state.ResumeTiming() : state.PauseTiming();
        manager.ProcessPhase(kDirectorAfterLegacyAnimation);
        if (!timeEvaluateStep)
            state.ResumeTiming();
    }
    if (!EveryBoneTold(GetScene()))
        state.SkipWithError("a bone was left with changes it was not told of");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

// The whole frame: the director's time advance and both phases.
void BM_Animator_Frame(benchmark::State& state)
{
    RunAnimatorFrames(state, true, true);
}
BENCHMARK(BM_Animator_Frame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The state-machine step: the director's time advance and the phase that runs it (its
// jobs evaluate the graphs: state machines, clip sampling, blending).
void BM_Animator_StateMachineStep(benchmark::State& state)
{
    RunAnimatorFrames(state, true, false);
}
BENCHMARK(BM_Animator_StateMachineStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The evaluate-and-write step: the evaluated poses written to the transforms, then the
// transforms told.
void BM_Animator_EvaluateStep(benchmark::State& state)
{
    RunAnimatorFrames(state, false, true);
}
BENCHMARK(BM_Animator_EvaluateStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Peer: the same sampling, blend and write under parallel_for, one Animator per task.
void BM_Animator_CurvesGlmTBB(benchmark::State& state)
{
    AnimatorScene& scene = GetScene();
    tbb::task_arena arena(Processors());
    float time = 0.0f;
    for (auto _ : state)
    {
        time = std::fmod(time + kDeltaTime, 1.0f);
        arena.execute(
            [&]
            {
                tbb::parallel_for(0, kAnimators,
                                  [&](int i)
                                  {
                                      const float w = scene.blends[i];
                                      for (int b = 0; b < kBones; ++b)
                                      {
                                          glm::vec3 p[2];
                                          glm::quat q[2];
                                          for (int k = 0; k < 2; ++k)
                                          {
                                              p[k] = glm::vec3(scene.Curve(k, b, 0).EvaluateUncached(time),
                                                               scene.Curve(k, b, 1).EvaluateUncached(time),
                                                               scene.Curve(k, b, 2).EvaluateUncached(time));
                                              q[k] = glm::quat(scene.Curve(k, b, 6).EvaluateUncached(time),
                                                               scene.Curve(k, b, 3).EvaluateUncached(time),
                                                               scene.Curve(k, b, 4).EvaluateUncached(time),
                                                               scene.Curve(k, b, 5).EvaluateUncached(time));
                                          }
                                          const glm::vec3 position = glm::mix(p[0], p[1], w);
                                          const glm::quat rotation = glm::normalize(glm::slerp(q[0], q[1], w));
                                          Transform& transform = *scene.bones[i][b];
                                          transform.SetLocalPositionDeferred(Vector3f(position.x, position.y, position.z));
                                          transform.OrPendingChangeMask(kPositionChanged);
                                          transform.SetLocalRotationDeferred(
                                              Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w));
                                          transform.OrPendingChangeMask(kRotationChanged);
                                      }
                                  });
            });
        for (GameObject* root : scene.roots)
            static_cast<Transform*>(root->GetTransform())->SendPendingChanges();
    }
    if (!EveryBoneTold(scene))
        state.SkipWithError("a bone was left with changes it was not told of");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_Animator_CurvesGlmTBB)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
