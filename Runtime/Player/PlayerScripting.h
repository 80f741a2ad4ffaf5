#pragma once

#include <cstdint>

// The scripting bridge's part of the player: the managed runtime started over the data
// folder's "Managed" folder before the global managers are read and stopped after the
// engine's clean-up, and the bridge's answers to the object model (script components), the
// loader (the loading thread's attachment, scripts prepared before their fields are read,
// execution order, class names in layout messages), the unloading of unused assets and
// the backend's wrapper provider. The player's composition root installs these right
// after ShellInitRuntime and removes them at the end.
void InstallPlayerScriptingHooks();
void RemovePlayerScriptingHooks();

// The player loop's mouse events: "SendMouseEvents.DoSendMouseEvents" with the
// skip-render-texture-cameras flag; nothing while the engine class cache is not built (no
// scripting manager awake).
void SendMouseEventsToScripts(int32_t skipRenderTextureCameras);
