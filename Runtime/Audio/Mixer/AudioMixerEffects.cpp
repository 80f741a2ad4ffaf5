/*
 * Implements the mixer's built-in effects as callbacks over interleaved float blocks, together
 * with decibel, logarithm and power helpers. A definition ties a name and flags to its callbacks,
 * and each process callback works on what the effect's owner and side-chain buffer point to. Send
 * adds its signal to a side-chain buffer; Receive mixes such a buffer in, and Duck Volume measures
 * it to lower its own signal. Duck Volume allocates and frees its state in its own callbacks,
 * while fader and send use an owner set elsewhere and pass the input through without one. Volumes,
 * meters and envelopes live in that state, so they carry on from block to block.
 */
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Groups of four go through the vectors and the rest through the single-value overload: with count
// 10, entries 0 to 7 and then 8 and 9. Loads and stores are unaligned, so the arrays need no
// special alignment.
void AudioMixerDBToLinear(const float* dB, float* linear, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The scalar steps one for one (same roundings), so both give the same bits; the
    // compiler keeps the scalar form's selects as branches, hence the explicit vectors.
    const __m128 toExponent = _mm_set1_ps(3.3229959f);
    const __m128 twentieth = _mm_set1_ps(0.05f);
    // The bounds keep k + 127 within the 8 exponent bits: -127 gives 0, a scale of zero, and 128
    // gives 255, an infinite scale.
    const __m128 lowest = _mm_set1_ps(-127.0f);
    const __m128 highest = _mm_set1_ps(128.0f);
    const __m128 silence = _mm_set1_ps(-80.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 a = _mm_set1_ps(0.6822701f);
    const __m128 b = _mm_set1_ps(0.31772992f);
    const __m128i bias = _mm_set1_epi32(127);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps(dB + i);
        // The exponent of two for this level: -20 dB gives about -3.323, which the steps below
        // turn into floor -4, remainder 0.677, fraction 1.6075 and scale 0.0625, so about 0.1005.
        __m128 x = _mm_mul_ps(_mm_mul_ps(toExponent, v), twentieth);
        x = _mm_max_ps(x, lowest); // a NaN gives the lower bound
        x = _mm_min_ps(x, highest);
        __m128i k = _mm_cvttps_epi32(x);
        // The conversion truncates toward zero, so -3.323 becomes -3. Where that is above x the
        // comparison yields all ones, which is -1 as an integer, and the sum is -4.
        k = _mm_add_epi32(k, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(k), x))); // the floor
        const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(k));
        // a and b add up to 1, so the curve runs from 1 at f = 0 to 2 at f = 1 and meets the next
        // power of two without a jump.
        const __m128 fraction =
            _mm_add_ps(_mm_add_ps(one, _mm_mul_ps(a, f)), _mm_mul_ps(_mm_mul_ps(b, f), f));
        // Shifting the biased k into the exponent bits builds 2^k directly: -4 + 127 = 123 gives
        // 0.0625.
        const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, bias), 23));
        const __m128 value = _mm_mul_ps(fraction, scale);
        // The mask forces exact zero at -80 dB and below. A NaN input fails the comparison too and
        // comes out as zero.
        _mm_storeu_ps(linear + i, _mm_and_ps(value, _mm_cmpgt_ps(v, silence)));
    }
#endif
    for (; i < count; ++i)
        linear[i] = AudioMixerDBToLinear(dB[i]);
}

// Splits x into a power of two and a remainder m, then approximates log2(1 + m) with a cubic. For
// 3, e is 1 and m is 0.5, giving about 1.5852. The cubic is 0 at m = 0 and 1 at m = 1, so the
// pieces join.
float AudioMixerFastLog2(float x)
{
    // Written as a negation so that NaN takes this exit along with zero and negative values.
    if (!(x > 0.0f))
        return -128.0f;
    if (std::isinf(x))
        return 128.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xff) - 127);
    // The low 23 bits divided by 2^23 give m in the range from 0 up to, but not including, 1.
    const float m = static_cast<float>(bits & 0x7fffff) * (1.0f / 8388608.0f);
    return e + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
}

// Uses a^b = 2^(b * log2 a). It is meant for positive a: zero, negative or NaN counts as a
// logarithm of -128.
float AudioMixerFastPow(float a, float b)
{
    return AudioMixerFastExp2(b * AudioMixerFastLog2(a));
}

// The coefficients are per frame, so they have to be set again when the sample rate changes. At
// 48000, 0.3 s is 14400 frames and holdLength is 96000. Meter readings already in the state are
// left alone.
void SetAudioMixerFaderCoefficients(AudioMixerFaderState& state, float sampleRate)
{
    // A zero, negative or NaN rate falls back to 48000, which keeps the divisions below finite.
    const float r = sampleRate > 0.0f ? sampleRate : 48000.0f;
    // The level settles to 99 % in 0.3 s; the peak falls to a tenth in 1.7 s; the held
    // values fall by 0.5 dB a second once their two seconds of hold are over.
    state.levelCoefficient = 1.0f - AudioMixerFastPow(0.01f, 1.0f / (0.3f * r));
    state.peakDecay = AudioMixerFastPow(0.1f, 1.0f / (1.7f * r));
    state.holdDecay = AudioMixerFastPow(10.0f, -0.5f / r);
    state.holdLength = static_cast<int32_t>(2.0f * r);
}

namespace
{
// Runs once per frame. A new maximum is taken at once and restarts the countdown; the held value
// decays only after the countdown reaches 0. The tiny constant keeps the decay out of the slow
// denormal range.
void Hold(float value, float& held, int32_t& left, const AudioMixerFaderState& state)
{
    if (value > held)
    {
        held = value;
        left = state.holdLength;
    }
    else if (left > 0)
        --left;
    else
        held = held * state.holdDecay + 1e-16f;
}

// Channels past kAudioMixerMeterChannels are not metered, but the sample index still steps by the
// full channel count. The level is a smoothed square of the signal, while the peak is a plain
// magnitude.
void Meter(AudioMixerFaderState& state, const float* samples, uint32_t frames, int32_t channels)
{
    const int32_t metered = std::min(channels, kAudioMixerMeterChannels);
    for (int32_t c = 0; c < metered; ++c)
    {
        float level = state.level[c];
        float peak = state.peak[c];
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float x = samples[static_cast<size_t>(f) * channels + c];
            level += (x * x - level) * state.levelCoefficient + 1e-16f;
            const float magnitude = std::fabs(x);
            // The peak rises at once and falls by a fixed factor per frame.
            peak = magnitude > peak ? magnitude : peak * state.peakDecay + 1e-16f;
            Hold(level, state.heldLevel[c], state.levelHoldLeft[c], state);
            Hold(peak, state.heldPeak[c], state.peakHoldLeft[c], state);
        }
        state.level[c] = level;
        state.peak[c] = peak;
    }
    // These maxima compare the channels' values at the end of the block, so a peak early in the
    // block has already decayed by then.
    float maxLevel = 0.0f, maxHeldLevel = 0.0f, maxPeak = 0.0f, maxHeldPeak = 0.0f;
    for (int32_t c = 0; c < metered; ++c)
    {
        maxLevel = std::max(maxLevel, state.level[c]);
        maxHeldLevel = std::max(maxHeldLevel, state.heldLevel[c]);
        maxPeak = std::max(maxPeak, state.peak[c]);
        maxHeldPeak = std::max(maxHeldPeak, state.heldPeak[c]);
    }
    state.maxLevel = maxLevel;
    state.maxHeldLevel = maxHeldLevel;
    state.maxPeak = maxPeak;
    state.maxHeldPeak = maxHeldPeak;
}

// Yields one level for all channels together: the loudest channel of each frame, squared and
// smoothed. Unlike Meter it looks at every channel.
void DetectLevel(AudioMixerFaderState& state, const float* samples, uint32_t frames, int32_t channels)
{
    float detected = state.detectedLevel;
    for (uint32_t f = 0; f < frames; ++f)
    {
        float m = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            m = std::max(m, std::fabs(samples[static_cast<size_t>(f) * channels + c]));
        detected += (m * m - detected) * state.levelCoefficient + 1e-16f;
    }
    state.detectedLevel = detected;
    if (state.wakeCountdown > 0)
        state.wakeCountdown = std::max<int64_t>(0, static_cast<int64_t>(state.wakeCountdown) - frames);
}

// Shared by the EmbeddedFader and VUFader definitions; the state's flags choose between gain,
// metering and level detection. Both buffers are taken as interleaved with outChannels.
int32_t FaderProcess(AudioEffectState* effect, float* in, float* out, uint32_t length, int32_t inChannels,
                     int32_t outChannels)
{
    (void)inChannels;
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(std::max(outChannels, 0));
    AudioMixerFaderState* state = static_cast<AudioMixerFaderState*>(effect->owner);
    // An empty block leaves here as well, since the ramp step divides by length.
    if (state == nullptr || length == 0)
    {
        std::copy(in, in + count, out);
        return 0;
    }
    const float target = state->targetVolume;
    if ((state->flags & kAudioMixerFaderApplyVolume) != 0 && std::fabs(target - 1.0f) >= 0.001f)
    {
        // The gain moves in a straight line over the block, so a change never clicks.
        const float from = state->currentVolume;
        const float step = (target - from) / static_cast<float>(length);
        for (uint32_t f = 0; f < length; ++f)
        {
            // All channels of a frame share one gain. From 1.0 to 0.5 over 4 frames the gains are
            // 1, 0.875, 0.75 and 0.625, and the next block begins at 0.5.
            const float gain = from + step * static_cast<float>(f);
            for (int32_t c = 0; c < outChannels; ++c)
            {
                const size_t i = static_cast<size_t>(f) * outChannels + c;
                out[i] = in[i] * gain;
            }
        }
        state->currentVolume = target;
    }
    else
        std::copy(in, in + count, out);
    // Metering and detection read out, so they see the signal after the gain.
    if ((state->flags & kAudioMixerFaderMeter) != 0)
        Meter(*state, out, length, outChannels);
    if ((state->flags & kAudioMixerFaderDetectLevel) != 0)
        DetectLevel(*state, out, length, outChannels);
    return 0;
}

// The effect's own output is the unchanged input; only the copy added to the side chain is scaled.
int32_t SendProcess(AudioEffectState* effect, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t outChannels)
{
    (void)inChannels;
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(std::max(outChannels, 0));
    std::copy(in, in + count, out);
    AudioMixerSendLevels* levels = static_cast<AudioMixerSendLevels*>(effect->owner);
    float* sideChain = effect->sideChainBuffer;
    if (levels == nullptr || sideChain == nullptr || count == 0)
        return 0;
    const float target = levels->target;
    float level = levels->current;
    // The level moves per sample, not per frame: 256 stereo frames make 512 steps. The test for
    // count == 0 above protects this division.
    const float step = (target - level) / static_cast<float>(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Adds instead of assigning, so several sends into one buffer sum up. The buffer is not
        // cleared here.
        sideChain[i] += level * in[i];
        level += step;
    }
    // Stores the exact target, so rounding in the repeated additions does not build up over the
    // blocks.
    levels->current = target;
    return 0;
}

// Adds the side chain at full level, since SendProcess has already applied the send level. The
// buffer needs at least length * outChannels samples.
int32_t ReceiveProcess(AudioEffectState* effect, float* in, float* out, uint32_t length, int32_t inChannels,
                       int32_t outChannels)
{
    (void)inChannels;
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(std::max(outChannels, 0));
    const float* sideChain = effect->sideChainBuffer;
    if (sideChain == nullptr)
    {
        std::copy(in, in + count, out);
        return 0;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + sideChain[i];
    return 0;
}

AudioMixerDuckState* DuckStateOf(AudioEffectState* effect)
{
    return static_cast<AudioMixerDuckState*>(effect->owner);
}

// Defaults come from the same table that the definition publishes, so the two cannot differ. The
// envelope starts at 0 and the gain at 1, which is no ducking.
int32_t DuckCreate(AudioEffectState* effect)
{
    AudioMixerDuckState* state = static_cast<AudioMixerDuckState*>(TALVO_MALLOC(kMemAudio, sizeof(AudioMixerDuckState)));
    std::memset(state, 0, sizeof(*state));
    const AudioEffectParameterDefinition* parameters = GetAudioMixerDuckVolumeDefinition().parameters;
    for (int32_t i = 0; i < kDuckParameterCount; ++i)
        state->parameters[i] = parameters[i].defaultValue;
    state->gain = 1.0f;
    effect->owner = state;
    return 0;
}

int32_t DuckRelease(AudioEffectState* effect)
{
    if (effect->owner != nullptr)
        TALVO_FREE(kMemAudio, effect->owner);
    // Clearing the owner makes a second release harmless and lets the other duck callbacks see
    // that there is no state.
    effect->owner = nullptr;
    return 0;
}

// An index out of range is ignored, yet the call still returns 0. DuckProcess reads the parameters
// at the start of a block, so a change applies from the next one.
int32_t DuckSetFloat(AudioEffectState* effect, int32_t index, float value)
{
    AudioMixerDuckState* state = DuckStateOf(effect);
    if (state != nullptr && index >= 0 && index < kDuckParameterCount)
        state->parameters[index] = value;
    return 0;
}

int32_t DuckGetBuffer(AudioEffectState* effect, const char* name, float* buffer, int32_t count)
{
    (void)name;
    AudioMixerDuckState* state = DuckStateOf(effect);
    if (state == nullptr || buffer == nullptr)
        return 0;
    // Entry 0 is the envelope, a power, hence 10 * log10; entry 1 is the gain, an amplitude, hence
    // 20 * log10. Further entries are left untouched.
    if (count >= 1)
        buffer[0] = 10.0f * std::log10(state->envelope);
    if (count >= 2)
        buffer[1] = 20.0f * std::log10(state->gain);
    return 0;
}

// The envelope is updated for each interleaved sample, so the time is scaled by the channel count:
// stereo, 0.1 s at 48000 is 9600 updates, after which about 1 % of the difference is left. A time
// of 0 gives 1, which follows the signal at once.
float DetectorCoefficient(int32_t channels, float time, float rate)
{
    const float product = static_cast<float>(channels) * time * rate;
    return product > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / product) : 1.0f;
}

// Sizes its block by inChannels, where the other process callbacks use outChannels. One envelope
// and one gain run through the samples of all channels in turn.
int32_t DuckProcess(AudioEffectState* effect, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t outChannels)
{
    (void)outChannels;
    const int32_t channels = std::max(inChannels, 0);
    const size_t count = static_cast<size_t>(length) * static_cast<size_t>(channels);
    AudioMixerDuckState* state = DuckStateOf(effect);
    if (state == nullptr)
    {
        std::copy(in, in + count, out);
        return 0;
    }
    const float* p = state->parameters;
    const float rate = static_cast<float>(effect->sampleRate);
    const float attack = DetectorCoefficient(channels, p[kDuckAttackTime], rate);
    const float release = DetectorCoefficient(channels, p[kDuckReleaseTime], rate);
    const float makeup = std::pow(10.0f, p[kDuckMakeupGain] / 20.0f);
    // The reciprocal of the threshold as a power, so that threshold * envelope is 1 exactly at the
    // threshold: -10 dB gives 10, and an envelope of 0.1 gives b = 1.
    const float threshold = std::pow(10.0f, -p[kDuckThreshold] / 10.0f);
    const float knee = p[kDuckKnee];
    const float kneeFactor = std::pow(10.0f, -knee / 10.0f);
    // Halved because the base is a power and the gain an amplitude. Ratio 2 gives -0.25: 20 dB
    // over the threshold b is 100, and 100^-0.25 = 0.316 is a reduction of 10 dB.
    const float ratioExponent = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    const float kneeDivisor = knee > 0.0f ? knee : 1.0f;
    const float mix = p[kDuckSidechainMix];
    const float* sideChain = effect->sideChainBuffer;
    float envelope = state->envelope;
    float gain = state->gain;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float y = sideChain != nullptr ? sideChain[i] : x;
        // Mix 0 measures the input and mix 1 the side chain. Without a side-chain buffer y equals
        // x, so the mix has no effect.
        const float d = x + (y - x) * mix;
        const float power = d * d + 1e-11f;
        // The attack coefficient applies while the power is above the envelope, the release
        // coefficient otherwise.
        envelope += (power - envelope) * (envelope < power ? attack : release) + 1e-16f;
        const float b = threshold * envelope;
        gain = makeup;
        // The knee reaches from knee dB below the threshold to knee dB above it. Under the lower
        // edge the gain is the make-up gain alone; with knee 0 both edges fall on b = 1 and the
        // inner branch is never entered.
        if (b >= kneeFactor)
        {
            float exponent = ratioExponent;
            float base = b;
            if (b < 1.0f / kneeFactor)
            {
                // Inside the knee the curve bends smoothly from no ducking into the ratio.
                const float w = 10.0f * std::log10(b) + knee;
                // With knee 10 and ratio 2, at the threshold w is 10 and the exponent -0.0625,
                // about -1.25 dB. At the upper edge w is 20 and the exponent -0.25, the same gain
                // as the straight part gives there, so the curve has no step.
                exponent = w * w * exponent * 0.025f / kneeDivisor;
                base = 10.0f;
            }
            gain = makeup * std::pow(base, exponent);
        }
        out[i] = x * gain;
    }
    state->envelope = envelope;
    // Kept for DuckGetBuffer; the loop computes the gain anew for each sample and does not start
    // from this value.
    state->gain = gain;
    return 0;
}

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    // Starts all zero, so callbacks and parameters not set later stay null, and the name keeps its
    // terminator even when strncpy cuts it.
    AudioEffectDefinition definition = {};
    definition.structSize = 136;
    definition.parameterStructSize = 64;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, float min, float max,
                                             float defaultValue, float displayScale, float displayExponent,
                                             const char* description)
{
    AudioEffectParameterDefinition parameter = {};
    std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
    std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
    parameter.description = description;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = displayScale;
    parameter.displayExponent = displayExponent;
    return parameter;
}
} // namespace

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const AudioEffectDefinition& GetAudioMixerEmbeddedFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("EmbeddedFader", 0, &FaderProcess);
    return definition;
}

// Runs the same callback as the embedded fader; the behaviour differs only through the state's
// flags.
const AudioEffectDefinition& GetAudioMixerVUFaderDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("VUFader", 0, &FaderProcess);
    return definition;
}

const AudioEffectDefinition& GetAudioMixerSendDefinition()
{
    static const AudioEffectDefinition definition = MakeDefinition("Send", 0, &SendProcess);
    return definition;
}

const AudioEffectDefinition& GetAudioMixerReceiveDefinition()
{
    static const AudioEffectDefinition definition =
        MakeDefinition("Receive", kAudioEffectFlagSideChainTarget, &ReceiveProcess);
    return definition;
}

const AudioEffectDefinition& GetAudioMixerDuckVolumeDefinition()
{
    // The order has to match the kDuck indices: DuckCreate copies the defaults by position and
    // DuckProcess reads them by index. The table is static because the definition keeps a pointer
    // to it.
    static AudioEffectParameterDefinition parameters[kDuckParameterCount] = {
        DuckParameter("Threshold", "dB", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f,
                      "Sidechain threshold above which ducking is applied"),
        DuckParameter("Ratio", "%", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, "Ducking ratio"),
        DuckParameter("Attack Time", "s", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, "Attack time for sidechain level detector"),
        DuckParameter("Release Time", "s", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f,
                      "Release time for sidechain level detector"),
        DuckParameter("Make-up Gain", "dB", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, "Make-up gain"),
        DuckParameter("Knee", "dB", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, "Sharpness of compression curve knee"),
        DuckParameter("Sidechain Mix", "%", 0.0f, 1.0f, 1.0f, 100.0f, 1.0f,
                      "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                      "signal."),
    };
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition made = MakeDefinition("Duck Volume", kAudioEffectFlagSideChainTarget, &DuckProcess);
        made.numParameters = kDuckParameterCount;
        made.parameters = parameters;
        made.create = &DuckCreate;
        made.release = &DuckRelease;
        made.setFloatParameter = &DuckSetFloat;
        made.getFloatBuffer = &DuckGetBuffer;
        return made;
    }();
    return definition;
}
