#include "Platform/FMOD/Tests/Fuzz/MpegAudioFuzzTarget.h"

#include <cmath>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"

namespace
{
// Work per input: frames decoded.
constexpr size_t kMaxMpegFuzzFrames = 1u << 18;

bool Sane(const FMOD::DecodedAudio& audio, size_t maxFrames)
{
    if (audio.channels < 1 || audio.channels > FMOD::kMaxDecodedChannels || audio.frequency < FMOD::kMinDecodedFrequency ||
        audio.frequency > FMOD::kMaxDecodedFrequency || audio.samples.size() % static_cast<size_t>(audio.channels) != 0 ||
        audio.FrameCount() > maxFrames)
        return false;
    for (float v : audio.samples)
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace

void MpegAudioFuzzInitialize() {}

int MpegAudioFuzzOneInput(const uint8_t* data, size_t size)
{
    FMOD::DecodedAudio whole;
    const int result = FMOD::DecodeSound(data, size, whole, kMaxMpegFuzzFrames, FMOD_SOUND_TYPE_MPEG);
    if (result == FMOD_OK && !Sane(whole, kMaxMpegFuzzFrames))
        return 1;
    // As a stream: the frames of each longer prefix continue those of the shorter.
    size_t frames = 0;
    for (size_t part = 1; part <= 3; ++part)
    {
        const size_t arrived = size * part / 3;
        FMOD::DecodedAudio more;
        size_t claimed = 0;
        if (FMOD::DecodeArrivedFrames(data, arrived, FMOD_SOUND_TYPE_MPEG, more, frames, kMaxMpegFuzzFrames - frames,
                                      &claimed) != FMOD_OK)
            continue;
        if (!Sane(more, kMaxMpegFuzzFrames) || claimed != 0)
            return 1;
        frames += more.FrameCount();
        if (frames > kMaxMpegFuzzFrames)
            return 1;
    }
    return 0;
}
