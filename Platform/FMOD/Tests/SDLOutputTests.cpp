/*
 * Tests the sound kit from two sides: playing through SDL's audio devices, and mixing its graph of
 * units by hand. The device tests steer SDL through environment variables, which are set before
 * SDL output is switched on and cleared after it is switched off. The graph tests turn on manual
 * mixing, call for each block themselves and compare peaks or positions with exact arithmetic.
 * Both switches are process-wide, so each test puts them back before the next one runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/FMOD/SDLOutput.h"
#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"

using namespace FMOD;

namespace
{
// SDL's disk driver stands for the sound card: whatever the device plays lands in a file
// of raw samples (32-bit floats, as the kit opens it).
struct DiskAudioDevice
{
    // Both paths contain the process id, so test processes running side by side do not share
    // files. Within one process the names repeat, so only one of these objects may exist at a
    // time.
    std::string file;
    std::string tone;
    explicit DiskAudioDevice(const std::string& deviceFile = "")
    {
        const std::string stem = "/tmp/talvo-sdl-output-" + std::to_string(getpid());
        file = deviceFile.empty() ? stem + ".raw" : deviceFile;
        tone = stem + "-tone.wav";
        // The variables come before SetSDLOutput so that they are in place whenever SDL starts its
        // audio.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        SetSDLOutput(true);
    }
    ~DiskAudioDevice()
    {
        SetSDLOutput(false);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::remove(tone.c_str());
        // Removes only files under /tmp/; a device path given by a test elsewhere is left alone.
        if (file.rfind("/tmp/", 0) == 0)
            std::remove(file.c_str());
    }
    // A looping 440 Hz tone at half level, as a 16-bit WAV file.
    void WriteTone() const
    {
        // 4800 frames at 48000 Hz are 0.1 seconds, exactly 44 cycles of 440 Hz, so the loop joins
        // without a jump that could raise the peak.
        const int frames = 4800;
        std::vector<uint8_t> bytes(44 + frames * 2);
        WriteWavHeader(bytes.data(), 1, 48000, frames * 2);
        for (int f = 0; f < frames; ++f)
        {
            const int16_t s = static_cast<int16_t>(16000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * f / 48000.0));
            bytes[44 + f * 2] = static_cast<uint8_t>(s & 0xff);
            bytes[45 + f * 2] = static_cast<uint8_t>((s >> 8) & 0xff);
        }
        std::FILE* out = std::fopen(tone.c_str(), "wb");
        // ASSERT_NE returns from this method only; the calling test goes on and fails later, when
        // it cannot load the tone.
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // The loudest sample the device has written so far.
    float Peak() const
    {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr)
            return 0.0f;
        float peak = 0.0f;
        float block[1024];
        size_t got = 0;
        while ((got = std::fread(block, sizeof(float), 1024, in)) > 0)
            for (size_t i = 0; i < got; ++i)
                if (std::isfinite(block[i]))
                    peak = std::max(peak, std::fabs(block[i]));
        std::fclose(in);
        return peak;
    }
};

// Global because the callback is a plain function without a pointer to the test. Its contents
// outlive a test, so clear it before checking.
std::vector<int> gSystemCallbacks;
FMOD_RESULT RecordSystemCallback(System*, int type, void*, void*)
{
    gSystemCallbacks.push_back(type);
    return FMOD_OK;
}
} // namespace

TEST(SoundKitSDLOutputTest, ToneThroughTheDeviceReachesTheDiskFile)
{
    DiskAudioDevice device;
    device.WriteTone();
    System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_GE(drivers, 1) << "the disk device is a driver";
    // The buffer size is set before init, while the output is not yet open.
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(16, 0, nullptr), FMOD_OK);
    int output = 0;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_SDL);

    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(device.tone.c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(0, sound, false, &channel), FMOD_OK);
    // The device plays in real time: wait (bounded) until the tone is in its file.
    float peak = 0.0f;
    // At most 100 * 30 ms, three seconds. The limit of 0.4 lies under the expected 0.488, so the
    // loop ends once the tone itself has arrived and not merely some quiet start.
    for (int i = 0; i < 100 && peak < 0.4f; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peak = device.Peak();
    }
    // 16000 / 32768 = 0.488: the tone has to arrive at its own level, neither scaled nor clipped.
    EXPECT_NEAR(peak, 16000.0f / 32768.0f, 0.02f);
    system->release();
}

// Two systems, created one after the other, must report the same id for driver 0.
TEST(SoundKitSDLOutputTest, DriversKeepTheirIdentityAcrossSystems)
{
    DiskAudioDevice device;
    FMOD_GUID first = {}, second = {};
    char name[64] = {};
    for (FMOD_GUID* guid : {&first, &second})
    {
        System* system = nullptr;
        ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
        ASSERT_EQ(system->getDriverInfo(0, name, sizeof(name), guid), FMOD_OK);
        int drivers = 0;
        system->getNumDrivers(&drivers);
        // Valid indices end at drivers - 1, so the count itself is the first one refused. The
        // refused call gets the same name and guid, and the checks after the loop also show that
        // it did not blank them.
        EXPECT_EQ(system->getDriverInfo(drivers, name, sizeof(name), guid), FMOD_ERR_INVALID_PARAM);
        system->release();
    }
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof(FMOD_GUID)), 0);
    const FMOD_GUID zero = {};
    // Without this, two ids that were never filled in would pass as equal.
    EXPECT_NE(std::memcmp(&first, &zero, sizeof(FMOD_GUID)), 0);

    FMOD_GUID a = {}, b = {};
    // Ids made from different names must differ; no such devices need to exist.
    sdl_output::GuidFromName("Speakers", &a);
    sdl_output::GuidFromName("Headphones", &b);
    EXPECT_NE(std::memcmp(&a, &b, sizeof(FMOD_GUID)), 0);
}

// The folder does not exist, so the disk driver cannot create its file and init fails. The same
// system must then accept another output and a second init, without being created anew.
TEST(SoundKitSDLOutputTest, DeviceThatFailsToOpenLeavesTheSilentOutputAvailable)
{
    DiskAudioDevice device("/nonexistent-talvo-folder/device.raw");
    System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    EXPECT_EQ(system->init(16, 0, nullptr), FMOD_ERR_OUTPUT_INIT);
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->init(16, 0, nullptr), FMOD_OK);
    int output = 0;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
    system->release();
}

// A sound system without any device (here ALSA with an empty configuration, as on a
// machine without a sound card) offers no driver, so the engine chooses the silent output
// rather than failing to open one.
TEST(SoundKitSDLOutputTest, ASoundSystemWithoutDevicesOffersNoDriver)
{
    // Sets up and clears the environment itself, in the same order as DiskAudioDevice, because it
    // needs another driver and no tone.
    const std::string config = "/tmp/talvo-sdl-output-" + std::to_string(getpid()) + "-alsa.conf";
    std::FILE* empty = std::fopen(config.c_str(), "w");
    ASSERT_NE(empty, nullptr);
    std::fclose(empty);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    // This variable makes ALSA read the empty file in place of its normal configuration, so no
    // device is defined even on a machine that has a sound card.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    SetSDLOutput(true);
    System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    // Starts at -1 so that the zero checked below must come from the call.
    int drivers = -1;
    EXPECT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    system->release();
    SetSDLOutput(false);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("ALSA_CONFIG_PATH");
    std::remove(config.c_str());
}

TEST(SoundKitSDLOutputTest, ChangedDeviceListReachesTheSystemCallbackAtUpdate)
{
    DiskAudioDevice device;
    System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->setCallback(&RecordSystemCallback), FMOD_OK);
    ASSERT_EQ(system->init(16, 0, nullptr), FMOD_OK);
    // Drops whatever init may have reported, so that the checks below see only what the updates
    // deliver.
    gSystemCallbacks.clear();
    system->update();
    EXPECT_TRUE(gSystemCallbacks.empty()) << "an unchanged list is not reported";
    // The notice is held until the next update, which must report it exactly once: the comparison
    // is with a list of one entry.
    system->notifyDeviceListChanged();
    system->update();
    EXPECT_EQ(gSystemCallbacks, std::vector<int>{FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED});
    // Moving to a driver that is not there is refused; the device keeps playing.
    int drivers = 0;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(system->setDriver(drivers + 1), FMOD_ERR_INVALID_PARAM);
    int output = 0;
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_SDL);
    // The same driver chosen again keeps the open device.
    EXPECT_EQ(system->setDriver(0), FMOD_OK);
    system->getOutput(&output);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_SDL);
    system->release();
}

namespace
{
// Ignores its input and fills length * outchannels interleaved floats, a steady signal whose level
// after each mix can be worked out by hand.
FMOD_RESULT ConstantQuarter(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outchannels)
{
    for (unsigned int i = 0; i < length * static_cast<unsigned int>(outchannels); ++i)
        out[i] = 0.25f;
    return FMOD_OK;
}

// Reads as many samples as it writes, so it relies on the input having as many channels as the
// output.
FMOD_RESULT Double(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outchannels)
{
    for (unsigned int i = 0; i < length * static_cast<unsigned int>(outchannels); ++i)
        out[i] = 2.0f * in[i];
    return FMOD_OK;
}

std::string UnitName(DSP* dsp)
{
    char name[32] = {};
    dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    return name;
}

// A system mixed by hand in blocks of 256 frames over the silent output; null on failure.
System* HandMixedSystem()
{
    SetManualMixing(true);
    System* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK || system->setDSPBufferSize(256, 4) != FMOD_OK ||
        system->init(8, 0, nullptr) != FMOD_OK)
        return nullptr;
    return system;
}
} // namespace

// Walks the master group's units from the head down, moves the reverb under the mix point and then
// checks the level of a unit connected there. Inputs lie nearer the source, outputs nearer the
// device.
TEST(SoundKitGraph, TheReverbUnitMovesBelowTheMasterChainAndConnectedUnitsAreMixedIn)
{
    System* system = HandMixedSystem();
    ASSERT_NE(system, nullptr);
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    // With no read callback the unit has nothing to process, yet the signal must still pass it:
    // the peak at the end is measured above it.
    FMOD_DSP_DESCRIPTION description = {};
    std::snprintf(description.name, sizeof(description.name), "%s", "Counter");
    DSP* counter = nullptr;
    ASSERT_EQ(system->createDSP(&description, &counter), FMOD_OK);
    master->addDSP(counter, 0);

    // head -> output unit; head <- counter <- the group's mix point.
    DSP* head = nullptr;
    ASSERT_EQ(master->getDSPHead(&head), FMOD_OK);
    DSP* parent = nullptr;
    ASSERT_EQ(head->getOutput(0, &parent, nullptr), FMOD_OK);
    DSP* target = nullptr;
    ASSERT_EQ(head->getInput(0, &target, nullptr), FMOD_OK);
    EXPECT_EQ(target, counter);
    // Steps one unit further down, so from here on target is the group's mix point and no longer
    // the counter.
    ASSERT_EQ(target->getInput(0, &target, nullptr), FMOD_OK);
    int inputs = 0;
    ASSERT_EQ(parent->getNumInputs(&inputs), FMOD_OK);
    // The output unit is fed by the master's head at index 0 and the reverb at index 1.
    ASSERT_EQ(inputs, 2);
    DSP* reverb = nullptr;
    ASSERT_EQ(parent->getInput(1, &reverb, nullptr), FMOD_OK);
    EXPECT_EQ(UnitName(reverb), "SFX Reverb");
    // Cuts only the outputs; the reverb keeps its inputs. One input must then remain on the output
    // unit, the head.
    ASSERT_EQ(reverb->disconnectAll(false, true), FMOD_OK);
    ASSERT_EQ(target->addInput(reverb, nullptr), FMOD_OK);
    parent->getNumInputs(&inputs);
    EXPECT_EQ(inputs, 1);
    DSP* moved = nullptr;
    ASSERT_EQ(target->getInput(0, &moved, nullptr), FMOD_OK);
    EXPECT_EQ(moved, reverb);
    // The reverb already feeds the mix point, so the reverse link would close a loop.
    EXPECT_EQ(reverb->addInput(target, nullptr), FMOD_ERR_INVALID_PARAM) << "no cycles";

    // A unit connected below the master adds its signal at the connection's level; the
    // reverb adds nothing (no reverb zone).
    FMOD_DSP_DESCRIPTION constant = {};
    constant.read = &ConstantQuarter;
    DSP* source = nullptr;
    ASSERT_EQ(system->createDSP(&constant, &source), FMOD_OK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(target->addInput(source, &connection), FMOD_OK);
    ASSERT_EQ(connection->setMix(0.5f), FMOD_OK);
    float mix = 0.0f;
    connection->getMix(&mix);
    EXPECT_EQ(mix, 0.5f);
    system->mixBlock();
    // 0.25 from the unit times the connection's 0.5 gives 0.125.
    EXPECT_NEAR(system->getOutputStatistics().peak, 0.125f, 1e-6f);
    source->disconnectAll(true, true);
    system->release();
    SetManualMixing(false);
}

TEST(SoundKitGraph, GroupPitchScalesItsChannelsRate)
{
    DiskAudioDevice files; // only for its tone file: the output stays silent
    // The constructor switched SDL output on; this undoes it before the system is created, while
    // the destructor still removes the tone file.
    SetSDLOutput(false);
    files.WriteTone();
    System* system = HandMixedSystem();
    ASSERT_NE(system, nullptr);
    ChannelGroup* fast = nullptr;
    ASSERT_EQ(system->createChannelGroup("fast", &fast), FMOD_OK);
    EXPECT_EQ(fast->setPitch(-1.0f), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(fast->setPitch(2.0f), FMOD_OK);
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(files.tone.c_str(), FMOD_LOOP_OFF, nullptr, &sound), FMOD_OK);
    Channel* channel = nullptr;
    // Starts paused so that not one frame is played before the channel is in the fast group.
    ASSERT_EQ(system->playSound(0, sound, true, &channel), FMOD_OK);
    channel->setChannelGroup(fast);
    channel->setPaused(false);
    for (int i = 0; i < 4; ++i)
        system->mixBlock();
    unsigned int position = 0;
    channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
    // Four blocks of 256 frames at double pitch use up 2048 source frames. That holds when the
    // mixer runs at the tone's 48000 Hz, and it stays within the 4800 frames of a sound that does
    // not loop.
    EXPECT_EQ(position, 2u * 4u * 256u);
    system->release();
    SetManualMixing(false);
}

// Follows one constant signal through a group while links, mixes and units change. The steps build
// on each other, so the expected levels depend on their order.
TEST(SoundKitGraph, ChainLinksCarryMixesDryPathsJoinAndAnInactiveHeadSilencesItsGroup)
{
    System* system = HandMixedSystem();
    ASSERT_NE(system, nullptr);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("effects", &group), FMOD_OK);
    // A constant 0.25 into the group's mix point, then a unit that doubles it.
    FMOD_DSP_DESCRIPTION constant = {};
    constant.read = &ConstantQuarter;
    DSP* source = nullptr;
    ASSERT_EQ(system->createDSP(&constant, &source), FMOD_OK);
    FMOD_DSP_DESCRIPTION doubling = {};
    doubling.read = &Double;
    DSP* twice = nullptr;
    ASSERT_EQ(system->createDSP(&doubling, &twice), FMOD_OK);
    ASSERT_EQ(group->addDSP(twice, 0), FMOD_OK);
    DSP* mixPoint = nullptr;
    DSPConnection* in = nullptr;
    // Fetches the unit below and the link to it in one call; that unit is the group's mix point,
    // where the constant joins.
    ASSERT_EQ(twice->getInput(0, &mixPoint, &in), FMOD_OK);
    ASSERT_EQ(mixPoint->addInput(source, nullptr), FMOD_OK);
    DSP* head = nullptr;
    DSPConnection* out = nullptr;
    ASSERT_EQ(twice->getOutput(0, &head, &out), FMOD_OK);
    DSP* groupHead = nullptr;
    group->getDSPHead(&groupHead);
    EXPECT_EQ(head, groupHead);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    DSP* ends[2] = {};
    out->getInput(&ends[0]);
    out->getOutput(&ends[1]);
    EXPECT_EQ(ends[0], twice);
    EXPECT_EQ(ends[1], head);

    system->mixBlock();
    // 0.25 doubled by the unit, with both links still at full level.
    EXPECT_NEAR(system->getOutputStatistics().peak, 0.5f, 1e-6f);

    // The unit's output link at 0.5 (0.25 of the doubled 0.5) and a dry path from the mix
    // point straight to the head at 0.25 (0.0625): 0.3125 in all.
    ASSERT_EQ(out->setMix(0.5f), FMOD_OK);
    DSPConnection* dry = nullptr;
    ASSERT_EQ(head->addInput(mixPoint, &dry), FMOD_OK);
    ASSERT_EQ(dry->setMix(0.25f), FMOD_OK);
    // A unit on the master sees what the group hands on.
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    FMOD_DSP_DESCRIPTION probe = {};
    // The lambda captures nothing, so it converts to the plain callback pointer. It checks each
    // sample while the block is mixed and copies it on unchanged. EXPECT_NEAR fits here because
    // ASSERT macros cannot be used in a function that returns a value.
    probe.read = [](FMOD_DSP_STATE*, float* i, float* o, unsigned int length, int, int channels) -> FMOD_RESULT {
        for (unsigned int k = 0; k < length * static_cast<unsigned int>(channels); ++k)
        {
            EXPECT_NEAR(i[k], 0.3125f, 1e-6f);
            o[k] = i[k];
        }
        return FMOD_OK;
    };
    DSP* check = nullptr;
    ASSERT_EQ(system->createDSP(&probe, &check), FMOD_OK);
    ASSERT_EQ(master->addDSP(check, 0), FMOD_OK);
    system->mixBlock();
    // Has to go before the head is made inactive, because its expectation of 0.3125 would fail on
    // silence.
    check->release();

    // An inactive head: the group is silent and nothing below it runs.
    ASSERT_EQ(groupHead->setActive(false), FMOD_OK);
    // The counter runs on over the system's life, so the test compares it before and after the
    // block instead of with zero.
    const uint64_t silent = system->getOutputStatistics().audibleSamples;
    system->mixBlock();
    EXPECT_EQ(system->getOutputStatistics().audibleSamples, silent);
    groupHead->setActive(true);

    // A unit taken out of its chain loses its link (and the mix with it).
    ASSERT_EQ(twice->remove(), FMOD_OK);
    ASSERT_EQ(group->addDSP(twice, 0), FMOD_OK);
    // Fetches the link again, because removing the unit dropped the one that out pointed to. The
    // new link starts at 1, not at the 0.5 set earlier.
    twice->getOutput(0, &head, &out);
    float mix = 0.0f;
    out->getMix(&mix);
    EXPECT_EQ(mix, 1.0f);

    DSP* builtIn = nullptr;
    EXPECT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &builtIn), FMOD_OK);
    ASSERT_NE(builtIn, nullptr);
    builtIn->release();
    DSP* missing = nullptr;
    EXPECT_EQ(system->createDSPByType(5, &missing), FMOD_ERR_PLUGIN);
    // A refused type must leave the caller's pointer null.
    EXPECT_EQ(missing, nullptr);
    source->disconnectAll(true, true);
    system->release();
    SetManualMixing(false);
}
