/*
 * Builds a small controller blob and drives it without real playables. A BlobBlock hands out
 * zeroed, aligned records, and BuildController links them through offset pointers, so the block
 * must stay alive and in place while the constant is used. ControllerUser creates the memory,
 * input and workspace from that constant and attaches one recording graph to every state machine
 * output before the first evaluation. Its Evaluate then fills a StateMachineInput per machine,
 * runs the machine and clears the consumed triggers, while graph and hook keep what they were told
 * in public fields for tests to read.
 */
#pragma once

// A controller built in code as one contiguous blob, as data would carry it: two states
// (Idle, Run) playing one leaf each, parameters Go (trigger), Speed (float), Count (int)
// and Flag (bool), Idle -> Run on Go with a cross-fade of a quarter, Run -> Idle at exit
// time 0.75 without a fade, one layer. Also a recording stand-in for the state playables
// and a message hook.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Animation/Pelorin/StateMachine.h"

namespace pelorin_test
{
using namespace pelorin;

// Memory from std::aligned_alloc has to go back through std::free; the default deleter of a byte
// array would call delete[] instead.
struct AlignedFree
{
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// Records handed out front to back from one 16-byte aligned block.
class BlobBlock
{
public:
    // The capacity is rounded up to a multiple of 16, the alignment asked of std::aligned_alloc:
    // 100 becomes (100 + 15) / 16 * 16 = 112.
    explicit BlobBlock(size_t capacity)
        : m_Bytes(static_cast<uint8_t*>(std::aligned_alloc(16, (capacity + 15) / 16 * 16))),
          m_Capacity((capacity + 15) / 16 * 16), m_Allocator(m_Bytes.get(), m_Capacity)
    {
        // Gaps that alignment leaves between records then read as zero when the block is checked
        // or copied out.
        std::memset(m_Bytes.get(), 0, m_Capacity);
    }

    // Value-initialises one record in the block, which runs its default member initialisers. No
    // destructor is run later, the block only frees its bytes, so a record must not own anything
    // outside it.
    template <class T>
    T* New()
    {
        // Alignment is raised to at least 8, so a record that itself needs only 4 still starts on
        // an 8-byte boundary.
        return new (m_Allocator.Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T))) T();
    }
    template <class T>
    T* NewArray(uint32_t count)
    {
        // The elements come from one request and so lie side by side, as an array behind a single
        // offset pointer needs. A count of 0 asks for zero bytes and constructs nothing.
        T* first = static_cast<T*>(m_Allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T)));
        for (uint32_t i = 0; i < count; ++i)
            new (first + i) T();
        return first;
    }
    // Copies the values into the block, so the vector may be a temporary.
    template <class T>
    void SetArray(BlobArray<T>& array, const std::vector<T>& values)
    {
        array.count = static_cast<uint32_t>(values.size());
        T* data = NewArray<T>(array.count);
        for (uint32_t i = 0; i < array.count; ++i)
            data[i] = values[i];
        // An empty list is stored as count 0 with a null pointer, whatever the zero-byte request
        // returned.
        array.data.Set(array.count > 0 ? data : nullptr);
    }
    // Like SetArray, but the elements are links: the records pointed at are not copied, and they
    // should lie in the same block for the blob to be complete.
    template <class T>
    void SetPointers(BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& values)
    {
        array.count = static_cast<uint32_t>(values.size());
        OffsetPtr<T>* data = NewArray<OffsetPtr<T>>(array.count);
        // Set is called on each slot in its final place, because an offset pointer stores the
        // distance from itself to its target.
        for (uint32_t i = 0; i < array.count; ++i)
            data[i].Set(values[i]);
        array.data.Set(array.count > 0 ? data : nullptr);
    }

    uint8_t* Data() const { return m_Bytes.get(); }
    // Counts what has been handed out, not the capacity, so it serves as the blob's size once
    // building is finished.
    size_t Used() const { return m_Allocator.GetUsed(); }
    // A snapshot of the used bytes. Copied back to the same block it undoes later changes, as the
    // links are relative to places that have not moved.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(Data(), Data() + Used()); }

private:
    // The order of these three members matters: the allocator is constructed from the bytes and
    // the capacity, and members are initialised in the order they are declared.
    std::unique_ptr<uint8_t[], AlignedFree> m_Bytes;
    size_t m_Capacity;
    memory::InPlaceAllocator m_Allocator;
};

// Parameters are found by these hashes, so the value table, the conditions and a state's speed
// parameter must all use the same constant.
inline const uint32_t kGo = NameHash("Go");
inline const uint32_t kSpeed = NameHash("Speed");
inline const uint32_t kCount = NameHash("Count");
inline const uint32_t kFlag = NameHash("Flag");
// The state IDs hash the full path with the layer's name in front; BuildController also stores the
// short name and a form with the layer's index as further lookup IDs.
inline const uint32_t kIdleID = NameHash("Base Layer.Idle");
inline const uint32_t kRunID = NameHash("Base Layer.Run");

// The defaults give the plain two-state controller; the options change the Go transition or add
// transitions and nodes to it.
struct ControllerOptions
{
    // Applies to the Go transition only.
    int32_t interruptionSource = kInterruptionNone;
    bool selfTransitionOnFlag = false; // Idle -> Idle when Flag is set
    // Has an effect only together with selfTransitionOnFlag, since it is written to that extra
    // transition.
    bool canTransitionToSelf = false;
    bool entryRing = false; // an any-state transition on Flag into two entry nodes leading to each other
    float goDuration = 0.25f;
};

// Builds the controller into the block; the constant is the block's first record.
inline ControllerConstant* BuildController(BlobBlock& block, const ControllerOptions& options = {})
{
    // Must be the first allocation: the blob check takes the start of the block as the root record
    // and returns that address.
    ControllerConstant* controller = block.New<ControllerConstant>();

    LayerConstant* layer = block.New<LayerConstant>();
    layer->defaultWeight = 1.0f;
    OffsetPtr<LayerConstant>* layers = block.NewArray<OffsetPtr<LayerConstant>>(1);
    layers[0].Set(layer);
    controller->m_LayerCount = 1;
    controller->m_LayerArray.Set(layers);

    ValueArrayConstant* values = block.New<ValueArrayConstant>();
    // The last number is the slot within the array of the value's type. Triggers share the bool
    // array, so Go is bool 0 and Flag is bool 1, while Speed and Count are each slot 0 of their
    // own arrays.
    block.SetArray(values->m_ValueArray, std::vector<ValueConstant>{{kGo, 0, kValueTrigger, 0},
                                                                    {kSpeed, 0, kValueFloat, 0},
                                                                    {kCount, 0, kValueInt, 0},
                                                                    {kFlag, 0, kValueBool, 1}});
    controller->m_Values.Set(values);
    ValueArray* defaults = block.New<ValueArray>();
    // Two bools, one for the trigger and one for Flag; both start false because NewArray
    // value-initialises them.
    defaults->m_BoolCount = 2;
    defaults->m_BoolValues.Set(block.NewArray<bool>(2));
    defaults->m_IntCount = 1;
    int32_t* ints = block.NewArray<int32_t>(1);
    // A default other than zero lets a test tell a copied default from memory that was merely
    // cleared.
    ints[0] = 3;
    defaults->m_IntValues.Set(ints);
    defaults->m_FloatCount = 1;
    float* floats = block.NewArray<float>(1);
    floats[0] = 1.0f;
    defaults->m_FloatValues.Set(floats);
    controller->m_ValueDefaults.Set(defaults);

    // Makes a blend tree of a single node. Its clip index is not -1, so the recording graph gives
    // the state one clip input.
    auto leafTree = [&](int32_t clip)
    {
        BlendNode* node = block.New<BlendNode>();
        node->clipIndex = clip;
        node->durationFactor = 1.0f;
        BlendTreeNodeSet* tree = block.New<BlendTreeNodeSet>();
        block.SetPointers(tree->nodes, std::vector<BlendNode*>{node});
        return tree;
    };
    auto condition = [&](uint32_t mode, uint32_t id, float threshold)
    {
        ConditionConstant* made = block.New<ConditionConstant>();
        *made = ConditionConstant{mode, id, threshold};
        return made;
    };

    StateMachineConstant* machine = block.New<StateMachineConstant>();
    StateConstant* idle = block.New<StateConstant>();
    StateConstant* run = block.New<StateConstant>();
    // Three ways to name the same state: by full path, by short name, and by layer index with
    // short name.
    idle->lookupIDs[0] = kIdleID;
    idle->lookupIDs[1] = NameHash("Idle");
    idle->lookupIDs[2] = NameHash("0:Idle");
    run->lookupIDs[0] = kRunID;
    run->lookupIDs[1] = NameHash("Run");
    run->lookupIDs[2] = NameHash("0:Run");
    run->speedParamID = kSpeed;
    run->outputFlag = true;
    // Each state gets a tree of its own, with clip 0 for Idle and clip 1 for Run. The index list
    // has one entry, so motion set 0 uses tree 0; with a single tree, an index of 1 is refused by
    // the check.
    for (StateConstant* state : {idle, run})
    {
        block.SetArray(state->blendTreeIndices, std::vector<int32_t>{0});
        block.SetPointers(state->blendTrees, std::vector<BlendTreeNodeSet*>{leafTree(state == idle ? 0 : 1)});
    }

    TransitionConstant* go = block.New<TransitionConstant>();
    block.SetPointers(go->conditions, std::vector<ConditionConstant*>{condition(kConditionIf, kGo, 0.0f)});
    // Destinations are positions in the machine's state array filled further down, where Idle is 0
    // and Run is 1.
    go->destination = 1;
    go->duration = options.goDuration;
    go->interruptionSource = options.interruptionSource;
    std::vector<TransitionConstant*> idleTransitions{go};
    // The extra transition is appended after Go, so Go keeps index 0 in Idle's list with or
    // without it.
    if (options.selfTransitionOnFlag)
    {
        TransitionConstant* self = block.New<TransitionConstant>();
        block.SetPointers(self->conditions, std::vector<ConditionConstant*>{condition(kConditionIf, kFlag, 0.0f)});
        self->destination = 0;
        self->canTransitionToSelf = options.canTransitionToSelf;
        idleTransitions.push_back(self);
    }
    block.SetPointers(idle->transitions, idleTransitions);

    // This transition has no conditions; the exit time alone lets it fire.
    TransitionConstant* back = block.New<TransitionConstant>();
    back->destination = 0;
    back->hasExitTime = true;
    back->exitTime = 0.75f;
    block.SetPointers(run->transitions, std::vector<TransitionConstant*>{back});

    // This order defines the state indices that the destinations and the default state rely on.
    block.SetPointers(machine->states, std::vector<StateConstant*>{idle, run});
    if (options.entryRing)
    {
        EntryExitNodeConstant* first = block.New<EntryExitNodeConstant>();
        EntryExitNodeConstant* second = block.New<EntryExitNodeConstant>();
        first->isEntry = second->isEntry = true;
        first->nodeID = 11;
        second->nodeID = 12;
        EntryExitTransitionConstant* toSecond = block.New<EntryExitTransitionConstant>();
        // Entry and exit nodes share the destination field with states and are told apart by a
        // base: base + 1 is the second node, and the base alone is the first. The two nodes
        // therefore lead to each other without ever reaching a state.
        toSecond->destination = kEntryExitNodeBase + 1;
        EntryExitTransitionConstant* toFirst = block.New<EntryExitTransitionConstant>();
        toFirst->destination = kEntryExitNodeBase;
        block.SetPointers(first->transitions, std::vector<EntryExitTransitionConstant*>{toSecond});
        block.SetPointers(second->transitions, std::vector<EntryExitTransitionConstant*>{toFirst});
        block.SetPointers(machine->entryExitNodes, std::vector<EntryExitNodeConstant*>{first, second});
        TransitionConstant* into = block.New<TransitionConstant>();
        block.SetPointers(into->conditions, std::vector<ConditionConstant*>{condition(kConditionIf, kFlag, 0.0f)});
        // Enters the ring at its first node once Flag is set, so the evaluation has to end a walk
        // that finds no state.
        into->destination = kEntryExitNodeBase;
        block.SetPointers(machine->anyStateTransitions, std::vector<TransitionConstant*>{into});
    }
    machine->defaultState = 0;
    // One motion set for the one layer; the check refuses more sets than there are layers.
    machine->motionSetCount = 1;
    // The last allocation of the build, a single 8-byte link, so cutting 8 bytes off the used size
    // loses the way to the state machine.
    OffsetPtr<StateMachineConstant>* machines = block.NewArray<OffsetPtr<StateMachineConstant>>(1);
    machines[0].Set(machine);
    controller->m_StateMachineCount = 1;
    controller->m_StateMachines.Set(machines);
    return controller;
}

// Stands in for the state-machine mixers: per motion set, the state playable at each slot
// (which state, its clip inputs' weights, codes and times) and the two mixer weights.
class RecordingStateGraph : public IStatePlayableGraph
{
public:
    struct Clip
    {
        float weight = 0.0f;
        int32_t code = kClipCodeNone;
        // An invented length that the graph never changes itself; a test may overwrite it before
        // evaluating.
        float length = 2.0f;
        float time = 0.0f;
        float previousTime = 0.0f;
        float speed = 0.0f;
        bool mirror = false;
        float cycleOffset = 0.0f;
    };
    struct StatePlayable
    {
        bool present = false;
        // Points into the controller blob, so the blob must outlive the recording. It stays null
        // for a captured pose.
        const StateConstant* state = nullptr;
        bool capturedPose = false;
        bool heldPose = false;
        std::vector<Clip> clips;
    };
    struct Mixer
    {
        // Slot 0 is the playable that remains after a swap and slot 1 the one being faded to;
        // StateSlot values index this array directly.
        StatePlayable slots[2];
        float weights[2] = {0.0f, 0.0f};
    };

    // The number of sets is fixed here, and the set numbers passed to the other methods must be
    // below it.
    explicit RecordingStateGraph(uint32_t sets) : mixers(sets) {}

    uint32_t GetMotionSetCount() const override { return static_cast<uint32_t>(mixers.size()); }
    bool HasStatePlayable(uint32_t set, StateSlot slot) const override { return mixers[set].slots[slot].present; }
    uint32_t GetMixerInputCount(uint32_t set) const override
    {
        // Derived from which slots are filled: a filled slot 1 gives 2 even if slot 0 is empty,
        // otherwise the answer is 1 or 0 for slot 0.
        return mixers[set].slots[1].present ? 2 : (mixers[set].slots[0].present ? 1 : 0);
    }
    void SetMixerWeight(uint32_t set, StateSlot slot, float weight) override { mixers[set].weights[slot] = weight; }
    void BuildStatePlayable(uint32_t set, StateSlot slot, const StateConstant& state, const StateMachineInput&) override
    {
        // Starting from a new playable drops the old weights, clip codes and pose flags of the
        // slot.
        StatePlayable made;
        made.present = true;
        made.state = &state;
        // A state without a tree for this set still becomes present, with no clip inputs. Nodes
        // whose clip index is -1 add no input either, so input numbers count clip nodes and not
        // all nodes.
        if (const BlendTreeNodeSet* tree = GetStateBlendTree(state, set))
            for (uint32_t i = 0; i < tree->nodes.count; ++i)
                if (tree->nodes.data.Get()[i].Get()->clipIndex != -1)
                    made.clips.push_back(Clip());
        mixers[set].slots[slot] = made;
        ++builds;
    }
    void SwapStatePlayables(uint32_t set) override
    {
        // Slot 1 moves into slot 0, whose old content is dropped, and slot 1 is left empty, so the
        // input count falls from 2 to 1. The mixer weights stay as they were until they are set
        // again.
        mixers[set].slots[0] = mixers[set].slots[1];
        mixers[set].slots[1] = StatePlayable();
        ++swaps;
    }
    void CapturePoseAtInterruption(uint32_t set) override
    {
        // The pose replaces slot 0 with a playable that has no state and no clips, so its input
        // count is 0. Slot 1 is not touched.
        StatePlayable pose;
        pose.present = true;
        pose.capturedPose = true;
        mixers[set].slots[0] = pose;
        ++captures;
    }
    uint32_t GetStateInputCount(uint32_t set, StateSlot slot) const override
    {
        return static_cast<uint32_t>(mixers[set].slots[slot].clips.size());
    }
    float GetStateInputWeight(uint32_t set, StateSlot slot, uint32_t input) const override
    {
        return mixers[set].slots[slot].clips[input].weight;
    }
    void SetStateInputWeight(uint32_t set, StateSlot slot, uint32_t input, float weight) override
    {
        mixers[set].slots[slot].clips[input].weight = weight;
    }
    // Every input counts as a clip, so no nested playables are modelled.
    bool IsClipInput(uint32_t, StateSlot, uint32_t) const override { return true; }
    void SetClipParameters(uint32_t set, StateSlot slot, uint32_t input, float speed, bool mirror, float cycleOffset,
                           const StateConstant&) override
    {
        Clip& clip = mixers[set].slots[slot].clips[input];
        clip.speed = speed;
        clip.mirror = mirror;
        clip.cycleOffset = cycleOffset;
    }
    int32_t GetClipCode(uint32_t set, StateSlot slot, uint32_t input) const override
    {
        return mixers[set].slots[slot].clips[input].code;
    }
    void SetClipCode(uint32_t set, StateSlot slot, uint32_t input, int32_t code) override
    {
        mixers[set].slots[slot].clips[input].code = code;
    }
    float GetClipLength(uint32_t set, StateSlot slot, uint32_t input) const override
    {
        return mixers[set].slots[slot].clips[input].length;
    }
    void SetClipTime(uint32_t set, StateSlot slot, uint32_t input, float time, float previousTime,
                     const StateClipRecord&) override
    {
        Clip& clip = mixers[set].slots[slot].clips[input];
        clip.time = time;
        clip.previousTime = previousTime;
    }
    // Only raises a flag; the slot's clips keep their times and weights, and the flag goes when
    // the slot is rebuilt, swapped or captured over.
    void HoldPose(uint32_t set, StateSlot slot, const StateMachineInput&) override { mixers[set].slots[slot].heldPose = true; }

    std::vector<Mixer> mixers;
    // The counters add up calls over all motion sets and are not reset by the graph.
    int builds = 0;
    int swaps = 0;
    int captures = 0;
};

// Logs each message in order of arrival and can turn invalid during an evaluation, to test what
// happens when a message handler ends the hook's life.
class RecordingHook : public IStateMachineMessageHook
{
public:
    bool IsValid() const override { return valid; }
    bool HasBehaviours() const override { return true; }
    bool SendStateMachineMessage(uint32_t nodeID, int32_t layerIndex, int32_t messageId) override
    {
        // Recorded before the hook turns invalid, so the message that caused it is still in the
        // list.
        messages.push_back({nodeID, layerIndex, messageId});
        if (invalidateOnMessage)
            valid = false;
        return true;
    }

    struct Message
    {
        uint32_t nodeID;
        int32_t layer;
        int32_t id;
    };
    bool valid = true;
    // With this set, the first message makes IsValid false, and it stays false until a test sets
    // it again.
    bool invalidateOnMessage = false;
    std::vector<Message> messages;
};

// One user of a controller: its memory, input and workspace, with the recording graph and
// hook installed, evaluated the way the controller playable evaluates a layer.
class ControllerUser
{
public:
    // Creates its records from the constant through the given allocator. The graph has one motion
    // set, matching what BuildController makes.
    explicit ControllerUser(const ControllerConstant& constant, memory::Allocator& allocator)
        : m_Constant(constant), m_Allocator(allocator), graph(1)
    {
        memory = CreateControllerMemory(constant, allocator);
        input = CreateControllerInput(constant, allocator);
        workspace = CreateControllerWorkspace(constant, allocator);
        // All machines share the one graph, so its counters cover them together. The loop is
        // skipped when the workspace could not be created.
        for (uint32_t i = 0; workspace != nullptr && i < workspace->stateMachineCount; ++i)
            workspace->stateMachineOutputs[i]->statePlayables = &graph;
    }
    // Releases the records in the reverse order of their creation, through the allocator that made
    // them.
    ~ControllerUser()
    {
        DestroyControllerWorkspace(workspace, m_Allocator);
        DestroyControllerInput(input, m_Allocator);
        DestroyControllerMemory(memory, m_Allocator);
    }
    // A copy would release the three records a second time, and its outputs would still point at
    // the first user's graph.
    ControllerUser(const ControllerUser&) = delete;
    ControllerUser& operator=(const ControllerUser&) = delete;

    // These accessors dereference at once, so the memory and workspace must have been created.
    ValueArray& Values() const { return *memory->m_Values.Get(); }
    StateMachineMemory& Machine(uint32_t index = 0) const { return *GetStateMachineMemory(*memory, index); }
    StateMachineOutput& Output(uint32_t index = 0) const { return *workspace->stateMachineOutputs[index]; }

    // Every state machine once; consumed triggers are cleared afterwards, as the
    // controller playable does.
    void Evaluate(float deltaTime, bool withHook = true)
    {
        for (uint32_t i = 0; i < workspace->stateMachineCount; ++i)
        {
            const StateMachineConstant* machine = GetStateMachineConstant(m_Constant, i);
            StateMachineWorkspace& machineWorkspace = *workspace->stateMachineWorkspaces[i];
            machineWorkspace.valueConstant = m_Constant.m_Values.Get();
            // All machines mark their used triggers in the same flags, so clearing can wait until
            // the last one has run.
            machineWorkspace.consumedTriggers = &workspace->consumedTriggers;
            StateMachineInput in;
            in.deltaTime = deltaTime;
            in.values = memory->m_Values.Get();
            // Each machine is given the first layer's request, or none when the controller has no
            // layers.
            in.gotoRequest = input->layerCount > 0 ? &input->gotoRequests[0] : nullptr;
            in.firstEval = memory->m_FirstEval;
            in.messageHook = withHook ? &hook : nullptr;
            in.allocator = &m_Allocator;
            // Holds one weight, enough for a single motion set, and lives to the end of this pass,
            // which covers the call that reads it.
            const float weights[1] = {1.0f};
            in.motionSetWeights = weights;
            EvaluateStateMachine(*machine, in, *workspace->stateMachineOutputs[i], Machine(i), machineWorkspace);
        }
        ValueArray& values = Values();
        // A flag's slot is also the slot of the bool value. When Go has fired, slot 0 is marked,
        // so bool 0 goes back to false and the mark is removed; a mark left standing would wipe
        // the trigger the next time it is set.
        for (uint32_t slot = 0; slot < workspace->consumedTriggerCount; ++slot)
            if (workspace->consumedTriggers[slot] != 0 && slot < values.m_BoolCount)
            {
                values.m_BoolValues.Get()[slot] = false;
                workspace->consumedTriggers[slot] = 0;
            }
        // Changed only after the loop, so that every machine of the first evaluation sees it as
        // the first.
        memory->m_FirstEval = kControllerEvaluatedBefore;
    }

    ControllerMemory* memory = nullptr;
    ControllerInput* input = nullptr;
    ControllerWorkspace* workspace = nullptr;

private:
    // Constant and allocator are held by reference and must outlive the user, whose destructor
    // still needs the allocator.
    const ControllerConstant& m_Constant;
    memory::Allocator& m_Allocator;

public:
    RecordingStateGraph graph;
    RecordingHook hook;
};
} // namespace pelorin_test
