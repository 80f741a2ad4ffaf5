/*
 * Advances one animation state machine by one step and writes the resulting clip times, weights
 * and codes into a playable graph. EvaluateStateMachine builds a short-lived Evaluation whose Run
 * works in a fixed order: swap the graph slots left by a completed transition, advance the current
 * state, take a goto request, check the transition lists, then advance and mix the destination
 * state. What must last between calls is kept in StateMachineMemory, while StateMachineWorkspace
 * holds the blend tree scratch buffers; the Create and Destroy functions allocate and free both.
 * Triggers used by a taken transition are marked in a separate flag array and keep their value
 * here. The message hook can become invalid during a message, so the code asks Stopped()
 * afterwards and leaves early.
 */
#include "Runtime/Animation/Pelorin/StateMachine.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Pelorin/Memory.h"

namespace pelorin
{
namespace
{
// Allocates and constructs one record, aligned to at least 16 bytes. Returns null when the
// allocation fails, and the callers then undo what they had already allocated.
template <class T>
T* NewMachineRecord(memory::Allocator& allocator)
{
    void* bytes = allocator.Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return bytes != nullptr ? new (bytes) T() : nullptr;
}

// Null means either an empty array or a failed allocation, so a caller must look at its count to
// tell them apart. Elements are zeroed and no constructor runs, which suits the floats and
// pointers stored here: a pointer array starts out all null and can be torn down half filled.
template <class T>
T* NewMachineArray(uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* bytes = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T));
    if (bytes != nullptr)
        std::memset(bytes, 0, static_cast<size_t>(count) * sizeof(T));
    return static_cast<T*>(bytes);
}

// Bounds-checked access to an array of offset pointers. An index past the end, an array without
// data and a null element all give null, so callers need one test for the three cases.
template <class T>
const T* MachineElement(const BlobArray<OffsetPtr<T>>& array, uint32_t index)
{
    if (index >= array.count || array.data.IsNull())
        return nullptr;
    return array.data.Get()[index].Get();
}

// A parameter's value as float (integers converted) or bool, with its kind.
struct MachineParameter
{
    bool found = false;
    uint32_t kind = 0;
    float number = 0.0f;
    bool flag = false;
    uint32_t slot = 0;
};

// Looks the ID up in the constant, which gives the type and the slot within that type's own value
// array. found stays false when the ID is unknown, the type is not handled or the slot is past the
// end of its array; kind and slot may be filled in even then, so test found first.
MachineParameter ReadMachineParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id)
{
    MachineParameter result;
    if (constant == nullptr || values == nullptr)
        return result;
    const int32_t index = FindValueIndex(constant, id);
    if (index < 0)
        return result;
    const ValueConstant& entry = constant->m_ValueArray.begin()[index];
    result.kind = entry.m_Type;
    result.slot = entry.m_Index;
    switch (entry.m_Type)
    {
    // Bools and triggers share one value array, which is why CountTriggerSlots counts both.
    case kValueBool:
    case kValueTrigger:
        if (entry.m_Index < values->m_BoolCount && !values->m_BoolValues.IsNull())
        {
            result.flag = values->m_BoolValues.Get()[entry.m_Index];
            result.found = true;
        }
        break;
    case kValueInt:
        if (entry.m_Index < values->m_IntCount && !values->m_IntValues.IsNull())
        {
            // Integers are compared as floats later, so beyond 16777216 neighbouring values can
            // become equal.
            result.number = static_cast<float>(values->m_IntValues.Get()[entry.m_Index]);
            result.found = true;
        }
        break;
    case kValueFloat:
        if (entry.m_Index < values->m_FloatCount && !values->m_FloatValues.IsNull())
        {
            result.number = values->m_FloatValues.Get()[entry.m_Index];
            result.found = true;
        }
        break;
    default:
        break;
    }
    return result;
}

// Truncates toward zero, so the sign is kept: 2.75 gives 0.75 and -0.25 gives -0.25.
float FractionalPart(float value)
{
    return value - std::trunc(value);
}

// Size of the consumed-trigger flags. Those flags are indexed by the slot in the shared bool
// array, so counting the triggers alone would reject valid trigger slots that come after bools.
uint32_t CountTriggerSlots(const ValueArrayConstant* constant)
{
    uint32_t count = 0;
    if (constant == nullptr)
        return 0;
    for (const ValueConstant& entry : constant->m_ValueArray)
        if (entry.m_Type == kValueBool || entry.m_Type == kValueTrigger)
            ++count;
    return count;
}

// True when each condition holds, so an empty list holds as well. A null element fails the whole
// list rather than being skipped.
bool ConditionsHold(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                    const ValueArray* values)
{
    for (uint32_t i = 0; i < conditions.count; ++i)
    {
        const ConditionConstant* condition = MachineElement(conditions, i);
        if (condition == nullptr || !EvaluateCondition(*condition, constant, values))
            return false;
    }
    return true;
}

// Lies below any pass number, and Run tests for it before comparing, so it can't be mistaken for a
// limit on pass 0.
constexpr int32_t kNoLimit = -1;

// Gives the pass of Run's list search at which an ordered interruption stops looking further.
// sourceKind is 0 for an any-state transition, 1 when it started from the current state and 2
// otherwise. For example, interruption source 3 gives pass 1 for a transition from the current
// state and pass 2 for another source; an any-state transition gives pass 0.
int32_t OrderedLimit(int32_t source, int32_t sourceKind)
{
    if (sourceKind == 0)
        return 0;
    static const int32_t kFromCurrent[5] = {kNoLimit, 1, kNoLimit, 1, 2};
    static const int32_t kFromOther[5] = {kNoLimit, kNoLimit, 1, 2, 1};
    if (source < 0 || source > 4)
        return kNoLimit;
    return sourceKind == 1 ? kFromCurrent[source] : kFromOther[source];
}

// One evaluation of one state machine.
class Evaluation
{
public:
    // m_Request falls back to the object's own m_LocalRequest when the caller passes none, so the
    // methods can write through it without a null test. With a caller's request, those writes are
    // visible to the caller.
    Evaluation(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
               StateMachineMemory& memory, StateMachineWorkspace& workspace)
        : m_Constant(constant), m_Input(input), m_Output(output), m_Memory(memory), m_Workspace(workspace),
          m_Graph(output.statePlayables), m_Request(input.gotoRequest != nullptr ? input.gotoRequest : &m_LocalRequest),
          m_TriggerCount(CountTriggerSlots(workspace.valueConstant))
    {
    }

    void Run();

private:
    bool Stopped() const { return IsEvaluationStopped(m_Input); }
    const StateConstant* State(uint32_t index) const { return MachineElement(m_Constant.states, index); }
    // Motion sets that can be evaluated: the smaller of the machine's count and the workspace's,
    // which keeps indexing into the workspace arrays in range.
    uint32_t SetCount() const
    {
        uint32_t count = m_Constant.motionSetCount;
        if (m_Workspace.blendTreeSets != nullptr && static_cast<uint32_t>(m_Workspace.blendTreeSets->count) < count)
            count = static_cast<uint32_t>(m_Workspace.blendTreeSets->count);
        return count;
    }
    // Motion sets that can be shown: 0 without a graph, so loops over this count also protect the
    // m_Graph calls inside them.
    uint32_t GraphSets() const
    {
        if (m_Graph == nullptr)
            return 0;
        const uint32_t count = m_Graph->GetMotionSetCount();
        return count < m_Memory.m_MotionSetCount ? count : m_Memory.m_MotionSetCount;
    }
    // Without a weight array, set 0 counts fully and the others not at all. With one, it must have
    // an entry for each set below SetCount(), as the index is not checked here.
    float MotionSetWeight(uint32_t set) const
    {
        if (m_Input.motionSetWeights == nullptr)
            return set == 0 ? 1.0f : 0.0f;
        return m_Input.motionSetWeights[set];
    }
    // The index alone does not name a transition: m_TransitionSourceStateIndex says which list it
    // counts into.
    const TransitionConstant* ActiveTransition() const;

    uint32_t ResolveDestination(uint32_t destination);
    bool EvaluateTransitionList(const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count, float current,
                                float previous, int32_t sourceIndex);
    float ApplyStateBlendTrees(const StateConstant& state, StateSlot slot);
    void UpdateStateTime(const StateConstant& state, StateSlot slot, bool applyOffset);
    void SetClipCodes(int32_t code, StateSlot slot);
    bool HasWeightedClips(uint32_t set, StateSlot slot) const;
    void BuildStatePlayables(StateSlot slot, const StateConstant& state);
    void ConsumeConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions);

    const StateMachineConstant& m_Constant;
    const StateMachineInput& m_Input;
    StateMachineOutput& m_Output;
    StateMachineMemory& m_Memory;
    StateMachineWorkspace& m_Workspace;
    IStatePlayableGraph* m_Graph;
    GotoStateRequest m_LocalRequest;
    GotoStateRequest* m_Request;
    uint32_t m_TriggerCount;
    // Exit-time overshoot of the transition fired in this evaluation, as a share of the state it
    // was measured on. Run uses it to start the blend part way.
    float m_FiredExitOffset = 0.0f;
};

const TransitionConstant* Evaluation::ActiveTransition() const
{
    if (m_Memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(m_Memory.m_TransitionIndex);
    // A source of -1 means the any-state list; other negative values name nothing.
    if (m_Memory.m_TransitionSourceStateIndex == -1)
        return MachineElement(m_Constant.anyStateTransitions, index);
    if (m_Memory.m_TransitionSourceStateIndex < 0)
        return nullptr;
    const StateConstant* source = State(static_cast<uint32_t>(m_Memory.m_TransitionSourceStateIndex));
    return source != nullptr ? MachineElement(source->transitions, index) : nullptr;
}

// The workspace holds a pointer to the caller's flag pointer, so the outer pointer is tested here
// and the inner one in ConsumeTriggers.
void Evaluation::ConsumeConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
{
    uint8_t* flags = m_Workspace.consumedTriggers != nullptr ? *m_Workspace.consumedTriggers : nullptr;
    ConsumeTriggers(conditions, m_Workspace.valueConstant, flags, m_TriggerCount);
}

// Follows entry and exit nodes until a state index comes out. Anything that leads nowhere gives
// state 0: an all-ones destination, an index out of range, a null node, a node where no transition
// holds, or a ring. With two nodes there are three passes, enough for both nodes and the final
// state.
uint32_t Evaluation::ResolveDestination(uint32_t destination)
{
    // Nodes may lead to one another in a ring: one visit per node at most.
    for (uint32_t visits = 0; visits <= m_Constant.entryExitNodes.count; ++visits)
    {
        if (Stopped() || destination == 0xFFFFFFFFu)
            return 0;
        // Values below kEntryExitNodeBase are state indices; from there on they are node indices
        // with the base added.
        if (destination < kEntryExitNodeBase)
            return destination < m_Constant.states.count ? destination : 0;
        const EntryExitNodeConstant* node = MachineElement(m_Constant.entryExitNodes, destination - kEntryExitNodeBase);
        if (node == nullptr)
            return 0;
        // Bits are added to the 1 set by EvaluateTransitionList, so a path through an exit node
        // and then an entry node ends as 1 | 4 | 2 = 7.
        m_Memory.m_TransitionType |= node->isEntry ? 2 : 4;
        if (m_Input.messageHook != nullptr && m_Input.messageHook->HasBehaviours())
        {
            m_Input.messageHook->SendStateMachineMessage(node->nodeID, m_Input.layerIndex,
                                                         node->isEntry ? kMessageStateMachineEnter : kMessageStateMachineExit);
            // The message may have invalidated the hook, so nothing more is read from the machine
            // once it has been sent.
            if (Stopped())
                return 0;
        }
        const EntryExitTransitionConstant* taken = nullptr;
        // The first transition whose conditions hold wins, so list order is priority.
        for (uint32_t i = 0; i < node->transitions.count && taken == nullptr; ++i)
        {
            const EntryExitTransitionConstant* transition = MachineElement(node->transitions, i);
            if (transition != nullptr && ConditionsHold(transition->conditions, m_Workspace.valueConstant, m_Input.values))
                taken = transition;
        }
        if (taken == nullptr)
            return 0;
        // Triggers on each step of the path are consumed, not just those of the transition that
        // led into the node.
        ConsumeConditions(taken->conditions);
        destination = taken->destination;
    }
    return 0;
}

// Starts the first transition in the list that fires and returns true. count may be shorter than
// the list, which is how Run limits an ordered interruption. It also returns true when stopped
// during the node walk; m_InTransition is already set then but the transition index is not, so the
// caller must test Stopped() before going on.
bool Evaluation::EvaluateTransitionList(const BlobArray<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                                        float current, float previous, int32_t sourceIndex)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = MachineElement(list, i);
        if (transition == nullptr)
            continue;
        const TransitionCheck check =
            CheckTransition(*transition, current, previous, m_Input.values, m_Workspace.valueConstant);
        if (!check.fired)
            continue;
        // Outside a transition, a transition back to the current state is passed over unless it
        // allows that, and the search goes on to the next entry. The raw destination is compared,
        // so a path that reaches the same state through nodes is not caught by this test.
        if (!transition->canTransitionToSelf && !m_Memory.m_InTransition &&
            transition->destination == m_Memory.m_CurrentStateIndex)
            continue;
        ConsumeConditions(transition->conditions);
        // Must read m_InTransition before the next line sets it: firing while one is already
        // running is what makes this an interruption.
        m_Memory.m_InInterruptedTransition = m_Memory.m_InTransition;
        m_Memory.m_InTransition = true;
        m_Memory.m_TransitionType = 1;
        m_Memory.m_NextStateIndex = ResolveDestination(transition->destination);
        if (Stopped())
            return true;
        m_Memory.m_TransitionIndex = static_cast<int32_t>(i);
        m_Memory.m_TransitionSourceStateIndex = sourceIndex;
        m_Memory.m_TransitionDuration = transition->duration;
        m_Memory.m_TransitionOffset = transition->offset;
        m_Memory.m_TransitionTime = 0.0f;
        m_Memory.m_TransitionStartTime = transition->hasExitTime ? transition->exitTime : current;
        // Together with a stateID of 0, this tells UpdateStateTime to start the destination at the
        // request's time instead of stepping it from its old one.
        m_Memory.m_ActiveGotoState = true;
        m_Memory.m_FixedTransition = transition->hasFixedDuration;
        m_Request->stateID = 0;
        m_Request->normalizedTime = transition->offset;
        const float duration = m_Memory.m_CurrentStateDuration;
        // The overshoot is turned into seconds so the destination can convert it by its own
        // length. Passing the exit time by 0.1 of a 2 second state gives 0.2 seconds, which is
        // 0.05 of a 4 second destination. An infinite duration would give infinity or NaN, so it
        // counts as no overshoot.
        m_Request->timeOffset = std::isfinite(duration) ? check.exitOffset * duration : 0.0f;
        m_FiredExitOffset = check.exitOffset;
        m_Output.nextCode = kClipCodeEnter;
        return true;
    }
    return false;
}

// Evaluates the state's blend tree for each motion set, passes the leaves to the graph and returns
// the blended duration in seconds, or 0 when no tree contributes. Trees are evaluated even for
// sets without a playable, because their duration still counts.
float Evaluation::ApplyStateBlendTrees(const StateConstant& state, StateSlot slot)
{
    // A parameter replaces the state's own mirror flag, but only when it is found and is a bool or
    // trigger; the cycle offset below works the same way with a float.
    bool mirror = state.mirror;
    if (state.mirrorParamID != 0)
    {
        const MachineParameter value = ReadMachineParameter(m_Workspace.valueConstant, m_Input.values, state.mirrorParamID);
        if (value.found && (value.kind == kValueBool || value.kind == kValueTrigger))
            mirror = value.flag;
    }
    float cycle = state.cycleOffset;
    if (state.cycleOffsetParamID != 0)
    {
        const MachineParameter value = ReadMachineParameter(m_Workspace.valueConstant, m_Input.values, state.cycleOffsetParamID);
        if (value.found && value.kind == kValueFloat)
            cycle = value.number;
    }
    cycle = cycle < 0.0f ? 0.0f : (cycle > 1.0f ? 1.0f : cycle);

    const uint32_t sets = SetCount() < state.blendTreeIndices.count ? SetCount() : state.blendTreeIndices.count;
    const uint32_t graphSets = GraphSets();
    const BlendTreeClipSet noClips{nullptr, 0};
    float durationSum = 0.0f;
    for (uint32_t i = 0; i < sets; ++i)
    {
        const BlendTreeNodeSet* tree = GetStateBlendTree(state, i);
        if (tree == nullptr)
            continue;
        const bool playable = i < graphSets && m_Graph->HasStatePlayable(i, slot);
        const uint32_t inputs = playable ? m_Graph->GetStateInputCount(i, slot) : 0;
        // Leaves that are absent from this evaluation would otherwise keep the weight they had in
        // the last one.
        if (inputs > 0)
            m_Graph->ClearStateInputWeights(i, slot);

        BlendTreeEvaluationSet& set = *m_Workspace.blendTreeSets;
        BlendTreeParameterSource& source = *set.parameterSources[i];
        source.constants = m_Workspace.valueConstant;
        source.values = m_Input.values;
        BlendTreeLeafList& leaves = *set.leafLists[i];
        EvaluateBlendTree(*tree, source, leaves, *set.workspaces[i], m_Input.clips != nullptr ? *m_Input.clips : noClips);
        // The leaf list ends at the first clipIndex of -1 or at its capacity, whichever comes
        // first.
        for (uint32_t k = 0; k < leaves.capacity && leaves.leaves[k].clipIndex != -1; ++k)
        {
            const BlendTreeLeaf& leaf = leaves.leaves[k];
            // leafOrdinal is the graph input, so a leaf without a matching input is dropped rather
            // than written out of range.
            if (leaf.leafOrdinal < 0 || static_cast<uint32_t>(leaf.leafOrdinal) >= inputs)
                continue;
            // Two mirrors cancel: a mirrored leaf in a mirrored state plays unmirrored. The
            // half-cycle shift below follows the state's mirror alone, so a mirrored state with
            // cycle 0.2 and a leaf offset of 0.1 gives 0.8.
            const bool clipMirror = mirror != leaf.mirror;
            m_Graph->SetStateLeaf(i, slot, static_cast<uint32_t>(leaf.leafOrdinal), leaf.weight,
                                  state.speed * leaf.speedFactor, clipMirror,
                                  (mirror ? 0.5f : 0.0f) + cycle + leaf.cycleOffset, state);
        }
        // Later sets that have a tree cover earlier ones by their weight. With set 0 at weight 1
        // and 2 seconds, and set 1 at weight 0.5 and 1 second, the sum is 2 * 0.5 + 1 * 0.5 = 1.5
        // seconds.
        float factor = 1.0f;
        for (uint32_t j = i + 1; j < sets; ++j)
            if (GetStateBlendTree(state, j) != nullptr)
                factor *= 1.0f - MotionSetWeight(j);
        durationSum += factor * leaves.duration * MotionSetWeight(i);
    }
    return durationSum;
}

// Moves one state's normalized time, where 1 is a full cycle, and passes it on to the clips. The
// blend trees run first because the step depends on their duration. applyOffset is for a goto that
// has just started, whose time Run has already placed in memory.
void Evaluation::UpdateStateTime(const StateConstant& state, StateSlot slot, bool applyOffset)
{
    const bool isCurrent = slot == kCurrentStateSlot;
    float sum = ApplyStateBlendTrees(state, slot);
    // A state with no clip duration runs as if it were one second long, which also avoids dividing
    // by 0 below.
    if (sum == 0.0f)
        sum = 1.0f;
    float speedModifier = 1.0f;
    if (state.speedParamID != 0)
    {
        const MachineParameter value = ReadMachineParameter(m_Workspace.valueConstant, m_Input.values, state.speedParamID);
        if (value.found && (value.kind == kValueFloat || value.kind == kValueInt))
            speedModifier = value.number;
    }
    // The state speed enters without its sign, while the signed value goes to the graph
    // separately. A negative modifier or input speed does run the time backwards.
    const float speed = speedModifier * std::fabs(state.speed) * m_Input.speed;
    // For a 2 second sum at speed 0.5 and a 0.1 second step, the duration is 4 seconds and the
    // step is 0.5 * 0.1 / 2 = 0.025 of a cycle. At speed 0 the duration is infinite, so the
    // offsets divided by it below become 0.
    const float duration = speed == 0.0f ? std::numeric_limits<float>::infinity() : sum / std::fabs(speed);
    const float delta = speed * m_Input.deltaTime / sum;

    float& time = isCurrent ? m_Memory.m_CurrentStatePreviousTime : m_Memory.m_NextStatePreviousTime;
    float t;
    float q;
    // A pending request with stateID 0 applies to whichever state is updated first: the current
    // one when it was pending before Run, or the destination after EvaluateTransitionList set it.
    // Clearing the flag and the offset keeps it from being applied twice.
    if (m_Memory.m_ActiveGotoState && m_Request->stateID == 0)
    {
        t = m_Request->normalizedTime + m_Request->timeOffset / duration;
        // The time jumped, so the previous time is derived as one step back; using the stored one
        // would make the clips see a span that was never played.
        q = t - delta;
        m_Memory.m_ActiveGotoState = false;
        m_Request->timeOffset = 0.0f;
    }
    else if (applyOffset)
    {
        t = m_Memory.m_NextStatePreviousTime + m_Request->timeOffset / duration;
        q = t - delta;
        m_Request->timeOffset = 0.0f;
    }
    else
    {
        t = time + delta;
        q = time;
    }

    const uint32_t sets = GraphSets() < state.blendTreeIndices.count ? GraphSets() : state.blendTreeIndices.count;
    int32_t& code = isCurrent ? m_Output.currentCode : m_Output.nextCode;
    // Becomes the code of weighted clips that have none yet; the first evaluation reports them as
    // entered.
    const int32_t startCode = m_Input.firstEval == 1 ? kClipCodeEnter : kClipCodeWeighted;
    for (uint32_t i = 0; i < sets; ++i)
    {
        if (!m_Graph->HasStatePlayable(i, slot))
            continue;
        const uint32_t inputs = m_Graph->GetStateInputCount(i, slot);
        if (GetStateBlendTree(state, i) != nullptr && inputs > 0)
        {
            const StateClipRecord record{&state, &m_Memory, m_Input.firstEval, t, duration, state.speed, speedModifier};
            m_Graph->AdvanceClipTimes(i, slot, startCode, t, q, record);
        }
        // A state with no inputs in this set holds the pose, unless it asks for the defaults.
        if (inputs == 0 && !state.resetToDefaults)
            m_Graph->HoldPose(i, slot, m_Input);
        // A code that Run has already set, such as enter for a new destination, is kept.
        if (code == kClipCodeNone)
            code = startCode;
    }
    // Stored after the graph calls, because the record hands them m_Memory by pointer and they
    // would otherwise find the new time there.
    time = t;
    (isCurrent ? m_Memory.m_CurrentStateDuration : m_Memory.m_NextStateDuration) = duration;
    (isCurrent ? m_Memory.m_CurrentStateSpeedModifier : m_Memory.m_NextStateSpeedModifier) = speedModifier;
}

// Stops at the first set without a playable in this slot, so sets after a gap are not reached.
void Evaluation::SetClipCodes(int32_t code, StateSlot slot)
{
    const uint32_t sets = GraphSets();
    for (uint32_t i = 0; i < sets && m_Graph->HasStatePlayable(i, slot); ++i)
        m_Graph->ResetClipCodes(i, slot, code);
}

// Tells whether a set has something to show in a slot. During an interrupted transition the
// current slot counts as weighted for any set, whatever its clip weights are.
bool Evaluation::HasWeightedClips(uint32_t set, StateSlot slot) const
{
    if (slot == kCurrentStateSlot && m_Memory.m_InInterruptedTransition)
        return true;
    if (set >= GraphSets() || !m_Graph->HasStatePlayable(set, slot))
        return false;
    const uint32_t inputs = m_Graph->GetStateInputCount(set, slot);
    for (uint32_t k = 0; k < inputs; ++k)
        if (m_Graph->GetStateInputWeight(set, slot, k) != 0.0f)
            return true;
    return false;
}

void Evaluation::BuildStatePlayables(StateSlot slot, const StateConstant& state)
{
    const uint32_t sets = GraphSets();
    for (uint32_t i = 0; i < sets; ++i)
        m_Graph->BuildStatePlayable(i, slot, state, m_Input);
}

// Order matters throughout: the current state is advanced before exit times are checked, and the
// lists are checked before the transition itself moves. Several early returns leave the later
// steps undone for this evaluation.
void Evaluation::Run()
{
    m_Output.interrupted = false;
    // Null when there are no motion sets, so each use below tests it first.
    float* autoWeights = m_Memory.m_MotionSetCount > 0 ? m_Memory.m_MotionSetAutoWeightArray.Get() : nullptr;
    if (m_Constant.states.count == 0 || m_Workspace.blendTreeSets == nullptr)
    {
        if (autoWeights != nullptr)
            std::memset(autoWeights, 0, sizeof(float) * m_Memory.m_MotionSetCount);
        return;
    }
    // Indices kept from an earlier evaluation or a restored image must name states.
    if (m_Memory.m_CurrentStateIndex >= m_Constant.states.count)
        m_Memory.m_CurrentStateIndex = 0;
    if (m_Memory.m_NextStateIndex >= m_Constant.states.count)
        m_Memory.m_NextStateIndex = 0;

    m_Output.currentCode = kClipCodeNone;
    m_Output.nextCode = kClipCodeNone;
    // Codes are reset in both slots, so what was reported in the last evaluation does not carry
    // over.
    SetClipCodes(kClipCodeNone, kCurrentStateSlot);
    SetClipCodes(kClipCodeNone, kDestinationStateSlot);

    const uint32_t graphSets = GraphSets();
    // When a transition completed last time, memory moved on to the new state at once, but the
    // graph kept its slots so that evaluation could still show both. They are brought back in line
    // here, before the current slot is used. A mixer with fewer than two inputs has nothing to
    // swap.
    if (m_Memory.pendingSwap)
    {
        for (uint32_t i = 0; i < graphSets; ++i)
            if (m_Graph->GetMixerInputCount(i) > 1)
                m_Graph->SwapStatePlayables(i);
        m_Memory.pendingSwap = false;
    }
    const StateConstant* current = State(m_Memory.m_CurrentStateIndex);
    if (current == nullptr)
        return;
    // Set 0 stands for the others: they are built together, so its playable tells whether the slot
    // has been built.
    if (graphSets > 0 && !m_Graph->HasStatePlayable(0, kCurrentStateSlot))
        BuildStatePlayables(kCurrentStateSlot, *current);
    // Full weight is the case without a transition; the mixing near the end replaces it when one
    // is running.
    for (uint32_t i = 0; i < graphSets; ++i)
        m_Graph->SetMixerWeight(i, kCurrentStateSlot, 1.0f);

    // Must be read before UpdateStateTime overwrites it: it is the start of the span in which exit
    // times are looked for.
    const float previous = m_Memory.m_CurrentStatePreviousTime;
    // After an interruption the current state stands still. Its time then equals previous, so none
    // of its exit times can be crossed and only transitions without an exit time can fire from it.
    if (!m_Memory.m_InInterruptedTransition)
        UpdateStateTime(*current, kCurrentStateSlot, false);
    m_Output.flag = current->outputFlag;
    const bool wasInTransition = m_Memory.m_InTransition;
    // Starting value without a transition: a set counts fully when the current state has weighted
    // clips in it.
    for (uint32_t i = 0; i < m_Memory.m_MotionSetCount && autoWeights != nullptr; ++i)
        autoWeights[i] = HasWeightedClips(i, kCurrentStateSlot) ? 1.0f : 0.0f;

    bool started = false;
    // A request for an ID that is not found leaves m_ActiveGotoState set, so it stays pending.
    if (m_Memory.m_ActiveGotoState)
    {
        const int32_t target = FindStateByID(m_Constant, m_Request->stateID);
        if (target >= 0)
        {
            m_Memory.m_ActiveGotoState = false;
            // With the index and source at -1, ActiveTransition() gives null for the whole goto,
            // so its settings come from memory instead of a constant.
            m_Memory.m_TransitionSourceStateIndex = -1;
            m_Memory.m_TransitionIndex = -1;
            m_Memory.m_NextStateIndex = static_cast<uint32_t>(target);
            m_Memory.m_InTransition = true;
            m_Memory.m_InDynamicTransition = true;
            m_Memory.m_TransitionDuration = m_Request->transitionDuration;
            m_Memory.m_TransitionOffset = m_Request->normalizedTime;
            m_Memory.m_TransitionStartTime = m_Memory.m_CurrentStatePreviousTime;
            m_Memory.m_TransitionTime = m_Request->transitionTime;
            m_Memory.m_FixedTransition = m_Request->fixedDuration;
            // The destination is placed as far in as the transition itself; UpdateStateTime then
            // adds just the request's time offset.
            m_Memory.m_NextStatePreviousTime = m_Request->normalizedTime + m_Request->transitionTime;
            m_Output.interrupted = wasInTransition;
            m_Output.nextCode = kClipCodeEnter;
            started = true;
        }
    }
    // Without a hook no list is checked and no transition time advances in this call, though a
    // goto taken above is already recorded in memory.
    if (m_Input.messageHook == nullptr)
        return;

    bool firedFromList = false;
    const TransitionConstant* active = ActiveTransition();
    // An index that names no transition is dropped, so the search below runs as if none were
    // active.
    if (m_Memory.m_TransitionIndex >= 0 && active == nullptr)
        m_Memory.m_TransitionIndex = -1;
    // Without an active transition there are two passes, any-state and then the current state.
    // With one, its interruption source sets the number: 0 means it can't be interrupted, and an
    // unknown value counts as 0.
    int32_t passes = 2;
    int32_t source = -1;
    if (active != nullptr)
    {
        source = active->interruptionSource;
        static const int32_t kPasses[5] = {0, 2, 2, 3, 3};
        passes = source >= 0 && source <= 4 ? kPasses[source] : 0;
    }
    // Says where the active transition came from, because its index only means something within
    // that list.
    const int32_t sourceKind = m_Memory.m_TransitionSourceStateIndex == -1 ? 0
                               : m_Memory.m_TransitionSourceStateIndex == static_cast<int32_t>(m_Memory.m_CurrentStateIndex) ? 1
                                                                                                                               : 2;
    // A goto transition is not interrupted by list transitions, and one started just above takes
    // precedence over them.
    if (passes > 0 && !m_Memory.m_InDynamicTransition && !started)
    {
        const uint32_t currentIndex = m_Memory.m_CurrentStateIndex;
        const uint32_t nextIndex = m_Memory.m_NextStateIndex;
        const StateConstant* destination = State(nextIndex);
        for (int32_t k = 0; k < passes && !firedFromList && !m_Memory.m_InDynamicTransition; ++k)
        {
            enum
            {
                kAny,
                kCurrent,
                kDestination
            } which = kAny;
            // Pass 0 is always the any-state list, so it has priority over the states' own
            // transitions.
            if (k >= 1)
            {
                if (active == nullptr)
                    which = kCurrent;
                else if (source == kInterruptionSource)
                    which = kCurrent;
                else if (source == kInterruptionDestination)
                    which = kDestination;
                else if (source == kInterruptionSourceThenDestination)
                    which = k == 1 ? kCurrent : kDestination;
                else if (source == kInterruptionDestinationThenSource)
                    which = k == 1 ? kDestination : kCurrent;
            }
            const StateConstant* owner = which == kCurrent ? current : which == kDestination ? destination : nullptr;
            if (which != kAny && owner == nullptr)
                continue;
            const BlobArray<OffsetPtr<TransitionConstant>>& list =
                which == kAny ? m_Constant.anyStateTransitions : owner->transitions;
            uint32_t count = list.count;
            if (wasInTransition && active != nullptr && active->orderedInterruption)
            {
                // With ordered interruption, the active transition may be replaced only by entries
                // of higher priority, so passes after the one its own list belongs to are closed.
                const int32_t limit = OrderedLimit(source, sourceKind);
                if (limit != kNoLimit)
                {
                    if (limit < k)
                        count = 0;
                    else if (limit == k && sourceKind != 2 && m_Memory.m_TransitionIndex >= 0 &&
                             static_cast<uint32_t>(m_Memory.m_TransitionIndex) < count)
                        count = static_cast<uint32_t>(m_Memory.m_TransitionIndex);
                }
            }
            float now;
            float before;
            int32_t sourceIndex;
            if (which == kDestination)
            {
                // The destination has not been advanced yet in this evaluation, so this is its
                // time from the last one. Memory has no older time for it, so the start of the
                // span is rebuilt by taking one step off.
                now = m_Memory.m_NextStatePreviousTime;
                const float base = m_Memory.m_NextStateDuration == 0.0f ? 1.0f : m_Memory.m_NextStateDuration;
                before = now - m_Input.deltaTime * m_Input.speed / base;
                sourceIndex = static_cast<int32_t>(nextIndex);
            }
            else
            {
                now = m_Memory.m_CurrentStatePreviousTime;
                before = previous;
                sourceIndex = which == kCurrent ? static_cast<int32_t>(currentIndex) : -1;
            }
            firedFromList = EvaluateTransitionList(list, count, now, before, sourceIndex);
            // A stop during the node walk also comes back as fired, so this test must precede any
            // use of the result.
            if (Stopped())
                return;
            m_Output.interrupted = wasInTransition && firedFromList;
        }
    }
    started = started || firedFromList;

    // The pose must be captured before BuildStatePlayables replaces the old destination below, as
    // it is still part of what is shown.
    if (m_Output.interrupted)
    {
        for (uint32_t i = 0; i < graphSets; ++i)
            m_Graph->CapturePoseAtInterruption(i);
        m_Memory.m_InInterruptedTransition = true;
    }
    if (!m_Memory.m_InTransition)
        return;
    const StateConstant* destination = State(m_Memory.m_NextStateIndex);
    if (destination == nullptr)
        return;
    // A new transition rebuilds the destination slot even if it is occupied, since it may hold
    // another state.
    if (graphSets > 0 && (started || !m_Graph->HasStatePlayable(0, kDestinationStateSlot)))
        BuildStatePlayables(kDestinationStateSlot, *destination);

    // Read again because a list transition may have replaced the one in active. A goto has none
    // and uses the flag stored in memory.
    const TransitionConstant* now = ActiveTransition();
    const bool fixed = now != nullptr ? now->hasFixedDuration : m_Memory.m_FixedTransition;
    float step = 0.0f;
    // In the evaluation where a list transition fires, just the time past its exit point counts,
    // not the whole step.
    if (!firedFromList)
    {
        // A fixed duration is in seconds, any other in cycles of the current state. For a 0.1
        // second step in a 2 second state the latter gives 0.05, which moves a transition of
        // duration 0.25 by 0.2.
        float base = fixed ? 1.0f : m_Memory.m_CurrentStateDuration;
        if (base == 0.0f)
            base = 1.0f;
        step = m_Input.deltaTime * m_Input.speed / base;
    }
    // Turns the overshoot into seconds for a fixed duration: 0.1 past the exit of a 2 second state
    // is 0.2, so a 0.5 second transition starts at 0.4.
    const float scale = fixed && std::isfinite(m_Memory.m_CurrentStateDuration) ? m_Memory.m_CurrentStateDuration : 1.0f;
    const float exitOffset = firedFromList ? m_FiredExitOffset : 0.0f;
    // A duration of 0 would divide by zero, so the transition is moved to its end in this
    // evaluation.
    if (m_Memory.m_TransitionDuration == 0.0f)
        m_Memory.m_TransitionTime += 1.0f;
    else
        m_Memory.m_TransitionTime += (step + exitOffset * scale) / m_Memory.m_TransitionDuration;
    float blend = m_Memory.m_TransitionTime;
    blend = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
    // NaN passes through both clamping comparisons, so it needs its own test; the destination is
    // then shown fully.
    if (std::isnan(blend))
        blend = 1.0f;

    // Only a goto applies the offset this way; a list transition reaches the destination through
    // the pending request with stateID 0.
    UpdateStateTime(*destination, kDestinationStateSlot, started && m_Memory.m_InDynamicTransition);
    m_Output.flag = m_Output.flag || destination->outputFlag;
    // Comes after UpdateStateTime because the codes depend on the clip weights set there. It also
    // replaces the start code given to those clips.
    if (started)
        SetClipCodes(kClipCodeEnter, kDestinationStateSlot);

    // When only one side has clips in a set, mixing would blend against nothing. The mixer then
    // shows that side alone and the set's own weight fades instead: at a blend of 0.3, a set that
    // appears gets 0.3 and one that disappears gets 0.7.
    for (uint32_t i = 0; i < m_Memory.m_MotionSetCount; ++i)
    {
        const bool currentWeighted = HasWeightedClips(i, kCurrentStateSlot);
        const bool destinationWeighted = HasWeightedClips(i, kDestinationStateSlot);
        float w = blend;
        if (!currentWeighted && destinationWeighted)
        {
            if (autoWeights != nullptr)
                autoWeights[i] = blend;
            w = 1.0f;
        }
        else if (!destinationWeighted && currentWeighted)
        {
            if (autoWeights != nullptr)
                autoWeights[i] = 1.0f - blend;
            w = 0.0f;
        }
        // Automatic weights cover each set in memory, but the graph may have fewer mixers.
        if (i < graphSets)
        {
            m_Graph->SetMixerWeight(i, kCurrentStateSlot, 1.0f - w);
            m_Graph->SetMixerWeight(i, kDestinationStateSlot, w);
        }
    }

    // A NaN transition time (a forged duration) completes rather than running forever.
    if (m_Memory.m_TransitionTime >= 1.0f || std::isnan(m_Memory.m_TransitionTime))
    {
        // The exit record must be taken before the current state's fields are overwritten further
        // down.
        m_Memory.m_ExitStateIndex = m_Memory.m_CurrentStateIndex;
        m_Memory.m_ExitStateDuration = m_Memory.m_CurrentStateDuration;
        m_Output.currentCode = kClipCodeExit;
        // Still reaches the old state's clips, because the graph slots have not been swapped yet.
        SetClipCodes(kClipCodeExit, kCurrentStateSlot);
        m_Memory.m_InTransition = false;
        m_Memory.m_InInterruptedTransition = false;
        m_Memory.m_InDynamicTransition = false;
        m_Memory.m_TransitionTime = 0.0f;
        m_Memory.m_TransitionOffset = 0.0f;
        m_Memory.m_TransitionIndex = -1;
        m_Memory.m_TransitionSourceStateIndex = -1;
        // The destination becomes the current state with its time, duration and modifier, so the
        // next evaluation carries on without a jump.
        m_Memory.m_CurrentStateIndex = m_Memory.m_NextStateIndex;
        m_Memory.m_CurrentStatePreviousTime = m_Memory.m_NextStatePreviousTime;
        m_Memory.m_CurrentStateDuration = m_Memory.m_NextStateDuration;
        m_Memory.m_CurrentStateSpeedModifier = m_Memory.m_NextStateSpeedModifier;
        // The graph slots follow at the start of the next evaluation, so this one still ends with
        // the mix set above.
        m_Memory.pendingSwap = true;
    }
}
} // namespace

// The state graph's whole-state steps, made of its single-input calls ---------------------------

void IStatePlayableGraph::ClearStateInputWeights(uint32_t set, StateSlot slot)
{
    const uint32_t inputs = GetStateInputCount(set, slot);
    for (uint32_t k = 0; k < inputs; ++k)
        SetStateInputWeight(set, slot, k, 0.0f);
}

// The weight is set before the clip parameters; both go to the same input.
void IStatePlayableGraph::SetStateLeaf(uint32_t set, StateSlot slot, uint32_t input, float weight, float speed,
                                       bool mirror, float cycleOffset, const StateConstant& state)
{
    SetStateInputWeight(set, slot, input, weight);
    SetClipParameters(set, slot, input, speed, mirror, cycleOffset, state);
}

// Clips without a positive weight get no code, so a clip that isn't heard from is not reported as
// entered or exited. Inputs that are not clips are skipped.
void IStatePlayableGraph::ResetClipCodes(uint32_t set, StateSlot slot, int32_t code)
{
    const uint32_t inputs = GetStateInputCount(set, slot);
    for (uint32_t k = 0; k < inputs; ++k)
        if (IsClipInput(set, slot, k))
            SetClipCode(set, slot, k, GetStateInputWeight(set, slot, k) > 0.0f ? code : kClipCodeNone);
}

void IStatePlayableGraph::AdvanceClipTimes(uint32_t set, StateSlot slot, int32_t startCode, float normalizedTime,
                                           float previousNormalizedTime, const StateClipRecord& record)
{
    const uint32_t inputs = GetStateInputCount(set, slot);
    for (uint32_t k = 0; k < inputs; ++k)
    {
        if (!IsClipInput(set, slot, k))
            continue;
        // Fills in a missing code only, so one set earlier in the evaluation is kept.
        if (GetClipCode(set, slot, k) == kClipCodeNone && GetStateInputWeight(set, slot, k) > 0.0f)
            SetClipCode(set, slot, k, startCode);
        const float length = GetClipLength(set, slot, k);
        SetClipTime(set, slot, k, normalizedTime * length, previousNormalizedTime * length, record);
    }
}

// Records ---------------------------------------------------------------------------------------

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = NewMachineRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    // The count is kept in the memory too, so GraphSets() and the weight loops can stay within
    // this array.
    memory->m_MotionSetCount = constant.motionSetCount;
    if (constant.motionSetCount > 0)
    {
        float* weights = NewMachineArray<float>(constant.motionSetCount, allocator);
        if (weights == nullptr)
        {
            // A memory without its weights is not handed out; the caller gets either a complete
            // record or null.
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
    }
    // Taken unchecked; Run resets an index past the last state to 0.
    memory->m_CurrentStateIndex = constant.defaultState;
    return memory;
}

// Accepts null. The weight array goes first, since its pointer is stored in the record.
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

// Highest node count among the trees the states use, or 0 without any. One workspace of this size
// per motion set then serves whichever state is evaluated.
uint32_t GetLargestBlendTreeSize(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.states.count; ++s)
    {
        const StateConstant* state = MachineElement(constant.states, s);
        if (state == nullptr)
            continue;
        for (uint32_t set = 0; set < constant.motionSetCount; ++set)
            if (const BlendTreeNodeSet* tree = GetStateBlendTree(*state, set))
                largest = tree->nodes.count > largest ? tree->nodes.count : largest;
    }
    return largest;
}

// Allocates one parameter source, leaf list and tree workspace per motion set. On any failure it
// frees what it has and returns null. valueConstant and consumedTriggers stay null for the caller
// to set, and the workspace does not own them.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = NewMachineRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->blendTreeSets = nullptr;
    workspace->valueConstant = nullptr;
    workspace->consumedTriggers = nullptr;
    BlendTreeEvaluationSet* set = NewMachineRecord<BlendTreeEvaluationSet>(allocator);
    if (set == nullptr)
    {
        allocator.Deallocate(workspace);
        return nullptr;
    }
    *set = BlendTreeEvaluationSet{nullptr, nullptr, nullptr, 0};
    // Attached as soon as its fields are null, so DestroyStateMachineWorkspace can clean up from
    // any later point.
    workspace->blendTreeSets = set;
    const uint32_t count = constant.motionSetCount;
    const uint32_t treeSize = GetLargestBlendTreeSize(constant);
    set->parameterSources = NewMachineArray<BlendTreeParameterSource*>(count, allocator);
    set->leafLists = NewMachineArray<BlendTreeLeafList*>(count, allocator);
    set->workspaces = NewMachineArray<BlendTreeWorkspace*>(count, allocator);
    // With no motion sets the three arrays are rightly null, which must not count as a failure.
    bool complete = count == 0 || (set->parameterSources != nullptr && set->leafLists != nullptr && set->workspaces != nullptr);
    if (complete)
    {
        // Set only once the three arrays exist; until then the count is 0 and the destroy loop
        // touches no element.
        set->count = static_cast<int32_t>(count);
        for (uint32_t i = 0; i < count && complete; ++i)
        {
            set->parameterSources[i] = NewMachineRecord<BlendTreeParameterSource>(allocator);
            set->leafLists[i] = CreateBlendTreeLeafList(leafCapacity, allocator);
            set->workspaces[i] = CreateBlendTreeWorkspace(treeSize, allocator);
            complete = set->parameterSources[i] != nullptr && set->leafLists[i] != nullptr && set->workspaces[i] != nullptr;
        }
    }
    if (!complete)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Also handles a workspace that was only partly created, hence the null tests on the arrays.
// Elements are released before the arrays that hold their pointers.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    if (BlendTreeEvaluationSet* set = workspace->blendTreeSets)
    {
        for (int32_t i = 0; i < set->count; ++i)
        {
            if (set->parameterSources != nullptr && set->parameterSources[i] != nullptr)
                allocator.Deallocate(set->parameterSources[i]);
            if (set->leafLists != nullptr)
                DestroyBlendTreeLeafList(set->leafLists[i], allocator);
            if (set->workspaces != nullptr)
                DestroyBlendTreeWorkspace(set->workspaces[i], allocator);
        }
        if (set->parameterSources != nullptr)
            allocator.Deallocate(set->parameterSources);
        if (set->leafLists != nullptr)
            allocator.Deallocate(set->leafLists);
        if (set->workspaces != nullptr)
            allocator.Deallocate(set->workspaces);
        allocator.Deallocate(set);
    }
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator)
{
    return NewMachineRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

// Finds the tree in two steps: the motion set picks an index, and the index picks a tree. A
// negative index means the set has no tree in this state, so sets can share a tree or go without.
const BlendTreeNodeSet* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.blendTreeIndices.count || state.blendTreeIndices.data.IsNull())
        return nullptr;
    const int32_t index = state.blendTreeIndices.data.Get()[motionSet];
    if (index < 0)
        return nullptr;
    return MachineElement(state.blendTrees, static_cast<uint32_t>(index));
}

// Linear search in which any of a state's three IDs may match. If several states match, the lowest
// index wins; -1 means none.
int32_t FindStateByID(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t s = 0; s < constant.states.count; ++s)
    {
        const StateConstant* state = MachineElement(constant.states, s);
        if (state != nullptr && (state->lookupIDs[0] == id || state->lookupIDs[1] == id || state->lookupIDs[2] == id))
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Frees the three arrays and the record, but not the states, transitions and nodes they point to.
// Those have to be released separately, before their pointers go with the arrays.
void DestroyBuiltStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->entryExitNodes.data.IsNull())
        allocator.Deallocate(constant->entryExitNodes.data.Get());
    if (!constant->anyStateTransitions.data.IsNull())
        allocator.Deallocate(constant->anyStateTransitions.data.Get());
    if (!constant->states.data.IsNull())
        allocator.Deallocate(constant->states.data.Get());
    allocator.Deallocate(constant);
}

// Same rule as for the machine: the trees and transitions that the arrays point to are not freed
// here.
void DestroyBuiltStateConstant(StateConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->blendTrees.data.IsNull())
        allocator.Deallocate(constant->blendTrees.data.Get());
    if (!constant->blendTreeIndices.data.IsNull())
        allocator.Deallocate(constant->blendTreeIndices.data.Get());
    if (!constant->transitions.data.IsNull())
        allocator.Deallocate(constant->transitions.data.Get());
    allocator.Deallocate(constant);
}

// Without a hook an evaluation never counts as stopped.
bool IsEvaluationStopped(const StateMachineInput& input)
{
    return input.messageHook != nullptr && !input.messageHook->IsValid();
}

// Evaluation ------------------------------------------------------------------------------------

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray* values)
{
    // A missing parameter fails each mode, including the negated ones, so a condition on an
    // unknown ID can't hold by accident.
    const MachineParameter value = ReadMachineParameter(constant, values, condition.parameterID);
    if (!value.found)
        return false;
    const bool isFlag = value.kind == kValueBool || value.kind == kValueTrigger;
    // Greater and less accept integers and floats, while equals and not-equal accept integers
    // alone. A mode that does not suit the parameter's type gives false.
    const bool isNumber = value.kind == kValueInt || value.kind == kValueFloat;
    switch (condition.mode)
    {
    case kConditionIf:
        return isFlag && value.flag;
    case kConditionIfNot:
        return isFlag && !value.flag;
    case kConditionGreater:
        return isNumber && value.number > condition.threshold;
    case kConditionLess:
        return isNumber && value.number < condition.threshold;
    case kConditionEquals:
        return value.kind == kValueInt && value.number == condition.threshold;
    case kConditionNotEqual:
        return value.kind == kValueInt && value.number != condition.threshold;
    default:
        return false;
    }
}

// Decides whether a transition fires between two normalized times and by how much its exit time
// was passed. Nothing is consumed, so checking a transition that is then passed over has no side
// effects.
TransitionCheck CheckTransition(const TransitionConstant& transition, float currentTime, float previousTime,
                                const ValueArray* values, const ValueArrayConstant* constant)
{
    // Without an exit time, the conditions alone decide, so a transition with neither never fires.
    TransitionCheck result{transition.conditions.count > 0, 0.0f};
    if (transition.hasExitTime)
    {
        result.fired = false;
        const float e = transition.exitTime;
        const float c = currentTime;
        const float p = previousTime;
        // An exit time up to 1 is a point in the cycle and comes round in each loop, so the
        // fractional parts are compared. A later one is an absolute time and is crossed once in
        // forward play.
        if (e <= 1.0f)
        {
            const float C = FractionalPart(c);
            const float P = FractionalPart(p);
            float A = P;
            float B = C;
            // The time wrapped, so the span is extended on both sides. From 0.8 to 1.05 the parts
            // are P = 0.8 and C = 0.05, giving A = -0.2 and B = 1.05. An exit at 0.02 fires by the
            // first test with an offset of 0.03, and one at 0.9 by the second with 0.15.
            if (C < P)
            {
                A = P - 1.0f;
                B = C + 1.0f;
            }
            // The span excludes its start and includes its end, so a time that falls right on the
            // exit fires once and not again in the next step.
            if (A < e && e <= C)
                result = {true, C - e};
            else if (P < e && e <= B)
                result = {true, B - e};
        }
        else if (p < e && e <= c)
        {
            result = {true, c - e};
        }
        if (!result.fired)
            return result;
    }
    // Checked last, so with an exit time both must be true at the same step. An empty list holds,
    // which lets an exit time fire alone.
    if (result.fired && !ConditionsHold(transition.conditions, constant, values))
        result.fired = false;
    return result;
}

// Marks the triggers that a taken transition relied on. Just the flags are written; the parameter
// values are left as they are.
void ConsumeTriggers(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, const ValueArrayConstant* constant,
                     uint8_t* consumedTriggers, uint32_t consumedTriggerCount)
{
    if (consumedTriggers == nullptr || constant == nullptr)
        return;
    for (uint32_t i = 0; i < conditions.count; ++i)
    {
        const ConditionConstant* condition = MachineElement(conditions, i);
        // Only a condition that needs the trigger to be set uses it up; a negated one leaves it
        // alone.
        if (condition == nullptr || condition->mode != kConditionIf)
            continue;
        const int32_t index = FindValueIndex(constant, condition->parameterID);
        if (index < 0)
            continue;
        const ValueConstant& entry = constant->m_ValueArray.begin()[index];
        // Bools share the slot range with triggers but are not consumed, hence the type test. The
        // bound keeps a bad slot from writing past the flags.
        if (entry.m_Type == kValueTrigger && entry.m_Index < consumedTriggerCount)
            consumedTriggers[entry.m_Index] = 1;
    }
}

// The Evaluation holds references to these arguments and lives for this call only, so they need to
// outlive just the call.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    Evaluation(constant, input, output, memory, workspace).Run();
}
} // namespace pelorin
