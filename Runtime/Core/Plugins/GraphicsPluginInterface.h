#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Plugins/PluginInterfaces.h"

// A graphics-device event as plugins see it: (event type, renderer type).
typedef void (*GraphicsDeviceEventCallback)(int32_t eventType, int32_t rendererType);

// The event that carries the active renderer type.
constexpr int32_t kGraphicsDeviceEventInitialize = 0;

// The graphics interface table; its layout is fixed because plugins compile against it.
struct GraphicsPluginInterface
{
    int32_t (*QueryRendererType)();
    void (*AddDeviceEventCallback)(GraphicsDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(GraphicsDeviceEventCallback callback);
};

constexpr PluginInterfaceGUID kGraphicsPluginInterfaceGUID = {0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};

// The renderer type reported to plugins before the first initialise event.
constexpr int32_t kInitialPluginRendererType = 4;

// Fills the table and registers it under its identifier.
void RegisterGraphicsPluginInterface();
GraphicsPluginInterface* GetGraphicsPluginInterface();

// The device-event callbacks plugins registered (at most kMaxCallback).
CallbackArrayT<GraphicsDeviceEventCallback>& GetGraphicsDeviceEventCallbacks();

// For the device-event dispatcher: the initialise event stores the renderer type first;
// then every registered callback runs in registration order.
void SendGraphicsDeviceEvent(int32_t eventType, int32_t rendererType);
int32_t GetPluginRendererType();
// Restores the initial renderer type and drops every callback (shutdown and tests).
void ResetGraphicsPluginState();
