/*
 * Connects script calls to the scene manager and to asynchronous operations. Scenes are passed as
 * integer handles and looked up again when a name is asked for, while an operation is tied to a
 * managed wrapper that holds one reference to it. That reference comes from starting a load and is
 * given back by the destroy call, after which reading or setting a property through the wrapper
 * raises a script exception.
 */
#include "Runtime/Scene/SceneBindings.h"

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"

#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"

namespace
{
// The property calls go through here, so a wrapper whose record is null raises a script exception
// instead of dereferencing a null pointer.
AsyncOperation& GetOperationOrThrow(ScriptingObjectRef self)
{
    AsyncOperation* operation = GetHandleRecord<AsyncOperation>(self);
    if (operation == nullptr)
        RaiseNullReferenceException("GetRef");
    return *operation;
}
} // namespace

ScriptingStringRef Scene_CUSTOM_GetNameInternal(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    LoadedScene* scene = scenes != nullptr ? scenes->FindScene(sceneHandle) : nullptr;
    // An unknown handle, such as that of a removed scene, answers a null string and raises
    // nothing.
    if (scene == nullptr)
        return nullptr;
    return ScriptingStringNewWithLength(scene->GetName().c_str(), scene->GetName().size());
}

void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(int32_t* scene)
{
    // Before the first scene (or while every scene is unloading) there is none: handle 0.
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    const LoadedScene* active = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
    *scene = active != nullptr ? active->GetHandle() : 0;
}

ScriptingObjectRef SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringRef sceneName,
                                                                        int32_t sceneBuildIndex, int32_t isAdditive,
                                                                        int32_t mustCompleteNextFrame)
{
    LoadSceneInfo info;
    const EngineString name = ScriptingStringToUTF8(sceneName);
    if (!GetSceneLoadInfo(name.c_str(), sceneBuildIndex, info))
        return nullptr;
    // The returned operation carries one reference for this function, which must end up with the
    // wrapper or go back through Release. Any nonzero isAdditive becomes load mode 1.
    AsyncOperation* operation =
        GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                info.sharedAssetsPath.c_str(), info.buildIndex, isAdditive != 0 ? 1 : 0,
                                                mustCompleteNextFrame != 0, nullptr);
    if (operation == nullptr)
        return nullptr;
    ScriptingClassRef managedClass = GetEngineScriptingClasses().asyncOperation;
    ScriptingObjectRef wrapper = managedClass != nullptr ? ScriptingObjectNew(managedClass) : nullptr;
    if (wrapper == nullptr)
    {
        // The load goes on; nobody waits for it.
        operation->Release();
        return nullptr;
    }
    // From here the wrapper holds the reference, until AsyncOperation_CUSTOM_InternalDestroy gives
    // it back.
    SetHandleRecord(wrapper, operation);
    return wrapper;
}

void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectRef self)
{
    AsyncOperation* operation = GetHandleRecord<AsyncOperation>(self);
    if (operation == nullptr)
        return;
    // The record is cleared before the release, so a second call finds null and does not release
    // the operation twice.
    SetHandleRecord(self, nullptr);
    operation->Release();
}

int32_t AsyncOperation_CUSTOM_get_isDone(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetOperationOrThrow(self).IsDone());
}

float AsyncOperation_CUSTOM_get_progress(ScriptingObjectRef self)
{
    return GetOperationOrThrow(self).GetProgress();
}

int32_t AsyncOperation_CUSTOM_get_priority(ScriptingObjectRef self)
{
    return GetOperationOrThrow(self).GetPriority();
}

void AsyncOperation_CUSTOM_set_priority(ScriptingObjectRef self, int32_t priority)
{
    // The script's value goes through ScriptPriorityOrZero first, so get_priority may answer
    // something other than what was passed in.
    const int32_t accepted = ScriptPriorityOrZero(priority);
    GetOperationOrThrow(self).SetPriority(accepted);
}

int32_t AsyncOperation_CUSTOM_get_allowSceneActivation(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetOperationOrThrow(self).GetAllowSceneActivation());
}

void AsyncOperation_CUSTOM_set_allowSceneActivation(ScriptingObjectRef self, int32_t allow)
{
    GetOperationOrThrow(self).SetAllowSceneActivation(ScriptingBoolIn(allow));
}
