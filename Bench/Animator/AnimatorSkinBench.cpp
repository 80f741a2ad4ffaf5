// Skin matrices of 200 skinned meshes of 60 bones with bind poses, each over its own
// humanoid Animator without a transform hierarchy (the 25-node humanoid, the bones naming its
// nodes in turn), from the global matrix poses the Animators wrote. Ours: the animation
// module's skinning hook for each mesh, in a plain loop. Peer: the same poses as Eigen
// Matrix4f, each mesh's root inverted with Eigen's affine inverse and every bone's matrix
// multiplied by it and by its bind pose, in a plain loop. And, for the record (no peer), one
// director frame of 100 humanoid Animators with a transform hierarchy through both steps on
// the job system. Read ratios, not times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorSkinning.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Tests/HumanoidTestSupport.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include "Bench/Animator/AnimatorBenchWorld.h"

namespace
{
using namespace animator_test;

constexpr int kSkinnedMeshes = 200;
constexpr int kSkinBones = 60;
constexpr int kHumanoids = 100;

Avatar* NewHumanoidAvatar()
{
    auto* avatar = static_cast<Avatar*>(CreateObjectOfClass(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetName("Humanoid");
    const std::vector<uint8_t> image = BuildHumanoidAvatarImage();
    avatar->SetAvatarImage(image.data(), image.size());
    return avatar;
}

PelorinController* NewWalkController()
{
    auto* clip = static_cast<AnimationClip*>(CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName("walk");
    SetHumanClip(*clip, HumanWalkCurves(), 2.0f, true);
    ControllerSpec spec;
    StateSpec state = ClipState("Walk", 0);
    state.footIK = true;
    spec.states = {state};
    auto* controller = static_cast<PelorinController*>(
        CreateObjectOfClass(PelorinController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetName("Walk Controller");
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    controller->SetAnimationClips(clips);
    const std::vector<uint8_t> image = BuildControllerImage(spec);
    controller->SetControllerImage(image.data(), image.size());
    return controller;
}

// A humanoid's root; with its bones' hierarchy when asked.
GameObject* NewHumanoid(bool withHierarchy, float x)
{
    const std::vector<HumanoidNode>& layout = HumanoidNodes();
    std::vector<GameObject*> objects(layout.size(), nullptr);
    objects[0] = CreateGameObject("humanoid", "Transform", nullptr);
    static_cast<Transform*>(objects[0]->GetTransform())->SetPosition(Vector3f(x, 0.0f, 0.0f));
    for (size_t i = 1; withHierarchy && i < layout.size(); ++i)
    {
        objects[i] = CreateGameObject(layout[i].name, "Transform", nullptr);
        auto* t = static_cast<Transform*>(objects[i]->GetTransform());
        t->SetParent(static_cast<Transform*>(objects[static_cast<size_t>(layout[i].parent)]->GetTransform()), false);
        t->SetLocalPosition(Vector3f(layout[i].x, layout[i].y, layout[i].z));
    }
    return objects[0];
}

Animator* AddWalker(GameObject* root, Avatar* avatar, PelorinController* controller, bool withHierarchy, float speed)
{
    auto* animator = static_cast<Animator*>(AddComponent(*root, Animator::kClassID, nullptr, nullptr));
    animator->SetHasTransformHierarchy(withHierarchy);
    animator->SetAvatar(avatar);
    animator->SetController(controller);
    animator->SetSpeed(speed);
    // Enabled only while a benchmark steps it (OnlyTheseAnimators).
    animator->SetEnabled(false);
    return animator;
}

Eigen::Matrix4f ToEigen(const pelorin::float4x4& m)
{
    Eigen::Matrix4f out;
    const float4 columns[4] = {m.c0, m.c1, m.c2, m.c3};
    for (int c = 0; c < 4; ++c)
        out.col(c) << columns[c].x, columns[c].y, columns[c].z, c == 3 ? 1.0f : 0.0f;
    return out;
}

struct SkinScene
{
    std::vector<Animator*> animators;
    SharedMeshData mesh{kMemDefault};
    std::vector<uint16_t> bones;
    std::vector<Matrix4x4f> output;
    // Peer: each Animator's global pose and the bind poses as Eigen matrices.
    std::vector<std::vector<Eigen::Matrix4f>> poses;
    std::vector<Eigen::Matrix4f> bindPoses;
    std::vector<Eigen::Matrix4f> peerOutput;

    SkinScene()
    {
        StartAnimatorBenchWorld();
        Avatar* avatar = NewHumanoidAvatar();
        PelorinController* controller = NewWalkController();
        for (int i = 0; i < kSkinnedMeshes; ++i)
            animators.push_back(AddWalker(NewHumanoid(false, static_cast<float>(i)), avatar, controller, false,
                                          0.5f + static_cast<float>(i) / kSkinnedMeshes));
        {
            // The poses the skinning reads: three frames, one of them the scope's own.
            OnlyTheseAnimators only(animators);
            for (int frame = 0; frame < 2; ++frame)
                StepDirectorFrame();
        }
        // Bones name the skeleton's nodes in turn; the bind poses differ per bone.
        const uint32_t nodes = static_cast<uint32_t>(HumanoidNodes().size());
        for (int b = 0; b < kSkinBones; ++b)
        {
            bones.push_back(static_cast<uint16_t>(1 + b % (nodes - 1)));
            Matrix4x4f bind = Matrix4x4f::identity;
            bind.SetTRS(Vector3f(0.01f * b, -0.02f * b, 0.03f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
                        Vector3f(1.0f, 1.0f, 1.0f));
            mesh.m_BindPose.push_back(bind);
            Eigen::Matrix4f e;
            std::memcpy(e.data(), bind.m_Data, sizeof(float) * 16);
            bindPoses.push_back(e);
        }
        output.resize(static_cast<size_t>(kSkinnedMeshes) * kSkinBones);
        peerOutput.resize(output.size());
        for (Animator* animator : animators)
        {
            const pelorin::SkeletonMatrixPose* pose = animator->GetAvatarOutput()->m_SkeletonMatrixOutput;
            std::vector<Eigen::Matrix4f> global;
            for (uint32_t n = 0; n < pose->m_Count; ++n)
                global.push_back(ToEigen(pose->m_X.Get()[n]));
            poses.push_back(std::move(global));
        }
    }
};

SkinScene& GetSkinScene()
{
    static SkinScene* scene = new SkinScene();
    return *scene;
}

void BM_Animator_SkinMatrices(benchmark::State& state)
{
    SkinScene& scene = GetSkinScene();
    for (auto _ : state)
    {
        for (int m = 0; m < kSkinnedMeshes; ++m)
        {
            AnimatorSkinJobData job{scene.animators[static_cast<size_t>(m)], scene.bones.data(), 0, kSkinBones, &scene.mesh, 0,
                                    scene.output.data() + static_cast<size_t>(m) * kSkinBones};
            ComputeAnimatorSkinMatrices(job);
        }
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedMeshes);
}
BENCHMARK(BM_Animator_SkinMatrices)->Unit(benchmark::kMicrosecond);

void BM_Animator_SkinMatricesEigen(benchmark::State& state)
{
    SkinScene& scene = GetSkinScene();
    for (auto _ : state)
    {
        for (int m = 0; m < kSkinnedMeshes; ++m)
        {
            const std::vector<Eigen::Matrix4f>& pose = scene.poses[static_cast<size_t>(m)];
            const Eigen::Matrix4f rootInverse = Eigen::Affine3f(pose[0]).inverse(Eigen::Affine).matrix();
            Eigen::Matrix4f* out = scene.peerOutput.data() + static_cast<size_t>(m) * kSkinBones;
            for (int b = 0; b < kSkinBones; ++b)
                out[b].noalias() = rootInverse * pose[scene.bones[static_cast<size_t>(b)]] * scene.bindPoses[static_cast<size_t>(b)];
        }
        benchmark::DoNotOptimize(scene.peerOutput.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedMeshes);
}
BENCHMARK(BM_Animator_SkinMatricesEigen)->Unit(benchmark::kMicrosecond);

// One director frame of 100 humanoids (retargeting, foot IK and the write to their bones) on
// the job system. No peer: the absolute time is kept for the record.
void BM_Animator_HumanoidFrame(benchmark::State& state)
{
    static std::vector<Animator*>* humanoids = nullptr;
    if (humanoids == nullptr)
    {
        GetSkinScene();
        humanoids = new std::vector<Animator*>();
        Avatar* avatar = NewHumanoidAvatar();
        PelorinController* controller = NewWalkController();
        for (int i = 0; i < kHumanoids; ++i)
            humanoids->push_back(AddWalker(NewHumanoid(true, static_cast<float>(i)), avatar, controller, true,
                                           0.5f + static_cast<float>(i) / kHumanoids));
    }
    OnlyTheseAnimators only(*humanoids);
    // The player's job system, one processor per CPU the process may use.
    for (auto _ : state)
        StepDirectorFrame();
    state.SetItemsProcessed(state.iterations() * kHumanoids);
}
BENCHMARK(BM_Animator_HumanoidFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
