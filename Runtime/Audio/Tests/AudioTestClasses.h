#pragma once

// The classes a sound system started from code needs (tests and the audio benchmark).
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace audio_test
{
inline void RegisterAudioTestClasses()
{
    RegisterClass<Transform>();
    RegisterClass<AudioManager>();
    RegisterClass<AudioClip>();
    RegisterClass<AudioSource>();
    RegisterClass<AudioListener>();
    RegisterClass<TimeManager>();
}
} // namespace audio_test
