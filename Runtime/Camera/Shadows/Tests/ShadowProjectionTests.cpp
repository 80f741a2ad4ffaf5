// Shadow projection fitting: cube faces, spot views, directional cascades with their
// world-to-shadow matrices, and which cascades each caster is drawn into.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/Shadows/ShadowProjection.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"

namespace
{
using namespace shadow_test;

// Unlike the set-up tests, this fixture supplies only the caster material. Each test places its
// own light and casters before Cull, since the fitted projections depend on where they stand.
class ShadowProjectionTest : public ShadowFixture
{
protected:
    void SetUp() override
    {
        ShadowFixture::SetUp();
        material = Material::CreateMaterial(MakeCasterShader("Caster"), 0);
    }

    // Near plane of a perspective projection.
    static float NearOf(const Matrix4x4f& projection) { return projection[14] / (projection[10] - 1.0f); }
    // With elements 10 and 14 equal to -(f + n) / (f - n) and -2fn / (f - n), adding 1 to the
    // first leaves -2n / (f - n), and the quotient is f. For n = 1 and f = 3 they are -2 and -3,
    // so the far plane is -3 / -1 = 3 and the near plane is -3 / -3 = 1.
    static float FarOf(const Matrix4x4f& projection) { return projection[14] / (projection[10] + 1.0f); }

    Material* material = nullptr;
};

TEST_F(ShadowProjectionTest, APointLightLooksAlongTheSixAxesWithRightAngles)
{
    // A position away from the origin makes the test cover the translation of the view as well as
    // its rotation.
    const Vector3f position(1.0f, 4.0f, -2.0f);
    const Vector3f axes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f view;
        Vector3f direction;
        GetShadowCubeFaceView(face, position, view, direction);
        EXPECT_EQ(axes[face], direction) << face;
        // One unit along the face's direction lies straight ahead of its view.
        const Vector3f ahead = view.MultiplyPoint3(position + direction);
        EXPECT_NEAR(0.0f, ahead.x, 1e-6f) << face;
        EXPECT_NEAR(0.0f, ahead.y, 1e-6f) << face;
        // A view looks along its negative z axis, so a point one unit ahead has z = -1.
        EXPECT_NEAR(-1.0f, ahead.z, 1e-6f) << face;
    }

    UseShadowLevels([](QualitySetting&) {});
    PlaceLight(lightData, kLightPoint, position, Vector3f(0, 0, 0));
    lightData.m_Range = 8.0f;
    lightData.m_Shadows.m_NearPlane = 0.2f;
    // The caster stands below the light and within its range. Without one, Prepare would return no
    // header.
    AddCaster(material, Vector3f(1, 1, -2));
    light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* header = Prepare();
    ASSERT_NE(nullptr, header);
    for (int face = 0; face < 6; ++face)
    {
        const Matrix4x4f& projection = header->faceProjections[face];
        // The scale is 1 / tan(45 degrees) = 1 on both axes, so the six faces meet without a gap
        // or an overlap.
        EXPECT_NEAR(1.0f, projection[0], 1e-5f) << "90 degrees, aspect 1";
        EXPECT_NEAR(1.0f, projection[5], 1e-5f);
        EXPECT_NEAR(0.2f, NearOf(projection), 1e-4f);
        EXPECT_NEAR(8.08f, FarOf(projection), 1e-3f) << "range x 1.01";
        EXPECT_EQ(axes[face], header->faceDirections[face]);
    }
}

TEST_F(ShadowProjectionTest, ASpotLightsNearPlaneKeepsAwayFromTheLight)
{
    UseShadowLevels([](QualitySetting&) {});
    AddCaster(material, Vector3f(0, 1, 4));
    light.screenRect = Rectf(0, 0, 0.5f, 0.5f);
    // The near plane has a floor that follows the range up to a limit: range 5 gives 0.05, one
    // percent of it, while range 50 gives 0.1 and not 0.5. A larger setting, such as 0.2 or 0.3,
    // is kept.
    const struct
    {
        float range;
        float nearPlane;
        float expected;
    } cases[] = {{5.0f, 0.2f, 0.2f}, {5.0f, 0.01f, 0.05f}, {50.0f, 0.05f, 0.1f}, {50.0f, 0.3f, 0.3f}};
    Camera& camera = MakeShadowCamera();
    for (const auto& c : cases)
    {
        // Turned by 90 degrees about x the light points straight down, so its axis ends at y = 4 -
        // range, which is -1 for range 5.
        PlaceLight(lightData, kLightSpot, Vector3f(0, 4, 4), Vector3f(90, 0, 0));
        lightData.m_Range = c.range;
        lightData.m_Shadows.m_NearPlane = c.nearPlane;
        Cull(camera);
        ShadowMapJobHeader* header = Prepare();
        ASSERT_NE(nullptr, header) << c.range;
        EXPECT_NEAR(c.expected, NearOf(header->spotProjection), 1e-4f) << c.range << " " << c.nearPlane;
        // The tolerance grows with the range, because the far plane is recovered from a small
        // difference of two projection elements and loses precision.
        EXPECT_NEAR(c.range, FarOf(header->spotProjection), 1e-2f * c.range);
        // The cone's axis at its far end is the middle of the map, at depth 1.
        const Vector4f end = header->worldToShadow[0].MultiplyVector4(Vector4f(0, 4 - c.range, 4, 1));
        // The matrix is a perspective one, so the coordinates count only after the division by w.
        // They then run from 0 to 1 across the map, which makes 0.5 the middle.
        EXPECT_NEAR(0.5f, end.x / end.w, 1e-4f);
        EXPECT_NEAR(0.5f, end.y / end.w, 1e-4f);
        EXPECT_NEAR(1.0f, end.z / end.w, 1e-3f);
    }
}

TEST_F(ShadowProjectionTest, CastersAreDrawnOnlyIntoTheCascadesTheyCanReach)
{
    UseScreenSpaceShadows(true);
    // The sun straight above; the camera at (0, 2, -10) looks along +z.
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(90, 0, 0));
    // The order of these three calls matters: the masks are read below as casters[0], [1] and [2].
    AddCaster(material, Vector3f(0, 1, -5));  // 5 ahead: an early cascade
    AddCaster(material, Vector3f(0, 1, 30));  // 40 ahead: the last cascade only
    AddCaster(material, Vector3f(8, 1, 10));  // well off to the side of the early spheres

    // One cascade with close fit: every caster is drawn into it.
    UseShadowLevels(
        [](QualitySetting& level)
        {
            level.shadowCascades = 1;
            // Projection 0 selects close fit; UseShadowLevels otherwise sets 1, the stable fit
            // with spheres.
            level.shadowProjection = 0;
        });
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* single = Prepare();
    ASSERT_NE(nullptr, single);
    for (const ShadowCasterData& caster : single->casters)
        EXPECT_EQ(1u, caster.splitMask);

    // Four cascades fitted to spheres.
    UseShadowLevels([](QualitySetting& level) { level.shadowCascades = 4; });
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* four = Prepare();
    ASSERT_NE(nullptr, four);
    ASSERT_EQ(4, four->cascadeCount);
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(four->splits[k].valid) << k;
    // Bit k of the mask stands for cascade k: 3 covers the first two, 1 the first and 8 the last.
    // A caster may have several bits set, so the checks test single bits and do not compare whole
    // masks.
    const uint32_t near = four->casters[0].splitMask;
    const uint32_t far = four->casters[1].splitMask;
    const uint32_t side = four->casters[2].splitMask;
    EXPECT_NE(0u, near & 3u) << near;
    EXPECT_EQ(0u, far & 1u) << far;
    EXPECT_NE(0u, far & 8u) << far;
    EXPECT_EQ(0u, side & 1u) << side;
    EXPECT_NE(0u, side & 8u) << side;
    // The spheres grow with the cascades.
    for (int k = 1; k < 4; ++k)
        EXPECT_GT(four->splits[k].sphereRadius, four->splits[k - 1].sphereRadius) << k;
}

// If the map moved by fractions of a texel, shadow edges would shimmer while the camera moves. The
// test expresses the movement of the map's origin in texels and expects whole numbers along both
// axes of the map.
TEST_F(ShadowProjectionTest, StableFitMovesInWholeTexelsAsTheCameraMoves)
{
    UseShadowLevels([](QualitySetting& level) { level.shadowProjection = 1; });
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(50, 30, 0));
    AddCaster(material, Vector3f(0, 1, 5));
    AddCaster(material, Vector3f(3, 1, 12), Vector3f(1, 1, 1));
    const Vector3f right = Normalize(lightData.m_LocalToWorld.GetAxisX());
    const Vector3f up = Normalize(lightData.m_LocalToWorld.GetAxisY());

    float texel = 0.0f;
    Vector3f firstPosition;
    // The second position differs from the first by about a centimetre or two, the third by half a
    // unit and in height too, so both tiny and larger movements are covered.
    const Vector3f moves[] = {Vector3f(0, 2, -10), Vector3f(0.013f, 2, -9.979f), Vector3f(0.41f, 2.2f, -9.5f)};
    for (size_t m = 0; m < 3; ++m)
    {
        Camera& camera = MakeShadowCamera(moves[m]);
        Cull(camera);
        ShadowMapJobHeader* header = Prepare();
        ASSERT_NE(nullptr, header);
        const ShadowSplit& split = header->splits[0];
        ASSERT_TRUE(split.valid);
        if (m == 0)
            texel = split.texelWidth;
        // The step count below divides by the first texel size, so it has a meaning only while
        // that size stays constant.
        EXPECT_FLOAT_EQ(texel, split.texelWidth) << "the texel size does not follow the camera";
        EXPECT_FLOAT_EQ(split.texelWidth, split.texelHeight);
        const Vector3f position = split.lightMatrix.GetPosition();
        if (m == 0)
            firstPosition = position;
        // Across the light, the map's origin moved by whole texels.
        for (const Vector3f& axis : {right, up})
        {
            // With a texel of 0.05, for example, a shift of 0.15 gives 3 steps and passes, while
            // 0.17 gives 3.4 and fails.
            const double steps = Dot(position - firstPosition, axis) / static_cast<double>(texel);
            EXPECT_NEAR(std::round(steps), steps, 0.02) << m;
        }
        DestroyObjectByInstanceID(camera.GetGameObject().GetInstanceID());
    }
}

// Shaders can index four matrices whatever the cascade count, so the unused entries must hold
// something usable. They repeat the first valid split, which is split 0 in the first half of the
// test and split 1 in the second.
TEST_F(ShadowProjectionTest, AbsentAndInvalidCascadesRepeatTheFirstValidMatrix)
{
    UseScreenSpaceShadows(true);
    PlaceLight(lightData, kLightDirectional, Vector3f(0, 10, 0), Vector3f(60, 0, 0));
    AddCaster(material, Vector3f(0, 1, 5));
    AddCaster(material, Vector3f(0, 1, 30));

    // Two cascades: the matrices of splits 2 and 3 are split 0's.
    UseShadowLevels([](QualitySetting& level) { level.shadowCascades = 2; });
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* two = Prepare();
    ASSERT_NE(nullptr, two);
    ASSERT_TRUE(two->splits[0].valid);
    EXPECT_EQ(two->worldToShadow[0], two->worldToShadow[2]);
    EXPECT_EQ(two->worldToShadow[0], two->worldToShadow[3]);
    EXPECT_NE(two->worldToShadow[0], two->worldToShadow[1]);
    // Split 1 sits in the right half of the map.
    const Vector4f far = two->worldToShadow[1].MultiplyVector4(Vector4f(0, 0.5f, 30, 1));
    // A directional projection leaves w at 1, so x needs no division. The point lies 40 ahead of
    // the camera, within the second split, whose tile covers x from 0.5 to 1.
    EXPECT_GT(far.x, 0.5f);

    // Close fit with receivers only far away: the first split sees none and is invalid.
    UseShadowLevels(
        [](QualitySetting& level)
        {
            level.shadowCascades = 2;
            level.shadowProjection = 0;
            // The first split ends about a fifth of the distance of 50 ahead of the camera, near
            // world z = 0, while the receivers below begin at z = 25.
            level.shadowCascade2Split = 0.2f;
        });
    Cull(MakeShadowCamera());
    ShadowMapJobHeader* farOnly = Prepare(MinMaxAABB(Vector3f(-5, -1, 25), Vector3f(5, 1, 35)));
    ASSERT_NE(nullptr, farOnly);
    EXPECT_FALSE(farOnly->splits[0].valid);
    ASSERT_TRUE(farOnly->splits[1].valid);
    for (int k : {0, 2, 3})
        EXPECT_EQ(farOnly->worldToShadow[1], farOnly->worldToShadow[k]) << k;
    // Matrices that were all zero would pass the equality checks above, so this makes sure a real
    // matrix was copied.
    bool zero = true;
    for (int i = 0; i < 16; ++i)
        zero = zero && farOnly->worldToShadow[0][i] == 0.0f;
    EXPECT_FALSE(zero);
}
} // namespace
