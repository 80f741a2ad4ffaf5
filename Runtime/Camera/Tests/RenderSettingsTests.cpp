// The scene's render settings: their stored layout in every version, the consistency
// clamps, fog and ambient values pushed to the device and the pass context, the default
// reflection handed to the reflection probes and every light's halo set up again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"

using namespace render_effects_test;

namespace
{
// Answers linear to the colour space query. SetActiveColorSpaceSource keeps the pointer beyond the
// call, so this object has static lifetime and its lambdas capture nothing.
const ActiveColorSpaceSource kLinearSource = {[] { return true; }, [] { return 1; }, [] { return true; }};

// The manager as older builds stored it: one ambient colour (version 1) or the colours
// with a mode and intensities (versions 4 and 5).
struct OldRenderSettings
{
    // Decides which fields Transfer writes, and ReadOld also passes it on as the version of the
    // stored record, so layout and number change together.
    int32_t version = 1;
    bool fog = true;
    ColorRGBAf fogColor{0.1f, 0.2f, 0.3f, 1.0f};
    int32_t fogMode = 1;
    ColorRGBAf ambient{0.2f, 0.3f, 0.4f, 1.0f};
    ColorRGBAf equator{0.5f, 0.5f, 0.5f, 1.0f};
    ColorRGBAf ground{0.1f, 0.1f, 0.1f, 1.0f};
    float intensity = 0.5f;
    // Not written for version 1, so the mode 3 that such a record reads back with does not come
    // from this field.
    int32_t mode = 3;
    float reflectionIntensity = 0.5f;

    // Writes the fields under the names the real settings use, in stored order. Versions 4, 5 and
    // 6 give the same bytes here; what the reader does differently for them rests on the version
    // number alone.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fog, "m_Fog");
        transfer.Align();
        transfer.Transfer(fogColor, "m_FogColor");
        transfer.Transfer(fogMode, "m_FogMode");
        if (version <= 1)
        {
            // Version 1 ends after this colour: neither the tree nor the bytes hold a mode, an
            // intensity or the other two colours, so the reader has to supply them.
            transfer.Transfer(ambient, "m_AmbientLight");
            return;
        }
        transfer.Transfer(ambient, "m_AmbientSkyColor");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ground, "m_AmbientGroundColor");
        transfer.Transfer(intensity, "m_AmbientIntensity");
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Align();
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

class RenderSettingsTest : public RenderEffectsFixture
{
protected:
    void TearDown() override
    {
        // The colour space source and its cached answer are global, and a test that ended in
        // linear space would change the conversions of the next one. The source goes first, so
        // that the next query asks the right one.
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
        RenderEffectsFixture::TearDown();
    }

    RenderSettings* Make()
    {
        auto* made = static_cast<RenderSettings*>(
            CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        return made;
    }

    // Lays the old record out as a type tree with matching bytes and reads it through that tree
    // into fresh settings. The copy is needed because Transfer is not const.
    RenderSettings* ReadOld(const OldRenderSettings& old)
    {
        OldRenderSettings stored = old;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        settings_test::BuildStored(stored, "RenderSettings", stored.version, tree, bytes);
        RenderSettings* read = Make();
        ReadFieldsWithTree(*read, tree, bytes);
        return read;
    }

    const Vector4f& Builtin(int32_t index) const { return device.GetBuiltinParamValues().GetVectorParam(index); }
    bool KeywordOn(const char* name) const
    {
        return g_ShaderPassContext->keywords.IsEnabled(GetShaderKeywordIndex(name));
    }
};

TEST_F(RenderSettingsTest, DefaultsAndTheStoredLayoutReadBack)
{
    RenderSettings* fresh = Make();
    EXPECT_EQ(ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f), fresh->m_AmbientSkyColor);
    EXPECT_EQ(3, fresh->m_FogMode);
    EXPECT_EQ(300.0f, fresh->m_LinearFogEnd);
    EXPECT_EQ(0.5f, fresh->m_HaloStrength);
    EXPECT_EQ(128, fresh->m_DefaultReflectionResolution);

    fresh->m_Fog = true;
    fresh->m_FogMode = 1;
    fresh->m_AmbientMode = 1;
    // The last of the probe's 27 floats: a transfer that stopped short would lose this value.
    fresh->m_AmbientProbe.sh[26] = 7.0f;
    fresh->m_ReflectionBounces = 3;
    fresh->m_FlareFadeSpeed = 5.0f;
    const dynamic_array<uint8_t> bytes = WriteFields(*fresh);
    RenderSettings* copy = Make();
    ASSERT_TRUE(ReadFields(*copy, bytes));
    EXPECT_TRUE(copy->m_Fog);
    EXPECT_EQ(1, copy->m_FogMode);
    EXPECT_EQ(1, copy->m_AmbientMode);
    EXPECT_EQ(7.0f, copy->m_AmbientProbe.sh[26]);
    EXPECT_EQ(3, copy->m_ReflectionBounces);
    EXPECT_EQ(5.0f, copy->m_FlareFadeSpeed);

    // The type tree names the probe's 27 floats with two-character indices.
    TypeTree tree;
    BuildObjectTypeTree(*fresh, tree, 0);
    EXPECT_STREQ("RenderSettings", tree.Root().Type());
    EXPECT_EQ(6, tree.Root().GetNode().m_Version);
    std::vector<std::string> probeChildren;
    // Starts at zero, so the flag check at the end also fails when the tree has no m_Fog at all.
    uint32_t fogFlags = 0;
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
    {
        if (std::string(field.Name()) == "m_Fog")
            fogFlags = field.GetNode().m_MetaFlag;
        if (std::string(field.Name()) != "m_AmbientProbe")
            continue;
        EXPECT_STREQ("SphericalHarmonicsL2", field.Type());
        for (TypeTreeIterator child = field.Children(); !child.IsNull(); child = child.Next())
            probeChildren.push_back(child.Name());
    }
    ASSERT_EQ(27u, probeChildren.size());
    EXPECT_EQ("sh[ 0]", probeChildren[0]);
    EXPECT_EQ("sh[ 9]", probeChildren[9]);
    EXPECT_EQ("sh[10]", probeChildren[10]);
    EXPECT_EQ("sh[26]", probeChildren[26]);
    EXPECT_NE(0u, fogFlags & 0x800u);

    // Read through its own tree too.
    RenderSettings* viaTree = Make();
    // Tree and bytes must come from the same layout, as the tree is what locates the fields in the
    // bytes.
    ReadFieldsWithTree(*viaTree, tree, WriteFields(*fresh));
    EXPECT_EQ(7.0f, viaTree->m_AmbientProbe.sh[26]);
    EXPECT_EQ(1, viaTree->m_AmbientMode);
}

TEST_F(RenderSettingsTest, OlderLayoutsGetTheirConvertedValues)
{
    // Version 1: its one ambient colour becomes all three, as a flat ambient.
    OldRenderSettings v1;
    RenderSettings* first = ReadOld(v1);
    EXPECT_EQ(3, first->m_AmbientMode);
    // One m_AmbientLight of (0.2, 0.3, 0.4) was stored; the grey equator and ground of the old
    // record were not, so the three colours can only come from that one.
    for (const ColorRGBAf& color : {first->m_AmbientSkyColor, first->m_AmbientEquatorColor, first->m_AmbientGroundColor})
        EXPECT_EQ(ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), color);
    EXPECT_TRUE(first->m_Fog);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), first->m_FogColor);

    // Version, mode and linear are inputs, the rest is expected. The record holds 0.5 for both
    // intensities, which the sRGB curve takes from linear to about 0.735. Version 5 in linear
    // space therefore gives 0.735 twice with mode 0, but 0.5 and 0.735 with mode 1, and version 6
    // keeps 0.5 for both.
    const struct
    {
        int32_t version;
        int32_t mode;
        bool linear;
        ColorRGBAf sky;
        float intensity;
        float reflection;
    } cases[] = {
        // A flat ambient kept its colour in the equator slot.
        {4, 3, false, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 0.5f, LinearToGammaSpace(0.5f)},
        {4, 1, false, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 0.5f, LinearToGammaSpace(0.5f)},
        // Intensities were stored linear: converted in linear space (not trilight), the
        // reflection intensity always.
        {5, 0, true, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), LinearToGammaSpace(0.5f), LinearToGammaSpace(0.5f)},
        {5, 1, true, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 0.5f, LinearToGammaSpace(0.5f)},
        {5, 0, false, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 0.5f, LinearToGammaSpace(0.5f)},
        {6, 0, true, ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SetActiveColorSpaceSource(c.linear ? &kLinearSource : nullptr);
        // Without this the answer cached in the row before would be used, for example linear in
        // the fifth row, which expects gamma.
        ResetCachedActiveColorSpace();
        OldRenderSettings old;
        old.version = c.version;
        old.mode = c.mode;
        RenderSettings* read = ReadOld(old);
        EXPECT_EQ(c.mode, read->m_AmbientMode) << c.version;
        EXPECT_EQ(c.sky, read->m_AmbientSkyColor) << c.version << " mode " << c.mode;
        EXPECT_FLOAT_EQ(c.intensity, read->m_AmbientIntensity) << c.version << " mode " << c.mode;
        EXPECT_FLOAT_EQ(c.reflection, read->m_ReflectionIntensity) << c.version;
    }
}

// Each row breaks one setting of a fresh object and looks at the clamped result. Bounces 0 and 9
// land on 1 and 5, a density of 3 on 1. A fog end of 10 below a start of 50 moves to 50.01, which
// keeps end minus start above zero for the linear ramp.
TEST_F(RenderSettingsTest, ConsistencyClampsWhatCannotBeUsed)
{
    const struct
    {
        const char* what;
        void (*set)(RenderSettings&);
        bool (*check)(const RenderSettings&);
    } cases[] = {
        {"bounces 0", [](RenderSettings& s) { s.m_ReflectionBounces = 0; },
         [](const RenderSettings& s) { return s.m_ReflectionBounces == 1; }},
        {"bounces 9", [](RenderSettings& s) { s.m_ReflectionBounces = 9; },
         [](const RenderSettings& s) { return s.m_ReflectionBounces == 5; }},
        {"resolution 0", [](RenderSettings& s) { s.m_DefaultReflectionResolution = 0; },
         [](const RenderSettings& s) { return s.m_DefaultReflectionResolution == 2; }},
        {"fog end below start", [](RenderSettings& s) { s.m_LinearFogStart = 50.0f, s.m_LinearFogEnd = 10.0f; },
         [](const RenderSettings& s) { return s.m_LinearFogEnd == 50.0f + 0.01f; }},
        {"density", [](RenderSettings& s) { s.m_FogDensity = 3.0f; },
         [](const RenderSettings& s) { return s.m_FogDensity == 1.0f; }},
        {"halo strength", [](RenderSettings& s) { s.m_HaloStrength = -1.0f; },
         [](const RenderSettings& s) { return s.m_HaloStrength == 0.0f; }},
    };
    for (const auto& c : cases)
    {
        RenderSettings* made = Make();
        c.set(*made);
        made->CheckConsistency();
        EXPECT_TRUE(c.check(*made)) << c.what;
    }
}

// One settings object runs through the rows, so a row also proves that the keyword of the row
// before was switched off.
TEST_F(RenderSettingsTest, FogReachesTheBuiltInsAndKeywords)
{
    const struct
    {
        bool fog;
        int32_t mode;
        float start, end, density;
        // Scalars are spread over the four components. The params hold the density times two
        // constants, then -1/(end - start) and end/(end - start), the factors of the linear ramp.
        // With start 10 and end 30 these are -0.05 and 1.5: distance 10 gives -0.5 + 1.5 = 1,
        // distance 30 gives -1.5 + 1.5 = 0.
        Vector4f start4, end4, density4, params;
        const char* keyword;
    } cases[] = {
        // Fog off: far away, no density, whatever is stored.
        {false, 1, 5.0f, 50.0f, 0.5f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
         Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), nullptr},
        {true, 1, 10.0f, 30.0f, 0.5f, Vector4f(10, 10, 10, 10), Vector4f(30, 30, 30, 30), Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, -1.0f / 20.0f, 30.0f / 20.0f), "FOG_LINEAR"},
        // Start equal to end: no linear ramp rather than a division by zero.
        {true, 1, 20.0f, 20.0f, 0.5f, Vector4f(20, 20, 20, 20), Vector4f(20, 20, 20, 20), Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
         Vector4f(0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0), "FOG_LINEAR"},
        {true, 2, 0.0f, 300.0f, 0.25f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), "FOG_EXP"},
        {true, 3, 0.0f, 300.0f, 0.25f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
         Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector4f(0.25f * 1.2011224f, 0.25f * 1.442695f, 0, 0), "FOG_EXP2"},
    };
    for (const auto& c : cases)
    {
        settings->m_Fog = c.fog;
        settings->m_FogMode = c.mode;
        settings->m_LinearFogStart = c.start;
        settings->m_LinearFogEnd = c.end;
        settings->m_FogDensity = c.density;
        settings->m_FogColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
        settings->ApplyFog();
        EXPECT_EQ(c.start4, Builtin(kShaderVecFogStart)) << c.mode << c.fog;
        EXPECT_EQ(c.end4, Builtin(kShaderVecFogEnd)) << c.mode << c.fog;
        EXPECT_EQ(c.density4, Builtin(kShaderVecFogDensity)) << c.mode << c.fog;
        EXPECT_EQ(c.params, Builtin(kShaderVecFogParams)) << c.mode << c.fog;
        EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 0.75f), Builtin(kShaderVecFogColor));
        // Compares the text in full, since FOG_EXP is also the start of FOG_EXP2.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(c.keyword != nullptr && std::string(c.keyword) == keyword, KeywordOn(keyword)) << keyword;
    }

    // In linear space the colour's r, g and b are converted, alpha stays.
    SetActiveColorSpaceSource(&kLinearSource);
    ResetCachedActiveColorSpace();
    // SetUseFog pushes the fog again by itself, with no ApplyFog call here, and the colour goes
    // out even with fog off. Blue is 1.0, which the conversion leaves at 1.0.
    settings->SetUseFog(false);
    EXPECT_EQ(Vector4f(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), 1.0f, 0.75f), Builtin(kShaderVecFogColor));
    EXPECT_FALSE(settings->m_Fog);

    settings->m_FogDensity = 0.1f;
    EXPECT_EQ(0.0f, settings->CalculateFogFactor(10.0f)) << "no fog, no fading";
    // CalculateFogFactor reads the field directly, so no push is needed. The mode is still 3 from
    // the last row; density times distance is 0.1 * 10 = 1, whose square is also 1, giving 1 -
    // e^-1, about 0.632.
    settings->m_Fog = true;
    EXPECT_FLOAT_EQ(1.0f - std::exp(-1.0f), settings->CalculateFogFactor(10.0f));
}

TEST_F(RenderSettingsTest, TheAmbientProbeFollowsTheMode)
{
    auto expectedFlat = [](const ColorRGBAf& sky)
    {
        SphericalHarmonicsL2 probe;
        probe.AddAmbient(sky);
        return probe;
    };
    settings->m_AmbientIntensity = 2.0f;
    settings->m_AmbientSkyColor = ColorRGBAf(0.25f, 0.125f, 0.0625f, 1.0f);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->m_AmbientGroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    // Marks the stored probe: the 9 may show up in the runtime probe only in mode 4, the one mode
    // here that copies it.
    settings->m_AmbientProbe.sh[5] = 9.0f;
    // Sky times the intensity of 2, then converted: 0.25 * 2 = 0.5, 0.125 * 2 = 0.25, 0.0625 * 2 =
    // 0.125. The order matters, because the gamma curve does not preserve a factor of 2.
    const ColorRGBAf linearSky(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), GammaToLinearSpace(0.125f), 1.0f);

    // Mode 0 without a skybox material is flat: the constant term of the sky colour only.
    for (int32_t mode : {0, 3})
    {
        settings->m_AmbientMode = mode;
        settings->UpdateAmbientProbe();
        const SphericalHarmonicsL2 flat = expectedFlat(linearSky);
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_NEAR(flat.sh[i], settings->m_AmbientProbeRuntime.sh[i], 1e-6f) << mode << " " << i;
        EXPECT_NE(0.0f, settings->m_AmbientProbeRuntime.sh[0]);
        EXPECT_EQ(0.0f, settings->m_AmbientProbeRuntime.sh[1]);
    }

    // Trilight varies with height; custom takes the stored probe.
    settings->m_AmbientMode = 1;
    settings->UpdateAmbientProbe();
    EXPECT_NE(0.0f, settings->m_AmbientProbeRuntime.sh[1]);
    settings->m_AmbientMode = 4;
    settings->UpdateAmbientProbe();
    EXPECT_EQ(settings->m_AmbientProbe, settings->m_AmbientProbeRuntime);

    // The ambient built-ins: the colours times the intensity, the light model at half.
    settings->SetupAmbient();
    // Sky 0.25 * 2 = 0.5, and alpha is multiplied as well, 1 * 2 = 2. Unlike the probe's colour,
    // these values go out without conversion to linear.
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 2.0f), Builtin(kShaderVecAmbientSky));
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 2.0f), Builtin(kShaderVecAmbientEquator));
    // Half of the scaled sky: 0.5 / 2 = 0.25 and alpha 2 / 2 = 1. With an intensity of 2 this
    // comes out equal to the stored sky colour.
    EXPECT_EQ(Vector4f(0.25f, 0.125f, 0.0625f, 1.0f), Builtin(kShaderVecLightModelAmbient));
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.125f, 2.0f), settings->GetAmbientLight());
}

TEST_F(RenderSettingsTest, ApplyingHandsOnTheDefaultReflectionAndSetsUpEveryLight)
{
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(nullptr, probes) << "made by the class init";
    ASSERT_NE(nullptr, GetLightManager()) << "made by the class init";

    auto* generated = static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* custom = static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Both textures are in place from the start, so the ID that the probes report shows which
    // field the mode chose: the generated one at first, the custom one once the mode is 1.
    settings->m_GeneratedSkyboxReflection = generated;
    settings->m_CustomReflection = custom;
    settings->m_ReflectionIntensity = 0.5f;
    settings->ApplyRenderSettings();
    EXPECT_EQ(generated->GetInstanceID(), probes->GetDefaultTextureInstanceID());
    EXPECT_EQ(0.5f, probes->GetDefaultIntensity());
    settings->m_DefaultReflectionMode = 1;
    settings->ApplyRenderSettings();
    EXPECT_EQ(custom->GetInstanceID(), probes->GetDefaultTextureInstanceID());

    // A halo light waits for the settings' strength, which applying brings.
    SetGameManager(kRenderSettingsManagerSlot, nullptr);
    // Made while the manager slot is empty, so its awake step finds no halo strength to work with.
    Light* light = MakeLight("Lamp", kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
    light->GetWritableLightData().m_DrawHalo = true;
    light->GetWritableLightData().m_Range = 10.0f;
    light->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(0, light->GetHaloHandle()) << "no settings yet: nothing registered";
    EXPECT_TRUE(GetHaloManager()->GetHalos().empty());

    SetGameManager(kRenderSettingsManagerSlot, settings);
    settings->m_HaloStrength = 0.25f;
    // Goes over the lights again; the lamp now gets its halo with no further awake call of its
    // own.
    settings->ApplyRenderSettings();
    ASSERT_EQ(1u, GetHaloManager()->GetHalos().size());
    EXPECT_EQ(1, GetHaloManager()->GetHalos()[0].handle);
    // Range times strength: 10 * 0.25 = 2.5.
    EXPECT_FLOAT_EQ(2.5f, GetHaloManager()->GetHalos()[0].size);
    EXPECT_EQ(1, light->GetHaloHandle());
}
} // namespace
