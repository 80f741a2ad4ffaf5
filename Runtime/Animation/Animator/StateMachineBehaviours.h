#pragma once

// State-machine behaviours: the script objects a controller attaches to its states and
// nested state machines, and the messages the Animator sends them ("OnStateEnter" …
// "OnStateMachineExit", script-cache slots 21-27). The controller asset maps (state or
// machine key, layer) to a range of an index list into its behaviours; each controller
// playable holds its own copies of them (or the shared ones) and is the sender the
// dispatch reaches them through. Main thread only, with immediate destruction forbidden
// while behaviour methods run.

#include <cstdint>

#include "Runtime/Animation/Pelorin/StateMachine.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Animator;
class AnimatorControllerPlayable;
struct AnimatorStateInfoRecord;
struct StateMachineBehaviourRange;

// A controller asset's behaviour map: ranges sorted by (key unsigned, then layer signed),
// each naming a run of the index list, whose entries index the behaviours.
struct StateMachineBehaviourMap
{
    const StateMachineBehaviourRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// What the dispatch reaches of a controller playable.
class IStateMachineBehaviourSender
{
public:
    virtual ~IStateMachineBehaviourSender() = default;
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    virtual StateMachineBehaviourMap GetStateMachineBehaviourRanges() const = 0;
};

// The record a controller playable hands to its state-machine evaluations: its animator
// (by instance ID, 0 until the behaviours were collected), itself and its sender.
class BehaviourMessageHook final : public pelorin::IStateMachineMessageHook
{
public:
    BehaviourMessageHook(AnimatorControllerPlayable* playable, IStateMachineBehaviourSender* sender)
        : m_Playable(playable), m_Sender(sender)
    {
    }

    void SetAnimator(Animator* animator);
    // The animator while it lives, else null.
    Animator* GetAnimator() const;
    AnimatorControllerPlayable* GetPlayable() const { return m_Playable; }
    IStateMachineBehaviourSender* GetSender() const { return m_Sender; }

    bool IsValid() const override;
    bool HasBehaviours() const override;
    bool SendStateMachineMessage(uint32_t nodeID, int32_t layerIndex, int32_t messageId) override;

private:
    int32_t m_AnimatorID = 0;
    AnimatorControllerPlayable* m_Playable;
    IStateMachineBehaviourSender* m_Sender;
};

// The run of index-list entries a (key, layer) names; (0, 0) without an entry. The run is
// kept inside the index list.
struct BehaviourSpan
{
    uint32_t start = 0;
    uint32_t count = 0;
};
BehaviourSpan FindBehaviourRange(const StateMachineBehaviourMap& map, uint32_t key, int32_t layer);

// Whether a map can be used as it stands: ranges sorted, every run inside the index list
// and every index inside a behaviour list of `behaviourCount`.
bool IsBehaviourMapValid(const StateMachineBehaviourMap& map, uint32_t behaviourCount);

// The base arguments of one message: the animator's managed object, then the state info
// and the layer (state messages) or the node identifier (state-machine messages).
struct BehaviourMessageArguments
{
    ScriptingObjectRef animator = nullptr;
    const AnimatorStateInfoRecord* stateInfo = nullptr;
    int32_t value = 0;
};

bool HookIsValid(const BehaviourMessageHook& hook);
// True when at least one behaviour method ran without raising.
bool SendStateMessage(const BehaviourMessageHook& hook, const AnimatorStateInfoRecord& stateInfo, int32_t layerIndex,
                      int32_t messageId);
bool SendStateMachineMessage(const BehaviourMessageHook& hook, uint32_t nodeID, int32_t layerIndex, int32_t messageId);
bool DispatchBehaviourMessage(const BehaviourMessageHook& hook, uint32_t key, int32_t layer,
                              const BehaviourMessageArguments& arguments, int32_t messageId, bool isStateMessage);

// The seven method names at script-cache slots 21-27 with the checks of their parameter
// lists; from the Animator's class initialisation.
void RegisterStateMachineBehaviourMessages();
// Every pending message of the Animator's controller playables whose bit is in the mask,
// to the states the state machines' codes address; true when a behaviour method ran. Stops
// as soon as the Animator loses its binding.
bool SendStateMachineBehaviourMessages(Animator& animator, int32_t mask);

extern const char* const kUnknownBehaviourMessageWarning;
