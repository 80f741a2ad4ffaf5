#pragma once

// Sound files built in code for the tests of every layer that plays them: an MP3 encoded
// from samples, MPEG layer II frames of silence, and small tracker modules (MOD and XM)
// that play one looped note for about a second.
#include <cstdint>
#include <vector>

#include "Platform/FMOD/SoundDecoding.h"

namespace sound_fixtures
{
// A sine tone of level at frequency (Hz) for the number of frames.
FMOD::DecodedAudio Tone(int channels, int rate, size_t frames, float hertz = 440.0f, float level = 0.5f);
// The samples as a constant-bit-rate MP3 (no tag frame).
std::vector<uint8_t> EncodeMp3(const FMOD::DecodedAudio& audio, int kilobits = 128);
// MPEG-1 layer II frames of silence, mono, 44.1 kHz, 128 kbit/s: 1152 frames each.
std::vector<uint8_t> SilentMp2(int frames);
// Four channels, one sample (a looped square wave), one pattern of eight rows: the note on
// the first row, a pattern break on the last.
std::vector<uint8_t> SquareWaveMod();
// The same song as an XM: two channels, one instrument with one looped sample.
std::vector<uint8_t> SquareWaveXm();
} // namespace sound_fixtures
