#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>

#include "Platform/UIKit/ObjectRuntime.h"

// The shell's small plain functions for the engine and plugins: releasing platform objects
// held as opaque pointers, the standard folders, the font fallback list and capture
// authorisation. (The backup attribute is Runtime/Files/ShellPaths.h's
// SetFileExcludedFromBackup: one implementation for the shell and the engine.) They have C
// linkage: the program exports them for native plug-ins (Classes/talvo-player.exports,
// documented in PluginBase/TalvoPluginRegistrar.h).
extern "C"
{
// Releases one reference of a platform object the engine holds as an opaque pointer.
void TalvoReleaseObject(void* object);
// As above; nothing for null.
void TalvoReleaseObjectIfAny(void* object);

// UTF-8 paths owned by the shell, valid for the process: computed once on first call
// (computed again while the system gives none, answering null). The engine reads its
// folders through these (the composition root hands them to Runtime/Files/ShellPaths.h).
const char* TalvoBundlePath();
const char* TalvoDocumentsPath();
const char* TalvoLibraryPath();
const char* TalvoCachesPath();

// Font family names to fall back on, null-terminated.
const char** TalvoFontFallbackList();

// Capture kind 1 video, 2 audio: 0 not yet determined, 1 authorised, 2 denied,
// restricted or another kind.
int32_t TalvoCaptureAuthorization(int32_t kind);
}
