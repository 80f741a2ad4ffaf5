/*
 * Builds complete little sound files in memory, either field by field or through LAME. The tracker
 * builders append their fields in file order using the text and little-endian helpers, so the
 * order of the calls is the file layout, and one byte more or less shifts everything behind it.
 * Both modules carry the same 32-byte wave, stored as plain values in the MOD and as differences
 * in the XM. The tone is made as float samples, which the MP3 encoder takes as its input.
 */
#include "Platform/FMOD/TestSupport/SoundFixtures.h"

#include <lame/lame.h>

#include <cmath>
#include <cstring>
#include <string>

namespace sound_fixtures
{
namespace
{
// Low byte first. Bits above the sixteenth are dropped by the casts, so 0x0104 goes out as 04 01.
void PutLE16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}
// Writes exactly width bytes: longer text is cut and shorter text is filled up with zeros, so
// later fields keep their offsets. Text that fills the width gets no terminator.
void PutText(std::vector<uint8_t>& out, const char* text, size_t width)
{
    const size_t length = std::min(std::strlen(text), width);
    out.insert(out.end(), text, text + length);
    out.insert(out.end(), width - length, 0);
}

// 32 signed bytes: half high, half low.
std::vector<int8_t> SquareWave()
{
    std::vector<int8_t> wave(32);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = i < 16 ? 96 : -96;
    return wave;
}
} // namespace

// Samples are interleaved and the channels of a frame share one value: in stereo, frame 3 sits at
// indices 6 and 7.
FMOD::DecodedAudio Tone(int channels, int rate, size_t frames, float hertz, float level)
{
    FMOD::DecodedAudio audio;
    audio.channels = channels;
    audio.frequency = rate;
    audio.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            audio.samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                level * std::sin(6.2831853f * hertz * static_cast<float>(f) / static_cast<float>(rate));
    return audio;
}

// Gives an empty vector when LAME refuses the settings. The encoder handle is closed on that path
// as well as at the end.
std::vector<uint8_t> EncodeMp3(const FMOD::DecodedAudio& audio, int kilobits)
{
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, audio.frequency);
    lame_set_out_samplerate(lame, audio.frequency);
    lame_set_num_channels(lame, audio.channels);
    lame_set_mode(lame, audio.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kilobits);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 0);
    std::vector<uint8_t> out;
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return out;
    }
    const int frames = static_cast<int>(audio.FrameCount());
    // LAME's worst case is 1.25 bytes a sample plus 7200; the rest is spare room. 1000 frames get
    // 1250 + 7200 + 16384 = 24834 bytes.
    std::vector<unsigned char> buffer(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    // The encoder takes samples at the scale of 16-bit integers.
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f)
    {
        left[static_cast<size_t>(f)] = audio.samples[static_cast<size_t>(f) * audio.channels] * 32767.0f;
        // For mono the right side repeats the left sample; an offset of 1 would read the next
        // frame, and run past the end on the last one.
        right[static_cast<size_t>(f)] =
            audio.samples[static_cast<size_t>(f) * audio.channels + (audio.channels > 1 ? 1 : 0)] * 32767.0f;
    }
    int written = lame_encode_buffer_float(lame, left.data(), right.data(), frames, buffer.data(),
                                           static_cast<int>(buffer.size()));
    if (written > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    // LAME holds samples back until it has enough for a frame, so the end of the sound comes out
    // only here. The buffer can be reused because the first call's bytes are already copied.
    written = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (written > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    lame_close(lame);
    return out;
}

// The frame length is 144 * 128000 / 44100 = 417.9, cut to 417 because no padding is flagged. A
// count of zero gives an empty vector.
std::vector<uint8_t> SilentMp2(int frames)
{
    // Sync, MPEG-1, layer II, no check word; 128 kbit/s, 44.1 kHz, no padding; mono. With
    // every bit allocation zero the rest of the 417 bytes is silence.
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i)
    {
        const uint8_t header[4] = {0xFF, 0xFD, 0x80, 0xC0};
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), 417 - 4, 0);
    }
    return out;
}

// Sizes: 20 for the title, 31 sample headers of 30, 2 + 128 + 4 of song data, 64 * 4 * 4 of
// pattern and 32 of wave, 2140 bytes in all. The 31 headers are a fixed part of the format, used
// or not.
std::vector<uint8_t> SquareWaveMod()
{
    const std::vector<int8_t> wave = SquareWave();
    std::vector<uint8_t> out;
    PutText(out, "square", 20);
    for (int s = 0; s < 31; ++s)
    {
        PutText(out, s == 0 ? "square wave" : "", 22);
        const uint16_t words = s == 0 ? static_cast<uint16_t>(wave.size() / 2) : 0;
        out.push_back(static_cast<uint8_t>(words >> 8)); // lengths are big-endian words
        out.push_back(static_cast<uint8_t>(words));
        out.push_back(0);                       // finetune
        out.push_back(s == 0 ? 64 : 0);         // volume
        out.push_back(0);                       // loop start
        out.push_back(0);
        out.push_back(0);                       // loop length: the whole wave
        // For the real sample this is 16 words, the full 32 bytes. The empty slots get one word,
        // the format's usual way to say there is no loop.
        out.push_back(s == 0 ? static_cast<uint8_t>(words) : 1);
    }
    out.push_back(1);   // song length
    out.push_back(127); // restart
    // The order table is all zeros, so readers that take the pattern count from its highest entry
    // find one pattern and look for the wave right behind it.
    out.insert(out.end(), 128, 0);
    PutText(out, "M.K.", 4);
    // A MOD pattern has 64 rows, so the rows behind the break are written too. Eight rows of 6
    // ticks at 20 ms play for 0.96 seconds.
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 4; ++channel)
        {
            uint8_t cell[4] = {0, 0, 0, 0};
            if (row == 0 && channel == 0)
            {
                const uint16_t period = 428; // C-2
                cell[0] = static_cast<uint8_t>(period >> 8); // sample 1: high nibble 0
                cell[1] = static_cast<uint8_t>(period);
                cell[2] = 0x10; // sample 1's low nibble, no effect
            }
            if (row == 7 && channel == 1)
                cell[2] = 0x0D; // pattern break: the song ends after eight rows
            out.insert(out.end(), cell, cell + 4);
        }
    for (int8_t v : wave)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> SquareWaveXm()
{
    const std::vector<int8_t> wave = SquareWave();
    std::vector<uint8_t> out;
    PutText(out, "Extended Module: ", 17);
    PutText(out, "square", 20);
    out.push_back(0x1A);
    PutText(out, "talvo tests", 20);
    PutLE16(out, 0x0104);
    // 276 = 4 for this field + 8 words of 2 bytes + the 256-byte order table.
    PutLE32(out, 276); // header size from here
    PutLE16(out, 1);   // song length
    PutLE16(out, 0);   // restart
    PutLE16(out, 2);   // channels
    PutLE16(out, 1);   // patterns
    PutLE16(out, 1);   // instruments
    PutLE16(out, 1);   // linear frequencies
    PutLE16(out, 6);   // tempo
    PutLE16(out, 125); // BPM
    out.insert(out.end(), 256, 0);
    // The pattern, unpacked: five bytes a channel a row.
    constexpr int kRows = 8;
    // The pattern header counts itself: 4 + 1 + 2 + 2 = 9. The data size below is 8 * 2 * 5 = 80.
    PutLE32(out, 9);
    out.push_back(0);
    PutLE16(out, kRows);
    PutLE16(out, kRows * 2 * 5);
    for (int row = 0; row < kRows; ++row)
        for (int channel = 0; channel < 2; ++channel)
        {
            // Note, instrument, volume, effect, parameter. A first byte with its high bit set
            // would announce a packed cell; 49 and 0 both leave it clear.
            uint8_t cell[5] = {0, 0, 0, 0, 0};
            if (row == 0 && channel == 0)
            {
                cell[0] = 49; // C-4
                cell[1] = 1;
            }
            out.insert(out.end(), cell, cell + 5);
        }
    // The instrument: 263 bytes of header, then its one sample's header and data.
    PutLE32(out, 263);
    PutText(out, "square", 22);
    out.push_back(0);
    PutLE16(out, 1);
    PutLE32(out, 40);
    // A zeroed note map sends every note to the first sample.
    out.insert(out.end(), 96 + 48 + 48, 0); // note map, envelopes
    out.insert(out.end(), 2 + 3 + 3 + 2 + 4, 0); // envelope counts and points, types, vibrato
    PutLE16(out, 0); // fade-out
    out.insert(out.end(), 22, 0);
    PutLE32(out, static_cast<uint32_t>(wave.size()));
    PutLE32(out, 0);
    PutLE32(out, static_cast<uint32_t>(wave.size()));
    out.push_back(64);  // volume
    out.push_back(0);   // finetune
    out.push_back(1);   // forward loop, 8-bit
    out.push_back(128); // panning
    out.push_back(0);   // relative note
    out.push_back(0);
    PutText(out, "square wave", 22);
    int8_t previous = 0;
    for (int8_t v : wave)
    {
        // XM stores each sample as the difference from the one before, modulo 256. The step from
        // 96 to -96 is -192, stored as 64; the reader's 96 + 64 = 160 wraps back to -96.
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(v - previous)));
        previous = v;
    }
    return out;
}
} // namespace sound_fixtures
