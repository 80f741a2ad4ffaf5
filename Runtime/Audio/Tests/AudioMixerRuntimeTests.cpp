// Mixers made from constants in code, over a sound system mixed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"
#include "Runtime/Audio/Tests/AudioMixerTestSupport.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/Tests/Fuzz/AudioMixerConstantFuzzTarget.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace audio_test;
using namespace audio_mixer_test;

namespace
{
// Feeds mixer constants, built in code and encoded to bytes, to AudioMixer and AudioMixerRuntime,
// then checks the resulting FMOD graph and the sound that comes out of it. Each test starts a
// sound system with 256-frame blocks. Most then make mixers through the fixture, which owns them,
// and get a runtime by EnsureInitialized or by the first frame that needs one. RunFrames moves the
// clock, and the peak level, fader targets, connection mixes or parent groups are read afterwards.
// The last tests hand damaged and mutated blocks to the same decoding code, which has to refuse or
// survive them.
int32_t KitGroupCount(FMOD::System* system)
{
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    int groups = 0;
    master->getNumGroups(&groups);
    return groups;
}

// A null group gives a null parent, so a group that was not made shows up as a failed comparison
// and not as a crash.
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    if (group != nullptr)
        group->getParentGroup(&parent);
    return parent;
}

// The buffer starts zeroed, so a null group reads as an empty name. NameOf(ParentOf(x)) can
// therefore be chained without checks between.
std::string NameOf(FMOD::ChannelGroup* group)
{
    char name[64] = {};
    if (group != nullptr)
        group->getName(name, sizeof(name));
    return name;
}

// Compares whole messages, not parts of them: a trailing newline in the logged text has to be in
// the expected text too.
int64_t CountOf(const LogCapture& log, const std::string& text)
{
    const std::vector<std::string> messages = log.Take();
    return std::count(messages.begin(), messages.end(), text);
}

// Starts at -1, which no expected mix comes near, so a missing connection fails the comparison
// instead of passing for a silent one.
float MixOf(FMOD::DSPConnection* connection)
{
    float mix = -1.0f;
    if (connection != nullptr)
        connection->getMix(&mix);
    return mix;
}
} // namespace

class AudioMixerRuntimeTest : public AudioSourceTest
{
protected:
    // Makes a mono 48 kHz clip, so frames / 48000 is its length in seconds: 4800 frames last 0.1
    // s. The level is linear, and at unity gain it is also the peak expected at the output.
    AudioClip* ToneClip(size_t frames, float level = 0.5f)
    {
        const FMOD::DecodedAudio tone = Tone(1, 48000, frames, level);
        AudioClip* clip = NewClip(WriteWav(tone), tone);
        clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        m_Assets.push_back(clip);
        return clip;
    }
    float Peak() { return GetAudioManager().GetFMODSystem()->getOutputStatistics().peak; }
    void TearDown() override
    {
        // The mixers go before the base teardown runs, so that their graphs are let go while the
        // sound system they hang in has not yet been torn down.
        m_Mixers.clear();
        AudioSourceTest::TearDown();
    }
    // Only stores the encoded constant and the name; the runtime comes later, on first use.
    // Suspending is off unless asked for, so that tests which are not about it see a graph that
    // stays awake.
    AudioMixer& NewMixer(const AudioMixerConstantData& data, const char* name, bool suspend = false)
    {
        m_Mixers.push_back(std::make_unique<AudioMixer>(EncodeAudioMixerConstant(data), name));
        m_Mixers.back()->SetEnableSuspend(suspend);
        return *m_Mixers.back();
    }
    // Held by pointer so that a mixer keeps its address when the vector grows: tests keep the
    // reference to a first mixer while making a second.
    std::vector<std::unique_ptr<AudioMixer>> m_Mixers;
};

TEST_F(AudioMixerRuntimeTest, TransitionCurvesAtAQuarterOfTheWay)
{
    StartAudio(256);
    AudioMixerConstantData data;
    // The group names no volume parameter, so the seven parameters are bare numbers here and their
    // curves can be read straight from GetCurrentValues.
    data.groups = {Group("Master", -1, -1)};
    data.parameterCount = 7;
    data.snapshots = {Snapshot(std::vector<float>(7, 0.0f)), Snapshot(std::vector<float>(7, 100.0f))};
    // Parameter 0 follows the snapshot's own curve (linear); the others their overrides.
    data.snapshots[1].overrideParameters = {1, 2, 3, 4, 5, 6};
    // Types pair with the parameters above by position: parameter 1 is smooth, 2 squared, and so
    // on. The 77 for parameter 6 matches no known curve.
    data.snapshots[1].overrideTypes = {kAudioMixerTransitionSmooth,      kAudioMixerTransitionSquared,
                                       kAudioMixerTransitionSquareRoot,  kAudioMixerTransitionJumpAtStart,
                                       kAudioMixerTransitionJumpAtEnd,   77};
    const std::vector<uint8_t> constant = EncodeAudioMixerConstant(data);
    std::unique_ptr<AudioMixerRuntime> runtime =
        AudioMixerRuntime::Create(constant.data(), constant.size(), GetAudioManager().GetFMODSystem(), 0, false);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->GetCurrentValues(), std::vector<float>(7, 0.0f));
    runtime->TransitionToSnapshot(1, 2.0f);
    // 0.5 s of a 2 s transition is t = 0.25. From 0 to 100, linear gives 25, smooth t * t * (3 -
    // 2t) = 0.15625 gives 15.625, squared 0.0625 gives 6.25, and the square root 0.5 gives 50.
    runtime->Update(0.5f, 0.0f);
    const std::vector<float>& at = runtime->GetCurrentValues();
    EXPECT_FLOAT_EQ(at[0], 25.0f);
    EXPECT_FLOAT_EQ(at[1], 15.625f);
    EXPECT_FLOAT_EQ(at[2], 6.25f);
    EXPECT_FLOAT_EQ(at[3], 50.0f);
    EXPECT_FLOAT_EQ(at[4], 100.0f) << "jumps at the start";
    EXPECT_FLOAT_EQ(at[5], 0.0f) << "jumps at the end";
    EXPECT_FLOAT_EQ(at[6], 0.0f) << "an unknown curve stays where it started";
    // Completes the 2 s, so the parameter that jumps at the end has now arrived as well.
    runtime->Update(1.5f, 0.0f);
    EXPECT_FLOAT_EQ(runtime->GetCurrentValues()[5], 100.0f);
    EXPECT_FLOAT_EQ(runtime->GetCurrentValues()[0], 100.0f);

    // A weighted blend moves in straight lines to the weighted values.
    const int32_t snapshots[2] = {0, 1};
    // The weights are normalised: 3 and 1 count as 0.75 and 0.25, so the target is 0.75 * 0 + 0.25
    // * 100 = 25. Parameter 2 starts from 100 and is half way at 62.5. Its squared override from
    // snapshot 1 plays no part, or it would stand at 81.25.
    const float weights[2] = {3.0f, 1.0f};
    runtime->TransitionToWeightedSnapshots(snapshots, weights, 2, 1.0f);
    runtime->Update(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(runtime->GetCurrentValues()[2], 62.5f);
    // No AudioMixer owns this runtime, so the test releases its graph itself, before the fixture's
    // teardown.
    runtime->Release();
}

TEST_F(AudioMixerRuntimeTest, GroupVolumesReachTheOutputAndMinus80DecibelsIsSilence)
{
    StartAudio(256);
    AudioMixerConstantData data = FourGroups();
    // Exposed slot 0 stands for parameter 1, the volume of Music. SetExposedParameter below takes
    // the slot, not the parameter's index.
    data.exposedParameters = {1};
    AudioMixer& mixer = NewMixer(data, "Music mixer");
    mixer.SetStartSnapshot(1); // Music at -6 dB
    AudioSource* source = NewSource(ToneClip(48000));
    source->SetOutputMixerGroup(&mixer, GroupId(1));
    // Choosing a start snapshot and routing a source to the mixer do not make the runtime yet.
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    RunFrames(2); // the frame's update makes it; the fader's ramp then runs on silence
    AudioMixerRuntime* runtime = mixer.GetRuntime();
    ASSERT_NE(runtime, nullptr) << "made on first use";
    ASSERT_EQ(GetAudioManager().GetMixers().Count(), 1);
    EXPECT_EQ(NameOf(ParentOf(runtime->GetMasterGroup())), "FX_UseVol") << "routed when it was made";
    EXPECT_EQ(NameOf(ParentOf(runtime->GetGroups()[1].group)), "Master");
    // 10^(-6.0206 / 20) is 0.5, so the snapshot's decibels have become a linear fader target.
    EXPECT_NEAR(runtime->GetGroups()[1].fader.targetVolume, 0.5f, 0.003f);
    source->Play();
    RunFrames(12);
    ASSERT_NE(source->GetMainChannel().Get(), nullptr);
    EXPECT_NEAR(Peak(), 0.25f, 0.004f) << "a tone of 0.5 through -6 dB";

    // An exposed override wins over the snapshot: -80 dB and below are exactly 0.
    ASSERT_TRUE(runtime->SetExposedParameter(0, -80.0f));
    // Plain conversion would turn -80 dB into 0.0001. The exact comparison with 0 below holds
    // because levels from -80 dB down are cut to silence.
    RunFrames(1);
    EXPECT_EQ(runtime->GetGroups()[1].fader.targetVolume, 0.0f);
    runtime->SetExposedParameter(0, -120.0f);
    RunFrames(1);
    EXPECT_EQ(runtime->GetGroups()[1].fader.targetVolume, 0.0f);
    // Negative infinity is not a level here but takes the override away, so the parameter follows
    // the snapshot again.
    runtime->SetExposedParameter(0, -std::numeric_limits<float>::infinity());
    RunFrames(2); // the update sets the target, the next block ramps to it
    EXPECT_NEAR(runtime->GetGroups()[1].fader.targetVolume, 0.5f, 0.003f) << "back to the snapshot";
    EXPECT_NEAR(runtime->GetGroups()[1].fader.currentVolume, 0.5f, 0.003f);
}

TEST_F(AudioMixerRuntimeTest, SoloMutesEverythingOutsideItsSubtreeAndMutedSourcesGoToTheMuteGroup)
{
    StartAudio(256);
    AudioMixerConstantData data = FourGroups();
    data.groups[2].solo = true; // Effects, with Footsteps below it
    AudioMixer& mixer = NewMixer(data, "Solo mixer");
    ASSERT_TRUE(mixer.EnsureInitialized());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    const std::vector<AudioMixerRuntime::GroupInstance>& groups = runtime.GetGroups();
    // The master counts as muted, yet the footsteps further down still come through it at full
    // level. The flag decides where FindGroup sends a source assigned to the group itself; it does
    // not silence what arrives from child groups.
    EXPECT_TRUE(groups[0].muted) << "the master too";
    EXPECT_TRUE(groups[1].muted);
    EXPECT_FALSE(groups[2].muted);
    EXPECT_FALSE(groups[3].muted);
    // The three results a caller has to tell apart: the mute group for a muted group, the group
    // itself when it is heard, and null for an identifier the mixer does not have.
    EXPECT_EQ(runtime.FindGroup(GroupId(1)), runtime.GetMuteGroup());
    EXPECT_EQ(runtime.FindGroup(GroupId(3)), groups[3].group);
    EXPECT_EQ(runtime.FindGroup(GroupId(9)), nullptr);

    AudioSource* music = NewSource(ToneClip(48000));
    music->SetOutputMixerGroup(&mixer, GroupId(1));
    AudioSource* steps = NewSource(ToneClip(48000));
    steps->SetOutputMixerGroup(&mixer, GroupId(3));
    music->Play();
    RunFrames(6);
    // Exactly 0 and not merely quiet, since nothing of the music may leak past the mute group.
    EXPECT_EQ(Peak(), 0.0f) << "music goes to the silent group";
    steps->Play();
    RunFrames(6);
    EXPECT_NEAR(Peak(), 0.5f, 0.01f) << "footsteps are heard";

    // Without solo, a muted group mutes its subtree only.
    AudioMixerConstantData muted = FourGroups();
    // Only Effects carries the flag. Footsteps is muted through its parent, while the master and
    // Music, which are not below Effects, stay open.
    muted.groups[2].mute = true;
    AudioMixer& second = NewMixer(muted, "Mute mixer");
    ASSERT_TRUE(second.EnsureInitialized());
    const std::vector<AudioMixerRuntime::GroupInstance>& mutedGroups = second.GetRuntime()->GetGroups();
    EXPECT_FALSE(mutedGroups[0].muted);
    EXPECT_FALSE(mutedGroups[1].muted);
    EXPECT_TRUE(mutedGroups[2].muted);
    EXPECT_TRUE(mutedGroups[3].muted);
    // Case matters in this name: the mixer's own top group is "Master", the kit's is "master".
    EXPECT_EQ(NameOf(ParentOf(runtime.GetMuteGroup())), "master") << "the mute group hangs silent below the kit's master";
}

TEST_F(AudioMixerRuntimeTest, SendsNeedAReceiveAndCarryTheirGroupsSignalThere)
{
    StartAudio(256);
    AudioMixerConstantData data = SendAndReceive();
    AudioMixer& mixer = NewMixer(data, "Send mixer");
    ASSERT_TRUE(mixer.EnsureInitialized());
    const std::vector<AudioMixerRuntime::EffectInstance>& effects = mixer.GetRuntime()->GetEffects();
    ASSERT_NE(effects[0].sideChain, nullptr);
    EXPECT_EQ(effects[1].sideChain, effects[0].sideChain) << "the send shares its receive's buffer";
    ASSERT_NE(effects[2].sideChain, nullptr);
    // The ducking effect has a buffer of its own, which is why the constant asks for two: one for
    // the receive with its send, one for the ducking.
    EXPECT_NE(effects[2].sideChain, effects[0].sideChain);
    AudioSource* voice = NewSource(ToneClip(48000));
    voice->SetOutputMixerGroup(&mixer, GroupId(1));
    RunFrames(2);
    voice->Play();
    RunFrames(12);
    // 0.5 direct plus 0.5 by way of the send at 0 dB, in phase, make 1.0. No send feeds the
    // ducking effect's buffer, and the sum passes the master undiminished.
    EXPECT_NEAR(Peak(), 1.0f, 0.01f) << "the voice direct and once more through the bus";

    // A send whose target has no side-chain buffer (a built-in unit) or no target at all.
    AudioMixerConstantData broken = SendAndReceive();
    // Replaces the receive at index 0 by a built-in unit. The send at index 1 still aims at index
    // 0, where there is no side-chain buffer any more; the one added below aims at -1.
    broken.effects[0] = Effect(1, 2);
    broken.effects.push_back(Effect(kAudioMixerEffectSend, 1, 0, -1));
    LogCapture log;
    AudioMixer& second = NewMixer(broken, "Broken sends");
    ASSERT_TRUE(second.EnsureInitialized());
    // A send that cannot be connected does not fail the mixer. Its entry stays in the list with a
    // null dsp, so effect indices keep matching the constant and users of the list must expect
    // nulls.
    EXPECT_EQ(second.GetRuntime()->GetEffects()[1].dsp, nullptr);
    EXPECT_EQ(second.GetRuntime()->GetEffects()[3].dsp, nullptr);
    EXPECT_NE(second.GetRuntime()->GetEffects()[0].dsp, nullptr);
    EXPECT_EQ(CountOf(log, "AudioMixer: Instantiation of DSP effect of type 1 failed. The target platform does not "
                           "seem to support it.\n"),
              2);
}

TEST_F(AudioMixerRuntimeTest, DryPathTakesTheNamedEffectsLinearLevel)
{
    StartAudio(256);
    AudioMixerConstantData data;
    data.groups = {Group("Master", -1, -1)};
    data.groups[0].identifier = GroupId(0);
    // Two built-in units at -6 dB; the first one's dry path is scaled by the second's level.
    data.effects = {Effect(1, 0, 0, -1, 1), Effect(1, 0, 1)};
    // Parameter 0 is the wet level of the first unit, parameter 1 that of the second. Snapshot 1
    // takes only the first down to -80 dB.
    data.parameterCount = 2;
    data.snapshots = {Snapshot({-6.0206f, -6.0206f}), Snapshot({-80.0f, -6.0206f})};
    AudioMixer& mixer = NewMixer(data, "Dry mixer");
    ASSERT_TRUE(mixer.EnsureInitialized());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    const AudioMixerRuntime::EffectInstance& first = runtime.GetEffects()[0];
    // The output connection carries the wet level, 0.5. The dry one carries what the wet level
    // leaves, 1 - 0.5, and is scaled further only where the effect names another one for it, as
    // the first does and the second does not.
    EXPECT_NEAR(MixOf(first.output), 0.5f, 0.003f);
    EXPECT_NEAR(MixOf(first.dry), 0.25f, 0.003f) << "(1 - 0.5) x 0.5, the second's level used as it is";
    EXPECT_NEAR(MixOf(runtime.GetEffects()[1].dry), 0.5f, 0.003f);
    // Starts as the opposite of what is expected, so a getBypass call that writes nothing cannot
    // pass.
    bool bypass = true;
    first.dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);

    AudioSource* source = NewSource(ToneClip(48000));
    source->SetOutputMixerGroup(&mixer, GroupId(0));
    RunFrames(2);
    source->Play();
    RunFrames(12);
    // The second takes 0.5 of the first's output and 0.25 of the dry signal (0.75), and
    // hands on 0.5 of its own with 0.5 of the first's output: 0.375 + 0.5.
    EXPECT_NEAR(Peak(), 0.5f * 0.875f, 0.01f);

    // A wet level of -80 dB bypasses a built-in effect; its group's bypass does too.
    runtime.TransitionToSnapshot(1, 0.0f);
    // A transition of no length is taken over by an update of no length: no time has to pass for
    // the mixes and the bypass to change.
    runtime.Update(0.0f, 0.0f);
    first.dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass);
    EXPECT_NEAR(MixOf(first.dry), 0.5f, 0.003f) << "all of the dry path, scaled by the second's 0.5";
}

TEST_F(AudioMixerRuntimeTest, AnIdleMixerSuspendsASecondAfterItsLastSound)
{
    StartAudio(256);
    AudioMixer& mixer = NewMixer(FourGroups(), "Idle mixer", true);
    mixer.SetSuspendThreshold(-40.0f);
    ASSERT_TRUE(mixer.EnsureInitialized());
    AudioMixerRuntime& runtime = *mixer.GetRuntime();
    EXPECT_TRUE(runtime.IsSuspended()) << "nothing plays into a new mixer";
    AudioSource* source = NewSource(ToneClip(4800)); // 0.1 s
    source->SetOutputMixerGroup(&mixer, GroupId(3));
    // Play itself wakes the mixer; no frame runs between this and the check.
    source->Play();
    EXPECT_FALSE(runtime.IsSuspended()) << "a source starting wakes it";
    // Ten blocks are 2560 frames of the clip's 4800, so it is still sounding.
    RunFrames(10);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(Peak(), 0.4f);
    // The countdown is in samples: 48000 is one second at 48 kHz.
    EXPECT_EQ(runtime.GetGroups()[0].meter.wakeCountdown, 48000) << "renewed at every frame while it plays";
    int frames = 0;
    // The rest of the clip needs fewer than ten blocks. The limit of 100 keeps a source that does
    // not end from hanging the test.
    while (source->IsPlaying() && frames < 100)
    {
        RunFrames(1);
        ++frames;
    }
    ASSERT_FALSE(source->IsPlaying());
    // 256-frame blocks: a second is 187.5 of them.
    RunFrames(180);
    // 180 blocks are 46080 samples, short of the 48000; the twelve more below make 49152 and pass
    // it.
    EXPECT_FALSE(runtime.IsSuspended());
    RunFrames(12);
    EXPECT_TRUE(runtime.IsSuspended());
    // -1 marks a countdown that is not running.
    EXPECT_EQ(runtime.GetGroups()[0].meter.wakeCountdown, -1);
}

TEST_F(AudioMixerRuntimeTest, OutputsLeadIntoAnotherMixersGroupOrFallBackToTheDevice)
{
    StartAudio(256);
    AudioMixer& bus = NewMixer(FourGroups(), "Bus");
    AudioMixer& music = NewMixer(FourGroups(), "Music");
    music.SetOutput(&bus, GroupId(1));
    bus.SetOutput(&music, GroupId(0)); // would make a loop: refused
    // Initialising the music mixer makes its output's runtime too: the bus is never initialised by
    // hand, yet its groups are there to be the parent.
    ASSERT_TRUE(music.EnsureInitialized());
    EXPECT_EQ(ParentOf(music.GetRuntime()->GetMasterGroup()), bus.GetRuntime()->GetGroups()[1].group);
    // The refused output leaves the bus as it was, leading to the device group.
    EXPECT_EQ(NameOf(ParentOf(bus.GetRuntime()->GetMasterGroup())), "FX_UseVol");

    AudioMixer& lost = NewMixer(FourGroups(), "Lost");
    // FourGroups has identifiers 0 to 3, so 42 names no group in the bus. The rerouting below
    // reports this and leaves the mixer with a working runtime.
    lost.SetOutput(&bus, GroupId(42));
    LogCapture log;
    GetAudioManager().RerouteOutputs();
    EXPECT_TRUE(log.Has("Invalid AudioMixerGroup output for mixer: Lost, routing directly to device output."));
    EXPECT_EQ(NameOf(ParentOf(lost.GetRuntime()->GetMasterGroup())), "FX_UseVol");

    // The sound system's reset lets go of every mixer's graph; the next use makes it again.
    GetAudioManager().ResetSoundSystem();
    // Runtime and group pointers taken before the reset are stale from here on, so they are
    // fetched again. The routing belongs to the mixer and survives: the new graph ends in the
    // bus's group as before.
    EXPECT_EQ(music.GetRuntime(), nullptr);
    RunFrames(1);
    ASSERT_NE(music.GetRuntime(), nullptr);
    EXPECT_EQ(ParentOf(music.GetRuntime()->GetMasterGroup()), bus.GetRuntime()->GetGroups()[1].group);
}

TEST_F(AudioMixerRuntimeTest, DamagedConstantsAreRefusedWithNothingMade)
{
    StartAudio(256);
    const std::vector<uint8_t> good = FourGroupsConstant();
    // Pointers in the block are relative to the field that holds them: a field at offset 32
    // holding 200 points to offset 232. The writes below therefore subtract the field's own
    // offset.
    auto pointer = [](const std::vector<uint8_t>& block, size_t field) {
        int64_t relative = 0;
        std::memcpy(&relative, block.data() + field, sizeof(relative));
        return static_cast<size_t>(static_cast<int64_t>(field) + relative);
    };
    auto put32 = [](std::vector<uint8_t>& block, size_t offset, uint32_t value) {
        std::memcpy(block.data() + offset, &value, sizeof(value));
    };
    auto put64 = [](std::vector<uint8_t>& block, size_t offset, int64_t value) {
        std::memcpy(block.data() + offset, &value, sizeof(value));
    };
    // The header fields at 8, 32 and 64 lead to the groups, effects and snapshots. The damages use
    // these offsets to reach into single records, so a change of the constant's layout has to be
    // followed here.
    const size_t groups = pointer(good, 8);
    const size_t effects = pointer(good, 32);
    const size_t snapshots = pointer(good, 64);
    struct Damage
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Each entry breaks one rule of a valid block. Groups are 16 bytes apart, with the parent
    // first and the volume parameter at 4; snapshots are 40 apart, with the value count at 4. With
    // four groups and five parameters, group 4 and parameter 5 are the first indices out of range.
    // The loop gives Effects the parent 3, Footsteps, whose own parent is Effects.
    const Damage damages[] = {
        {"shorter than its header", [](std::vector<uint8_t>& b) { b.resize(100); }},
        {"no group", [&](std::vector<uint8_t>& b) { put32(b, 0, 0); }},
        {"no snapshot", [&](std::vector<uint8_t>& b) { put32(b, 56, 0); }},
        {"more groups than the block holds", [&](std::vector<uint8_t>& b) { put32(b, 0, 0xffffffffu); }},
        {"groups past the end", [&](std::vector<uint8_t>& b) { put64(b, 8, static_cast<int64_t>(b.size())); }},
        {"groups before the block", [&](std::vector<uint8_t>& b) { put64(b, 8, -1000); }},
        {"pointer at the far end of the range", [&](std::vector<uint8_t>& b) { put64(b, 16, INT64_MAX); }},
        {"parent out of range", [&](std::vector<uint8_t>& b) { put32(b, groups + 16, 99); }},
        {"parents in a loop", [&](std::vector<uint8_t>& b) { put32(b, groups + 2 * 16, 3); }},
        {"volume parameter out of range", [&](std::vector<uint8_t>& b) { put32(b, groups + 4, 5); }},
        {"effect in no group", [&](std::vector<uint8_t>& b) { put32(b, effects + 4, 4); }},
        {"effect parameters the block cannot hold", [&](std::vector<uint8_t>& b) { put32(b, effects + 24, 0x40000000u); }},
        {"plugin name not there", [&](std::vector<uint8_t>& b) { put32(b, effects, 0x7ffffff0u); }},
        {"snapshots disagree on the parameter count", [&](std::vector<uint8_t>& b) { put32(b, snapshots + 40 + 4, 4); }},
        {"snapshot values outside", [&](std::vector<uint8_t>& b) { put64(b, snapshots + 8, 1 << 30); }},
        {"override parameter out of range",
         [&](std::vector<uint8_t>& b) {
             // One override, whose two pointers aim at words already in the block: the first at
             // the master's volume parameter, 0, the second at the snapshot's value count, 5.
             // Parameters end at 4, so the 5 is the one out of range.
             put32(b, snapshots + 20, 1);
             put64(b, snapshots + 24, static_cast<int64_t>(groups + 4) - static_cast<int64_t>(snapshots + 24));
             put64(b, snapshots + 32, static_cast<int64_t>(snapshots + 4) - static_cast<int64_t>(snapshots + 32));
         }},
        {"more side-chain buffers than effects", [&](std::vector<uint8_t>& b) { put32(b, 48, 9); }},
        {"exposed parameter out of range",
         [&](std::vector<uint8_t>& b) {
             put32(b, 128, 1);
             put64(b, 144, static_cast<int64_t>(snapshots + 4) - 144); // the value count: 5
         }},
        {"group names without their end",
         [&](std::vector<uint8_t>& b) {
             // The last byte no longer ends a string, and the names' pointer is aimed right at it,
             // so a search for the end would run off the block.
             b.back() = 'x';
             put64(b, 88, static_cast<int64_t>(b.size() - 1) - 88);
         }},
    };
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    const int32_t groupsBefore = KitGroupCount(system);
    // Shows that the undamaged block is accepted, without which the refusals below would prove
    // nothing. The runtime is a temporary that dies with this statement, and the count after it
    // shows that its groups went with it.
    ASSERT_NE(AudioMixerRuntime::Create(good.data(), good.size(), system, 0, false), nullptr) << "the undamaged one";
    EXPECT_EQ(KitGroupCount(system), groupsBefore);
    for (const Damage& damage : damages)
    {
        // Every damage starts from the good block, so they do not add up. Shrinking a vector keeps
        // its old storage, which is why the bytes are copied once more below.
        std::vector<uint8_t> block = good;
        damage.apply(block);
        // Exactly the block's bytes, so that a read past them is caught.
        std::vector<uint8_t> exact(block.begin(), block.end());
        EXPECT_EQ(AudioMixerRuntime::Create(exact.data(), exact.size(), system, 0, false), nullptr) << damage.what;
        // A block refused half way must not leave groups behind in the sound system.
        EXPECT_EQ(KitGroupCount(system), groupsBefore) << damage.what;
    }
    std::vector<uint8_t> bad = good;
    put32(bad, 0, 0);
    AudioMixer mixer(bad, "Damaged");
    LogCapture log;
    EXPECT_FALSE(mixer.EnsureInitialized());
    // Updating a mixer that could not be initialised does nothing but log, so the message appears
    // twice in all.
    mixer.UpdateMixer(0.1f);
    EXPECT_EQ(CountOf(log, "Mixer is not initialized"), 2);
}

TEST_F(AudioMixerRuntimeTest, MixerConstantSeedsAndMutationsThroughTheFuzzEntry)
{
    FuzzSeeds seeds("Runtime/Audio", "AudioMixerConstant");
    seeds.Add("four-groups", FourGroupsConstant());
    seeds.Add("send-and-receive", EncodeAudioMixerConstant(SendAndReceive()));
    AudioMixerConstantData plugin = FourGroups();
    // An effect of a plugin that is not installed, with an override in snapshot 0: neither occurs
    // in the other two seeds.
    plugin.effects.push_back(Effect(kAudioMixerEffectFirstPlugin, 2, 2));
    plugin.effects.back().pluginName = "Not Installed";
    plugin.snapshots[0].overrideParameters = {1};
    plugin.snapshots[0].overrideTypes = {kAudioMixerTransitionSmooth};
    seeds.Add("plugin-and-override", EncodeAudioMixerConstant(plugin));
    AudioMixerConstantFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(AudioMixerConstantFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    // A fixed seed, so that the round number printed on a failure leads to the same input again.
    std::mt19937 random(115);
    for (int round = 0; round < 300; ++round)
    {
        // A copy, so that the mutations of one round do not reach the seeds used by later ones.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        // The length is given because the bytes begin with a zero, at which a plain string literal
        // would end.
        MutateFuzzInput(input, random, std::string("\0\1\2\3\xff\x7f\x80\xfb\xfc\xfd\xfe", 11));
        EXPECT_EQ(AudioMixerConstantFuzzOneInput(input.data(), input.size()), 0) << round;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
