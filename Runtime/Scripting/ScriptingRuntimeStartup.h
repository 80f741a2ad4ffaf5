#pragma once

// Starting and stopping the managed runtime. Linked separately (TalvoScriptingStartup)
// because it pulls in the start-up lists, whose binding libraries in turn use the
// scripting backend.

// Registers every internal call of the engine (RegisterInternalCallGroups), then
// starts the runtime with the root domain "TARNIX Root Domain" over the managed
// folder (which holds "global-metadata.dat"; null skips the check, for tools and
// tests). Returns false when the runtime refuses to start (missing, corrupt or
// stale metadata): the caller treats that as fatal.
bool InitializeScriptingRuntime(const char* managedFolder, const char* configFolder, int argc, const char* const* argv);
// Removes the managed stack-trace log pre-processor, releases the class caches (their
// clean-up list), then shuts the runtime down.
void ShutdownScriptingRuntime();
// Runs the finalizers of managed objects the collector found unreachable, on the calling
// (main) thread; nothing while the runtime is not running. The player loop calls it at
// one fixed point of every frame, so a finalizer never runs while engine code that owns
// the native records it releases is working on them.
void RunScriptingFinalizers();
