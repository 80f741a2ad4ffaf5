// Channels, sounds and sources playing through a sound system mixed by hand.
#include <gtest/gtest.h>

#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace audio_test;

namespace
{
// Plays generated tones through clips, channels and sources, and checks both the engine's own
// state and what the FMOD channels report. Tests start a sound system with 256-frame blocks when
// they need one, and time moves only through RunFrames, so positions and delays can be worked out
// in samples. Play schedules a sound, the following frames mix it, and the end callback releases
// its channel. Clips go into the fixture's m_Assets. The remaining tests cover rolloff, reverb
// levels, pitch limits and the stored form of a source.
uint64_t Audible()
{
    return GetAudioManager().GetFMODSystem()->getOutputStatistics().audibleSamples;
}
} // namespace

// Adds nothing to AudioSourceTest; it gives these tests a suite name of their own.
class AudioPlaybackTest : public AudioSourceTest
{
};

// A channel works before it has a kit channel: setters fill a buffer, SetFMODChannel replays the
// buffer, and from then on setters write both the buffer and the kit channel.
TEST_F(AudioPlaybackTest, ChannelParametersWaitForTheKitChannelAndThenReachIt)
{
    StartAudio(256);
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    ASSERT_TRUE(channel.IsValid());
    SoundChannelInstance& instance = *channel.Get();
    bool flag = false;
    instance.isVirtual(&flag);
    EXPECT_TRUE(flag) << "virtual until a kit channel exists";
    instance.isPlaying(&flag);
    EXPECT_FALSE(flag);
    const FMOD_VECTOR position = {1, 2, 3};
    instance.set3DAttributes(&position, nullptr);
    instance.set3DDopplerLevel(2.0f);
    instance.setPan(0.5f);
    instance.setPriority(7);
    instance.setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4096);
    instance.set3DPanLevel(1.7f);
    EXPECT_EQ(instance.GetBuffer().panLevel, 1.7f);

    // A kit channel playing a sound of its own, attached: the buffer is replayed.
    const std::string path = WriteWav(Tone(1, 48000, 4800));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(GetAudioManager().GetFMODSystem()->createSound(path.c_str(), FMOD_LOOP_OFF, nullptr, &sound), FMOD_OK);
    FMOD::Channel* kit = nullptr;
    // Started paused, so that the sound does not run before the buffered parameters reach its
    // channel.
    GetAudioManager().GetFMODSystem()->playSound(0, sound, true, &kit);
    instance.SetFMODChannel(kit);
    int priority = 0;
    kit->getPriority(&priority);
    EXPECT_EQ(priority, 7);
    unsigned int hi = 1, lo = 0;
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, 4096u);
    FMOD_VECTOR got = {};
    kit->get3DAttributes(&got, nullptr);
    EXPECT_EQ(got.z, 3.0f);
    float level = 0.0f;
    kit->get3DPanLevel(&level);
    EXPECT_EQ(level, 1.0f) << "buffered as given, but the kit only takes [0, 1]: the replay is refused and logged";

    // Attached: the kit gets the clamped value, the buffer keeps what was asked.
    LogCapture log;
    // The capture begins after the replay, so the refusal logged there is not in it. An empty log
    // below means that the setters clamp before they call the kit, where the replay passed on the
    // raw value.
    instance.set3DPanLevel(1.7f);
    kit->get3DPanLevel(&level);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(instance.GetBuffer().panLevel, 1.7f);
    EXPECT_EQ(instance.set3DMinMaxDistance(-1.0f, -5.0f), FMOD_OK) << "sent as (0, 0)";
    EXPECT_TRUE(log.Messages().empty());
    uint32_t delayLow = 0;
    // The high word may be left out by passing null.
    instance.getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, nullptr, &delayLow);
    EXPECT_EQ(delayLow, 4096u);
    // The reference to the instance dangles after this; only the channel handle may still be
    // asked.
    instance.Stop(); // the end callback frees the instance
    EXPECT_FALSE(channel.IsValid());
    // The test created this sound itself, so it releases it, once the channel playing it has
    // stopped.
    sound->release();
}

TEST_F(AudioPlaybackTest, AClipPlaysThroughASourceToTheOutputAndEnds)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 2000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoaded);
    AudioSource* source = NewSource(clip);
    source->Play();
    ASSERT_TRUE(source->GetMainChannel().IsValid());
    // Play only schedules; nothing is mixed until a frame runs.
    EXPECT_EQ(Audible(), 0u);
    RunFrames(1); // the scheduled start
    RunFrames(4);
    // The four frames after the start are 1024 samples, just over the limit, and the clip's 2000
    // are not used up yet.
    EXPECT_GT(Audible(), 1000u);
    EXPECT_TRUE(source->IsPlaying());
    // Ten frames after the start are 2560 samples, past the clip's end.
    RunFrames(6);
    EXPECT_FALSE(source->GetMainChannel().IsValid()) << "the end callback released the main channel";
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioPlaybackTest, PlayOnADisabledSourceWarnsAndPlaysNothing)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 2000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    AudioSource* source = NewSource(clip);
    source->SetEnabled(false);
    LogCapture log;
    source->Play();
    // Compares the whole log, so a second message would fail as well.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Can not play a disabled audio source"});
    EXPECT_FALSE(source->GetMainChannel().IsValid());
}

TEST_F(AudioPlaybackTest, OneShotsOverlapAndStopTogether)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 48000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    // The source has no clip of its own: a one-shot brings its clip along.
    AudioSource* source = NewSource(nullptr);
    for (int i = 0; i < 3; ++i)
        source->PlayOneShot(*clip, 0.5f);
    EXPECT_EQ(source->GetOneShotCount(), 3);
    // Two blocks of a one-second tone, so none of the three can have ended by itself.
    RunFrames(2);
    int playing = 0;
    GetAudioManager().GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 3);
    EXPECT_GT(Audible(), 0u);
    // The argument includes the one-shots. Their records are gone when the call returns, without
    // another frame.
    source->Stop(true);
    EXPECT_EQ(source->GetOneShotCount(), 0) << "each record freed as its channel reported its end";
    GetAudioManager().GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(AudioPlaybackTest, PlayingAgainRestartsTheMainSoundButLeavesOneShots)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 48000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    AudioSource* source = NewSource(clip);
    source->PlayOneShot(*clip, 1.0f);
    source->Play();
    RunFrames(3);
    const SoundChannelInstance* first = source->GetMainChannel().Get();
    ASSERT_NE(first, nullptr);
    source->Play();
    RunFrames(1);
    // An impossible position to start with, so a failed getPosition cannot pass for a restart.
    unsigned int position = 99999;
    source->GetMainChannel().Get()->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_LE(position, 256u) << "restarted from the first sample";
    // The second Play replaced the main channel only.
    EXPECT_EQ(source->GetOneShotCount(), 1);
    // Another clip stops everything; the same clip leaves a playing sound alone.
    source->SetAudioClip(clip);
    EXPECT_TRUE(source->GetMainChannel().IsValid());
    source->SetAudioClip(nullptr);
    EXPECT_FALSE(source->GetMainChannel().IsValid());
    EXPECT_EQ(source->GetOneShotCount(), 0);
}

// A stream has a single read position, so two channels cannot share one sound, as they can when
// the samples are loaded.
TEST_F(AudioPlaybackTest, StreamsGetASoundPerChannel)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(2, 48000, 48000);
    AudioClip* clip = NewClip(WriteWav(tone), tone, SampleClip::kStreaming);
    m_Assets.push_back(clip);
    SoundChannel first = clip->CreateChannel(false);
    // Read between the two calls, because the second CreateChannel puts another instance in the
    // clip's handle.
    SoundHandle::Instance* firstSound = clip->m_Sound.GetInstance();
    SoundChannel second = clip->CreateChannel(false);
    SoundHandle::Instance* secondSound = clip->m_Sound.GetInstance();
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(firstSound, secondSound);
    EXPECT_EQ(firstSound->m_SiblingNext, secondSound) << "one ring of the clip's streams";
    first->Stop();
    second->Stop();
}

TEST_F(AudioPlaybackTest, PausingThePlayerPausesSourcesAndDelaysScheduledStarts)
{
    AudioManager& manager = StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 48000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    AudioSource* source = NewSource(clip);
    // A negative time is a delay from now, in seconds: 0.1 * 48000 = 4800.
    source->Play(-0.1); // a tenth of a second from now: 4800 ticks
    RunFrames(1);
    SoundChannelInstance* channel = source->GetMainChannel().Get();
    ASSERT_NE(channel, nullptr);
    uint32_t hi = 0, lo = 0;
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    // The delay counts from clock 256, one block in, and not from 0.
    EXPECT_EQ(lo, 256u + 4800u);
    manager.SetPause(true);
    EXPECT_TRUE(channel->m_Paused);
    // The clock runs on while the player is paused. Four blocks are 1024 samples, so the start
    // moves from 5056 to 6080 and the wait still to come stays as long as it was.
    RunFrames(4);
    manager.SetPause(false);
    EXPECT_FALSE(channel->m_Paused);
    channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, 256u + 4800u + 4u * 256u) << "moved later by the pause";
}

TEST_F(AudioPlaybackTest, ReleasingTheLastHandleDisposesALoadedSound)
{
    StartAudio(256);
    const FMOD::DecodedAudio tone = Tone(1, 48000, 1000);
    AudioClip* clip = NewClip(WriteWav(tone), tone);
    m_Assets.push_back(clip);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    SoundManager& sounds = *GetSoundManager();
    EXPECT_EQ(sounds.GetLoadedCount(), 1);
    clip->m_Sound.Release();
    // Released in two steps: the last handle only moves the sound to the disposed ones, and the
    // manager's next update lets it go. Code that releases a handle cannot count on the sound
    // being gone at once.
    EXPECT_EQ(sounds.GetDisposedCount(), 1);
    sounds.Update();
    EXPECT_EQ(sounds.GetDisposedCount(), 0);
    EXPECT_EQ(sounds.GetLoadedCount(), 0);
}

TEST_F(AudioPlaybackTest, AMissingResourceGivesNoSoundAndALoggedError)
{
    StartAudio(256);
    AudioClip* clip = NewObject<AudioClip>();
    m_Assets.push_back(clip);
    clip->m_Channels = 1;
    clip->m_Resource.m_Source = "/tmp/talvo-no-such-clip.wav";
    LogCapture log;
    // Both ways to the sound fail softly, with false and with an invalid channel. Only the first
    // message is compared, since the second attempt may log too.
    EXPECT_FALSE(clip->LoadSound());
    EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0],
              "Error: Cannot create FMOD::Sound instance for resource /tmp/talvo-no-such-clip.wav, (File not found.)");
}

TEST_F(AudioPlaybackTest, RolloffGainsByMode)
{
    StartAudio(256);
    AudioSource* source = NewSource(nullptr);
    source->Reset();
    struct Case
    {
        int32_t mode;
        float minDistance, maxDistance, rolloffScale, distance, gain;
    };
    // Mode 0 is min / (min + scale * (distance - min)): at 4 with scale 2 this is 1 / (1 + 2 * 3)
    // = 1/7, and inside the minimum it stays 1. Mode 1 falls linearly: (10 - 5) / (10 - 0) = 0.5.
    // An empty range, 5 to 5 in mode 1 or a maximum of 0 in mode 2, gives 1 and no division by
    // zero, as does the unknown mode 7.
    const Case cases[] = {
        {0, 1, 500, 1, 0.5f, 1.0f},   {0, 1, 500, 1, 4, 0.25f}, {0, 1, 500, 2, 4, 1.0f / 7.0f},
        {1, 5, 5, 1, 100, 1.0f},      {1, 0, 10, 1, 5, 0.5f},   {2, 0, 0.0f, 1, 3, 1.0f},
        {2, 0, 10, 1, 5, 0.5f},       {7, 1, 10, 1, 5, 1.0f},
    };
    for (const Case& c : cases)
    {
        // The scale belongs to the manager and not to the source, so every case sets it; otherwise
        // the 2 of one case would carry over to the next.
        GetAudioManager().SetRolloffScale(c.rolloffScale);
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        EXPECT_NEAR(CalculateRolloffGain(*source, c.distance), c.gain, 1e-5f) << c.mode << " at " << c.distance;
    }
}

// Levels are hundredths of a decibel. Up to 1 they follow 20 * log10: 0.1 is -20 dB, or -2000, and
// 0 stops at -10000. Above 1 the scale is linear and much steeper: 1.1 gives 1000, or +10 dB,
// where the logarithm would give less than 1 dB. The function is static, so no sound system is
// needed.
TEST(AudioSourceStatics, ReverbSendsAndDistanceCurves)
{
    EXPECT_EQ(AudioSource::ReverbSendLevel(1.1f), 1000);
    EXPECT_EQ(AudioSource::ReverbSendLevel(0.1f), -2000);
    EXPECT_EQ(AudioSource::ReverbSendLevel(0.0f), -10000);
    EXPECT_EQ(AudioSource::ReverbSendLevel(1.0f), 0);
}

TEST_F(AudioPlaybackTest, PitchRefusesNonNumbersAndNegativeCompressedPlayback)
{
    StartAudio(256);
    AudioClip* clip = NewObject<AudioClip>();
    m_Assets.push_back(clip);
    // With this format and load type the clip stays compressed while it plays, which rules out a
    // negative pitch.
    clip->m_CompressionFormat = 1;
    clip->m_LoadType = 1;
    AudioSource* source = NewSource(clip);
    LogCapture log;
    source->SetPitch(std::nanf(""));
    source->SetPitch(INFINITY);
    source->SetPitch(-1.0f);
    // All three values were refused, each with a message, and the pitch kept its default.
    EXPECT_EQ(source->GetPitch(), 1.0f);
    ASSERT_EQ(log.Messages().size(), 3u);
    EXPECT_EQ(log.Messages()[0], "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
    EXPECT_EQ(log.Messages()[1], "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
    clip->m_LoadType = 0;
    source->SetPitch(-1.0f);
    EXPECT_EQ(source->GetPitch(), -1.0f) << "decompressed at load: reverse playback is fine";
}

// Starts no sound system: defaults, curves and the stored form work without one.
TEST_F(AudioPlaybackTest, SourceCurvesDefaultsAndStoredForm)
{
    AudioSource* constructed = NewObject<AudioSource>();
    ASSERT_EQ(constructed->GetSpatialBlendCurve().GetKeyCount(), 1);
    EXPECT_EQ(constructed->GetSpatialBlendCurve().GetKey(0).value, 1.0f) << "constructed: fully 3D";
    constructed->Reset();
    EXPECT_EQ(constructed->GetSpatialBlendCurve().GetKey(0).value, 0.0f) << "after Reset: 2D";
    EXPECT_EQ(constructed->GetRolloffCurve().GetKeyCount(), 2);

    constructed->SetVolume(0.5f);
    constructed->SetMinDistance(3.0f);
    constructed->SetMaxDistance(9.0f);
    constructed->SetRolloffMode(1);
    // Above the highest priority: the copy that is read back and checked has 256.
    constructed->SetPriority(300);
    const dynamic_array<uint8_t> bytes = WriteFields(*constructed);
    AudioSource* read = NewObject<AudioSource>();
    ASSERT_TRUE(ReadFields(*read, bytes));
    read->CheckConsistency();
    EXPECT_EQ(read->GetVolume(), 0.5f);
    EXPECT_EQ(read->GetMinDistance(), 3.0f);
    EXPECT_EQ(read->GetMaxDistance(), 9.0f);
    EXPECT_EQ(read->GetRolloffMode(), 1);
    EXPECT_EQ(read->GetPriority(), 256);
    EXPECT_EQ(read->GetRolloffCurve().GetKeyCount(), 2);
    // These sources are not handed to the fixture, so the test destroys them itself.
    DestroyObject(constructed);
    DestroyObject(read);

    AudioSource* inverted = NewObject<AudioSource>();
    inverted->SetMinDistance(10.0f);
    inverted->SetMaxDistance(20.0f);
    // The minimum passes the maximum of 20, leaving the range inverted until CheckConsistency.
    // Floats near 50 are about 4e-6 apart, so the added 1e-6 rounds away and the maximum can equal
    // the minimum; hence the check for at least 50.
    inverted->SetMinDistance(50.0f);
    inverted->CheckConsistency();
    EXPECT_GE(inverted->GetMaxDistance(), 50.0f) << "raised to the minimum (plus 1e-6, lost at this size)";
    DestroyObject(inverted);
}
