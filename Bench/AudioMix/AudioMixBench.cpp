// The sound kit's mix of 32 looping mono voices (half at pitch 1, half at 1.5) spread over
// the audio manager's four channel groups, through a native pass-through effect and the
// mixer's embedded fader (ramping every block) on the master, one 1,024-frame stereo
// block at a time. Peer: libsamplerate's linear converter resampling the same 32 buffers
// by the same ratios and summing them into a stereo block. Our remaining cost per block:
// the group walk with its buffer copies, the per-frame delay checks of each channel and
// the output's level statistics.
// Second pair: the mixer's fast dB-to-linear against glibc's exp10f, a block of 4,096
// levels over the mixer's range converted into an array; the fast one's largest relative
// error is reported as a counter.
// The engine is started as the player starts it: the memory manager, the collector and the
// job system (BenchMain), then the audio manager from code. Read ratios, not times.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"
#include "Runtime/Audio/Tests/AudioTestClasses.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
constexpr int kVoices = 32;
constexpr unsigned int kBlock = 1024;
constexpr int kRate = 48000;
constexpr size_t kToneFrames = kRate * 4;

float VoicePitch(int voice)
{
    return voice % 2 == 0 ? 1.0f : 1.5f;
}

std::vector<float> ToneSamples()
{
    std::vector<float> samples(kToneFrames);
    for (size_t f = 0; f < kToneFrames; ++f)
        samples[f] = 0.5f * std::sin(0.031f * static_cast<float>(f)) + 0.1f * std::sin(0.0071f * static_cast<float>(f));
    return samples;
}

int32_t PassThrough(AudioEffectState*, float* in, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    std::memcpy(out, in, static_cast<size_t>(length) * static_cast<size_t>(outChannels) * sizeof(float));
    return 0;
}

// The sound system with its 32 voices playing, made once for the program.
struct KitMix
{
    AudioManager* manager = nullptr;
    FMOD::System* system = nullptr;
    AudioMixerFaderState fader = {};
    AudioEffectDefinitionHandle passDefinition;
    AudioEffectDefinitionHandle faderDefinition;
    std::string path;

    KitMix()
    {
        FMOD::SetManualMixing(true);
        if (GetFileSystem() == nullptr)
            InitializeFileSystemLayer();
        InitializeObjectModel();
        RegisterClassCallbacks(AudioManager::kClassID, &audio_test::RegisterAudioTestClasses, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        manager = static_cast<AudioManager*>(
            CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->SetSettings(2, kRate, static_cast<int32_t>(kBlock), 64, kVoices);
        SetGameManager(kAudioManagerManagerSlot, manager);
        manager->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        system = manager->GetFMODSystem();

        FMOD::DecodedAudio tone;
        tone.channels = 1;
        tone.frequency = kRate;
        tone.samples = ToneSamples();
        path = "/tmp/talvo-audiomix-bench-" + std::to_string(getpid()) + ".wav";
        const std::vector<uint8_t> bytes = FMOD::EncodeWav16(tone);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);

        FMOD::ChannelGroup* groups[4] = {manager->GetChannelGroup_FX_IgnoreVolume(), manager->GetChannelGroup_FX_UseVolume(),
                                         manager->GetChannelGroup_NoFX_IgnoreVolume(),
                                         manager->GetChannelGroup_NoFX_UseVolume()};
        for (int v = 0; v < kVoices; ++v)
        {
            FMOD::Sound* sound = nullptr;
            system->createSound(path.c_str(), FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE, nullptr, &sound);
            FMOD::Channel* channel = nullptr;
            system->playSound(0, sound, true, &channel);
            channel->setChannelGroup(groups[v % 4]);
            channel->setFrequency(static_cast<float>(kRate) * VoicePitch(v));
            channel->setVolume(1.0f / kVoices);
            channel->setPaused(false);
        }

        AudioEffectDefinition pass = {};
        pass.structSize = 136;
        pass.parameterStructSize = 64;
        std::snprintf(pass.name, sizeof(pass.name), "%s", "Bench Pass");
        pass.process = &PassThrough;
        passDefinition = AudioEffectDefinitionHandle::Create(pass);
        faderDefinition = AudioEffectDefinitionHandle::Create(GetAudioMixerEmbeddedFaderDefinition());
        fader.flags = kAudioMixerFaderApplyVolume;
        fader.currentVolume = 1.0f;
        fader.targetVolume = 0.8f;
        FMOD::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
        master->addDSP(passDefinition.CreateDSP(system, nullptr, nullptr, nullptr), 0);
        master->addDSP(faderDefinition.CreateDSP(system, &fader, nullptr, nullptr), 0);
    }
    ~KitMix()
    {
        SetGameManager(kAudioManagerManagerSlot, nullptr);
        manager->PrepareForDestroy();
        DestroyObject(manager);
        std::remove(path.c_str());
    }
};

KitMix& GetKitMix()
{
    static KitMix mix;
    return mix;
}

void BM_AudioMix_Ours(benchmark::State& state)
{
    KitMix& mix = GetKitMix();
    bool low = false;
    for (auto _ : state)
    {
        mix.fader.targetVolume = low ? 0.7f : 0.8f; // a ramp in every block
        low = !low;
        benchmark::DoNotOptimize(mix.system->mixBlock());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    const FMOD::OutputStatistics stats = mix.system->getOutputStatistics();
    state.counters["peak"] = stats.peak;
}
BENCHMARK(BM_AudioMix_Ours);

void BM_AudioMix_Libsamplerate(benchmark::State& state)
{
    GetKitMix(); // the same engine state around both
    const std::vector<float> tone = ToneSamples();
    std::vector<SRC_STATE*> converters(kVoices);
    std::vector<size_t> positions(kVoices, 0);
    int error = 0;
    for (SRC_STATE*& converter : converters)
        converter = src_new(SRC_LINEAR, 1, &error);
    // Input with room to read past the loop point without wrapping inside a call.
    std::vector<float> input(tone);
    input.insert(input.end(), tone.begin(), tone.begin() + 4 * kBlock);
    std::vector<float> voice(kBlock);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v)
        {
            const double pitch = VoicePitch(v);
            SRC_DATA data = {};
            data.data_in = input.data() + positions[v];
            data.input_frames = static_cast<long>(kBlock * pitch) + 4;
            data.data_out = voice.data();
            data.output_frames = kBlock;
            data.src_ratio = 1.0 / pitch;
            src_process(converters[v], &data);
            positions[v] = (positions[v] + static_cast<size_t>(data.input_frames_used)) % kToneFrames;
            const float gain = 1.0f / kVoices;
            for (long f = 0; f < data.output_frames_gen; ++f)
            {
                out[f * 2] += voice[f] * gain;
                out[f * 2 + 1] += voice[f] * gain;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    for (SRC_STATE* converter : converters)
        src_delete(converter);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_AudioMix_Libsamplerate);

std::vector<float> DecibelRange()
{
    std::vector<float> values(4096);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -79.9f + 91.9f * static_cast<float>(i) / static_cast<float>(values.size() - 1);
    return values;
}

void BM_DBToLinear_Fast(benchmark::State& state)
{
    const std::vector<float> values = DecibelRange();
    std::vector<float> out(values.size());
    for (auto _ : state)
    {
        AudioMixerDBToLinear(values.data(), out.data(), values.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    double worst = 0.0;
    for (float v : values)
    {
        const double exact = std::pow(10.0, v / 20.0);
        worst = std::max(worst, std::fabs(AudioMixerDBToLinear(v) - exact) / exact);
    }
    state.counters["max_rel_error"] = worst;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_DBToLinear_Fast);

void BM_DBToLinear_Exp10f(benchmark::State& state)
{
    const std::vector<float> values = DecibelRange();
    std::vector<float> out(values.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = exp10f(values[i] * 0.05f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_DBToLinear_Exp10f);
} // namespace

TALVO_BENCHMARK_MAIN();
