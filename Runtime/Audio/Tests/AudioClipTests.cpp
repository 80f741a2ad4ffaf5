// Clips: the kind of sound each clip becomes, the stored form, formats by name.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace audio_test;

TEST_F(AudioTest, ClipModeFollowsLoadTypeChannelsLengthAndFormat)
{
    struct Case
    {
        int32_t channels;
        int32_t loadType;
        float length;
        int32_t compression;
        bool tracker;
        bool background;
        FMOD_MODE mode;
        uint32_t handleFlags;
    };
    const Case cases[] = {
        {2, 2, 0.4f, 0, false, false, 0x252, 0},  // a short stream is kept compressed
        {2, 2, 0.5f, 0, false, false, 0xd2, 2},   // a stream: one sound per channel
        {6, 1, 1.0f, 1, false, false, 0xd2, 2},   // many channels, compressed: streamed
        {6, 1, 1.0f, 0, false, false, 0x252, 0},  // ... unless stored uncompressed
        {2, 0, 1.0f, 5, false, false, 0x132, 0},  // hardware formats mix in hardware
        {2, 0, 1.0f, 3, false, false, 0x152, 0},
        {2, 1, 1.0f, 0, true, false, 0x4252, 2},  // tracker data kept compressed
        {2, 0, 1.0f, 0, false, true, 0x10152, 0}, // background loading never blocks
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = NewObject<AudioClip>();
        clip->m_Channels = c.channels;
        clip->m_LoadType = c.loadType;
        clip->m_Length = c.length;
        clip->m_CompressionFormat = c.compression;
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        EXPECT_EQ(clip->GetFMODMode(), c.mode) << c.channels << " " << c.loadType << " " << c.compression;
        EXPECT_EQ(clip->GetHandleFlags(), c.handleFlags) << c.channels << " " << c.loadType;
        DestroyObject(clip);
    }
}

TEST_F(AudioTest, TrackerClipsRefuseBackgroundLoadingEachTime)
{
    LogCapture log;
    AudioClip* clip = NewObject<AudioClip>();
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    clip->m_Channels = 2;
    EXPECT_EQ(clip->GetFMODMode() & FMOD_NONBLOCKING, 0u);
    EXPECT_NE(clip->GetFMODMode() & FMOD_ACCURATETIME, 0u);
    EXPECT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0].rfind("At present background loading of tracked music files is not supported", 0), 0u);
    DestroyObject(clip);
}

TEST_F(AudioTest, ClipFieldsRoundTripInTheirStoredOrder)
{
    AudioClip* clip = NewObject<AudioClip>();
    clip->SetName("Chime");
    clip->m_LoadType = 1;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_Legacy3D = true;
    clip->m_Resource.m_Source = "archive:/data.resS";
    clip->m_Resource.m_Offset = 4096;
    clip->m_Resource.m_Size = 1234;
    clip->m_CompressionFormat = 2;
    const dynamic_array<uint8_t> bytes = WriteFields(*clip);
    // Name (4 + 5 chars + 3 padding), four ints, a float, a bool + 3, an int, three bools
    // + 1, the resource (4 + 18 + 2 padding + 16), an int.
    EXPECT_EQ(bytes.size(), 12u + 16u + 4u + 4u + 4u + 4u + 40u + 4u);
    AudioClip* copy = NewObject<AudioClip>();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_STREQ(copy->GetName(), "Chime");
    EXPECT_EQ(copy->m_LoadType, 1);
    EXPECT_EQ(copy->m_Frequency, 44100);
    EXPECT_EQ(copy->m_Length, 1.5f);
    EXPECT_EQ(copy->m_SubsoundIndex, 3);
    EXPECT_FALSE(copy->m_PreloadAudioData);
    EXPECT_TRUE(copy->m_Legacy3D);
    EXPECT_EQ(copy->m_Resource, clip->m_Resource);
    EXPECT_EQ(copy->m_CompressionFormat, 2);
    EXPECT_EQ(copy->GetLength(), 1.5f) << "the stored length before any sound exists";
    DestroyObject(clip);
    DestroyObject(copy);
}

// The seed corpus of the clip resource fuzz entry (Tests/Fuzz/Corpus/AudioClipResource;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): a preloaded clip whose WAV lies after a few bytes
// of its resource file, a compressed one loaded by a script call, and one whose stored
// size runs past the end of its file. Every seed's fields read back whole.
TEST_F(AudioTest, ClipResourceFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Audio", "AudioClipResource");
    const FMOD::DecodedAudio tone = Tone(1, 22050, 2205);
    const std::vector<uint8_t> wav = FMOD::EncodeWav16(tone);
    struct Case
    {
        const char* name;
        int32_t loadType;
        bool preload;
        uint8_t options;
        uint32_t offset;
        uint32_t extraSize;
    };
    const Case cases[] = {
        {"preloaded-after-16-bytes", 0, true, 0, 16, 0},
        {"compressed-loaded-by-script", 1, false, 2, 4, 0},
        {"size-past-the-file", 0, true, 0, 8, 100000},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = NewClip("data.resS", tone, c.loadType);
        clip->m_PreloadAudioData = c.preload;
        clip->m_Resource.m_Offset = c.offset;
        clip->m_Resource.m_Size = wav.size() + c.extraSize;
        const dynamic_array<uint8_t> bytes = WriteFields(*clip);
        AudioClip* copy = NewObject<AudioClip>();
        EXPECT_TRUE(ReadFields(*copy, bytes)) << c.name;
        EXPECT_EQ(copy->m_Resource, clip->m_Resource) << c.name;
        DestroyObject(clip);
        DestroyObject(copy);
        std::vector<uint8_t> input = {c.options, static_cast<uint8_t>(bytes.size() & 0xFF),
                                      static_cast<uint8_t>(bytes.size() >> 8)};
        input.insert(input.end(), bytes.begin(), bytes.end());
        input.insert(input.end(), c.offset, 0x11);
        input.insert(input.end(), wav.begin(), wav.end());
        seeds.Add(c.name, input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST(AudioFormats, TypeByExtensionOfTheLastComponent)
{
    EXPECT_TRUE(IsAudioFormatSupported("http://host/a.MP3"));
    EXPECT_TRUE(IsAudioFormatSupported("sounds/x.wav"));
    EXPECT_FALSE(IsAudioFormatSupported("sounds/x.ogg")) << "Ogg is never played from downloads";
    EXPECT_FALSE(IsAudioFormatSupported("http://host.com/dir.v2/file"));
    EXPECT_FALSE(IsAudioFormatSupported(nullptr));
    EXPECT_EQ(AudioTypeFromExtension("xm"), 21);
    EXPECT_EQ(AudioTypeFromExtension("s3m"), 17);
    EXPECT_EQ(AudioTypeFromExtension("flac"), 0);
}
