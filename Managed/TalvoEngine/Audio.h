#pragma once

// Audio: clips and their length, the sources that play them (volume, pitch, clip,
// one-shots, play-on-awake) and the listener.

#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
class AudioClip final : public Object
{
    AOT_CLASS(AudioClip, Object)
    AudioClip() {}

    // Seconds.
    float get_length();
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
