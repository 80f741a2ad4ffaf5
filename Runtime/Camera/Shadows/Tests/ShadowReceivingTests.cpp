// Shadow receiving: the shadow keywords, the cascade values, the strength and fade values
// and the fade sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
using namespace shadow_test;

// The tests look at what receiving shaders would see: the keywords in a pass context and the
// built-in parameter values of the recording device. Only the camera and level helpers of the base
// are used, so no test here needs a cull or a prepared map.
class ShadowReceivingTest : public ShadowFixture
{
protected:
    // Joins the names of the enabled shadow keywords in the order of their numbers, so a whole set
    // can be compared as one string and an unexpected extra keyword fails the test too.
    static std::string ShadowKeywords(const ShaderKeywordSet& keywords)
    {
        // Indexed by keyword number minus kKeywordShadowsOff, so the names must stay in the order
        // of the constants and cover the range up to kKeywordShadowsSingleCascade.
        const char* const names[] = {"OFF", "DEPTH", "SCREEN", "CUBE", "SOFT", "SPLIT_SPHERES", "NATIVE",
                                     "SINGLE_CASCADE"};
        std::string text;
        for (int32_t k = kKeywordShadowsOff; k <= kKeywordShadowsSingleCascade; ++k)
            if (keywords.IsEnabled(k))
                text += std::string(text.empty() ? "" : " ") + names[k - kKeywordShadowsOff];
        return text;
    }

    // Looks up the number by which the device stores a built-in vector. The tables are initialised
    // first, since the lookup reads them. An unknown name is reported with EXPECT, as ASSERT
    // cannot be used in a function that returns a value.
    static int VectorNumber(const char* name)
    {
        InitBuiltinParamNameTables();
        int number = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
        return number;
    }
};

TEST_F(ShadowReceivingTest, ShadowKeywordsByLightQualityAndDevice)
{
    struct Case
    {
        int32_t lightType;
        // 0 is no shadows, 1 hard and 2 soft. A 2 gives SOFT only together with softAllowed.
        int32_t shadowType;
        // The argument of the call, separate from the setting in collected. With both on, the mask
        // is sampled and NATIVE stays off; with the setting off, the map itself is sampled and
        // NATIVE follows the device.
        bool screenSpace;
        bool softAllowed;
        // 1 is the stable fit, which adds SPLIT_SPHERES for directional lights only: the spot rows
        // with projection 1 lack it.
        int32_t projection;
        bool collected; // the graphics settings' screen-space shadows
        bool native;
        const char* expected;
    };
    const Case cases[] = {
        // The main directional light: collected into a mask, or sampled from the map.
        {kLightDirectional, 1, true, false, 1, true, true, "SCREEN SPLIT_SPHERES"},
        {kLightDirectional, 1, true, false, 1, false, true, "SCREEN SPLIT_SPHERES NATIVE"},
        {kLightDirectional, 1, true, false, 0, false, true, "SCREEN NATIVE"},
        {kLightDirectional, 1, true, false, 0, false, false, "SCREEN"},
        // Depth sampling for the collect pass and for spot lights.
        {kLightDirectional, 2, false, false, 1, true, true, "DEPTH SPLIT_SPHERES NATIVE"},
        {kLightSpot, 1, false, false, 1, false, true, "DEPTH NATIVE"},
        {kLightSpot, 1, false, false, 1, false, false, "DEPTH"},
        // A point light's cube map never compares in the sampler.
        {kLightPoint, 1, false, false, 1, false, true, "CUBE"},
        {kLightPoint, 2, false, true, 0, true, true, "CUBE SOFT"},
        // Soft only when allowed; split spheres only with shadows.
        {kLightSpot, 2, false, true, 1, false, true, "DEPTH SOFT NATIVE"},
        {kLightSpot, 2, false, false, 1, false, true, "DEPTH NATIVE"},
        {kLightDirectional, 0, false, false, 1, false, true, "DEPTH NATIVE"},
    };
    for (const Case& c : cases)
    {
        UseShadowLevels([&](QualitySetting& level) { level.shadowProjection = c.projection; });
        UseScreenSpaceShadows(c.collected);
        GetGraphicsCaps().hasShadowSamplers = c.native ? 1 : 0;
        ShaderPassContext context;
        // Every shadow keyword but the cascade count's on before: each call sets its own.
        for (int32_t k = kKeywordShadowsOff; k < kKeywordShadowsSingleCascade; ++k)
            context.keywords.Enable(k);
        // The call is given no cascade count, so SINGLE_CASCADE is outside its reach;
        // SetCascadedShadowParams sets that keyword.
        SetShadowKeywords(context, c.lightType, c.shadowType, c.screenSpace, c.softAllowed);
        EXPECT_EQ(std::string(c.expected), ShadowKeywords(context.keywords))
            << "light " << c.lightType << " shadows " << c.shadowType << " screen " << c.screenSpace;
        SetNoShadowKeywords(context);
        EXPECT_EQ("OFF", ShadowKeywords(context.keywords));
    }
}

TEST_F(ShadowReceivingTest, CascadeValuesAndTheSingleCascadeKeyword)
{
    Matrix4x4f matrices[4];
    for (int k = 0; k < 4; ++k)
    {
        // The x scales are 1, 1/2, 1/3 and 1/4. A cascade's scale is the first x scale divided by
        // its own, so 1 / (1/2) = 2 for the second and 1 / (1/4) = 4 for the fourth.
        matrices[k].SetScale(Vector3f(1.0f / static_cast<float>(k + 1), 1.0f, 1.0f));
        matrices[k].Get(0, 3) = static_cast<float>(k);
    }
    // Five boundaries make two vectors that overlap by three values: the near ends are entries 0
    // to 3 and the far ends entries 1 to 4.
    const float distances[5] = {0.3f, 5.0f, 12.0f, 30.0f, 50.0f};
    // The w components are squared radii, of 2, 5, 10 and 20, and are gathered unchanged into the
    // one vector of squared radii.
    const Vector4f spheres[4] = {Vector4f(0, 0, 1, 4), Vector4f(0, 0, 5, 25), Vector4f(0, 0, 10, 100),
                                 Vector4f(0, 0, 20, 400)};
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Four comes last on purpose of the checks below: the device keeps the values of the latest
    // call.
    for (const int32_t cascades : {1, 2, 4})
    {
        ShaderPassContext context;
        SetCascadedShadowParams(matrices, cascades, distances, spheres, Vector4f(2048, 2048, 0, 0), context);
        EXPECT_EQ(cascades == 1, context.keywords.IsEnabled(kKeywordShadowsSingleCascade)) << cascades;
    }
    EXPECT_EQ(Vector4f(0.3f, 5.0f, 12.0f, 30.0f), values.GetVectorParam(VectorNumber("_LightSplitsNear")));
    EXPECT_EQ(Vector4f(5.0f, 12.0f, 30.0f, 50.0f), values.GetVectorParam(VectorNumber("_LightSplitsFar")));
    EXPECT_EQ(Vector4f(4, 25, 100, 400), values.GetVectorParam(VectorNumber("talvo_ShadowSplitSqRadii")));
    EXPECT_EQ(spheres[2], values.GetVectorParam(VectorNumber("talvo_ShadowSplitSpheres2")));
    const Vector4f scales = values.GetVectorParam(VectorNumber("talvo_ShadowCascadeScales"));
    EXPECT_EQ(1.0f, scales.x);
    EXPECT_NEAR(2.0f, scales.y, 1e-4f) << "half the first matrix's x scale";
    EXPECT_NEAR(4.0f, scales.w, 1e-4f);
    int matrix = -1;
    // ASSERT stops the test here, because the number would otherwise still be -1 when it is used
    // to read the matrix.
    ASSERT_TRUE(FindBuiltinMatrixParam("_World2Shadow2", matrix));
    EXPECT_EQ(matrices[2], values.GetMatrixParam(matrix));
}

TEST_F(ShadowReceivingTest, LightShadowDataFadesOverTheLastFifthOrNever)
{
    Camera& camera = MakeShadowCamera();
    // Expected x is 1 - strength and y the far clip over the distance, 100 / 40 = 2.5. The fade is
    // depth x z + w over the last fifth of the distance, 8 of 40: with fade 40 it is 32 / 8 - 4 =
    // 0 at depth 32 and 40 / 8 - 4 = 1 at 40. With fade 30 it runs from 22 to 30.
    struct Case
    {
        float strength, distance, fade;
        Vector4f expected;
    };
    // Expected for y when the distance or the fade is 0. With z = 0 and w = 1 the fade value then
    // is 1 at every depth, and no division by zero reaches z or w.
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.75f, 40.0f, 40.0f, Vector4f(0.25f, 2.5f, 1.0f / 8.0f, -4.0f)},
        {1.0f, 40.0f, 30.0f, Vector4f(0.0f, 2.5f, 1.0f / 8.0f, -22.0f / 8.0f)},
        {0.5f, 40.0f, 0.0f, Vector4f(0.5f, inf, 0.0f, 1.0f)},
        {0.5f, 0.0f, 10.0f, Vector4f(0.5f, inf, 0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        Vector4f data;
        CalculateLightShadowData(camera, data, c.strength, c.distance, c.fade);
        EXPECT_FLOAT_EQ(c.expected.x, data.x) << c.fade;
        EXPECT_EQ(c.expected.y, data.y) << c.fade; // the far clip is 100
        EXPECT_FLOAT_EQ(c.expected.z, data.z) << c.fade;
        EXPECT_FLOAT_EQ(c.expected.w, data.w) << c.fade;
    }
}

TEST_F(ShadowReceivingTest, TheFadeSphereIsTheShadowSphereWithStableFit)
{
    Camera& camera = MakeShadowCamera(Vector3f(1, 2, -10));
    UseShadowLevels(
        [](QualitySetting& level)
        {
            level.shadowProjection = 0;
            level.shadowDistance = 40.0f;
        });
    Vector4f centre;
    float distance = 0.0f, radius = 0.0f;
    GetShadowFadeSphere(camera, centre, distance, radius);
    // With close fit the sphere is centred on the camera and its w is 0; with stable fit below, w
    // is 1.
    EXPECT_EQ(Vector4f(1, 2, -10, 0), centre);
    EXPECT_EQ(40.0f, distance);
    EXPECT_EQ(40.0f, radius);

    UseShadowLevels(
        [](QualitySetting& level)
        {
            level.shadowProjection = 1;
            level.shadowDistance = 400.0f;
        });
    GetShadowFadeSphere(camera, centre, distance, radius);
    // The far clip (100) limits the distance; the sphere sits f x 100 ahead.
    const float factor = 0.4f * (1.0f - 60.0f / 180.0f);
    // The level asks for 400, so this shows the clamp. The factor is 0.4 x 2/3, about 0.267, which
    // puts the centre at z = -10 + 26.7 = 16.7 and makes the radius 73.3.
    EXPECT_EQ(100.0f, distance);
    EXPECT_FLOAT_EQ(100.0f * (1.0f - factor), radius);
    EXPECT_FLOAT_EQ(-10.0f + factor * 100.0f, centre.z);
    EXPECT_EQ(1.0f, centre.w);
    Vector3f cullCentre;
    float cullRadius = 0.0f;
    ASSERT_TRUE(CalculateShadowCullSphere(camera, cullCentre, cullRadius));
    // Compared exactly, because fading and caster culling have to use one sphere: if the fade
    // reached further than the cull, shadows would vanish before they had faded out.
    EXPECT_EQ(cullRadius, radius);
}
} // namespace
