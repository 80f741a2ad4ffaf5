#pragma once

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed scene classes' internal calls (TalvoEngine.SceneManagement)
// and of the managed asynchronous operation's release.

// The scene's name; null when no loaded scene has that handle.
ScriptingStringRef Scene_CUSTOM_GetNameInternal(int32_t sceneHandle);
// The active scene's handle; 0 when no scene is active (or no scene manager exists).
void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(int32_t* scene);
// Starts the load of the scene named or at the build index (-1: by name). Null, after the
// loader's message, when the scene is not in the build or a loaded bundle; else a managed
// operation that holds one reference of the load.
ScriptingObjectRef SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringRef sceneName,
                                                                        int32_t sceneBuildIndex, int32_t isAdditive,
                                                                        int32_t mustCompleteNextFrame);
// Releases the operation's reference and clears the managed record; a second call does nothing.
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectRef self);

// The operation's state. Each raises System.NullReferenceException "GetRef" for a null
// object or handle; a negative priority is logged and taken as 0 before that check.
int32_t AsyncOperation_CUSTOM_get_isDone(ScriptingObjectRef self);
float AsyncOperation_CUSTOM_get_progress(ScriptingObjectRef self);
int32_t AsyncOperation_CUSTOM_get_priority(ScriptingObjectRef self);
void AsyncOperation_CUSTOM_set_priority(ScriptingObjectRef self, int32_t priority);
int32_t AsyncOperation_CUSTOM_get_allowSceneActivation(ScriptingObjectRef self);
void AsyncOperation_CUSTOM_set_allowSceneActivation(ScriptingObjectRef self, int32_t allow);
