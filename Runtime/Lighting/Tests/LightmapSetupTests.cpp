// Per-object lightmap keywords and texture slots, from the lightmap settings' tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// Each test gets its own fixture object, so the recorded device values and the keyword set start
// fresh. SetUp builds the object model and a settings object with a table of two realtime triples,
// and TearDown takes them down again.
class LightmapSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        // TearDown leaves the name table in place, so a second test in the same process finds it
        // already made.
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        SetGfxDevice(&device);
        settings = static_cast<LightmapSettings*>(
            CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The IDs tell where a bound value came from: 7 to 9 belong to index 0 and 17 to 19 to
        // index 1, in slot order.
        const LightmapTextureIDTriple triples[2] = {{{TextureID(7), TextureID(8), TextureID(9)}},
                                                    {{TextureID(17), TextureID(18), TextureID(19)}}};
        settings->SetRealtimeLightmapTextureIDs(triples, 2);
    }
    void TearDown() override
    {
        // The settings object has to go while the object model still exists.
        DestroyObject(settings);
        // The device is a member and dies after TearDown, so the global pointer to it is cleared
        // first.
        SetGfxDevice(nullptr);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    int32_t Slot(int32_t index) const { return device.GetBuiltinParamValues().GetTextureParam(index).textureID; }

    // Scans the whole run of lightmap keyword indices, which relies on them being consecutive. The
    // result is in ascending order, so the expected lists must be written in that order too.
    std::vector<int32_t> EnabledLightmapKeywords() const
    {
        std::vector<int32_t> on;
        for (int32_t k = kKeywordLightmapOff; k <= kKeywordDynamicLightmapOn; ++k)
            if (context.keywords.IsEnabled(k))
                on.push_back(k);
        return on;
    }

    RecordingGfxDevice device;
    ShaderPassContext context;
    LightmapSettings* settings = nullptr;
};
} // namespace

TEST_F(LightmapSetupTest, KeywordsFollowTheIndicesAndTheMode)
{
    struct Case
    {
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        int32_t mode;
        std::vector<int32_t> keywords;
    };
    // 0xFFFE and 0xFFFF both mean no static lightmap. Mode 1 gives the combined keyword and mode 2
    // the separate one, but only if at least one index is in use; modes 0 and 5 give neither.
    const Case cases[] = {
        {0xFFFE, 0xFFFF, 2, {kKeywordLightmapOff, kKeywordDirLightmapOff, kKeywordDynamicLightmapOff}},
        {0xFFFF, 0xFFFF, 1, {kKeywordLightmapOff, kKeywordDirLightmapOff, kKeywordDynamicLightmapOff}},
        {0, 0xFFFF, 1, {kKeywordLightmapOn, kKeywordDirLightmapCombined, kKeywordDynamicLightmapOff}},
        {0xFFFE, 0, 2, {kKeywordLightmapOff, kKeywordDirLightmapSeparate, kKeywordDynamicLightmapOn}},
        {3, 1, 0, {kKeywordLightmapOn, kKeywordDirLightmapOff, kKeywordDynamicLightmapOn}},
        {3, 1, 5, {kKeywordLightmapOn, kKeywordDirLightmapOff, kKeywordDynamicLightmapOn}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.staticIndex) + "/" + std::to_string(c.dynamicIndex) + "/" + std::to_string(c.mode));
        settings->SetLightmapsMode(c.mode);
        // Start from every lightmap keyword on: each call sets exactly its own.
        for (int32_t k = kKeywordLightmapOff; k <= kKeywordDynamicLightmapOn; ++k)
            context.keywords.Enable(k);
        SetupObjectLightmaps(settings, c.staticIndex, c.dynamicIndex, context);
        EXPECT_EQ(c.keywords, EnabledLightmapKeywords());
    }
    // Without lightmap settings every table is empty and nothing is read.
    SetupObjectLightmaps(nullptr, 4, 2, context);
    // Indices 4 and 2 count as in use even without settings, while the directional keyword is off
    // because there is no mode.
    EXPECT_EQ((std::vector<int32_t>{kKeywordLightmapOn, kKeywordDirLightmapOff, kKeywordDynamicLightmapOn}),
              EnabledLightmapKeywords());
}

// The mode decides how much of a triple is bound: mode 0 the first texture, mode 1 the first two,
// mode 2 all three.
TEST_F(LightmapSetupTest, DynamicLightmapSlotsByMode)
{
    struct Case
    {
        int32_t mode;
        uint16_t index;
        int32_t slots[3];
    };
    // Indices past the table take the fallback triple (all zero) rather than reading past it.
    const Case cases[] = {{2, 0, {7, 8, 9}}, {1, 1, {17, 18, 0}}, {0, 0, {7, 0, 0}}, {2, 40, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode * 100 + c.index);
        // The device keeps its values between cases. Without this reset the 9 bound by the first
        // case would still be in slot 14 when the second expects 0.
        for (int32_t slot = 12; slot <= 14; ++slot)
            device.GetBuiltinParamValues().GetWritableTextureParam(slot).textureID = 0;
        settings->SetLightmapsMode(c.mode);
        SetupObjectLightmaps(settings, 0xFFFE, c.index, context);
        EXPECT_EQ(c.slots[0], Slot(12));
        EXPECT_EQ(c.slots[1], Slot(13));
        EXPECT_EQ(c.slots[2], Slot(14));
        EXPECT_EQ(kTexDim2D, device.GetBuiltinParamValues().GetTextureParam(12).textureDimension);
    }
    // A static index far past the lightmaps uses the fallback pair.
    SetupObjectLightmaps(settings, 0xFFF0, 0xFFFF, context);
    // 0xFFF0 lies below the two values that mean no lightmap, so it is looked up as a real index.
    EXPECT_EQ(0, Slot(10));
    EXPECT_EQ(0, Slot(11));
}

TEST_F(LightmapSetupTest, DecodeValuesGoIntoThePassContext)
{
    SetLightmapDecodeValues(settings, context);
    FastPropertyName lightmapHDR;
    FastPropertyName::Init(lightmapHDR, "talvo_Lightmap_HDR");
    FastPropertyName dynamicHDR;
    FastPropertyName::Init(dynamicHDR, "talvo_DynamicLightmap_HDR");
    EXPECT_GE(context.properties.FindVector(lightmapHDR), 0);
    const int32_t index = context.properties.FindIndex(kShaderPropVector, dynamicHDR);
    // Stops the test here if the name is absent, since the next line uses the index to read.
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), context.properties.GetVectorAt(index));
}
