/*
 * Sends animator state messages to the script methods of the behaviours attached to states and
 * nested machines. Registration puts each message name and its parameter check at a script-cache
 * slot. On each call the Animator-wide pass reads every controller playable's state machine codes,
 * turns the masked bits into single messages and hands them to the dispatch, while machine-level
 * messages come in through the hook. The dispatch finds the (key, layer) run in the map and
 * invokes the matching method on each live behaviour. Scripts may rebind or destroy the Animator
 * during a call, so validity is tested again between deliveries.
 */
#include "Runtime/Animation/Animator/StateMachineBehaviours.h"

#include <algorithm>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

const char* const kUnknownBehaviourMessageWarning = "Unknow Message ID: %x";

namespace
{
constexpr const char kBehaviourEngineAssembly[] = "TalvoEngine.dll";

// One row ties a message id to its method name. For rows with state set, the id also serves as a
// bit tested against a state machine's code, and the flag selects both the parameter check and the
// delivery path.
struct BehaviourMessage
{
    int32_t id;
    const char* name;
    bool state;
};

// In slot order: 21 + the table index.
constexpr BehaviourMessage kBehaviourMessages[] = {
    {pelorin::kMessageStateEnter, "OnStateEnter", true},
    {pelorin::kMessageStateExit, "OnStateExit", true},
    {pelorin::kMessageStateUpdate, "OnStateUpdate", true},
    {pelorin::kMessageStateMove, "OnStateMove", true},
    {pelorin::kMessageStateIK, "OnStateIK", true},
    {pelorin::kMessageStateMachineEnter, "OnStateMachineEnter", false},
    {pelorin::kMessageStateMachineExit, "OnStateMachineExit", false},
};

// The script-cache slot of a message id, -1 for an id that names no message.
int32_t BehaviourMessageSlot(int32_t messageId)
{
    // The position in the table is the slot offset, so reordering rows moves methods to other
    // slots. With the first slot at 21, OnStateUpdate at index 2 gives 23. The id is compared for
    // equality, not tested as a bit.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kBehaviourMessages)); ++i)
        if (kBehaviourMessages[i].id == messageId)
            return kScriptMessageFirstAnimatorState + i;
    return -1;
}

// The one ordering of the map, shared by the search and the validity check so that they cannot
// disagree. The key decides first and the layer only breaks ties: (5, 1) comes before (5, 2), and
// both come before (7, 0).
bool KeyLess(const StateMachineBehaviourRange& range, uint32_t key, int32_t layer)
{
    return range.stateID != key ? range.stateID < key : range.layerIndex < layer;
}

// The method of that name below StateMachineBehaviour, checked against the two parameter
// lists the message accepts; another parameter count is kept (the dispatch never calls
// it with arguments that do not fit).
ScriptingMethodRef ValidateBehaviourMethod(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester,
                                           bool stateMessage)
{
    // The name is looked up again from klass, with StateMachineBehaviour as the stop, and the
    // method found replaces the one passed in. Callers must therefore use the returned method,
    // which is null when nothing is found or the parameters do not match.
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    ScriptingClassRef stop = engine != nullptr ? engine->stateMachineBehaviour : nullptr;
    ScriptingMethodRef found = FindScriptingMethodBelowClass(ScriptingMethodGetName(method), klass, stop);
    if (found == nullptr)
        return nullptr;
    const MonoManager* manager = FindMonoManager();
    const ScriptingClassRef int32Class = manager != nullptr ? manager->GetCommonClasses().systemInt32 : nullptr;
    const ScriptingClassRef animator = FindScriptingClass(kBehaviourEngineAssembly, "TalvoEngine", "Animator");
    const ScriptingClassRef playable =
        FindScriptingClass(kBehaviourEngineAssembly, "TalvoEngine.Experimental.Director", "AnimatorControllerPlayable");
    const int count = ScriptingMethodGetParameterCount(found);
    if (stateMessage)
    {
        // Accepted forms are (animator, info, int) and the same with the controller playable
        // appended. The count is 3 or 4 past this point, so the check stays inside the four
        // expected entries.
        if (count != 3 && count != 4)
            return found;
        const ScriptingClassRef info = FindScriptingClass(kBehaviourEngineAssembly, "TalvoEngine", "AnimatorStateInfo");
        const ScriptingClassRef expected[] = {animator, info, int32Class, playable};
        return CheckScriptMethodParameters(found, klass, requester, expected, count) ? found : nullptr;
    }
    // The same rule without the state info: (animator, int), optionally followed by the playable.
    if (count != 2 && count != 3)
        return found;
    const ScriptingClassRef expected[] = {animator, int32Class, playable};
    return CheckScriptMethodParameters(found, klass, requester, expected, count) ? found : nullptr;
}

// Registration takes a callback without room for the message kind, so each kind has its own thin
// wrapper.
ScriptingMethodRef ValidateStateMessage(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    return ValidateBehaviourMethod(method, klass, requester, true);
}

ScriptingMethodRef ValidateStateMachineMessage(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    return ValidateBehaviourMethod(method, klass, requester, false);
}

// A behaviour that can hear a message now: loaded, a script with its managed instance, enabled.
MonoBehaviour* ResolveBehaviour(int32_t instanceID)
{
    // This lookup may load the behaviour, whereas the animator lookups here use kLookupNeverLoad
    // and so find only an object that is already present.
    MonoBehaviour* behaviour = CastToMonoBehaviour(LookupObjectByInstanceID(instanceID, kLookupMayLoad));
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
        return nullptr;
    return behaviour;
}

// Whether the Animator still animates through this playable.
bool StillBound(int32_t animatorID, const Animator& animator, const AnimatorControllerPlayable& playable)
{
    // The comparison by ID must stay first: the reference may outlive its object, and the short
    // circuit keeps a destroyed Animator from being dereferenced. Comparing addresses also rejects
    // a different object that now answers to the same ID.
    return LookupObjectByInstanceID(animatorID, kLookupNeverLoad) == &animator && animator.IsBound() &&
           animator.GetBoundPlayable() != nullptr && playable.IsValid();
}
} // namespace

// ---- The hook -----------------------------------------------------------------------------------

void BehaviourMessageHook::SetAnimator(Animator* animator)
{
    // Only the ID is kept, so the hook never holds a dangling pointer. Null is stored as 0, which
    // GetAnimator answers with null without a lookup.
    m_AnimatorID = animator != nullptr ? animator->GetInstanceID() : 0;
}

Animator* BehaviourMessageHook::GetAnimator() const
{
    return m_AnimatorID != 0 ? ObjectCast<Animator>(LookupObjectByInstanceID(m_AnimatorID, kLookupNeverLoad)) : nullptr;
}

bool BehaviourMessageHook::IsValid() const
{
    return m_Sender != nullptr && m_Sender->IsValid();
}

bool BehaviourMessageHook::HasBehaviours() const
{
    return m_Sender != nullptr && m_Sender->HasStateMachineBehaviours();
}

bool BehaviourMessageHook::SendStateMachineMessage(uint32_t nodeID, int32_t layerIndex, int32_t messageId)
{
    // The leading :: is needed, since inside the class the plain name would find this member
    // instead of the free function.
    return ::SendStateMachineMessage(*this, nodeID, layerIndex, messageId);
}

// ---- The map ------------------------------------------------------------------------------------

BehaviourSpan FindBehaviourRange(const StateMachineBehaviourMap& map, uint32_t key, int32_t layer)
{
    BehaviourSpan span;
    if (map.ranges == nullptr || map.rangeCount == 0)
        return span;
    // Lower bound by halving.
    uint32_t first = 0, count = map.rangeCount;
    // Everything before first is less than the wanted pair, and everything from first + count on
    // is not. Searching (5, 1) in (3, 0), (5, 0), (5, 1), (9, 0): index 2 is not less, so count
    // becomes 2; index 1 is less, so first becomes 2 and count 0.
    while (count > 0)
    {
        const uint32_t half = count / 2;
        if (KeyLess(map.ranges[first + half], key, layer))
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }
    // The lower bound may lie past the end or on a larger pair, and both mean no entry. Of several
    // equal pairs only the first is ever used.
    if (first >= map.rangeCount || map.ranges[first].stateID != key || map.ranges[first].layerIndex != layer)
        return span;
    // A run past the index list is clipped to it.
    const uint64_t start = map.ranges[first].startIndex;
    // The sum is taken in 64 bits so that a large start and count cannot wrap. With 10 indices,
    // start 8 and count 5 leave a run of 2, while start 12 leaves the span empty.
    const uint64_t end = std::min<uint64_t>(start + map.ranges[first].count, map.indices != nullptr ? map.indexCount : 0);
    if (start < end)
    {
        span.start = static_cast<uint32_t>(start);
        span.count = static_cast<uint32_t>(end - start);
    }
    return span;
}

bool IsBehaviourMapValid(const StateMachineBehaviourMap& map, uint32_t behaviourCount)
{
    // A count without its array fails here, before the loops below index either of them.
    if (map.rangeCount != 0 && map.ranges == nullptr)
        return false;
    if (map.indexCount != 0 && map.indices == nullptr)
        return false;
    for (uint32_t i = 0; i < map.rangeCount; ++i)
    {
        const StateMachineBehaviourRange& range = map.ranges[i];
        // The halving search relies on this order. Equal neighbours pass, because only a range
        // smaller than its predecessor is refused.
        if (i > 0 && KeyLess(range, map.ranges[i - 1].stateID, map.ranges[i - 1].layerIndex))
            return false;
        if (static_cast<uint64_t>(range.startIndex) + range.count > map.indexCount)
            return false;
    }
    for (uint32_t i = 0; i < map.indexCount; ++i)
        if (map.indices[i] >= behaviourCount)
            return false;
    return true;
}

// ---- Dispatch -----------------------------------------------------------------------------------

bool HookIsValid(const BehaviourMessageHook& hook)
{
    return hook.IsValid();
}

bool SendStateMessage(const BehaviourMessageHook& hook, const AnimatorStateInfoRecord& stateInfo, int32_t layerIndex,
                      int32_t messageId)
{
    BehaviourMessageArguments arguments;
    // A missing animator does not stop the message; the methods then receive null in its place.
    // The managed object is obtained once and shared by every behaviour this message reaches.
    Animator* animator = hook.GetAnimator();
    arguments.animator = animator != nullptr ? GetOrCreateScriptingObject(animator) : nullptr;
    arguments.stateInfo = &stateInfo;
    arguments.value = layerIndex;
    // The third identifier is the key under which the map lists a state. The arguments hold only a
    // pointer to stateInfo, which stays good because the dispatch finishes before this returns.
    return DispatchBehaviourMessage(hook, stateInfo.identifiers[2], layerIndex, arguments, messageId, true);
}

bool SendStateMachineMessage(const BehaviourMessageHook& hook, uint32_t nodeID, int32_t layerIndex, int32_t messageId)
{
    BehaviourMessageArguments arguments;
    Animator* animator = hook.GetAnimator();
    arguments.animator = animator != nullptr ? GetOrCreateScriptingObject(animator) : nullptr;
    // Scripts receive the identifier as a signed int with the same bits, so 0xFFFFFFFF arrives as
    // -1, while the map search keeps the unsigned value.
    arguments.value = static_cast<int32_t>(nodeID);
    return DispatchBehaviourMessage(hook, nodeID, layerIndex, arguments, messageId, false);
}

bool DispatchBehaviourMessage(const BehaviourMessageHook& hook, uint32_t key, int32_t layer,
                              const BehaviourMessageArguments& arguments, int32_t messageId, bool isStateMessage)
{
    IStateMachineBehaviourSender* sender = hook.GetSender();
    if (sender == nullptr)
        return false;
    // The map and the run are taken once for the whole message. The behaviour list is fetched
    // again on each pass, which is why every index is checked against its current size.
    const StateMachineBehaviourMap map = sender->GetStateMachineBehaviourRanges();
    const BehaviourSpan span = FindBehaviourRange(map, key, layer);
    bool handled = false;
    for (uint32_t i = span.start; i < span.start + span.count; ++i)
    {
        // A behaviour may have disabled or destroyed the animator.
        if (!sender->IsValid())
            break;
        const dynamic_array<int32_t>& behaviours = sender->GetStateMachineBehaviours();
        const uint32_t b = map.indices[i];
        if (b >= behaviours.size())
            continue;
        const int32_t behaviourID = behaviours[b];
        MonoBehaviour* behaviour = ResolveBehaviour(behaviourID);
        if (behaviour == nullptr)
            continue;
        const int32_t slot = BehaviourMessageSlot(messageId);
        // This test sits after the behaviour is resolved, so an unknown id warns once for each
        // behaviour that could have heard it, and not at all when the run is empty.
        if (slot < 0)
        {
            Animator* animator = hook.GetAnimator();
            WarningStringObject(FormatString(kUnknownBehaviourMessageWarning, messageId),
                                animator != nullptr ? animator->GetInstanceID() : 0);
            continue;
        }
        ScriptingMethodRef method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;

        ScriptingInvocation invocation(method);
        invocation.target = behaviour->GetInstance();
        invocation.logContextInstanceID = behaviourID;
        // A copy per call: the managed side receives the record by value.
        AnimatorStateInfoRecord info;
        invocation.arguments.AddObject(arguments.animator);
        // Counts the arguments without the playable: two for a machine message, three for a state
        // message. A state method with four parameters equals base + 1 and gets the playable as
        // its last argument.
        int base = 2;
        if (isStateMessage)
        {
            if (arguments.stateInfo != nullptr)
                info = *arguments.stateInfo;
            // The record is declared outside this block so that its address is still good when
            // Invoke runs.
            invocation.arguments.AddStruct(&info);
            base = 3;
        }
        invocation.arguments.AddInt(arguments.value);
        if (ScriptingMethodGetParameterCount(method) == base + 1)
        {
            AnimatorControllerPlayable* playable = hook.GetPlayable();
            invocation.arguments.AddObject(playable != nullptr ? playable->GetManagedObject() : nullptr);
        }
        // A method whose parameters do not fit the message is never called.
        if (!invocation.Check())
            continue;
        // An exception ends only this behaviour's call. The loop goes on to the next one, and the
        // failed call does not count as handled.
        ScriptingExceptionRef exception = nullptr;
        invocation.Invoke(&exception);
        if (exception == nullptr)
            handled = true;
    }
    return handled;
}

// ---- Registration and the Animator's messages ---------------------------------------------------

void RegisterStateMachineBehaviourMessages()
{
    // The slot is computed the same way as in BehaviourMessageSlot; the two must stay in step or
    // the dispatch would fetch another message's method.
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kBehaviourMessages)); ++i)
        RegisterCommonScriptMessage(kScriptMessageFirstAnimatorState + i,
                                    kBehaviourMessages[i].state ? &ValidateStateMessage : &ValidateStateMachineMessage,
                                    kBehaviourMessages[i].name);
}

namespace
{
// The bits of a code that the mask lets through, delivered one message at a time to the
// state's behaviours; stops when the binding goes.
bool DeliverStateBits(AnimatorControllerPlayable& playable, int32_t animatorID, const Animator& animator, int32_t layer,
                      uint32_t stateIndex, int32_t bits)
{
    if (bits == 0)
        return false;
    AnimatorStateInfoRecord info;
    // The state info is read once, so all messages of this code describe the same moment even if
    // an earlier method changes the controller.
    if (!playable.GetStateInfo(layer, stateIndex, info))
        return false;
    bool handled = false;
    // Table order is delivery order: a code with both the enter and update bits calls OnStateEnter
    // before OnStateUpdate. Machine messages are skipped, as their delivery goes through the hook.
    for (const BehaviourMessage& message : kBehaviourMessages)
    {
        if (!message.state || (bits & message.id) == 0)
            continue;
        if (!StillBound(animatorID, animator, playable))
            break;
        // The call stands left of the || so that it still runs once handled is true.
        handled = SendStateMessage(playable.GetBehaviourHook(), info, layer, message.id) || handled;
    }
    return handled;
}
} // namespace

bool SendStateMachineBehaviourMessages(Animator& animator, int32_t mask)
{
    if (animator.GetBoundPlayable() == nullptr)
        return false;
    const dynamic_array<AnimatorControllerPlayable*>& list = animator.GetControllerPlayables();
    // Most Animators have no behaviours: nothing to deliver, so no copy and no lookups.
    if (std::none_of(list.begin(), list.end(),
                     [](const AnimatorControllerPlayable* playable) { return playable->HasStateMachineBehaviours(); }))
        return false;
    const int32_t animatorID = animator.GetInstanceID();
    // A behaviour may rebind the Animator, which empties its list.
    dynamic_array<AnimatorControllerPlayable*> playables(list.begin(), list.end(), kMemTempAlloc);
    bool handled = false;
    for (AnimatorControllerPlayable* playable : playables)
    {
        if (!StillBound(animatorID, animator, *playable))
            break;
        const AnimatorControllerPlayable::Memory& records = playable->GetMemory();
        if (records.constant == nullptr || !playable->HasStateMachineBehaviours() || records.memory == nullptr ||
            records.memory->m_FirstEval == pelorin::kControllerNeverEvaluated || records.workspace == nullptr)
            continue;
        // Outputs are indexed by machine, so the smaller of the two counts keeps the index inside
        // the workspace.
        const uint32_t machineCount = std::min(records.constant->m_StateMachineCount, records.workspace->stateMachineCount);
        const uint32_t layerCount = records.constant->m_LayerCount;
        for (uint32_t i = 0; i < machineCount; ++i)
        {
            for (uint32_t j = 0; j < layerCount; ++j)
            {
                // Everything is read again after each delivery: a behaviour may have
                // rebound the controller.
                if (!StillBound(animatorID, animator, *playable))
                    return handled;
                const AnimatorControllerPlayable::Memory& now = playable->GetMemory();
                if (now.constant == nullptr || now.workspace == nullptr || now.memory == nullptr ||
                    i >= now.workspace->stateMachineCount || j >= now.constant->m_LayerCount)
                    return handled;
                const pelorin::LayerConstant* layer = pelorin::GetLayerConstant(*now.constant, j);
                const pelorin::StateMachineMemory* machine = pelorin::GetStateMachineMemory(*now.memory, i);
                const pelorin::StateMachineOutput* output = now.workspace->stateMachineOutputs[i];
                // Each layer is served only in the pass of its own machine, and layers sharing a
                // machine each get its codes. With layers 0 and 2 on machine 0 and layer 1 on
                // machine 1, the order is 0, 2, 1.
                if (layer == nullptr || layer->stateMachineIndex != i || machine == nullptr || output == nullptr)
                    continue;
                // Exit bit set: the current code is the left state's and the next the current
                // state's; otherwise the current state's and the destination's.
                const int32_t currentCode = output->currentCode;
                const int32_t nextCode = output->nextCode;
                // When a transition from state 0 to state 1 has just ended, the exit index is 0
                // and the current index 1: state 0 gets the current code with its exit bit, then
                // state 1 gets the next code.
                const bool exited = (currentCode & pelorin::kMessageStateExit) != 0;
                const uint32_t currentState = exited ? machine->m_ExitStateIndex : machine->m_CurrentStateIndex;
                const uint32_t nextState = exited ? machine->m_CurrentStateIndex : machine->m_NextStateIndex;
                const int32_t layerIndex = static_cast<int32_t>(j);
                handled = DeliverStateBits(*playable, animatorID, animator, layerIndex, currentState, currentCode & mask) ||
                          handled;
                if (!StillBound(animatorID, animator, *playable))
                    return handled;
                handled =
                    DeliverStateBits(*playable, animatorID, animator, layerIndex, nextState, nextCode & mask) || handled;
            }
        }
    }
    return handled;
}
