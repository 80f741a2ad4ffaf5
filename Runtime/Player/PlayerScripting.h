#pragma once

// The scripting bridge's part of the player: the managed runtime started over the data
// folder's "Managed" folder before the global managers are read and stopped after the
// engine's clean-up, and the player loop's mouse events sent to scripts through the
// engine class cache. The player's composition root installs these right after
// ShellInitRuntime and removes them at the end.
void InstallPlayerScriptingHooks();
void RemovePlayerScriptingHooks();
