// Audio on the player's real start-up path: the audio classes and the module come from the
// start-up lists, the audio settings are read with the global managers and start the
// sound system (its output is a WAV file here), the player loop drives the module, and a
// source on an object made in code plays a clip that reaches the output. The player's
// pause pauses audio. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"

namespace audio_services_test
{
// A second of a 440 Hz tone, 16-bit mono at 22050 Hz.
std::string WriteTone(const std::filesystem::path& folder)
{
    FMOD::DecodedAudio tone;
    tone.channels = 1;
    tone.frequency = 22050;
    tone.samples.resize(22050);
    for (size_t i = 0; i < tone.samples.size(); ++i)
        tone.samples[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 22050.0f);
    const std::vector<uint8_t> bytes = FMOD::EncodeWav16(tone);
    const std::string path = (folder / "tone.wav").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(AudioServicesDeathTest, ThePlayerStartsAudioAndASourceReachesTheOutput)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-audio-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.audioManager = true;
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    setenv("HOME", root.c_str(), 1);
    const std::string tonePath = WriteTone(root);
    const std::string outputPath = (root / "output.wav").string();

    EXPECT_EXIT(
        {
            FMOD::SetWavOutputPath(outputPath.c_str());
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, data.c_str());
            AudioManager* manager = GetAudioManagerPtr();
            const bool classes = FindClassInfo(AudioSource::kClassID) != nullptr &&
                                 FindClassInfo(AudioClip::kClassID) != nullptr &&
                                 FindClassInfo(AudioListener::kClassID) != nullptr;
            const bool module = GetIAudio() != nullptr;
            const bool system = manager != nullptr && manager->GetFMODSystem() != nullptr &&
                                manager->GetChannelGroup_FX_UseVolume() != nullptr;
            int output = -1;
            if (system)
                manager->GetFMODSystem()->getOutput(&output);
            if (!system)
                _exit(3);

            // A listener and a source made in code, as a scene would hold them.
            GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
            AudioClip* clip =
                static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            clip->m_Channels = 1;
            clip->m_Frequency = 22050;
            clip->m_Length = 1.0f;
            clip->m_Resource.m_Source = tonePath.c_str();
            clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
            GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
            AudioSource* source = speaker->QueryComponent<AudioSource>();
            source->SetAudioClip(clip);
            source->Play();
            for (int frame = 0; frame < 20; ++frame)
            {
                if (!RunPlayerFrame())
                    _exit(4);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const FMOD::OutputStatistics stats = manager->GetFMODSystem()->getOutputStatistics();
            const bool playing = source->IsPlaying();
            // The player's pause reaches audio through its run state.
            SetPlayerRunState(kPlayerPaused, false);
            const bool paused = manager->IsPaused(true) && source->GetMainChannel().IsValid() &&
                                source->GetMainChannel().Get()->m_Paused;
            SetPlayerRunState(kPlayerRunning, false);
            DestroyObjectImmediate(speaker, true);
            DestroyObjectImmediate(ear, true);
            DestroyObject(clip);
            StopPlayerProgram();
            std::error_code error;
            const uintmax_t written = std::filesystem::file_size(outputPath, error);
            std::fprintf(stderr,
                         "classes=%d module=%d output=%d playing=%d paused=%d audible=%d written=%d "
                         "moduleAfterStop=%d\n",
                         classes, module, output, playing, paused, stats.audibleSamples > 1000,
                         written > 44 + 4000, GetIAudio() == nullptr);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "classes=1 module=1 output=3 playing=1 paused=1 audible=1 written=1 moduleAfterStop=1");
    std::filesystem::remove_all(root);
}
} // namespace audio_services_test
