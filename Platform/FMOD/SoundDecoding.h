#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decoding of the sound data the kit accepts: RIFF WAVE files holding integer PCM (8, 16,
// 24 or 32 bits) or 32-bit float samples, Ogg Vorbis streams, MPEG audio (layers I to III,
// through libmpg123) and tracker modules (IT, XM, S3M, MOD, rendered through libopenmpt).
// The bytes come from player data or downloads: every size and count is checked against
// what is there.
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

// Tracker modules are rendered at this rate, in stereo, for at most this long: a module of
// a few bytes can describe hours of song.
constexpr int kTrackerRenderFrequency = 44100;
constexpr int kMaxTrackerSeconds = 600;

// Which format the bytes hold: FMOD_SOUND_TYPE_WAV, FMOD_SOUND_TYPE_OGGVORBIS,
// FMOD_SOUND_TYPE_MPEG (an ID3 tag or an MPEG audio frame header first),
// FMOD_SOUND_TYPE_IT, FMOD_SOUND_TYPE_XM, FMOD_SOUND_TYPE_S3M, FMOD_SOUND_TYPE_MOD (their
// signatures) or FMOD_SOUND_TYPE_UNKNOWN.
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
// MPEG audio: every whole frame there is (a stream still arriving decodes to the frames that
// have arrived); FMOD_ERR_FORMAT when no frame decodes.
int DecodeMpeg(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);
// An MPEG stream decoded as its bytes arrive: each Feed hands the decoder only what came
// since the last one and appends the whole frames that completes, so a long download is
// decoded once, not again at every arrival. The layout is the first frame's; a stream that
// changes it ends there.
class MpegStreamDecoder
{
public:
    MpegStreamDecoder();
    ~MpegStreamDecoder();
    MpegStreamDecoder(const MpegStreamDecoder&) = delete;
    MpegStreamDecoder& operator=(const MpegStreamDecoder&) = delete;

    // FMOD_OK with the new frames (at most maxFrames, of the stream's layout) appended to
    // out.samples; FMOD_ERR_FORMAT once the stream ended (a changed layout, a decoder error,
    // a layout the kit does not take); FMOD_ERR_MEMORY without a decoder.
    int Feed(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);
    int GetChannels() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }

private:
    void* m_Handle = nullptr;
    int m_Channels = 0;
    int m_Frequency = 0;
    bool m_Ended = false;
};

// The frames from firstFrame on (at most maxFrames) of a sound still arriving, for the types
// that grow by appending (WAV and MPEG); claimedFrames as for DecodeWavFrames (0 for MPEG,
// which claims nothing). FMOD_ERR_FORMAT for other types.
int DecodeArrivedFrames(const uint8_t* data, size_t size, int type, DecodedAudio& out, size_t firstFrame,
                        size_t maxFrames, size_t* claimedFrames);
// A tracker module rendered once through (no repeats), at most kMaxTrackerSeconds.
int DecodeTracker(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames);
// By the detected type; when the bytes show no known signature, by the type the caller
// suggests (MPEG data may start with junk, old modules carry no signature).
int DecodeSound(const uint8_t* data, size_t size, DecodedAudio& out, size_t maxFrames,
                int suggestedType = 0);

// A 16-bit PCM WAV file image of the samples (tests and the WAV writer's header).
std::vector<uint8_t> EncodeWav16(const DecodedAudio& audio);
void WriteWavHeader(uint8_t header[44], int channels, int frequency, uint32_t dataBytes);
} // namespace FMOD
