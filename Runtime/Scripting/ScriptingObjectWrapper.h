#pragma once

// Every engine object reaches scripts through one managed wrapper (TalvoEngine.Object or
// a class derived from it), made on first request: the wrapper holds the native object's
// instance ID and pointer, the native object a strong handle on the wrapper. Script
// components are the exception: their managed instance is the script object itself, made
// when their script is set. Also here: what scripts build on that binding (objects of a
// managed type, ScriptableObject creation, destruction) and the attaching of threads.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class MonoBehaviour;

// Null for null and for a script component without instance; else the cached wrapper, or
// a new one of the managed class that matches the native class.
ScriptingObjectRef GetOrCreateScriptingObject(Object* object);
// A new wrapper (no constructor run) of the managed class of the class ID, or of its
// nearest native ancestor that has one; null when none has.
ScriptingObjectRef NewScriptingObjectForClassID(int32_t classID);
// Under the object-map lock: an object that has a wrapper keeps it (and answers it);
// otherwise the wrapper is bound to the object and answered.
ScriptingObjectRef BindScriptingWrapper(ScriptingObjectRef wrapper, Object& object);
// Null for 0; otherwise the object (loaded when needed) through GetOrCreateScriptingObject.
ScriptingObjectRef InstanceIDToScriptingObject(int32_t instanceID);
// The managed object of a native record that is no engine object, kept through the GC
// handle in the record's slot: its target while alive, else a new object of the class
// (first field pointing at the record) under a new handle. Null for a null record.
ScriptingObjectRef GetOrCreateScriptingWrapperForRecord(ScriptingGCHandle& slot, void* record, ScriptingClassRef klass);

// The native class a managed class stands for (114 for script classes); -1 when none.
int32_t ScriptingClassToNativeClassID(ScriptingClassRef klass);
ScriptingClassRef GetScriptingClassForClassID(int32_t classID);

// Modes of FindAllObjectsOfType.
enum FindObjectsMode : int32_t
{
    kFindObjectsIncludingAssets = 0,
    kFindSceneObjectsOnly = 1,
};
// The wrappers of every loaded object of the managed type, by instance ID; null (after an
// error) for a type that is not an engine-object type.
ScriptingArrayRef FindAllObjectsOfType(ScriptingObjectRef systemType, int32_t mode);

// ScriptableObject instances made by scripts: from a System.Type (awake on request), by
// script class name, and for an object made with the managed operator new.
ScriptingObjectRef CreateScriptableObjectFromType(ScriptingObjectRef systemType, bool awake);
ScriptingObjectRef CreateScriptableObjectByName(const char* className);
void CreateScriptableObjectForNew(ScriptingObjectRef object);

// Destroy from scripts: with a delay of 0 or less, behaviours are disabled at once (a
// game object's and its direct children's); the destruction itself comes later.
void DestroyObjectFromScripting(int32_t instanceID, float delaySeconds);
void DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);

// AddComponent from scripts by managed type: a script class gets a script asset made for
// it when none describes it and is added as a script component; any other class is
// added as the engine class of its name. The new component's wrapper, or null after the
// refusal is logged.
class GameObject;
ScriptingObjectRef AddComponentFromScripting(GameObject& gameObject, ScriptingObjectRef systemType);

// The object when it is a script component, else null (null-safe).
MonoBehaviour* CastToMonoBehaviour(Object* object);
