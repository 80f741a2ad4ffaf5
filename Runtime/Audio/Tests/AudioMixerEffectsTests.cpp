/*
 * Runs the mixer's built-in effects on small blocks in memory, with no sound system behind them.
 * Each effect test fills an AudioEffectState, whose owner points to that effect's own state and
 * whose side-chain buffer is shared between sender and receiver, and passes it to a definition's
 * process callback. State carries over from one block to the next, so the order of the Process
 * calls within a test matters. The last test checks the fast decibel, exponential and logarithm
 * functions against the standard library and the block conversion against the scalar one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"

namespace
{
// Runs a definition's process over in (frames x channels) with the given owner and
// side-chain buffer, the way the effect bridge calls it.
std::vector<float> Process(const AudioEffectDefinition& definition, AudioEffectState& state,
                           const std::vector<float>& in, int32_t channels)
{
    // The process callback takes a non-const input pointer, so it gets a copy and the caller's
    // block stays usable for comparison.
    std::vector<float> input = in;
    // The fill value lies outside the signals used here, so a sample the effect fails to write
    // shows up in the comparison.
    std::vector<float> out(in.size(), -99.0f);
    const uint32_t frames = static_cast<uint32_t>(in.size() / static_cast<size_t>(channels));
    EXPECT_EQ(definition.process(&state, input.data(), out.data(), frames, channels, channels), 0);
    return out;
}

AudioEffectState StateWith(void* owner, float* sideChain, uint32_t sampleRate = 48000)
{
    // Fields not set below stay zero. Owner and side chain are borrowed pointers, so the caller
    // must keep both alive for as long as it uses the state.
    AudioEffectState state = {};
    state.owner = owner;
    state.sideChainBuffer = sideChain;
    state.sampleRate = sampleRate;
    return state;
}
} // namespace

TEST(AudioMixerEffectsTest, FaderRampsOverTheBlockAndCopiesAtUnity)
{
    AudioMixerFaderState fader = {};
    fader.flags = kAudioMixerFaderApplyVolume;
    fader.currentVolume = 1.0f;
    fader.targetVolume = 0.5f;
    AudioEffectState state = StateWith(&fader, nullptr);
    // The step is (0.5 - 1) / 4 = -0.125 per frame, starting at the current volume. The target
    // itself is not reached within the block; it is stored as the current volume, where the next
    // block begins.
    const std::vector<float> ramp = Process(GetAudioMixerEmbeddedFaderDefinition(), state, {1, 1, 1, 1}, 1);
    EXPECT_EQ(ramp, (std::vector<float>{1.0f, 0.875f, 0.75f, 0.625f}));
    EXPECT_EQ(fader.currentVolume, 0.5f);

    // A target within 0.001 of 1 passes the input as it is and keeps the old current volume.
    fader.targetVolume = 1.0005f;
    const std::vector<float> copied = Process(GetAudioMixerVUFaderDefinition(), state, {0.3f, -0.2f, 0.1f, 0.7f}, 2);
    EXPECT_EQ(copied, (std::vector<float>{0.3f, -0.2f, 0.1f, 0.7f}));
    EXPECT_EQ(fader.currentVolume, 0.5f);

    // Without the volume bit the fader only meters.
    fader.flags = kAudioMixerFaderMeter;
    fader.targetVolume = 0.25f;
    // The metering coefficients depend on the sample rate and have to be set before the first
    // metered block.
    SetAudioMixerFaderCoefficients(fader, 48000.0f);
    EXPECT_EQ(Process(GetAudioMixerVUFaderDefinition(), state, {0.5f, 0.5f}, 2), (std::vector<float>{0.5f, 0.5f}));
    // One frame barely moves the smoothed level, so it is only checked to be above 0, while the
    // peak jumps to the sample value at once.
    EXPECT_GT(fader.maxLevel, 0.0f);
    EXPECT_EQ(fader.maxPeak, 0.5f);
    EXPECT_EQ(fader.maxHeldPeak, 0.5f);
}

TEST(AudioMixerEffectsTest, MeterSettlesHoldsItsPeakAndTheCountdownRunsDown)
{
    // 0.3 s of a constant signal brings the mean square to about 99 % of its value.
    const float rate = 8000.0f;
    AudioMixerFaderState meter = {};
    meter.flags = kAudioMixerFaderMeter | kAudioMixerFaderDetectLevel;
    SetAudioMixerFaderCoefficients(meter, rate);
    // The hold is counted in frames: 16000 at 8000 Hz is two seconds.
    EXPECT_EQ(meter.holdLength, 16000);
    // Both decays are factors per frame. The peak falls to a tenth in 1.7 s; the held peak, once
    // released, falls to 10^-0.5, about 0.32, in one second.
    EXPECT_NEAR(meter.peakDecay, std::pow(0.1f, 1.0f / (1.7f * rate)), 2e-5f);
    EXPECT_NEAR(meter.holdDecay, std::pow(10.0f, -0.5f / rate), 2e-5f);
    meter.wakeCountdown = 3000;
    AudioEffectState state = StateWith(&meter, nullptr);
    const std::vector<float> block(2400 * 2, 0.5f);
    Process(GetAudioMixerVUFaderDefinition(), state, block, 2);
    // The level is a mean square, so a constant 0.5 settles towards 0.25 and not towards 0.5.
    EXPECT_NEAR(meter.maxLevel, 0.25f * 0.99f, 0.25f * 0.02f);
    EXPECT_NEAR(meter.detectedLevel, 0.25f * 0.99f, 0.25f * 0.02f);
    // The countdown drops by the frames processed, not by samples: 3000 - 2400 = 600. The next
    // block would take it to -1800 and is stopped at 0.
    EXPECT_EQ(meter.wakeCountdown, 600);
    Process(GetAudioMixerVUFaderDefinition(), state, block, 2);
    EXPECT_EQ(meter.wakeCountdown, 0) << "not below 0";
    meter.wakeCountdown = -1;
    Process(GetAudioMixerVUFaderDefinition(), state, block, 2);
    EXPECT_EQ(meter.wakeCountdown, -1) << "a suspended mixer's mark stays";

    // After the signal stops the held peak stays for the hold length, then decays.
    const float held = meter.heldPeak[0];
    // These 8000 silent frames stay within the hold of 16000, so the peak falls while the held
    // peak does not. The 12000 that follow bring the silence to 20000 frames, past the hold.
    Process(GetAudioMixerVUFaderDefinition(), state, std::vector<float>(8000 * 2, 0.0f), 2);
    EXPECT_EQ(meter.heldPeak[0], held);
    EXPECT_LT(meter.peak[0], held);
    Process(GetAudioMixerVUFaderDefinition(), state, std::vector<float>(12000 * 2, 0.0f), 2);
    EXPECT_LT(meter.heldPeak[0], held);
}

TEST(AudioMixerEffectsTest, SendAddsARampedLevelAndReceivePassesItsInputWithTheSideChain)
{
    std::vector<float> sideChain(8, 0.0f);
    // The target comes first and the current level second, so this send rises from 0 to 1.
    AudioMixerSendLevels levels = {1.0f, 0.0f};
    AudioEffectState send = StateWith(&levels, sideChain.data());
    const std::vector<float> in(8, 1.0f);
    EXPECT_EQ(Process(GetAudioMixerSendDefinition(), send, in, 2), in) << "a send passes its input on";
    // The ramp advances per interleaved sample: eight samples give steps of 1/8, and the last one
    // gets 0.875. The side chain started at zero, so it shows the added amounts directly.
    EXPECT_EQ(sideChain, (std::vector<float>{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}));
    EXPECT_EQ(levels.current, 1.0f);

    // A receive whose side-chain holds zeros passes its input unchanged.
    std::vector<float> zeros(4, 0.0f);
    AudioEffectState receive = StateWith(nullptr, zeros.data());
    const std::vector<float> signal = {0.125f, -0.375f, 0.25f, 0.5f};
    EXPECT_EQ(Process(GetAudioMixerReceiveDefinition(), receive, signal, 2), signal);
    std::vector<float> sent = {0.5f, 0.5f, -0.25f, 0.0f};
    receive.sideChainBuffer = sent.data();
    // Sums sample by sample, such as 0.125 + 0.5 = 0.625 and 0.25 - 0.25 = 0. The values are
    // binary fractions, so exact comparison works.
    EXPECT_EQ(Process(GetAudioMixerReceiveDefinition(), receive, signal, 2),
              (std::vector<float>{0.625f, 0.125f, 0.0f, 0.5f}));
    EXPECT_EQ(GetAudioMixerReceiveDefinition().flags, kAudioEffectFlagSideChainTarget);
    EXPECT_EQ(GetAudioMixerSendDefinition().flags, 0u);
}

TEST(AudioMixerEffectsTest, DuckVolumeDefinitionStateAndGain)
{
    const AudioEffectDefinition& duck = GetAudioMixerDuckVolumeDefinition();
    EXPECT_STREQ(duck.name, "Duck Volume");
    EXPECT_EQ(duck.structSize, 136u);
    EXPECT_EQ(duck.parameterStructSize, 64u);
    ASSERT_EQ(duck.numParameters, 7u);
    struct Expected
    {
        const char* name;
        const char* unit;
        float min, max, defaultValue, displayScale, displayExponent;
    };
    // The rows follow the parameter index, the same number that setFloatParameter takes, so
    // changing the order breaks callers that use the index. A display scale of 100 shows the
    // stored mix of 1 as 100 %.
    const Expected expected[7] = {{"Threshold", "dB", -80, 0, -10, 1, 1},  {"Ratio", "%", 0.2f, 10, 2, 1, 1},
                                  {"Attack Time", "s", 0, 10, 0.1f, 1, 3}, {"Release Time", "s", 0, 10, 0.3f, 1, 3},
                                  {"Make-up Gain", "dB", -80, 40, 0, 1, 1}, {"Knee", "dB", 0, 50, 10, 1, 1},
                                  {"Sidechain Mix", "%", 0, 1, 1, 100, 1}};
    for (int i = 0; i < 7; ++i)
    {
        const AudioEffectParameterDefinition& p = duck.parameters[i];
        EXPECT_STREQ(p.name, expected[i].name);
        EXPECT_STREQ(p.unit, expected[i].unit);
        EXPECT_EQ(p.min, expected[i].min) << i;
        EXPECT_EQ(p.max, expected[i].max) << i;
        EXPECT_EQ(p.defaultValue, expected[i].defaultValue) << i;
        EXPECT_EQ(p.displayScale, expected[i].displayScale) << i;
        EXPECT_EQ(p.displayExponent, expected[i].displayExponent) << i;
    }
    EXPECT_STREQ(duck.parameters[0].description, "Sidechain threshold above which ducking is applied");
    EXPECT_STREQ(duck.parameters[6].description, "Sidechain/source mix. If set to 100% the compressor detects level "
                                                 "entirely from sidechain signal.");

    // Create puts a zeroed 64-byte state with the defaults in place of the given owner.
    int marker = 0;
    std::vector<float> sideChain(64, 0.0f);
    AudioEffectState state = StateWith(&marker, sideChain.data());
    ASSERT_EQ(duck.create(&state), 0);
    ASSERT_NE(state.owner, &marker);
    // This state belongs to the effect from create until release, which also clears the owner, so
    // the pointer must not be used after that.
    AudioMixerDuckState* own = static_cast<AudioMixerDuckState*>(state.owner);
    EXPECT_EQ(own->parameters[kDuckThreshold], -10.0f);
    EXPECT_EQ(own->parameters[kDuckKnee], 10.0f);

    // An index past the seven changes nothing.
    AudioMixerDuckState before = *own;
    EXPECT_EQ(duck.setFloatParameter(&state, 7, 123.0f), 0);
    EXPECT_EQ(duck.setFloatParameter(&state, -1, 123.0f), 0);
    // Comparing the whole state also catches a write that lands outside the parameter array. Both
    // calls report success although nothing is stored.
    EXPECT_EQ(std::memcmp(&before, own, sizeof(before)), 0);
    duck.setFloatParameter(&state, kDuckMakeupGain, 6.0f);

    // A side-chain level below threshold minus knee: only the make-up gain (+6 dB).
    for (size_t i = 0; i < sideChain.size(); ++i)
        sideChain[i] = 0.001f; // -60 dB against a threshold of -10 dB with a 10 dB knee
    const std::vector<float> in(64, 0.25f);
    const std::vector<float> out = Process(duck, state, in, 2);
    // 6 dB is a factor of about 1.995, so 0.25 comes out near 0.499.
    const float makeup = std::pow(10.0f, 6.0f / 20.0f);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 0.25f * makeup);
    float meters[2] = {};
    ASSERT_EQ(duck.getFloatBuffer(&state, "Metering", meters, 2), 0);
    // The second meter value is the applied gain in dB; the first, read further down, is the
    // envelope level in dB.
    EXPECT_NEAR(meters[1], 6.0f, 1e-4f);

    // A side chain at 0 dB, 10 dB over the threshold at the knee's edge, with no attack
    // time: the envelope follows at once and the ratio 2 takes a quarter of the 10 dB.
    for (float& v : sideChain)
        v = 1.0f;
    duck.setFloatParameter(&state, kDuckAttackTime, 0.0f);
    const std::vector<float> ducked = Process(duck, state, in, 2);
    // The side chain is 10 dB over the threshold and ratio 2 keeps half of that, so the gain drops
    // by 5 dB: 10^(-5/20) = 10^-0.25, about 0.562. With the make-up gain, 0.25 ends near 0.28.
    EXPECT_NEAR(ducked.back(), 0.25f * makeup * std::pow(10.0f, -0.25f), 1e-4f);
    ASSERT_EQ(duck.getFloatBuffer(&state, "Metering", meters, 2), 0);
    EXPECT_NEAR(meters[0], 0.0f, 0.01f) << "the envelope follows the side chain at once with no attack time";
    EXPECT_EQ(duck.release(&state), 0);
    EXPECT_EQ(state.owner, nullptr);
}

TEST(AudioMixerEffectsTest, FastExponentialAndLogarithm)
{
    // From -80 dB down the result is exactly 0 rather than 0.0001, so silence is true silence. The
    // error loop starts at -79.5, as the relative error at the floor would be 1.
    EXPECT_EQ(AudioMixerDBToLinear(-80.0f), 0.0f);
    EXPECT_EQ(AudioMixerDBToLinear(-200.0f), 0.0f);
    EXPECT_EQ(AudioMixerDBToLinear(0.0f), 1.0f);
    float worst = 0.0f;
    for (float dB = -79.5f; dB <= 24.0f; dB += 0.125f)
    {
        const float exact = std::pow(10.0f, dB / 20.0f);
        worst = std::max(worst, std::fabs(AudioMixerDBToLinear(dB) - exact) / exact);
    }
    // An error of 1 % in amplitude is less than 0.09 dB.
    EXPECT_LT(worst, 0.01f);
    for (float x : {0.001f, 0.1f, 0.7f, 1.0f, 3.0f, 1000.0f})
        EXPECT_NEAR(AudioMixerFastLog2(x), std::log2(x), 0.01f) << x;
    // Results too small for a float become 0, and 2^200 is beyond the float range and becomes
    // infinity. NaN gives 0, which keeps it from spreading into the signal.
    EXPECT_EQ(AudioMixerFastExp2(-500.0f), 0.0f);
    EXPECT_EQ(AudioMixerFastExp2(NAN), 0.0f);
    EXPECT_TRUE(std::isinf(AudioMixerFastExp2(200.0f)));
    EXPECT_NEAR(AudioMixerFastPow(0.01f, 0.5f), 0.1f, 0.001f);

    // The block form gives the scalar one's bits, edges included, whatever the tail length.
    std::vector<float> levels = {-80.0f, -79.99f, NAN, -INFINITY, INFINITY, 3000.0f, -3000.0f, 0.0f, 6.0f};
    for (float dB = -100.0f; dB < 40.0f; dB += 0.37f)
        levels.push_back(dB);
    std::vector<float> block(levels.size(), -1.0f);
    AudioMixerDBToLinear(levels.data(), block.data(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const float scalar = AudioMixerDBToLinear(levels[i]);
        // Comparing bytes is stricter than ==: it tells 0 from -0 and does not fail on two
        // identical NaNs.
        EXPECT_EQ(std::memcmp(&scalar, &block[i], sizeof(float)), 0) << levels[i] << ": " << scalar << " " << block[i];
    }
}
