#pragma once

// The common base of the nodes that produce animation (clip, mixer, layer mixer, pose and
// controller playables) and the three records an evaluation hands each node: the
// constant (what the animator bound), the input (this frame's settings) and the output
// (where the node writes). An animator walks its graph once per frame: allocation of the
// nodes' records, preparation, then ProcessAnimation from the root. Evaluation runs in one
// animator's job, one thread at a time per graph; connecting, releasing and destroying
// nodes happen on the main thread while no job of the animator runs.

#include <cstdint>
#include <new>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Pelorin/AnimatorBindings.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/ClipSetBindings.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimationLayerMixerPlayable;
class Animator;
class MutualLinkList;
class Object;
class AnimatorControllerPlayable;

namespace pelorin
{
struct AvatarConstant;
struct AvatarInput;
struct MotionRecord;
struct StateMachineMemory;
} // namespace pelorin

// What is bound: the animated values, their defaults, the avatar, the skeleton-to-value
// table, the clips with their curve-to-value maps and the evaluation's flags.
struct EvaluationConstant
{
    const ValueArrayConstant* values = nullptr;
    const pelorin::ValueArray* defaultValues = nullptr;
    const pelorin::AvatarConstant* avatar = nullptr;
    const pelorin::NodeValueIndex* skeletonValueIndices = nullptr;
    uint32_t skeletonValueIndexCount = 0;
    const pelorin::ClipSetEntry* clips = nullptr;
    uint32_t clipCount = 0;
    int32_t gravityWeightIndex = -1;
    // Bytes per step of a clip's object-reference table (its PPtr mapping).
    int32_t integerStride = 4;
    bool rootMotion = false;
    bool human = false;
    bool noSecondaryPose = false;
    // Clip sampling states are made for the entry's curve count (else the clip's).
    bool useEntryCounts = true;
};

struct EvaluationOutput;

struct EvaluationInput
{
    const pelorin::AvatarInput* avatarInput = nullptr;
    bool additive = false;
    const pelorin::human::HumanPoseMask* humanMask = nullptr;
    const EvaluationOutput* reference = nullptr;
};

struct EvaluationOutput
{
    pelorin::ValueArray* values = nullptr;
    pelorin::ValueArrayMask* mask = nullptr;
    pelorin::MotionRecord* motion = nullptr;
    HumanPose* humanPose = nullptr;
    HumanPose* secondaryPose = nullptr;
};

// The state a clip plays for, as the state machine records it in the clip.
struct ClipStateRecord
{
    const pelorin::StateMachineMemory* memory = nullptr;
    uint32_t identifiers[4] = {0, 0, 0, 0}; // the three lookup identifiers, the extra identifier
    float timing[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // normalised time, duration, speed modifier, speed
    uint32_t flags = 0;                          // bit 0: the state's info flag
};

// One entry of an animator's pending animation events.
struct AnimationEventWindow
{
    AnimationClip* clip = nullptr;
    float time = 0.0f;
    float previousTime = 0.0f;
    uint32_t identifiers[4] = {0, 0, 0, 0};
    float timing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    float effectiveSpeed = 1.0f;
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable() : Playable(nullptr) {}
    ~AnimationPlayable() override = default;

    // The director must walk animation graphs on the main thread.
    bool IsThreadSafe() const override { return false; }
    AnimationPlayable* GetAnimationPlayable() override { return this; }
    // The node as a clip playable, null for every other kind.
    virtual AnimationClipPlayable* GetClipPlayable() { return nullptr; }
    // The node as a layer mixer, null for every other kind (a call, where a cast to ask
    // cost a walk of the class hierarchy every frame).
    virtual AnimationLayerMixerPlayable* GetLayerMixerPlayable() { return nullptr; }
    // Connecting an input marks the node: the animator sees that its graph changed.
    bool SetInputConnection(Playable* source, int index) override;
    // Per-node records go first, then the base's handle.
    void ReleaseScriptObject() override;

    virtual void AllocateAnimationData(const EvaluationConstant& constant);
    virtual void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                  EvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output);
    virtual void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectStateMachineBehaviours(Animator& animator);
    virtual void ReleaseStateMachineBehaviours();
    virtual void DeallocateAnimationData();
    virtual void LinkAssetUsers(MutualLinkList& users);
    virtual bool HasGraphChanged() const;
    virtual Object* GetAnimationAsset() const { return nullptr; }
    virtual void StoreClipCode(int32_t code) { (void)code; }
    // Destroys the inputs' trees, then this node, through the allocator.
    virtual void DestroyTree(pelorin::memory::Allocator& allocator);
    virtual void DestroyWithAllocator(pelorin::memory::Allocator& allocator);

    bool IsGraphChanged() const { return m_GraphChanged; }
    // Stored only when it changes: evaluation jobs clear it on every node every frame,
    // and a store would take the node's line from the main thread, which reads it next.
    void SetGraphChanged(bool changed)
    {
        if (m_GraphChanged != changed)
            m_GraphChanged = changed;
    }
    bool IsDataAllocated() const { return m_DataAllocated; }
    pelorin::memory::PelorinAllocator& GetNodeAllocator() { return m_NodeAllocator; }

    // The connected input at a port as an animation playable (null for an empty port or
    // another kind of node).
    AnimationPlayable* GetAnimationInput(int index) const;

protected:
    void SetDataAllocated(bool allocated)
    {
        if (m_DataAllocated != allocated)
            m_DataAllocated = allocated;
    }

private:
    pelorin::memory::PelorinAllocator m_NodeAllocator{kMemAnimation};
    bool m_GraphChanged = false;
    bool m_DataAllocated = false;
};

// A node made through an allocator (16-byte aligned); freed by DestroyWithAllocator.
template <class T>
T* NewAnimationPlayable(pelorin::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Records --------------------------------------------------------------------------------------

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant* valueConstant, bool rootMotion, bool human,
                                         bool noSecondaryPose, pelorin::memory::Allocator& allocator);
// The same from the constant's counts, for callers that make more records of it.
EvaluationOutput* CreateEvaluationOutput(const pelorin::ValueKindCounts& counts, bool rootMotion, bool human,
                                         bool noSecondaryPose, pelorin::memory::Allocator& allocator);
void DestroyEvaluationOutput(EvaluationOutput* output, pelorin::memory::Allocator& allocator);
void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool rootMotion, bool human,
                          const pelorin::human::HumanPoseMask& humanMask);
void ClearEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output);
void FinishEvaluationOutput(const EvaluationConstant& constant, const EvaluationInput& input, EvaluationOutput& output);

// Tree walks -------------------------------------------------------------------------------------

// The root, then depth first in input order.
void AllocateAnimationDataInTree(AnimationPlayable* root, const EvaluationConstant& constant);
// Every node below first, children before parents, then the node.
void ReleaseAnimationDataInTree(AnimationPlayable* node);
void ProcessInputs(AnimationPlayable& node, const EvaluationConstant& constant, const EvaluationInput& input,
                   EvaluationOutput& output);
// Graphs the engine builds itself do not count as changed.
bool ConnectWithoutGraphChange(Playable* source, Playable* destination, int sourcePort, int destinationPort);
void DisconnectWithoutGraphChange(Playable* node, int port);

// The node's animation-playable form (null for script playables). Inline, as the input
// accessor below: evaluations ask it of every input they meet.
inline AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    return IsPlayableLink(playable) ? playable->GetAnimationPlayable() : nullptr;
}

inline AnimationPlayable* AnimationPlayable::GetAnimationInput(int index) const
{
    return AsAnimationPlayable(GetInputSource(index));
}

// Clip sampling sets -----------------------------------------------------------------------------

struct ClipSamplingSet
{
    uint32_t count = 0;
    pelorin::ClipSamplingState** states = nullptr; // null where an entry has no clip or muscle constant
    pelorin::ClipValueBuffer* buffer = nullptr;
};

// The clip binding set is the animator's clip set (pelorin::ClipSet); these name its
// creation and release as the evaluation records know them.
pelorin::ClipSet* CreateClipBindingSet(uint32_t clipCount, uint32_t parameterCount, pelorin::memory::Allocator& allocator);
void DestroyClipBindingSet(pelorin::ClipSet* set, pelorin::memory::Allocator& allocator);
ClipSamplingSet* CreateClipSamplingSet(const pelorin::ClipSet& bindingSet, bool useEntryCounts,
                                       pelorin::memory::Allocator& allocator);
void DestroyClipSamplingSet(ClipSamplingSet* set, pelorin::memory::Allocator& allocator);
