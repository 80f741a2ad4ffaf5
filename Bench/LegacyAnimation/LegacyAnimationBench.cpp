// Sampling 16 weighted states of one legacy Animation over 300 bound curves (100 local
// positions, 100 local rotations, 100 float fields, each on its own child): the fast path
// (active set, masks, one normalisation per run of equal masks) against the general path
// (a normalisation per target), and the fast path against the same work written with Eigen:
// every curve evaluated into a table, the weighted sums as array expressions, the results
// stored. Read ratios, not times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <Eigen/Dense>

#include <string>
#include <vector>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Builds one shared scene of a root with an Animation and 100 child transforms, then times three
// ways of blending its 16 enabled states into the same bound targets. The scene is created on
// first use and reused by every benchmark, so setup stays outside the timed loops. The two engine
// rows call the component's own blend methods, while the Eigen row reads the component's bound
// curves and states and writes through the target addresses itself. No loop advances the state
// times, so each iteration repeats the same sampling work.
constexpr int kStates = 16;
constexpr int kTargets = 100;
constexpr float kTime = 0.4f;

void RegisterBenchTransform()
{
    Transform::RegisterClassAndHooks();
}

struct LegacyScene
{
    Animation* animation = nullptr;
    std::vector<Transform*> children;
    // Kept in state index order; the Eigen row uses the same index for its weights and for the
    // columns of its tables.
    std::vector<AnimationState*> states;

    // Class callbacks are registered before the engine classes are initialised, and the message
    // table and binding cache are set up before the first object is created. The clips are
    // complete before the Animation receives them, and the states are fetched only after that.
    LegacyScene()
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterBenchTransform, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Animation::kClassID, &RegisterAnimationClass, &Animation::InitializeClass, nullptr,
                               &Animation::CleanupClass);
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        CreateAnimationBindingCache();

        GameObject* root = CreateGameObject("root", "Transform", "Animation", nullptr);
        for (int i = 0; i < kTargets; ++i)
        {
            // The name doubles as the curve path: part7 here is what the clips address as "part7",
            // so both loops must build the string the same way.
            GameObject* child = CreateGameObject(("part" + std::to_string(i)).c_str(), "Transform", nullptr);
            Transform* transform = static_cast<Transform*>(child->GetTransform());
            transform->SetParent(static_cast<Transform*>(root->GetTransform()), false);
            children.push_back(transform);
        }
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        for (int s = 0; s < kStates; ++s)
        {
            auto* clip = static_cast<AnimationClip*>(
                CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // Counting from 10 gives clip10 to clip25, distinct names of equal length whose
            // alphabetical order is also their numeric order.
            clip->SetName(("clip" + std::to_string(10 + s)).c_str());
            clip->SetLegacy(true);
            clip->SetWrapMode(kAnimationWrapLoop);
            for (int i = 0; i < kTargets; ++i)
            {
                const std::string path = "part" + std::to_string(i);
                // Varies the keys by clip and by target, from 0 up to 1.14 for state 15 and target
                // 99; state 3 and target 20 give 0.23.
                const float f = static_cast<float>(s + i) * 0.01f;
                ClipVector3Curve position;
                position.path = path.c_str();
                position.curve.GetKeys().push_back(Vector3Keyframe(0.0f, Vector3f(f, 0, 0)));
                position.curve.GetKeys().push_back(Vector3Keyframe(1.0f, Vector3f(f, 1, 2)));
                clip->GetPositionCurves().push_back(position);
                ClipQuaternionCurve rotation;
                rotation.path = path.c_str();
                rotation.curve.GetKeys().push_back(QuaternionKeyframe(0.0f, Quaternionf(0, 0, 0, 1)));
                // The raw components are not of unit length, so they are normalised before they
                // become a rotation key.
                rotation.curve.GetKeys().push_back(
                    QuaternionKeyframe(1.0f, NormalizeSafe(Quaternionf(f, 0.2f, 0.1f, 1.0f))));
                clip->GetRotationCurves().push_back(rotation);
                ClipFloatCurve scale;
                scale.path = path.c_str();
                // A float curve names its class and attribute besides the path, since the path
                // alone only picks the child.
                scale.classID = Transform::kClassID;
                scale.attribute = "m_LocalScale.x";
                scale.curve.GetKeys().push_back(Keyframe(0.0f, 1.0f));
                scale.curve.GetKeys().push_back(Keyframe(1.0f, 1.0f + f));
                clip->GetFloatCurves().push_back(scale);
            }
            clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
        animation = root->QueryComponent<Animation>();
        animation->SetClips(clips);
        for (int s = 0; s < kStates; ++s)
        {
            AnimationState* state = animation->GetStateAtIndex(s);
            state->SetEnabled(true);
            // Weights run from 0.05 to 0.20 and add up to about 2.0, so a blend has to normalise
            // them: state 0 ends up with about 0.025 and state 15 with about 0.1.
            state->SetWeight(0.05f + 0.01f * static_cast<float>(s));
            state->SetTime(kTime);
            states.push_back(state);
        }
        animation->ApplyStates();
    }
};

// The function-local static runs the process-wide class registration once, whichever benchmark
// comes first.
LegacyScene& Scene()
{
    static LegacyScene scene;
    return scene;
}

void BM_LegacySample_FastPath(benchmark::State& state)
{
    Animation& animation = *Scene().animation;
    for (auto _ : state)
    {
        // Collecting the active states is inside the loop, so its cost counts towards this row,
        // and it comes before the blend that works on them.
        animation.CollectActiveStates();
        animation.BlendActiveStates();
        benchmark::ClobberMemory();
    }
    // An item is one blended target, 300 per iteration, not one curve evaluation; the 16 states
    // behind each target are not multiplied in.
    state.SetItemsProcessed(state.iterations() * kTargets * 3);
}
BENCHMARK(BM_LegacySample_FastPath);

void BM_LegacySample_GeneralPath(benchmark::State& state)
{
    Animation& animation = *Scene().animation;
    for (auto _ : state)
    {
        animation.BlendAllStates();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTargets * 3);
}
BENCHMARK(BM_LegacySample_GeneralPath);

// The same curves evaluated into tables, then the normalised weighted sums as Eigen array
// expressions (rotations summed with their signs aligned to the first state's, then
// normalised), the results stored in the same targets.
void BM_LegacySample_Eigen(benchmark::State& state)
{
    LegacyScene& scene = Scene();
    const dynamic_array<LegacyBoundCurve>& bound = scene.animation->GetBoundCurves();
    Eigen::ArrayXf weights(kStates);
    float total = 0.0f;
    for (int s = 0; s < kStates; ++s)
        total += scene.states[s]->GetWeight();
    // Normalised once ahead of the loop, which holds because nothing changes the weights while it
    // runs.
    for (int s = 0; s < kStates; ++s)
        weights[s] = scene.states[s]->GetWeight() / total;
    Eigen::Array<float, 3, kStates> positions;
    Eigen::Array<float, 4, kStates> rotations;
    Eigen::Array<float, 1, kStates> floats;
    for (auto _ : state)
    {
        // The index j selects both the bound target and the matching curve in each state's list.
        // Every clip animates the same 300 targets, so each state has a curve to evaluate for each
        // one.
        for (size_t j = 0; j < bound.size(); ++j)
        {
            const LegacyBoundCurve& target = bound[j];
            if (target.Kind() == kLegacyPosition)
            {
                for (int s = 0; s < kStates; ++s)
                {
                    // The cast is unchecked; the Kind test above is what selects the curve type.
                    const Vector3f v = static_cast<Vector3Curve*>(scene.states[s]->GetCurves()[j])
                                           ->EvaluateClamp(scene.states[s]->GetWrappedTime());
                    positions.col(s) << v.x, v.y, v.z;
                }
                // The weights are a column, so they are transposed to scale each component's row
                // across the 16 states; the row sums then leave one x, y and z.
                const Eigen::Array3f sum = (positions.rowwise() * weights.transpose()).rowwise().sum();
                *static_cast<Vector3f*>(target.targetAddress) = Vector3f(sum[0], sum[1], sum[2]);
            }
            else if (target.Kind() == kLegacyRotation)
            {
                for (int s = 0; s < kStates; ++s)
                {
                    const Quaternionf q = static_cast<QuaternionCurve*>(scene.states[s]->GetCurves()[j])
                                              ->EvaluateClamp(scene.states[s]->GetWrappedTime());
                    rotations.col(s) << q.x, q.y, q.z, q.w;
                }
                // A quaternion and its negation are the same rotation, so summing opposite signs
                // would cancel. Each column is dotted with state 0's: a result of -0.9 gives a
                // sign of -1 and flips that state, while zero or more keeps it.
                const Eigen::Array<float, 1, kStates> signs =
                    ((rotations.colwise() * rotations.col(0)).colwise().sum() < 0.0f).select(-1.0f, Eigen::Array<float, 1, kStates>::Ones());
                Eigen::Array4f sum = (rotations.rowwise() * (weights.transpose() * signs)).rowwise().sum();
                // A weighted sum of differing unit quaternions is shorter than one, so it is
                // scaled back to unit length before being stored.
                sum /= std::sqrt((sum * sum).sum());
                *static_cast<Quaternionf*>(target.targetAddress) = Quaternionf(sum[0], sum[1], sum[2], sum[3]);
            }
            else if (target.Kind() == kLegacyFloat)
            {
                for (int s = 0; s < kStates; ++s)
                    floats[s] = static_cast<AnimationCurve*>(scene.states[s]->GetCurves()[j])
                                    ->EvaluateClamp(scene.states[s]->GetWrappedTime());
                *static_cast<float*>(target.targetAddress) = (floats * weights.transpose()).sum();
            }
        }
        // Makes the compiler treat the stores through the target addresses as observed, so they
        // are not dropped as dead work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTargets * 3);
}
BENCHMARK(BM_LegacySample_Eigen);
} // namespace

TALVO_BENCHMARK_MAIN();
