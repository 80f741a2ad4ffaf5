// Shadow map set-up: which lights get a map, its splits, size, format and memory budget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"

namespace
{
using namespace shadow_test;

// Each test sets the quality level, makes a camera, calls Cull and then Prepare, in that order,
// because Prepare dereferences the results that Cull creates. Prepare returns a header describing
// the map, or null when the light gets none. SetUp supplies a directional light and two casters,
// so a null header comes from the condition under test and not from an empty scene.
class ShadowMapSetupTest : public ShadowFixture
{
protected:
    void SetUp() override
    {
        // The base must come first: it sets the device caps, creates the temporary texture pool
        // and points the light at lightData, which PlaceLight then fills.
        ShadowFixture::SetUp();
        material = Material::CreateMaterial(MakeCasterShader("Caster"), 0);
        PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(50, 30, 0));
        AddCaster(material, Vector3f(0, 1, 5));
        AddCaster(material, Vector3f(2, 1, 8));
    }

    // Kept in the fixture so that a test can swap the renderers' material and put this one back.
    Material* material = nullptr;
};

TEST_F(ShadowMapSetupTest, DirectionalSplitsAndSizesFollowTheCameraQualityAndLight)
{
    // The first fields are inputs and the last line holds the expected header. The requested
    // cascades can differ from the resulting cascadeCount: 3 requested gives 1, and so does 4
    // without screen-space shadows.
    struct Case
    {
        const char* name;
        bool orthographic;
        bool screenSpace;
        int32_t cascades;
        // -1 takes the quality level's resolution; other values are clamped to 0 to 3. So -1
        // shifts 4096 by 3 - 2 = 1 to 2048, while -7 becomes 0 and shifts it by 3 to 512.
        int32_t lightResolution;
        float videoMB;
        int32_t width, height, cascadeCount;
    };
    // 640 x 480 pixels: 640 x 3.8 makes 4096, shifted by 3 - resolution (the level's is 2).
    const Case cases[] = {
        {"one cascade", false, false, 1, -1, 1024.0f, 2048, 2048, 1},
        {"two cascades side by side", false, true, 2, -1, 1024.0f, 2048, 1024, 2},
        {"four cascades in four tiles", false, true, 4, -1, 1024.0f, 2048, 2048, 4},
        {"no cascades without screen-space shadows", false, false, 4, -1, 1024.0f, 2048, 2048, 1},
        {"an orthographic camera has one split", true, true, 4, -1, 1024.0f, 2048, 2048, 1},
        {"three cascades are not a cascade count", false, true, 3, -1, 1024.0f, 2048, 2048, 1},
        {"light resolution 3: no shift", false, false, 1, 3, 1024.0f, 4096, 4096, 1},
        {"light resolution 0: shift 3", false, false, 1, 0, 1024.0f, 512, 512, 1},
        {"below 480 MB at most 2048", false, false, 1, 3, 256.0f, 2048, 2048, 1},
        {"resolution 9 counts as 3", false, false, 1, 9, 1024.0f, 4096, 4096, 1},
        {"resolution -7 counts as 0", false, false, 1, -7, 1024.0f, 512, 512, 1},
    };
    for (const Case& c : cases)
    {
        // UseShadowLevels restores its own defaults before it runs the edit, so a row starts from
        // the same level and nothing carries over from the row before.
        UseShadowLevels([&](QualitySetting& level) { level.shadowCascades = c.cascades; });
        UseScreenSpaceShadows(c.screenSpace);
        GetGraphicsCaps().videoMemoryMB = c.videoMB;
        lightData.m_Shadows.m_Resolution = c.lightResolution;
        Camera& camera = MakeShadowCamera(Vector3f(0, 2, -10), c.orthographic);
        Cull(camera);
        // The header outlives the camera of its row: the fixture keeps it in a list and releases
        // it in TearDown, after the cull results are gone.
        ShadowMapJobHeader* header = Prepare();
        ASSERT_NE(nullptr, header) << c.name;
        EXPECT_EQ(c.width, header->width) << c.name;
        EXPECT_EQ(c.height, header->height) << c.name;
        EXPECT_EQ(c.cascadeCount, header->cascadeCount) << c.name;
        EXPECT_EQ(kRTFormatShadowmap, header->format) << c.name;
        EXPECT_FALSE(header->cube) << c.name;
        EXPECT_EQ(2u, header->casters.size()) << c.name;
        // Two and four cascades both use two columns of 1024 tiles. Two fill one row, which is why
        // that map is 2048 x 1024, and four fill two rows for 2048 x 2048.
        EXPECT_EQ(c.cascadeCount == 1 ? 1 : 2, header->tileColumns) << c.name;
        // Every split distance stays above the one before.
        for (int k = 1; k <= kMaxShadowCascades; ++k)
            EXPECT_GT(header->splitDistances[k], header->splitDistances[k - 1]) << c.name << " " << k;
        // The loop makes a new main camera per row, so the old one is destroyed once its header
        // has been checked.
        DestroyObjectByInstanceID(camera.GetGameObject().GetInstanceID());
    }
}

TEST_F(ShadowMapSetupTest, SplitsBeyondTheCascadesGrowByOnePercentAndStoredFractionsAreMadeIncreasing)
{
    // Distances follow from the fractions as near + fraction x (far - near): 0.3 + 0.1 x 49.7 =
    // 5.27 and 0.3 + 0.5 x 49.7 = 25.15. Past the last cascade both grow by the factor 1.01, so 50
    // is followed by 50.5 and 51.005.
    struct Case
    {
        const char* name;
        int32_t cascades;
        Vector3f fourSplits;
        float distances[5];
        float fractions[5];
    };
    // A fraction that is not a number takes the one before it, so 0.5, NaN, 0.2 becomes 0.5, 0.5,
    // 0.5. Infinity is clamped to 1 like any fraction that is too large.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Near 0.3, shadow distance 50.
    const Case cases[] = {
        {"one cascade", 1, Vector3f(0.1f, 0.2f, 0.5f), {0.3f, 50.0f, 50.5f, 51.005f, 51.51505f},
         {0.0f, 1.0f, 1.01f, 1.0201f, 1.030301f}},
        {"four cascades", 4, Vector3f(0.1f, 0.2f, 0.5f), {0.3f, 5.27f, 10.24f, 25.15f, 50.0f},
         {0.0f, 0.1f, 0.2f, 0.5f, 1.0f}},
        {"out of order and not finite", 4, Vector3f(0.5f, nan, 0.2f), {0.3f, 25.15f, 25.15f, 25.15f, 50.0f},
         {0.0f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {"outside 0 to 1", 4, Vector3f(-1.0f, 2.0f, inf), {0.3f, 0.3f, 50.0f, 50.0f, 50.0f},
         {0.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
    };
    // Without screen-space shadows the rows that ask for four cascades would get one, and their
    // stored fractions would not be used.
    UseScreenSpaceShadows(true);
    for (const Case& c : cases)
    {
        UseShadowLevels(
            [&](QualitySetting& level)
            {
                level.shadowCascades = c.cascades;
                // Read only with four cascades: the first row stores the same fractions as the
                // second, but its single split still ends at 50.
                level.shadowCascade4Split = c.fourSplits;
            });
        Camera& camera = MakeShadowCamera();
        Cull(camera);
        ShadowMapJobHeader* header = Prepare();
        ASSERT_NE(nullptr, header) << c.name;
        // Four splits have five boundaries, so the loop includes kMaxShadowCascades and the
        // expected arrays hold five values.
        for (int k = 0; k <= kMaxShadowCascades; ++k)
        {
            EXPECT_NEAR(c.distances[k], header->splitDistances[k], 1e-4f) << c.name << " " << k;
            EXPECT_NEAR(c.fractions[k], header->splitFractions[k], 1e-5f) << c.name << " " << k;
        }
        DestroyObjectByInstanceID(camera.GetGameObject().GetInstanceID());
    }
}

// These checks call the size and budget functions directly and change the caps as they go. The
// order matters: the texture limit of 1000 and the lowered video memory stay in force for
// everything below them, so a check that expects 2048 has to come before them.
TEST_F(ShadowMapSetupTest, FloorsCapsAndTheMemoryBudget)
{
    // Tiny screens: a directional map computed as 16 becomes 32, a spot map of 8 becomes 16.
    EXPECT_EQ(32, CalculateShadowMapSize(kLightDirectional, 3, 1.0f, 1.0f, 4.0f, 4.0f));
    // The screen size is scaled by light type before it is rounded up to a power of two: 3.8 for
    // directional, 2 for spot and 1 for point lights. Here 4 x 2 = 8 lies below the floor of 16,
    // and in the line above 4 x 3.8 = 15.2 rounds up to 16, below the directional floor of 32.
    EXPECT_EQ(16, CalculateShadowMapSize(kLightSpot, 3, 1.0f, 1.0f, 4.0f, 4.0f));
    EXPECT_EQ(16, CalculateShadowMapSize(kLightPoint, 3, 1.0f, 1.0f, 8.0f, 8.0f));
    EXPECT_EQ(128, CalculateShadowMapSize(kLightArea, 3, 1.0f, 1.0f, 640.0f, 480.0f));
    // A quarter of the screen: spot 2 x 160, point 160, at resolution 2.
    EXPECT_EQ(256, CalculateShadowMapSize(kLightSpot, 2, 0.25f, 0.25f, 640.0f, 480.0f));
    // A quarter of 640 is 160, which rounds up to 256 and is shifted by 3 - 2 = 1 to 128. The spot
    // map above starts from 320, so 512 becomes 256.
    EXPECT_EQ(128, CalculateShadowMapSize(kLightPoint, 2, 0.25f, 0.25f, 640.0f, 480.0f));
    // Caps by video memory and by the device's largest textures.
    EXPECT_EQ(2048, CalculateShadowMapSize(kLightSpot, 3, 1.0f, 1.0f, 8000.0f, 8000.0f));
    EXPECT_EQ(1024, CalculateShadowMapSize(kLightPoint, 3, 1.0f, 1.0f, 8000.0f, 8000.0f));
    GetGraphicsCaps().maxRenderTextureSize = 1000;
    // The device limit is applied last and need not be a power of two: 4096 is cut to exactly
    // 1000.
    EXPECT_EQ(1000, CalculateShadowMapSize(kLightDirectional, 3, 1.0f, 1.0f, 640.0f, 480.0f));
    GetGraphicsCaps().videoMemoryMB = 100.0f;
    EXPECT_EQ(512, CalculateShadowMapSize(kLightPoint, 3, 1.0f, 1.0f, 8000.0f, 8000.0f));
    // Sizes no screen has, and no screen at all.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN or a negative screen ends at the floor of the light type instead of passing through the
    // rounding, where it could give a meaningless size.
    EXPECT_EQ(16, CalculateShadowMapSize(kLightSpot, 3, nan, nan, 640.0f, 480.0f));
    EXPECT_EQ(32, CalculateShadowMapSize(kLightDirectional, 3, 1.0f, 1.0f, -5.0f, nan));

    // 20 MB of video memory leave a budget of 6 MB: a 2048 x 2048 map with 16-bit depth
    // (8 MB) is halved once.
    GetGraphicsCaps().videoMemoryMB = 20.0f;
    // Both sizes are passed by reference and halved in place. One halving leaves 1024 x 1024 x 2
    // bytes = 2 MB, which fits into 6 MB. The texture limit of 1000 plays no part in this
    // function, so 1024 is accepted.
    int32_t width = 2048, height = 2048;
    EXPECT_TRUE(FitShadowMapInBudget(width, height, kRTFormatShadowmap, false));
    EXPECT_EQ(1024, width);
    EXPECT_EQ(1024, height);
    // Without any room even a 4 x 4 map does not fit: the halving stops and fails.
    GetGraphicsCaps().videoMemoryMB = 0.0f;
    width = height = 4096;
    EXPECT_FALSE(FitShadowMapInBudget(width, height, kRTFormatShadowmap, false));
    // On failure the sizes keep what the halving left them at, so a caller must look at the result
    // before it uses them.
    EXPECT_LT(width, 5);
    GetGraphicsCaps().videoMemoryMB = std::numeric_limits<float>::infinity();
    width = height = 64;
    // A 64 x 64 map needs only 8 KB, so it is the infinite memory figure that is refused and not
    // the size.
    EXPECT_FALSE(FitShadowMapInBudget(width, height, kRTFormatShadowmap, false)) << "not a budget";

    // The light of a camera whose budget is gone renders unshadowed.
    GetGraphicsCaps().videoMemoryMB = 0.001f;
    UseShadowLevels([](QualitySetting&) {});
    Cull(MakeShadowCamera());
    // The casters of SetUp and the default receivers are in place, so only the budget can turn the
    // map down.
    EXPECT_EQ(nullptr, Prepare());
}

TEST_F(ShadowMapSetupTest, LightsWithoutReceiversCastersOrRoomGetNoMap)
{
    UseShadowLevels([](QualitySetting&) {});
    Camera& camera = MakeShadowCamera();
    Cull(camera);
    EXPECT_EQ(nullptr, Prepare(MinMaxAABB())) << "empty receiver bounds";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(nullptr, Prepare(MinMaxAABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)))) << "bounds that are no box";
    // The same cull with ordinary receivers gives a map, which shows that the two null results
    // above come from the receiver bounds.
    ASSERT_NE(nullptr, Prepare());

    // No caster survived the light's culling.
    casters.casterLists[kDynamicRenderers].size = 0;
    EXPECT_EQ(nullptr, Prepare());
    // Casters none of whose materials has a caster pass.
    language.Declare("Plain", "Plain", [](shader_test::StandInParsedShader& shader) { shader.AddSubShader({"ALWAYS"}); });
    // The sub-shader of this material has a single pass and is not marked as having a shadow
    // caster, so no renderer is left to draw.
    Material* plain = Material::CreateMaterial(shader_test::NewShader("Plain"), 0);
    for (auto& renderer : renderers)
        renderer->materials[0] = plain;
    // Cull rebuilds the caster list from the renderers, which also undoes the size of 0 written
    // above. The null below is therefore due to the materials alone.
    Cull(camera);
    EXPECT_EQ(nullptr, Prepare());

    // A shadow distance that is negative or no number.
    for (auto& renderer : renderers)
        renderer->materials[0] = material;
    // The caster material is back on the renderers, so the distance is the only reason left for a
    // null header.
    for (const float distance : {-5.0f, nan})
    {
        UseShadowLevels([&](QualitySetting& level) { level.shadowDistance = distance; });
        Cull(camera);
        EXPECT_EQ(nullptr, Prepare()) << distance;
    }
}

// Device caps are read by Prepare, so one cull serves several of them. A change of light type
// needs a new Cull, which copies the type from the shared data into the active light.
TEST_F(ShadowMapSetupTest, SpotAndPointFormatsByDevice)
{
    UseShadowLevels([](QualitySetting&) {});
    Camera& camera = MakeShadowCamera();
    light.screenRect = Rectf(0.0f, 0.0f, 0.25f, 0.25f);

    PlaceLight(lightData, kLightSpot, Vector3f(0, 6, 4), Vector3f(90, 0, 0));
    Cull(camera);
    ShadowMapJobHeader* spot = Prepare();
    ASSERT_NE(nullptr, spot);
    EXPECT_EQ(kRTFormatShadowmap, spot->format);
    // The light covers a quarter of the 640 pixels: 160 x 2 = 320 rounds up to 512 and is shifted
    // by one to 256.
    EXPECT_EQ(256, spot->width);
    GetGraphicsCaps().hasShadowSamplers = 0;
    ShadowMapJobHeader* depth = Prepare();
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(kRTFormatDepth, depth->format) << "without comparison in the sampler";

    // A point light's map is a cube; OpenGL ES keeps its distances in 8-bit colour.
    PlaceLight(lightData, kLightPoint, Vector3f(0, 4, 4), Vector3f(0, 0, 0));
    Cull(camera);
    ShadowMapJobHeader* point = Prepare();
    ASSERT_NE(nullptr, point);
    EXPECT_TRUE(point->cube);
    EXPECT_EQ(kRTFormatARGB32, point->format);
    EXPECT_EQ(128, point->width);
    // Formats 1 and 3 are still supported, yet the cube map does not fall back to them.
    GetGraphicsCaps().supportsRenderTextureFormat[0] = 0;
    EXPECT_EQ(nullptr, Prepare()) << "no usable format";
    // Other devices take the first floating-point format they render.
    GetGraphicsCaps().isOpenGLES = 0;
    GetGraphicsCaps().supportsRenderTextureFormat[12] = 1;
    // Formats 12 and 15 are both available, so the expected 12 also pins down which is tried
    // first.
    GetGraphicsCaps().supportsRenderTextureFormat[15] = 1;
    ShadowMapJobHeader* floating = Prepare();
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(12, floating->format);
    GetGraphicsCaps().hasCubeRenderTextures = 0;
    EXPECT_EQ(nullptr, Prepare()) << "no cube render textures";
}

// kShadowsNeedDistance adds the test for a positive shadow distance: a level with distance 0
// passes with flags 0 and fails with this flag. Soft shadows also need shadow setting 2, while
// UseShadowLevels starts from 1.
TEST_F(ShadowMapSetupTest, ShadowsAreEnabledByDeviceAndQualityLevel)
{
    EXPECT_FALSE(ShadowsEnabled(0)) << "no quality level";
    UseShadowLevels([](QualitySetting& level) { level.shadows = 2; });
    EXPECT_TRUE(DeviceSupportsShadows());
    EXPECT_TRUE(ShadowsEnabled(kShadowsNeedDistance));
    EXPECT_TRUE(SoftShadowsAllowed());
    GetGraphicsCaps().isES2 = 1;
    EXPECT_FALSE(SoftShadowsAllowed()) << "OpenGL ES 2.0";
    GetGraphicsCaps().isES2 = 0;

    UseShadowLevels([](QualitySetting& level) { level.shadowDistance = 0.0f; });
    EXPECT_TRUE(ShadowsEnabled(0));
    EXPECT_FALSE(ShadowsEnabled(kShadowsNeedDistance));
    EXPECT_FALSE(SoftShadowsAllowed()) << "hard shadows only";

    UseShadowLevels([](QualitySetting& level) { level.shadows = 0; });
    EXPECT_FALSE(ShadowsEnabled(0));
    // Shadows go back on here, so that the checks below fail because of the device and not because
    // of the level.
    UseShadowLevels([](QualitySetting&) {});
    for (uint8_t GraphicsCaps::*flag : {&GraphicsCaps::hasRenderTextures, &GraphicsCaps::hasCubeRenderTextures,
                                        &GraphicsCaps::hasShadowMaps})
    {
        GetGraphicsCaps().*flag = 0;
        EXPECT_FALSE(DeviceSupportsShadows());
        // The flag is set again before the next turn, so exactly one capability is absent at a
        // time.
        GetGraphicsCaps().*flag = 1;
    }
    GetGraphicsCaps().npotRenderTextureSupport = 0;
    EXPECT_FALSE(ShadowsEnabled(0));
}
} // namespace
