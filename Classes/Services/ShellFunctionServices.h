#pragma once

// The shell's functions for the engine: device facts, folders, URL opener, quit, the
// on-screen keyboard and sensors, touches, the web view, language and notifications.

// The shell's device facts, folders, URL opener, quit, crash, rotation attempt and display
// manager, the platform layer's deferred pause event and the font fallbacks.
void InstallShellFunctions();
void RemoveShellFunctions();
// The on-screen keyboard, the motion poll and location for the engine, and the host's
// sensor readings for the motion and location layers.
void InstallInputShellFunctions();
void RemoveInputShellFunctions();
// The touch table the UIKit layer's touches reach.
void InstallTouchTable();
void RemoveTouchTable();
// The advertising-identifier service's fetcher (it goes with the engine's static clean-up).
void InstallAdvertisingIdFetcher();
// The in-app web view's run-state change, the shell's preferred language and the delivery
// of fired local notifications.
void InstallPlatformServiceHooks();
void RemovePlatformServiceHooks();
