#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Logging/LogAssert.h"

class AwakeFromLoadQueue;
class LoadedScene;

// The module lists that engine start-up and shutdown run. Created on first access.
struct GlobalCallbacks
{
    typedef void (*AfterStaticInitializationCallback)(GlobalCallbacks& callbacks);

    CallbackArray initializeEngine;        // run at engine initialisation
    CallbackArray moduleRegistered;        // filled by every module, run by nobody
    CallbackArray shutdownEngine;          // run at engine shutdown
    CallbackArrayT<AfterStaticInitializationCallback> afterStaticInitialization;
    bool staticInitializationDone;

    // Once, before the first run of either engine list: the module registrations (see
    // SetStaticModuleRegistration), the start-up registry's inits, then the last list.
    void RunStaticInitialization();
};

GlobalCallbacks& GetGlobalCallbacks();
// The function that registers the engine's modules, installed by whoever owns that list.
void SetStaticModuleRegistration(void (*registerStaticModules)());

class BaseRenderer;
class Camera;
// Called after a camera's culling with its visible renderers of one type.
using RendererTypeCallback = void (*)(BaseRenderer* const* renderers, int32_t count, Camera& camera);

// Engine events; the modules that raise an event invoke its list, listeners register.
// Members keep their position: events are known by their index as well as by name.
struct EngineEventCallbacks
{
    CallbackArray event00;
    CallbackArray event01;
    CallbackArrayT<void (*)(int32_t sceneHandle)> sceneUnloaded; // 2
    CallbackArray event03;
    CallbackArray sceneActivationCompleted; // 4: a scene load has activated its scene
    // 5 and 6: around the awakening of a loaded scene's objects, with the scene's handle,
    // the queue of its objects and the load mode (0 single, 1 additive, 2 first scene).
    CallbackArrayT<void (*)(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t mode)> beforeSceneAwake;
    CallbackArrayT<void (*)(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t mode)> afterSceneAwake;
    CallbackArrayT<void (*)(void* collector)> collectSceneRoots; // 7
    CallbackArray event08;
    CallbackArray gfxDeviceCreation; // 9: run first by InitializeGfxDevice
    CallbackArray event10;
    // 11: a loaded scene finished its main-thread step, with the scene's handle, the
    // objects it loaded and the load mode.
    CallbackArrayT<void (*)(int32_t sceneHandle, AwakeFromLoadQueue& loadedObjects, int32_t mode)> sceneLoaded;
    CallbackArray event12;
    CallbackArray event13;
    CallbackArray event14;
    CallbackArray event15;
    CallbackArray event16;
    CallbackArray event17;
    CallbackArray event18;
    CallbackArray event19;
    CallbackArray event20;
    CallbackArray event21;
    CallbackArray event22;
    CallbackArray event23;
    CallbackArray event24;
    CallbackArray event25;
    CallbackArray event26;
    CallbackArray event27;
    // 28 to 38: one list per renderer type (0 to 10), called by a camera's culling with
    // its visible renderers of that type (GetRendererTypeCallbacks).
    CallbackArrayT<RendererTypeCallback> event28;
    CallbackArrayT<RendererTypeCallback> event29;
    CallbackArrayT<RendererTypeCallback> event30;
    CallbackArrayT<RendererTypeCallback> event31;
    CallbackArrayT<RendererTypeCallback> event32;
    CallbackArrayT<RendererTypeCallback> event33;
    CallbackArrayT<RendererTypeCallback> event34;
    CallbackArrayT<RendererTypeCallback> event35;
    CallbackArrayT<RendererTypeCallback> event36;
    CallbackArrayT<RendererTypeCallback> event37;
    CallbackArrayT<RendererTypeCallback> event38;
    CallbackArrayT<LogHandler> logHandlers; // 39
    CallbackArrayT<void (*)(LoadedScene* previous, LoadedScene* next)> activeSceneChanged; // 40
    CallbackArray event41;
};

EngineEventCallbacks& GetEngineEventCallbacks();
// The list of renderer type 0 to 10 (events 28 to 38); null for any other type.
CallbackArrayT<RendererTypeCallback>* GetRendererTypeCallbacks(int32_t rendererType);
