/*
 * Forwards audio calls made through the IAudio interface to the AudioManager and to script
 * filters, holding no state of its own here. The manager is looked up afresh on each call that
 * needs it, and without one the call does nothing or returns false or 0. InitializeAudioModule
 * must install the module before GetIAudio can hand it out, and CleanupAudioModule takes it back.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// The caller owns the filter and must hand it back to ReleaseCustomFilter, which frees it under
// the same kMemAudio label.
AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour& behaviour)
{
    return TALVO_NEW(AudioCustomFilter, kMemAudio)(&behaviour);
}

void AudioModule::ReleaseCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        DeleteLabelled(filter, kMemAudio);
}

void AudioModule::SetCustomFilterBypass(AudioCustomFilter* filter, bool bypass)
{
    FMOD::DSP* dsp = filter != nullptr ? filter->GetDSP() : nullptr;
    if (dsp != nullptr)
        TALVO_FMOD_CHECK("Runtime/Audio/AudioModule.cpp", dsp->setBypass(bypass));
}

// The untyped result is an FMOD::DSP pointer, to be cast back to exactly that type; null without a
// filter.
void* AudioModule::GetCustomFilterProcessing(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void* AudioModule::GetCustomFilterProcessingIfExists(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSPIfExists() : nullptr;
}

Object* AudioModule::CreateClipFromDownload(WWW* download, bool stream, bool keepCompressed, int32_t type)
{
    return AudioClip::CreateFromDownload(download, stream, keepCompressed, type);
}

void AudioModule::SetListenerPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(pause);
}

void AudioModule::SetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Skips the sound manager as well; FixedUpdate has no such check here and leaves the matter to
    // the manager.
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    manager->Update();
    // Fetched after the manager's update, so a pointer that the update replaced or cleared is not
    // used.
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

bool AudioModule::IsFormatSupported(const char* name)
{
    return IsAudioFormatSupported(name);
}

void AudioModule::ApplySettings(int32_t mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeAfterLoad(mode);
}

bool AudioModule::SetOutputDevice(const void* identifier)
{
    AudioManager* manager = GetAudioManagerPtr();
    // The identifier must point to an FMOD_GUID, since the cast checks nothing; null is passed on
    // and selects the first driver.
    return manager != nullptr && manager->SetOutputDevice(static_cast<const FMOD_GUID*>(identifier));
}

void AudioModule::SetPreferredOutputDevice(const void* identifier)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPreferredOutputDevice(static_cast<const FMOD_GUID*>(identifier));
}

int32_t AudioModule::GetNumOutputDrivers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
}

void InitializeAudioModule()
{
    // A repeated call keeps the module already installed, so nothing leaks.
    if (GetIAudio() != nullptr)
        return;
    SetIAudio(TALVO_NEW(AudioModule, kMemAudio)());
}

void CleanupAudioModule()
{
    IAudio* module = GetIAudio();
    // Cleared before the delete so that GetIAudio never returns a module being destroyed.
    SetIAudio(nullptr);
    // Another IAudio implementation fails the cast: it is uninstalled but not freed.
    if (AudioModule* audio = dynamic_cast<AudioModule*>(module))
        DeleteLabelled(audio, kMemAudio);
}
