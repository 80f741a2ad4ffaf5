#pragma once

// The runtime layers below graphics, for programs and tests that need classes and file
// systems without player data: the static initialisation (memory manager, file-system
// layer, start-up registry) and InitializeEngine (Runtime/Player/EngineStartup.h), shut
// down by CleanupEngine and the static clean-up. The player itself starts through the
// shell entries (Runtime/Player/ShellEntries.h). Once per process.
void PlayerInitializeRuntime();
void PlayerShutdownRuntime();
bool IsPlayerRuntimeInitialized();
