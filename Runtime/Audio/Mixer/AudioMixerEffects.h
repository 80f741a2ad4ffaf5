#pragma once

#include <cstdint>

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

// The mixer's cheap exponential and logarithm (a few parts in a thousand).
float AudioMixerFastExp2(float x);
float AudioMixerFastLog2(float x);
// a^b through the two above.
float AudioMixerFastPow(float a, float b);
// dB to a linear factor: 0 at -80 dB and below.
float AudioMixerDBToLinear(float dB);
