#pragma once

// Internal calls of TalvoEngine.Object, TalvoEngine.Component and TalvoEngine.GameObject
// that scripts reach on every frame: names and hide flags, a component's game object and
// transform, the component fast path, messages to scripts, layers, activation and tags.
// Registered by the scripting bridge's start-up list fragment.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

ScriptingObjectRef Component_CUSTOM_get_gameObject(ScriptingObjectRef self);
// resultEnd is the address just past the caller's one-pointer result slot.
void Component_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd);
void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd);
// The options are accepted and not used: a message nobody receives is dropped silently.
void Component_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                  int32_t options);
void GameObject_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                   int32_t options);

ScriptingStringRef Object_CUSTOM_get_name(ScriptingObjectRef self);
void Object_CUSTOM_set_name(ScriptingObjectRef self, ScriptingStringArg name);
int32_t Object_CUSTOM_get_hideFlags(ScriptingObjectRef self);
void Object_CUSTOM_set_hideFlags(ScriptingObjectRef self, int32_t flags);

ScriptingObjectRef Component_CUSTOM_get_transform(ScriptingObjectRef self);
int32_t Component_CUSTOM_CompareTag(ScriptingObjectRef self, ScriptingStringArg tag);

ScriptingObjectRef GameObject_CUSTOM_get_transform(ScriptingObjectRef self);
int32_t GameObject_CUSTOM_get_layer(ScriptingObjectRef self);
void GameObject_CUSTOM_set_layer(ScriptingObjectRef self, int32_t layer);
void GameObject_CUSTOM_SetActive(ScriptingObjectRef self, int32_t active);
int32_t GameObject_CUSTOM_get_activeSelf(ScriptingObjectRef self);
int32_t GameObject_CUSTOM_get_activeInHierarchy(ScriptingObjectRef self);
ScriptingStringRef GameObject_CUSTOM_get_tag(ScriptingObjectRef self);
void GameObject_CUSTOM_set_tag(ScriptingObjectRef self, ScriptingStringArg tag);

class Vector3f;
class Quaternionf;
ScriptingObjectRef Object_CUSTOM_Internal_CloneSingle(ScriptingObjectRef original);
ScriptingObjectRef Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectRef original,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation);
void Object_CUSTOM_Destroy(ScriptingObjectRef object, float delaySeconds);
void Object_CUSTOM_DestroyImmediate(ScriptingObjectRef object, int32_t allowDestroyingAssets);
ScriptingArrayRef Object_CUSTOM_FindObjectsOfType(ScriptingObjectRef type);
ScriptingArrayRef Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectRef type);
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectRef object);
ScriptingStringRef Object_CUSTOM_ToString(ScriptingObjectRef self);
int32_t Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID);

ScriptingObjectRef Component_CUSTOM_GetComponent(ScriptingObjectRef self, ScriptingStringArg typeName);
void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectRef self, ScriptingObjectRef type,
                                                    ScriptingObjectRef resultList);
void Component_CUSTOM_SendMessageUpwards(ScriptingObjectRef self, ScriptingStringArg methodName,
                                         ScriptingObjectRef value, int32_t options);
void Component_CUSTOM_BroadcastMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                       int32_t options);

ScriptingObjectRef GameObject_CUSTOM_GetComponent(ScriptingObjectRef self, ScriptingObjectRef type);
ScriptingObjectRef GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectRef self, ScriptingObjectRef type,
                                                           int32_t includeInactive);
ScriptingObjectRef GameObject_CUSTOM_GetComponentInParent(ScriptingObjectRef self, ScriptingObjectRef type);
ScriptingObjectRef GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectRef self, ScriptingObjectRef type,
                                                          int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                                          int32_t includeInactive, int32_t searchParents,
                                                          ScriptingObjectRef resultList);
ScriptingObjectRef GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringArg tag);
ScriptingObjectRef GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectRef self, ScriptingObjectRef type);
void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectRef self, ScriptingStringArg name);

// The tag number of a script's tag name: System.NullReferenceException "Tag: tag name is
// null." for null, TalvoEngine.TalvoException "Tag: <name> is not defined." for a name the
// tag manager does not know (call only from an internal call).
uint32_t TagFromScriptingString(ScriptingStringArg tag);
