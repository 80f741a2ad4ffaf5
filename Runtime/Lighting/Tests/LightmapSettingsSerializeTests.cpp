// The lighting manager's stored layout: written and read back in every reader, the older
// layouts through their type trees, and stored mappings that point outside themselves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/Tests/Fuzz/LightmapSettingsFuzzTarget.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using settings_test::Capture;
using settings_test::Logged;

namespace
{
// The manager as the first layouts stored it: GISettings with the dynamic-environment
// switch, no real-time settings.
struct OldGISettings
{
    static const char* GetTypeName() { return "GISettings"; }
    // Four different values, so a field that is read into the wrong place shows up.
    float scales[4] = {2.0f, 3.0f, 4.0f, 5.0f};
    bool dynamicEnvironment = false;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The nested structure carries its own version, separate from the one the test picks for
        // the whole manager.
        transfer.SetVersion(1);
        transfer.Transfer(scales[0], "m_BounceScale");
        transfer.Transfer(scales[1], "m_IndirectOutputScale");
        transfer.Transfer(scales[2], "m_AlbedoBoost");
        transfer.Transfer(scales[3], "m_TemporalCoherenceThreshold");
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        // Pads after the single-byte switch, so that the CPU usage that follows in the outer
        // layout starts on an aligned position.
        transfer.Align();
    }
};

// The names and their order are the stored layout itself, because the type tree is built from this
// Transfer. Mode 2 and CPU usage 40 differ from the 1 and 25 of a new manager, so a value that was
// not read is noticed.
struct OldLayout
{
    EnlightenSceneMapping mapping;
    PPtr<LightProbes> probes;
    dynamic_array<LightmapData> lightmaps{kMemTempAlloc};
    int32_t mode = 2;
    OldGISettings gi;
    int32_t cpu = 40;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mapping, "m_EnlightenSceneMapping");
        transfer.Transfer(probes, "m_LightProbes");
        transfer.Transfer(lightmaps, "m_Lightmaps");
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        transfer.Transfer(gi, "m_GISettings");
        transfer.Transfer(cpu, "m_RuntimeCPUUsage");
    }
};

class LightmapSettingsSerializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        // No class callbacks are registered here, since these tests only write and read the fields
        // and load no scenes.
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterBasicTypeConversions();
        Logged().clear();
        RegisterLogHandler(&Capture);
    }
    void TearDown() override
    {
        // Stops capturing first, then destroys the objects while their class is still registered.
        UnregisterLogHandler(&Capture);
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        ClearConversionFunctions();
    }

    LightmapSettings* Make()
    {
        auto* settings = static_cast<LightmapSettings*>(
            CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(settings);
        return settings;
    }

    // A manager with two lightmaps and a mapping of two systems, three records, two atlases
    // and a terrain grid.
    LightmapSettings* Configured()
    {
        // The mode and the two GI settings are chosen to differ from a new manager, so the
        // comparison after reading cannot pass on defaults.
        LightmapSettings* settings = Make();
        settings->GetLightmaps().resize(2);
        settings->GetLightmaps()[1].m_IndirectLightmap.SetInstanceID(0);
        settings->SetLightmapsMode(2);
        settings->GetGISettings().m_EnvironmentLightingMode = 1;
        settings->GetGISettings().m_EnableRealtimeLightmaps = false;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (int32_t s = 0; s < 2; ++s)
        {
            EnlightenSystemInformation system;
            // System 0 owns records 0 and 1 and system 1 owns record 2; the systemId set in the
            // second loop has to agree with these runs, or reading drops the mapping.
            system.rendererIndex = static_cast<uint32_t>(s == 0 ? 0 : 2);
            system.rendererSize = s == 0 ? 2 : 1;
            system.atlasIndex = s;
            system.inputSystemHash = Hash128(10 + s, 20 + s);
            mapping.GetSystems().push_back(system);
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = s;
            atlas.atlasSize = 64;
            mapping.GetSystemAtlases().push_back(atlas);
        }
        for (int32_t r = 0; r < 3; ++r)
        {
            EnlightenRendererInformation record;
            record.systemId = r < 2 ? 0 : 1;
            // The z offsets 0, 0.25 and 0.5 tell the records apart, so a changed order is noticed.
            record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f * r, 0.0f);
            record.instanceHash = Hash128(r, r);
            mapping.GetRenderers().push_back(record);
        }
        mapping.GetProbesets().push_back(Hash128(7, 8));
        // One by two chunks from system 0 on, which uses exactly the two systems there are.
        mapping.GetTerrainChunks().push_back({0, 1, 2});
        return settings;
    }

    std::vector<Object*> m_Made;
};

void ExpectSameMapping(EnlightenSceneMapping& a, EnlightenSceneMapping& b)
{
    // The sizes are asserted first because the loops index both mappings by the first one's
    // counts. A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(a.GetSystemCount(), b.GetSystemCount());
    ASSERT_EQ(a.GetRenderers().size(), b.GetRenderers().size());
    for (size_t i = 0; i < a.GetRenderers().size(); ++i)
    {
        EXPECT_EQ(a.GetRenderers()[i].systemId, b.GetRenderers()[i].systemId);
        EXPECT_EQ(a.GetRenderers()[i].instanceHash, b.GetRenderers()[i].instanceHash);
        EXPECT_EQ(a.GetRenderers()[i].dynamicLightmapSTInSystem.z, b.GetRenderers()[i].dynamicLightmapSTInSystem.z);
    }
    for (int32_t s = 0; s < a.GetSystemCount(); ++s)
    {
        EXPECT_EQ(a.GetSystems()[s].rendererIndex, b.GetSystems()[s].rendererIndex);
        EXPECT_EQ(a.GetSystems()[s].inputSystemHash, b.GetSystems()[s].inputSystemHash);
    }
    EXPECT_EQ(a.GetSystemAtlasCount(), b.GetSystemAtlasCount());
    // The probe set and terrain values are compared with the constants from Configured, so the
    // second mapping has to come from there.
    ASSERT_EQ(1u, b.GetProbesets().size());
    EXPECT_EQ(Hash128(7, 8), b.GetProbesets()[0]);
    ASSERT_EQ(1u, b.GetTerrainChunks().size());
    EXPECT_EQ(2, b.GetTerrainChunks()[0].numChunksInY);
}
} // namespace

TEST_F(LightmapSettingsSerializeTest, ConstructionResetAndTheStoredLayoutReadBack)
{
    LightmapSettings* fresh = Make();
    EXPECT_EQ(1, fresh->GetLightmapsMode());
    EXPECT_EQ(25, fresh->GetRuntimeCPUUsage());
    EXPECT_TRUE(fresh->GetGISettings().m_EnableRealtimeLightmaps);

    LightmapSettings* source = Configured();
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    LightmapSettings* copy = Make();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_EQ(2u, copy->GetLightmaps().size());
    EXPECT_EQ(2, copy->GetLightmapsMode());
    EXPECT_EQ(1u, copy->GetGISettings().m_EnvironmentLightingMode);
    EXPECT_FALSE(copy->GetGISettings().m_EnableRealtimeLightmaps);
    ExpectSameMapping(source->GetEnlightenSceneMapping(), copy->GetEnlightenSceneMapping());
    // None of the three records was given a renderer, so they share one ID and collapse into a
    // single lookup entry.
    EXPECT_EQ(1u, copy->GetEnlightenSceneMapping().GetRendererLookup().size())
        << "the lookup is rebuilt after reading: every record names no renderer, one entry";

    // Through the manager's own type tree as well.
    TypeTree tree;
    // The tree describes the current layout, so reading the same bytes field by field through it
    // must give the same result as the direct read.
    BuildObjectTypeTree(*source, tree, 0);
    LightmapSettings* viaTree = Make();
    ReadFieldsWithTree(*viaTree, tree, bytes);
    ExpectSameMapping(source->GetEnlightenSceneMapping(), viaTree->GetEnlightenSceneMapping());
    EXPECT_EQ(2, viaTree->GetLightmapsMode());

    copy->Reset();
    EXPECT_EQ(1, copy->GetLightmapsMode());
    EXPECT_EQ(2u, copy->GetLightmaps().size()) << "reset keeps the lightmaps";
    // A consistent mapping is read without any message, in both readers.
    EXPECT_TRUE(Logged().empty());
}

TEST_F(LightmapSettingsSerializeTest, OlderLayoutsGetTheirConvertedValues)
{
    // Version 5 keeps the stored mode 2, while 3 and 1 end up with mode 1. The environment mode is
    // the reverse of the old switch: on gives 0, off gives 1. Real-time lightmaps are off for
    // version 1 alone.
    const struct
    {
        int32_t version;
        bool dynamicEnvironment;
        int32_t expectedMode;
        uint32_t expectedEnvironment;
        bool expectedRealtime;
    } cases[] = {{5, true, 2, 0, true}, {3, false, 1, 1, true}, {1, false, 1, 1, false}, {1, true, 1, 0, false}};
    for (const auto& c : cases)
    {
        OldLayout stored;
        stored.gi.dynamicEnvironment = c.dynamicEnvironment;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Produces the type tree and the matching bytes for one old version; the reader then
        // learns the version and the fields from that tree.
        settings_test::BuildStored(stored, "LightmapSettings", c.version, tree, bytes);
        LightmapSettings* settings = Make();
        ReadFieldsWithTree(*settings, tree, bytes);
        EXPECT_EQ(c.expectedMode, settings->GetLightmapsMode()) << c.version;
        EXPECT_EQ(c.expectedEnvironment, settings->GetGISettings().m_EnvironmentLightingMode) << c.version;
        EXPECT_EQ(c.expectedRealtime, settings->GetGISettings().m_EnableRealtimeLightmaps) << c.version;
        // The old layout stores no switch for baked lightmaps, and they come out enabled for each
        // version in the table.
        EXPECT_TRUE(settings->GetGISettings().m_EnableBakedLightmaps);
        // The second of the four stored scales, matched by its name.
        EXPECT_EQ(3.0f, settings->GetGISettings().m_IndirectOutputScale);
        EXPECT_EQ(40, settings->GetRuntimeCPUUsage());
    }
}

TEST_F(LightmapSettingsSerializeTest, AMappingThatPointsOutsideItselfIsDropped)
{
    // Each case breaks one reference of a valid mapping. Atlas index 2 is one past the two
    // atlases. The run of 0xFFFFFFFF records from record 2 would wrap to 1 in a 32-bit sum and
    // look valid, and 0x40000000 x 2 chunks exceed a signed 32-bit product, so the range checks
    // have to survive overflow.
    const struct
    {
        const char* what;
        void (*damage)(EnlightenSceneMapping&);
    } cases[] = {
        {"atlas index", [](EnlightenSceneMapping& m) { m.GetSystems()[1].atlasIndex = 2; }},
        {"renderer run", [](EnlightenSceneMapping& m) { m.GetSystems()[1].rendererSize = 0xFFFFFFFFu; }},
        {"system of a record", [](EnlightenSceneMapping& m) { m.GetRenderers()[0].systemId = -1; }},
        {"first system of an atlas", [](EnlightenSceneMapping& m) { m.GetSystemAtlases()[0].firstSystemId = 9; }},
        {"terrain grid", [](EnlightenSceneMapping& m) { m.GetTerrainChunks()[0].numChunksInX = 0x40000000; }},
    };
    for (const auto& c : cases)
    {
        // Exactly one message is expected per case, so the previous case's message has to go
        // first.
        Logged().clear();
        LightmapSettings* source = Configured();
        c.damage(source->GetEnlightenSceneMapping());
        LightmapSettings* copy = Make();
        // The damaged mapping is written as it stands; the check happens on reading.
        ReadFields(*copy, WriteFields(*source));
        // One bad reference drops the whole mapping and not just the entry that holds it, so no
        // remaining index can point at something removed.
        EXPECT_EQ(0, copy->GetEnlightenSceneMapping().GetSystemCount()) << c.what;
        EXPECT_TRUE(copy->GetEnlightenSceneMapping().GetRenderers().empty()) << c.what;
        EXPECT_EQ(2u, copy->GetLightmaps().size()) << "the rest of the manager stays";
        EXPECT_EQ(
            std::vector<std::string>{"The real-time lighting data of a scene refers outside itself and was dropped."},
            Logged())
            << c.what;
    }
}

// The seed corpus of the LightmapSettings entry (Tests/Fuzz/Corpus/LightmapSettings;
// rewritten with TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of it through the entry.
TEST_F(LightmapSettingsSerializeTest, FuzzSeedsAndMutationsRunThroughTheEntry)
{
    FuzzSeeds seeds("Runtime/Lighting", "LightmapSettings");
    const dynamic_array<uint8_t> bytes = WriteFields(*Configured());
    // The first byte of an input selects the reader and the rest is the stored manager: 0 reads it
    // as a plain stream, 2 goes through the type tree.
    for (uint8_t reader : {0, 2})
    {
        std::vector<uint8_t> input = {reader};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.Add(reader == 0 ? "configured-stream" : "configured-tree", input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());

    // Both managers are reused for all inputs, so each run starts from whatever the previous one
    // left behind.
    LightmapSettings* stored = Make();
    LightmapSettings* active = Make();
    TypeTree tree;
    BuildObjectTypeTree(*stored, tree, 0);
    // A fixed seed gives the same mutations on every run, so a failing input can be reproduced.
    std::mt19937 random(157);
    for (const auto& seed : seeds.Get())
    {
        RunLightmapSettingsFuzzInput(*stored, *active, tree, seed.second.data(), seed.second.size());
        // An unchanged seed has to arrive with its two systems, which shows that the entry really
        // reads it and replaces what earlier mutations left.
        EXPECT_EQ(2, stored->GetEnlightenSceneMapping().GetSystemCount()) << seed.first;
        for (int round = 0; round < 200; ++round)
        {
            // Every round starts from a fresh copy of the seed, so mutations do not pile up over
            // the 200 rounds.
            std::vector<uint8_t> input = seed.second;
            // The length is given because the string begins with a zero byte, where construction
            // from a plain C string would stop and leave it empty.
            MutateFuzzInput(input, random, std::string("\x00\x01\x02\xFF\x7F\x80", 6));
            // Nothing is expected of a mutated input except that the entry gets through it.
            RunLightmapSettingsFuzzInput(*stored, *active, tree, input.data(), input.size());
        }
    }
}
