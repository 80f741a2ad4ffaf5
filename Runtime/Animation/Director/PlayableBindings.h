#pragma once

// Internal calls of the managed TalvoEngine.Experimental.Director.Playable: the managed
// object keeps its native node in its first field. Every call but InstantiateEnginePlayable,
// GenerateUniqueId, ConnectInternal and DisconnectInternal raises
// System.NullReferenceException "GetRef" for a null object or node; those two connection
// calls hand a missing node on as null. Registered by the start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

void Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectRef self);
void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectRef self);
int32_t Playable_CUSTOM_GenerateUniqueId();
void* Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectRef self);
int32_t Playable_CUSTOM_ConnectInternal(ScriptingObjectRef source, ScriptingObjectRef target, int32_t sourceOutputPort,
                                        int32_t targetInputPort);
void Playable_CUSTOM_DisconnectInternal(ScriptingObjectRef self, int32_t inputPort);
// 1 when the weight was stored (a port of the node and a weight of at least 0).
int32_t Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectRef self, int32_t inputIndex, float weight);
float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectRef self, int32_t inputIndex);
double Playable_Get_time(ScriptingObjectRef self);
void Playable_Set_time(ScriptingObjectRef self, double value);
int32_t Playable_Get_state(ScriptingObjectRef self);
void Playable_Set_state(ScriptingObjectRef self, int32_t value);
ScriptingObjectRef Playable_CUSTOM_GetInput(ScriptingObjectRef self, int32_t index);
ScriptingObjectRef Playable_CUSTOM_GetOutput(ScriptingObjectRef self, int32_t index);
ScriptingArrayRef Playable_CUSTOM_GetInputs(ScriptingObjectRef self);
ScriptingArrayRef Playable_CUSTOM_GetOutputs(ScriptingObjectRef self);
void Playable_CUSTOM_GetInputsInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectRef self, ScriptingObjectRef list);
int32_t Playable_Get_inputCount(ScriptingObjectRef self);
int32_t Playable_Get_outputCount(ScriptingObjectRef self);
void Playable_CUSTOM_ClearInputs(ScriptingObjectRef self);

extern const char* const kNullResultsListError;
