// The audio settings, the sound system's life cycle and the manager's frame work.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/FMODCallbacks.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace audio_test;

namespace
{
// Lists the direct children in index order. Grandchildren do not appear, so checking a deeper
// level takes another call on the child group.
std::vector<std::string> GroupNames(FMOD::ChannelGroup* group)
{
    std::vector<std::string> names;
    int count = 0;
    group->getNumGroups(&count);
    for (int i = 0; i < count; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        group->getGroup(i, &child);
        char name[32];
        child->getName(name, sizeof(name));
        names.push_back(name);
    }
    return names;
}
} // namespace

TEST_F(AudioTest, StoredSettingsAreHeldToTheirRanges)
{
    struct Case
    {
        int32_t speakerMode, sampleRate, dspBuffer, virtualVoices, realVoices;
        int32_t wantSpeaker, wantRate, wantBuffer, wantVirtual, wantReal;
    };
    // The first five columns are stored and the last five expected. Row one leaves the ranges at
    // one end or the other (rate 200000 becomes 96000, buffer -5 becomes 0), row two does so at
    // the opposite ends (speaker mode 9 becomes 7, virtual voices 0 become 1), and row three is in
    // range and comes back unchanged.
    const Case cases[] = {
        {0, 200000, -5, 5000, 0, 1, 96000, 0, 4095, 1},
        {9, -1, 9000, 0, 300, 7, 0, 8192, 1, 255},
        {2, 48000, 512, 512, 32, 2, 48000, 512, 512, 32},
    };
    for (const Case& c : cases)
    {
        AudioManager* manager = NewObject<AudioManager>();
        manager->Reset();
        manager->SetSettings(c.speakerMode, c.sampleRate, c.dspBuffer, c.virtualVoices, c.realVoices);
        manager->SetVolume(0.5f);
        manager->SetRolloffScale(11.0f);
        manager->SetDopplerFactor(-1.0f);
        // The values go through a write, a read into a second manager and CheckConsistency before
        // they are compared, so the test holds whichever of these steps does the limiting.
        const dynamic_array<uint8_t> bytes = WriteFields(*manager);
        AudioManager* read = NewObject<AudioManager>();
        ASSERT_TRUE(ReadFields(*read, bytes));
        read->CheckConsistency();
        EXPECT_EQ(read->GetSpeakerMode(), c.wantSpeaker);
        EXPECT_EQ(read->GetSampleRate(), c.wantRate);
        EXPECT_EQ(read->GetDSPBufferSize(), c.wantBuffer);
        EXPECT_EQ(read->GetVirtualVoiceCount(), c.wantVirtual);
        EXPECT_EQ(read->GetRealVoiceCount(), c.wantReal);
        EXPECT_EQ(read->GetVolume(), 0.5f);
        // Out of range as well: a rolloff scale of 11 comes back as 10 and a Doppler factor of -1
        // as 0.
        EXPECT_EQ(read->GetRolloffScale(), 10.0f);
        EXPECT_EQ(read->GetDopplerFactor(), 0.0f);
        DestroyObject(manager);
        DestroyObject(read);
    }
}

TEST_F(AudioTest, SettingsAreStoredInTheirOrderWithPadding)
{
    AudioManager* manager = NewObject<AudioManager>();
    manager->Reset();
    manager->SetSpatializerPlugin("Space");
    // Eight 4-byte settings, the string (4 + 5 + 3 padding), two flags + 2 padding.
    EXPECT_EQ(WriteFields(*manager).size(), 32u + 12u + 4u);
    EXPECT_TRUE(manager->GetVirtualizeEffects());
    EXPECT_FALSE(manager->IsAudioDisabled());
    // The voice counts and flags checked here were not set by the test, so they are the defaults
    // that Reset gives.
    EXPECT_EQ(manager->GetVirtualVoiceCount(), 512);
    EXPECT_EQ(manager->GetRealVoiceCount(), 32);
    DestroyObject(manager);
}

TEST_F(AudioTest, StartUpBuildsTheGroupTreeAndTheMasterDSPCountsMixedFrames)
{
    AudioManager& manager = StartAudio(256);
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    ASSERT_NE(manager.GetSoundManager(), nullptr);
    EXPECT_EQ(GroupNames(manager.GetChannelGroup_FMODMaster()),
              (std::vector<std::string>{"FX_IgnoreVol", "NoFX_IgnoreVol"}));
    // The volume-using groups hang below the volume-ignoring ones, so a sound in FX_UseVol passes
    // through FX_IgnoreVol as well.
    EXPECT_EQ(GroupNames(manager.GetChannelGroup_FX_IgnoreVolume()), std::vector<std::string>{"FX_UseVol"});
    EXPECT_EQ(GroupNames(manager.GetChannelGroup_NoFX_IgnoreVolume()), std::vector<std::string>{"NoFX_UseVol"});
    char name[32] = {};
    manager.GetMasterDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");

    // The DSP state is reached through a free function and not through this manager, so the test
    // compares a difference: three blocks of 256 frames add 768 ticks. The manager's own clock is
    // checked below as an absolute value.
    const uint64_t before = GetAudioDSPState().dspTick;
    RunFrames(3);
    EXPECT_EQ(GetAudioDSPState().dspTick - before, 3u * 256u);
    EXPECT_EQ(GetAudioDSPState().sampleRate, 48000u);
    EXPECT_EQ(GetAudioDSPState().flags & 1u, 1u);
    EXPECT_EQ(manager.GetDSPClock(), 3u * 256u);
}

TEST_F(AudioTest, DisabledAudioCreatesNoSystem)
{
    AudioManager* manager = NewObject<AudioManager>();
    manager->Reset();
    // The flag has to be set before AwakeAfterLoad, since that is the call that would otherwise
    // create the system.
    manager->SetDisableAudio(true);
    SetGameManager(kAudioManagerManagerSlot, manager);
    manager->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_TRUE(IsAudioDisabled());
    EXPECT_EQ(manager->GetNumOutputDrivers(), 0);
}

TEST_F(AudioTest, ReapplyingSettingsResetsOnlyForOutputChanges)
{
    AudioManager& manager = StartAudio(256);
    manager.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetResetCount(), 0) << "unchanged settings";
    manager.SetVolume(0.25f);
    manager.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetResetCount(), 0) << "the volume goes to the groups without a reset";
    float volume = 0.0f;
    manager.GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager.GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    // The master volume is set on the two UseVol groups, while their parent stays at 1. Setting it
    // on the parent too would apply it twice to the sounds below.
    manager.GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);

    manager.SetSettings(2, 48000, 256, 64, 8);
    manager.AwakeAfterLoad(0);
    EXPECT_EQ(manager.GetResetCount(), 1) << "a new real voice count rebuilds the system";
    // System and groups are asked for again after the rebuild; pointers taken before it must not
    // be kept.
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_NE(manager.GetChannelGroup_FX_UseVolume(), nullptr);
}

TEST_F(AudioTest, DefaultBufferLengthComesFromTheKitOnce)
{
    // A buffer length of 0 asks for the kit's default. Once 512 has been set the kit reports 512,
    // so the default must be remembered from the first start for a later 0 to find 1024 again.
    AudioManager& manager = StartAudio(0);
    unsigned int length = 0;
    manager.GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(length, 1024u);
    manager.SetSettings(2, 48000, 512, 64, 32);
    manager.AwakeAfterLoad(0);
    manager.GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(length, 512u);
    manager.SetSettings(2, 48000, 0, 64, 32);
    manager.AwakeAfterLoad(0);
    manager.GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(length, 1024u) << "back to the first-read default, not the last setting";
}

namespace
{
// The callback is a plain function with no user data, so it records into globals, which the test
// clears before use.
int gNotifications = 0;
std::vector<bool> gDeviceFlags;
void Reapply(bool deviceChanged)
{
    ++gNotifications;
    gDeviceFlags.push_back(deviceChanged);
    // A handler that changes the configuration again, as scripts might.
    GetAudioManager().MarkDeviceChanged();
    // This re-enters the notification from inside a callback. The test's call is level one and
    // this one makes level two; the call from level two is refused with the log message, which
    // ends the recursion.
    GetAudioManager().NotifyConfigurationChanged();
}
} // namespace

TEST_F(AudioTest, ConfigurationNotificationsStopAfterTwoLevels)
{
    AudioManager& manager = StartAudio(256);
    gNotifications = 0;
    gDeviceFlags.clear();
    AudioManager::AddConfigurationChangedCallback(&Reapply);
    LogCapture log;
    manager.MarkDeviceChanged();
    manager.NotifyConfigurationChanged();
    // Registration goes through static functions rather than this manager, so the callback is
    // taken off again to keep Reapply out of later tests.
    AudioManager::RemoveConfigurationChangedCallback(&Reapply);
    EXPECT_EQ(gNotifications, 2);
    EXPECT_EQ(gDeviceFlags, (std::vector<bool>{true, true}));
    ASSERT_EQ(log.Messages().size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // and the rest of the message is free to change.
    EXPECT_EQ(log.Messages()[0].rfind("It appears that OnAudioConfigurationChanged is being called recursively", 0),
              0u);
}

TEST_F(AudioTest, PausedTicksAddUpOverEveryPause)
{
    AudioManager& manager = StartAudio(500);
    RunFrames(2); // clock 1000
    manager.SetPause(true);
    // Pauses do not nest: after two calls with true, a single call with false ends the pause.
    manager.SetPause(true);
    RunFrames(6); // clock 4000
    manager.SetPause(false);
    RunFrames(1);
    // The clock stands at 4500 here and at 5500 when the listener pause ends. The 500 ticks that
    // ran between the two pauses are not counted.
    manager.SetListenerPause(true);
    RunFrames(2);
    manager.SetListenerPause(false);
    EXPECT_TRUE(!manager.IsPaused(false));
    // 3000 ticks of player pause, then 1000 of listener pause.
    EXPECT_EQ(manager.GetPausedTicks(), 4000u);
    EXPECT_EQ(manager.ScheduledStartTick(1.0, 48000, 0, 0), 48000u);
    // A positive time is a point on the clock, with the paused ticks added: 2.5 * 48000 + 1000 =
    // 121000.
    EXPECT_EQ(AudioManager::ScheduledStartTick(2.5, 48000, 1000, 5000), 121000u);
    // A negative time is a delay from the current tick, and the paused ticks are left out: 70000 +
    // 0.5 * 48000 = 94000.
    EXPECT_EQ(AudioManager::ScheduledStartTick(-0.5, 48000, 1000, 70000), 94000u);
    EXPECT_EQ(AudioManager::ScheduledStartTick(1e300, 48000, 0, 7), 7u) << "a time beyond the clock starts now";
}

TEST_F(AudioTest, ListenersUpdateOldestFirstAndTheNewestIsCurrent)
{
    AudioManager& manager = StartAudio(256);
    AudioListener* a = NewObject<AudioListener>();
    AudioListener* b = NewObject<AudioListener>();
    manager.AddListener(*a);
    manager.AddListener(*b);
    EXPECT_EQ(manager.GetFirstListener(), b);
    // With the newest listener gone, the one added before it becomes current again.
    manager.RemoveListener(*b);
    EXPECT_EQ(manager.GetFirstListener(), a);
    // This listener is still in the list when it is destroyed and has to take itself out, or the
    // manager would keep a dangling pointer. The other one was removed by hand above.
    DestroyObject(a);
    DestroyObject(b);
    EXPECT_EQ(manager.GetFirstListener(), nullptr) << "a destroyed listener leaves the list";
}

TEST_F(AudioTest, KitMemoryTypesMapToTheirLabels)
{
    // A single low bit picks a label of its own where there is one (4 is the sample label, 8 the
    // extra DSP label). Combined low bits such as 3 or 5 fall back to the general label, and the
    // high bit in 0x10004 is ignored, leaving 4.
    const std::pair<uint32_t, MemoryLabel> cases[] = {{1, kMemFMODStream},   {2, kMemFMODStream}, {3, kMemFMOD},
                                                      {4, kMemFMODSample},   {5, kMemFMOD},       {8, kMemFMODExtraDSP},
                                                      {16, kMemFMOD},        {0x10004, kMemFMODSample}};
    for (const auto& [type, label] : cases)
        EXPECT_EQ(FMODMemoryLabelForType(type), label) << type;
}

TEST_F(AudioTest, FileCallbacksReadThroughTheEngineFileLayer)
{
    const std::string path = WriteWav(Tone(1, 8000, 100));
    unsigned int size = 0;
    void* handle = nullptr;
    EXPECT_EQ(FMODFileOpen("/tmp/talvo-no-such-sound.wav", 0, &size, &handle, nullptr), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(FMODFileOpen(path.c_str(), 0, &size, &handle, nullptr), FMOD_OK);
    // A 44-byte WAV header and 100 mono frames of 2 bytes each: 44 + 200 = 244.
    EXPECT_EQ(size, 244u);
    char buffer[300];
    unsigned int got = 0;
    EXPECT_EQ(FMODFileSeek(handle, 200, nullptr), FMOD_OK);
    // From offset 200 there are 44 bytes left of the 100 asked for. The read reports end of file
    // and still delivers those bytes, so a caller must look at the count even when the result is
    // not FMOD_OK.
    EXPECT_EQ(FMODFileRead(handle, buffer, 100, &got, nullptr), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(got, 44u);
    EXPECT_EQ(FMODFileClose(handle, nullptr), FMOD_OK);
    EXPECT_EQ(FMODFileRead(nullptr, buffer, 1, &got, nullptr), FMOD_ERR_INVALID_FILEHANDLE);
    EXPECT_EQ(FMODFileSeek(nullptr, 0, nullptr), FMOD_ERR_INVALID_FILEHANDLE);
    // Closing a null handle gives a different error from reading or seeking with one.
    EXPECT_EQ(FMODFileClose(nullptr, nullptr), FMOD_ERR_FILE_BAD);
}

TEST_F(AudioTest, ModuleOperationsWithoutAManager)
{
    // No manager is registered yet, so the queries answer with 0 or false and the other calls just
    // have to return.
    AudioModule module;
    EXPECT_EQ(module.GetNumOutputDrivers(), 0);
    EXPECT_FALSE(module.SetOutputDevice(nullptr));
    module.Update();
    module.SetPause(true);
    EXPECT_TRUE(module.IsFormatSupported("a.wav"));
    AudioManager& manager = StartAudio(256);
    module.SetPause(true);
    EXPECT_TRUE(manager.IsPaused(true));
    module.SetListenerPause(true);
    EXPECT_TRUE(manager.IsPaused(false));
    EXPECT_TRUE(module.SetOutputDevice(nullptr)) << "null selects the default driver";
    const uint64_t before = manager.GetDSPClock();
    manager.GetFMODSystem()->mixBlock();
    module.Update();
    EXPECT_GT(manager.GetDSPClock(), before);
}

// Walks the DSP graph from the output towards the sources: output, master group head, MasterDSP,
// one more unit, then the reverb. Input 0 is followed at each step, so the test depends on the
// order of connections as well as on their presence.
TEST_F(AudioTest, StartUpMovesTheKitsReverbBelowTheMasterDSP)
{
    LogCapture log;
    AudioManager& manager = StartAudio(256);
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(manager.GetChannelGroup_FMODMaster()->getDSPHead(&head), FMOD_OK);
    FMOD::DSP* parent = nullptr;
    head->getOutput(0, &parent, nullptr);
    int parentInputs = 0;
    parent->getNumInputs(&parentInputs);
    // A reverb still connected straight to the output would show up as a second input here.
    EXPECT_EQ(parentInputs, 1) << "only the master's head feeds the output";
    FMOD::DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, manager.GetMasterDSP());
    below->getInput(0, &below, nullptr);
    FMOD::DSP* reverb = nullptr;
    ASSERT_EQ(below->getInput(0, &reverb, nullptr), FMOD_OK);
    char name[32] = {};
    reverb->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "SFX Reverb");
    EXPECT_TRUE(LogCapture::Messages().empty());
    // A reset builds the graph again the same way.
    manager.ResetSoundSystem();
    // Head and output are looked up again, because the units found above belong to the graph from
    // before the reset.
    manager.GetChannelGroup_FMODMaster()->getDSPHead(&head);
    head->getOutput(0, &parent, nullptr);
    parent->getNumInputs(&parentInputs);
    EXPECT_EQ(parentInputs, 1);
    EXPECT_TRUE(LogCapture::Messages().empty());
}
