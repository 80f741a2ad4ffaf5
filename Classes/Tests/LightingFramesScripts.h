#pragma once

// The managed half of the lighting frames: the scripts of the lit scene. Kept apart from
// the engine's headers (the managed API has classes of the same names); objects cross as
// their managed wrappers.
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace lighting_frames
{
// The test's own assembly and its scripts' classes (namespace "LightingScene").
constexpr const char* kScriptAssembly = "LightingScene.dll";
// Moves its game object to (blockX, blockY, blockZ) on its moveAfterUpdates-th Update.
// Stored fields: moveAfterUpdates (int), blockX, blockY, blockZ (float).
aot::Class* FlareBlockerClass();
// On a camera: OnRenderImage renders effectCamera into the destination it is given, and
// OnRenderObject counts its calls. Stored field: effectCamera (a Camera reference).
aot::Class* SecondViewEffectClass();
// An OnRenderImage filter that runs after the opaque geometry, and one that runs last;
// each writes its name and the number of its call into the filter log, and leaves the
// picture as it is (the source's contents are not read).
aot::Class* OpaqueFilterClass();
aot::Class* FinalFilterClass();
// A final filter and render object whose calls throw (after noting "throwing ").
aot::Class* ThrowingFilterClass();

// What the scripts saw.
int32_t RenderObjectCalls();
int32_t RenderImageCalls();
int32_t BlockerMoves();
std::string& FilterLog();
// Adds a script of the class to the game object of that managed wrapper; "ok" or what went
// wrong.
std::string AddScript(System::Object* gameObject, aot::Class* scriptClass);
} // namespace lighting_frames
