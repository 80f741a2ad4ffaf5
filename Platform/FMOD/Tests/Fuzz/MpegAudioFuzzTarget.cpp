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
    // As a stream arriving in three parts, fed to one decoder: no more frames than the
    // bound, each part's of the stream's layout.
    FMOD::MpegStreamDecoder decoder;
    FMOD::DecodedAudio arrived;
    size_t fed = 0;
    for (size_t part = 1; part <= 3; ++part)
    {
        const size_t until = size * part / 3;
        const int status = decoder.Feed(data + fed, until - fed, arrived, kMaxMpegFuzzFrames - arrived.FrameCount());
        fed = until;
        if (status != FMOD_OK)
            break;
    }
    if (!arrived.samples.empty() && !Sane(arrived, kMaxMpegFuzzFrames))
        return 1;
    // What arrived whole and in parts is the same stream: as many frames when neither hit
    // the bound.
    const int type = FMOD::DetectSoundType(data, size);
    const bool wholeWasMpeg = type == FMOD_SOUND_TYPE_MPEG || type == FMOD_SOUND_TYPE_UNKNOWN;
    if (wholeWasMpeg && result == FMOD_OK && whole.FrameCount() < kMaxMpegFuzzFrames &&
        arrived.FrameCount() < kMaxMpegFuzzFrames &&
        arrived.channels == whole.channels && arrived.FrameCount() != whole.FrameCount())
        return 1;
    // The stateless form for a prefix and the rest.
    FMOD::DecodedAudio first, rest;
    size_t claimed = 0;
    if (FMOD::DecodeArrivedFrames(data, size / 2, FMOD_SOUND_TYPE_MPEG, first, 0, kMaxMpegFuzzFrames, &claimed) ==
            FMOD_OK &&
        (!Sane(first, kMaxMpegFuzzFrames) || claimed != 0))
        return 1;
    return 0;
}
