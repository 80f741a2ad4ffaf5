// The kit's solver behind its update manager: blocks are checked against their bytes,
// systems are solved on the update thread into the texels their output textures name, and
// materials' dynamic emission reaches the emissive buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"

namespace enlighten_kit_test
{
using namespace Enlighten;

// An output texture over caller memory.
class MemoryUpdater : public IGpuTextureUpdater
{
public:
    MemoryUpdater(uint8_t* texels, int32_t pitch) : m_Texels(texels), m_Pitch(pitch) {}
    void Release() override { delete this; }
    void* GetTextureData() override { return m_Texels; }
    int32_t GetRowPitch() override { return m_Pitch; }
    int32_t GetPaddingRows() override { return 0; }
    int32_t GetSliceCount() override { return 1; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void BeginSlice() override {}
    void EndSlice() override {}
    bool IsOfKind(int32_t) override { return true; }

private:
    uint8_t* m_Texels;
    int32_t m_Pitch;
};

// Owns its updater. Both objects delete themselves in Release, so they have to be made with new,
// and the texture must not be used after it.
class MemoryTexture : public IGpuTexture
{
public:
    explicit MemoryTexture(MemoryUpdater* updater) : m_Updater(updater) {}
    void Release() override
    {
        m_Updater->Release();
        delete this;
    }
    IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    MemoryUpdater* m_Updater;
};

// Four rows of four texels at 4 bytes each, so a row is 16 bytes and texel (x, y) starts at y * 16
// + x * 4. It is global and shared by the tests that make a TestSystem, so a test that checks
// untouched texels clears it first.
std::vector<uint8_t> g_Texels(4 * 4 * 4, 0);
std::atomic<int> g_Updates{0};

class TestSystem : public CpuSystem
{
public:
    using CpuSystem::CpuSystem;
    // Only output 0 gets a texture, laid over g_Texels with a pitch of 16 bytes. The same pointer
    // is kept in m_OutputTextures and returned.
    IGpuTexture* CreateOutputTexture(int32_t output, int32_t) override
    {
        if (output != 0)
            return nullptr;
        m_OutputTextures[0] = new MemoryTexture(new MemoryUpdater(g_Texels.data(), 16));
        return m_OutputTextures[0];
    }
    void OnOutputsUpdated() override
    {
        // The exchange clears the flag while reading it, so one finished update is counted once
        // even if this is called again before the next.
        if (m_OutputUpdated[0].exchange(false))
            g_Updates.fetch_add(1);
    }
};

class TestManager : public MultithreadCpuUpdateManager
{
public:
    using MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
    // Makes the manager's systems TestSystem objects, which is how solved light ends up in
    // g_Texels. The object comes from the kit's allocator and is null when memory ran out.
    CpuSystem* CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void* visibility,
                               int32_t value) override
    {
        return Geo::GeoNew<TestSystem>("TestSystem", core, workspace, visibility, value);
    }
};

// Copies the bytes into a block of the kit's allocator, because the workspace that receives it is
// released by the kit and not by the vector. The vector must not be empty: GeoAlloc gives null for
// size 0.
void* Block(const std::vector<uint8_t>& bytes)
{
    void* block = Geo::GeoAlloc(bytes.size(), "test");
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Appends the value's raw bytes in the machine's own byte order with no padding between values, so
// T has to be trivially copyable.
template <class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// Builds the smallest core and workspace the tests need, as raw bytes that still have to go
// through the Prepare functions. The destructor releases both, so a manager holding a system made
// from them has to be gone before the fixture is.
struct Fixture
{
    RadSystemCore* core = Geo::GeoNew<RadSystemCore>("core");
    InputWorkspace* workspace = Geo::GeoNew<InputWorkspace>("iws");

    // Two samples facing up at texels (1, 2) and (3, 0) of a 4 x 4 output.
    Fixture()
    {
        std::memset(core->header, 0, sizeof(core->header));
        // The GUID fills header bytes 0 to 15 and the three 32-bit sizes follow from byte 16.
        const uint64_t guid[2] = {7, 9};
        std::memcpy(core->header, guid, 16);
        const int32_t size[3] = {4, 4, 1};
        std::memcpy(core->header + 16, size, 12);
        std::vector<uint8_t> samples;
        // The section starts with the sample count, and the samples follow directly after those 4
        // bytes.
        Put<uint32_t>(samples, 2);
        // The loop value is only an index: 0 gives the sample at (1, 2) and 1 the one at (3, 0).
        for (int32_t texel : {0, 1})
        {
            const InputSample sample = {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, texel == 0 ? 1 : 3, texel == 0 ? 2 : 0};
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&sample);
            samples.insert(samples.end(), p, p + sizeof(sample));
        }
        workspace->sections[0].length = static_cast<uint32_t>(samples.size());
        workspace->sections[0].data = Block(samples);
    }
    ~Fixture()
    {
        ReleaseRadSystemCore(core);
        ReleaseInputWorkspace(workspace);
    }
};

TEST(EnlightenKit, BlocksAreCheckedAgainstTheirBytes)
{
    Fixture fixture;
    ASSERT_TRUE(PrepareRadSystemCore(*fixture.core));
    ASSERT_TRUE(PrepareInputWorkspace(*fixture.workspace));
    EXPECT_EQ(2, GetNumInputSamples(fixture.workspace));
    int32_t width = 0, height = 0;
    // Level 1 halves the 4 x 4 output on both sides.
    ASSERT_TRUE(GetTextureSize(fixture.core, 1, &width, &height));
    EXPECT_EQ(2, width);
    EXPECT_EQ(2, height);

    // A count that promises more samples than the section holds is refused.
    InputWorkspace lying;
    std::vector<uint8_t> bytes;
    Put<uint32_t>(bytes, 1000000);
    lying.sections[0].length = static_cast<uint32_t>(bytes.size());
    lying.sections[0].data = bytes.data();
    EXPECT_FALSE(PrepareInputWorkspace(lying));
    // The bytes belong to the vector, which is destroyed before the workspace, so the pointer is
    // dropped while it is still valid.
    lying.sections[0].data = nullptr;

    RadSystemCore huge;
    const int32_t size[3] = {100000, 4, 1};
    // One nonzero byte makes the GUID valid, so the width of 100000 is what gets the core refused.
    huge.header[0] = 1;
    std::memcpy(huge.header + 16, size, 12);
    EXPECT_FALSE(PrepareRadSystemCore(huge));
}

TEST(EnlightenKit, TheUpdateThreadSolvesSystemsIntoTheirTexels)
{
    Fixture fixture;
    ASSERT_TRUE(PrepareRadSystemCore(*fixture.core));
    ASSERT_TRUE(PrepareInputWorkspace(*fixture.workspace));
    std::fill(g_Texels.begin(), g_Texels.end(), 0);
    g_Updates = 0;
    UpdateManagerProperties properties;
    TestManager* manager = new TestManager(properties, nullptr);
    CpuSystem* system = manager->CreateSystem(fixture.core, fixture.workspace, nullptr, 1);
    ASSERT_NE(nullptr, system);
    ASSERT_TRUE(manager->AddSystem(system));
    EXPECT_FALSE(manager->AddSystem(system)) << "a GUID is added once";

    // A white sky: the environment alone lights the samples.
    std::vector<float> sky(6 * 8 * 8 * 4, 1.0f);
    const Geo::GeoGuid environment = Geo::GeoGuid::Create(0, 8);
    manager->SetEnvironment(environment, 8, sky.data());
    // The setting travels as a command addressed by GUID instead of a direct call on the system,
    // which belongs to the update thread once added.
    manager->EnqueueCommand(SetParameterCommand<BaseSystem, Geo::GeoGuid>(system->GetGuid(),
                                                                         &BaseSystem::SetEnvironment, environment));
    UpdateManagerParameters parameters;
    // Without bounced light the result depends on the sky alone and can be compared byte for byte.
    parameters.m_BounceScale = 0.0f;
    manager->SetUpdateParameters(parameters);
    manager->Update();
    // The texels are read only after the flush, when no update is in flight that could still write
    // them.
    manager->FlushCommands();
    EXPECT_EQ(0, manager->GetNumUpdatesInFlight());
    EXPECT_EQ(1, g_Updates.load());
    uint8_t expected[4];
    const float white[3] = {1.0f, 1.0f, 1.0f};
    // The kit's own encoder makes the expected bytes, so this test checks the light and its place;
    // the byte format is checked in FalloffAndEncoding.
    EncodeRgbm(white, expected);
    // Texel (1, 2) starts at byte 2 * 16 + 1 * 4 = 36 and texel (3, 0) at byte 12.
    EXPECT_EQ(0, std::memcmp(&g_Texels[2 * 16 + 1 * 4], expected, 4));
    EXPECT_EQ(0, std::memcmp(&g_Texels[0 * 16 + 3 * 4], expected, 4));
    EXPECT_EQ(0, g_Texels[0]) << "texels without samples stay as they were";

    // The system leaves and the manager stops and goes before the fixture's destructor frees the
    // core and workspace the system was built on.
    manager->RemoveSystem(system->GetGuid());
    manager->Stop();
    manager->Release();
}

// The host draws with the probe output while the kit solves the next frame: a solve never
// writes the output itself, the host takes each finished solve's coefficients over once.
TEST(EnlightenKit, ProbeOutputHoldsOnlyFinishedSolvesAndIsTakenOnce)
{
    RadProbeSetCore* core = Geo::GeoNew<RadProbeSetCore>("core");
    const uint64_t guid[2] = {3, 5};
    std::memcpy(core->header, guid, 16);
    const uint32_t probes = 2;
    // The probe count sits right behind the 16 GUID bytes.
    std::memcpy(core->header + 16, &probes, 4);
    ASSERT_TRUE(PrepareRadProbeSetCore(*core));
    // Four floats per probe, which puts the two probes at (0, 0, 0) and (1, 0, 0).
    const float positions[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    // Each probe has 3 channels of 9 coefficients, 27 floats. The fill of -1 is a marker that
    // shows whether anything wrote here.
    std::vector<float> output(probes * 27, -1.0f);

    UpdateManagerProperties properties;
    MultithreadCpuUpdateManager* manager = new MultithreadCpuUpdateManager(properties, nullptr);
    BaseProbeSet* probeSet = manager->CreateProbeSet(core, positions, probes, 9, output.data());
    ASSERT_NE(nullptr, probeSet);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    std::vector<float> sky(6 * 8 * 8 * 4, 1.0f);
    const Geo::GeoGuid environment = Geo::GeoGuid::Create(0, 8);
    manager->SetEnvironment(environment, 8, sky.data());
    manager->EnqueueCommand(SetParameterCommand<BaseProbeSet, Geo::GeoGuid>(
        probeSet->GetGuid(), &BaseProbeSet::SetEnvironment, environment));
    EXPECT_FALSE(probeSet->TakeOutputUpdated()) << "no solve yet";

    manager->Update();
    manager->FlushCommands();
    // The solve has finished by now, yet the marker must still be there: the coefficients reach
    // this buffer only through TakeOutputUpdated.
    for (float value : output)
        ASSERT_EQ(-1.0f, value) << "the solve wrote the output the host reads";
    ASSERT_TRUE(probeSet->TakeOutputUpdated());
    // A white sky: the ambient term of every channel, nothing above L1.
    for (uint32_t p = 0; p < probes; ++p)
    {
        for (int c = 0; c < 3; ++c)
        {
            // 0.282095 is 1 / (2 * sqrt(pi)), the constant spherical harmonic. Coefficient k of
            // channel c sits at p * 27 + c * 9 + k, so index 4 is the first one of the second
            // band; for probe 1 and channel 2 that is 27 + 18 + 4 = 49.
            EXPECT_NEAR(0.282095f, output[p * 27 + c * 9], 1e-5f) << p << " " << c;
            EXPECT_EQ(0.0f, output[p * 27 + c * 9 + 4]) << p << " " << c;
        }
    }
    // The marker is put back so that a second copy of the same solve would show.
    std::fill(output.begin(), output.end(), -1.0f);
    EXPECT_FALSE(probeSet->TakeOutputUpdated()) << "a solve is taken over once";
    EXPECT_EQ(-1.0f, output[0]);

    manager->RemoveProbeSet(probeSet->GetGuid());
    manager->Stop();
    manager->Release();
    // The test made the core and releases it itself, after the manager that used it is gone.
    ReleaseRadProbeSetCore(core);
}

TEST(EnlightenKit, ASampleOutsideTheOutputRefusesTheSystem)
{
    Fixture fixture;
    ASSERT_TRUE(PrepareRadSystemCore(*fixture.core));
    ASSERT_TRUE(PrepareInputWorkspace(*fixture.workspace));
    // The width shrinks after both blocks passed their own checks, so only CreateSystem can
    // notice: the sample at x = 1 still fits, the one at x = 3 does not.
    fixture.core->outputWidth = 2;
    UpdateManagerProperties properties;
    TestManager manager(properties, nullptr);
    EXPECT_EQ(nullptr, manager.CreateSystem(fixture.core, fixture.workspace, nullptr, 1));
}

TEST(GIReadbackKit, TheInputLightingCommandCopiesEachSamplesLitColour)
{
    Fixture fixture;
    ASSERT_TRUE(PrepareRadSystemCore(*fixture.core));
    ASSERT_TRUE(PrepareInputWorkspace(*fixture.workspace));
    UpdateManagerProperties properties;
    TestManager* manager = new TestManager(properties, nullptr);
    CpuSystem* system = manager->CreateSystem(fixture.core, fixture.workspace, nullptr, 1);
    ASSERT_NE(nullptr, system);
    ASSERT_TRUE(manager->AddSystem(system));

    // A sky of (0.4, 0.2, 0.1) and the default mid-grey albedo: each sample is lit at half.
    std::vector<float> sky(6 * 8 * 8 * 4);
    for (size_t i = 0; i < sky.size(); i += 4)
    {
        sky[i] = 0.4f;
        sky[i + 1] = 0.2f;
        sky[i + 2] = 0.1f;
        sky[i + 3] = 1.0f;
    }
    const Geo::GeoGuid environment = Geo::GeoGuid::Create(0, 8);
    manager->SetEnvironment(environment, 8, sky.data());
    manager->EnqueueCommand(SetParameterCommand<BaseSystem, Geo::GeoGuid>(system->GetGuid(),
                                                                         &BaseSystem::SetEnvironment, environment));

    // Before any solve, and for a count that differs, the buffer stays as it was.
    const uint32_t samples = static_cast<uint32_t>(GetNumInputSamples(fixture.workspace));
    // Four floats per sample, so the two samples take 8.
    float* buffer = AllocateInputLightingBuffer(samples);
    ASSERT_NE(nullptr, buffer);
    std::fill(buffer, buffer + samples * 4, -1.0f);
    CopyInputLightingBufferInfo info{system->GetGuid(), buffer, samples};
    // The copy runs as a command in the manager's queue, so buffer has to stay alive until the
    // flush that follows it.
    manager->EnqueueCommand(WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>(&CopyInputLightingBuffer, info));
    manager->FlushCommands();
    EXPECT_EQ(-1.0f, buffer[0]);

    manager->Update();
    // A solve has been run by now, which leaves the count of 3 against 2 samples as the reason for
    // copying nothing.
    CopyInputLightingBufferInfo wrongCount{system->GetGuid(), buffer, samples + 1};
    manager->EnqueueCommand(
        WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>(&CopyInputLightingBuffer, wrongCount));
    manager->FlushCommands();
    EXPECT_EQ(-1.0f, buffer[0]);

    manager->EnqueueCommand(WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>(&CopyInputLightingBuffer, info));
    manager->FlushCommands();
    for (uint32_t i = 0; i < samples; ++i)
    {
        // Only the order of the channels and a positive blue are checked, following the sky's 0.4
        // > 0.2 > 0.1, so the test does not depend on exact lit values.
        EXPECT_GT(buffer[i * 4], buffer[i * 4 + 1]) << i;
        EXPECT_GT(buffer[i * 4 + 1], buffer[i * 4 + 2]) << i;
        EXPECT_GT(buffer[i * 4 + 2], 0.0f) << i;
    }
    FreeInputLightingBuffer(buffer);
    EXPECT_EQ(nullptr, AllocateInputLightingBuffer(0));

    manager->RemoveSystem(system->GetGuid());
    manager->Stop();
    manager->Release();
}

TEST(EnlightenKit, FalloffAndEncoding)
{
    float table[kFalloffTableSize];
    InitialiseFalloffTable(table);
    // The curve is pinned at both ends, 1 at distance 0 and 0 at distance 1, and only has to fall
    // in between.
    EXPECT_FLOAT_EQ(1.0f, EvaluateFalloff(table, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, EvaluateFalloff(table, 1.0f));
    EXPECT_GT(EvaluateFalloff(table, 0.2f), EvaluateFalloff(table, 0.6f));

    uint8_t out[4];
    const float black[3] = {0.0f, 0.0f, 0.0f};
    EncodeRgbm(black, out);
    EXPECT_EQ(0, out[3]);
    // The colour is stored relative to its largest channel: 5 becomes 255, 2.5 becomes 127.5 and
    // rounds up to 128. The fourth byte carries the brightness and is at its ceiling here, while
    // black leaves it at 0.
    const float bright[3] = {5.0f, 2.5f, 0.0f};
    EncodeRgbm(bright, out);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(128, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(255, out[3]);
}
} // namespace enlighten_kit_test
