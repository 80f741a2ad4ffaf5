#pragma once

// A sound system over the kit's manual mixing: the audio classes registered, a manager
// in slot 3 started from code, blocks mixed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/Tests/SilentAudioSystem.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

#include "Runtime/Audio/Tests/AudioTestClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace audio_test
{
inline FMOD::DecodedAudio Tone(int channels, int frequency, size_t frames, float level = 0.5f)
{
    FMOD::DecodedAudio audio;
    audio.channels = channels;
    audio.frequency = frequency;
    audio.samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            audio.samples[f * channels + c] = level * std::sin(0.05f * static_cast<float>(f));
    return audio;
}

class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartAudioObjectModel();
    }
    void TearDown() override
    {
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            SetGameManager(kAudioManagerManagerSlot, nullptr);
            manager->PrepareForDestroy();
            DestroyObject(manager);
        }
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        FMOD::SetManualMixing(false);
    }

    template <class T>
    T* NewObject()
    {
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    // A manager in slot 3 with its sound system running (the silent output, mixed by hand).
    AudioManager& StartAudio(int32_t bufferSize = 256) { return StartSilentAudioSystem(bufferSize); }

    // A WAV file on disk holding the samples; removed at the end of the test.
    std::string WriteWav(const FMOD::DecodedAudio& audio)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "/tmp/talvo-audio-%d-%zu.wav", static_cast<int>(getpid()), m_Files.size());
        const std::vector<uint8_t> bytes = FMOD::EncodeWav16(audio);
        std::FILE* file = std::fopen(name, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        m_Files.push_back(name);
        return name;
    }

    // A clip over a whole WAV file, preloaded unless told otherwise.
    AudioClip* NewClip(const std::string& path, const FMOD::DecodedAudio& audio, int32_t loadType = 0)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clip->m_Channels = audio.channels;
        clip->m_Frequency = audio.frequency;
        clip->m_Length = static_cast<float>(audio.FrameCount()) / audio.frequency;
        clip->m_LoadType = loadType;
        clip->m_Resource.m_Source = path.c_str();
        clip->m_Resource.m_Size = 44 + audio.samples.size() * 2;
        return clip;
    }

    // Mixes blocks and runs the frame's audio update (the module's order).
    void RunFrames(int frames, int blocksPerFrame = 1)
    {
        AudioManager& manager = GetAudioManager();
        for (int f = 0; f < frames; ++f)
        {
            for (int b = 0; b < blocksPerFrame; ++b)
                manager.GetFMODSystem()->mixBlock();
            manager.Update();
            if (SoundManager* sounds = manager.GetSoundManager())
                sounds->Update();
        }
    }

    std::vector<std::string> m_Files;
};

// Sources on game objects of their own, and clips, destroyed at the end of the test.
class AudioSourceTest : public AudioTest
{
protected:
    // A source on an active game object with the clip (none for null).
    AudioSource* NewSource(AudioClip* clip, bool playOnAwake = false)
    {
        GameObject* go = CreateGameObject("speaker", "Transform", nullptr);
        AudioSource* source = NewObject<AudioSource>();
        source->SetPlayOnAwake(playOnAwake);
        source->SetAudioClip(clip);
        go->AddComponentInternal(source);
        go->Activate();
        m_Objects.push_back(go);
        return source;
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectImmediate(go, true);
        for (Object* object : m_Assets)
            DestroyObject(object);
        AudioTest::TearDown();
    }
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};
} // namespace audio_test
