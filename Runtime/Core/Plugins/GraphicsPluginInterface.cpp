/*
 * Keeps the graphics table handed to plugins, together with the renderer type and callback list
 * behind it. Plugins reach that state through the table's function pointers, while the engine side
 * sends events and resets it through the free functions.
 */
#include "Runtime/Core/Plugins/GraphicsPluginInterface.h"

namespace
{
GraphicsPluginInterface g_GraphicsInterface = {nullptr, nullptr, nullptr};
CallbackArrayT<GraphicsDeviceEventCallback> g_DeviceEventCallbacks;
int32_t g_RendererType = kInitialPluginRendererType;

int32_t QueryRendererTypeImpl()
{
    return g_RendererType;
}

void AddDeviceEventCallbackImpl(GraphicsDeviceEventCallback callback)
{
    // A full list logs "Callback registration failed. Increase kMaxCallback." and refuses.
    g_DeviceEventCallbacks.Register(callback);
}

void RemoveDeviceEventCallbackImpl(GraphicsDeviceEventCallback callback)
{
    g_DeviceEventCallbacks.Unregister(callback);
}
} // namespace

void RegisterGraphicsPluginInterface()
{
    g_GraphicsInterface.QueryRendererType = &QueryRendererTypeImpl;
    g_GraphicsInterface.AddDeviceEventCallback = &AddDeviceEventCallbackImpl;
    g_GraphicsInterface.RemoveDeviceEventCallback = &RemoveDeviceEventCallbackImpl;
    // The registry must already be initialised, since adding without one is ignored.
    AddPluginInterface(kGraphicsPluginInterfaceGUID, &g_GraphicsInterface);
}

GraphicsPluginInterface* GetGraphicsPluginInterface()
{
    return &g_GraphicsInterface;
}

CallbackArrayT<GraphicsDeviceEventCallback>& GetGraphicsDeviceEventCallbacks()
{
    return g_DeviceEventCallbacks;
}

void SendGraphicsDeviceEvent(int32_t eventType, int32_t rendererType)
{
    if (eventType == kGraphicsDeviceEventInitialize)
        g_RendererType = rendererType;
    // Callbacks get the stored type, not the argument: after initialising with 8, event 1 sent
    // with type 3 still reports 8.
    g_DeviceEventCallbacks.Invoke(eventType, g_RendererType);
}

int32_t GetPluginRendererType()
{
    return g_RendererType;
}

// The table's function pointers and its registration are left as they are.
void ResetGraphicsPluginState()
{
    g_RendererType = kInitialPluginRendererType;
    g_DeviceEventCallbacks.Clear();
}
