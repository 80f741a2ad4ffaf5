// Audio heard on the player's real start-up path: with TALVO_AUDIO_OUTPUT=sdl the
// composition root hands the mix to the host's SDL2 audio devices (SDL's disk driver
// stands for the sound card here), so a playing source's tone lands in the device's file.
// Start-up runs once per process, so each case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"

namespace audio_filters_player_test
{
// A second of a 440 Hz tone at half level, 16-bit mono at 22050 Hz.
std::string WriteHalfLevelTone(const std::filesystem::path& folder)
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

// The loudest 32-bit float sample in a raw device file.
float RawFilePeak(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    float peak = 0.0f;
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof(value)))
        if (std::isfinite(value))
            peak = std::max(peak, std::fabs(value));
    return peak;
}

struct PlayerAudioFolder
{
    std::filesystem::path root;
    std::string data;
    explicit PlayerAudioFolder(const char* name)
    {
        root = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        data = (root / "Data").string();
        PlayerDataExtras extras;
        extras.audioManager = true;
        EXPECT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
        setenv("HOME", root.c_str(), 1);
    }
    ~PlayerAudioFolder() { std::filesystem::remove_all(root); }
};

TEST(AudioFiltersPlayerDeathTest, HeadlessPlayerAskedForSDLPlaysASourceThroughTheDevice)
{
    PlayerAudioFolder folder("talvo-audio-sdl");
    const std::string tonePath = WriteHalfLevelTone(folder.root);
    const std::string devicePath = (folder.root / "device.raw").string();

    EXPECT_EXIT(
        {
            setenv("TALVO_AUDIO_OUTPUT", "sdl", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", devicePath.c_str(), 1);
            const char* arguments[] = {"talvo-player"};
            StartPlayerProgram(1, arguments, folder.data.c_str());
            AudioManager* manager = GetAudioManagerPtr();
            if (manager == nullptr || manager->GetFMODSystem() == nullptr)
                _exit(3);
            int output = -1;
            manager->GetFMODSystem()->getOutput(&output);

            AudioClip* clip = static_cast<AudioClip*>(
                CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            clip->m_Channels = 1;
            clip->m_Frequency = 22050;
            clip->m_Length = 1.0f;
            clip->m_Resource.m_Source = tonePath.c_str();
            clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
            GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
            GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
            AudioSource* source = speaker->QueryComponent<AudioSource>();
            source->SetAudioClip(clip);
            source->Play();
            // The device plays in real time; frames run until the tone is in its file.
            float peak = 0.0f;
            for (int frame = 0; frame < 100 && peak < 0.4f; ++frame)
            {
                if (!RunPlayerFrame())
                    _exit(4);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                peak = RawFilePeak(devicePath);
            }
            DestroyObjectImmediate(speaker, true);
            DestroyObjectImmediate(ear, true);
            DestroyObject(clip);
            StopPlayerProgram();
            std::fprintf(stderr, "output=%d tone=%d\n", output, std::fabs(peak - 0.5f) < 0.03f);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "output=32 tone=1");
}
} // namespace audio_filters_player_test
