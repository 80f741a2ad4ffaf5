#pragma once

#include <cstdint>

// The shell's functions the engine calls (SetShellCallbacks) live with the platform layer.
#include "Runtime/Platform/iOS/ShellCallbacks.h"

// The engine side of the functions the platform shell calls, all on the main thread.
// None may be called before ShellInitRuntime. The input and sensor entries
// (ShellTouchesBegan, ShellReportKeyState, ...) live with the input code in
// Runtime/Input/InputShellEntries.h.

// Lifecycle, in the order the shell calls them. Start-up failures print one console line
// and end the process with status 1.
void ShellInitRuntime(int argc, const char* const* argv);
void ShellInitEngine(const char* bundlePath);
// The same with the data folder given directly (ShellInitEngine uses bundle + "/Data").
void ShellInitEngineWithDataFolder(const char* dataFolder, const char* bundlePath);
void ShellStartEngine();
void ShellLoadFirstLevel();
void ShellCleanupEngine();

// Per frame.
void ShellPrepareFrameInput();
void ShellPlayerLoop();
int32_t ShellTargetFrameRate();

// Pause and focus.
void ShellSetPaused(bool paused);
bool ShellIsPaused();
void ShellWillPause();
void ShellWillResume();
void ShellSetFocus(bool focused);

// Graphics-API codes of the build settings' list mapped to renderer kinds (16 Metal -> 4,
// 11 OpenGL ES 3 -> 3, 8 OpenGL ES 2 -> 2); at most capacity entries; [2] when none.
int32_t ShellPreferredRenderingAPIs(int32_t capacity, int32_t* out);

// True once ShellCleanupEngine ran.
bool IsEngineShutDown();
