/*
 * Bridges the scripts' calls to native graph nodes: an entry point turns the managed object into
 * its node, runs one graph operation and converts the answer back into a script value. The handle
 * record inside the managed object is how the node is found; it is set when the node is made and
 * cleared before the node is scheduled for destruction. Links go the other way, from node to
 * script object, so empty slots and player-bound ones both reach scripts as null. The array and
 * list getters share one slot walk.
 */
#include "Runtime/Animation/Director/PlayableBindings.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

const char* const kNullResultsListError = "The results list cannot be null";

namespace
{
Playable* NodeOrThrow(ScriptingObjectRef self)
{
    return GetHandleRecordOrThrow<Playable>(self);
}

// The player marker is the bare address 2, not an object, so it has to be filtered out before
// GetScriptObject is read. An engine node without a script object also comes out as null.
ScriptingObjectRef ScriptObjectOf(const Playable* link)
{
    return IsPlayableLink(link) ? link->GetScriptObject() : nullptr;
}

// The script objects of the node's input (or output) slots in slot order; null for empty
// slots and the player marker.
template <typename Function>
void ForEachLinkObject(const Playable& node, bool inputs, Function&& function)
{
    const PlayablePorts& ports = node.GetPorts();
    const size_t count = inputs ? ports.inputs.size() : ports.outputs.size();
    for (size_t i = 0; i < count; ++i)
        function(static_cast<int>(i), ScriptObjectOf(inputs ? ports.inputs[i].source : ports.outputs[i].target));
}

// Null entries keep their place, so an array index is also the port index: inputs {A, empty, B}
// give [A, null, B].
ScriptingArrayRef LinkArray(ScriptingObjectRef self, bool inputs)
{
    Playable* node = NodeOrThrow(self);
    const int count = inputs ? node->GetInputCount() : node->GetOutputCount();
    ScriptingClassRef elementClass = GetManagedPlayableClass();
    // With no managed Playable class at hand the element type falls back to the class of self,
    // already known to be non-null here.
    if (elementClass == nullptr)
        elementClass = ScriptingObjectGetClass(self);
    ScriptingArrayRef array = ScriptingArrayNew(elementClass, sizeof(void*), count);
    ForEachLinkObject(*node, inputs, [array](int i, ScriptingObjectRef object) { ScriptingArraySetElement(array, i, object); });
    return array;
}

void FillLinkList(ScriptingObjectRef self, ScriptingObjectRef list, bool inputs)
{
    Playable* node = NodeOrThrow(self);
    // Checked after the node, so a null self raises GetRef even when the list is null too.
    if (list == nullptr)
        RaiseArgumentException("%s", kNullResultsListError);
    const int count = inputs ? node->GetInputCount() : node->GetOutputCount();
    dynamic_array<ScriptingObjectRef> objects(static_cast<size_t>(count), nullptr, kMemTempAlloc);
    ForEachLinkObject(*node, inputs, [&objects](int i, ScriptingObjectRef object) { objects[static_cast<size_t>(i)] = object; });
    ScriptingClassRef elementClass = GetManagedPlayableClass();
    if (elementClass == nullptr)
        elementClass = ScriptingObjectGetClass(self);
    ScriptingFillList(list, elementClass, objects.data(), count);
}
} // namespace

void Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectRef self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // A second call would orphan the first node: it keeps the node it has.
    if (GetHandleRecord<Playable>(self) != nullptr)
        return;
    Playable* node = TALVO_NEW(Playable, kMemDirector)(self);
    SetHandleRecord(self, node);
}

void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectRef self)
{
    Playable* node = NodeOrThrow(self);
    // Cleared first: from here on, calls that need the node raise GetRef instead of reaching one
    // that awaits destruction, and a second release raises instead of scheduling again.
    SetHandleRecord(self, nullptr);
    ScheduleDestroy(node);
}

int32_t Playable_CUSTOM_GenerateUniqueId()
{
    return GenerateDirectorUniqueId();
}

void* Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectRef self)
{
    // The node's address serves as the id, so it is unique among living nodes only: an address may
    // come back after its node is freed.
    return NodeOrThrow(self);
}

int32_t Playable_CUSTOM_ConnectInternal(ScriptingObjectRef source, ScriptingObjectRef target, int32_t sourceOutputPort,
                                        int32_t targetInputPort)
{
    return ScriptingBoolOut(
        ConnectPlayables(GetHandleRecord<Playable>(source), GetHandleRecord<Playable>(target), sourceOutputPort, targetInputPort));
}

void Playable_CUSTOM_DisconnectInternal(ScriptingObjectRef self, int32_t inputPort)
{
    DisconnectInput(GetHandleRecord<Playable>(self), inputPort);
}

int32_t Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectRef self, int32_t inputIndex, float weight)
{
    Playable* node = NodeOrThrow(self);
    // Worked out here because SetInputWeight returns nothing. With two inputs, index 1 and weight
    // 0 answer 1, while index 2 or weight -0.5 answers 0.
    const bool stored = inputIndex >= 0 && inputIndex < node->GetInputCount() && weight >= 0.0f;
    SetInputWeight(node, inputIndex, weight);
    return ScriptingBoolOut(stored);
}

float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectRef self, int32_t inputIndex)
{
    return GetInputWeight(NodeOrThrow(self), inputIndex);
}

double Playable_Get_time(ScriptingObjectRef self)
{
    return NodeOrThrow(self)->GetTime();
}

void Playable_Set_time(ScriptingObjectRef self, double value)
{
    NodeOrThrow(self)->SetTime(value);
}

int32_t Playable_Get_state(ScriptingObjectRef self)
{
    return NodeOrThrow(self)->GetPlayState();
}

void Playable_Set_state(ScriptingObjectRef self, int32_t value)
{
    NodeOrThrow(self)->SetPlayState(static_cast<PlayState>(value));
}

ScriptingObjectRef Playable_CUSTOM_GetInput(ScriptingObjectRef self, int32_t index)
{
    // An index outside the slots, an empty slot and a player link all read as null; the input
    // count tells a missing port from an empty one.
    return ScriptObjectOf(NodeOrThrow(self)->GetInputSource(index));
}

ScriptingObjectRef Playable_CUSTOM_GetOutput(ScriptingObjectRef self, int32_t index)
{
    return ScriptObjectOf(NodeOrThrow(self)->GetOutputTarget(index));
}

ScriptingArrayRef Playable_CUSTOM_GetInputs(ScriptingObjectRef self)
{
    return LinkArray(self, true);
}

ScriptingArrayRef Playable_CUSTOM_GetOutputs(ScriptingObjectRef self)
{
    return LinkArray(self, false);
}

void Playable_CUSTOM_GetInputsInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    FillLinkList(self, list, true);
}

void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    FillLinkList(self, list, false);
}

int32_t Playable_Get_inputCount(ScriptingObjectRef self)
{
    return NodeOrThrow(self)->GetInputCount();
}

int32_t Playable_Get_outputCount(ScriptingObjectRef self)
{
    return NodeOrThrow(self)->GetOutputCount();
}

void Playable_CUSTOM_ClearInputs(ScriptingObjectRef self)
{
    ClearInputs(NodeOrThrow(self));
}
