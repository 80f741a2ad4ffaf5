#pragma once

#include <cstdint>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestClasses.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

// The audio classes over the kit's manual mixing (no mixer thread: blocks are mixed by
// hand), for the audio tests and fuzz entries.
namespace audio_test
{
// Manual mixing, the engine's file layer (sounds are read through it, as in the player)
// and the object model with the audio classes.
inline void StartAudioObjectModel()
{
    FMOD::SetManualMixing(true);
    if (GetFileSystem() == nullptr)
        InitializeFileSystemLayer();
    InitializeObjectModel();
    RegisterClassCallbacks(AudioManager::kClassID, &RegisterAudioTestClasses, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
}

// An audio manager in slot 3 with its sound system running on the silent output.
inline AudioManager& StartSilentAudioSystem(int32_t bufferSize)
{
    auto* manager = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->SetSettings(2, 48000, bufferSize, 64, 32);
    SetGameManager(kAudioManagerManagerSlot, manager);
    manager->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return *manager;
}
} // namespace audio_test
