/*
 * Culls small scenes with Camera::CullDefault and checks the ActiveLights block that comes back in
 * CullResults. The fixture keeps the LOD group manager, the culling group registry and one camera
 * alive for a whole test. A test makes lights, edits their shared data in place, culls, and then
 * compares the group counts with the records, which lie in one array with the main light, if there
 * is one, in front. Records hold references to light data, not to Light objects, so identity is
 * checked through the address of that data.
 */
#include <cmath>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"

using namespace light_test;

namespace
{
// Base SetUp runs first and base TearDown last; the two managers are taken down in the reverse of
// the order in which they were created. The camera is made only after both managers exist.
class LightCullingTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        CreateLODGroupManager();
        CreateCullingGroupRegistry();
        // The camera sits at the origin looking along +z.
        camera = MakeCamera("Main");
        // Puts the far plane at z = 20. The spot test below depends on it: its light at z = 21 has
        // to lie just beyond.
        camera->SetFar(20.0f);
    }
    void TearDown() override
    {
        DestroyCullingGroupRegistry();
        DestroyLODGroupManager();
        LightFixture::TearDown();
    }

    // The colour defaults to white, so the tests that compare brightness differ only in intensity
    // and shadow type.
    Light* Directional(float intensity, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1))
    {
        Light* light = MakeLight(kLightDirectional);
        light->SetColor(color);
        light->SetIntensity(intensity);
        return light;
    }

    // How far outside the camera's culling planes a point lies.
    float DistanceOutside(const Vector3f& point)
    {
        // The planes are taken from a real cull, so the distance is measured against exactly what
        // the culling uses and no test has to know the camera's field of view or near plane. A
        // positive result means outside.
        CullResults probe;
        Camera::CullDefault(*camera, probe);
        const SceneCullingParameters& parameters = probe.sceneCullingParameters;
        return PointDistanceOutsidePlanes(point, parameters.cullingPlanes, parameters.cullingPlaneCount);
    }

    Camera* camera = nullptr;
};

// Adds up the five groups a record can belong to. Comparing it with lights.size() shows that no
// record falls outside the groups.
size_t GroupTotal(const ActiveLights& lights)
{
    return lights.directionalCount + lights.onScreenSpotCount + lights.onScreenPointCount + lights.offScreenSpotCount +
           lights.offScreenPointCount;
}
} // namespace

TEST_F(LightCullingTest, NoLightsGiveAnEmptyBlock)
{
    CullResults results;
    Camera::CullDefault(*camera, results);
    EXPECT_TRUE(results.activeLights.lights.empty());
    EXPECT_EQ(0, results.activeLights.hasMainLight);
    EXPECT_EQ(0, results.activeLights.hasShadowedDirectional);
    EXPECT_TRUE(results.perObjectLightLists.lightOffsets.empty());
}

TEST_F(LightCullingTest, TheBrightestDirectionalLightIsTheMainLight)
{
    struct Case
    {
        const char* what;
        // An intensity of 0 leaves the light out. Since mainLight indexes the lights that were
        // made, zeros have to come after the used entries.
        float intensities[3];
        int32_t renderModes[3];
        int32_t shadows[3];
        int mainLight; // index into the made lights, -1 none
    };
    // In the shadow case 0.2 x 16 = 3.2 beats 2. Render mode 2 takes a light out of the choice
    // altogether, so 3 loses to 1, and with two such lights there is no main light.
    const Case cases[] = {
        {"equal brightness: the first", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0},
        {"brighter one", {1, 2, 0}, {0, 0, 0}, {0, 0, 0}, 1},
        {"brighter but not important", {1, 3, 0}, {0, 2, 0}, {0, 0, 0}, 0},
        {"shadows count 16 times", {2, 0.2f, 0}, {0, 0, 0}, {0, 1, 0}, 1},
        {"only not-important lights", {1, 2, 0}, {2, 2, 0}, {0, 0, 0}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Light*> made;
        for (int i = 0; i < 3; ++i)
        {
            if (c.intensities[i] == 0.0f)
                continue;
            Light* light = Directional(c.intensities[i]);
            light->GetWritableLightData().m_RenderMode = c.renderModes[i];
            light->GetWritableLightData().m_Shadows.m_Type = c.shadows[i];
            made.push_back(light);
        }
        CullResults results;
        Camera::CullDefault(*camera, results);
        const ActiveLights& active = results.activeLights;
        // The count holds in the last case too: lights that cannot be the main light are still
        // recorded.
        EXPECT_EQ(made.size(), active.directionalCount);
        EXPECT_EQ(made.size(), active.lights.size());
        EXPECT_EQ(c.mainLight >= 0 ? 1 : 0, active.hasMainLight);
        if (c.mainLight >= 0)
        {
            // The main light is moved to record 0 whatever its place among the made lights; in two
            // cases it was made second.
            EXPECT_EQ(&made[static_cast<size_t>(c.mainLight)]->GetLightData(), active.lights[0].sharedData);
        }
        // A directional light has no position to cull by, so it counts as on screen, unfaded and
        // covering the whole viewport.
        for (const ActiveLight& record : active.lights)
        {
            EXPECT_EQ(1, record.onScreen);
            EXPECT_EQ(1.0f, record.fade);
            EXPECT_EQ(Rectf(0, 0, 1, 1), record.screenRect);
        }
        // Without this the next case would cull these lights as well. The results are still alive
        // here, which works because the records hold their own references to the light data.
        for (Light* light : made)
            DestroyObjectImmediate(&light->GetGameObject(), true);
    }
    // The render settings' sun is the same choice over all directional lights.
    Directional(1.0f);
    // The cases have destroyed their lights, so just these two compete. The brighter one is made
    // second so that simply taking the first would fail.
    Light* brighter = Directional(1.5f);
    EXPECT_EQ(brighter, FindBrightestDirectionalLight(false));
}

TEST_F(LightCullingTest, RecordsHoldTheLightDataUntilTheResultsGo)
{
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    // Range 1 at z = 10 makes a sphere from z = 9 to 11, well short of the far plane at 20, which
    // is why neither plane flag is expected below.
    light->GetWritableLightData().m_Range = 1.0f;
    light->Precalc();
    {
        CullResults results;
        Camera::CullDefault(*camera, results);
        const ActiveLights& active = results.activeLights;
        ASSERT_EQ(1u, active.onScreenPointCount);
        const ActiveLight& record = active.lights[0];
        // One reference belongs to the light and one to the culled record.
        EXPECT_EQ(2, light->GetLightData().GetRefCount());
        EXPECT_EQ(1, record.onScreen);
        EXPECT_EQ(0, record.offScreen);
        EXPECT_EQ(0, record.crossesNearPlane);
        EXPECT_EQ(0, record.crossesFarPlane);
        EXPECT_EQ(Vector3f(0, 0, 10), record.bounds.GetCenter());
        // A small light straight ahead: a small rectangle round the viewport's centre.
        EXPECT_NEAR(0.5f, record.screenRect.x + record.screenRect.width * 0.5f, 1e-4f);
        EXPECT_NEAR(0.5f, record.screenRect.y + record.screenRect.height * 0.5f, 1e-4f);
        // Only loose limits, because the exact width depends on the camera's field of view, which
        // this test does not set.
        EXPECT_GT(record.screenRect.width, 0.05f);
        EXPECT_LT(record.screenRect.width, 0.5f);
        ASSERT_EQ(1u, active.lightSpheres.size());
        EXPECT_EQ(Vector4f(0, 0, 10, 1), active.lightSpheres[0]);

        // Changing the light now gives it a copy; the record keeps what was culled.
        light->SetIntensity(3.0f);
        // The data had two owners, so the setter must not write into it: the light moves on to a
        // new copy with intensity 3 and the record still reads 1.
        EXPECT_EQ(1.0f, record.sharedData->m_Intensity);
    }
    // Counts the copy made by SetIntensity. The light is its only owner, as the record referred to
    // the earlier data.
    EXPECT_EQ(1, light->GetLightData().GetRefCount());
}

TEST_F(LightCullingTest, LightsJustOutsideTheViewFadeOut)
{
    const Vector3f behind(0, 0, -3);
    // Measured before any light exists. The ranges below are multiples of d, so the expected fades
    // hold for any camera set-up that leaves the point outside.
    const float d = DistanceOutside(behind);
    ASSERT_GT(d, 0.0f);
    struct Case
    {
        // The fade is 2 - distance / range: a ratio of 1 / 1.25 gives 2 - 1.25 = 0.75, and 0.5
        // gives 2 - 2 = 0, where the light is dropped.
        float rangeOverDistance;
        bool recorded;
        float fade;
    };
    // Outside by 1.5 x the radius: fade 0.5; by 2 x or more: dropped.
    const Case cases[] = {{1.0f / 1.5f, true, 0.5f}, {1.0f / 1.25f, true, 0.75f}, {0.5f, false, 0.0f}, {0.4f, false, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rangeOverDistance);
        Light* light = MakeLight(kLightPoint, behind);
        light->GetWritableLightData().m_Range = d * c.rangeOverDistance;
        light->Precalc();
        CullResults results;
        Camera::CullDefault(*camera, results);
        const ActiveLights& active = results.activeLights;
        // The largest range here is 0.8 x d, so the sphere never touches the view and the light
        // cannot count as on screen.
        EXPECT_EQ(0u, active.onScreenPointCount);
        EXPECT_EQ(c.recorded ? 1u : 0u, active.offScreenPointCount);
        if (c.recorded)
        {
            // The off-screen groups follow the on-screen ones. The index is valid only if
            // something was recorded, hence the check of c.recorded.
            const ActiveLight& record = active.lights[active.GetOffScreenBegin()];
            EXPECT_NEAR(c.fade, record.fade, 1e-4f);
            EXPECT_EQ(1, record.offScreen);
            EXPECT_EQ(0, record.onScreen);
            EXPECT_EQ(Rectf(0, 0, 0, 0), record.screenRect);
        }
        DestroyObjectImmediate(&light->GetGameObject(), true);
    }
}

TEST_F(LightCullingTest, ASpotBeyondTheFarPlaneStaysInItsGroupButOffScreen)
{
    // Its bounding sphere reaches into the view; its whole cone lies beyond the far plane.
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 21));
    spot->GetWritableLightData().m_Range = 10.0f;
    spot->Precalc();
    CullResults results;
    Camera::CullDefault(*camera, results);
    const ActiveLights& active = results.activeLights;
    // The group is chosen by the bounding sphere. Its radius is about 10.35, so around z = 21 it
    // reaches back to about 10.65, inside the far plane.
    ASSERT_EQ(1u, active.onScreenSpotCount);
    EXPECT_EQ(1u, active.lights.size());
    const ActiveLight& record = active.lights[0];
    // Both flags are 0: being in an on-screen group does not mean that onScreen is set, so code
    // walking the group has to look at the flag itself.
    EXPECT_EQ(0, record.onScreen);
    EXPECT_EQ(0, record.offScreen);
    EXPECT_EQ(Rectf(0, 0, 0, 0), record.screenRect);
    // The sphere spans about z = 10.65 to 31.35 and so straddles the plane at 20, although the
    // cone does not touch it.
    EXPECT_EQ(1, record.crossesFarPlane);
    // The radius is the distance from the tip of the cone to the rim of its base: range / cos(half
    // angle), here with a half angle of 15 degrees.
    EXPECT_NEAR(10.0f / std::cos(15.0f * 3.1415927f / 180.0f), active.lightSpheres[0].w, 1e-4f);
}

TEST_F(LightCullingTest, UnrenderableLightsAreLeftOut)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything. Each
        // one is applied to a directional and a point light, as the two are culled in different
        // ways.
        void (*spoil)(Light&);
    };
    const Case cases[] = {
        {"tiny intensity", [](Light& l) { l.GetWritableLightData().m_Intensity = 0.0009f; }},
        {"other layers", [](Light& l) { l.GetWritableLightData().m_CullingMask = 0; }},
        {"baked only", [](Light& l) {
             // The flag alone does not drop a light: with m_Lightmapping at 1 it is kept, as the
             // end of this test shows.
             l.GetWritableLightData().m_ActuallyLightmapped = true;
             l.GetWritableLightData().m_Lightmapping = 2;
         }},
        {"baked auto", [](Light& l) {
             l.GetWritableLightData().m_ActuallyLightmapped = true;
             l.GetWritableLightData().m_Lightmapping = 4;
         }},
        {"area", [](Light& l) { l.GetWritableLightData().m_Type = kLightArea; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Light* directional = MakeLight(kLightDirectional);
        Light* point = MakeLight(kLightPoint, Vector3f(0, 0, 5));
        c.spoil(*directional);
        c.spoil(*point);
        CullResults results;
        Camera::CullDefault(*camera, results);
        EXPECT_EQ(0u, GroupTotal(results.activeLights));
        EXPECT_TRUE(results.activeLights.lights.empty());
        DestroyObjectImmediate(&directional->GetGameObject(), true);
        DestroyObjectImmediate(&point->GetGameObject(), true);
    }
    // Spot and point lights without reach are not valid.
    Light* noRange = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    noRange->GetWritableLightData().m_Range = 0.0f;
    Light* noCone = MakeLight(kLightSpot, Vector3f(0, 0, 5));
    noCone->GetWritableLightData().m_SpotAngle = 0.0f;
    {
        CullResults results;
        Camera::CullDefault(*camera, results);
        EXPECT_TRUE(results.activeLights.lights.empty());
    }
    // These go so that the mixed light is the only one in the last cull.
    DestroyObjectImmediate(&noRange->GetGameObject(), true);
    DestroyObjectImmediate(&noCone->GetGameObject(), true);

    // Baked lights that still light in real time are kept.
    Light* mixed = MakeLight(kLightDirectional);
    mixed->GetWritableLightData().m_ActuallyLightmapped = true;
    mixed->GetWritableLightData().m_Lightmapping = 1;
    CullResults results;
    Camera::CullDefault(*camera, results);
    ASSERT_EQ(1u, results.activeLights.lights.size());
    EXPECT_EQ(1, results.activeLights.lights[0].lightmapMode);
}

TEST_F(LightCullingTest, GroupsComeInTheirOrderWithManyLights)
{
    // More spot and point lights than one culling job takes.
    for (int i = 0; i < 40; ++i)
    {
        // Rows of eight: x runs from -4 to 3 and z from 8 to 12, for example i = 39 lands at (3,
        // 0, 12). Even i are spots and odd i points, 20 of each.
        const float x = static_cast<float>(i % 8) - 4.0f;
        Light* light = MakeLight(i % 2 == 0 ? kLightSpot : kLightPoint, Vector3f(x, 0, 8.0f + static_cast<float>(i / 8)));
        light->GetWritableLightData().m_Range = 1.0f;
        light->Precalc();
    }
    Light* behind = MakeLight(kLightPoint, Vector3f(0, 0, -1.5f));
    behind->GetWritableLightData().m_Range = 1.0f;
    behind->Precalc();
    // Made last, yet expected as the first record, so the order must come from the groups and not
    // from creation.
    Directional(1.0f);

    CullResults results;
    Camera::CullDefault(*camera, results);
    const ActiveLights& active = results.activeLights;
    EXPECT_EQ(1u, active.directionalCount);
    EXPECT_EQ(GroupTotal(active), active.lights.size());
    // 40 lights in front and one behind. The directional light has no sphere.
    EXPECT_EQ(41u, active.lightSpheres.size());
    size_t index = 0;
    // The lambda moves the shared index forward, so the calls below must follow the order of the
    // groups in the block. As the counts add up to the array's size, together they visit every
    // record.
    auto expectGroup = [&](size_t count, int32_t type, uint8_t offScreen)
    {
        for (size_t i = 0; i < count; ++i, ++index)
        {
            EXPECT_EQ(type, active.lights[index].type) << index;
            EXPECT_EQ(offScreen, active.lights[index].offScreen) << index;
        }
    };
    expectGroup(active.directionalCount, kLightDirectional, 0);
    expectGroup(active.onScreenSpotCount, kLightSpot, 0);
    expectGroup(active.onScreenPointCount, kLightPoint, 0);
    expectGroup(active.offScreenSpotCount, kLightSpot, 1);
    expectGroup(active.offScreenPointCount, kLightPoint, 1);
    EXPECT_EQ(20u + 20u, active.onScreenSpotCount + active.onScreenPointCount);
    // Spot and point records know their place in the sphere list.
    for (size_t i = active.directionalCount; i < active.lights.size(); ++i)
    {
        const ActiveLight& record = active.lights[i];
        // cullIndex points into lightSpheres, whose order need not match that of the records.
        // Directional records are skipped because they have no sphere.
        const Vector4f& sphere = active.lightSpheres[static_cast<size_t>(record.cullIndex)];
        EXPECT_EQ(record.spherePosition, Vector3f(sphere.x, sphere.y, sphere.z));
    }
}

TEST_F(LightCullingTest, ShadowedDirectionalLightsGoToShadowCasterCulling)
{
    Directional(1.0f);
    // 0.5 x 16 = 8 beats the plain light's 1, so the dimmer light, made second, has to end up in
    // front.
    Light* shadowed = Directional(0.5f);
    shadowed->GetWritableLightData().m_Shadows.m_Type = 1;
    Light* spot = MakeLight(kLightSpot, Vector3f(0, 0, 5));
    spot->GetWritableLightData().m_Shadows.m_Type = 1;
    CullResults results;
    Camera::CullDefault(*camera, results);
    const ActiveLights& active = results.activeLights;
    EXPECT_EQ(1, active.hasShadowedDirectional);
    // The shadowed light is brighter x 16 and so the main light, record 0.
    EXPECT_EQ(&shadowed->GetLightData(), active.lights[0].sharedData);
    // No quality settings: no spot or point shadows.
    ASSERT_EQ(1u, results.shadowedLights.size());
    EXPECT_NE(nullptr, active.lights[0].shadowCasters);
    // The record and the list share one pointer, so shadow data can be reached from either side.
    EXPECT_EQ(results.shadowedLights[0], active.lights[0].shadowCasters);
    EXPECT_EQ(nullptr, active.lights[1].shadowCasters);
}
