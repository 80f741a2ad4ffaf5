#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decoding of the sound data the kit accepts: RIFF WAVE files holding integer PCM (8, 16,
// 24 or 32 bits) or 32-bit float samples, and Ogg Vorbis streams. The bytes come from
// player data or downloads: every size and count is checked against what is there.
namespace FMOD
{
struct DecodedAudio
{
    int channels = 0;
    int frequency = 0;
    // Interleaved samples, frames x channels.
    std::vector<float> samples;

    size_t FrameCount() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// The most channels and the frequency range a sound may have.
constexpr int kMaxDecodedChannels = 8;
constexpr int kMinDecodedFrequency = 1000;
constexpr int kMaxDecodedFrequency = 384000;

// Which format the bytes start with: FMOD_SOUND_TYPE_WAV, FMOD_SOUND_TYPE_OGGVORBIS or
// FMOD_SOUND_TYPE_UNKNOWN.
int DetectSoundType(const uint8_t* data, size_t size);

// FMOD_OK with out filled, FMOD_ERR_FORMAT for data that is not (or not valid) WAV or
// Ogg Vorbis. maxFrames bounds what is decoded (a claim beyond the bytes is never trusted).
int DecodeWav(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);
// The frames from firstFrame on (at most maxFrames) of a WAV file that may still be arriving:
// the header must be there; frames not yet there are not decoded. claimedFrames (when given)
// gets the frame count the data chunk claims: untrusted, only a hint of when it is complete.
int DecodeWavFrames(const uint8_t* data, size_t size, DecodedAudio& out, size_t firstFrame, size_t maxFrames,
                    size_t* claimedFrames);
int DecodeOggVorbis(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);
int DecodeSound(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);

// A 16-bit PCM WAV file image of the samples (tests and the WAV writer's header).
std::vector<uint8_t> EncodeWav16(const DecodedAudio& audio);
void WriteWavHeader(uint8_t header[44], int channels, int frequency, uint32_t dataBytes);
} // namespace FMOD
