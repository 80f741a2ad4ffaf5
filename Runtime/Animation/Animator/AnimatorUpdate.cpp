// The Animators' frame: two steps the director calls with every Animator registered for
// them. The state-machine step evaluates each Animator's graph in a job (values, root
// motion, events), then on the main thread fires the events and applies root motion; the
// evaluate-and-write step writes the poses in jobs, then on the main thread writes the
// bound properties and tells the transforms. Scripts run only in the main-thread stages,
// with immediate destruction forbidden.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/StateMachineBehaviours.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/AvatarEvaluation.h"
#include "Runtime/Animation/Pelorin/HumanIK.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/JobTypes.h"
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
    // The job entry points get the whole record array as user data and the record's index, so a
    // record must stay in place until the batch's jobs have finished.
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
        // The 15 extra bytes leave room to round the address up to a multiple of 16. 124 Animators
        // need 16 * 124 + 15 = 1999 bytes and stay on the stack; 125 need exactly 2015, which is
        // not below the limit, and go to the allocator.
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
        // Only the allocator path sets m_Heap; records on the stack buffer end with the object
        // itself.
        if (m_Heap != nullptr)
            FreeLabelled(m_Heap, kMemTempAlloc);
    }
    // A copy would free the same block twice, or keep a record pointer into the other object's
    // stack buffer.
    AnimatorJobBatch(const AnimatorJobBatch&) = delete;
    AnimatorJobBatch& operator=(const AnimatorJobBatch&) = delete;

    // There is no check against the capacity. Callers size the batch from the same list they add
    // from, and add each entry at most once, so the records cannot run out.
    void Add(Animator* animator) { m_Records[m_Count++] = AnimatorJobRecord{animator, 0}; }
    size_t Count() const { return m_Count; }
    Animator* At(size_t index) const { return m_Records[index].animator; }
    AnimatorJobRecord* Records() { return m_Records; }

    // Runs the function once per Animator, as jobs (waited for) or on this thread. Each
    // job takes a run of neighbouring Animators: one job per Animator spent more on
    // scheduling, waking workers and taking jobs than an Animator's own work costs.
    void Run(JobForEachFunc function)
    {
        if (m_Count == 0)
            return;
        // A lone Animator gains nothing from being scheduled. On this path the Animators' job
        // fences are left as they are, because the work is done before Run returns.
        if (!AreAnimatorJobsEnabled() || !JobSystemExists() || m_Count == 1)
        {
            for (size_t i = 0; i < m_Count; ++i)
                function(m_Records, static_cast<unsigned>(i));
            return;
        }
        // About eight jobs per thread, so that a thread that starts late or is held up
        // leaves its share to the others, but at least two Animators in each.
        BlockRange ranges[kMaxAnimatorJobs];
        const int count = static_cast<int>(m_Count);
        // The calling thread counts as one more, since it takes jobs while it waits.
        const int threads = GetJobQueueThreadCount() + 1;
        // The smallest of three limits wins. With 8 threads, 100 Animators give min(128, 64, 50) =
        // 50 jobs, while 1000 give min(128, 64, 500) = 64. The division rounds up, so 5 Animators
        // ask for 3 jobs.
        const int wanted = std::min({kMaxAnimatorJobs, 8 * threads, (count + kMinAnimatorsPerJob - 1) / kMinAnimatorsPerJob});
        const int jobs = ConfigureBlockRanges(ranges, count, std::max(1, wanted));
        // The jobs work through pointers to this local and to the ranges array, so Run must not
        // return before the fence is synced.
        BlockRangeJobs work{function, m_Records, ranges};
        JobFence fence;
        // Waited for right below, running jobs meanwhile: one worker fewer is woken.
        ScheduleJobForEach(fence, &RunBlockRangeJob, &work, jobs, nullptr, kJobFlagCallerWaits);
        // Each Animator carries the batch's fence while the jobs are in flight, so that code which
        // syncs on an Animator's fence before touching its records waits for the whole batch.
        for (size_t i = 0; i < m_Count; ++i)
            m_Records[i].animator->GetJobFence() = fence;
        SyncFence(fence);
        // The work is finished, so the Animators go back to an empty fence and later syncs have
        // nothing left to wait for.
        for (size_t i = 0; i < m_Count; ++i)
            m_Records[i].animator->GetJobFence() = JobFence();
    }

private:
    // Also the length of the range array on Run's stack, so the job count must stay within it.
    static constexpr int kMaxAnimatorJobs = 128;
    static constexpr int kMinAnimatorsPerJob = 2;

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

// First run of a humanoid in the evaluate step: retargets the pose, then does IK and writes.
void HumanPoseJobEntry(void* userData, unsigned index)
{
    static_cast<AnimatorJobRecord*>(userData)[index].animator->HumanPoseJob(true);
}

// Repeat run after an IK pass: the retargeted pose is kept, and only IK and the write are done
// again, for the Animators whose flags ask for it.
void HumanIKJobEntry(void* userData, unsigned index)
{
    static_cast<AnimatorJobRecord*>(userData)[index].animator->HumanPoseJob(false);
}

// The message bits the state-machine step delivers after its jobs.
constexpr int32_t kStateStepMessages = pelorin::kMessageStateEnter | pelorin::kMessageStateExit | pelorin::kMessageStateUpdate;

// Restores the setting when the stage ends.
class ForbidImmediateDestroy
{
public:
    // Keeping the earlier setting lets the guards nest. IKPass opens one inside the evaluate
    // step's own, and leaving the inner one must not lift the outer ban.
    ForbidImmediateDestroy() : m_Before(IsImmediateDestroyForbidden()) { SetImmediateDestroyForbidden(true); }
    ~ForbidImmediateDestroy() { SetImmediateDestroyForbidden(m_Before); }
    ForbidImmediateDestroy(const ForbidImmediateDestroy&) = delete;
    ForbidImmediateDestroy& operator=(const ForbidImmediateDestroy&) = delete;

private:
    bool m_Before;
};

float FrameDelta(const PlayableBinding* binding)
{
    // Without a binding the step is 0, so an update by hand outside a graph evaluates the current
    // moment without advancing it.
    return binding != nullptr ? static_cast<float>(binding->frame.time - binding->frame.previousTime) : 0.0f;
}

// The delta an Animator steps by: the graph's, or the unscaled one under UnscaledTime.
float AnimatorDelta(const Animator& animator, float frameDelta)
{
    // Unscaled time counts only while the game runs and a time manager exists; otherwise the
    // Animator falls back to the graph's delta.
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
    // Built on first use and then shared. Jobs on several threads may get here at once, which the
    // language's one-time initialisation of local statics covers, and the evaluation input can
    // keep a pointer to it.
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

// Besides filtering the entries down to Animators, this connects each one to its root playable.
// The evaluate step makes its list without doing so, and therefore relies on the state-machine
// step for the connection.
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

// Works in stages over the whole list: select and bind, feed the inputs, run the jobs, fire all
// events and behaviour messages, then apply all root motion. No Animator of the list is moved by
// its root motion here until the events of all have been fired.
void RunStateMachineStep(Animator* const* animators, size_t count, float frameDelta, bool force)
{
    // Selection.
    dynamic_array<Animator*> kept(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        if (!force && !animator->GetEnabled())
            continue;
        // Binding has to come before the WantsStateMachineStep test, which turns down an unbound
        // Animator.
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
        float delta = AnimatorDelta(*animator, frameDelta);
        // In playback this call also restores the recorded memory and replaces the delta in the
        // input, which is why the delta is read back from there afterwards.
        animator->SetDeltaTime(delta);
        // In playback the recorder gave the step.
        if (animator->IsPlayingBack() && animator->GetAvatarInput() != nullptr)
            delta = animator->GetAvatarInput()->m_DeltaTime;
        // Work still running on this Animator must end before its memory is changed below.
        SyncFence(animator->GetJobFence());
        // The pose of the last frame no longer counts as current. WritePose sets the flag again
        // once it has written an optimised hierarchy.
        if (pelorin::AvatarMemory* memory = animator->GetAvatarMemory())
            memory->m_SkeletonPoseOutputReady = false;
        AnimatorControllerPlayable* own = animator->GetOwnControllerPlayable();
        // Forced, or the recorder plays back (the graph's own evaluation leaves the memory
        // alone then): the Animator evaluates its state machines itself.
        if ((force || animator->IsPlayingBack()) && own != nullptr)
        {
            // A controller that has not been evaluated enters its first evaluation only when time
            // moves or the Animator is disabled. A forced update with a delta of 0 on an enabled
            // Animator leaves it waiting for a real step.
            pelorin::ControllerMemory* memory = own->GetMemory().memory;
            if (memory != nullptr && memory->m_FirstEval == pelorin::kControllerNeverEvaluated &&
                (delta != 0.0f || !animator->GetEnabled()))
                memory->m_FirstEval = pelorin::kControllerFirstEvaluation;
            own->EvaluateStateMachines(delta);
            AllocateAnimationDataInTree(own, animator->GetEvaluationConstant());
        }
        // The test is repeated here because binding state matters to the job. An Animator without
        // controller bindings gets no job, and so no events, messages or root motion from this
        // step.
        if (animator->IsBound() && animator->HasControllerBindings())
            batch.Add(animator);
    }

    batch.Run(&StateMachineJobEntry);

    {
        // Events and behaviour messages run scripts, while the batch holds plain pointers to the
        // Animators. The ban on immediate destruction covers this loop; ApplyRootMotion sets its
        // own around its messages.
        ForbidImmediateDestroy forbid;
        for (size_t i = 0; i < batch.Count(); ++i)
        {
            Animator* animator = batch.At(i);
            animator->FireAnimationEvents();
            SendStateMachineBehaviourMessages(*animator, kStateStepMessages);
        }
    }
    for (size_t i = 0; i < batch.Count(); ++i)
    {
        Animator* animator = batch.At(i);
        animator->ApplyRootMotion();
        // Every controller playable ends its first evaluation, not just the Animator's own, and
        // only after the messages and root motion of that evaluation have been handled.
        for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
            playable->FinishFirstEvaluation();
        // An Animator the evaluate step will pass over ends its first evaluation here, or a
        // culled one would keep running as if just bound.
        pelorin::AvatarMemory* memory = animator->GetAvatarMemory();
        // WantsStateMachineStep lets a completely culled, invisible Animator through while this
        // flag is set, so it must be cleared even when no pose will be written. A delta of 0 keeps
        // it set, as that frame has not advanced anything.
        if (memory != nullptr && !animator->WantsEvaluateStep(force) && AnimatorDelta(*animator, frameDelta) != 0.0f)
            memory->m_FirstEval = false;
    }
}

// Whether layer `layer` of some controller of the Animator runs an IK pass.
bool LayerWantsIKPass(const Animator& animator, int32_t layer)
{
    // One controller asking for the pass is enough. Controllers with fewer layers are passed over,
    // and the unsigned comparison also rejects a negative layer.
    for (const AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
    {
        const pelorin::ControllerConstant* constant = playable->GetMemory().constant;
        if (playable->GetController() == nullptr || constant == nullptr || static_cast<uint32_t>(layer) >= constant->m_LayerCount)
            continue;
        const pelorin::LayerConstant* record = pelorin::GetLayerConstant(*constant, static_cast<uint32_t>(layer));
        if (record != nullptr && record->ikPass)
            return true;
    }
    return false;
}

// Humanoids are written first by their own batch and again after each IK pass they take part in;
// the last batch then covers everybody else. Bound properties follow on the main thread, when no
// pose job is left running.
void RunEvaluateStep(Animator* const* animators, size_t count, float frameDelta, bool force)
{
    dynamic_array<Animator*> kept(kMemTempAlloc);
    dynamic_array<Animator*> humans(kMemTempAlloc);
    int32_t largestLayerCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        if (!animator->WantsEvaluateStep(force))
            continue;
        // Taken over all kept Animators, humanoid or not, this only bounds the loop over the IK
        // layers. Layers an Animator lacks are turned down by LayerWantsIKPass.
        largestLayerCount = std::max(largestLayerCount, animator->GetLargestLayerCount());
        if (pelorin::AvatarWorkspace* workspace = animator->GetAvatarWorkspace())
        {
            if (animator->IsHumanoid())
            {
                // The first flag is handed to ApplyHumanIK, the second decides whether IK and the
                // skeleton write run at all. Both are set for the first run; an IK pass later
                // clears the first and sets the second as needed.
                workspace->m_UpdateFlag0 = true;
                workspace->m_UpdateFlag1 = true;
                humans.push_back(animator);
            }
            // WritePose writes only while this is set and clears it as it starts, so each request
            // gives at most one write.
            workspace->m_PoseWritePending = true;
        }
        kept.push_back(animator);
    }

    // Humanoids: retargeting, IK and the avatar pose, then their write.
    AnimatorJobBatch humanBatch(humans.size());
    for (Animator* animator : humans)
        humanBatch.Add(animator);
    // Runs before the IK passes, so scripts called there find the retargeted pose of this frame
    // already written.
    humanBatch.Run(&HumanPoseJobEntry);

    // IK passes, for the layers that ask for one; scripts adjust the goals on the main thread.
    ForbidImmediateDestroy forbidDuringPasses;
    // Layers go in ascending order, each with its scripts on the main thread and then its jobs, so
    // a later layer's pass starts from the pose the earlier one left.
    for (int32_t layer = 0; layer < largestLayerCount && !humans.empty(); ++layer)
    {
        bool any = false;
        for (Animator* animator : humans)
        {
            pelorin::AvatarWorkspace* workspace = animator->GetAvatarWorkspace();
            if (workspace == nullptr)
                continue;
            const bool pass = LayerWantsIKPass(*animator, layer);
            if (pass)
                animator->IKPass(layer);
            // The pass may have unbound the Animator: its records are read again.
            workspace = animator->GetAvatarWorkspace();
            if (workspace == nullptr)
                continue;
            // The batch holds every humanoid, including those without a pass on this layer. If A
            // has one and B has none, B's flags are all false and its job neither solves IK nor
            // writes. They are set afresh for each layer, so no request carries over.
            workspace->m_UpdateFlag0 = false;
            workspace->m_UpdateFlag1 = pass;
            workspace->m_PoseWritePending = pass;
            any = any || pass;
        }
        if (any)
            humanBatch.Run(&HumanIKJobEntry);
    }

    // Humanoids are in this batch too, but their own jobs have already taken the write request, so
    // WritePose returns at once for them. The Animators left to write are the non-humanoid ones.
    AnimatorJobBatch batch(kept.size());
    for (Animator* animator : kept)
        batch.Add(animator);
    batch.Run(&WritePoseJobEntry);

    ForbidImmediateDestroy forbid;
    for (Animator* animator : kept)
    {
        GameObject* go = animator->GetGameObjectPtr();
        // An inactive object gets no property writes and no recorded frame, and its first
        // evaluation stays open until a frame in which it is active.
        if (go == nullptr || !go->IsActive())
            continue;
        animator->WriteBoundValues();
        animator->RecordFrame();
        // The flag can only go from true to false here, and a frame with a delta of 0 does not use
        // up the first evaluation.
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
    // The first entry's binding gives the frame delta for the whole list; the emptiness test above
    // must come first for that reason.
    const float frameDelta = FrameDelta(entries[0].binding);
    dynamic_array<Animator*> animators = AnimatorsOf(entries);
    RunStateMachineStep(animators.data(), animators.size(), frameDelta, false);
}

void Animator::EvaluateStep(const dynamic_array<DirectorBindingEntry>& entries)
{
    if (entries.empty())
        return;
    const float frameDelta = FrameDelta(entries[0].binding);
    // The Animators keep the bound playable the state-machine step gave them.
    dynamic_array<Animator*> animators(kMemTempAlloc);
    for (const DirectorBindingEntry& entry : entries)
        if (Animator* animator = AnimatorOf(entry))
            animators.push_back(animator);
    RunEvaluateStep(animators.data(), animators.size(), frameDelta, false);
}

// Updates this one Animator through the same two steps as the director. The bits in steps choose
// which of them run, and the state machine goes first because the pose is written from the values
// it produces. Force lets a disabled Animator through, but not an unbound or, for the evaluate
// step, an invisible one.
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
    // Complete culling stops the state machines of an invisible Animator, except for the first
    // evaluation after binding. Under the other modes they run whether it is seen or not.
    return m_CullingMode != kAnimatorCullCompletely || (memory != nullptr && memory->m_FirstEval) || m_Visible;
}

bool Animator::WantsEvaluateStep(bool force) const
{
    if (!force && !GetEnabled())
        return false;
    // Visibility counts here whatever the culling mode, so an invisible Animator may advance its
    // state machines without writing a pose.
    return IsBound() && m_Visible;
}

// ---- Per Animator -----------------------------------------------------------------------------

void Animator::SetDeltaTime(float deltaTime)
{
    if (m_AvatarBindings.input == nullptr)
        return;
    if (IsPlayingBack())
    {
        // The recorder supplies the step: the frame at the requested time and what is left.
        PlaybackStep(deltaTime);
        // The leftover is taken once and reset, so it cannot be applied again in a later frame.
        deltaTime = m_RecorderDelta;
        m_RecorderDelta = 0.0f;
        if (m_AvatarBindings.input == nullptr)
            return;
    }
    m_AvatarBindings.input->m_DeltaTime = deltaTime;
    m_AvatarBindings.input->m_KeepPerFrameMotion = m_LinearVelocityBlending;
}

// Restores the nearest recorded frame and leaves the remaining time in m_RecorderDelta, undivided
// by no means but by the speed: with the cursor at 2.0, a delta of 0.1 and a speed of 0.5, the
// requested time is 2.05. A frame recorded at 2.0 leaves 0.05 / 0.5 = 0.1, which the speed scales
// back to 0.05.
void Animator::PlaybackStep(float deltaTime)
{
    // The speed's sign says which way the recording runs.
    const float requested = m_Recorder.CursorTime() + deltaTime * m_Speed;
    const AvatarPlayback::Frame* frame = m_Recorder.FindFrame(requested);
    // Without a usable frame nothing is restored: the live memory stays as it was, with no
    // leftover step and the playback time at 0.
    if (frame == nullptr || frame->avatar == nullptr)
    {
        m_RecorderDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    pelorin::memory::Allocator& allocator = m_RuntimeAllocator;
    // The records are about to be replaced or overwritten, so jobs that may still use them have to
    // finish first.
    SyncFence(m_JobFence);
    // From the first playback on, the live records are single blocks the images go into.
    if (!m_AvatarMemoryIsImage && m_AvatarBindings.memory != nullptr)
    {
        pelorin::AvatarMemory* block = MakeAvatarMemoryImage(*m_AvatarBindings.memory, allocator);
        // If the image cannot be made, the old memory is kept and the flag stays false; the branch
        // below then tries again with the recorded frame itself.
        if (block != nullptr)
        {
            pelorin::DestroyAvatarMemory(m_AvatarBindings.memory, allocator);
            m_AvatarBindings.memory = block;
            m_AvatarMemoryIsImage = true;
        }
    }
    if (m_OwnControllerPlayable != nullptr)
        m_OwnControllerPlayable->MakeMemoryContiguous();

    m_PlaybackTime = requested;
    if (m_AvatarBindings.memory != nullptr && m_AvatarMemoryIsImage)
    {
        // Every image has the record's size, so it is written in place.
        std::memcpy(static_cast<void*>(m_AvatarBindings.memory), frame->avatar, sizeof(pelorin::AvatarMemory));
    }
    else
    {
        pelorin::DestroyAvatarMemory(m_AvatarBindings.memory, allocator);
        m_AvatarBindings.memory = MakeAvatarMemoryImage(*frame->avatar, allocator);
        m_AvatarMemoryIsImage = m_AvatarBindings.memory != nullptr;
        // With no memory left to evaluate into, the playback gives up with a zero step, and the
        // code that uses the memory passes this Animator over by its null tests.
        if (m_AvatarBindings.memory == nullptr)
        {
            m_RecorderDelta = 0.0f;
            m_PlaybackTime = 0.0f;
            return;
        }
    }
    // The recorded frame lies before the requested time: the evaluation covers the rest,
    // in the recording's direction whatever the speed's sign.
    m_RecorderDelta = m_Speed != 0.0f ? (requested - frame->time) / m_Speed : 0.0f;
    // The controller's recorded state goes with the avatar's. A frame that holds no controller
    // record leaves the live controller memory untouched.
    if (m_OwnControllerPlayable != nullptr && frame->controller != nullptr)
        m_OwnControllerPlayable->SetRecordedMemory(*frame->controller);
}

void Animator::RecordFrame()
{
    // Frames played backwards are not recorded, so the steps handed to the recorder do not turn
    // negative through the speed.
    if (m_RecorderMode != kRecorderRecord || m_Speed < 0.0f || m_AvatarBindings.memory == nullptr)
        return;
    const float deltaTime = m_AvatarBindings.input != nullptr ? m_AvatarBindings.input->m_DeltaTime : 0.0f;
    const AnimatorControllerPlayable::Memory* records =
        m_OwnControllerPlayable != nullptr ? &m_OwnControllerPlayable->GetMemory() : nullptr;
    // The recorded step is scaled by the speed: a delta of 0.02 at speed 2 is stored as 0.04.
    m_Recorder.RecordFrame(*m_AvatarBindings.memory, records != nullptr ? records->memory : nullptr,
                           records != nullptr ? records->constant : nullptr, deltaTime * m_Speed, GetInstanceID());
}

// Runs on a worker, or inline for a small batch. It evaluates the playable graph into the avatar's
// output buffers, works out this frame's root motion and advances the avatar transform in memory.
// Nothing here touches the scene's Transform; ApplyRootMotion does that later on the main thread.
void Animator::StateMachineJob()
{
    // Cleared before any early return, so an Animator that cannot evaluate reports no motion
    // rather than that of its last frame.
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    pelorin::AvatarInput* avatarInput = m_AvatarBindings.input;
    pelorin::AvatarOutput* avatarOutput = m_AvatarBindings.output;
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    pelorin::AvatarWorkspace* avatarWorkspace = m_AvatarBindings.workspace;
    const pelorin::AvatarConstant* avatar = m_AvatarBindings.constant;
    if (avatarInput == nullptr || avatarOutput == nullptr || memory == nullptr || avatar == nullptr ||
        avatarWorkspace == nullptr)
        return;
    const pelorin::ControllerWorkspace* workspace =
        m_OwnControllerPlayable != nullptr ? m_OwnControllerPlayable->GetMemory().workspace : nullptr;
    avatarInput->m_StateMachineFlag = workspace != nullptr && workspace->stateMachineFlag;

    EvaluationInput input;
    input.avatarInput = avatarInput;
    input.additive = false;
    input.humanMask = &AnimatorFullMask();
    EvaluationOutput output;
    // The output holds pointers to the avatar's own buffers, so the graph's results are in place
    // for the avatar evaluation without a further copy.
    output.values = avatarOutput->m_Values;
    output.mask = avatarOutput->m_ValuesMask;
    output.motion = avatarOutput->m_MotionOutput;
    output.humanPose = avatarOutput->m_HumanPose;
    output.secondaryPose = avatarInput->m_SkipSecondaryPose ? nullptr : avatarOutput->m_HumanPoseSecondary;

    // The Animator's own controller playable is preferred; the graph's bound root is evaluated
    // only when there is none.
    AnimationPlayable* root =
        m_OwnControllerPlayable != nullptr ? m_OwnControllerPlayable : AsAnimationPlayable(m_BoundPlayable);
    if (root != nullptr && output.values != nullptr && output.mask != nullptr)
    {
        // The order matters: the nodes need their buffers before they are prepared, and the output
        // is cleared just before the tree writes into it. FinishEvaluationOutput then closes what
        // the whole tree has written.
        AllocateAnimationDataInTree(root, m_EvaluationConstant);
        root->PrepareEvaluation(m_EvaluationConstant, &output);
        ClearEvaluationOutput(m_EvaluationConstant, input, output);
        root->ProcessAnimation(m_EvaluationConstant, input, output);
        FinishEvaluationOutput(m_EvaluationConstant, input, output);
    }
    pelorin::EvaluateAvatarX(*avatar, *avatarInput, *memory, *avatarWorkspace, *avatarOutput);

    const pelorin::human::Human* human = pelorin::GetAvatarHuman(*avatar);
    const bool motionCurves = m_ControllerBindings.clipSet != nullptr && m_ControllerBindings.clipSet->clipSet != nullptr &&
                              m_ControllerBindings.clipSet->clipSet->hasMotionCurves;
    // Root motion needs a source: a human, a root motion node or clips with motion curves. Without
    // one the deltas stay zero and the avatar transform is not advanced.
    const bool moves = human != nullptr || pelorin::HasRootMotionNode(*avatar) || motionCurves;
    if (moves && output.motion != nullptr)
    {
        const float humanScale = human != nullptr ? human->m_Scale : 1.0f;
        // This changes the motion record itself, so it has to come before the deltas are read from
        // it below.
        if (human != nullptr && output.humanPose != nullptr)
            MatchTargetStep(*output.humanPose);
        const pelorin::MotionRecord& motion = *output.motion;
        const float4 r = pelorin::math::Normalize4(memory->m_AvatarX.q);
        const float4 s = memory->m_AvatarX.s;
        // Motion is stored without the avatar's scale or the human's. A delta of 0.1 under a scale
        // of 2 and a human scale of 0.9 becomes 0.18, which is then turned by the avatar's
        // rotation into world space.
        const float4 deltaT = pelorin::math::Scale(pelorin::math::Mul(motion.GetDeltaTranslation(), s), humanScale);
        m_DeltaPosition = AnimatorVector(pelorin::math::Rotate(r, deltaT));
        // Unlike the translation and the velocities, the delta rotation is not turned by the
        // avatar's rotation.
        const float4 deltaQ = pelorin::math::Normalize4(motion.GetDeltaRotation());
        m_DeltaRotation = Quaternionf(deltaQ.x, deltaQ.y, deltaQ.z, deltaQ.w);
        const float4 velocity = pelorin::math::Scale(pelorin::math::Mul(motion.velocity, s), humanScale);
        m_Velocity = AnimatorVector(pelorin::math::Rotate(r, velocity));
        m_AngularVelocity = AnimatorVector(pelorin::math::Rotate(r, motion.angularVelocity));
        // Advances the avatar transform in memory. It must follow the conversions above, which use
        // the rotation from before this step.
        pelorin::AccumulateAvatarX(*avatar, *avatarInput, *avatarOutput, *memory, *avatarWorkspace);
    }
    if (human != nullptr && output.humanPose != nullptr)
    {
        // The body and the pivot after this frame, in world space.
        const xform& x = memory->m_AvatarX;
        const float4 r = pelorin::math::Normalize4(x.q);
        const xform& body = output.humanPose->m_RootX;
        // The body is stored relative to the avatar and in human units. A body height of 1.0 with
        // a human scale of 0.9 and an avatar scale of 2 is 1.8; with the avatar at height 5 it
        // ends at 6.8.
        const float4 bodyT = pelorin::math::Mul(pelorin::math::Scale(body.t, human->m_Scale), x.s);
        m_BodyPosition = AnimatorVector(pelorin::math::Add(x.t, pelorin::math::Rotate(r, bodyT)));
        const float4 bodyQ = pelorin::math::Normalize4(pelorin::math::QuatMul(r, body.q));
        m_BodyRotation = Quaternionf(bodyQ.x, bodyQ.y, bodyQ.z, bodyQ.w);
        const float4 pivot = pelorin::math::Mul(pelorin::math::Scale(memory->m_Pivot, human->m_Scale), x.s);
        m_Pivot = AnimatorVector(pelorin::math::Add(x.t, pelorin::math::Rotate(r, pivot)));
    }

    // A script called from an event may update this Animator again. That inner evaluation collects
    // no events, so it does not feed the list being fired.
    if ((m_BusyFlags & kAnimatorFiringEvents) == 0)
        if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
            bound->CollectAnimationEvents(m_PendingEvents, 1.0f);
}

// Bends this frame's root motion so that the chosen body part reaches the requested place by the
// end of the window. It edits only the motion record, from which StateMachineJob then takes its
// deltas. Times are the state's normalized time.
void Animator::MatchTargetStep(const HumanPose& pose)
{
    AnimatorMatchTarget& request = m_MatchTarget;
    // A negative start time means that no match is requested.
    if (request.startTime < 0.0f)
        return;
    const pelorin::human::Human* human = pelorin::GetAvatarHuman(*m_AvatarBindings.constant);
    pelorin::MotionRecord* motion = m_AvatarBindings.output->m_MotionOutput;
    AnimatorStateInfoRecord state;
    // Cancelled by a transition on layer 0, or when layer 0 has left the state.
    AnimatorControllerPlayable* playable = m_OwnControllerPlayable;
    // The caller's hash may match any of three identifiers or the extra ID, so each of them is
    // accepted as naming the state.
    const bool inState = playable != nullptr && !playable->IsInTransition(0) && playable->GetStateInfoOfKind(0, 0, state) &&
                         (static_cast<int32_t>(state.identifiers[0]) == request.stateHash ||
                          static_cast<int32_t>(state.identifiers[1]) == request.stateHash ||
                          static_cast<int32_t>(state.identifiers[2]) == request.stateHash ||
                          static_cast<int32_t>(state.extraID) == request.stateHash);
    if (!inState || human == nullptr || motion == nullptr)
    {
        request = AnimatorMatchTarget();
        return;
    }
    const float now = state.normalizedTime;
    // The window has not opened yet; the request is kept and tried again next frame.
    if (now < request.startTime)
        return;
    // Any goal number outside the pose's goals selects the body root instead of a hand or foot
    // goal.
    const bool matchesGoal = request.goal >= 0 && request.goal < static_cast<int32_t>(HumanPose::kGoalCount);
    const xform& part = matchesGoal ? pose.m_GoalArray[request.goal].m_X : pose.m_RootX;
    const float4& bodyPosition = part.t;
    // The correction is spread over what is left of the window: this step closes its share
    // of the distance between where the body lands and the target.
    const float from = std::max(request.startTime, request.lastTime);
    // With a window of 0.2 to 0.6 and the last step at 0.3, now = 0.4 closes 0.1 / 0.3, a third of
    // the remaining distance. The next step at 0.5 closes half of what is left, and 0.6 closes it
    // all. An empty remainder counts as a full share, which avoids dividing by zero.
    const float share = now >= request.endTime || request.endTime <= from ? 1.0f
                                                                         : std::clamp((now - from) / (request.endTime - from), 0.0f, 1.0f);
    const xform& x = m_AvatarBindings.memory->m_AvatarX;
    const float4 r = pelorin::math::Normalize4(x.q);
    const float4 s = x.s;
    xform delta = motion->GetDeltaX();
    delta.t = pelorin::math::Scale(pelorin::math::Mul(delta.t, s), human->m_Scale);
    const float4 worldDelta = pelorin::math::Rotate(r, delta.t);
    const float4 bodyWorld = pelorin::math::Rotate(r, pelorin::math::Mul(pelorin::math::Scale(bodyPosition, human->m_Scale), s));
    // The place the part would reach without a correction: the avatar's position, this frame's
    // motion and the part's own offset, all in world space.
    const float4 landed = pelorin::math::Add(pelorin::math::Add(x.t, worldDelta), bodyWorld);
    const float4 target{request.targetPosition.x, request.targetPosition.y, request.targetPosition.z, 0.0f};
    const float4 mask{request.positionWeightMask.x, request.positionWeightMask.y, request.positionWeightMask.z, 0.0f};
    // The mask weights each world axis separately. With a share of a third, an axis 0.3 off at
    // weight 1 is moved by 0.1, and an axis at weight 0 follows the animation.
    const float4 correction = pelorin::math::Scale(pelorin::math::Mul(pelorin::math::Sub(target, landed), mask), share);
    // Back into the motion's frame and scale.
    float4 local = pelorin::math::Rotate(pelorin::math::QuatConj(r), correction);
    // Undoes both scales that StateMachineJob will apply to the delta. An axis with a scale of 0
    // cannot be corrected by motion, so it gets 0 instead of a division by zero.
    const float k = human->m_Scale;
    local = float4{s.x * k != 0.0f ? local.x / (s.x * k) : 0.0f, s.y * k != 0.0f ? local.y / (s.y * k) : 0.0f,
                   s.z * k != 0.0f ? local.z / (s.z * k) : 0.0f, 0.0f};
    motion->SetVelocity(pelorin::math::Add(motion->GetDeltaTranslation(), local));
    if (request.rotationWeight > 0.0f)
    {
        const float4 current = pelorin::math::Normalize4(pelorin::math::QuatMul(r, motion->GetDeltaRotation()));
        const float4 wanted{request.targetRotation.x, request.targetRotation.y, request.targetRotation.z, request.targetRotation.w};
        // A goal's rotation is compared in the goal's axes: its pose rotation turned by the
        // goal's constant axis rotation.
        const float4 matched =
            matchesGoal ? pelorin::math::Normalize4(pelorin::math::QuatMul(
                              current, pelorin::math::QuatMul(part.q, pelorin::human::GoalAxisRotation(request.goal))))
                        : current;
        const float4 rest = pelorin::math::QuatMul(wanted, pelorin::math::QuatConj(matched));
        // The remaining turn is sign-aligned with the identity first, so the blend goes the short
        // way round. A share of 0.5 with a rotation weight of 0.5 turns a quarter of the way.
        const float4 step = pelorin::math::QuatWeight(pelorin::math::SignAligned(pelorin::math::QuatIdentity(), rest),
                                                      share * std::clamp(request.rotationWeight, 0.0f, 1.0f));
        // The correction is made in world space, so the avatar's rotation is taken off again
        // before the result goes back into the motion.
        const float4 rotated = pelorin::math::QuatMul(pelorin::math::QuatConj(r), pelorin::math::QuatMul(step, current));
        motion->SetAngularVelocity(pelorin::math::Normalize4(rotated));
    }
    // The next frame measures its share from here, which is what spreads the correction over the
    // window. Once the end is reached the request is dropped.
    request.lastTime = now;
    if (now >= request.endTime)
        request = AnimatorMatchTarget();
}

void Animator::FireAnimationEvents()
{
    // Most frames crossed no event.
    if (m_PendingEvents.empty())
        return;
    // Events that may not be fired are thrown away, not kept for later, so switching events back
    // on does not release old ones.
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
        // A script run by an earlier event may have destroyed this Animator. The lookup by ID goes
        // through the object table instead of trusting the pointer, and does not load anything.
        if (ObjectCast<Animator>(LookupObjectByInstanceID(selfID, kLookupNeverLoad)) != this)
            break;
        AnimationClip* clip = ObjectCast<AnimationClip>(LookupObjectByInstanceID(window.clipInstanceID, kLookupNeverLoad));
        // The clip may have gone since its events were collected; its window is skipped and the
        // others still fire.
        if (clip == nullptr)
            continue;
        // The state's information as scripts read it, and the clip's weight.
        AnimatorStateInfoRecord state;
        // The window keeps the state's data in plain arrays: three identifiers with the extra ID
        // as a fourth, and the timing in the order normalized time, duration, speed modifier,
        // speed.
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
        // A negative effective speed tells the clip that the time window was crossed backwards.
        // The two records live on this stack frame and are good only during the call.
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
    // ApplyBuiltinRootMotion does nothing unless this flag is set, so the built-in motion works
    // only from within this call, including from scripts that handle the move message.
    m_BusyFlags |= kAnimatorApplyingRootMotion;
    Transform* transform = static_cast<Transform*>(go->GetTransform());
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    // Captures by reference, so that it sees the output and bindings as they are read again after
    // the scripts have run.
    auto writeRootValues = [&]()
    {
        if (transform != nullptr && bindings != nullptr && output != nullptr && output->m_Values != nullptr &&
            pelorin::RootTransformNeedsWrite(*bindings, false))
            pelorin::WriteRootTransform(*bindings, *output->m_Values, *transform, false);
    };
    // Playback sends no move messages: the transform is set from the recorded avatar transform,
    // and only when root motion is on.
    if (IsPlayingBack())
    {
        // The recorded place stands.
        if (m_ApplyRootMotion && transform != nullptr && m_AvatarBindings.memory != nullptr)
        {
            const xform& x = m_AvatarBindings.memory->m_AvatarX;
            const float4 q = pelorin::math::Normalize4(x.q);
            transform->SetPositionAndRotation(AnimatorVector(x.t), Quaternionf(q.x, q.y, q.z, q.w));
        }
        writeRootValues();
        m_BusyFlags &= ~kAnimatorApplyingRootMotion;
        return;
    }
    bool handled = false;
    {
        ForbidImmediateDestroy forbid;
        // A component that handles the message takes over the root: neither the built-in motion
        // nor the root's curve values are written afterwards.
        if (go->WillHandleMessage(kOnAnimatorMove))
        {
            go->SendMessage(kOnAnimatorMove);
            handled = true;
        }
        // A behaviour's "OnStateMove" takes the motion over as well.
        if (SendStateMachineBehaviourMessages(*this, pelorin::kMessageStateMove))
            handled = true;
    }
    // A script may have unbound the Animator.
    output = m_AvatarBindings.output;
    bindings = m_ControllerBindings.values;
    if (!handled && m_ApplyRootMotion && transform != nullptr)
    {
        ApplyBuiltinRootMotion();
        writeRootValues();
    }
    // Whatever moved the object, the transform has the last word and becomes the start of the next
    // frame. With root motion off, the job may have advanced the avatar by 0.1 in memory while the
    // object stood still; this puts it back. The scale is left alone.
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
    // The motion is first offered to the object's other components. One that sets consumed has
    // moved the object itself, and the transform is then not written here.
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
    // When curves drive the root and there is no motion, the position is left to those curves,
    // which ApplyRootMotion writes next.
    if (drivesRoot && m_Velocity == zero && m_AngularVelocity == zero)
        return;
    // The position comes from the avatar transform, already advanced by the job, not from adding
    // the delta to the current place.
    if (Transform* transform = static_cast<Transform*>(go->GetTransform()))
        transform->SetPositionAndRotation(AnimatorVector(memory->m_AvatarX.t), Quaternionf(q.x, q.y, q.z, q.w));
}

bool Animator::SingleHumanLayer() const
{
    // One layer's pose needs no separate goal pose.
    if (m_OwnControllerPlayable == nullptr || (m_AvatarBindings.input != nullptr && m_AvatarBindings.input->m_SkipSecondaryPose))
        return true;
    // Only a controller with several layers, or none, needs the separate goal pose; without
    // controller data the answer is a single layer.
    const pelorin::ControllerConstant* constant = m_OwnControllerPlayable->GetMemory().constant;
    return constant == nullptr || constant->m_LayerCount == 1;
}

// Serves both humanoid batches. With retarget it starts from the evaluated pose; without, it
// solves again from the earlier retargeting and the goals that scripts have changed since.
void Animator::HumanPoseJob(bool retarget)
{
    pelorin::AvatarWorkspace* workspace = m_AvatarBindings.workspace;
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    pelorin::AvatarInput* input = m_AvatarBindings.input;
    const pelorin::AvatarConstant* avatar = m_AvatarBindings.constant;
    if (workspace == nullptr || output == nullptr || memory == nullptr || input == nullptr || avatar == nullptr)
        return;
    if (retarget)
        pelorin::RetargetHumanPose(*avatar, *input, *output, *memory, *workspace, SingleHumanLayer());
    // False for a humanoid without an IK pass on the current layer, whose pose then stays as it
    // was last written.
    if (workspace->m_UpdateFlag1)
    {
        pelorin::ApplyHumanIK(*avatar, *input, *output, *memory, *workspace, workspace->m_UpdateFlag0);
        pelorin::WriteHumanSkeletonToAvatarPose(*avatar, *input, *output, *memory, *workspace);
    }
    // Writes only if a request is pending, so the call is harmless for an Animator that skipped
    // the IK above.
    WritePose();
}

void Animator::IKPass(int32_t layer)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // Marks the time during which scripts may be adjusting the IK goals; the flag is cleared once
    // both kinds of receivers have been called.
    m_BusyFlags |= kAnimatorInIKPass;
    ForbidImmediateDestroy forbid;
    if (go->WillHandleMessage(kOnAnimatorIK))
    {
        MessagePayload payload = MessagePayload::FromInt(layer);
        go->SendMessage(kOnAnimatorIK, payload);
    }
    // State behaviours get the message whether or not a component on the object handled it.
    SendStateMachineBehaviourMessages(*this, pelorin::kMessageStateIK);
    m_BusyFlags &= ~kAnimatorInIKPass;
}

void Animator::WritePose()
{
    pelorin::AvatarWorkspace* workspace = m_AvatarBindings.workspace;
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (workspace == nullptr || !workspace->m_PoseWritePending)
        return;
    // Cleared before the remaining tests, so a request that cannot be carried out is dropped and
    // does not come back in a later batch.
    workspace->m_PoseWritePending = false;
    if (output == nullptr || output->m_Values == nullptr || bindings == nullptr)
        return;
    // An optimised hierarchy with a matrix buffer has its pose written as matrices, without going
    // through one Transform per bone.
    if (!m_HasTransformHierarchy && output->m_SkeletonMatrixOutput != nullptr)
    {
        WriteMatrixPose();
        return;
    }
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    // The human skeleton's bones; node 0 stands for the Animator itself, which root motion moves.
    if (output->m_SkeletonPoseOutput != nullptr && m_AvatarBindings.skeleton != nullptr && IsHumanoid())
        pelorin::WriteSkeletonPose(*m_AvatarBindings.skeleton, *output->m_SkeletonPoseOutput, 1);
    // The root follows the root motion when it is applied; its curves do not write it.
    const bool rootByMotion = m_ApplyRootMotion && output->m_MotionOutput != nullptr;
    // Passing the root names the transform to leave out; null leaves none out, so root curves are
    // written when root motion is not applied.
    pelorin::WriteTransformValues(*bindings, *output->m_Values, rootByMotion ? root : nullptr);
    if (!m_HasTransformHierarchy && m_AvatarBindings.memory != nullptr)
        m_AvatarBindings.memory->m_SkeletonPoseOutputReady = true;
}

// Builds a local matrix per skeleton node from the default pose and the animated values, places
// the root at the avatar transform, then turns the matrices into global ones for skinning and the
// exposed transforms.
void Animator::WriteMatrixPose()
{
    pelorin::AvatarOutput& output = *m_AvatarBindings.output;
    pelorin::SkeletonMatrixPose& matrices = *output.m_SkeletonMatrixOutput;
    const pelorin::AvatarConstant* avatar = m_AvatarBindings.constant;
    const pelorin::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    if (skeleton == nullptr || memory == nullptr || matrices.m_X.IsNull())
        return;
    // The skeleton and the buffer may differ in length; the smaller count keeps every access
    // within both.
    const uint32_t count = std::min(skeleton->m_Count, matrices.m_Count);
    pelorin::float4x4* m = matrices.m_X.Get();
    const pelorin::SkeletonPose* defaults = m_AvatarBindings.info.defaultPose;
    const pelorin::ValueArray& values = *output.m_Values;
    const bool human = IsHumanoid();
    const BlobArray<int32_t>& toHuman = avatar->m_AvatarToHumanIndex;
    const pelorin::NodeValueIndex* indices = m_EvaluationConstant.skeletonValueIndices;
    const uint32_t indexCount = indices != nullptr ? m_EvaluationConstant.skeletonValueIndexCount : 0;
    for (uint32_t node = 0; node < count; ++node)
    {
        // The human's nodes were placed by the human write.
        if (human && node < toHuman.count && toHuman.data.Get()[node] != -1)
            continue;
        xform x = defaults != nullptr && node < defaults->m_Count && !defaults->m_X.IsNull() ? defaults->m_X.Get()[node]
                                                                                              : xform{};
        if (node < indexCount)
        {
            const pelorin::NodeValueIndex& index = indices[node];
            // Each channel is replaced on its own. With a position index of -1 and a valid
            // rotation index, the node keeps its default position and takes the animated rotation.
            if (index.position >= 0 && static_cast<uint32_t>(index.position) < values.m_PositionCount)
                x.t = values.m_PositionValues.Get()[index.position];
            if (index.rotation >= 0 && static_cast<uint32_t>(index.rotation) < values.m_QuaternionCount)
                x.q = pelorin::math::Normalize4(values.m_QuaternionValues.Get()[index.rotation]);
            if (index.scale >= 0 && static_cast<uint32_t>(index.scale) < values.m_ScaleCount)
                x.s = values.m_ScaleValues.Get()[index.scale];
        }
        m[node] = pelorin::math::MatrixFromXform(x);
    }
    // The root node stands for the Animator, placed by the avatar transform.
    if (count != 0 && !(human && toHuman.count != 0 && toHuman.data.Get()[0] != -1))
        m[0] = pelorin::math::MatrixFromXform(memory->m_AvatarX);
    // Done in place, and after the root has been placed, so that the avatar's position and
    // rotation reach the nodes below it.
    pelorin::SkeletonMatrixPoseComputeGlobal(*skeleton, matrices, matrices);
    if (m_AvatarBindings.skeleton != nullptr)
        pelorin::WriteExposedTransforms(*m_AvatarBindings.skeleton, matrices);
    // Set last, once the global matrices are complete.
    memory->m_SkeletonPoseOutputReady = true;
}

void Animator::WriteBoundValues()
{
    pelorin::AvatarOutput* output = m_AvatarBindings.output;
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (output == nullptr || output->m_Values == nullptr || bindings == nullptr)
        return;
    pelorin::WriteFloatValues(*bindings, *output->m_Values);
    pelorin::WriteObjectReferenceValues(*bindings, *output->m_Values);
    // With a transform hierarchy, or without skeleton bindings, one notification from the avatar
    // root is sent. Otherwise only the exposed transforms were written, so each of them is
    // notified by itself.
    if (m_HasTransformHierarchy || m_AvatarBindings.skeleton == nullptr)
    {
        pelorin::SendTransformChanges(GetAvatarRoot());
        return;
    }
    const pelorin::AvatarTransformBindings& exposed = *m_AvatarBindings.skeleton;
    // An exposed entry may have no transform; it is passed over.
    for (uint32_t i = 0; i < exposed.exposedCount; ++i)
        if (Transform* transform = exposed.exposed[i].transform)
            pelorin::SendTransformChanges(*transform);
}
