/*
 * Renders one input as a tracker module and returns 1 if the audio breaks its layout, frame bound
 * or sample range; input that fails to decode returns 0.
 */
#include "Platform/FMOD/Tests/Fuzz/TrackerModuleFuzzTarget.h"

#include <cmath>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"

namespace
{
// Work per input: frames rendered (three seconds).
constexpr size_t kMaxTrackerFuzzFrames = 3 * 44100;
} // namespace

void TrackerModuleFuzzInitialize() {}

int TrackerModuleFuzzOneInput(const uint8_t* data, size_t size)
{
    static const int kTypes[] = {FMOD_SOUND_TYPE_IT, FMOD_SOUND_TYPE_XM, FMOD_SOUND_TYPE_S3M, FMOD_SOUND_TYPE_MOD};
    // A first byte of 6 suggests S3M (6 % 4 = 2). Empty input has no byte to read, hence the fixed
    // choice.
    const int suggested = size > 0 ? kTypes[data[0] % 4] : FMOD_SOUND_TYPE_MOD;
    FMOD::DecodedAudio audio;
    if (FMOD::DecodeSound(data, size, audio, kMaxTrackerFuzzFrames, suggested) != FMOD_OK)
        return 0;
    if (audio.channels < 1 || audio.channels > FMOD::kMaxDecodedChannels ||
        audio.samples.size() % static_cast<size_t>(audio.channels) != 0 || audio.FrameCount() > kMaxTrackerFuzzFrames)
        return 1;
    // Rendered samples must also stay within full scale, not just be finite.
    for (float v : audio.samples)
        if (!std::isfinite(v) || v < -1.0f || v > 1.0f)
            return 1;
    return 0;
}
