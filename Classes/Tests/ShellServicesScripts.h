#pragma once

// The managed half of the shell services' player test: the scene's script that places an
// ad banner and later drops it. Kept apart from the engine's headers (the managed API has
// classes of the same names).
#include <cstdint>

#include "Platform/AotRuntime/AotCore.h"

namespace shell_services_scripts
{
// The test's own assembly; its script's class is "ShellServicesScene.BannerPlacer".
constexpr const char* kScriptAssembly = "ShellServicesScene.dll";
constexpr const char* kNamespace = "ShellServicesScene";
constexpr const char* kBannerPlacer = "BannerPlacer";
// Start makes a visible banner at the bottom of the screen; the dropAfterUpdates-th Update
// lets go of it and asks for a collection, as do the Updates after it, so the banner's
// finaliser runs. Stored field: dropAfterUpdates (int).
aot::Class* BannerPlacerClass();
// Updates the placer had when it let go of its banner (0 while it holds it).
int32_t DroppedAtUpdate();
void RegisterScriptImage();
} // namespace shell_services_scripts
