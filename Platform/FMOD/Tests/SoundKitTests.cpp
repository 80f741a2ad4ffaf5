/*
 * These tests build small sounds in memory, as WAV, Ogg Vorbis, MPEG and tracker images, and check
 * what the decoders and the sound system make of them. The decoding tests hand bytes straight to
 * the decode functions and compare formats, frame counts and signal power. The playback tests load
 * a MemoryFile through file callbacks into a ManualSystem, whose mixBlock calls advance time one
 * block at a time, so results can be stated in exact ticks. The manual mixing switch and gEnded
 * are shared across tests, so they have to be set or cleared around each use. The last two tests
 * run encoded seeds and mutated copies of them through the fuzz entries.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"
#include "Platform/FMOD/TestSupport/SoundFixtures.h"
#include "Platform/FMOD/Tests/Fuzz/MpegAudioFuzzTarget.h"
#include "Platform/FMOD/Tests/Fuzz/SoundFileFuzzTarget.h"
#include "Platform/FMOD/Tests/Fuzz/TrackerModuleFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace FMOD;

namespace
{
// Makes interleaved samples of a sine that advances 0.05 radians per frame, about 126 frames a
// cycle whatever the frequency given. Each channel starts one radian after the one before it, so
// swapped or merged channels would give different samples.
DecodedAudio Tone(int channels, int frequency, size_t frames, float level = 0.5f)
{
    DecodedAudio audio;
    audio.channels = channels;
    audio.frequency = frequency;
    audio.samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            audio.samples[f * channels + c] = level * std::sin(0.05f * static_cast<float>(f) + c);
    return audio;
}

// A WAV image with the given sample layout, written byte by byte.
std::vector<uint8_t> Wav(uint16_t format, int channels, int frequency, int bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes(44);
    // The header call takes no format code or bit depth, so those fields are patched afterwards,
    // along with the block align that depends on them. The data size it writes at bytes 40 to 43
    // stays as it is.
    WriteWavHeader(bytes.data(), channels, frequency, static_cast<uint32_t>(data.size()));
    bytes[20] = static_cast<uint8_t>(format);
    bytes[21] = 0;
    // Bytes per frame: one channel of 24 bits gives 1 * 24 / 8 = 3, two channels of 16 bits give
    // 4.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    bytes[32] = static_cast<uint8_t>(align);
    bytes[33] = static_cast<uint8_t>(align >> 8);
    bytes[34] = static_cast<uint8_t>(bits);
    bytes[35] = 0;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Encodes in the order libvorbis requires: set up, three header packets, samples, end mark, then
// blocks turned into packets and packets into Ogg pages. The result is a complete single-stream
// file held in memory.
std::vector<uint8_t> EncodeOgg(const DecodedAudio& audio)
{
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, audio.channels, audio.frequency, 0.4f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The serial number only has to tell logical streams apart, and there is just one here, so a
    // fixed value does and keeps the output repeatable.
    ogg_stream_init(&stream, 7);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    std::vector<uint8_t> bytes;
    ogg_page page;
    // Moves finished pages from the stream into bytes. With flush set, a page is forced out even
    // when it is not full; otherwise only pages libogg considers ready are taken. The page points
    // into the stream's own memory, so it is copied before the next call on the stream.
    auto drain = [&](bool flush) {
        while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0)
        {
            bytes.insert(bytes.end(), page.header, page.header + page.header_len);
            bytes.insert(bytes.end(), page.body, page.body + page.body_len);
        }
    };
    // Vorbis requires the first audio packet to start on a new page, so the headers are flushed
    // out before any audio is put in.
    drain(true);
    const size_t frames = audio.FrameCount();
    // The whole sound goes into one analysis buffer. libvorbis wants one array per channel, so the
    // loop below takes the interleaved samples apart.
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < audio.channels; ++c)
            buffer[c][f] = audio.samples[f * audio.channels + c];
    vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
    // Writing zero frames marks the end of the stream. It has to follow the real samples, and
    // without it the last blocks would not come out and the stream would have no end marker.
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        vorbis_analysis(&block, nullptr);
        // Packets are taken through the bitrate layer rather than from vorbis_analysis itself,
        // which is why that call gets a null packet. One block may leave several packets, or none,
        // to flush.
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet))
        {
            ogg_stream_packetin(&stream, &packet);
            drain(false);
        }
    }
    // Forces out the last page, which may be partly filled and would otherwise be lost.
    drain(true);
    ogg_stream_clear(&stream);
    // Tear-down runs against the set-up order: the block refers to the DSP state and the DSP state
    // to the info, so the info goes last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// A file the kit reads through the engine-style callbacks.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

FMOD_RESULT OpenMemory(const char* name, int, unsigned int* size, void** handle, void**)
{
    // The name is not text but the address of a MemoryFile, put there by ManualSystem::Load. The
    // same pointer becomes the handle for the read and seek callbacks, so the object must stay
    // alive while it is being read.
    MemoryFile* file = reinterpret_cast<MemoryFile*>(const_cast<char*>(name));
    *size = static_cast<unsigned int>(file->bytes.size());
    *handle = file;
    // Rewinding here lets one MemoryFile be opened more than once, each time from its start.
    file->position = 0;
    return FMOD_OK;
}
FMOD_RESULT CloseMemory(void*, void*)
{
    // There is nothing to free, since the test owns the MemoryFile. The handle is left untouched:
    // tests declare the file after the system, so the file is already destroyed when the system is
    // released.
    return FMOD_OK;
}
FMOD_RESULT ReadMemory(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    // Reads stop at the end of the data. With 30 bytes left, a request for 100 copies 30, reports
    // 30 and returns the end-of-file code; a request for exactly 30 returns FMOD_OK.
    const size_t n = std::min<size_t>(bytes, file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    *read = static_cast<unsigned int>(n);
    return n < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT SeekMemory(void* handle, unsigned int position, void*)
{
    static_cast<MemoryFile*>(handle)->position = position;
    return FMOD_OK;
}

// A system that mixes only when asked, over memory files.
struct ManualSystem
{
    System* system = nullptr;
    explicit ManualSystem(unsigned int block = 256, int softwareChannels = 64)
    {
        // Set before the system is created, so that it is in force from the start and blocks are
        // mixed only by the tests' own mixBlock calls.
        SetManualMixing(true);
        EXPECT_EQ(FMOD_System_Create(&system), FMOD_OK);
        // Buffer size and software channel count are settings FMOD takes before init, so these two
        // calls cannot move below it.
        EXPECT_EQ(system->setDSPBufferSize(block, 4), FMOD_OK);
        EXPECT_EQ(system->setSoftwareChannels(softwareChannels), FMOD_OK);
        EXPECT_EQ(system->init(32, 0, nullptr), FMOD_OK);
        system->setFileSystem(&OpenMemory, &CloseMemory, &ReadMemory, &SeekMemory, nullptr, nullptr, -1);
    }
    ~ManualSystem()
    {
        // The system is released while manual mixing is still on; only then is the switch put back
        // for tests that follow.
        system->release();
        SetManualMixing(false);
    }
    Sound* Load(MemoryFile& file, FMOD_MODE mode = FMOD_LOOP_OFF)
    {
        // Stays null if createSound fails. EXPECT_EQ records the failure without stopping the
        // test, so the caller would go on with that null.
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(&file), mode, nullptr, &sound), FMOD_OK);
        return sound;
    }
};

// User data numbers of ended channels, in the order their callbacks came. It outlives a single
// test, so a test clears it before counting.
std::vector<int> gEnded;
FMOD_RESULT RecordEnd(Channel* channel, int type, void*, void*)
{
    // The test stores a small number in the channel's user data pointer, which tells channels
    // apart without any allocation. Callbacks of other types are accepted but not recorded.
    void* data = nullptr;
    channel->getUserData(&data);
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
        gEnded.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
    return FMOD_OK;
}
} // namespace

TEST(SoundDecoding, WavSampleLayoutsDecodeToFloats)
{
    struct Case
    {
        uint16_t format;
        int bits;
        std::vector<uint8_t> data;
        float expected;
    };
    const float half = 0.5f;
    std::vector<uint8_t> floatBytes(4);
    std::memcpy(floatBytes.data(), &half, 4);
    // One sample per layout, little-endian. 8-bit WAV is unsigned around 128, so 192 gives (192 -
    // 128) / 128 = 0.5. The others are signed: 0x4000 / 32768 = 0.5, and 0x8000 is the lowest
    // 16-bit value, -1.0. Format 3 holds floats, which pass through unchanged.
    const Case cases[] = {
        {1, 8, {192}, 0.5f},
        {1, 16, {0x00, 0x40}, 0.5f},
        {1, 16, {0x00, 0x80}, -1.0f},
        {1, 24, {0x00, 0x00, 0x40}, 0.5f},
        {1, 32, {0x00, 0x00, 0x00, 0x40}, 0.5f},
        {3, 32, floatBytes, 0.5f},
    };
    for (const Case& c : cases)
    {
        DecodedAudio audio;
        // The temporary image lives until the end of this full expression, so the pointer taken
        // from it is valid throughout the decode.
        ASSERT_EQ(DecodeWav(Wav(c.format, 1, 22050, c.bits, c.data).data(), 44 + c.data.size(), audio, 100), FMOD_OK)
            << c.bits;
        EXPECT_EQ(audio.channels, 1);
        EXPECT_EQ(audio.frequency, 22050);
        ASSERT_EQ(audio.samples.size(), 1u);
        EXPECT_FLOAT_EQ(audio.samples[0], c.expected) << c.bits;
    }
}

TEST(SoundDecoding, MalformedWavIsRefusedAndClaimsAreNotTrusted)
{
    const std::vector<uint8_t> good = EncodeWav16(Tone(2, 44100, 100));
    DecodedAudio audio;
    // A data chunk claiming far more than the file holds yields what is there.
    std::vector<uint8_t> claims = good;
    // Bytes 40 to 43 are the data chunk's size field. It now claims 0xffffffff bytes while the
    // file holds 400, which is 100 stereo frames of 4 bytes.
    claims[40] = claims[41] = claims[42] = claims[43] = 0xff;
    ASSERT_EQ(DecodeWav(claims.data(), claims.size(), audio, 1u << 20), FMOD_OK);
    EXPECT_EQ(audio.FrameCount(), 100u);
    // The frame bound holds.
    ASSERT_EQ(DecodeWav(good.data(), good.size(), audio, 10), FMOD_OK);
    EXPECT_EQ(audio.FrameCount(), 10u);

    struct Breakage
    {
        size_t offset;
        uint8_t value;
        const char* what;
    };
    // Each entry overwrites one byte of the good header: channels at 22, rate at 24, bits at 34,
    // format code at 20, block align at 32 and the format chunk's name at 12.
    const Breakage breakages[] = {
        {22, 0, "no channels"},       {22, 9, "nine channels"}, {24, 0, "zero rate"},
        {34, 12, "12-bit samples"},   {20, 2, "compressed"},    {32, 3, "block align off"},
        {12, 'x', "no format chunk"},
    };
    for (const Breakage& b : breakages)
    {
        std::vector<uint8_t> bytes = good;
        bytes[b.offset] = b.value;
        // The rate takes four bytes. 44100 is 0xAC44, so clearing only the low byte would leave
        // 44032, still a usable rate; the other three must go too.
        if (b.offset == 24)
            bytes[25] = bytes[26] = bytes[27] = 0;
        EXPECT_EQ(DecodeWav(bytes.data(), bytes.size(), audio, 1000), FMOD_ERR_FORMAT) << b.what;
    }
    // The cuts leave nothing, part of the RIFF header, the start of the format chunk, and a whole
    // format chunk (12 + 8 + 16 = 36 bytes) with no data chunk after it.
    for (size_t cut : {0u, 11u, 20u, 36u})
        EXPECT_EQ(DecodeSound(good.data(), cut, audio, 1000), FMOD_ERR_FORMAT) << cut;
}

TEST(SoundDecoding, OggVorbisDecodesItsFramesAndRefusesGarbage)
{
    const DecodedAudio tone = Tone(2, 44100, 8000);
    const std::vector<uint8_t> ogg = EncodeOgg(tone);
    ASSERT_EQ(DetectSoundType(ogg.data(), ogg.size()), FMOD_SOUND_TYPE_OGGVORBIS);
    DecodedAudio audio;
    ASSERT_EQ(DecodeSound(ogg.data(), ogg.size(), audio, 1u << 20), FMOD_OK);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 44100);
    EXPECT_EQ(audio.FrameCount(), 8000u);
    // Lossy, but the tone is there.
    float energy = 0.0f;
    for (float v : audio.samples)
        energy += v * v;
    // A sine of amplitude 0.5 has a mean square of 0.125, so this bound leaves room for coding
    // loss but fails on silence.
    EXPECT_GT(energy / audio.samples.size(), 0.05f);

    // Forty bytes keep the OggS signature but end inside the first page, so the type is recognised
    // and the refusal has to come from decoding.
    std::vector<uint8_t> garbage(ogg.begin(), ogg.begin() + 40);
    EXPECT_EQ(DecodeSound(garbage.data(), garbage.size(), audio, 1000), FMOD_ERR_FORMAT);
}

namespace
{
// Average power over interleaved samples. The start is a sample index, not a frame index, so
// callers multiply by the channel count. A start at or past the end gives 0 instead of a division
// by zero.
float MeanSquare(const DecodedAudio& audio, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < audio.samples.size(); ++i)
        sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
    return audio.samples.size() > from ? static_cast<float>(sum / static_cast<double>(audio.samples.size() - from)) : 0.0f;
}
} // namespace

TEST(SoundDecoding, EveryDownloadFormatIsKnownByItsFirstBytes)
{
    // An ID3v2 header whose last four bytes give a tag size of zero, so the MP3 follows directly
    // at byte 10.
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> mp3 = sound_fixtures::EncodeMp3(sound_fixtures::Tone(1, 44100, 4410));
    id3.insert(id3.end(), mp3.begin(), mp3.end());
    // The S3M signature sits at offset 44, so 48 bytes are just enough to hold it. The bad sync
    // has its sync bits set but layer bits of 00, a reserved value in MPEG audio.
    std::vector<uint8_t> s3m(48, 0), it = {'I', 'M', 'P', 'M', 0, 0}, badSync = {0xFF, 0xF0, 0x00, 0x00};
    std::memcpy(s3m.data() + 44, "SCRM", 4);
    std::vector<uint8_t> noTag = sound_fixtures::SquareWaveMod();
    std::memcpy(noTag.data() + 1080, "NOPE", 4);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int type;
    } cases[] = {
        {"an MP3", mp3, FMOD_SOUND_TYPE_MPEG},
        {"an MP3 after its tag", id3, FMOD_SOUND_TYPE_MPEG},
        {"an MP2", sound_fixtures::SilentMp2(2), FMOD_SOUND_TYPE_MPEG},
        {"an XM", sound_fixtures::SquareWaveXm(), FMOD_SOUND_TYPE_XM},
        {"a MOD", sound_fixtures::SquareWaveMod(), FMOD_SOUND_TYPE_MOD},
        {"an IT", it, FMOD_SOUND_TYPE_IT},
        {"an S3M", s3m, FMOD_SOUND_TYPE_S3M},
        {"a MOD without its channel tag", noTag, FMOD_SOUND_TYPE_UNKNOWN},
        {"a sync without a layer", badSync, FMOD_SOUND_TYPE_UNKNOWN},
        {"nothing", {}, FMOD_SOUND_TYPE_UNKNOWN},
    };
    // The empty case may pass a null pointer with a size of zero, and detection must still answer
    // unknown.
    for (const auto& c : cases)
        EXPECT_EQ(DetectSoundType(c.bytes.data(), c.bytes.size()), c.type) << c.what;
}

TEST(SoundDecoding, MpegAudioDecodesItsFramesWholeAndWhileItArrives)
{
    const DecodedAudio tone = sound_fixtures::Tone(2, 44100, 22050, 440.0f, 0.5f);
    const std::vector<uint8_t> mp3 = sound_fixtures::EncodeMp3(tone);
    ASSERT_GT(mp3.size(), 1000u);
    DecodedAudio audio;
    ASSERT_EQ(DecodeSound(mp3.data(), mp3.size(), audio, 1u << 20), FMOD_OK);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 44100);
    // The encoder's delay and last frame's padding come with it: whole frames of 1152.
    EXPECT_GE(audio.FrameCount(), tone.FrameCount());
    EXPECT_LT(audio.FrameCount(), tone.FrameCount() + 3 * 1152);
    // The first four MPEG frames, 4 * 1152 * 2 = 9216 samples, are left out so the encoder's quiet
    // start does not lower the average. A 0.5 sine then gives 0.5 * 0.5 / 2 = 0.125.
    EXPECT_NEAR(MeanSquare(audio, 4 * 1152 * 2), 0.125f, 0.02f) << "the tone's power";
    // Bounded by the frame count asked for.
    DecodedAudio some;
    // 1000 is less than one 1152-sample frame, so the limit has to cut within a frame.
    ASSERT_EQ(DecodeMpeg(mp3.data(), mp3.size(), some, 1000), FMOD_OK);
    EXPECT_EQ(some.FrameCount(), 1000u);

    // Arriving in two parts: the frames of the second continue those of the first, and
    // together they are the whole stream's.
    DecodedAudio first, rest;
    // Starts at a value that is not the expected one, so reading 0 afterwards proves the call
    // wrote it.
    size_t claimed = 99;
    ASSERT_EQ(DecodeArrivedFrames(mp3.data(), mp3.size() / 2, FMOD_SOUND_TYPE_MPEG, first, 0, 1u << 20, &claimed), FMOD_OK);
    EXPECT_EQ(claimed, 0u) << "MPEG claims no length";
    EXPECT_LT(first.FrameCount(), audio.FrameCount());
    // The second call gets the stream from its beginning again, along with the number of frames
    // already delivered, and returns only those after them.
    ASSERT_EQ(DecodeArrivedFrames(mp3.data(), mp3.size(), FMOD_SOUND_TYPE_MPEG, rest, first.FrameCount(), 1u << 20,
                                  &claimed),
              FMOD_OK);
    ASSERT_EQ(first.FrameCount() + rest.FrameCount(), audio.FrameCount());
    // Samples are compared at a stride of 997; being odd, it alternates between the left and right
    // channel.
    for (size_t i = 0; i < first.samples.size(); i += 997)
        EXPECT_EQ(first.samples[i], audio.samples[i]) << i;
    for (size_t i = 0; i < rest.samples.size(); i += 997)
        EXPECT_EQ(rest.samples[i], audio.samples[first.samples.size() + i]) << i;

    // One decoder fed the bytes as they come, in uneven pieces, gives the same frames.
    MpegStreamDecoder decoder;
    DecodedAudio fed;
    // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 1281 and so on, staying between 1 and 1999, so
    // frame headers and bodies get split at varied places. The position moves by the old piece
    // before the next size is worked out, and the last piece is clamped to what remains.
    for (size_t at = 0, piece = 1; at < mp3.size(); at += piece, piece = piece * 3 % 1999 + 1)
        ASSERT_EQ(decoder.Feed(mp3.data() + at, std::min(piece, mp3.size() - at), fed, 1u << 20), FMOD_OK) << at;
    EXPECT_EQ(decoder.GetChannels(), 2);
    EXPECT_EQ(decoder.GetFrequency(), 44100);
    ASSERT_EQ(fed.FrameCount(), audio.FrameCount());
    EXPECT_TRUE(fed.samples == audio.samples);

    // Layer II: mono frames of silence, 1152 each.
    const std::vector<uint8_t> mp2 = sound_fixtures::SilentMp2(20);
    ASSERT_EQ(DecodeSound(mp2.data(), mp2.size(), audio, 1u << 20), FMOD_OK);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.frequency, 44100);
    EXPECT_EQ(audio.FrameCount(), 20u * 1152u);
    EXPECT_EQ(MeanSquare(audio), 0.0f);

    // Junk before the first frame is skipped when the caller says it is MPEG; junk alone
    // is no sound.
    std::vector<uint8_t> junk(300, 0x11);
    EXPECT_EQ(DecodeSound(junk.data(), junk.size(), audio, 1000, FMOD_SOUND_TYPE_MPEG), FMOD_ERR_FORMAT);
    junk.insert(junk.end(), mp3.begin(), mp3.end());
    EXPECT_EQ(DecodeSound(junk.data(), junk.size(), audio, 1u << 20), FMOD_ERR_FORMAT) << "no signature: unknown";
    ASSERT_EQ(DecodeSound(junk.data(), junk.size(), audio, 1u << 20, FMOD_SOUND_TYPE_MPEG), FMOD_OK);
    EXPECT_GE(audio.FrameCount(), tone.FrameCount());
}

TEST(SoundDecoding, TrackerModulesRenderOnceThroughInStereo)
{
    for (const auto& [what, module] : {std::pair{"MOD", sound_fixtures::SquareWaveMod()},
                                       std::pair{"XM", sound_fixtures::SquareWaveXm()}})
    {
        SCOPED_TRACE(what);
        DecodedAudio audio;
        ASSERT_EQ(DecodeSound(module.data(), module.size(), audio, 1u << 22), FMOD_OK);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.frequency, kTrackerRenderFrequency);
        // Eight rows of six ticks at 125 beats a minute: 0.96 s, played once (the renderer
        // lets the last note ring out a little after).
        const double seconds = static_cast<double>(audio.FrameCount()) / kTrackerRenderFrequency;
        EXPECT_GE(seconds, 0.96);
        EXPECT_LT(seconds, 1.2);
        EXPECT_GT(MeanSquare(audio), 0.001f) << "the note sounds";
        for (float v : audio.samples)
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
        DecodedAudio some;
        ASSERT_EQ(DecodeTracker(module.data(), module.size(), some, 5000), FMOD_OK);
        EXPECT_EQ(some.FrameCount(), 5000u);
        // Cut short, the module is refused.
        EXPECT_EQ(DecodeSound(module.data(), 60, audio, 1u << 20), FMOD_ERR_FORMAT);
    }
}

TEST(SoundKit, PlayedSoundReachesTheOutputAndEndsThroughItsCallback)
{
    ManualSystem kit(256);
    MemoryFile file{EncodeWav16(Tone(1, 48000, 600))};
    Sound* sound = kit.Load(file);
    unsigned int length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, 600u);

    Channel* channel = nullptr;
    ASSERT_EQ(kit.system->playSound(0, sound, true, &channel), FMOD_OK);
    channel->setUserData(reinterpret_cast<void*>(intptr_t{7}));
    channel->setCallback(&RecordEnd);
    kit.system->mixBlock();
    EXPECT_EQ(kit.system->getOutputStatistics().audibleSamples, 0u) << "paused channels stay silent";
    channel->setPaused(false);
    gEnded.clear();
    for (int i = 0; i < 4; ++i)
        kit.system->mixBlock();
    EXPECT_GT(kit.system->getOutputStatistics().audibleSamples, 500u);
    EXPECT_TRUE(gEnded.empty()) << "ends arrive in update";
    kit.system->update();
    EXPECT_EQ(gEnded, std::vector<int>{7});
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE) << "an ended channel's handle is refused";
    unsigned int hi = 0, lo = 0;
    kit.system->getDSPClock(&hi, &lo);
    EXPECT_EQ(lo, 5u * 256u);
}

TEST(SoundKit, StartDelayGroupsAndChainShapeTheMix)
{
    ManualSystem kit(256);
    MemoryFile file{EncodeWav16(Tone(1, 48000, 4000))};
    Sound* sound = kit.Load(file, FMOD_LOOP_NORMAL);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(kit.system->createChannelGroup("G", &group), FMOD_OK);
    Channel* channel = nullptr;
    ASSERT_EQ(kit.system->playSound(0, sound, false, &channel), FMOD_OK);
    channel->setChannelGroup(group);
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 512);
    kit.system->mixBlock();
    kit.system->mixBlock();
    EXPECT_EQ(kit.system->getOutputStatistics().audibleSamples, 0u) << "nothing before the start tick";
    kit.system->mixBlock();
    EXPECT_GT(kit.system->getOutputStatistics().audibleSamples, 0u);

    // A muted group silences its channels; a DSP on the master sees every block.
    group->setMute(true);
    static int s_Blocks = 0;
    s_Blocks = 0;
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Counter");
    description.read = [](FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int channels) -> FMOD_RESULT {
        ++s_Blocks;
        std::memcpy(out, in, sizeof(float) * length * channels);
        return FMOD_OK;
    };
    DSP* dsp = nullptr;
    ASSERT_EQ(kit.system->createDSP(&description, &dsp), FMOD_OK);
    ChannelGroup* master = nullptr;
    kit.system->getMasterChannelGroup(&master);
    ASSERT_EQ(master->addDSP(dsp, 0), FMOD_OK);
    const uint64_t before = kit.system->getOutputStatistics().audibleSamples;
    kit.system->mixBlock();
    EXPECT_EQ(kit.system->getOutputStatistics().audibleSamples, before);
    EXPECT_EQ(s_Blocks, 1);
    dsp->setBypass(true);
    kit.system->mixBlock();
    EXPECT_EQ(s_Blocks, 1);
    // A group cannot become its own ancestor.
    EXPECT_EQ(group->addGroup(master), FMOD_ERR_INVALID_PARAM);
}

TEST(SoundKit, ChannelsBeyondTheSoftwareCountGoVirtualByPriority)
{
    ManualSystem kit(256, 1);
    MemoryFile file{EncodeWav16(Tone(1, 48000, 4000))};
    Sound* sound = kit.Load(file);
    Channel* low = nullptr;
    Channel* high = nullptr;
    kit.system->playSound(0, sound, false, &low);
    kit.system->playSound(0, sound, false, &high);
    low->setPriority(200);
    high->setPriority(10);
    kit.system->update();
    bool isVirtual = false;
    high->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    low->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    int playing = 0;
    kit.system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 2);
    EXPECT_EQ(kit.system->playSound(0, nullptr, false, &low), FMOD_ERR_INVALID_PARAM);
}

TEST(SoundKit, ErrorTextsAndUnknownCodes)
{
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND), "File not found.");
    EXPECT_STREQ(FMOD_ErrorString(96), "Unknown error.");
    EXPECT_STREQ(FMOD_ErrorString(-1), "Unknown error.");
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/SoundFile with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them.
TEST(SoundKit, SeedsAndMutationsThroughTheFuzzEntry)
{
    FuzzSeeds seeds("Platform/FMOD", "SoundFile");
    seeds.Add("mono16.wav", EncodeWav16(Tone(1, 22050, 300)));
    seeds.Add("stereo16.wav", EncodeWav16(Tone(2, 48000, 200)));
    seeds.Add("stereo.ogg", EncodeOgg(Tone(2, 22050, 2000)));
    SoundFileFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(SoundFileFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    std::mt19937 random(22);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, std::string("RIFFWAVEfmt dataOggS\0\1\2\xff", 24));
        EXPECT_EQ(SoundFileFuzzOneInput(input.data(), input.size()), 0);
    }
    SetManualMixing(false);
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Seeds of the MPEG and tracker entries, then bounded mutations of them.
TEST(SoundKit, DownloadFormatSeedsAndMutationsThroughTheirFuzzEntries)
{
    FuzzSeeds mpeg("Platform/FMOD", "MpegAudio");
    mpeg.Add("mono.mp3", sound_fixtures::EncodeMp3(sound_fixtures::Tone(1, 22050, 3000), 32));
    mpeg.Add("stereo.mp3", sound_fixtures::EncodeMp3(sound_fixtures::Tone(2, 44100, 2000), 64));
    mpeg.Add("silence.mp2", sound_fixtures::SilentMp2(3));
    FuzzSeeds tracker("Platform/FMOD", "TrackerModule");
    tracker.Add("square.mod", sound_fixtures::SquareWaveMod());
    tracker.Add("square.xm", sound_fixtures::SquareWaveXm());
    MpegAudioFuzzInitialize();
    TrackerModuleFuzzInitialize();
    for (const auto& seed : mpeg.Get())
        EXPECT_EQ(MpegAudioFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    for (const auto& seed : tracker.Get())
        EXPECT_EQ(TrackerModuleFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    std::mt19937 random(23);
    for (int round = 0; round < 100; ++round)
    {
        std::vector<uint8_t> input = mpeg.Get()[round % mpeg.Get().size()].second;
        MutateFuzzInput(input, random, std::string("ID3\xff\xfb\xfd\x80\0", 9));
        EXPECT_EQ(MpegAudioFuzzOneInput(input.data(), input.size()), 0);
        std::vector<uint8_t> module = tracker.Get()[round % tracker.Get().size()].second;
        MutateFuzzInput(module, random, std::string("M.K.Extended Module: \0\xff", 23));
        EXPECT_EQ(TrackerModuleFuzzOneInput(module.data(), module.size()), 0);
    }
    EXPECT_TRUE(mpeg.WriteIfAsked());
    EXPECT_TRUE(tracker.WriteIfAsked());
}
