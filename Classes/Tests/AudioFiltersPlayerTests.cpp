// Audio on the player's real start-up path, with the test's own script assembly: a script
// on a playing source's object and one on the listener's halve the samples they are given
// (OnAudioFilterRead, on the mixer thread), a source without clip plays its filter, and a
// script's AudioSettings.OnAudioConfigurationChanged handler hears of an output-device
// change. With TALVO_AUDIO_OUTPUT=sdl the composition root hands the mix to the host's SDL2
// audio devices (SDL's disk driver stands for the sound card), so a playing source's tone
// lands in the device's file. Start-up runs once per process, so each case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/AudioFiltersScripts.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Platform/FMOD/SoundKit.h"
#include "Platform/FMOD/TestSupport/SoundFixtures.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tests/Player/PlayerProcess.h"

namespace audio_services_test
{
// A second of a 440 Hz tone at half level, 16-bit mono at 22050 Hz, as "tone.wav" in the
// folder (AudioServicesTests.cpp).
std::string WriteTone(const std::filesystem::path& folder);
} // namespace audio_services_test

namespace audio_filters_player_test
{
using audio_services_test::WriteTone;
// The loudest 32-bit float sample in a raw device file, from a byte offset on.
float RawFilePeak(const std::string& path, std::streamoff from = 0)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    float peak = 0.0f;
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof(value)))
        if (std::isfinite(value))
            peak = std::max(peak, std::fabs(value));
    return peak;
}

std::streamoff FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

struct PlayerAudioFolder
{
    std::filesystem::path root;
    std::string data;
    explicit PlayerAudioFolder(const char* name, const char* assembly = nullptr,
                               std::function<void(SerializedFileWriter&)> firstScene = {})
    {
        root = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        data = (root / "Data").string();
        PlayerDataExtras extras;
        extras.audioManager = true;
        if (assembly != nullptr)
            extras.assembly = assembly;
        extras.firstScene = std::move(firstScene);
        EXPECT_EQ(0, RunInChild(
                         [&]
                         {
                             if (assembly != nullptr)
                                 audio_filters_player::RegisterScriptImage();
                             WritePlayerData(data, (root / "forest.bundle").string(), extras);
                         }));
        setenv("HOME", root.c_str(), 1);
    }
    ~PlayerAudioFolder() { std::filesystem::remove_all(root); }
};

AudioClip* MakeClip(const std::string& path)
{
    AudioClip* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_Channels = 1;
    clip->m_Frequency = 22050;
    clip->m_Length = 1.0f;
    clip->m_Resource.m_Source = path.c_str();
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return clip;
}

[[noreturn]] void EndFiltersCase(const std::string& problem)
{
    std::fprintf(stderr, "problem: %s\n", problem.c_str());
    std::fflush(nullptr);
    _exit(5);
}

// In the child: the test's scripts, the WAV output (none: the silent output), the real
// start-up; the manager.
AudioManager& StartPlayerWithScripts(const PlayerAudioFolder& folder, const std::string& outputPath)
{
    audio_filters_player::RegisterScriptImage();
    if (!outputPath.empty())
        FMOD::SetWavOutputPath(outputPath.c_str());
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, folder.data.c_str());
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        EndFiltersCase("no sound system");
    return *manager;
}

void AddTestScript(GameObject* gameObject, aot::Class* script)
{
    const std::string added = audio_filters_player::AddScript(GetOrCreateScriptingObject(gameObject), script);
    if (added != "ok")
        EndFiltersCase(added);
}

TEST(AudioFiltersPlayerDeathTest, ScriptFiltersAndTheConfigurationHandlerLiveInThePlayer)
{
    PlayerAudioFolder folder("talvo-audio-filters", audio_filters_player::kScriptAssembly);
    const std::string tonePath = WriteTone(folder.root);
    const std::string outputPath = (folder.root / "output.wav").string();

    EXPECT_EXIT(
        {
            using namespace audio_filters_player;
            LogCapture log;
            AudioManager* manager = &StartPlayerWithScripts(folder, outputPath);

            // The listener's object carries a halving filter and the configuration watcher.
            GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
            for (aot::Class* script : {HalvingFilterClass(), ConfigurationWatcherClass()})
                AddTestScript(ear, script);
            // A source whose object carries another: the tone at half level leaves at an eighth.
            AudioClip* clip = MakeClip(tonePath);
            GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
            AddTestScript(speaker, HalvingFilterClass());
            AudioSource* source = speaker->QueryComponent<AudioSource>();
            source->SetAudioClip(clip);
            source->Play();
            // A source without clip plays its own filter.
            GameObject* hum = CreateGameObject("hum", "Transform", "AudioSource", nullptr);
            AddTestScript(hum, HalvingFilterClass());
            AudioSource* humSource = hum->QueryComponent<AudioSource>();
            humSource->Play();
            const bool humPlays = humSource->GetPlayingDSP() != nullptr && humSource->IsPlaying();
            for (int frame = 0; frame < 15; ++frame)
            {
                if (!RunPlayerFrame())
                    EndFiltersCase("a frame failed");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const FMOD::OutputStatistics stats = manager->GetFMODSystem()->getOutputStatistics();

            // The output device list changes: the handler hears deviceWasChanged.
            manager->GetFMODSystem()->notifyDeviceListChanged();
            for (int frame = 0; frame < 2; ++frame)
                RunPlayerFrame();
            const std::string changes = ConfigurationChanges();

            DestroyObjectImmediate(hum, true);
            DestroyObjectImmediate(speaker, true);
            DestroyObjectImmediate(ear, true);
            DestroyObject(clip);
            StopPlayerProgram();
            int unableToFind = 0;
            for (const std::string& message : LogCapture::Messages())
                if (message.find("Unable to find") != std::string::npos)
                    ++unableToFind;
            std::fprintf(stderr, "peak=%.3f filtered=%d block=%d hum=%d changes=%s unable=%d\n", stats.peak,
                         HalvingCalls() > 20, LastBlockLength(), humPlays, changes.c_str(), unableToFind);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "peak=0.12[45] filtered=1 block=2048 hum=1 changes=1  unable=0");
}

// When the sound kit refuses to move a listener's filter into the effects group, the
// listener says which call failed and why, with its source file and line, and the game goes
// on: the first script's filter cannot leave where it was, the second's cannot join.
TEST(AudioFiltersPlayerDeathTest, TheListenerReportsTheSoundKitsRefusals)
{
    PlayerAudioFolder folder("talvo-audio-listener-errors", audio_filters_player::kScriptAssembly);
    const std::string outputPath = (folder.root / "output.wav").string();
    EXPECT_EXIT(
        {
            using namespace audio_filters_player;
            LogCapture log;
            StartPlayerWithScripts(folder, outputPath);
            GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
            FMOD::FailNextKitCall("DSP::remove", FMOD_ERR_INVALID_HANDLE);
            AddTestScript(ear, HalvingFilterClass());
            FMOD::FailNextKitCall("ChannelGroup::addDSP", FMOD_ERR_MEMORY);
            AddTestScript(ear, HalvingFilterClass());
            for (int frame = 0; frame < 3; ++frame)
                RunPlayerFrame();
            DestroyObjectImmediate(ear, true);
            StopPlayerProgram();
            for (const std::string& message : log.Errors())
                if (message.find("AudioListener") != std::string::npos)
                    std::fprintf(stderr, "[%s]\n", message.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[Runtime/Audio/AudioListener.cpp\\(74\\) : Error executing dsp->remove\\(\\) \\(An invalid object handle was "
        "used.\\)\\]\n"
        "\\[Runtime/Audio/AudioListener.cpp\\(75\\) : Error executing "
        "GetAudioManager\\(\\).GetChannelGroup_FX_IgnoreVolume\\(\\)->addDSP\\(dsp, 0\\) \\(Not enough memory or "
        "resources.\\)\\]\n$");
}

// The script component of that class on the game object (the last added one).
MonoBehaviour* FindScript(GameObject& gameObject)
{
    for (int32_t i = gameObject.GetComponentCount() - 1; i >= 0; --i)
        if (IsDerivedFromClassID(gameObject.GetComponentAtIndex(i).GetCachedClassID(), MonoBehaviour::kClassID))
            return static_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i));
    return nullptr;
}

bool DSPBypassed(MonoBehaviour* script)
{
    FMOD::DSP* dsp = script != nullptr ? static_cast<FMOD::DSP*>(script->GetAudioFilterIfExists()) : nullptr;
    bool bypass = false;
    return dsp != nullptr && dsp->getBypass(&bypass) == FMOD_OK && bypass;
}

// The filter's edges on the real mixer thread over the silent output, bounded in mixed blocks
// rather than time (each case still starts the player in a child).
TEST(AudioCustomFilterTest, EdgesOnTheMixerThreadOfThePlayer)
{
    PlayerAudioFolder folder("talvo-audio-filter-edges", audio_filters_player::kScriptAssembly);
    const std::string tonePath = WriteTone(folder.root);

    EXPECT_EXIT(
        {
            using namespace audio_filters_player;
            LogCapture log;
            AudioManager* manager = &StartPlayerWithScripts(folder, "");
            int output = -1;
            manager->GetFMODSystem()->getOutput(&output);
            if (output != FMOD_OUTPUTTYPE_NOSOUND)
                EndFiltersCase("not the silent output");

            // A filter the listener took first is not played by a source of the same object:
            // each Play (on awake, then this one) warns.
            GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
            AddTestScript(ear, HalvingFilterClass());
            AudioSource* earSource = static_cast<AudioSource*>(AddComponentByName(*ear, "AudioSource", nullptr));
            earSource->Play();
            const bool earSilent = earSource->GetPlayingDSP() == nullptr && !earSource->IsPlaying();

            // A throwing filter: its blocks are logged and pass nothing on.
            AudioClip* clip = MakeClip(tonePath);
            GameObject* thrower = CreateGameObject("thrower", "Transform", "AudioSource", nullptr);
            AddTestScript(thrower, ThrowingFilterClass());
            AudioSource* throwerSource = thrower->QueryComponent<AudioSource>();
            throwerSource->SetAudioClip(clip);
            throwerSource->SetLoop(true);
            throwerSource->Play();

            // A source without clip plays its filter until the filter goes.
            GameObject* hum = CreateGameObject("hum", "Transform", "AudioSource", nullptr);
            AddTestScript(hum, HalvingFilterClass());
            AudioSource* humSource = hum->QueryComponent<AudioSource>();
            humSource->Play();
            const bool humPlayed = humSource->IsPlaying();

            // Eight blocks on the mixer thread (a frame at a time, two seconds at most).
            unsigned int blockLength = 0;
            manager->GetFMODSystem()->getDSPBufferSize(&blockLength, nullptr);
            const uint64_t startFrames = manager->GetFMODSystem()->getOutputStatistics().framesMixed;
            for (int frame = 0; frame < 200 &&
                                manager->GetFMODSystem()->getOutputStatistics().framesMixed < startFrames + 8 * blockLength;
                 ++frame)
            {
                RunPlayerFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (manager->GetFMODSystem()->getOutputStatistics().framesMixed < startFrames + 8 * blockLength)
                EndFiltersCase("the mixer thread mixed fewer than eight blocks");
            throwerSource->Stop(true);
            const FMOD::OutputStatistics stats = manager->GetFMODSystem()->getOutputStatistics();
            int kilnLogs = 0;
            for (const std::string& message : LogCapture::Messages())
                if (message.find("the kiln is cold") != std::string::npos)
                    ++kilnLogs;
            const bool oneLogPerBlock = ThrowingCalls() > 0 && kilnLogs == ThrowingCalls();

            // A filter added to the object of a playing source joins its chain at once.
            GameObject* late = CreateGameObject("late", "Transform", "AudioSource", nullptr);
            AudioSource* lateSource = late->QueryComponent<AudioSource>();
            lateSource->SetAudioClip(clip);
            lateSource->Play();
            AddTestScript(late, HalvingFilterClass());
            FMOD::DSP* lateFilter = static_cast<FMOD::DSP*>(FindScript(*late)->GetAudioFilterIfExists());
            int lateOutputs = 0;
            const bool joined = lateFilter != nullptr && lateFilter->getNumOutputs(&lateOutputs) == FMOD_OK &&
                                lateOutputs == 1;
            DestroyObjectImmediate(late, true);

            DestroyObjectImmediate(FindScript(*hum), true);
            const bool humStopped = humSource->GetPlayingDSP() == nullptr && !humSource->IsPlaying();

            // The bypass of each filter outlives a reset of the sound system.
            MonoBehaviour* throwing = FindScript(*thrower);
            throwing->SetEnabled(false);
            const bool bypassBefore = DSPBypassed(throwing) && !DSPBypassed(FindScript(*ear));
            manager->ResetSoundSystem();
            const bool bypassAfter = DSPBypassed(throwing) && !DSPBypassed(FindScript(*ear));

            // The usual block reuses the cached array; any other size gets its own.
            ScriptAudioBuffers& buffers = manager->GetScriptBufferCache();
            const uint32_t usual = buffers.GetFilterArrayLength();
            const bool cached = usual > 0 && buffers.GetFilterArray(usual) == buffers.GetFilterArray(usual);
            ScriptingArrayRef odd = buffers.GetFilterArray(7);
            const bool fresh = odd != buffers.GetFilterArray(usual) && ScriptingArrayLength(odd) == 7;

            int warnings = 0;
            for (const std::string& message : LogCapture::Messages())
                if (message.find("GameObject has both an AudioSource and an AudioListener attached.") == 0)
                    ++warnings;
            DestroyObjectImmediate(hum, true);
            DestroyObjectImmediate(thrower, true);
            DestroyObjectImmediate(ear, true);
            DestroyObject(clip);
            StopPlayerProgram();
            std::fprintf(stderr,
                         "ear=%d warnings=%d silent=%d logs=%d hum=%d stopped=%d bypass=%d/%d cached=%d fresh=%d "
                         "joined=%d\n",
                         earSilent, warnings, stats.peak == 0.0f, oneLogPerBlock, humPlayed, humStopped,
                         bypassBefore, bypassAfter, cached, fresh, joined);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "ear=1 warnings=2 silent=1 logs=1 hum=1 stopped=1 bypass=1/1 cached=1 fresh=1 joined=1");
}

TEST(AudioFiltersPlayerDeathTest, HeadlessPlayerAskedForSDLPlaysASourceThroughTheDevice)
{
    PlayerAudioFolder folder("talvo-audio-sdl");
    const std::string tonePath = WriteTone(folder.root);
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

            AudioClip* clip = MakeClip(tonePath);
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
// A clip streamed from a download of a loopback server plays while the download arrives: the
// server sends half the file and holds the rest back; the source plays that half and waits,
// silent, at its end; the rest comes, the clip grows and plays on to its end.
TEST(AudioDownloadClipTest, AStreamedClipPlaysFromALoopbackDownloadWhileItArrives)
{
    PlayerAudioFolder folder("talvo-audio-download");
    const std::string tonePath = WriteTone(folder.root);

    EXPECT_EXIT(
        {
            std::ifstream in(tonePath, std::ios::binary);
            const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t half = body.size() / 2;
            std::atomic<bool> sendRest{false};
            bool opened = false;
            bool waited = false;
            bool grew = false;
            bool playedOn = false;
            bool ended = false;
            // The server goes (joining its threads) before the child ends.
            {
                loopback::HTTPServer server(
                    [&](const loopback::HTTPRequest&, loopback::ResponseWriter& writer)
                    {
                        writer.Write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
                        writer.Write(std::string_view(body).substr(0, half));
                        for (int wait = 0; wait < 2000 && !sendRest.load(); ++wait)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        writer.Write(std::string_view(body).substr(half));
                    });
                const char* arguments[] = {"talvo-player"};
                StartPlayerProgram(1, arguments, folder.data.c_str());
                AudioManager* manager = GetAudioManagerPtr();
                if (manager == nullptr || manager->GetFMODSystem() == nullptr)
                    _exit(3);
                auto audible = [&] { return manager->GetFMODSystem()->getOutputStatistics().audibleSamples; };
                auto frames = [](int count)
                {
                    for (int frame = 0; frame < count; ++frame)
                    {
                        if (!RunPlayerFrame())
                            _exit(4);
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                };

                WWW* www = WWW::Create(server.URL("/birds.wav").c_str(), nullptr, -1, {});
                for (int frame = 0; frame < 400 && www->GetPartialSize() < half; ++frame)
                    frames(1);
                AudioClip* clip = static_cast<AudioClip*>(AudioClip::CreateFromDownload(www, true, false, 0));
                opened = clip != nullptr && std::fabs(clip->GetLength() - 0.5f) < 0.02f;
                if (clip == nullptr)
                    _exit(5);
                GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
                GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
                AudioSource* source = speaker->QueryComponent<AudioSource>();
                source->SetAudioClip(clip);
                source->Play();
                // Well past the half second that has arrived: still playing, and silent.
                frames(90);
                const uint64_t atTheEnd = audible();
                frames(10);
                waited = source->IsPlaying() && audible() == atTheEnd && atTheEnd > 10000;

                sendRest.store(true);
                for (int frame = 0; frame < 300 && clip->GetLength() < 0.99f; ++frame)
                    frames(1);
                grew = std::fabs(clip->GetLength() - 1.0f) < 0.01f;
                frames(10);
                playedOn = audible() > atTheEnd + 5000;
                for (int frame = 0; frame < 300 && source->IsPlaying(); ++frame)
                    frames(1);
                ended = !source->IsPlaying();

                DestroyObjectImmediate(speaker, true);
                DestroyObjectImmediate(ear, true);
                DestroyObject(clip);
                WWW::Release(www);
                StopPlayerProgram();
            }
            std::fprintf(stderr, "opened=%d waited=%d grew=%d playedOn=%d ended=%d\n", opened, waited, grew,
                         playedOn, ended);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "opened=1 waited=1 grew=1 playedOn=1 ended=1");
}
// Downloads of every kind the web gives clips in: an MP3 (streamed, as it may be), an XM and
// a MOD (tracker modules, complete before they play) come from a loopback server; each
// becomes a clip that a source plays through SDL's disk driver, and its sound lands in the
// device's file.
TEST(AudioDownloadClipTest, DownloadedMp3XmAndModClipsPlayThroughTheDevice)
{
    PlayerAudioFolder folder("talvo-audio-formats");
    const std::string devicePath = (folder.root / "device.raw").string();
    EXPECT_EXIT(
        {
            setenv("TALVO_AUDIO_OUTPUT", "sdl", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", devicePath.c_str(), 1);
            const std::vector<uint8_t> mp3 =
                sound_fixtures::EncodeMp3(sound_fixtures::Tone(1, 44100, 44100, 440.0f, 0.5f));
            const std::vector<uint8_t> xm = sound_fixtures::SquareWaveXm();
            const std::vector<uint8_t> mod = sound_fixtures::SquareWaveMod();
            std::string report;
            {
                loopback::HTTPServer server(
                    [&](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
                    {
                        const std::vector<uint8_t>& body =
                            request.target == "/tone.mp3" ? mp3 : request.target == "/square.xm" ? xm : mod;
                        writer.Write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
                        writer.Write(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
                    });
                const char* arguments[] = {"talvo-player"};
                StartPlayerProgram(1, arguments, folder.data.c_str());
                AudioManager* manager = GetAudioManagerPtr();
                if (manager == nullptr || manager->GetFMODSystem() == nullptr)
                    _exit(3);
                auto frames = [](int count)
                {
                    for (int frame = 0; frame < count; ++frame)
                    {
                        if (!RunPlayerFrame())
                            _exit(4);
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                };
                GameObject* ear = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
                for (const auto& [name, path, stream] : {std::tuple{"mp3", "/tone.mp3", true},
                                                         std::tuple{"xm", "/square.xm", false},
                                                         std::tuple{"mod", "/square.mod", false}})
                {
                    WWW* www = WWW::Create(server.URL(path).c_str(), nullptr, -1, {});
                    for (int frame = 0; frame < 400 && !www->IsDone(); ++frame)
                        frames(1);
                    AudioClip* clip = static_cast<AudioClip*>(AudioClip::CreateFromDownload(www, stream, false, 0));
                    if (clip == nullptr)
                    {
                        report += std::string(name) + "=no clip ";
                        WWW::Release(www);
                        continue;
                    }
                    GameObject* speaker = CreateGameObject("speaker", "Transform", "AudioSource", nullptr);
                    AudioSource* source = speaker->QueryComponent<AudioSource>();
                    source->SetAudioClip(clip);
                    const std::streamoff before = FileSize(devicePath);
                    source->Play();
                    // The device plays in real time: frames until the clip has been heard.
                    float peak = 0.0f;
                    for (int frame = 0; frame < 150 && peak < 0.05f; ++frame)
                    {
                        frames(1);
                        peak = RawFilePeak(devicePath, before);
                    }
                    const float length = clip->GetLength();
                    report += std::string(name) + "=" + (peak >= 0.05f && length > 0.9f && length < 1.2f ? "1" : "0");
                    if (peak < 0.05f || length <= 0.9f || length >= 1.2f)
                        report += "(peak " + std::to_string(peak) + " length " + std::to_string(length) + ")";
                    report += " ";
                    for (int frame = 0; frame < 200 && source->IsPlaying(); ++frame)
                        frames(1);
                    DestroyObjectImmediate(speaker, true);
                    DestroyObject(clip);
                    WWW::Release(www);
                }
                DestroyObjectImmediate(ear, true);
                StopPlayerProgram();
            }
            std::fprintf(stderr, "%s\n", report.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "mp3=1 xm=1 mod=1 \n$");
}
// The real talvo-player with its window on an X server of the test's own (xvfb-run): the
// window host plays the mix through SDL2's devices, here SDL's disk driver, so the looping
// tone of the scene's source (played on awake, heard by the listener beside it) lands in the
// device's file. Skipped without xvfb-run.
TEST(AudioWindowPlayerTest, TheWindowPlaysASourcesClipThroughSDL)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xvfb-run for the window";
    const std::filesystem::path staging =
        std::filesystem::temp_directory_path() / ("talvo-audio-window-tone-" + std::to_string(getpid()));
    std::filesystem::create_directories(staging);
    const std::string tonePath = WriteTone(staging);
    PlayerAudioFolder folder("talvo-audio-window", nullptr,
                             [&](SerializedFileWriter& writer)
                             {
                                 AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(
                                     AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
                                 clip->m_Channels = 1;
                                 clip->m_Frequency = 22050;
                                 clip->m_Length = 1.0f;
                                 clip->m_Resource.m_Source = tonePath.c_str();
                                 GameObject* speaker =
                                     CreateGameObject("speaker", "Transform", "AudioListener", "AudioSource", nullptr);
                                 AudioSource* source = speaker->QueryComponent<AudioSource>();
                                 source->SetAudioClip(clip);
                                 source->SetPlayOnAwake(true);
                                 source->SetLoop(true);
                                 std::vector<Object*> objects = {speaker};
                                 for (int32_t i = 0; i < speaker->GetComponentCount(); ++i)
                                     objects.push_back(&speaker->GetComponentAtIndex(i));
                                 objects.push_back(clip);
                                 std::vector<DataReference> references;
                                 for (size_t i = 0; i < objects.size(); ++i)
                                     references.push_back({objects[i], 0, static_cast<int64_t>(i + 1)});
                                 for (size_t i = 0; i < objects.size(); ++i)
                                     AddObjectWithReferences(writer, static_cast<int64_t>(i + 1), *objects[i],
                                                             references);
                             });
    const std::string device = (folder.root / "device.raw").string();
    const std::string errors = (folder.root / "errors.log").string();
    const std::string command = player_process::OwnHome(folder.root) +
                                " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + device +
                                "' xvfb-run -a -s '-screen 0 1024x768x24' '" +
                                TALVO_PLAYER_EXECUTABLE "' --window " + player_process::kTestSeed + " --data '" + folder.data +
                                "' --frames 90 --error-log '" + errors + "' > '" +
                                (folder.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream out(folder.root / "player.out");
    const std::string output((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NEAR(RawFilePeak(device), 0.5f, 0.03f) << "the tone at half level reached SDL's device\n" << output;
    // The test's data lacks the game's shaders and built-in resources (those errors are the
    // data's); nothing about sound is logged.
    std::ifstream logged(errors);
    std::string line, soundErrors;
    while (std::getline(logged, line))
        for (const char* word : {"FMOD", "udio", "ound", "Unable to find", "Mixer"})
            if (line.find(word) != std::string::npos)
            {
                soundErrors += line + "\n";
                break;
            }
    EXPECT_EQ(soundErrors, "");
    std::filesystem::remove_all(staging);
}
} // namespace audio_filters_player_test
