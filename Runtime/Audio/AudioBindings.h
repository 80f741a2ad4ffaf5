#pragma once

// The native side of the managed audio API: a clip's length, a source's volume, pitch,
// clip, one-shots and play-on-awake. A receiver without native object raises the
// managed null-reference exception.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

float AudioClip_CUSTOM_get_length(ScriptingObjectRef self);
float AudioSource_CUSTOM_get_volume(ScriptingObjectRef self);
void AudioSource_CUSTOM_set_volume(ScriptingObjectRef self, float value);
float AudioSource_CUSTOM_get_pitch(ScriptingObjectRef self);
// Infinite and NaN values are refused with a warning before the receiver is touched.
void AudioSource_CUSTOM_set_pitch(ScriptingObjectRef self, float value);
ScriptingObjectRef AudioSource_CUSTOM_get_clip(ScriptingObjectRef self);
void AudioSource_CUSTOM_set_clip(ScriptingObjectRef self, ScriptingObjectRef clip);
// A null clip, or one without native object, plays nothing.
void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectRef self, ScriptingObjectRef clip, float volumeScale);
void AudioSource_CUSTOM_set_playOnAwake(ScriptingObjectRef self, int32_t value);
