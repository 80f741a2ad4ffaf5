// The Animators' frame: two steps the director calls with every Animator registered for
// them. The state-machine step evaluates each Animator's graph in a job (values, root
// motion, events), then on the main thread fires the events and applies root motion; the
// evaluate-and-write step writes the poses in jobs, then on the main thread writes the
// bound properties and tells the transforms. Scripts run only in the main-thread stages,
// with immediate destruction forbidden.

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
// One 16-byte record per Animator of a job batch.
struct AnimatorJobRecord
{
    Animator* animator;
    uint64_t reserved;
};
static_assert(sizeof(AnimatorJobRecord) == 16, "one job record is 16 bytes");

// The batch's records: on the stack while 16 * count + 15 stays below 2015 bytes (up to
// 124 Animators), from the temporary allocator beyond.
class AnimatorJobBatch
{
public:
    explicit AnimatorJobBatch(size_t capacity)
    {
        if (16 * capacity + 15 < sizeof(m_Stack))
            m_Records = reinterpret_cast<AnimatorJobRecord*>((reinterpret_cast<uintptr_t>(m_Stack) + 15) & ~uintptr_t{15});
        else
        {
            m_Heap = AllocateLabelled(sizeof(AnimatorJobRecord) * capacity, 16, kMemTempAlloc, kAllocateOptionNone,
                                      __FILE__, __LINE__);
            m_Records = static_cast<AnimatorJobRecord*>(m_Heap);
        }
    }
    ~AnimatorJobBatch()
    {
        if (m_Heap != nullptr)
            FreeLabelled(m_Heap, kMemTempAlloc);
    }
    AnimatorJobBatch(const AnimatorJobBatch&) = delete;
    AnimatorJobBatch& operator=(const AnimatorJobBatch&) = delete;

    void Add(Animator* animator) { m_Records[m_Count++] = AnimatorJobRecord{animator, 0}; }
    size_t Count() const { return m_Count; }
    Animator* At(size_t index) const { return m_Records[index].animator; }
    AnimatorJobRecord* Records() { return m_Records; }

    // Runs the function once per Animator, as jobs (waited for) or on this thread.
    void Run(JobForEachFunc function)
    {
        if (m_Count == 0)
            return;
        if (!AreAnimatorJobsEnabled() || !JobSystemExists() || m_Count == 1)
        {
            for (size_t i = 0; i < m_Count; ++i)
                function(m_Records, static_cast<unsigned>(i));
            return;
        }
        JobFence fence;
        ScheduleJobForEach(fence, function, m_Records, static_cast<int>(m_Count), nullptr);
        for (size_t i = 0; i < m_Count; ++i)
            m_Records[i].animator->GetJobFence() = fence;
        SyncFence(fence);
        for (size_t i = 0; i < m_Count; ++i)
            m_Records[i].animator->GetJobFence() = JobFence();
    }

private:
    alignas(16) unsigned char m_Stack[2015];
    AnimatorJobRecord* m_Records = nullptr;
    void* m_Heap = nullptr;
    size_t m_Count = 0;
};

void StateMachineJobEntry(void* userData, unsigned index)
{
    static_cast<AnimatorJobRecord*>(userData)[index].animator->StateMachineJob();
}

void WritePoseJobEntry(void* userData, unsigned index)
{
    static_cast<AnimatorJobRecord*>(userData)[index].animator->WritePose();
}

// Restores the setting when the stage ends.
class ForbidImmediateDestroy
{
public:
    ForbidImmediateDestroy() : m_Before(IsImmediateDestroyForbidden()) { SetImmediateDestroyForbidden(true); }
    ~ForbidImmediateDestroy() { SetImmediateDestroyForbidden(m_Before); }
    ForbidImmediateDestroy(const ForbidImmediateDestroy&) = delete;
    ForbidImmediateDestroy& operator=(const ForbidImmediateDestroy&) = delete;

private:
    bool m_Before;
};

float FrameDelta(const PlayableBinding* binding)
{
    return binding != nullptr ? static_cast<float>(binding->frame.time - binding->frame.previousTime) : 0.0f;
}

// The delta an Animator steps by: the graph's, or the unscaled one under UnscaledTime.
float AnimatorDelta(const Animator& animator, float frameDelta)
{
    if (animator.GetUpdateMode() == kAnimatorUpdateUnscaledTime && IsGameRunning())
        if (TimeManager* time = GetTimeManagerPtr())
            return static_cast<float>(time->GetUnscaledDeltaTime());
    return frameDelta;
}

Vector3f AnimatorVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

const pelorin::human::HumanPoseMask& AnimatorFullMask()
{
    static const pelorin::human::HumanPoseMask full = pelorin::human::FullHumanPoseMask();
    return full;
}

// The entry's player when it is an Animator (a final class: its class ID says so).
Animator* AnimatorOf(const DirectorBindingEntry& entry)
{
    DirectorPlayer* player = entry.player;
    return player != nullptr && player->GetCachedClassID() == Animator::kClassID ? static_cast<Animator*>(player) : nullptr;
}

void RunStateMachineStep(Animator* const* animators, size_t count, float frameDelta, bool force);
void RunEvaluateStep(Animator* const* animators, size_t count, float frameDelta, bool force);

dynamic_array<Animator*> AnimatorsOf(const dynamic_array<DirectorBindingEntry>& entries)
{
    dynamic_array<Animator*> animators(kMemTempAlloc);
    animators.reserve(entries.size());
    for (const DirectorBindingEntry& entry : entries)
        if (Animator* animator = AnimatorOf(entry))
        {
            // The entry's root is what the Animator animates.
            animator->SetBoundPlayable(entry.root);
            animators.push_back(animator);
        }
    return animators;
}

void RunStateMachineStep(Animator* const* animators, size_t count, float frameDelta, bool force)
{
    // Selection.
    dynamic_array<Animator*> kept(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        if (!force && !animator->GetEnabled())
            continue;
        animator->EnsureBound();
        if (AnimatorControllerPlayable* own = animator->GetOwnControllerPlayable())
            if (animator->GetController() != nullptr)
                own->SetSpeed(animator->GetSpeed());
        if (animator->WantsStateMachineStep(force))
            kept.push_back(animator);
    }

    // Main thread: each Animator's input for this frame.
    AnimatorJobBatch batch(kept.size());
    for (Animator* animator : kept)
    {
        const float delta = AnimatorDelta(*animator, frameDelta);
        animator->SetDeltaTime(delta);
        SyncFence(animator->GetJobFence());
        if (pelorin::AvatarMemory* memory = animator->GetAvatarMemory())
            memory->m_SkeletonPoseOutputReady = false;
        AnimatorControllerPlayable* own = animator->GetOwnControllerPlayable();
        if (force && own != nullptr)
        {
            pelorin::ControllerMemory* memory = own->GetMemory().memory;
            if (memory != nullptr && memory->m_FirstEval == pelorin::kControllerNeverEvaluated &&
                (delta != 0.0f || !animator->GetEnabled()))
                memory->m_FirstEval = pelorin::kControllerFirstEvaluation;
            own->EvaluateStateMachines(delta);
            AllocateAnimationDataInTree(own, animator->GetEvaluationConstant());
        }
        if (animator->IsBound() && animator->HasControllerBindings())
            batch.Add(animator);
    }

    batch.Run(&StateMachineJobEntry);

    {
        ForbidImmediateDestroy forbid;
        for (size_t i = 0; i < batch.Count(); ++i)
            batch.At(i)->FireAnimationEvents();
        // The behaviours' enter, exit and update messages come with the humanoid half.
    }
    for (size_t i = 0; i < batch.Count(); ++i)
    {
        Animator* animator = batch.At(i);
        animator->ApplyRootMotion();
        for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
            playable->FinishFirstEvaluation();
        // An Animator the evaluate step will pass over ends its first evaluation here, or a
        // culled one would keep running as if just bound.
        pelorin::AvatarMemory* memory = animator->GetAvatarMemory();
        if (memory != nullptr && !animator->WantsEvaluateStep(force) && AnimatorDelta(*animator, frameDelta) != 0.0f)
            memory->m_FirstEval = false;
    }
}

void RunEvaluateStep(Animator* const* animators, size_t count, float frameDelta, bool force)
{
    dynamic_array<Animator*> kept(kMemTempAlloc);
    int32_t largestLayerCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        if (!animator->WantsEvaluateStep(force))
            continue;
        largestLayerCount = std::max(largestLayerCount, animator->GetLargestLayerCount());
        if (pelorin::AvatarWorkspace* workspace = animator->GetAvatarWorkspace())
            workspace->m_PoseWritePending = true;
        kept.push_back(animator);
    }
    // The human list and its IK passes (per layer up to largestLayerCount) come with the
    // humanoid half; every kept Animator writes its pose here.
    (void)largestLayerCount;

    AnimatorJobBatch batch(kept.size());
    for (Animator* animator : kept)
        batch.Add(animator);
    batch.Run(&WritePoseJobEntry);

    ForbidImmediateDestroy forbid;
    for (Animator* animator : kept)
    {
        GameObject* go = animator->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            continue;
        animator->WriteBoundValues();
        if (pelorin::AvatarMemory* memory = animator->GetAvatarMemory())
            memory->m_FirstEval = memory->m_FirstEval && AnimatorDelta(*animator, frameDelta) == 0.0f;
    }
}
} // namespace

// ---- Director callbacks -----------------------------------------------------------------------

void Animator::StateMachineStep(const dynamic_array<DirectorBindingEntry>& entries)
{
    if (entries.empty())
        return;
    const float frameDelta = FrameDelta(entries[0].binding);
    dynamic_array<Animator*> animators = AnimatorsOf(entries);
    RunStateMachineStep(animators.data(), animators.size(), frameDelta, false);
}

void Animator::EvaluateStep(const dynamic_array<DirectorBindingEntry>& entries)
{
    if (entries.empty())
        return;
    const float frameDelta = FrameDelta(entries[0].binding);
    dynamic_array<Animator*> animators(kMemTempAlloc);
    for (const DirectorBindingEntry& entry : entries)
        if (Animator* animator = AnimatorOf(entry))
            animators.push_back(animator);
    RunEvaluateStep(animators.data(), animators.size(), frameDelta, false);
}

void Animator::UpdateAnimator(int32_t steps, bool force)
{
    Animator* self = this;
    const float frameDelta = FrameDelta(GetBinding());
    if ((steps & kAnimatorStateMachineStep) != 0)
        RunStateMachineStep(&self, 1, frameDelta, force);
    if ((steps & kAnimatorEvaluateStep) != 0)
        RunEvaluateStep(&self, 1, frameDelta, force);
}

bool Animator::WantsStateMachineStep(bool force) const
{
    (void)force;
    if (!IsBound())
        return false;
    const pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    return m_CullingMode != kAnimatorCullCompletely || (memory != nullptr && memory->m_FirstEval) || m_Visible;
}

bool Animator::WantsEvaluateStep(bool force) const
{
    if (!force && !GetEnabled())
        return false;
    return IsBound() && m_Visible;
}

// ---- Per Animator -----------------------------------------------------------------------------

void Animator::SetDeltaTime(float deltaTime)
{
    if (m_AvatarBindings.input == nullptr)
        return;
    m_AvatarBindings.input->m_DeltaTime = deltaTime;
    m_AvatarBindings.input->m_KeepPerFrameMotion = m_LinearVelocityBlending;
}

void Animator::StateMachineJob()
{
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    pelorin::AvatarInput* avatarInput = m_AvatarBindings.input;
    pelorin::AvatarOutput* avatarOutput = m_AvatarBindings.output;
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    const pelorin::AvatarConstant* avatar = m_AvatarBindings.constant;
    if (avatarInput == nullptr || avatarOutput == nullptr || memory == nullptr || avatar == nullptr)
        return;
    const pelorin::ControllerWorkspace* workspace =
        m_OwnControllerPlayable != nullptr ? m_OwnControllerPlayable->GetMemory().workspace : nullptr;
    avatarInput->m_StateMachineFlag = workspace != nullptr && workspace->stateMachineFlag;

    EvaluationInput input;
    input.avatarInput = avatarInput;
    input.additive = false;
    input.humanMask = &AnimatorFullMask();
    EvaluationOutput output;
    output.values = avatarOutput->m_Values;
    output.mask = avatarOutput->m_ValuesMask;
    output.motion = avatarOutput->m_MotionOutput;
    output.humanPose = avatarOutput->m_HumanPose;
    output.secondaryPose = avatarInput->m_SkipSecondaryPose ? nullptr : avatarOutput->m_HumanPoseSecondary;

    AnimationPlayable* root =
        m_OwnControllerPlayable != nullptr ? m_OwnControllerPlayable : AsAnimationPlayable(m_BoundPlayable);
    if (root != nullptr && output.values != nullptr && output.mask != nullptr)
    {
        AllocateAnimationDataInTree(root, m_EvaluationConstant);
        root->PrepareEvaluation(m_EvaluationConstant, &output);
        ClearEvaluationOutput(m_EvaluationConstant, input, output);
        root->ProcessAnimation(m_EvaluationConstant, input, output);
        FinishEvaluationOutput(m_EvaluationConstant, input, output);
    }
    // The humanoid's avatar transform and pivot (EvaluateAvatarX) come with the humanoid half.

    const bool human = pelorin::IsHuman(avatar);
    const bool motionCurves = m_ControllerBindings.clipSet != nullptr && m_ControllerBindings.clipSet->clipSet != nullptr &&
                              m_ControllerBindings.clipSet->clipSet->hasMotionCurves;
    const bool moves = human || pelorin::HasRootMotionNode(*avatar) || motionCurves;
    if (moves && output.motion != nullptr)
    {
        const pelorin::MotionRecord& motion = *output.motion;
        const float4 r = pelorin::math::Normalize4(memory->m_AvatarX.q);
        const float4 s = memory->m_AvatarX.s;
        const float humanScale = human ? pelorin::GetAvatarHuman(*avatar)->m_Scale : 1.0f;
        const float4 deltaT = pelorin::math::Scale(pelorin::math::Mul(motion.GetDeltaTranslation(), s), humanScale);
        m_DeltaPosition = AnimatorVector(pelorin::math::Rotate(r, deltaT));
        const float4 deltaQ = pelorin::math::Normalize4(motion.GetDeltaRotation());
        m_DeltaRotation = Quaternionf(deltaQ.x, deltaQ.y, deltaQ.z, deltaQ.w);
        const float4 velocity = pelorin::math::Scale(pelorin::math::Mul(motion.velocity, s), humanScale);
        m_Velocity = AnimatorVector(pelorin::math::Rotate(r, velocity));
        m_AngularVelocity = AnimatorVector(pelorin::math::Rotate(r, motion.angularVelocity));
        pelorin::AccumulateAvatarX(*avatar, *avatarInput, *avatarOutput, *memory, *m_AvatarBindings.workspace);
    }

    if ((m_BusyFlags & kAnimatorFiringEvents) == 0)
        if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
            bound->CollectAnimationEvents(m_PendingEvents, 1.0f);
}

void Animator::FireAnimationEvents()
{
    if (!m_FireEvents || m_BoundPlayable == nullptr || (m_BusyFlags & kAnimatorFiringEvents) != 0)
    {
        m_PendingEvents.clear();
        return;
    }
    m_BusyFlags |= kAnimatorFiringEvents;
    // Fired from a copy: a script may rebind the Animator (which empties the list).
    dynamic_array<AnimationEventWindow> pending(kMemTempAlloc);
    pending.swap(m_PendingEvents);
    const int32_t selfID = GetInstanceID();
    for (const AnimationEventWindow& window : pending)
    {
        if (ObjectCast<Animator>(LookupObjectByInstanceID(selfID, kLookupNeverLoad)) != this)
            break;
        AnimationClip* clip = ObjectCast<AnimationClip>(LookupObjectByInstanceID(window.clipInstanceID, kLookupNeverLoad));
        if (clip == nullptr)
            continue;
        // The state's information as scripts read it, and the clip's weight.
        AnimatorStateInfoRecord state;
        std::copy(window.identifiers, window.identifiers + 3, state.identifiers);
        state.normalizedTime = window.timing[0];
        state.duration = window.timing[1];
        state.speed = window.timing[3];
        state.speedModifier = window.timing[2];
        state.extraID = window.identifiers[3];
        state.infoFlag = window.flags & 1u;
        struct
        {
            int32_t clipInstanceID;
            float weight;
        } clipInfo{window.clipInstanceID, window.weight};
        clip->FireAnimationEvents(*this, &state, &clipInfo, window.effectiveSpeed < 0.0f, window.previousTime, window.time);
    }
    m_BusyFlags &= ~kAnimatorFiringEvents;
    m_PendingEvents.clear();
}

void Animator::ApplyRootMotion()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !IsBound())
        return;
    m_BusyFlags |= kAnimatorApplyingRootMotion;
    bool handled = false;
    if (go->WillHandleMessage(kOnAnimatorMove))
    {
        ForbidImmediateDestroy forbid;
        go->SendMessage(kOnAnimatorMove);
        handled = true;
    }
    // The behaviours' move message comes with the humanoid half.
    Transform* transform = static_cast<Transform*>(go->GetTransform());
    if (!handled && m_ApplyRootMotion && transform != nullptr)
    {
        ApplyBuiltinRootMotion();
        const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
        pelorin::AvatarOutput* output = m_AvatarBindings.output;
        if (bindings != nullptr && output != nullptr && output->m_Values != nullptr &&
            pelorin::RootTransformNeedsWrite(*bindings, false))
            pelorin::WriteRootTransform(*bindings, *output->m_Values, *transform, false);
    }
    if (transform != nullptr && m_AvatarBindings.memory != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        m_AvatarBindings.memory->m_AvatarX.t = float4{position.x, position.y, position.z, 0.0f};
        m_AvatarBindings.memory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
    }
    m_BusyFlags &= ~kAnimatorApplyingRootMotion;
}

void Animator::ApplyBuiltinRootMotion()
{
    GameObject* go = GetGameObjectPtr();
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    if ((m_BusyFlags & kAnimatorApplyingRootMotion) == 0 || go == nullptr || memory == nullptr)
        return;
    const float4 q = pelorin::math::Normalize4(memory->m_AvatarX.q);
    const pelorin::MotionRecord* motion = m_AvatarBindings.output != nullptr ? m_AvatarBindings.output->m_MotionOutput : nullptr;
    AnimatorBuiltinRootMotion record{m_DeltaPosition, Quaternionf(q.x, q.y, q.z, q.w),
                                     motion != nullptr ? motion->gravityWeight : 0.0f, false};
    MessagePayload payload = MessagePayload::FromPointer(&record, kOnAnimatorMoveBuiltin.parameterClassID);
    go->SendMessage(kOnAnimatorMoveBuiltin, payload);
    if (record.consumed)
        return;
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    const bool drivesRoot = bindings != nullptr && pelorin::RootTransformNeedsWrite(*bindings, false) &&
                            (bindings->rootPositionIndex != -1 || bindings->rootRotationIndex != -1);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    if (drivesRoot && m_Velocity == zero && m_AngularVelocity == zero)
        return;
    if (Transform* transform = static_cast<Transform*>(go->GetTransform()))
        transform->SetPositionAndRotation(AnimatorVector(memory->m_AvatarX.t), Quaternionf(q.x, q.y, q.z, q.w));
}

void Animator::WritePose()
{
    pelorin::AvatarWorkspace* workspace = m_AvatarBindings.workspace;
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (workspace == nullptr || !workspace->m_PoseWritePending)
        return;
    workspace->m_PoseWritePending = false;
    if (output == nullptr || output->m_Values == nullptr || bindings == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    // The root follows the root motion when it is applied; its curves do not write it.
    const bool rootByMotion = m_ApplyRootMotion && output->m_MotionOutput != nullptr;
    pelorin::WriteTransformValues(*bindings, *output->m_Values, rootByMotion ? root : nullptr);
    if (!m_HasTransformHierarchy && m_AvatarBindings.memory != nullptr)
        m_AvatarBindings.memory->m_SkeletonPoseOutputReady = true;
}

void Animator::WriteBoundValues()
{
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (output == nullptr || output->m_Values == nullptr || bindings == nullptr)
        return;
    pelorin::WriteFloatValues(*bindings, *output->m_Values);
    pelorin::WriteObjectReferenceValues(*bindings, *output->m_Values);
    if (m_HasTransformHierarchy || m_AvatarBindings.skeleton == nullptr)
    {
        pelorin::SendTransformChanges(GetAvatarRoot());
        return;
    }
    const pelorin::AvatarTransformBindings& exposed = *m_AvatarBindings.skeleton;
    for (uint32_t i = 0; i < exposed.exposedCount; ++i)
        if (Transform* transform = exposed.exposed[i].transform)
            pelorin::SendTransformChanges(*transform);
}
