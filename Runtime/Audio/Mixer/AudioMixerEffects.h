#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Audio/AudioEffectDefinition.h"

// The mixer's own effects, written against the engine's native effect interface and
// turned into kit DSPs by the effect bridge: the embedded fader and the per-group VU
// fader (a group's volume and its meter), send and receive (signal moved between groups
// through a side-chain buffer) and the side-chain compressor "Duck Volume". Their process
// callbacks run on the kit's mixer thread; the main thread writes fader targets, send
// levels and parameters as single floats without locks.

// Bits of AudioMixerFaderState::flags.
enum : int32_t
{
    kAudioMixerFaderApplyVolume = 1,
    kAudioMixerFaderMeter = 2,
    kAudioMixerFaderDetectLevel = 4,
};

constexpr int32_t kAudioMixerMeterChannels = 8;

// A group's fader or meter (the owner of the fader DSP's effect state).
struct AudioMixerFaderState
{
    float targetVolume;
    float currentVolume;
    float levelCoefficient;
    float peakDecay;
    float holdDecay;
    float detectedLevel;
    int32_t holdLength;
    int32_t flags;
    int32_t wakeCountdown; // samples; -1 once the mixer suspended
    float level[kAudioMixerMeterChannels];
    float peak[kAudioMixerMeterChannels];
    float heldLevel[kAudioMixerMeterChannels];
    float heldPeak[kAudioMixerMeterChannels];
    int32_t levelHoldLeft[kAudioMixerMeterChannels];
    int32_t peakHoldLeft[kAudioMixerMeterChannels];
    float maxLevel;
    float maxHeldLevel;
    float maxPeak;
    float maxHeldPeak;
    uint8_t padding[12];
};
static_assert(sizeof(AudioMixerFaderState) == 256, "fader and meter states are 256 bytes");

// What a send reads through its effect state's owner: the level it moves to, then the
// level it has reached.
struct AudioMixerSendLevels
{
    float target;
    float current;
};

// Duck Volume's own state (64 bytes), made by its create callback.
struct AudioMixerDuckState
{
    float envelope;
    float gain;
    float parameters[7]; // threshold, ratio, attack, release, make-up gain, knee, side-chain mix
    uint8_t padding[28];
};
static_assert(sizeof(AudioMixerDuckState) == 64, "the ducking state is 64 bytes");

enum AudioMixerDuckParameter : int32_t
{
    kDuckThreshold = 0,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeupGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

// The five definitions, made once: "EmbeddedFader", "VUFader", "Send", "Receive",
// "Duck Volume".
const AudioEffectDefinition& GetAudioMixerEmbeddedFaderDefinition();
const AudioEffectDefinition& GetAudioMixerVUFaderDefinition();
const AudioEffectDefinition& GetAudioMixerSendDefinition();
const AudioEffectDefinition& GetAudioMixerReceiveDefinition();
const AudioEffectDefinition& GetAudioMixerDuckVolumeDefinition();

// Sets the level coefficient, the decays and the hold length for a sample rate.
void SetAudioMixerFaderCoefficients(AudioMixerFaderState& state, float sampleRate);

// The mixer's cheap exponential: 2^x with x split into its floor k (at least -127) and
// fraction f, 2^f from a parabola (a few parts in a thousand), 2^k from the exponent bits
// (k = -127 gives 0, 128 infinity; NaN gives 0).
inline float AudioMixerFastExp2(float x)
{
    x = x > -127.0f ? x : -127.0f; // NaN too
    x = x < 128.0f ? x : 128.0f;
    int32_t k = static_cast<int32_t>(x);
    k -= static_cast<float>(k) > x ? 1 : 0;
    const float f = x - static_cast<float>(k);
    const float fraction = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    const uint32_t bits = static_cast<uint32_t>(k + 127) << 23;
    float scale = 0.0f;
    std::memcpy(&scale, &bits, sizeof(scale));
    return fraction * scale;
}

// dB to a linear factor: 0 at -80 dB and below, else 10^(dB / 20) by the fast exponential.
inline float AudioMixerDBToLinear(float dB)
{
    const float linear = AudioMixerFastExp2(3.3229959f * dB * 0.05f);
    return dB > -80.0f ? linear : 0.0f;
}

// The same for a block of levels (the mixer converts every parameter of a frame at once);
// the values are those of AudioMixerDBToLinear, four at a time in vector registers.
void AudioMixerDBToLinear(const float* dB, float* linear, size_t count);

// The cheap logarithm: x = 2^e (1 + m), log2 x = e + a polynomial in m.
float AudioMixerFastLog2(float x);
// a^b through the two above.
float AudioMixerFastPow(float a, float b);
