#pragma once

#include <cstdint>

// Native plugins linked into the application that take part in rendering and audio, and
// the dispatcher of graphics-device life events to the engine and to every plugin.
//
// Plugin interfaces (the 128-bit identifier table) live in Runtime/Core/Plugins; device
// events reach the callbacks plugins registered there through SendGraphicsDeviceEvent.
// Main thread only.

struct PluginAudioEffectDefinition; // owned by the audio module

typedef void (*PluginDeviceEventFunction)(int32_t rendererKind, int32_t eventType);
typedef void (*PluginRenderEventFunction)(int32_t eventId);
// Points *definitions at the plugin's effect definitions and returns their count.
typedef int32_t (*PluginAudioEffectFunction)(PluginAudioEffectDefinition*** definitions);

// One registered plugin; any function may be null.
struct NativePluginRecord
{
    PluginDeviceEventFunction deviceEvent = nullptr;
    PluginRenderEventFunction renderEvent = nullptr;
    PluginAudioEffectFunction audioEffects = nullptr;
};

// Device events the graphics back ends send.
constexpr int32_t kPluginDeviceEventInitialize = 0;
constexpr int32_t kPluginDeviceEventShutdown = 1;

// Adds a plugin at the end of the list and returns its index. Statically linked plugins
// have no loader to find them: the shell registers each from an explicit list at start-up.
// A record without any function is still counted (it may only want the interfaces).
// Answers -1 once the registry was cleaned up at shutdown.
int32_t RegisterNativePlugin(const NativePluginRecord& record);
// Drops every record (shutdown and tests).
void ClearNativePlugins();

// Event type 0 first records the renderer kind; then the engine's device-event callbacks
// (those added through the graphics plugin interface) run with the event type, in
// registration order; then every plugin's device-event function, in plugin order, with
// (renderer kind, event type).
void SendPluginDeviceEvent(int32_t rendererKind, int32_t eventType);
// The renderer kind recorded by the last initialise event.
int32_t GetPluginRendererKind();

// What plugin rendering needs of the graphics device, installed by the device module.
// Without a device (no hooks, or deviceExists answers false) render events do nothing.
struct PluginRenderDeviceHooks
{
    bool (*deviceExists)() = nullptr;
    void (*beginPluginRendering)() = nullptr;
    void (*endPluginRendering)() = nullptr;
};
void SetPluginRenderDeviceHooks(const PluginRenderDeviceHooks& hooks);

// For every plugin with a render-event function: begin plugin rendering, call it with the
// event id, end plugin rendering.
void RunPluginRenderEvent(int32_t eventId);

int32_t GetPluginCount();
// The plugin's effect count, with *definitions set by it; 0 for an index outside
// [0, count), a plugin without the function, a null output or a negative count.
int32_t GetPluginAudioEffects(int32_t index, PluginAudioEffectDefinition*** definitions);

// The second registry: an ordered map from name to name. Names are at most
// kMaxPluginNameLength bytes; longer or null names are refused. The first mapping of a
// name holds.
constexpr uint32_t kMaxPluginNameLength = 255;
bool AddPluginNameMapping(const char* name, const char* target);
// The mapped name, or null.
const char* FindPluginNameMapping(const char* name);
int32_t GetPluginNameMappingCount();
void ClearPluginNameMappings();
