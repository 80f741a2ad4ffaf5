#pragma once

// Audio: clips and their length, the sources that play them (volume, pitch, clip,
// one-shots, play-on-awake), the listener, and the callbacks the audio module invokes by
// name: a clip's PCM reader and position setter, and the changed-configuration event.

#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
class AudioClip final : public Object
{
    AOT_CLASS(AudioClip, Object)
    class PCMReaderCallback;
    class PCMSetPositionCallback;
    AudioClip() {}

    // Seconds.
    float get_length();

    // Called by the audio module by name; each calls its callback when one is set.
    void InvokePCMReaderCallback_Internal(aot::Array<float>* data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);

    // Only the engine stores these.
    PCMReaderCallback* m_PCMReaderCallback = nullptr;
    PCMSetPositionCallback* m_PCMSetPositionCallback = nullptr;
};

class AudioClip::PCMReaderCallback final : public aot::DelegateOf<void(aot::Array<float>*)>
{
    AOT_CLASS(PCMReaderCallback, aot::DelegateOf<void(aot::Array<float>*)>)
    PCMReaderCallback() {}
};

class AudioClip::PCMSetPositionCallback final : public aot::DelegateOf<void(int32_t)>
{
    AOT_CLASS(PCMSetPositionCallback, aot::DelegateOf<void(int32_t)>)
    PCMSetPositionCallback() {}
};

// The audio configuration (output device, rate, buffers) changed: the module invokes
// InvokeOnAudioConfigurationChanged by name, which raises the event.
class AudioSettings final : public System::Object
{
    AOT_CLASS(AudioSettings, System::Object)
    class AudioConfigurationChangeHandler;
    AudioSettings() {}

    static void add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    static void remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* handler);
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

    static AudioConfigurationChangeHandler* OnAudioConfigurationChanged;
};

class AudioSettings::AudioConfigurationChangeHandler final : public aot::DelegateOf<void(bool)>
{
    AOT_CLASS(AudioConfigurationChangeHandler, aot::DelegateOf<void(bool)>)
    AudioConfigurationChangeHandler() {}
};

class AudioBehaviour : public Behaviour
{
    AOT_CLASS(AudioBehaviour, Behaviour)
    AudioBehaviour() {}
};

class AudioSource final : public AudioBehaviour
{
    AOT_CLASS(AudioSource, AudioBehaviour)
    AudioSource() {}

    float get_volume();
    void set_volume(float value);
    float get_pitch();
    void set_pitch(float value);
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    void PlayOneShot(AudioClip* clip, float volumeScale);
    // At full volume.
    void PlayOneShot(AudioClip* clip);
    void set_playOnAwake(bool value);
};

class AudioListener final : public AudioBehaviour
{
    AOT_CLASS(AudioListener, AudioBehaviour)
    AudioListener() {}
};
} // namespace TalvoEngine
