/*
 * Supplies the default behaviour of an animation graph node and the record handling around one
 * evaluation. Most node calls simply pass down to the connected inputs, so a node kind overrides
 * just what it adds. An output record is created once, cleared before nodes write to it and
 * finished afterwards. Its mask links those steps: nodes mark the values they write, and finishing
 * fills the rest with defaults. Creation functions either return a complete record or free the
 * partial one and return null, and what they make must be freed through the same allocator.
 */
#include "Runtime/Animation/Animator/AnimationPlayable.h"

#include <algorithm>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/ValueArrayBlend.h"

namespace
{
// The constant of a value set with no values, for outputs made without one.
const ValueArrayConstant& EmptyValueConstant()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const ValueArrayConstant empty;
    return empty;
}

template <class T>
T* NewEvaluationRecord(pelorin::memory::Allocator& allocator)
{
    // Alignment is raised to at least 8 bytes: a type that needs 4 gets 8, one that needs 16 keeps
    // 16. Callers must check for null, since a failed allocation constructs nothing.
    void* memory = allocator.Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

template <class T>
void DeleteEvaluationRecord(T* record, pelorin::memory::Allocator& allocator)
{
    // Null is accepted so that a half-built record can be torn down without knowing which parts
    // were made.
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

// Parents are allocated before their inputs. The depth check bounds the recursion: with a limit of
// 3, depths 0, 1 and 2 are allocated and anything deeper is skipped.
void AllocateInTree(AnimationPlayable& node, const EvaluationConstant& constant, int depth)
{
    node.AllocateAnimationData(constant);
    if (depth + 1 >= kMaxPlayableGraphDepth)
        return;
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (AnimationPlayable* input = node.GetAnimationInput(i))
            AllocateInTree(*input, constant, depth + 1);
}

// Inputs are released before the node, while its connections can still be followed. A node at the
// last permitted depth is itself released, but its inputs are not visited. The limit matches the
// one used for allocation, so both walks reach the same nodes.
void ReleaseInTree(AnimationPlayable& node, int depth)
{
    if (depth + 1 < kMaxPlayableGraphDepth)
        for (int i = 0; i < node.GetInputCount(); ++i)
            if (AnimationPlayable* input = node.GetAnimationInput(i))
                ReleaseInTree(*input, depth + 1);
    node.ReleaseScriptObject();
}

// Stops at the first marked node, so an unchanged graph is the costliest case because the walk
// then covers every input down to the depth limit. Nothing is cleared here.
bool GraphChangedBelow(const AnimationPlayable& node, int depth)
{
    if (node.IsGraphChanged())
        return true;
    if (depth + 1 >= kMaxPlayableGraphDepth)
        return false;
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (const AnimationPlayable* input = node.GetAnimationInput(i))
            if (GraphChangedBelow(*input, depth + 1))
                return true;
    return false;
}
} // namespace

// ---- The node ---------------------------------------------------------------------------------

bool AnimationPlayable::SetInputConnection(Playable* source, int index)
{
    if (!Playable::SetInputConnection(source, index))
        return false;
    // Marked only after the base accepted the connection, so a refused one does not look like a
    // changed graph.
    m_GraphChanged = true;
    return true;
}

void AnimationPlayable::ReleaseScriptObject()
{
    // Data has to be allocated again after a release before the node counts as allocated.
    m_DataAllocated = false;
    Playable::ReleaseScriptObject();
}

// The base has no records of its own to make, so it only sets the flag. An override that makes
// records has to set the flag too, by calling this or SetDataAllocated.
void AnimationPlayable::AllocateAnimationData(const EvaluationConstant&)
{
    SetDataAllocated(true);
}

// A node kind without an override contributes nothing: the output keeps its contents and the
// inputs are not evaluated. Kinds that only forward can call ProcessInputs.
void AnimationPlayable::ProcessAnimation(const EvaluationConstant&, const EvaluationInput&, EvaluationOutput&)
{
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationClips(clips);
}

void AnimationPlayable::PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output)
{
    // The mark is consumed here, so HasGraphChanged has to be asked before preparation; afterwards
    // the prepared nodes read as unchanged.
    SetGraphChanged(false);
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->PrepareEvaluation(constant, output);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    // Weights multiply along the path from the root. An input of weight 0.5 under a node that
    // received 0.4 passes 0.2 on to its own inputs.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationEvents(events, GetInputWeight(this, i) * weight);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectControllerPlayables(playables);
}

void AnimationPlayable::CollectStateMachineBehaviours(Animator& animator)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectStateMachineBehaviours(animator);
}

void AnimationPlayable::ReleaseStateMachineBehaviours()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->ReleaseStateMachineBehaviours();
}

void AnimationPlayable::DeallocateAnimationData()
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->DeallocateAnimationData();
}

void AnimationPlayable::LinkAssetUsers(MutualLinkList& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->LinkAssetUsers(users);
}

bool AnimationPlayable::HasGraphChanged() const
{
    return GraphChangedBelow(*this, 0);
}

// Inputs go first because they are reached through this node's ports, which are gone once the node
// is destroyed. The node must not be used after the call.
void AnimationPlayable::DestroyTree(pelorin::memory::Allocator& allocator)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->DestroyTree(allocator);
    DestroyWithAllocator(allocator);
}

void AnimationPlayable::DestroyWithAllocator(pelorin::memory::Allocator& allocator)
{
    // The virtual destructor runs the derived class's cleanup before the memory is returned. The
    // allocator must not be the node's own from GetNodeAllocator, because that member ends with
    // the node and is still needed on the next line.
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

// ---- Records ----------------------------------------------------------------------------------

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* valueConstant, bool rootMotion, bool human,
                                         bool noSecondaryPose, pelorin::memory::Allocator& allocator)
{
    const ValueArrayConstant& constant = valueConstant != nullptr ? *valueConstant : EmptyValueConstant();
    return CreateEvaluationOutput(pelorin::CountValueKinds(constant), rootMotion, human, noSecondaryPose, allocator);
}

EvaluationOutput* CreateEvaluationOutput(const pelorin::ValueKindCounts& counts, bool rootMotion, bool human,
                                         bool noSecondaryPose, pelorin::memory::Allocator& allocator)
{
    // The record's pointers start out null, so a failure at any later step leaves a state that can
    // be destroyed as it stands.
    EvaluationOutput* output = NewEvaluationRecord<EvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->values = pelorin::CreateValueArray(counts, allocator);
    output->mask = pelorin::CreateValueArrayMask(counts, allocator);
    bool made = output->values != nullptr && output->mask != nullptr;
    // Human evaluation needs the motion record even when root motion is off, so either flag
    // creates it.
    if (made && (rootMotion || human))
        made = (output->motion = NewEvaluationRecord<pelorin::MotionRecord>(allocator)) != nullptr;
    if (made && human)
    {
        made = (output->humanPose = NewEvaluationRecord<HumanPose>(allocator)) != nullptr;
        if (made)
            pelorin::human::HumanPoseInit(*output->humanPose);
        if (made && !noSecondaryPose)
        {
            made = (output->secondaryPose = NewEvaluationRecord<HumanPose>(allocator)) != nullptr;
            if (made)
                pelorin::human::HumanPoseInit(*output->secondaryPose);
        }
    }
    if (!made)
    {
        DestroyEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyEvaluationOutput(EvaluationOutput* output, pelorin::memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    pelorin::DestroyValueArray(output->values, allocator);
    pelorin::DestroyValueArrayMask(output->mask, allocator);
    DeleteEvaluationRecord(output->motion, allocator);
    DeleteEvaluationRecord(output->humanPose, allocator);
    DeleteEvaluationRecord(output->secondaryPose, allocator);
    // The record itself goes last, since the pointers to its parts are read from it.
    DeleteEvaluationRecord(output, allocator);
}

// Each part is copied only when both records have it, so outputs made with different flags can be
// combined; a part missing on either side leaves the destination's as it was. The human mask
// limits the motion and pose copies but not the values.
void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool rootMotion, bool human,
                          const pelorin::human::HumanPoseMask& humanMask)
{
    if (source.values != nullptr && destination.values != nullptr)
        pelorin::ValueArrayCopy(*source.values, *destination.values);
    // The destination comes first here, the reverse of the value copy above.
    if (source.mask != nullptr && destination.mask != nullptr)
        pelorin::ValueArrayMaskCopy(*destination.mask, *source.mask);
    if ((rootMotion || human) && source.motion != nullptr && destination.motion != nullptr)
        destination.motion->Copy(*source.motion, rootMotion, human, humanMask);
    if (human)
    {
        if (source.humanPose != nullptr && destination.humanPose != nullptr)
            pelorin::human::HumanPoseCopyMasked(*destination.humanPose, *source.humanPose, humanMask);
        if (source.secondaryPose != nullptr && destination.secondaryPose != nullptr)
            pelorin::human::HumanPoseCopyMasked(*destination.secondaryPose, *source.secondaryPose, humanMask);
    }
}

// The values themselves are not touched. With the mask cleared they count as unwritten, and
// FinishEvaluationOutput replaces those still unmarked, so old contents do not matter when
// defaults are bound.
void ClearEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput&, EvaluationOutput& output)
{
    if (output.mask != nullptr)
        pelorin::ValueArrayMaskClear(*output.mask);
    if ((constant.rootMotion || constant.human) && output.motion != nullptr)
        output.motion->Reset();
    if (constant.human)
    {
        if (output.humanPose != nullptr)
            pelorin::human::HumanPoseClear(*output.humanPose);
        if (output.secondaryPose != nullptr)
            pelorin::human::HumanPoseClear(*output.secondaryPose);
    }
}

// Call once after the nodes have written. A second call would invert the mask back and divide the
// velocities by the time step again.
void FinishEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output)
{
    if (output.mask != nullptr)
    {
        // Set entries now mark the values no node wrote: they take their defaults.
        pelorin::ValueArrayMaskInvert(*output.mask);
        // Without bound defaults the unwritten values keep what they held, but the mask stays
        // inverted either way.
        if (constant.defaultValues != nullptr && output.values != nullptr)
            pelorin::ValueArrayCopyMasked(*constant.defaultValues, *output.values, *output.mask);
    }
    if ((constant.rootMotion || constant.human) && output.motion != nullptr)
    {
        // No avatar input counts as a zero time step.
        const float dt = input.avatarInput != nullptr ? input.avatarInput->m_DeltaTime : 0.0f;
        output.motion->deltaTime = dt;
        const bool keep = input.avatarInput != nullptr && input.avatarInput->m_KeepPerFrameMotion;
        // The nodes leave motion per frame; unless the input asks to keep it so, it becomes motion
        // per second. A movement of 0.1 over a step of 0.05 is scaled by 20 and gives 2.
        if (!keep)
        {
            // A zero step would divide by zero, so the velocities become zero instead.
            if (dt == 0.0f)
            {
                output.motion->velocity = float4{};
                output.motion->angularVelocity = float4{};
            }
            else
            {
                output.motion->velocity = pelorin::math::Scale(output.motion->velocity, 1.0f / dt);
                output.motion->angularVelocity = pelorin::math::Scale(output.motion->angularVelocity, 1.0f / dt);
            }
        }
    }
}

// ---- Tree walks -------------------------------------------------------------------------------

void AllocateAnimationDataInTree(AnimationPlayable* root, const EvaluationConstant& constant)
{
    if (root != nullptr)
        AllocateInTree(*root, constant, 0);
}

void ReleaseAnimationDataInTree(AnimationPlayable* node)
{
    if (node != nullptr)
        ReleaseInTree(*node, 0);
}

// The inputs write into the same output in port order and their weights are not applied, so a
// later input can overwrite an earlier one. Blending is left to the mixers.
void ProcessInputs(AnimationPlayable& node, const EvaluationConstant& constant, const EvaluationInput& input,
                   EvaluationOutput& output)
{
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (AnimationPlayable* source = node.GetAnimationInput(i))
            source->ProcessAnimation(constant, input, output);
}

bool ConnectWithoutGraphChange(Playable* source, Playable* destination, int sourcePort, int destinationPort)
{
    const bool connected = ConnectPlayables(source, destination, sourcePort, destinationPort);
    // Connecting marks a node through SetInputConnection, so the marks are cleared afterwards.
    // This happens whether or not the connection succeeded, and also removes a mark that either
    // node already carried.
    if (AnimationPlayable* node = AsAnimationPlayable(source))
        node->SetGraphChanged(false);
    if (AnimationPlayable* node = AsAnimationPlayable(destination))
        node->SetGraphChanged(false);
    return connected;
}

void DisconnectWithoutGraphChange(Playable* node, int port)
{
    if (node == nullptr || port < 0 || port >= node->GetInputCount())
        return;
    // Read before disconnecting, because the port no longer leads to the source afterwards.
    Playable* source = node->GetInputSource(port);
    DisconnectInput(node, port);
    if (AnimationPlayable* animation = AsAnimationPlayable(node))
        animation->SetGraphChanged(false);
    if (AnimationPlayable* animation = AsAnimationPlayable(source))
        animation->SetGraphChanged(false);
}

// ---- Clip sets --------------------------------------------------------------------------------

pelorin::ClipSet* CreateClipBindingSet(uint32_t clipCount, uint32_t parameterCount, pelorin::memory::Allocator& allocator)
{
    return pelorin::CreateClipSet(clipCount, 1, parameterCount, allocator);
}

void DestroyClipBindingSet(pelorin::ClipSet* set, pelorin::memory::Allocator& allocator)
{
    if (set != nullptr)
        pelorin::DestroyClipSet(set, allocator);
}

// Makes one sampling state per usable clip, at the same index as its binding entry, and a single
// value buffer that the clips share.
ClipSamplingSet* CreateClipSamplingSet(const pelorin::ClipSet& bindingSet, bool useEntryCounts,
                                       pelorin::memory::Allocator& allocator)
{
    ClipSamplingSet* set = NewEvaluationRecord<ClipSamplingSet>(allocator);
    if (set == nullptr)
        return nullptr;
    bool made = true;
    if (bindingSet.clipCount != 0)
    {
        set->states = static_cast<pelorin::ClipSamplingState**>(
            allocator.Allocate(sizeof(pelorin::ClipSamplingState*) * bindingSet.clipCount, alignof(void*)));
        made = set->states != nullptr;
        if (made)
        {
            // The slots are nulled before the count is set, so cleanup after a failure halfway
            // never meets an uninitialised pointer. If the array itself could not be made, the
            // count stays 0.
            std::fill(set->states, set->states + bindingSet.clipCount, nullptr);
            set->count = bindingSet.clipCount;
        }
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; made && i < set->count; ++i)
    {
        const pelorin::ClipSetEntry& entry = bindingSet.clips[i];
        const ClipMuscleConstant* muscle = entry.clip != nullptr ? entry.clip->GetClipMuscleConstant() : nullptr;
        const Clip* clip = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
        // An entry without a clip or muscle data is not a failure; its slot stays null and users
        // of the set must check for that.
        if (clip == nullptr)
            continue;
        // A negative entry count is treated as 0 before the conversion, which would otherwise turn
        // -1 into a huge unsigned number.
        const uint32_t curves =
            useEntryCounts ? static_cast<uint32_t>(std::max(entry.curveCount, 0)) : pelorin::GetClipCurveCount(*muscle);
        set->states[i] = pelorin::CreateClipSamplingState(*clip, curves, allocator);
        made = set->states[i] != nullptr;
        largest = std::max(largest, curves);
    }
    // Sized for the largest clip: with curve counts of 12, 40 and 7 it holds 40. It is made even
    // when no clip is usable, with size 0.
    if (made)
        made = (set->buffer = pelorin::CreateClipValueBufferOfSize(largest, allocator)) != nullptr;
    if (!made)
    {
        DestroyClipSamplingSet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyClipSamplingSet(ClipSamplingSet* set, pelorin::memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // The states are destroyed before the array that holds their pointers.
    for (uint32_t i = 0; i < set->count; ++i)
        pelorin::DestroyClipSamplingState(set->states[i], allocator);
    if (set->states != nullptr)
        allocator.Deallocate(set->states);
    pelorin::DestroyClipValueBuffer(set->buffer, allocator);
    DeleteEvaluationRecord(set, allocator);
}
