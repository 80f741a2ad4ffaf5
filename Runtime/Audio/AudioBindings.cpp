/*
 * Resolves managed objects to their native counterparts and passes the call on. Receivers go
 * through a lookup that throws, while clip arguments go through ClipOf, for which null is an
 * ordinary answer. The pitch setter and PlayOneShot check their arguments before resolving the
 * receiver, so a rejected argument does not raise an exception.
 */
#include "Runtime/Audio/AudioBindings.h"

#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
AudioSource& ThisSource(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<AudioSource>(self);
}

// The clip behind a managed clip argument; null for null or a destroyed clip.
AudioClip* ClipOf(ScriptingObjectRef clip)
{
    if (clip == nullptr)
        return nullptr;
    // The cast checks no type, so the argument must wrap an AudioClip.
    return static_cast<AudioClip*>(ScriptingObjectGetCachedPtr(clip));
}
} // namespace

float AudioClip_CUSTOM_get_length(ScriptingObjectRef self)
{
    return GetNativeObjectOrThrow<AudioClip>(self)->GetLength();
}

float AudioSource_CUSTOM_get_volume(ScriptingObjectRef self)
{
    return ThisSource(self).GetVolume();
}

void AudioSource_CUSTOM_set_volume(ScriptingObjectRef self, float value)
{
    ThisSource(self).SetVolume(value);
}

float AudioSource_CUSTOM_get_pitch(ScriptingObjectRef self)
{
    return ThisSource(self).GetPitch();
}

void AudioSource_CUSTOM_set_pitch(ScriptingObjectRef self, float value)
{
    if (std::isinf(value) || std::isnan(value))
    {
        // Uses the lookup that does not throw: a bad pitch on a destroyed source still only warns,
        // with context 0.
        void* native = self != nullptr ? ScriptingObjectGetCachedPtr(self) : nullptr;
        const int32_t context = native != nullptr ? static_cast<AudioSource*>(native)->GetInstanceID() : 0;
        WarningStringObject(std::isinf(value) ? "Attempt to set pitch to infinite value from script ignored!"
                                              : "Attempt to set pitch to NaN value from script ignored!",
                            context);
        return;
    }
    ThisSource(self).SetPitch(value);
}

ScriptingObjectRef AudioSource_CUSTOM_get_clip(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(ThisSource(self).GetAudioClip());
}

void AudioSource_CUSTOM_set_clip(ScriptingObjectRef self, ScriptingObjectRef clip)
{
    // A null clip is handed on to the source here, whereas PlayOneShot drops it.
    ThisSource(self).SetAudioClip(ClipOf(clip));
}

void AudioSource_CUSTOM_PlayOneShot(ScriptingObjectRef self, ScriptingObjectRef clip, float volumeScale)
{
    AudioClip* native = ClipOf(clip);
    if (native == nullptr)
        return;
    ThisSource(self).PlayOneShot(*native, volumeScale);
}

void AudioSource_CUSTOM_set_playOnAwake(ScriptingObjectRef self, int32_t value)
{
    // The managed bool arrives as a 32-bit integer.
    ThisSource(self).SetPlayOnAwake(ScriptingBoolIn(value));
}
