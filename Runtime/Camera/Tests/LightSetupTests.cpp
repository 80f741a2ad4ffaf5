/*
 * Checks how light data becomes shader state, from light matrices, keywords and scissor rectangles
 * to vertex lights and the per-object forward light block. Most tests pass a light's data or
 * hand-built ActiveLight records to a set-up function together with the context, then read
 * keywords and textures from the context and built-in vectors from the fixture's device. The
 * forward tests fill `active`, let Assign build a block in `blocks`, and in one case feed that
 * block to SetupForwardBaseLights. Context and device state lasts through a test, so several tests
 * put stale values there first to prove that they are overwritten.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Objects/GameManager.h"

using namespace light_test;

namespace
{
// Built-in value indices the tests read back (names in BuiltinShaderParamNames).
constexpr int kLightColor0 = 0;
// The per-light vectors lie in runs of eight, one slot for each vertex light, so light i is read
// at the base index + i.
constexpr int kLightPosition0 = 8;
constexpr int kSpotDirection0 = 16;
constexpr int kLightAtten0 = 24;
constexpr int kVertexLightParams = 32;
constexpr int kWorldSpaceLightPos0 = 34;
constexpr int kLightColorMain = 35;
// The four-light vectors are laid out the other way round: one vector holds a single component or
// value for four lights.
constexpr int k4LightPosX0 = 75;
constexpr int k4LightAtten0 = 78;
constexpr int kLightMatrix0 = 14;

// A global because the texture getters in the case table are plain function pointers and cannot
// capture a local.
Texture2D* g_SpotCookie = nullptr;

class LightSetupTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        FastPropertyName::Init(lightTexture0, "_LightTexture0");
    }
    void TearDown() override
    {
        // Runs after every test, including those that never registered render settings or created
        // the built-in textures. The slot is emptied before the base class tears down the rest.
        SetGameManager(kRenderSettingsManagerSlot, nullptr);
        DestroyBuiltinTextures();
        LightFixture::TearDown();
    }
    // Spot lights without a cookie of their own take the render settings'.
    void RegisterMoreClasses() override
    {
        // RenderSettings has to be registered before a test can create one through
        // CreateObjectOfClass; the base classes and the game manager classes go in first.
        LightFixture::RegisterMoreClasses();
        RegisterGameManagerClasses();
        RegisterClassCallbacks(RenderSettings::kClassID, &RegisterClass<RenderSettings>, &RenderSettings::InitializeClass,
                               nullptr, &RenderSettings::CleanupClass);
    }

    const BuiltinShaderParamValues& Values() const { return device.GetBuiltinParamValues(); }
    Vector4f Vector(int index) const { return Values().GetVectorParam(index); }

    // The texture bound as "_LightTexture0", or 0.
    int32_t LightTextureID() const
    {
        // A negative offset means that the property was never set. It is reported as 0, the value
        // the cases without a texture expect.
        const int32_t offset = context.properties.FindTexture(lightTexture0);
        return offset < 0 ? 0 : context.properties.GetTexEnvAtOffset(offset).textureID;
    }

    // A culled record of a light (one extra reference, released with `active`).
    ActiveLight& AddActive(Light& light, float fade = 1.0f)
    {
        // Fills in only what the set-up and the assignment are tested with. The group counts and
        // hasMainLight stay untouched, so a test that wants a main light sets them itself. The
        // returned reference, like any pointer into active.lights, may be invalidated by the next
        // call, because the array can grow.
        ActiveLight record;
        record.sharedData = light.AcquireLightData();
        record.type = light.GetType();
        record.renderMode = light.GetLightData().m_RenderMode;
        // All bits set, so the light reaches objects on every layer.
        record.cullingMask = -1;
        record.fade = fade;
        active.lights.push_back(record);
        return active.lights.back();
    }

    // The indices in the list refer to active.lights. The returned block lives inside `blocks`,
    // which each call clears, so a block has to be checked before the next call.
    const ForwardLightBlock& Assign(const std::vector<LightIndexImportance>& list, uint8_t options, int32_t pixelLights,
                                    bool offScreenLights = false)
    {
        ForwardLightParams params;
        params.options = options;
        params.pixelLightCount = pixelLights;
        // Each coefficient holds its own index, so a test can tell a copied ambient term from a
        // cleared one: sh[26] must read 26.
        for (int i = 0; i < 27; ++i)
            params.ambientSH[i] = static_cast<float>(i);
        blocks.clear();
        AssignForwardLights(blocks, list.data(), static_cast<int>(list.size()), active, renderer,
                            AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), offScreenLights, params);
        return GetForwardLightBlock(blocks, 0);
    }

    std::vector<const ActiveLight*> LightsOf(const ForwardLightBlock& block) const
    {
        // Additional lights come first and vertex lights follow directly in the same array. A
        // light that fades from one kind to the other appears twice, and the main light is not
        // part of the array.
        return std::vector<const ActiveLight*>(block.GetLights(), block.GetLights() + block.additionalCount + block.vertexCount);
    }

    FastPropertyName lightTexture0;
    ShaderPassContext context;
    // Holds the references taken by AddActive for the length of the test.
    ActiveLights active;
    camera_test::TestRenderer renderer{"object"};
    dynamic_array<uint8_t> blocks = dynamic_array<uint8_t>(kMemTempAlloc);
};
} // namespace

TEST_F(LightSetupTest, LightMatricesByType)
{
    // The light stands at x = 1, so the point at x = 6 maps to (6 - 1) / 10 = 0.5.
    Light* point = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    Matrix4x4f m;
    ComputeLightMatrix(point->GetLightData(), m);
    // Range 10: a point 5 units from the light is half way.
    EXPECT_NEAR(0.5f, m.MultiplyPoint3(Vector3f(6, 0, 0)).x, 1e-6f);

    // A directional light without a cookie leaves the matrix as it was.
    Light* sun = MakeLight(kLightDirectional);
    Matrix4x4f untouched;
    // An offset that no light here would produce, so any write to the translation would show.
    untouched.SetTranslate(Vector3f(7, 7, 7));
    Matrix4x4f kept = untouched;
    ComputeLightMatrix(sun->GetLightData(), kept);
    EXPECT_EQ(untouched.GetPosition(), kept.GetPosition());
    // With a cookie of size 10, 5 units along the light's x are u = 1.
    sun->GetWritableLightData().m_Cookie = MakeTexture<Texture2D>(16, 16);
    sun->Precalc();
    ComputeLightMatrix(sun->GetLightData(), kept);
    // 5 / 10 + 0.5 = 1: the cookie is centred on the light, which is why the origin maps to 0.5 in
    // the next check.
    EXPECT_NEAR(1.0f, kept.MultiplyPoint3(Vector3f(5, 0, 0)).x, 1e-6f);
    EXPECT_NEAR(0.5f, kept.MultiplyPoint3(Vector3f(0, 0, 0)).y, 1e-6f);

    // Spot: w' = 2 tan(angle / 2) z / range.
    Light* spot = MakeLight(kLightSpot);
    ComputeLightMatrix(spot->GetLightData(), m);
    // Evaluates w at z = 5, half the range of 10: 2 x tan(15 degrees) x 0.5 is about 0.268.
    EXPECT_NEAR(2.0f * std::tan(15.0f * 3.1415927f / 180.0f) * 0.5f, m.Get(3, 2) * 5.0f + m.Get(3, 3), 1e-5f);
    // With no constant part, w is 0 at the light itself and grows in proportion to z, so dividing
    // by it narrows the cookie to a point there.
    EXPECT_EQ(0.0f, m.Get(3, 3));
}

TEST_F(LightSetupTest, SetupLightSetsKeywordsColourAndTexture)
{
    CreateBuiltinTextures();
    g_SpotCookie = MakeTexture<Texture2D>(8, 8);
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectOfClass(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The spot light in the cases has no cookie of its own, so this is the texture it must fall
    // back to.
    settings->m_SpotCookie = g_SpotCookie;
    SetGameManager(kRenderSettingsManagerSlot, settings);

    struct Case
    {
        int32_t type;
        // -1 means that none of the five keywords may stay on, as for an area light.
        int32_t keyword;
        // Called only when the case is checked, by which time the textures exist and their IDs can
        // be read.
        int32_t (*texture)();
    };
    const Case cases[] = {
        {kLightPoint, kKeywordPoint, [] { return GetAttenuationTexture()->GetTextureID().m_ID; }},
        {kLightSpot, kKeywordSpot, [] { return g_SpotCookie->GetTextureID().m_ID; }},
        {kLightDirectional, kKeywordDirectional, [] { return 0; }},
        {kLightArea, -1, [] { return 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Drops the texture bound by the case before; otherwise the directional case would still
        // find the spot cookie.
        context.properties.Clear(false);
        // Turns on all five light keywords, so SetupLight passes only if it switches the other
        // ones off as well as its own on.
        for (int k = 0; k < 5; ++k)
            context.keywords.Enable(k);
        Light* light = MakeLight(c.type, Vector3f(1, 2, 3));
        light->SetColor(ColorRGBAf(0.5f, 1, 1, 1));
        SetupLight(light->GetLightData(), context, 0.5f);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(k == c.keyword, context.keywords.IsEnabled(k)) << k;
        EXPECT_EQ(c.texture(), LightTextureID());
        // The colour (0.5, 1, 1, 1) times the fade of 0.5. Alpha is scaled too, unlike in the
        // vertex-lit path below.
        EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.5f, 0.5f), Vector(kLightColorMain));
        const Vector4f position = Vector(kWorldSpaceLightPos0);
        // w tells the kinds apart: 0 marks a direction, pointing back towards the light, and 1 a
        // position. An area light is treated as a position.
        EXPECT_EQ(c.type == kLightDirectional ? Vector4f(0, 0, -1, 0) : Vector4f(1, 2, 3, 1), position);
    }
    g_SpotCookie = nullptr;
}

TEST_F(LightSetupTest, CookiesPickTheirKeywords)
{
    Light* point = MakeLight(kLightPoint);
    // Point lights take a cube map as cookie, while the directional light below takes a flat
    // texture.
    point->GetWritableLightData().m_Cookie = MakeTexture<Cubemap>(8, 8);
    point->Precalc();
    SetLightKeywords(point->GetLightData(), context);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordPointCookie));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordPoint));

    Light* sun = MakeLight(kLightDirectional);
    Texture2D* cookie = MakeTexture<Texture2D>(8, 8);
    sun->GetWritableLightData().m_Cookie = cookie;
    sun->Precalc();
    SetupLight(sun->GetLightData(), context, 1.0f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordDirectionalCookie));
    // The point cookie keyword was left on by the first half of the test, so this shows that it
    // gets cleared.
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordPointCookie));
    EXPECT_EQ(cookie->GetTextureID().m_ID, LightTextureID());
}

TEST_F(LightSetupTest, ScissorRectanglesOfLights)
{
    // The rectangle is in fractions of the viewport: x = 10 + 0.25 x 200 = 60, y = 20 + 0.5 x 100
    // = 70, and the size is 100 by 25.
    const Rectf light(0.25f, 0.5f, 0.5f, 0.25f);
    const Rectf viewport(10, 20, 200, 100);
    SetLightScissorRect(light, viewport, 0, device);
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(RectInt(60, 70, 100, 25), device.GetScissorRect());
    SetLightScissorRect(light, viewport, 1, device);
    // With 1 as the third argument the viewport's origin is left out: 0.25 x 200 = 50 and 0.5 x
    // 100 = 50, with the size unchanged.
    EXPECT_EQ(RectInt(50, 50, 100, 25), device.GetScissorRect());
    RestoreScissorRect(true, RectInt(1, 2, 3, 4), device);
    EXPECT_EQ(RectInt(1, 2, 3, 4), device.GetScissorRect());
    // With false the rectangle is of no account; the scissor test is simply switched off.
    RestoreScissorRect(false, RectInt(1, 2, 3, 4), device);
    EXPECT_FALSE(device.IsScissorEnabled());
}

TEST_F(LightSetupTest, VertexLightsInViewSpace)
{
    Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 4));
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 0, 0));
    Light* sun = MakeLight(kLightDirectional);
    // The view matrix moves the world by (0, 0, -2).
    device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatView).SetTranslate(Vector3f(0, 0, -2));
    // Stale colours in all eight slots. A slot beyond the current lights must be blacked out, or a
    // shader that reads all eight would add light from an earlier draw.
    for (int i = 0; i < 8; ++i)
        device.GetBuiltinParamValues().SetVectorParam(kLightColor0 + i, Vector4f(9, 9, 9, 9));

    struct Case
    {
        std::vector<Light*> lights;
        int32_t keyword;
    };
    // One keyword covers the whole set: a spot among the lights selects the spot variant,
    // otherwise a point selects the point variant, and directional lights alone need none.
    const Case cases[] = {{{point, sun}, kKeywordPoint}, {{sun}, -1}, {{point, spot, sun}, kKeywordSpot}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lights.size());
        std::vector<LightRenderData> records;
        for (Light* light : c.lights)
            records.push_back(light->GetLightData().m_RenderData);
        SetupVertexLights(static_cast<int>(records.size()), records.data(), context);
        const int n = static_cast<int>(records.size());
        EXPECT_EQ(Vector4f(static_cast<float>(n), 0, 1, 0), Vector(kVertexLightParams));
        for (int i = n; i < 8; ++i)
        {
            EXPECT_EQ(Vector4f(0, 0, 0, 0), Vector(kLightColor0 + i)) << i;
            // An unused slot still gets a valid direction with w = 0, not a zero vector.
            EXPECT_EQ(Vector4f(0, 0, 1, 0), Vector(kLightPosition0 + i)) << i;
        }
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(k == c.keyword, context.keywords.IsEnabled(k)) << k;
    }
    // Last case: point, spot, directional.
    EXPECT_EQ(Vector4f(0, 0, 2, 1), Vector(kLightPosition0));
    // The range is 10, so 25 / 100 = 0.25 and r² = 100.
    EXPECT_EQ(Vector4f(-1, 1, 0.25f, 100), Vector(kLightAtten0)); // no cone: (-1, 1, 25 / r², r²)
    EXPECT_EQ(Vector4f(0, 0, -1, 0), Vector(kLightPosition0 + 2)); // the direction towards the light
    // Cosines of half and of a quarter of the 30 degree cone: the light starts to fall off at the
    // inner angle and ends at the outer one.
    const float c2 = std::cos(15.0f * 3.1415927f / 180.0f);
    const float c4 = std::cos(7.5f * 3.1415927f / 180.0f);
    EXPECT_NEAR(c2, Vector(kLightAtten0 + 1).x, 1e-6f);
    // About 1 / (0.9914 - 0.9659) = 39.2. The tolerance is wider because subtracting two nearly
    // equal cosines magnifies rounding.
    EXPECT_NEAR(1.0f / (c4 - c2), Vector(kLightAtten0 + 1).y, 1e-2f);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), Vector(kSpotDirection0 + 1));

    // A cone of 0 degrees: the spread term is 1 rather than a division by zero.
    LightRenderData narrow = spot->GetLightData().m_RenderData;
    // So narrow that both cosines round to 1 as floats and their difference is exactly 0.
    narrow.spotAngle = 1e-9f;
    SetupVertexLights(1, &narrow, context);
    EXPECT_EQ(1.0f, Vector(kLightAtten0).y);
}

TEST_F(LightSetupTest, VertexLitPassesTakeUpToEightFadedLights)
{
    std::vector<const ActiveLight*> records;
    for (int i = 0; i < 10; ++i)
    {
        Light* light = MakeLight(kLightPoint, Vector3f(static_cast<float>(i), 0, 0));
        light->SetColor(ColorRGBAf(1, 0.5f, 0.25f, 0.1f));
        AddActive(*light, 0.5f);
    }
    // The pointers are collected only after all records are in, as adding more could move the
    // array.
    for (const ActiveLight& record : active.lights)
        records.push_back(&record);
    SetupVertexLitLights(static_cast<int>(records.size()), records.data(), context);
    EXPECT_EQ(Vector4f(8, 0, 1, 0), Vector(kVertexLightParams));
    // The last of the eight slots: the fade halves red, green and blue, while alpha is 1 whatever
    // the light's own alpha of 0.1.
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 1.0f), Vector(kLightColor0 + 7));
}

TEST_F(LightSetupTest, ForwardAssignmentFadesTheLastPixelLight)
{
    for (int i = 0; i < 4; ++i)
        AddActive(*MakeLight(kLightPoint, Vector3f(0, 0, static_cast<float>(i))));
    const ActiveLight* L[4] = {&active.lights[0], &active.lights[1], &active.lights[2], &active.lights[3]};

    // Two pixel lights of importances 10, 9, 8, 1.
    const ForwardLightBlock& block = Assign({{0, 10}, {1, 9}, {2, 8}, {3, 1}}, 0, 2);
    // hasMainLight was never set on `active`, so no record is taken as the main light.
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(2, block.additionalCount);
    EXPECT_EQ(3, block.vertexCount);
    // L[1] is the last light within the pixel budget and the one that fades, so it is listed both
    // as a pixel light and as the first vertex light.
    EXPECT_EQ((std::vector<const ActiveLight*>{L[0], L[1], L[1], L[2], L[3]}), LightsOf(block));
    // Comes to about 0.4998. The closer the last pixel light is to the first one left out, the
    // lower its pixel share, so that lights changing places do not pop. The 0.001 keeps the
    // divisor above zero for equal importances.
    EXPECT_FLOAT_EQ((9.0f - 8.0f) / (10.0f - 8.0f + 0.001f), block.lastAdditionalFade);
    EXPECT_EQ(1.0f, block.vertexFade);
    EXPECT_EQ(0.0f, block.sh[0]) << "probe-less objects start from the ambient SH";
    EXPECT_EQ(26.0f, block.sh[26]);

    // The forward base pass weighs the faded light by what the pixel pass left.
    SetupForwardBaseLights(block, context);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordVertexLightOn));
    // Vertex slot 0 is L[1] again. Its two shares add up to 1, so the split does not change its
    // total weight.
    const float rest = 1.0f - block.lastAdditionalFade;
    EXPECT_FLOAT_EQ(rest, Vector(kLightColor0).x);
    EXPECT_FLOAT_EQ(1.0f, Vector(kLightColor0 + 1).x);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vector(kLightColor0 + 3));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vector(k4LightPosX0));
    // Three lights of range 10 give 25 / 100 each; the empty fourth slot gets 1 with a black
    // colour.
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 1.0f), Vector(k4LightAtten0));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Vector(kLightColorMain)) << "no main light";
}

TEST_F(LightSetupTest, ForwardAssignmentCases)
{
    Light* sun = MakeLight(kLightDirectional);
    AddActive(*sun);
    // AddActive only appends, so the block is told by hand that record 0 is a directional main
    // light.
    active.hasMainLight = 1;
    active.directionalCount = 1;
    for (int i = 0; i < 4; ++i)
        AddActive(*MakeLight(kLightPoint, Vector3f(0, 0, static_cast<float>(i))));
    active.lights[1].renderMode = kLightRenderModeImportant;
    const ActiveLight* L[5] = {&active.lights[0], &active.lights[1], &active.lights[2], &active.lights[3],
                               &active.lights[4]};

    {
        SCOPED_TRACE("main light and an important light next to automatic ones");
        // The importance of 1010 stands for a base of 10 plus the bonus of 1000 for important
        // lights. The budget of two goes to L[1] and L[2], leaving L[3] as a vertex light, and
        // L[2] is not repeated since it does not fade.
        const ForwardLightBlock& block = Assign({{1, 1010}, {2, 9}, {3, 8}}, 0, 2);
        EXPECT_EQ(L[0], block.mainLight);
        EXPECT_EQ((std::vector<const ActiveLight*>{L[1], L[2], L[3]}), LightsOf(block));
        EXPECT_EQ(2, block.additionalCount);
        EXPECT_EQ(1.0f, block.lastAdditionalFade) << "importances 1000 apart: no fade";
    }
    {
        SCOPED_TRACE("lightmapped: no vertex or SH lights");
        const ForwardLightBlock& block = Assign({{2, 9}, {3, 8}, {4, 7}}, kForwardLightLightmapped, 1);
        // Only the pixel budget of one is used. With no vertex lights to take over a share, the
        // last pixel light keeps its full weight.
        EXPECT_EQ(1, block.additionalCount);
        EXPECT_EQ(0, block.vertexCount);
        EXPECT_EQ(1.0f, block.lastAdditionalFade);
    }
    {
        SCOPED_TRACE("no additional lights: vertex lights and the rest in SH");
        // The list needs five entries, so record 2 appears twice. Four fill the vertex slots and
        // the fifth, of importance 5, goes into SH, where the ambient sh[0] of 0 makes any
        // contribution visible.
        const ForwardLightBlock& block =
            Assign({{2, 9}, {3, 8}, {4, 7}, {1, 6}, {2, 5}}, kForwardLightNoAdditionalLights, 4);
        EXPECT_EQ(0, block.additionalCount);
        EXPECT_EQ(4, block.vertexCount);
        EXPECT_GT(block.sh[0], 0.0f) << "the fifth light went into SH";
    }
    {
        SCOPED_TRACE("vertex-lit sub-shader: the list in order, no SH");
        const ForwardLightBlock& block = Assign({{0, 50}, {2, 9}, {3, 8}}, kForwardLightVertexLitSubShader, 2);
        EXPECT_EQ(nullptr, block.mainLight);
        EXPECT_EQ((std::vector<const ActiveLight*>{L[0], L[2], L[3]}), LightsOf(block));
        EXPECT_EQ(0, block.additionalCount);
        // The ambient value for this coefficient is 5, so 0 shows that the ambient SH was not
        // copied either.
        EXPECT_EQ(0.0f, block.sh[5]);
    }
    {
        SCOPED_TRACE("off-screen lights are left to nearer objects");
        active.lights[4].offScreen = 1;
        const ForwardLightBlock& block = Assign({{2, 9}, {4, 8}}, 0, 4, true);
        EXPECT_EQ((std::vector<const ActiveLight*>{L[2]}), LightsOf(block));
        // This call rebuilds `blocks`, so the earlier block must not be read after it. The same
        // off-screen light is kept here, because this path takes the list as it is.
        const ForwardLightBlock& vertexLit = Assign({{2, 9}, {4, 8}}, kForwardLightVertexLitSubShader, 4, true);
        EXPECT_EQ(2, vertexLit.vertexCount);
        // The cases share the records, so each change to one is undone before the next case.
        active.lights[4].offScreen = 0;
    }
    {
        SCOPED_TRACE("a main light outside the object's layers");
        // Limits the main light to layer 5, which the test renderer is not on. The light then
        // drops out for this object although hasMainLight is still set.
        active.lights[0].cullingMask = 1 << 5;
        const ForwardLightBlock& block = Assign({{2, 9}}, 0, 4);
        EXPECT_EQ(nullptr, block.mainLight);
        active.lights[0].cullingMask = -1;
    }
}

TEST_F(LightSetupTest, SmallHelpers)
{
    EXPECT_EQ(0.0f, GetLightImportanceBonus(kLightRenderModeAuto));
    EXPECT_EQ(1000.0f, GetLightImportanceBonus(kLightRenderModeImportant));
    EXPECT_EQ(-1000.0f, GetLightImportanceBonus(kLightRenderModeNotImportant));
    // A mode outside the known three counts as automatic.
    EXPECT_EQ(0.0f, GetLightImportanceBonus(9));
    // Matches 1 / (1 + 4 x 25 / 10²) = 0.5, with the 4 taken as a squared distance.
    EXPECT_FLOAT_EQ(0.5f, LightAttenuationForRange(4.0f, 10.0f));

    // A point light's SH weight falls with distance and is capped by a large object.
    ForwardLightBlock block;
    // AddLightToSH adds to what the block already holds, so the block is cleared before each
    // measurement.
    std::memset(&block, 0, sizeof(block));
    Light* near = MakeLight(kLightPoint, Vector3f(0, 0, 1));
    AddLightToSH(AABB(Vector3f::zero, Vector3f(0.1f, 0.1f, 0.1f)), near->GetLightData(), block, 1.0f);
    const float close = block.sh[0];
    std::memset(&block, 0, sizeof(block));
    Light* far = MakeLight(kLightPoint, Vector3f(0, 0, 8));
    AddLightToSH(AABB(Vector3f::zero, Vector3f(0.1f, 0.1f, 0.1f)), far->GetLightData(), block, 1.0f);
    EXPECT_GT(close, block.sh[0]);
    // At 8 units the light is still within its range of 10, so its weight is lower but not zero.
    EXPECT_GT(block.sh[0], 0.0f);
}
