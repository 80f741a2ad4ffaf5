// Seeds of the audio data fuzz entry (written to Tests/Fuzz/Corpus/AudioData with
// TALVO_WRITE_FUZZ_SEEDS) and bounded mutations of them: stored settings, clips and
// sources as player data holds them.
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/Fuzz/AudioDataFuzzTarget.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace audio_test;

namespace
{
// Lays out an input for the fuzz entry: the options byte first, then the object's fields as
// WriteFields stores them, with no length between. The object is only read, so the caller still
// owns and destroys it.
std::vector<uint8_t> Seed(uint8_t options, Object& object)
{
    const dynamic_array<uint8_t> bytes = WriteFields(object);
    std::vector<uint8_t> seed;
    seed.reserve(1 + bytes.size());
    seed.push_back(options);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
} // namespace

TEST_F(AudioTest, AudioDataSeedsAndMutationsThroughTheFuzzEntry)
{
    FuzzSeeds seeds("Runtime/Audio", "AudioData");
    {
        AudioManager* manager = NewObject<AudioManager>();
        manager->Reset();
        manager->SetSpatializerPlugin("Room");
        seeds.Add("settings", Seed(0, *manager));
        DestroyObject(manager);
        AudioClip* clip = NewObject<AudioClip>();
        clip->SetName("Chime");
        clip->m_Channels = 2;
        clip->m_LoadType = 2;
        clip->m_Length = 2.0f;
        clip->m_Resource.m_Source = "archive:/CAB-audio/clips.resS";
        // A reference to 1 << 20 = 1048576 bytes is stored, but no such data is supplied here; the
        // seed carries just the path, offset and size.
        clip->m_Resource.m_Size = 1 << 20;
        seeds.Add("clip", Seed(1, *clip));
        DestroyObject(clip);
        AudioSource* source = NewObject<AudioSource>();
        source->Reset();
        source->SetRolloffMode(2);
        seeds.Add("source", Seed(2, *source));
        DestroyObject(source);
    }
    AudioDataFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(AudioDataFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    // The fixed generator seed repeats the same mutations on each run, so a round number printed
    // by a failure can be replayed.
    std::mt19937 random(22);
    for (int round = 0; round < 300; ++round)
    {
        // Taken by copy: mutating in place would spoil the seeds for later rounds and for the
        // final write.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        // The length is given because the bytes begin with a zero, which would otherwise end the
        // string at once.
        MutateFuzzInput(input, random, std::string("\0\1\xff\x7f\x80 m_Source", 14));
        EXPECT_EQ(AudioDataFuzzOneInput(input.data(), input.size()), 0) << round;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
