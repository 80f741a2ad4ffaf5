#pragma once

// Internal calls of TalvoEngine.Behaviour, TalvoEngine.MonoBehaviour (enabling, invokes,
// coroutines, the GUI-layout flag) and the finaliser's release of TalvoEngine.Coroutine.
// Registered by the scripting bridge's start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

int32_t Behaviour_CUSTOM_get_enabled(ScriptingObjectRef self);
void Behaviour_CUSTOM_set_enabled(ScriptingObjectRef self, int32_t value);
int32_t Behaviour_CUSTOM_get_isActiveAndEnabled(ScriptingObjectRef self);

void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectRef self, ScriptingStringArg methodName, float time);
void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectRef self, ScriptingStringArg methodName, float time, float repeatRate);
void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectRef self, ScriptingStringArg methodName);
void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectRef self);
int32_t MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectRef self, ScriptingStringArg methodName);
int32_t MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectRef self);
ScriptingObjectRef MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectRef self, ScriptingObjectRef enumerator);
ScriptingObjectRef MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectRef self, ScriptingStringArg methodName,
                                                       ScriptingObjectRef argument);
void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectRef self, ScriptingStringArg methodName);
void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectRef self, ScriptingObjectRef enumerator);
void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectRef self, ScriptingObjectRef coroutine);
void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectRef self);
int32_t MonoBehaviour_CUSTOM_get_useGUILayout(ScriptingObjectRef self);
void MonoBehaviour_CUSTOM_set_useGUILayout(ScriptingObjectRef self, int32_t value);

void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectRef self);
