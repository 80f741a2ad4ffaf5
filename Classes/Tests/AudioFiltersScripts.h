#pragma once

// The managed half of the audio filter player test: scripts that filter the samples they
// are given and one that listens for changed audio configurations. Kept apart from the
// engine's headers (the managed API has classes of the same names).
#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace audio_filters_player
{
constexpr const char* kScriptAssembly = "AudioFilterScene.dll";
// OnAudioFilterRead halves every sample (on a source's object, or on the listener's).
aot::Class* HalvingFilterClass();
// OnAudioFilterRead throws after counting its call.
aot::Class* ThrowingFilterClass();
// Start adds a handler to AudioSettings.OnAudioConfigurationChanged that notes its
// argument.
aot::Class* ConfigurationWatcherClass();

// Calls of the halving and throwing filters' OnAudioFilterRead (from the mixer thread),
// the last block length a filter saw, and what the configuration handler heard ("1 " or
// "0 " per call).
int32_t HalvingCalls();
int32_t ThrowingCalls();
int32_t LastBlockLength();
std::string ConfigurationChanges();

// Adds a script of the class to the game object of that managed wrapper; "ok" or what went
// wrong.
std::string AddScript(System::Object* gameObject, aot::Class* scriptClass);
void RegisterScriptImage();
} // namespace audio_filters_player
