#pragma once

// The player's start-up below graphics, in the order the platform layer runs it, and its
// shutdown in reverse:
// 1. the main thread's memory manager (the default allocators);
// 2. the file-system layer: the memory and archive file systems register, the root file
//    system is created and the core's cache-directory code reaches the virtual file
//    system (Runtime/Files/FileSystemStartup.h);
// 3. the static initialisation: the start-up modules, then the start-up registry's inits
//    (the instance-ID map and the class registry among them);
// 4. the classes: every engine class's registry callbacks from the start-up lists
//    (Transform registers itself with its hierarchy hooks there), the derived-from table,
//    the message definitions and the class init callbacks.
// Shutdown runs the class clean-ups, the start-up registry's clean-ups and the file
// system's, then the memory manager's shutdown maintenance and the main thread's clean-up
// (the allocators go; the fallback heap serves the static destructors).
// Once per process: the start-up registry runs its inits only once. A second call does
// nothing.
void PlayerInitializeRuntime();
void PlayerShutdownRuntime();
bool IsPlayerRuntimeInitialized();
