/*
 * Builds and frees the records a running controller needs (memory, input, workspace) from its
 * constant, and checks a constant that arrives as raw bytes. The Create functions take blocks from
 * the caller's allocator and return null if one cannot be had, after giving back what was already
 * built; the same allocator must go to the matching Destroy function. They follow the constant's
 * pointers without knowing where its data ends, so a constant read from bytes goes through
 * CheckControllerConstantBlob first. A null layer or state machine pointer is tolerated when
 * creating, but the check refuses a constant whose index leads past its tables.
 */
#include "Runtime/Animation/Pelorin/Controller.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Pelorin/BlobBounds.h"
#include "Runtime/Animation/Pelorin/Memory.h"

namespace pelorin
{
namespace
{
// Constructs the record in place, so member defaults hold before anything else is filled in; the
// Destroy functions depend on that when they get a half-built record. No destructor is run later,
// only Deallocate, so T must not own anything that a destructor would release.
template <class T>
T* NewControllerRecord(memory::Allocator& allocator, size_t alignment = alignof(T))
{
    void* bytes = allocator.Allocate(sizeof(T), alignment);
    return bytes != nullptr ? new (bytes) T() : nullptr;
}

// Clears bytes instead of running constructors, so it fits element types for which all-zero bytes
// are a usable empty value. Destroy functions walk arrays that were only partly filled and read
// those zeros for the remaining elements.
template <class T>
T* NewControllerArray(uint32_t count, memory::Allocator& allocator)
{
    // Null here means "nothing needed", yet it looks the same as a failed allocation. Callers
    // therefore test the count before they treat null as a failure.
    if (count == 0)
        return nullptr;
    // Alignment is at least 4 even for smaller types: the uint8_t trigger array is requested at 4,
    // not 1.
    void* bytes = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    if (bytes != nullptr)
        std::memset(bytes, 0, static_cast<size_t>(count) * sizeof(T));
    return static_cast<T*>(bytes);
}

// Decides which values get a byte in the workspace's consumedTriggers. Plain bools count too: 3
// bools, 2 triggers and 4 floats give 5 bytes.
bool IsTriggerSlotKind(uint32_t kind)
{
    return kind == kValueBool || kind == kValueTrigger;
}
} // namespace

// Null comes back for an index past the count, for an absent array and for a null element alike,
// so callers need just one test.
const LayerConstant* GetLayerConstant(const ControllerConstant& constant, uint32_t layer)
{
    if (layer >= constant.m_LayerCount || constant.m_LayerArray.IsNull())
        return nullptr;
    return constant.m_LayerArray.Get()[layer].Get();
}

const StateMachineConstant* GetStateMachineConstant(const ControllerConstant& constant, uint32_t stateMachine)
{
    if (stateMachine >= constant.m_StateMachineCount || constant.m_StateMachines.IsNull())
        return nullptr;
    return constant.m_StateMachines.Get()[stateMachine].Get();
}

// The memory is const here but the record returned is not: constness covers the pointer table, not
// the state machine memory behind it.
StateMachineMemory* GetStateMachineMemory(const ControllerMemory& memory, uint32_t stateMachine)
{
    if (stateMachine >= memory.m_StateMachineCount || memory.m_StateMachineMemory.IsNull())
        return nullptr;
    return memory.m_StateMachineMemory.Get()[stateMachine].Get();
}

// Each step runs only while complete is true. The first failed allocation skips the remaining
// steps and falls through to the single cleanup at the end, so a new step must keep to the same
// flag.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerMemory* memory = NewControllerRecord<ControllerMemory>(allocator, 8);
    if (memory == nullptr)
        return nullptr;
    // The counts are stored before their arrays exist. DestroyControllerMemory can cope with that
    // because it loops over the machines only when the array pointer is set.
    memory->m_StateMachineCount = constant.m_StateMachineCount;
    memory->m_LayerCount = constant.m_LayerCount;
    bool complete = true;
    if (constant.m_StateMachineCount > 0)
    {
        OffsetPtr<StateMachineMemory>* machines = NewControllerArray<OffsetPtr<StateMachineMemory>>(constant.m_StateMachineCount, allocator);
        memory->m_StateMachineMemory.Set(machines);
        complete = machines != nullptr;
    }
    if (complete && constant.m_LayerCount > 0)
    {
        float* weights = NewControllerArray<float>(constant.m_LayerCount, allocator);
        memory->m_LayerWeights.Set(weights);
        complete = weights != nullptr;
    }
    // A constant without values is treated as one with an empty list, so finished memory has a
    // value array in either case.
    static const ValueArrayConstant kNoValues;
    const ValueArrayConstant* values = constant.m_Values.IsNull() ? &kNoValues : constant.m_Values.Get();
    if (complete)
    {
        ValueArray* array = CreateValueArray(*values, allocator);
        memory->m_Values.Set(array);
        complete = array != nullptr;
        // Defaults are the source and the new array the destination; without defaults the array
        // stays as CreateValueArray left it.
        if (array != nullptr && !constant.m_ValueDefaults.IsNull())
            ValueArrayCopy(*constant.m_ValueDefaults.Get(), *array);
    }
    // A null layer keeps the weight 0 from the cleared array. Testing complete in the loop
    // condition also guarantees that the weights array exists.
    for (uint32_t i = 0; complete && i < constant.m_LayerCount; ++i)
        if (const LayerConstant* layer = GetLayerConstant(constant, i))
            memory->m_LayerWeights.Get()[i] = layer->defaultWeight;
    // A null machine still gets a record, made from an empty constant, so indices stay aligned
    // with the constant's.
    for (uint32_t i = 0; complete && i < constant.m_StateMachineCount; ++i)
    {
        static const StateMachineConstant kEmpty;
        const StateMachineConstant* machine = GetStateMachineConstant(constant, i);
        StateMachineMemory* record = CreateStateMachineMemory(machine != nullptr ? *machine : kEmpty, allocator);
        // Stored before it is tested. If the second of three machines fails, slot 0 holds a record
        // and slots 1 and 2 are null when the cleanup walks them.
        memory->m_StateMachineMemory.Get()[i].Set(record);
        complete = record != nullptr;
    }
    if (!complete)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Also the cleanup path of CreateControllerMemory, so any of the arrays may be missing. Children
// go before the table that holds their pointers, and the record goes last, since each is read to
// find the next.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
    {
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
        allocator.Deallocate(machines);
    }
    DestroyValueArray(memory->m_Values.Get(), allocator);
    if (!memory->m_LayerWeights.IsNull())
        allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory);
}

ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerInput* input = NewControllerRecord<ControllerInput>(allocator);
    if (input == nullptr)
        return nullptr;
    // With no layers the input keeps its default members and is still a valid result, not a
    // failure.
    if (constant.m_LayerCount > 0)
    {
        void* requests = allocator.Allocate(sizeof(GotoStateRequest) * constant.m_LayerCount, alignof(GotoStateRequest));
        if (requests == nullptr)
        {
            // The record owns nothing else yet, so it is given back directly.
            allocator.Deallocate(input);
            return nullptr;
        }
        std::memset(requests, 0, sizeof(GotoStateRequest) * constant.m_LayerCount);
        input->gotoRequests = static_cast<GotoStateRequest*>(requests);
        // Set only once the array exists, so the count does not announce requests that are not
        // there.
        input->layerCount = constant.m_LayerCount;
    }
    return input;
}

void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    if (input->gotoRequests != nullptr)
        allocator.Deallocate(input->gotoRequests);
    allocator.Deallocate(input);
}

// Follows the same complete flag as CreateControllerMemory, with DestroyControllerWorkspace as its
// cleanup.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = NewControllerRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // The scratch buffer is sized for the biggest tree of any machine: sizes 5, 12 and 3 give 12
    // integers. The same maximum, not each machine's own size, is passed to every
    // CreateStateMachineWorkspace call below.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        if (const StateMachineConstant* machine = GetStateMachineConstant(constant, i))
        {
            const uint32_t size = GetLargestBlendTreeSize(*machine);
            largest = size > largest ? size : largest;
        }
    bool complete = true;
    if (largest > 0)
    {
        workspace->blendTreeScratch = NewControllerArray<int32_t>(largest, allocator);
        workspace->blendTreeScratchCount = largest;
        complete = workspace->blendTreeScratch != nullptr;
    }
    const uint32_t count = constant.m_StateMachineCount;
    if (complete && count > 0)
    {
        workspace->stateMachineWorkspaces = NewControllerArray<StateMachineWorkspace*>(count, allocator);
        workspace->stateMachineOutputs = NewControllerArray<StateMachineOutput*>(count, allocator);
        complete = workspace->stateMachineWorkspaces != nullptr && workspace->stateMachineOutputs != nullptr;
        // Stays 0 unless both arrays exist, because the destroy loop indexes both without testing
        // them. If only one allocation succeeded, the loop is skipped and that array is still
        // freed on its own.
        workspace->stateMachineCount = complete ? count : 0;
    }
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        static const StateMachineConstant kEmpty;
        const StateMachineConstant* machine = GetStateMachineConstant(constant, i);
        workspace->stateMachineWorkspaces[i] = CreateStateMachineWorkspace(machine != nullptr ? *machine : kEmpty, largest, allocator);
        workspace->stateMachineOutputs[i] = CreateStateMachineOutput(allocator);
        // Both results are already stored at this point, so if just one of the pair failed, the
        // other is reachable for the cleanup.
        complete = workspace->stateMachineWorkspaces[i] != nullptr && workspace->stateMachineOutputs[i] != nullptr;
    }
    uint32_t triggers = 0;
    if (!constant.m_Values.IsNull())
        for (const ValueConstant& entry : constant.m_Values.Get()->m_ValueArray)
            if (IsTriggerSlotKind(entry.m_Type))
                ++triggers;
    if (complete && triggers > 0)
    {
        workspace->consumedTriggers = NewControllerArray<uint8_t>(triggers, allocator);
        workspace->consumedTriggerCount = triggers;
        complete = workspace->consumedTriggers != nullptr;
    }
    if (!complete)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// The loop must come before the two pointer arrays are freed, as it reads the outputs and
// workspaces from them.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->stateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->stateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->stateMachineWorkspaces[i], allocator);
    }
    if (workspace->blendTreeScratch != nullptr)
        allocator.Deallocate(workspace->blendTreeScratch);
    if (workspace->consumedTriggers != nullptr)
        allocator.Deallocate(workspace->consumedTriggers);
    if (workspace->stateMachineWorkspaces != nullptr)
        allocator.Deallocate(workspace->stateMachineWorkspaces);
    if (workspace->stateMachineOutputs != nullptr)
        allocator.Deallocate(workspace->stateMachineOutputs);
    allocator.Deallocate(workspace);
}

// Frees the two pointer tables and the record itself. The layers and state machines the tables
// point to, and the values and defaults, are not freed here.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_LayerArray.IsNull())
        allocator.Deallocate(constant->m_LayerArray.Get());
    if (!constant->m_StateMachines.IsNull())
        allocator.Deallocate(constant->m_StateMachines.Get());
    allocator.Deallocate(constant);
}

// Checking constants from bytes ----------------------------------------------------------------

namespace
{
// Walks the constant from its root and stops at the first part that fails. A pointer is resolved
// through m_Bounds before the record behind it is read, and a new field that holds a pointer, an
// array, a bool or an index needs its own test here.
class ConstantCheck
{
public:
    ConstantCheck(const void* block, size_t size) : m_Bounds(block, size) {}

    const ControllerConstant* Run();

private:
    // Tests the pointer array, then each record, and only then passes that record to check, so a
    // check may read the record's fields but must still test whatever those point to.
    template <class T, class Check>
    bool Each(const BlobArray<OffsetPtr<T>>& array, Check check)
    {
        const OffsetPtr<T>* pointers = nullptr;
        if (!m_Bounds.Array(array, pointers))
            return false;
        for (uint32_t i = 0; i < array.count; ++i)
        {
            const T* element = nullptr;
            if (!m_Bounds.Record(pointers[i], element) || !check(*element))
                return false;
        }
        return true;
    }
    // Tests only that the array itself fits; element values are not looked at. Elements that hold
    // arrays of their own need a loop as well, as the neighbour lists do.
    template <class T>
    bool Plain(const BlobArray<T>& array)
    {
        const T* elements = nullptr;
        return m_Bounds.Array(array, elements);
    }
    // Success with a null out means the part is absent, so callers test out before using it.
    template <class T>
    bool Optional(const OffsetPtr<T>& pointer, const T*& out)
    {
        return m_Bounds.Record(pointer, out, true);
    }

    bool Conditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions)
    {
        return Each(conditions, [](const ConditionConstant&) { return true; });
    }
    // One number covers two ranges: state indices below kEntryExitNodeBase, entry and exit nodes
    // from it upwards. With 4 states and 2 nodes, 3 passes and 4 fails, base + 1 passes and base +
    // 2 fails.
    bool Destination(uint32_t destination, const StateMachineConstant& machine) const
    {
        if (destination < kEntryExitNodeBase)
            return destination < machine.states.count;
        // Cannot wrap below zero, since smaller values returned above.
        return destination - kEntryExitNodeBase < machine.entryExitNodes.count;
    }
    bool Transitions(const BlobArray<OffsetPtr<TransitionConstant>>& list, const StateMachineConstant& machine)
    {
        return Each(list, [&](const TransitionConstant& transition)
                    {
                        // Addresses are passed, not values: reading a bool whose byte is neither 0
                        // nor 1 is undefined behaviour, so the bytes have to be tested before
                        // anything uses them as bools.
                        return ValidBools({&transition.hasExitTime, &transition.hasFixedDuration,
                                           &transition.orderedInterruption, &transition.canTransitionToSelf}) &&
                               Destination(transition.destination, machine) && Conditions(transition.conditions);
                    });
    }
    bool BlendTree(const BlendTreeNodeSet& tree);
    bool State(const StateConstant& state, const StateMachineConstant& machine);
    bool StateMachine(const StateMachineConstant& machine, uint32_t layerCount);

    BlobBounds m_Bounds;
};

bool ConstantCheck::BlendTree(const BlendTreeNodeSet& tree)
{
    return Each(tree.nodes,
                [&](const BlendNode& node)
                {
                    if (!ValidBools({&node.mirror}) || !Plain(node.childIndices))
                        return false;
                    const Blend1DThresholds* thresholds = nullptr;
                    const Blend2DLayout* layout = nullptr;
                    const BlendDirectParameters* direct = nullptr;
                    // Each of the three parts may be absent on its own; the tests below look
                    // inside only those that are present.
                    if (!Optional(node.thresholds, thresholds) || !Optional(node.layout2D, layout) ||
                        !Optional(node.directParameters, direct))
                        return false;
                    if (thresholds != nullptr && !Plain(thresholds->values))
                        return false;
                    if (direct != nullptr && (!ValidBools({&direct->normalize}) || !Plain(direct->parameterIDs)))
                        return false;
                    if (layout != nullptr)
                    {
                        const NeighbourList* lists = nullptr;
                        if (!Plain(layout->positions) || !Plain(layout->magnitudes) || !Plain(layout->pairVectors) ||
                            !Plain(layout->pairInverseScales) || !m_Bounds.Array(layout->neighbourLists, lists))
                            return false;
                        for (uint32_t i = 0; i < layout->neighbourLists.count; ++i)
                            if (!Plain(lists[i].neighbours))
                                return false;
                    }
                    return true;
                });
}

// The machine is passed along because transition destinations are indices into its states and
// nodes, not into the state.
bool ConstantCheck::State(const StateConstant& state, const StateMachineConstant& machine)
{
    if (!ValidBools({&state.outputFlag, &state.resetToDefaults, &state.infoFlag, &state.mirror}) ||
        !Transitions(state.transitions, machine))
        return false;
    const int32_t* indices = nullptr;
    if (!m_Bounds.Array(state.blendTreeIndices, indices))
        return false;
    // -1 is accepted as an index without a tree. With 2 trees, -1, 0 and 1 pass while -2 and 2
    // fail. The sign is tested before the cast, which would turn a negative number into a huge
    // one.
    for (uint32_t i = 0; i < state.blendTreeIndices.count; ++i)
        if (indices[i] < -1 || (indices[i] >= 0 && static_cast<uint32_t>(indices[i]) >= state.blendTrees.count))
            return false;
    return Each(state.blendTrees, [&](const BlendTreeNodeSet& tree) { return BlendTree(tree); });
}

bool ConstantCheck::StateMachine(const StateMachineConstant& machine, uint32_t layerCount)
{
    // Every motion set is a layer that plays the machine.
    if (machine.motionSetCount > layerCount)
        return false;
    // The default state matters only if there are states; an empty machine passes with any value.
    if (machine.states.count > 0 && machine.defaultState >= machine.states.count)
        return false;
    if (!Each(machine.states, [&](const StateConstant& state) { return State(state, machine); }))
        return false;
    if (!Transitions(machine.anyStateTransitions, machine))
        return false;
    return Each(machine.entryExitNodes,
                [&](const EntryExitNodeConstant& node)
                {
                    // These transitions are a separate type from those of states, so their
                    // destination and conditions are tested here and not through Transitions.
                    return ValidBools({&node.isEntry}) && Each(node.transitions,
                                [&](const EntryExitTransitionConstant& transition)
                                { return Destination(transition.destination, machine) && Conditions(transition.conditions); });
                });
}

// The order matters: layers are first held against the machine count, then the machines are
// checked, and only then are the layers compared with the contents of their machines.
const ControllerConstant* ConstantCheck::Run()
{
    const ControllerConstant* constant = m_Bounds.Root<ControllerConstant>();
    if (constant == nullptr)
        return nullptr;
    const OffsetPtr<LayerConstant>* layers = nullptr;
    if (!m_Bounds.Follow(constant->m_LayerArray, constant->m_LayerCount, layers))
        return nullptr;
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant* layer = nullptr;
        // The index test is what allows the later pass to look up machines[stateMachineIndex]
        // directly.
        if (!m_Bounds.Record(layers[i], layer) || !ValidBools({&layer->ikPass, &layer->timingFlag}) ||
            layer->stateMachineIndex >= constant->m_StateMachineCount)
            return nullptr;
    }
    const OffsetPtr<StateMachineConstant>* machines = nullptr;
    if (!m_Bounds.Follow(constant->m_StateMachines, constant->m_StateMachineCount, machines))
        return nullptr;
    for (uint32_t i = 0; i < constant->m_StateMachineCount; ++i)
    {
        const StateMachineConstant* machine = nullptr;
        if (!m_Bounds.Record(machines[i], machine) || !StateMachine(*machine, constant->m_LayerCount))
            return nullptr;
    }
    // Needs its own pass, since motionSetCount may be read only once the machine's record is known
    // to lie in the block. Plain Get calls are enough here because both pointers were tested
    // above.
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant* layer = layers[i].Get();
        const StateMachineConstant* machine = machines[layer->stateMachineIndex].Get();
        // With 2 motion sets, indices 0 and 1 pass and 2 fails. A machine with none still accepts
        // index 0, and no other.
        if (layer->motionSetIndex >= machine->motionSetCount && !(machine->motionSetCount == 0 && layer->motionSetIndex == 0))
            return nullptr;
    }
    const ValueArrayConstant* values = nullptr;
    // Values and defaults may each be absent; CreateControllerMemory handles both cases.
    if (!Optional(constant->m_Values, values) || (values != nullptr && !Plain(values->m_ValueArray)))
        return nullptr;
    const ValueArray* defaults = nullptr;
    if (!Optional(constant->m_ValueDefaults, defaults))
        return nullptr;
    if (defaults != nullptr)
    {
        const bool* bools = nullptr;
        const int32_t* ints = nullptr;
        const float* floats = nullptr;
        const float4 *positions = nullptr, *quaternions = nullptr, *scales = nullptr;
        if (!m_Bounds.Follow(defaults->m_BoolValues, defaults->m_BoolCount, bools) ||
            !m_Bounds.Follow(defaults->m_IntValues, defaults->m_IntCount, ints) ||
            !m_Bounds.Follow(defaults->m_FloatValues, defaults->m_FloatCount, floats) ||
            !m_Bounds.Follow(defaults->m_PositionValues, defaults->m_PositionCount, positions) ||
            !m_Bounds.Follow(defaults->m_QuaternionValues, defaults->m_QuaternionCount, quaternions) ||
            !m_Bounds.Follow(defaults->m_ScaleValues, defaults->m_ScaleCount, scales))
            return nullptr;
        // Bools in a blob are single bytes that must read as bools.
        if (!ValidBoolArray(bools, defaults->m_BoolCount))
            return nullptr;
    }
    // The record found by Root is returned as it is; nothing has been copied or changed on the
    // way.
    return constant;
}
} // namespace

// Null means that the bytes were refused, whichever part failed; no reason is reported.
const ControllerConstant* CheckControllerConstantBlob(const void* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    return ConstantCheck(block, size).Run();
}
} // namespace pelorin
