#pragma once

#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"

// The platform layer's entries the shell calls, all on the main thread and none before
// ShellInitRuntime. Each tolerates what does not exist yet (no screen manager, no settings)
// by answering its "none" value. The lifecycle, frame and pause entries are in
// Runtime/Player/ShellEntries.h, the input ones in Runtime/Input/InputShellEntries.h, the
// notification ones in Runtime/Platform/Services/Notifications.h.

// Screen and orientation (the iOS screen manager).
// True when the allowed-orientation bit of an orientation 1..4 is set.
bool ShellIsOrientationEnabled(int32_t orientation);
// The orientation scripts asked for (the current one during automatic rotation).
int32_t ShellRequestedOrientation();
bool ShellIsAutorotating();
// The shell's surface size and content orientation; answers the orientation to use.
int32_t ShellUpdateScreenSize(int32_t width, int32_t height, int32_t orientation);
// The screen becomes the main surface's size whenever the shell rebuilds it: graphics
// start-up builds the surface before the view's first layout, and what the engine asks of
// its screen then (the hardware report) is that size, not none. A size of 0 changes nothing.
void ShellSetScreenSize(int32_t width, int32_t height);

// Settings the shell reads.
bool ShellDisableDepthAndStencil();
bool ShellUseOSAutorotation();
int32_t ShellAccelerometerFrequency();
int32_t ShellAppInBackgroundBehavior();
// The current quality level's anti-aliasing (defaultValue without quality settings),
// clamped to 0..4.
int32_t ShellQualityAntiAliasing(int32_t defaultValue);
bool ShellIsLinearColorSpace();
// The bundle's "UILaunchStoryboardName", read and copied on the first call; null when
// absent. The copy lives for the process.
const char* ShellLaunchStoryboardName();
void ResetLaunchStoryboardNameForTesting();

// The shell's repaint shows a keyboard a script opened.
void ShellShowPendingKeyboard();

// The shell's display list changed: the displays-updated event is raised for the next
// frame and the managed Display.RecreateDisplayList gets the screens the shell renders to.
// The argument (the shell's display manager) is not used.
void ShellUpdateDisplayList(void* displayManager);

// Ad banner and interstitial events, delivered to scripts in the next frame.
void ShellBannerActionFinished();
void ShellBannerLoaded();
void ShellBannerFailed();
void ShellInterstitialLoaded();
void ShellInterstitialActionBegins();

// Every log line is also handed to the callback (its answer 0 keeps the engine from
// writing the line itself).
void ShellSetLogCallback(ConsoleCallback callback);
