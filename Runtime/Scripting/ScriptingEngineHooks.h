#pragma once

// What the rest of the engine waits for from the scripting bridge, as plain functions the
// player's composition root installs into the hook tables of the object model, the
// persistent manager and the loading code (none of which may depend on the bridge).

#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/ScriptComponentHooks.h"

class Object;

// The object model's view of script components (SetScriptComponentHooks).
ScriptComponentHooks MakeScriptComponentHooks();

// The persistent manager's preparation of a script component it produces from a file
// (SetPrepareScriptForLoadFunction): the script is set and the instance made before the
// component's fields are read (the loader reads a script of the same load first). A script
// that names no usable class leaves the component without instance.
void PrepareScriptComponentForLoad(Object& behaviour, int32_t scriptInstanceID, Object* script);

// The awake queue's order of script components (SetScriptExecutionOrderFunction): the
// execution order of the component's script, 0 without one.
int32_t GetScriptComponentExecutionOrder(Object& behaviour);
// The class a script component's stored fields belong to, for the layout-mismatch message
// of serialized files (SetSerializedFileScriptClassNameFunction): the full class name of
// its script when that is loaded (nothing is loaded for it); false otherwise.
bool DescribeScriptComponentClass(Object& behaviour, EngineString& fullClassName);
// The script class of a script component for serialized files
// (SetSerializedFileScriptTypeFunction): the hash of its class key and its script
// asset's instance ID; false while it has no script class or no managed instance.
bool DescribeScriptComponentType(Object& behaviour, Hash128& scriptID, int32_t& scriptInstanceID);

// The loading thread's attachment to the runtime (SetPreloadScriptingHooks).
void* GetScriptingDomainForLoadingThread();
void AttachLoadingThreadToScripting(void* domain);
void DetachLoadingThreadFromScripting();

// Unloading unused assets (SetUnloadScriptingHooks): a walk over the live managed engine
// objects that reports their instance IDs to mark, from the statics and from script
// components; the script a component names; the notice before a script component goes.
typedef void (*ScriptingLivenessMark)(int32_t instanceID, void* collector);
void* BeginScriptingLivenessWalk(int32_t maxCount, ScriptingLivenessMark mark, void* collector);
void ScriptingLivenessWalkFromStatics(void* walk);
void ScriptingLivenessWalkFromScriptComponent(void* walk, Object& behaviour);
void EndScriptingLivenessWalk(void* walk);
int32_t GetScriptComponentScriptID(Object& behaviour);
void WillUnloadScriptInstance(Object& behaviour);
