#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Camera/Tests/Fuzz/RenderSettingsFieldsFuzzTarget.h"
#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace render_effects_test;

namespace
{
class RenderSettingsFieldsFuzzTest : public RenderEffectsFixture
{
protected:
    dynamic_array<uint8_t> ConfiguredBytes(bool fog)
    {
        settings->m_Fog = fog;
        settings->m_FogMode = 1;
        settings->m_AmbientMode = 1;
        settings->m_AmbientProbe.sh[3] = 0.5f;
        return WriteFields(*settings);
    }

    // Reads into fresh settings made current, then does what a scene does with them; every
    // value pushed must stay a number where the settings clamp it.
    void ReadAndUse(const dynamic_array<uint8_t>& bytes, bool swapped)
    {
        auto* read = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        read->Reset();
        if (swapped)
            ReadFields<SwappedStreamReadTransfer>(*read, bytes);
        else
            ReadFields<StreamReadTransfer>(*read, bytes);
        SetGameManager(kRenderSettingsManagerSlot, read);
        UseLoadedRenderSettings(*read);
        EXPECT_GE(read->m_ReflectionBounces, 1);
        EXPECT_LE(read->m_ReflectionBounces, 5);
        EXPECT_GE(read->m_DefaultReflectionResolution, 2);
        int fogKeywords = 0;
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            fogKeywords += g_ShaderPassContext->keywords.IsEnabled(GetShaderKeywordIndex(keyword)) ? 1 : 0;
        EXPECT_LE(fogKeywords, 1);
        SetGameManager(kRenderSettingsManagerSlot, settings);
        DestroyObject(read);
    }
};
} // namespace

// The seed corpus of the render settings entry (Tests/Fuzz/Corpus/RenderSettingsFields;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): settings with and without fog through the stream
// reader and their own type tree. Every seed reads back as the settings it came from.
TEST_F(RenderSettingsFieldsFuzzTest, SeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Camera", "RenderSettingsFields");
    for (bool fog : {false, true})
    {
        const dynamic_array<uint8_t> bytes = ConfiguredBytes(fog);
        auto* copy = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
        EXPECT_EQ(fog, copy->m_Fog);
        EXPECT_EQ(0.5f, copy->m_AmbientProbe.sh[3]);
        for (uint8_t reader : {0, 2})
        {
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(fog ? "fog" : "clear") + (reader == 0 ? "-stream" : "-tree"), input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Bounded mutations: flipped bytes, forged numbers (NaN, infinities, huge and negative
// values, fog and ambient modes out of range) and truncated records never crash applying.
TEST_F(RenderSettingsFieldsFuzzTest, MutatedFieldsNeverCrashApplying)
{
    const dynamic_array<uint8_t> original = ConfiguredBytes(true);
    std::mt19937 random(4321);
    const float forgedFloats[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -3.0e38f, -1.0f, 1e-30f};
    const int32_t forgedInts[] = {-1, 4, 99, INT32_MIN, INT32_MAX, 0x7FFF};
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> bytes(original);
        const int kind = round % 4;
        const size_t offset = 4 * (random() % (bytes.size() / 4));
        if (kind == 0)
        {
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        else if (kind == 1)
        {
            const float value = forgedFloats[random() % std::size(forgedFloats)];
            std::memcpy(&bytes[offset], &value, 4);
        }
        else if (kind == 2)
        {
            const int32_t value = forgedInts[random() % std::size(forgedInts)];
            std::memcpy(&bytes[offset], &value, 4);
        }
        else
        {
            bytes.resize(random() % bytes.size());
        }
        ReadAndUse(bytes, (round & 8) != 0);
    }
}
