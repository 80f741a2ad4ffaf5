#pragma once

// State machines of an animator controller: the read-only description (states,
// transitions, conditions, the entry and exit nodes of nested machines), the records one
// evaluation receives and fills, and the evaluation that advances the current state,
// starts, interrupts and completes transitions and keeps the state playables of every
// motion set in step. The playables themselves are reached through IStatePlayableGraph,
// which the controller playable supplies; behaviour messages go through
// IStateMachineMessageHook.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Pelorin/BlendTree.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

// Destinations at or above this number name an entry or exit node.
constexpr uint32_t kEntryExitNodeBase = 30000;
// Clip codes: sets of behaviour-message bits handed to a state's clips; none yet.
constexpr int32_t kClipCodeNone = 128;
constexpr int32_t kClipCodeEnter = 25;
constexpr int32_t kClipCodeWeighted = 28;
constexpr int32_t kClipCodeExit = 26;

// Behaviour message ids (bits, so callers can keep pending sets as masks).
enum StateMachineMessage : int32_t
{
    kMessageStateEnter = 1,
    kMessageStateExit = 2,
    kMessageStateUpdate = 4,
    kMessageStateMove = 8,
    kMessageStateIK = 16,
    kMessageStateMachineEnter = 32,
    kMessageStateMachineExit = 64,
};

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

struct ConditionConstant
{
    uint32_t mode = 0;
    uint32_t parameterID = 0;
    float threshold = 0.0f;
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant>> conditions; // all must hold
    uint32_t destination = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = 0.0f;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    uint8_t reservedBytes[2] = {0, 0};
    int32_t interruptionSource = kInterruptionNone;
    bool orderedInterruption = false;
    bool canTransitionToSelf = false;
};

struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant>> transitions; // in priority order
    BlobArray<int32_t> blendTreeIndices;                  // one per motion set, -1 for none
    BlobArray<OffsetPtr<BlendTreeNodeSet>> blendTrees;
    uint32_t lookupIDs[3] = {0, 0, 0};
    uint32_t extraID = 0;
    uint32_t speedParamID = 0;
    uint32_t mirrorParamID = 0;
    uint32_t cycleOffsetParamID = 0;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    bool outputFlag = false;
    bool resetToDefaults = false;
    bool infoFlag = false;
    bool mirror = false;
};

struct EntryExitTransitionConstant
{
    uint32_t destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> conditions;
};

struct EntryExitNodeConstant
{
    BlobArray<OffsetPtr<EntryExitTransitionConstant>> transitions;
    uint32_t nodeID = 0;
    bool isEntry = false;
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant>> states;
    BlobArray<OffsetPtr<TransitionConstant>> anyStateTransitions;
    BlobArray<OffsetPtr<EntryExitNodeConstant>> entryExitNodes;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 0;
};

// The per-instance state of one state machine (its blob image holds everything up to
// m_FixedTransition; pendingSwap is not part of it).
struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool pendingSwap = false;
};

struct GotoStateRequest
{
    uint32_t stateID = 0; // 0: carries the start of an ordinary transition's destination
    float normalizedTime = 0.0f;
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;
    float timeOffset = 0.0f;
    bool fixedDuration = false;
};
static_assert(sizeof(GotoStateRequest) == 24, "one request is 24 bytes");

// Which state a slot of a state-machine mixer plays.
enum StateSlot : int32_t
{
    kCurrentStateSlot = 0,
    kDestinationStateSlot = 1,
};

// What the evaluation writes into each clip of a state besides its time.
struct StateClipRecord
{
    const StateConstant* state;
    StateMachineMemory* memory;
    int32_t firstEval;
    float normalizedTime;
    float duration;
    float speed;
    float speedModifier;
};

struct ClipOverridePair
{
    int32_t overriddenClipInstanceID;
    int32_t replacementClipInstanceID;
};

struct ClipOverrideList
{
    const ClipOverridePair* pairs;
    uint32_t count;
};

struct StateMachineInput;

// The state-machine mixers of one state machine, one per motion set, with input 0 for the
// current state and input 1 for the destination; each state playable is a mixer of clip
// playables, one per leaf of the state's blend tree, so a leaf's ordinal is its input.
class IStatePlayableGraph
{
public:
    virtual ~IStatePlayableGraph() = default;
    virtual uint32_t GetMotionSetCount() const = 0;
    // Whether mixer `set` has a source at `slot`, and how many inputs it has.
    virtual bool HasStatePlayable(uint32_t set, StateSlot slot) const = 0;
    virtual uint32_t GetMixerInputCount(uint32_t set) const = 0;
    virtual void SetMixerWeight(uint32_t set, StateSlot slot, float weight) = 0;
    // Makes the state playable of `state` for motion set `set` (releasing what the slot
    // held) and connects it at `slot`.
    virtual void BuildStatePlayable(uint32_t set, StateSlot slot, const StateConstant& state,
                                    const StateMachineInput& input) = 0;
    // Frees input 0 and moves input 1 there.
    virtual void SwapStatePlayables(uint32_t set) = 0;
    // Frees input 0 and puts a playable holding this frame's blended pose there.
    virtual void CapturePoseAtInterruption(uint32_t set) = 0;

    // The inputs of the state playable at a slot.
    virtual uint32_t GetStateInputCount(uint32_t set, StateSlot slot) const = 0;
    virtual float GetStateInputWeight(uint32_t set, StateSlot slot, uint32_t input) const = 0;
    virtual void SetStateInputWeight(uint32_t set, StateSlot slot, uint32_t input, float weight) = 0;
    // Whether the input is a clip playable that plays a clip.
    virtual bool IsClipInput(uint32_t set, StateSlot slot, uint32_t input) const = 0;
    virtual void SetClipParameters(uint32_t set, StateSlot slot, uint32_t input, float speed, bool mirror,
                                   float cycleOffset, const StateConstant& state) = 0;
    virtual int32_t GetClipCode(uint32_t set, StateSlot slot, uint32_t input) const = 0;
    virtual void SetClipCode(uint32_t set, StateSlot slot, uint32_t input, int32_t code) = 0;
    virtual float GetClipLength(uint32_t set, StateSlot slot, uint32_t input) const = 0;
    virtual void SetClipTime(uint32_t set, StateSlot slot, uint32_t input, float time, float previousTime,
                             const StateClipRecord& record) = 0;
    // A state without clips that keeps the pose of the moment instead of defaults.
    virtual void HoldPose(uint32_t set, StateSlot slot, const StateMachineInput& input) = 0;

    // Whole-state steps of an evaluation, each the same as the single-input calls above
    // made input by input in order (which is what these defaults do); a graph that reaches
    // the state's inputs directly finds the state once per step instead of once per call.
    // Every input's weight := 0.
    virtual void ClearStateInputWeights(uint32_t set, StateSlot slot);
    // A leaf of the state's blend tree: its input's weight, then its clip's parameters.
    virtual void SetStateLeaf(uint32_t set, StateSlot slot, uint32_t input, float weight, float speed, bool mirror,
                              float cycleOffset, const StateConstant& state);
    // Every clip input's code := `code` when the input's weight is above 0, else none.
    virtual void ResetClipCodes(uint32_t set, StateSlot slot, int32_t code);
    // Every clip input: `startCode` when it has no code yet and its weight is above 0;
    // then its time and previous time, the state's normalised ones times its length.
    virtual void AdvanceClipTimes(uint32_t set, StateSlot slot, int32_t startCode, float normalizedTime,
                                  float previousNormalizedTime, const StateClipRecord& record);
};

// Behaviour messages of nested machines; the controller playable's sender stands behind it.
class IStateMachineMessageHook
{
public:
    virtual ~IStateMachineMessageHook() = default;
    // False once the controller's memory is gone (a behaviour disabled or destroyed the
    // animator): the evaluation then stops where it is.
    virtual bool IsValid() const = 0;
    virtual bool HasBehaviours() const = 0;
    virtual bool SendStateMachineMessage(uint32_t nodeID, int32_t layerIndex, int32_t messageId) = 0;
};

struct StateMachineInput
{
    float deltaTime = 0.0f;
    const ClipOverrideList* clipOverrides = nullptr;
    const BlendTreeClipSet* clips = nullptr;
    float speed = 1.0f;
    const ValueArray* values = nullptr;
    const float* motionSetWeights = nullptr; // one per motion set
    GotoStateRequest* gotoRequest = nullptr;
    int32_t firstEval = 0;
    IStateMachineMessageHook* messageHook = nullptr;
    int32_t layerIndex = 0;
    memory::Allocator* allocator = nullptr;
};

struct StateMachineOutput
{
    bool flag = false;
    int32_t currentCode = kClipCodeNone;
    int32_t nextCode = kClipCodeNone;
    IStatePlayableGraph* statePlayables = nullptr; // set by the caller
    bool interrupted = false;
};

struct BlendTreeEvaluationSet
{
    BlendTreeParameterSource** parameterSources;
    BlendTreeLeafList** leafLists;
    BlendTreeWorkspace** workspaces;
    int32_t count;
};

struct StateMachineWorkspace
{
    BlendTreeEvaluationSet* blendTreeSets;
    const ValueArrayConstant* valueConstant;  // set by the caller before each evaluation
    uint8_t* const* consumedTriggers;          // set by the caller
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

// The node count of the largest blend tree a state machine's states use (0 for none).
uint32_t GetLargestBlendTreeSize(const StateMachineConstant& constant);
const BlendTreeNodeSet* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id);
// Frees constants assembled through an allocator (array by array, then the record).
void DestroyBuiltStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator);
void DestroyBuiltStateConstant(StateConstant* constant, memory::Allocator& allocator);
bool IsEvaluationStopped(const StateMachineInput& input);

// Evaluation.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray* values);
struct TransitionCheck
{
    bool fired;
    float exitOffset;
};
TransitionCheck CheckTransition(const TransitionConstant& transition, float currentTime, float previousTime,
                                const ValueArray* values, const ValueArrayConstant* constant);
void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     uint8_t* consumedTriggers, uint32_t consumedTriggerCount);
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
} // namespace pelorin
