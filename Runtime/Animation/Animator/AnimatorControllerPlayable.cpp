/*
 * Runs an animator controller as a node of the animation graph. Rebind creates the controller's
 * input, memory and workspace and builds the tree below the node: a layer mixer, one mixer per
 * layer, and under each of those up to two states made of clip playables. PrepareFrame steps the
 * state machines, which edit that tree through StatePlayables; PrepareEvaluation then hands each
 * layer its output for pose captures, and ProcessAnimation evaluates the tree and feeds
 * curve-driven values back into the parameters. These steps share m_Memory, whose constant is set
 * only when all three blocks exist, so a non-null constant means the node is bound. The recorder
 * functions at the end swap the memory for a single-block image that recorded frames can
 * overwrite.
 */
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "Runtime/Animation/Animator/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Animation/Animator/AnimatorScriptBindings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

const char* const kInvalidLayerIndexWarning = "Invalid Layer Index '%d'";

namespace
{
// The hide flags of a controller playable's copies of its controller's behaviours.
constexpr uint32_t kBehaviourCloneHideFlags = 61;

// Disconnects the input and frees the tree behind it.
void FreeControllerInput(Playable& owner, int port, pelorin::memory::Allocator& allocator)
{
    // A port that does not exist is ignored, so callers can free a slot without first checking
    // that the mixer has it.
    if (port < 0 || port >= owner.GetInputCount())
        return;
    // The source has to be read before the disconnect, because afterwards the port no longer leads
    // to the node and its tree could not be freed.
    AnimationPlayable* node = AsAnimationPlayable(owner.GetInputSource(port));
    DisconnectWithoutGraphChange(&owner, port);
    if (node == nullptr)
        return;
    // Animation data is released while the whole tree still stands, since the walk goes through
    // the nodes that DestroyTree then frees.
    ReleaseAnimationDataInTree(node);
    node->DestroyTree(allocator);
}

// Built on the first call and kept for the rest of the run, so the returned reference can be held.
// It stands in where an evaluation brings no mask, and it is the mask captures are taken with.
const pelorin::human::HumanPoseMask& ControllerFullMask()
{
    static const pelorin::human::HumanPoseMask full = pelorin::human::FullHumanPoseMask();
    return full;
}
} // namespace

// ---- Pose playable ------------------------------------------------------------------------------

AnimationPosePlayable::~AnimationPosePlayable()
{
    DestroyStored();
}

// Nulling the pointer matters as much as freeing: ProcessAnimation leaves its output alone while
// it is null, and AllocateAnimationData creates a new store only then.
void AnimationPosePlayable::DestroyStored()
{
    DestroyEvaluationOutput(m_Stored, GetNodeAllocator());
    m_Stored = nullptr;
}

void AnimationPosePlayable::ReleaseScriptObject()
{
    DestroyStored();
    AnimationPlayable::ReleaseScriptObject();
}

// Creates the store for the captured pose from the shape of the current bindings. The node
// allocator is used here and in DestroyStored, so both sides match.
void AnimationPosePlayable::AllocateAnimationData(const EvaluationConstant& constant)
{
    // A store that already exists is kept with its contents; a repeated call must not wipe a pose
    // captured earlier.
    if (m_Stored == nullptr)
    {
        m_Stored = CreateEvaluationOutput(constant.values, constant.rootMotion, constant.human, constant.noSecondaryPose,
                                          GetNodeAllocator());
        // Until a capture happens the node plays the default values rather than whatever a new
        // output contains.
        if (m_Stored != nullptr && m_Stored->values != nullptr && constant.defaultValues != nullptr)
            pelorin::ValueArrayCopy(*constant.defaultValues, *m_Stored->values);
    }
    SetDataAllocated(true);
}

// Plays the frozen pose: it copies the store and evaluates no inputs. Without a store the output
// keeps what the caller put in it.
void AnimationPosePlayable::ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                             EvaluationOutput& output)
{
    if (m_Stored == nullptr)
        return;
    CopyEvaluationOutput(*m_Stored, output, constant.rootMotion, constant.human,
                         input.humanMask != nullptr ? *input.humanMask : ControllerFullMask());
}

// Fulfils a requested capture. The output passed in still holds the result of the previous
// evaluation, so copying it here, before the new evaluation writes over it, freezes the pose that
// was last shown.
void AnimationPosePlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output)
{
    // The request stays pending while the output or the store is missing, and is dropped after one
    // copy. Without that reset the pose would follow the animation instead of staying frozen.
    if (m_CaptureRequested && output != nullptr && m_Stored != nullptr)
    {
        // The capture takes the full mask because masking is applied when the pose is played; a
        // body part left out here could not be brought back then.
        CopyEvaluationOutput(*output, *m_Stored, constant.rootMotion, constant.human, ControllerFullMask());
        m_CaptureRequested = false;
    }
    AnimationPlayable::PrepareEvaluation(constant, output);
}

// ---- The state machine's playables --------------------------------------------------------------

// The state-machine mixers of one state machine, one per motion set: input 0 plays the
// current state, input 1 the destination of a running transition. A state playable is a
// mixer of clip playables, one per leaf of the state's blend tree in node order.
class AnimatorControllerPlayable::StatePlayables final : public pelorin::IStatePlayableGraph
{
public:
    // Each motion set starts without a mixer. BuildGraph fills in the entry of each set that a
    // layer uses; for the others Mixer returns null and the queries below answer 0, false or null.
    StatePlayables(AnimatorControllerPlayable& owner, uint32_t motionSets) : m_Owner(owner)
    {
        mixers.resize(motionSets, nullptr);
    }

    uint32_t GetMotionSetCount() const override { return static_cast<uint32_t>(mixers.size()); }
    bool HasStatePlayable(uint32_t set, pelorin::StateSlot slot) const override { return State(set, slot) != nullptr; }
    uint32_t GetMixerInputCount(uint32_t set) const override
    {
        AnimationMixerPlayable* mixer = Mixer(set);
        return mixer != nullptr ? static_cast<uint32_t>(mixer->GetInputCount()) : 0;
    }
    void SetMixerWeight(uint32_t set, pelorin::StateSlot slot, float weight) override
    {
        ::SetInputWeight(Mixer(set), static_cast<int>(slot), weight);
    }

    // Replaces whatever the slot holds with a new playable for the state. The old tree goes first,
    // so if creation fails the slot is left empty and HasStatePlayable answers false.
    void BuildStatePlayable(uint32_t set, pelorin::StateSlot slot, const pelorin::StateConstant& state,
                            const pelorin::StateMachineInput& input) override
    {
        AnimationMixerPlayable* mixer = Mixer(set);
        if (mixer == nullptr)
            return;
        FreeSlot(*mixer, slot);
        AnimationMixerPlayable* made = CreateStatePlayable(state, set, input);
        if (made != nullptr)
            Connect(*made, *mixer, slot);
    }

    // Finishes a transition by making the destination the current state: slot 0 is freed and the
    // node in slot 1 is moved there. The node itself is moved, not rebuilt, so its clips keep
    // their times, codes and weights.
    void SwapStatePlayables(uint32_t set) override
    {
        AnimationMixerPlayable* mixer = Mixer(set);
        if (mixer == nullptr || mixer->GetInputCount() < 2)
            return;
        FreeSlot(*mixer, pelorin::kCurrentStateSlot);
        // Fetched before the disconnect, which would otherwise lose the only link to the
        // destination's tree.
        Playable* destination = mixer->GetInputSource(1);
        DisconnectWithoutGraphChange(mixer, 1);
        // If slot 1 held no playable there is nothing to move, and both slots end up empty.
        if (IsPlayableLink(destination))
            ConnectWithoutGraphChange(destination, mixer, 0, 0);
    }

    // Puts a frozen pose in place of the current state, so that a transition interrupted halfway
    // can blend on from the mixed pose last shown. The destination in slot 1 is not touched.
    void CapturePoseAtInterruption(uint32_t set) override
    {
        AnimationMixerPlayable* mixer = Mixer(set);
        if (mixer == nullptr)
            return;
        FreeSlot(*mixer, pelorin::kCurrentStateSlot);
        AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(Allocator());
        if (pose == nullptr)
            return;
        // Only a request: the pose is copied at the next PrepareEvaluation, where the previous
        // output is at hand.
        pose->RequestCapture();
        Connect(*pose, *mixer, pelorin::kCurrentStateSlot);
    }

    uint32_t GetStateInputCount(uint32_t set, pelorin::StateSlot slot) const override
    {
        AnimationPlayable* state = State(set, slot);
        return state != nullptr ? static_cast<uint32_t>(state->GetInputCount()) : 0;
    }
    // Results below 0 are reported as 0, so a caller that adds up weights never subtracts: -1
    // becomes 0, while 0.3 stays 0.3.
    float GetStateInputWeight(uint32_t set, pelorin::StateSlot slot, uint32_t input) const override
    {
        return std::max(0.0f, GetInputWeight(State(set, slot), static_cast<int>(input)));
    }
    void SetStateInputWeight(uint32_t set, pelorin::StateSlot slot, uint32_t input, float weight) override
    {
        ::SetInputWeight(State(set, slot), static_cast<int>(input), weight);
    }
    // A clip playable alone is not enough. CreateStatePlayable also makes a leaf for a clip it
    // could not resolve, to keep the input numbers aligned, and such a leaf must not count as a
    // clip.
    bool IsClipInput(uint32_t set, pelorin::StateSlot slot, uint32_t input) const override
    {
        AnimationClipPlayable* clip = Clip(set, slot, input);
        return clip != nullptr && clip->GetClip() != nullptr;
    }
    void SetClipParameters(uint32_t set, pelorin::StateSlot slot, uint32_t input, float speed, bool mirror,
                           float cycleOffset, const pelorin::StateConstant& state) override
    {
        if (AnimationClipPlayable* clip = Clip(set, slot, input))
            ApplyClipParameters(*clip, speed, mirror, cycleOffset, state);
    }
    int32_t GetClipCode(uint32_t set, pelorin::StateSlot slot, uint32_t input) const override
    {
        AnimationClipPlayable* clip = Clip(set, slot, input);
        return clip != nullptr ? clip->GetClipCode() : pelorin::kClipCodeNone;
    }
    void SetClipCode(uint32_t set, pelorin::StateSlot slot, uint32_t input, int32_t code) override
    {
        if (AnimationClipPlayable* clip = Clip(set, slot, input))
            clip->StoreClipCode(code);
    }
    float GetClipLength(uint32_t set, pelorin::StateSlot slot, uint32_t input) const override
    {
        AnimationClipPlayable* clip = Clip(set, slot, input);
        return clip != nullptr ? clip->GetClipLength() : 0.0f;
    }
    void SetClipTime(uint32_t set, pelorin::StateSlot slot, uint32_t input, float time, float previousTime,
                     const pelorin::StateClipRecord& state) override
    {
        if (AnimationClipPlayable* clip = Clip(set, slot, input))
            ApplyClipTime(*clip, time, previousTime, state);
    }
    // Adds a pose capture to the state as one more input. Unlike CapturePoseAtInterruption it
    // frees nothing, and because the pose comes after the existing inputs, the clip leaves keep
    // their numbers.
    void HoldPose(uint32_t set, pelorin::StateSlot slot, const pelorin::StateMachineInput&) override
    {
        AnimationPlayable* state = State(set, slot);
        if (state == nullptr)
            return;
        AnimationPosePlayable* pose = NewAnimationPlayable<AnimationPosePlayable>(Allocator());
        if (pose == nullptr)
            return;
        pose->RequestCapture();
        ConnectWithoutGraphChange(pose, state, 0, -1);
    }

    // The whole-state steps: the state's inputs are walked once, in order, doing what the
    // single-input calls do for each (an evaluation spent most of its time finding the
    // same state and clip again for every call).
    void ClearStateInputWeights(uint32_t set, pelorin::StateSlot slot) override
    {
        if (AnimationPlayable* state = State(set, slot))
            for (PlayableInput& input : state->GetPorts().inputs)
                input.weight = 0.0f;
    }
    void SetStateLeaf(uint32_t set, pelorin::StateSlot slot, uint32_t input, float weight, float speed, bool mirror,
                      float cycleOffset, const pelorin::StateConstant& constant) override
    {
        AnimationPlayable* state = State(set, slot);
        // The ports are indexed directly below, so an input number past the end has to be stopped
        // here.
        if (state == nullptr || input >= static_cast<uint32_t>(state->GetInputCount()))
            return;
        PlayableInput& slotInput = state->GetPorts().inputs[input];
        // A negative weight means "keep the present weight" and only the clip's parameters are
        // updated; 0 is a real weight and is stored.
        if (weight >= 0.0f)
            slotInput.weight = weight;
        if (AnimationClipPlayable* clip = ClipOf(slotInput))
            ApplyClipParameters(*clip, speed, mirror, cycleOffset, constant);
    }
    // Gives the code to the clips that contribute and clears it on the silent ones. Weights of
    // 0.7, 0.3 and 0 leave the code on the first two inputs and kClipCodeNone on the third.
    void ResetClipCodes(uint32_t set, pelorin::StateSlot slot, int32_t code) override
    {
        AnimationPlayable* state = State(set, slot);
        if (state == nullptr)
            return;
        for (const PlayableInput& input : state->GetPorts().inputs)
        {
            AnimationClipPlayable* clip = ClipOf(input);
            if (clip != nullptr && clip->GetClip() != nullptr)
                clip->StoreClipCode(input.weight > 0.0f ? code : pelorin::kClipCodeNone);
        }
    }
    // Moves the clips of a state to one shared normalised time, which keeps clips of different
    // lengths in phase. Clips of weight 0 move along too, so they are at the right place when they
    // start to contribute.
    void AdvanceClipTimes(uint32_t set, pelorin::StateSlot slot, int32_t startCode, float normalizedTime,
                          float previousNormalizedTime, const pelorin::StateClipRecord& record) override
    {
        AnimationPlayable* state = State(set, slot);
        if (state == nullptr)
            return;
        for (const PlayableInput& input : state->GetPorts().inputs)
        {
            AnimationClipPlayable* clip = ClipOf(input);
            if (clip == nullptr || clip->GetClip() == nullptr)
                continue;
            // A clip without weight at the last ResetClipCodes has no code yet; it receives the
            // start code in the step in which it first contributes.
            if (clip->GetClipCode() == pelorin::kClipCodeNone && input.weight > 0.0f)
                clip->StoreClipCode(startCode);
            const float length = clip->GetClipLength();
            // Normalised time is scaled by the clip's own length: going from 1.2 to 1.25 on a clip
            // of length 2 gives the times 2.4 and 2.5, and on one of length 4 it gives 4.8 and 5.
            // Loops are not wrapped here.
            ApplyClipTime(*clip, normalizedTime * length, previousNormalizedTime * length, record);
        }
    }

    // Indexed by motion set. The mixers belong to the tree under the layer mixer and are not freed
    // through this array, so these pointers must not be used once DestroyInputs has run.
    dynamic_array<AnimationMixerPlayable*> mixers{kMemAnimation};

private:
    // Null for an empty port and for an input that is not a clip, such as a held pose; the
    // whole-state steps skip both.
    static AnimationClipPlayable* ClipOf(const PlayableInput& input)
    {
        AnimationPlayable* leaf = AsAnimationPlayable(input.source);
        return leaf != nullptr ? leaf->GetClipPlayable() : nullptr;
    }
    static void ApplyClipParameters(AnimationClipPlayable& clip, float speed, bool mirror, float cycleOffset,
                                    const pelorin::StateConstant& state)
    {
        clip.SetSpeed(speed);
        clip.SetMirror(mirror);
        clip.SetCycleOffset(cycleOffset);
        ClipStateRecord& record = clip.GetStateRecord();
        // The record tells which state plays the clip: the lookup IDs from index 0, the extra ID
        // at index 3 and the flag as 0 or 1. GetStateInfo takes its answer from the same fields of
        // the state.
        std::copy(std::begin(state.lookupIDs), std::end(state.lookupIDs), record.identifiers);
        record.identifiers[3] = state.extraID;
        record.flags = state.infoFlag ? 1u : 0u;
    }
    static void ApplyClipTime(AnimationClipPlayable& clip, float time, float previousTime,
                              const pelorin::StateClipRecord& state)
    {
        clip.SetTimes(time, previousTime);
        clip.SetFirstEval(state.firstEval);
        // Without a known state, resetting to defaults is on; otherwise the state's own setting
        // decides.
        clip.SetResetToDefaults(state.state == nullptr || state.state->resetToDefaults);
        ClipStateRecord& record = clip.GetStateRecord();
        record.memory = state.memory;
        // Readers of the record find the timing values by position, so this order is fixed:
        // normalised time, duration, speed modifier, speed.
        record.timing[0] = state.normalizedTime;
        record.timing[1] = state.duration;
        record.timing[2] = state.speedModifier;
        record.timing[3] = state.speed;
    }

    // Nodes are created and freed with the owner's allocator. A node taken from another one would
    // be handed back to the wrong place by FreeSlot.
    pelorin::memory::Allocator& Allocator() { return m_Owner.GetNodeAllocator(); }
    AnimationMixerPlayable* Mixer(uint32_t set) const { return set < mixers.size() ? mixers[set] : nullptr; }
    AnimationPlayable* State(uint32_t set, pelorin::StateSlot slot) const
    {
        AnimationMixerPlayable* mixer = Mixer(set);
        return mixer != nullptr ? mixer->GetAnimationInput(static_cast<int>(slot)) : nullptr;
    }
    AnimationClipPlayable* Clip(uint32_t set, pelorin::StateSlot slot, uint32_t input) const
    {
        AnimationPlayable* state = State(set, slot);
        AnimationPlayable* leaf = state != nullptr ? state->GetAnimationInput(static_cast<int>(input)) : nullptr;
        return leaf != nullptr ? leaf->GetClipPlayable() : nullptr;
    }
    void FreeSlot(AnimationMixerPlayable& mixer, pelorin::StateSlot slot)
    {
        FreeControllerInput(mixer, static_cast<int>(slot), Allocator());
    }
    void Connect(AnimationPlayable& node, AnimationMixerPlayable& mixer, pelorin::StateSlot slot)
    {
        // The mixer's two slots exist from the graph's construction.
        const int port = static_cast<int>(slot) < mixer.GetInputCount() ? static_cast<int>(slot) : -1;
        ConnectWithoutGraphChange(&node, &mixer, 0, port);
    }

    // Makes the mixer for a state with one clip leaf per blend-tree node that names a clip. Input
    // numbers follow the order of those nodes, not the node index: nodes with the clip indices -1,
    // 4 and 7 give input 0 for clip 4 and input 1 for clip 7.
    AnimationMixerPlayable* CreateStatePlayable(const pelorin::StateConstant& state, uint32_t set,
                                                const pelorin::StateMachineInput& input)
    {
        AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(Allocator());
        if (mixer == nullptr)
            return nullptr;
        const pelorin::BlendTreeNodeSet* tree = pelorin::GetStateBlendTree(state, set);
        // A state without a blend tree still gets an empty mixer, so its slot counts as filled and
        // differs from a failed creation, which returns null.
        if (tree == nullptr || tree->nodes.data.IsNull())
            return mixer;
        for (uint32_t i = 0; i < tree->nodes.count; ++i)
        {
            const pelorin::BlendNode* node = tree->nodes.begin()[i].Get();
            if (node == nullptr || node->clipIndex == -1)
                continue;
            AnimationClip* clip = m_Owner.ClipAt(node->clipIndex);
            if (clip != nullptr && input.clipOverrides != nullptr && input.clipOverrides->pairs != nullptr)
            {
                // Overrides are matched by the instance ID of the controller's clip, and the first
                // matching pair decides. If its replacement cannot be resolved, the original clip
                // stays.
                for (uint32_t k = 0; k < input.clipOverrides->count; ++k)
                {
                    const pelorin::ClipOverridePair& pair = input.clipOverrides->pairs[k];
                    if (pair.overriddenClipInstanceID != clip->GetInstanceID())
                        continue;
                    if (AnimationClip* replacement = PPtr<AnimationClip>(pair.replacementClipInstanceID))
                        clip = replacement;
                    break;
                }
            }
            AnimationClipPlayable* leaf = NewAnimationPlayable<AnimationClipPlayable>(Allocator());
            // Stops rather than skips: a gap would shift the input numbers of the leaves that
            // follow, while those already connected are still numbered correctly.
            if (leaf == nullptr)
                break;
            leaf->SetClip(clip);
            // Paused because the state machine sets the times through SetClipTime and
            // AdvanceClipTimes; a clip running on its own clock would drift from the state.
            leaf->SetPlayState(kPlayStatePaused);
            leaf->SetResetToDefaults(state.resetToDefaults);
            // Port -1 appends, which is what makes the input number equal to the leaf's position.
            ConnectWithoutGraphChange(leaf, mixer, 0, -1);
        }
        return mixer;
    }

    AnimatorControllerPlayable& m_Owner;
};

// ---- Controller playable --------------------------------------------------------------------------

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseControllerData();
    if (m_ManagedHandle != 0)
    {
        // The managed object outlives the node: it no longer reaches it.
        if (ScriptingObjectRef object = ScriptingGCHandleGetTarget(m_ManagedHandle))
            SetHandleRecord(object, nullptr);
        // The handle is freed last, since the managed object can be reached only through it.
        ScriptingGCHandleFree(m_ManagedHandle);
        m_ManagedHandle = 0;
    }
}

// Creates the managed object on first use and returns that same object afterwards. If the class is
// missing, the object cannot be made or its constructor throws, the answer is null and no handle
// is stored, so the next call tries again.
ScriptingObjectRef AnimatorControllerPlayable::GetManagedObject()
{
    if (m_ManagedHandle != 0)
        return ScriptingGCHandleGetTarget(m_ManagedHandle);
    const ScriptingClassRef klass = GetAnimationScriptingClasses().animatorControllerPlayable;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectRef object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectConstructWithException(object, &exception);
    if (exception != nullptr)
        return nullptr;
    // The native pointer is entered only after the constructor has succeeded, so an object that
    // failed to construct never refers to this node.
    SetHandleRecord(object, static_cast<Playable*>(this));
    m_ManagedHandle = ScriptingGCHandleNew(object);
    return object;
}

// State-machine behaviours are scripts that the message hook calls during evaluation, so a
// controller that has them keeps the node off the worker threads.
bool AnimatorControllerPlayable::IsThreadSafe() const
{
    if (m_Controller != nullptr && !m_Controller->GetStateMachineBehaviours().empty())
        return false;
    return AnimationPlayable::IsThreadSafe();
}

// Resolves the reference on each call. An index of -1 or one past the list gives null, as does
// having no controller.
AnimationClip* AnimatorControllerPlayable::ClipAt(int32_t index) const
{
    if (m_Controller == nullptr || index < 0)
        return nullptr;
    const dynamic_array<PPtr<AnimationClip>>& clips = m_Controller->GetAnimationClips();
    return static_cast<size_t>(index) < clips.size() ? static_cast<AnimationClip*>(clips[static_cast<size_t>(index)]) : nullptr;
}

// Setting the same controller again does nothing and keeps states and parameters. If its data was
// rebuilt behind the same object, CheckControllerChanged is what notices it.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    Rebind();
}

// Starts over with the present controller: parameter values, current states and the tree are
// replaced by new ones. References into m_Memory and pointers to nodes below this one are invalid
// afterwards.
void AnimatorControllerPlayable::Rebind()
{
    // The controller object can be the same while its clip list is not, so the cached clip
    // constants are dropped as well.
    m_ClipConstantsValid = false;
    ReleaseControllerData();
    const pelorin::ControllerConstant* constant = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (constant != nullptr)
    {
        pelorin::memory::Allocator& allocator = GetNodeAllocator();
        m_Memory.input = pelorin::CreateControllerInput(*constant, allocator);
        m_Memory.memory = pelorin::CreateControllerMemory(*constant, allocator);
        m_Memory.workspace = pelorin::CreateControllerWorkspace(*constant, allocator);
        // Size 0 marks memory made of separate allocations, and ReleaseControllerData chooses how
        // to free it by this value.
        m_Memory.memoryBlockSize = 0;
        // All or nothing: if one block is missing the others are released and the constant stays
        // null, so the rest of the class treats the node as unbound.
        if (m_Memory.input == nullptr || m_Memory.memory == nullptr || m_Memory.workspace == nullptr)
            ReleaseControllerData();
        else
            m_Memory.constant = constant;
    }
    // Needed without a constant too, since it then removes the old tree and leaves the node
    // without inputs.
    BuildGraph();
}

// Frees the adapter objects only; the mixers they point to belong to the graph. Each object was
// built with placement new, so its destructor is called by hand before its memory goes back.
void AnimatorControllerPlayable::FreeStatePlayables()
{
    for (int32_t i = 0; i < m_StatePlayableCount; ++i)
    {
        m_StatePlayables[i]->~StatePlayables();
        FreeLabelled(m_StatePlayables[i], kMemAnimation);
    }
    if (m_StatePlayables != nullptr)
        FreeLabelled(m_StatePlayables, kMemAnimation);
    // Cleared so that a second call does nothing: DestroyWithAllocator and the destructor both
    // come through here.
    m_StatePlayables = nullptr;
    m_StatePlayableCount = 0;
}

void AnimatorControllerPlayable::ReleaseControllerData()
{
    pelorin::memory::Allocator& allocator = GetNodeAllocator();
    pelorin::DestroyControllerInput(m_Memory.input, allocator);
    // After MakeMemoryContiguous the memory is one block and goes back with a single call.
    // DestroyControllerMemory is for separately allocated parts, and inside an image those are not
    // allocations of their own.
    if (m_Memory.memoryBlockSize != 0)
        allocator.Deallocate(m_Memory.memory);
    else
        pelorin::DestroyControllerMemory(m_Memory.memory, allocator);
    pelorin::DestroyControllerWorkspace(m_Memory.workspace, allocator);
    m_Memory.constant = nullptr;
    m_Memory.input = nullptr;
    m_Memory.memory = nullptr;
    m_Memory.workspace = nullptr;
    m_Memory.memoryBlockSize = 0;
    FreeStatePlayables();
}

// Compares the constant in use with the one the controller hands out now and rebinds when they
// differ, including when the controller no longer has one. Callers must read m_Memory again
// afterwards.
void AnimatorControllerPlayable::CheckControllerChanged()
{
    const pelorin::ControllerConstant* current = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (current != m_Memory.constant)
        Rebind();
}

void AnimatorControllerPlayable::DestroyInputs()
{
    // Going from the last port to the first keeps the remaining port numbers valid whatever a
    // disconnect does to the ports after it.
    for (int i = GetInputCount() - 1; i >= 0; --i)
        FreeControllerInput(*this, i, GetNodeAllocator());
}

// Builds the fixed part of the tree; the states are added later by the state machines.
// ReleaseControllerData must have run before, as in Rebind, because the adapter array is
// overwritten here without being freed. Example: if layers 0 and 2 share state machine 0 with
// motion sets 0 and 1, the adapter of machine 0 gets the mixer of layer 0 as set 0 and that of
// layer 2 as set 1.
void AnimatorControllerPlayable::BuildGraph()
{
    DestroyInputs();
    const pelorin::ControllerConstant* constant = m_Memory.constant;
    if (constant == nullptr)
        return;
    AnimationLayerMixerPlayable* layers = NewAnimationPlayable<AnimationLayerMixerPlayable>(GetNodeAllocator());
    if (layers == nullptr)
        return;
    // Disconnecting can leave an empty port behind. It is reused, because GetLayerMixer looks for
    // the layer mixer at input 0.
    ConnectWithoutGraphChange(layers, this, 0, GetInputCount() > 0 ? 0 : -1);

    m_StatePlayableCount = static_cast<int32_t>(constant->m_StateMachineCount);
    uint32_t largestSetCount = 0;
    if (m_StatePlayableCount > 0)
    {
        m_StatePlayables = static_cast<StatePlayables**>(AllocateLabelled(
            sizeof(StatePlayables*) * static_cast<size_t>(m_StatePlayableCount), alignof(StatePlayables*), kMemAnimation,
            kAllocateOptionNone, __FILE__, __LINE__));
        for (int32_t i = 0; i < m_StatePlayableCount; ++i)
        {
            const pelorin::StateMachineConstant* machine = pelorin::GetStateMachineConstant(*constant, static_cast<uint32_t>(i));
            // A missing state machine gets an adapter with no sets, so the array has no holes and
            // can be indexed by state-machine number.
            const uint32_t sets = machine != nullptr ? machine->motionSetCount : 0;
            largestSetCount = std::max(largestSetCount, sets);
            void* memory =
                AllocateLabelled(sizeof(StatePlayables), alignof(StatePlayables), kMemAnimation, kAllocateOptionNone,
                                 __FILE__, __LINE__);
            m_StatePlayables[i] = new (memory) StatePlayables(*this, sets);
        }
    }
    // One buffer serves the state machines in turn, so it is sized for the largest: machines with
    // 1 and 3 motion sets need 3 entries. At least one entry exists even when there are no sets.
    m_MotionSetWeights.resize(std::max<uint32_t>(largestSetCount, 1), 0.0f);

    for (uint32_t l = 0; l < constant->m_LayerCount; ++l)
    {
        const pelorin::LayerConstant* layer = pelorin::GetLayerConstant(*constant, l);
        AnimationMixerPlayable* mixer = NewAnimationPlayable<AnimationMixerPlayable>(GetNodeAllocator());
        if (mixer == nullptr)
            break;
        // A mixer is appended even for a layer without a record, so that input l is layer l. The
        // weights in EvaluateStateMachines and the masks in PrepareEvaluation rely on this.
        ConnectWithoutGraphChange(mixer, layers, 0, -1);
        // Input 0 for the current state, input 1 for the destination.
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetGraphChanged(false);
        // A layer that points to no valid state machine keeps its mixer, but no adapter knows it,
        // so it never receives a state.
        if (layer != nullptr && layer->stateMachineIndex < static_cast<uint32_t>(m_StatePlayableCount))
        {
            StatePlayables& playables = *m_StatePlayables[layer->stateMachineIndex];
            if (layer->motionSetIndex < playables.mixers.size())
                playables.mixers[layer->motionSetIndex] = mixer;
        }
    }
    // Like the connections made without a graph change, building the tree leaves no node marked as
    // changed.
    layers->SetGraphChanged(false);
    SetGraphChanged(false);
}

// BuildGraph puts the layer mixer at input 0; an unbound node has no such input and gets null.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    AnimationPlayable* input = GetAnimationInput(0);
    return input != nullptr ? input->GetLayerMixerPlayable() : nullptr;
}

AnimationMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (stateMachine >= static_cast<uint32_t>(m_StatePlayableCount))
        return nullptr;
    const StatePlayables& playables = *m_StatePlayables[stateMachine];
    return motionSet < playables.mixers.size() ? playables.mixers[motionSet] : nullptr;
}

// Advances the controller by one frame. Nothing happens while the node is unbound or while
// recorded memory is being played back, since stepping would overwrite the restored states.
void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame)
{
    if (m_Controller == nullptr || GetInputCount() == 0 || m_Memory.memory == nullptr)
        return;
    CheckControllerChanged();
    // Read only now, because the check above may have rebound the controller and freed the earlier
    // memory.
    pelorin::ControllerMemory* memory = m_Memory.memory;
    if (memory == nullptr || memory->m_InPlayback)
        return;
    // Subtracting before narrowing to float keeps small steps exact when the times themselves are
    // large.
    const float delta = static_cast<float>(frame.time - frame.previousTime);
    // Evaluations with a zero step do not use up the first evaluation. The marker moves from never
    // to first on the first step that is not zero, and FinishFirstEvaluation moves it on to
    // evaluated before.
    if (memory->m_FirstEval == pelorin::kControllerNeverEvaluated && delta != 0.0f)
        memory->m_FirstEval = pelorin::kControllerFirstEvaluation;
    EvaluateStateMachines(delta);
}

void AnimatorControllerPlayable::RefreshClipConstants()
{
    // Read before the lookups: a change during them moves it again.
    const uint32_t generation = GetClipConstantsGeneration();
    // Looking up the clips resolves one reference per clip, so the result is kept until the
    // controller, the generation counter or a Rebind makes it stale.
    if (m_ClipConstantsValid && m_ClipConstantsController == m_Controller && m_ClipConstantsGeneration == generation)
        return;
    m_ClipConstantsValid = true;
    m_ClipConstantsController = m_Controller;
    m_ClipConstantsGeneration = generation;
    const uint32_t count = m_Controller != nullptr ? static_cast<uint32_t>(m_Controller->GetAnimationClips().size()) : 0;
    // One entry per clip of the controller in the same order, so a blend node's clip index can be
    // used on it directly. Clips that cannot be found stay in the list as null.
    m_ClipConstants.resize(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationClip* clip = ClipAt(static_cast<int32_t>(i));
        m_ClipConstants[i] = clip != nullptr ? clip->GetClipMuscleConstant() : nullptr;
    }
}

// One step of the whole controller, in three parts whose order matters: every state machine is
// evaluated, then the triggers they used are reset, then the layer mixer gets its weights from the
// motion-set weights the machines have just computed.
void AnimatorControllerPlayable::EvaluateStateMachines(float deltaTime)
{
    if (m_Controller == nullptr || m_Memory.constant == nullptr || m_Memory.memory == nullptr ||
        m_Memory.workspace == nullptr || m_Memory.input == nullptr)
        return;
    const pelorin::ControllerConstant& constant = *m_Memory.constant;
    pelorin::ControllerMemory& memory = *m_Memory.memory;
    pelorin::ControllerWorkspace& workspace = *m_Memory.workspace;
    pelorin::ValueArray* values = memory.m_Values.Get();
    // Left-over marks from the previous step would reset a trigger that has been set again since.
    if (workspace.consumedTriggers != nullptr)
        std::memset(workspace.consumedTriggers, 0, workspace.consumedTriggerCount);
    workspace.stateMachineFlag = false;
    RefreshClipConstants();
    const pelorin::BlendTreeClipSet clips{m_ClipConstants.data(), static_cast<uint32_t>(m_ClipConstants.size())};
    const float* layerWeights = memory.m_LayerCount != 0 ? memory.m_LayerWeights.Get() : nullptr;

    for (uint32_t i = 0; i < constant.m_StateMachineCount && i < workspace.stateMachineCount; ++i)
    {
        const pelorin::StateMachineConstant* machine = pelorin::GetStateMachineConstant(constant, i);
        pelorin::StateMachineMemory* machineMemory = pelorin::GetStateMachineMemory(memory, i);
        if (machine == nullptr || machineMemory == nullptr)
            continue;
        // Motion-set weights: 1 for the owning layer's set, a synchronised layer's weight
        // when it takes part in the timing.
        std::fill(m_MotionSetWeights.begin(), m_MotionSetWeights.end(), 0.0f);
        // The first layer that uses this machine with motion set 0 drives it: its state request
        // and its index are passed on. Without such a layer there is no request and the index
        // falls back to 0.
        int32_t drivingLayer = -1;
        for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            const pelorin::LayerConstant* layer = pelorin::GetLayerConstant(constant, l);
            if (layer == nullptr || layer->stateMachineIndex != i)
                continue;
            const uint32_t set = layer->motionSetIndex;
            if (set == 0 && drivingLayer == -1)
                drivingLayer = static_cast<int32_t>(l);
            if (set >= m_MotionSetWeights.size())
                continue;
            // Example: layer 0 uses set 0 and layer 2 uses set 1 with a weight of 0.5. The weights
            // are 1 and 0.5 if layer 2 has its timing flag, and 1 and 0 if not, so the layer then
            // has no influence on the state's timing.
            if (set == 0)
                m_MotionSetWeights[set] = 1.0f;
            else
                m_MotionSetWeights[set] = layer->timingFlag && layerWeights != nullptr ? layerWeights[l] : 0.0f;
        }
        pelorin::StateMachineInput input;
        input.deltaTime = deltaTime;
        // No override list is passed from here, so CreateStatePlayable uses the clips as ClipAt
        // returns them.
        input.clipOverrides = nullptr;
        input.clips = &clips;
        input.speed = m_Memory.input->speedFactor;
        input.values = values;
        input.motionSetWeights = m_MotionSetWeights.data();
        input.gotoRequest = drivingLayer >= 0 && static_cast<uint32_t>(drivingLayer) < m_Memory.input->layerCount
                                ? &m_Memory.input->gotoRequests[drivingLayer]
                                : nullptr;
        input.firstEval = memory.m_FirstEval;
        input.messageHook = &m_Hook;
        input.layerIndex = drivingLayer >= 0 ? drivingLayer : 0;
        input.allocator = &GetNodeAllocator();

        pelorin::StateMachineWorkspace& machineWorkspace = *workspace.stateMachineWorkspaces[i];
        machineWorkspace.valueConstant = constant.m_Values.Get();
        // The marks are shared by the state machines and acted on after the loop, so a trigger
        // used by one machine is still set when the next one is evaluated.
        machineWorkspace.consumedTriggers = &workspace.consumedTriggers;
        pelorin::StateMachineOutput& output = *workspace.stateMachineOutputs[i];
        output.statePlayables = static_cast<int32_t>(i) < m_StatePlayableCount ? m_StatePlayables[i] : nullptr;
        // The machine edits the tree through output.statePlayables and calls the behaviours
        // through the hook. If a behaviour stops the evaluation, the trigger reset and the layer
        // weights below are skipped for this step.
        pelorin::EvaluateStateMachine(*machine, input, output, *machineMemory, machineWorkspace);
        // A behaviour disabled or destroyed the animator: stop where we are.
        if (pelorin::IsEvaluationStopped(input))
            return;
        workspace.stateMachineFlag = workspace.stateMachineFlag || output.flag;
    }

    // Triggers that fired a transition are consumed.
    if (values != nullptr && workspace.consumedTriggers != nullptr)
    {
        bool* bools = values->m_BoolCount != 0 ? values->m_BoolValues.Get() : nullptr;
        // Triggers are stored among the bools and a mark has the same index as its bool. The
        // smaller count bounds both arrays, and with no bools the count is 0, so the null pointer
        // above is never used.
        const uint32_t count = std::min(workspace.consumedTriggerCount, values->m_BoolCount);
        for (uint32_t slot = 0; slot < count; ++slot)
            if (workspace.consumedTriggers[slot] != 0)
                bools[slot] = false;
    }

    AnimationLayerMixerPlayable* layers = GetLayerMixer();
    for (uint32_t l = 0; layers != nullptr && l < constant.m_LayerCount; ++l)
    {
        const pelorin::LayerConstant* layer = pelorin::GetLayerConstant(constant, l);
        if (layer == nullptr)
            continue;
        // Layer 0 is the base and has weight 1 whatever is stored for it. Other layers multiply
        // the weight computed by their state machine with the one set for the layer: 0.5 and 0.8
        // give 0.4. If either is missing the layer is silent.
        float weight = 1.0f;
        if (l != 0)
        {
            const pelorin::StateMachineMemory* machine = pelorin::GetStateMachineMemory(memory, layer->stateMachineIndex);
            const float autoWeight = machine != nullptr && layer->motionSetIndex < machine->m_MotionSetCount
                                         ? machine->m_MotionSetAutoWeightArray.Get()[layer->motionSetIndex]
                                         : 0.0f;
            weight = autoWeight * (layerWeights != nullptr ? layerWeights[l] : 0.0f);
        }
        ::SetInputWeight(layers, static_cast<int>(l), weight);
        if (LayerMixerLayer* record = layers->GetLayer(static_cast<int>(l)))
            record->additive = layer->blendingMode == pelorin::kLayerAdditive;
    }
}

void AnimatorControllerPlayable::ReleaseScriptObject()
{
    // The controller is cleared before Rebind, which then only frees the memory and the tree; with
    // the controller still set it would bind it again.
    if (IsDataAllocated() && m_Controller != nullptr)
    {
        m_Controller = nullptr;
        Rebind();
    }
    AnimationPlayable::ReleaseScriptObject();
}

void AnimatorControllerPlayable::ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                                  EvaluationOutput& output)
{
    // The inputs come first because the copy below reads the values they write. The state machines
    // see the copied parameters in their next step.
    ProcessInputs(*this, constant, input, output);
    // Animated values that drive parameters are copied into them.
    if (m_Memory.constant == nullptr || m_Memory.memory == nullptr || m_ParameterMap == nullptr ||
        constant.values == nullptr || output.values == nullptr)
        return;
    const ValueArrayConstant* parameters = m_Memory.constant->m_Values.Get();
    pelorin::ValueArray* values = m_Memory.memory->m_Values.Get();
    // The map needs an entry for each parameter; a shorter one would be read past its end.
    if (parameters == nullptr || values == nullptr || m_ParameterMapCount < parameters->m_ValueArray.count)
        return;
    pelorin::ValueArrayCopyGather(*constant.values, *output.values, *parameters, *values, m_ParameterMap);
}

// Passes each layer's own output down its branch, so that a pose capture freezes what that layer
// showed and not the blend of all layers. An unbound node takes the base class's path.
void AnimatorControllerPlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output)
{
    AnimationLayerMixerPlayable* layers = GetLayerMixer();
    if (m_Controller == nullptr || layers == nullptr || m_Memory.constant == nullptr)
    {
        AnimationPlayable::PrepareEvaluation(constant, output);
        return;
    }
    SetGraphChanged(false);
    layers->SetGraphChanged(false);
    for (int i = 0; i < layers->GetInputCount(); ++i)
    {
        if (AnimationPlayable* input = layers->GetAnimationInput(i))
            input->PrepareEvaluation(constant, layers->GetLayerOutput(i));
        const pelorin::LayerConstant* layer = pelorin::GetLayerConstant(*m_Memory.constant, static_cast<uint32_t>(i));
        // Points into the controller's constant and is not a copy, so it is compared each time and
        // replaced after a rebind.
        const pelorin::human::HumanPoseMask* mask = layer != nullptr ? &layer->bodyMask : nullptr;
        if (LayerMixerLayer* record = layers->GetLayer(i); record != nullptr && record->humanMask != mask)
            record->humanMask = mask;
    }
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    // Added before its inputs are walked, so an outer controller stands ahead of those nested
    // below it.
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

// Gives this Animator its own set of the controller's behaviours. A second call keeps a set that
// already exists; the copies are freed by ReleaseStateMachineBehaviours.
void AnimatorControllerPlayable::CollectStateMachineBehaviours(Animator& animator)
{
    AnimationPlayable::CollectStateMachineBehaviours(animator);
    if (m_Controller == nullptr || !m_Behaviours.empty() || m_Controller->GetControllerConstant() == nullptr)
        return;
    const dynamic_array<PPtr<Object>>& list = m_Controller->GetStateMachineBehaviours();
    m_Behaviours.reserve(list.size());
    m_Hook.SetAnimator(&animator);
    // Each entry of the controller's list adds exactly one ID, so positions in m_Behaviours match
    // positions in that list.
    for (const PPtr<Object>& entry : list)
    {
        Object* object = entry;
        MonoBehaviour* behaviour = CastToMonoBehaviour(object);
        const MonoScriptCache* cache = behaviour != nullptr ? behaviour->GetScriptCache() : nullptr;
        if (behaviour == nullptr || (cache != nullptr && cache->IsSharedBetweenAnimators()))
        {
            // Shared between Animators (or not a script): the object itself.
            m_Behaviours.push_back(entry.GetInstanceID());
            continue;
        }
        // A behaviour that is not shared is cloned, so that its fields hold the state of this
        // Animator alone.
        Object* clone = CloneSingleObject(behaviour);
        if (clone != nullptr)
            clone->SetHideFlags(kBehaviourCloneHideFlags);
        // A failed copy is stored as 0 rather than left out, which would shift the entries after
        // it.
        m_Behaviours.push_back(CastToMonoBehaviour(clone) != nullptr ? clone->GetInstanceID() : 0);
    }
}

void AnimatorControllerPlayable::ReleaseStateMachineBehaviours()
{
    // Copied first: destroying a behaviour must not reach a list being walked.
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    behaviours.swap(m_Behaviours);
    m_Behaviours.clear_dealloc();
    for (int32_t id : behaviours)
    {
        // Looks the object up without loading it, so a copy that is already gone is not brought
        // back just to be destroyed.
        MonoBehaviour* behaviour = CastToMonoBehaviour(LookupObjectByInstanceID(id, kLookupNeverLoad));
        if (behaviour == nullptr)
            continue;
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        // Shared behaviours were stored as the controller's own objects, not as copies, and must
        // survive. The test mirrors the one in CollectStateMachineBehaviours.
        if (cache != nullptr && cache->IsSharedBetweenAnimators())
            continue;
        // While behaviour methods run (one of these may be the caller) the copies go at the
        // frame's delayed destruction instead.
        if (IsImmediateDestroyForbidden())
            DestroyObjectDelayed(behaviour, 0.0f);
        else
            DestroyObjectImmediate(behaviour, false);
    }
    m_Hook.SetAnimator(nullptr);
    AnimationPlayable::ReleaseStateMachineBehaviours();
}

void AnimatorControllerPlayable::DeallocateAnimationData()
{
    // If the controller's constant has changed, the memory and the tree made for the old one are
    // replaced before the base class walks the node.
    CheckControllerChanged();
    AnimationPlayable::DeallocateAnimationData();
}

void AnimatorControllerPlayable::LinkAssetUsers(MutualLinkList& users)
{
    if (m_Controller != nullptr)
        MutualLinkList::Link(users, m_Controller->GetUserList());
    AnimationPlayable::LinkAssetUsers(users);
}

Object* AnimatorControllerPlayable::GetAnimationAsset() const
{
    return m_Controller;
}

// The adapters are outside the graph, so the base class does not know them. The call has to come
// first, because the node is gone after the base class's part.
void AnimatorControllerPlayable::DestroyWithAllocator(pelorin::memory::Allocator& allocator)
{
    FreeStatePlayables();
    AnimationPlayable::DestroyWithAllocator(allocator);
}

// Only the first evaluation is moved on. A controller that has so far seen just zero steps keeps
// its "never" marker and still gets its first evaluation later.
void AnimatorControllerPlayable::FinishFirstEvaluation()
{
    if (m_Controller != nullptr && m_Memory.memory != nullptr &&
        m_Memory.memory->m_FirstEval == pelorin::kControllerFirstEvaluation)
        m_Memory.memory->m_FirstEval = pelorin::kControllerEvaluatedBefore;
}

// The speed is stored in the input block: an unbound node ignores the call, and a Rebind makes a
// new block that does not take over the earlier value.
void AnimatorControllerPlayable::SetSpeed(float speed)
{
    if (m_Memory.input != nullptr)
        m_Memory.input->speedFactor = speed;
}

StateMachineBehaviourMap AnimatorControllerPlayable::GetStateMachineBehaviourRanges() const
{
    return m_Controller != nullptr ? m_Controller->GetStateMachineBehaviourMap() : StateMachineBehaviourMap();
}

// ---- Layers and states ------------------------------------------------------------------------

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t index) const
{
    // An unbound node answers false without a warning; only an index outside the layers of a bound
    // controller is reported.
    if (!IsValid() || m_Memory.constant == nullptr)
        return false;
    if (index >= 0 && static_cast<uint32_t>(index) < m_Memory.constant->m_LayerCount)
        return true;
    WarningStringObject(FormatString(kInvalidLayerIndexWarning, index),
                        m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() && m_Memory.constant != nullptr ? static_cast<int32_t>(m_Memory.constant->m_LayerCount) : 0;
}

// Layers that share a state machine get the same one, so state indices mean the same for each of
// them.
const pelorin::StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachine(int32_t layer) const
{
    if (m_Memory.constant == nullptr || layer < 0)
        return nullptr;
    const pelorin::LayerConstant* record = pelorin::GetLayerConstant(*m_Memory.constant, static_cast<uint32_t>(layer));
    return record != nullptr ? pelorin::GetStateMachineConstant(*m_Memory.constant, record->stateMachineIndex) : nullptr;
}

// The transition belongs to the state machine, so layers sharing one give the same answer. A bad
// layer index answers false without a warning.
bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (m_Memory.constant == nullptr || m_Memory.memory == nullptr || layer < 0)
        return false;
    const pelorin::LayerConstant* record = pelorin::GetLayerConstant(*m_Memory.constant, static_cast<uint32_t>(layer));
    const pelorin::StateMachineMemory* machine =
        record != nullptr ? pelorin::GetStateMachineMemory(*m_Memory.memory, record->stateMachineIndex) : nullptr;
    return machine != nullptr && machine->m_InTransition;
}

// Fills the record for a state of the layer's machine. The names and speed come from the state
// itself, the timing from whichever role the state has at the moment.
bool AnimatorControllerPlayable::GetStateInfo(int32_t layer, uint32_t stateIndex, AnimatorStateInfoRecord& out) const
{
    const pelorin::StateMachineConstant* machine = GetLayerStateMachine(layer);
    if (machine == nullptr || m_Memory.memory == nullptr || stateIndex >= machine->states.count)
        return false;
    // Not null here, since GetLayerStateMachine has just found the machine through this same
    // record.
    const pelorin::LayerConstant* record = pelorin::GetLayerConstant(*m_Memory.constant, static_cast<uint32_t>(layer));
    const pelorin::StateMachineMemory* memory = pelorin::GetStateMachineMemory(*m_Memory.memory, record->stateMachineIndex);
    const pelorin::StateConstant* state = machine->states.begin()[stateIndex].Get();
    if (memory == nullptr || state == nullptr)
        return false;
    out = AnimatorStateInfoRecord();
    std::copy(std::begin(state->lookupIDs), std::end(state->lookupIDs), out.identifiers);
    // The current role is tested first, so in a transition from a state to itself the timing of
    // the current pass is reported, not that of the destination.
    if (stateIndex == memory->m_CurrentStateIndex)
    {
        out.normalizedTime = memory->m_CurrentStatePreviousTime;
        out.duration = memory->m_CurrentStateDuration;
        out.speedModifier = memory->m_CurrentStateSpeedModifier;
    }
    else if (stateIndex == memory->m_NextStateIndex)
    {
        out.normalizedTime = memory->m_NextStatePreviousTime;
        out.duration = memory->m_NextStateDuration;
        out.speedModifier = memory->m_NextStateSpeedModifier;
    }
    else
    {
        // Any other index is treated as the state being left: normalised time 1, with the duration
        // and speed modifier of the exit state. This fits only if callers ask for the current,
        // next or exit state, as GetStateInfoOfKind does.
        out.normalizedTime = 1.0f;
        out.duration = memory->m_ExitStateDuration;
        out.speedModifier = memory->m_ExitStateSpeedModifier;
    }
    out.speed = state->speed;
    out.extraID = state->extraID;
    out.infoFlag = state->infoFlag ? 1u : 0u;
    return true;
}

bool AnimatorControllerPlayable::GetStateInfoOfKind(int32_t layer, int32_t kind, AnimatorStateInfoRecord& out) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const pelorin::LayerConstant* record = pelorin::GetLayerConstant(*m_Memory.constant, static_cast<uint32_t>(layer));
    const pelorin::StateMachineMemory* memory =
        record != nullptr ? pelorin::GetStateMachineMemory(*m_Memory.memory, record->stateMachineIndex) : nullptr;
    if (memory == nullptr)
        return false;
    // 64 bits wide so that -1 can mean "none" beside the full range of unsigned state indices.
    // Kinds are 0 for the current state, 1 for the next, which exists only during a transition,
    // and 2 for the exit state; other kinds leave -1 and answer false.
    int64_t index = -1;
    if (kind == 0)
        index = memory->m_CurrentStateIndex;
    else if (kind == 1)
        index = memory->m_InTransition ? static_cast<int64_t>(memory->m_NextStateIndex) : -1;
    else if (kind == 2)
        index = memory->m_ExitStateIndex;
    if (index < 0)
        return false;
    return GetStateInfo(layer, static_cast<uint32_t>(index), out);
}

// ---- Parameters ---------------------------------------------------------------------------------

int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, ParameterSlot& slot) const
{
    // An unbound node has its own answer, so callers can tell it from an unknown parameter.
    if (!IsValid() || m_Memory.constant == nullptr)
        return kParameterNoMemory;
    const ValueArrayConstant* parameters = m_Memory.constant->m_Values.Get();
    const int32_t entry = pelorin::FindValueIndex(parameters, id);
    if (entry < 0)
        return kParameterMissing;
    const ValueConstant& value = parameters->m_ValueArray.begin()[entry];
    // Two positions are kept: entry is the place in the list of all parameters and index the place
    // among the values of its type. In a list of float, int, float the last one has entry 2 and
    // index 1.
    slot.kind = value.m_Type;
    slot.index = value.m_Index;
    slot.entry = entry;
    return kParameterDone;
}

// Takes the entry, not the index within the type, since the map has one element per parameter. -1
// marks a parameter no curve drives, and a parameter beyond the map counts as not driven.
bool AnimatorControllerPlayable::DrivenByCurve(int32_t entry) const
{
    return m_ParameterMap != nullptr && entry >= 0 && static_cast<uint32_t>(entry) < m_ParameterMapCount &&
           m_ParameterMap[entry] != -1;
}

namespace
{
bool ParameterKindIs(uint32_t kind, std::initializer_list<uint32_t> accepted)
{
    return std::find(accepted.begin(), accepted.end(), kind) != accepted.end();
}

template <class T>
T* ParameterElement(const OffsetPtr<T>& values, uint32_t count, uint32_t index)
{
    return index < count && !values.IsNull() ? values.Get() + index : nullptr;
}
} // namespace

template <class T>
int32_t AnimatorControllerPlayable::FindParameterValue(uint32_t id, std::initializer_list<uint32_t> kinds, bool writing,
                                                       T*& element) const
{
    // Cleared first, so callers can rely on null for every answer other than kParameterDone.
    element = nullptr;
    ParameterSlot slot;
    const int32_t found = FindParameter(id, slot);
    if (found != kParameterDone)
        return found;
    // Tested before the kind, so writing a driven parameter with the wrong type reports the curve.
    // Reading a driven parameter is allowed.
    if (writing && DrivenByCurve(slot.entry))
        return kParameterControlledByCurve;
    if (!ParameterKindIs(slot.kind, kinds))
        return kParameterKindMismatch;
    // The memory exists whenever the constant does, and FindParameter has already checked the
    // constant. T picks the array, so the accepted kinds must be ones stored in the array of that
    // type.
    pelorin::ValueArray& values = *m_Memory.memory->m_Values.Get();
    if constexpr (std::is_same_v<T, float>)
        element = ParameterElement(values.m_FloatValues, values.m_FloatCount, slot.index);
    else if constexpr (std::is_same_v<T, int32_t>)
        element = ParameterElement(values.m_IntValues, values.m_IntCount, slot.index);
    else
        element = ParameterElement(values.m_BoolValues, values.m_BoolCount, slot.index);
    return element != nullptr ? kParameterDone : kParameterMissing;
}

template <class T>
int32_t AnimatorControllerPlayable::ReadParameter(uint32_t id, std::initializer_list<uint32_t> kinds, T& value) const
{
    T* element = nullptr;
    const int32_t answer = FindParameterValue(id, kinds, false, element);
    // The output is written on failure too, as 0 or false, so callers never read an unset value.
    value = element != nullptr ? *element : T();
    return answer;
}

template <class T>
int32_t AnimatorControllerPlayable::WriteParameter(uint32_t id, std::initializer_list<uint32_t> kinds, T value)
{
    T* element = nullptr;
    const int32_t answer = FindParameterValue(id, kinds, true, element);
    if (element != nullptr)
        *element = value;
    return answer;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return ReadParameter(id, {pelorin::kValueFloat}, value);
}

// Values are not converted between types: setting a float on an int parameter answers
// kParameterKindMismatch and changes nothing.
int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return WriteParameter(id, {pelorin::kValueFloat}, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return ReadParameter(id, {pelorin::kValueInt}, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return WriteParameter(id, {pelorin::kValueInt}, value);
}

// Triggers are bools that the state machine resets once a transition consumed them.
int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    return ReadParameter(id, {pelorin::kValueBool, pelorin::kValueTrigger}, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return WriteParameter(id, {pelorin::kValueBool, pelorin::kValueTrigger}, value);
}

int32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetBool(id, false);
}

// The trigger stays set over any number of steps until a transition uses it or ResetTrigger clears
// it. As both go through SetBool, they also work on plain bools.
int32_t AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetBool(id, true);
}

// ---- Recorder ---------------------------------------------------------------------------------------

bool AnimatorControllerPlayable::MakeMemoryContiguous()
{
    // Turns the separately allocated memory into one block that SetRecordedMemory can overwrite as
    // a whole. Values and states are kept, and a second call finds the block and returns true.
    pelorin::memory::Allocator& allocator = GetNodeAllocator();
    if (m_Memory.memory == nullptr)
        return false;
    if (m_Memory.memoryBlockSize != 0)
        return true;
    dynamic_array<char> image(kMemTempAlloc);
    pelorin::WriteControllerMemoryImage(*m_Memory.memory, image);
    void* block = allocator.Allocate(image.size(), 16);
    // The old memory is still in place at this point, so a failed allocation leaves the controller
    // running as before.
    if (block == nullptr)
        return false;
    std::memcpy(block, image.data(), image.size());
    pelorin::DestroyControllerMemory(m_Memory.memory, allocator);
    // The image was written elsewhere and copied here byte by byte. It can be used directly
    // because its links are offsets, not addresses. Pointers taken from the old memory are invalid
    // now.
    m_Memory.memory = static_cast<pelorin::ControllerMemory*>(block);
    m_Memory.memoryBlockSize = image.size();
    return true;
}

// Frees the states in both slots of every layer mixer. The mixers and their ports stay, as do the
// adapters, so new states can be connected at once.
void AnimatorControllerPlayable::DropStateMixerInputs()
{
    for (int32_t i = 0; i < m_StatePlayableCount; ++i)
    {
        for (AnimationMixerPlayable* mixer : m_StatePlayables[i]->mixers)
        {
            if (mixer == nullptr)
                continue;
            if (mixer->GetInputCount() >= 2 && IsPlayableLink(mixer->GetInputSource(1)))
                FreeControllerInput(*mixer, 1, GetNodeAllocator());
            FreeControllerInput(*mixer, 0, GetNodeAllocator());
        }
    }
}

bool AnimatorControllerPlayable::SetRecordedMemory(const pelorin::ControllerMemory& source)
{
    pelorin::memory::Allocator& allocator = GetNodeAllocator();
    // Needs MakeMemoryContiguous to have run: separately allocated memory cannot be overwritten by
    // an image, and the call answers false.
    if (m_Memory.memory == nullptr || m_Memory.memoryBlockSize == 0)
        return false;
    // The image is complete before the target is touched, so the source may even be the memory
    // that is being replaced.
    dynamic_array<char> image(kMemTempAlloc);
    pelorin::WriteControllerMemoryImage(source, image);
    // The existing block is reused when the image fits. With a block size of 512, an image of 480
    // bytes goes in place, while one of 600 needs a new block.
    pelorin::memory::InPlaceAllocator inPlace(m_Memory.memory, m_Memory.memoryBlockSize);
    void* target = inPlace.Allocate(image.size(), 16);
    if (target == nullptr)
    {
        void* block = allocator.Allocate(image.size(), 16);
        if (block == nullptr)
            return false;
        // Freed only once the new block is there, so a failed allocation leaves the previous
        // memory usable.
        allocator.Deallocate(m_Memory.memory);
        target = block;
    }
    std::memcpy(target, image.data(), image.size());
    m_Memory.memoryBlockSize = image.size();
    m_Memory.memory = static_cast<pelorin::ControllerMemory*>(target);
    // Set after the copy, which brings the source's own flag along. It makes PrepareFrame leave
    // the restored states alone.
    m_Memory.memory->m_InPlayback = true;
    // The state machines rebuild their state playables from the restored memory.
    DropStateMixerInputs();
    return true;
}
