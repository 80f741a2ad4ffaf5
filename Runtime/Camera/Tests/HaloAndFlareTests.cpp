// Halos and lens flares on a recording device with a dynamic vertex buffer that keeps its
// chunks: handles and slots, which halos a camera draws and how they fade, the job split,
// the flares' fading by the ray-cast fake, far clip and layers, and draws per texture.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture2D.h"

using namespace render_effects_test;

namespace
{
// A ray-cast fake: one wall across the z axis at `wallZ` in layer `wallLayer`; every ray
// is recorded.
struct RaycastFake
{
    static RaycastFake*& Current()
    {
        static RaycastFake* current = nullptr;
        return current;
    }
    static bool Cast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask)
    {
        RaycastFake& fake = *Current();
        fake.rays.push_back({origin, direction, maxDistance, layerMask});
        if (!fake.wall || (layerMask & (1u << fake.wallLayer)) == 0 || direction.z == 0.0f)
            return false;
        const float t = (fake.wallZ - origin.z) / direction.z;
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        return t > 0.0f && t * length <= maxDistance;
    }
    struct Ray
    {
        Vector3f origin;
        Vector3f direction;
        float maxDistance;
        uint32_t layerMask;
    };
    bool wall = false;
    float wallZ = 5.0f;
    uint32_t wallLayer = 0;
    std::vector<Ray> rays;
};

class HaloAndFlareTest : public RenderEffectsFixture
{
protected:
    void SetUp() override
    {
        RenderEffectsFixture::SetUp();
        RaycastFake::Current() = &raycast;
        SetFlareRaycast(&RaycastFake::Cast);
        SetFlareLookup([](int32_t id) -> const Flare* { return Flares().count(id) != 0 ? Flares()[id] : nullptr; });
    }
    void TearDown() override
    {
        Flares().clear();
        RaycastFake::Current() = nullptr;
        RenderEffectsFixture::TearDown();
    }

    static std::map<int32_t, Flare*>& Flares()
    {
        static std::map<int32_t, Flare*> flares;
        return flares;
    }

    // A camera at the origin looking along world +z.
    Camera* MakeLookingCamera()
    {
        Camera* camera = MakeCamera("Main");
        camera->SetFar(100.0f);
        return camera;
    }

    std::vector<std::string> Notes(const char* prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : device.Calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    Texture2D* MakeTexture()
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetTexelSize(1.0f / 64.0f, 1.0f / 32.0f);
        return texture;
    }

    // A registered flare of `elements` plain elements on that texture.
    int32_t MakeFlare(Texture* texture, int32_t elements)
    {
        static int32_t s_NextID = 1000;
        Flare& flare = *NewFlare();
        flare.texture = texture;
        flare.elements.resize(static_cast<size_t>(elements), FlareElement());
        for (FlareElement& element : flare.elements)
            element.size = 10.0f;
        Flares()[++s_NextID] = &flare;
        return s_NextID;
    }

    RaycastFake raycast;
};

TEST_F(HaloAndFlareTest, HaloHandlesGrowAndComeBackAfterTheLast)
{
    HaloManager& halos = *GetHaloManager();
    EXPECT_EQ(1, halos.AddHalo());
    EXPECT_EQ(2, halos.AddHalo());
    EXPECT_EQ(3, halos.AddHalo());
    halos.DeleteHalo(2);
    ASSERT_EQ(2u, halos.GetHalos().size());
    EXPECT_EQ(1, halos.GetHalos()[0].handle);
    EXPECT_EQ(3, halos.GetHalos()[1].handle);
    EXPECT_EQ(4, halos.AddHalo());
    halos.DeleteHalo(4);
    halos.DeleteHalo(99); // unknown: nothing
    halos.UpdateHalo(99, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 2, nullptr, 5.0f);
    EXPECT_EQ(4, halos.AddHalo()) << "the last one's handle is given again";
    halos.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(9, 8, 7, 6), 4, nullptr, 2.0f);
    EXPECT_EQ(Vector3f(1, 2, 3), halos.GetHalos()[1].position);
    EXPECT_EQ(4u, halos.GetHalos()[1].layerMask);
    EXPECT_EQ(2.0f, halos.GetHalos()[1].size);
}

TEST_F(HaloAndFlareTest, HalosWaitForRenderSettingsAndFollowTheLight)
{
    HaloManager& halos = *GetHaloManager();
    // A light that awakes before its scene's render settings exist registers nothing.
    SetGameManager(kRenderSettingsManagerSlot, nullptr);
    Light* light = MakeLight("Lamp", kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
    light->GetWritableLightData().m_DrawHalo = true;
    light->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    light->SetupHalo();
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_TRUE(halos.GetHalos().empty());

    // The render settings' awake brings it in line.
    SetGameManager(kRenderSettingsManagerSlot, settings);
    settings->m_HaloStrength = 0.5f;
    light->SetupHalo();
    EXPECT_EQ(1, light->GetHaloHandle());
    ASSERT_EQ(1u, halos.GetHalos().size());
    // Colour x intensity x linear-to-gamma(strength 0.5); size strength x range.
    const uint8_t channel = static_cast<uint8_t>(LinearToGammaSpace(0.5f) * 255.0f + 0.5f);
    EXPECT_EQ(channel, halos.GetHalos()[0].color.r);
    EXPECT_FLOAT_EQ(5.0f, halos.GetHalos()[0].size);

    light->SetEnabled(false);
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_TRUE(halos.GetHalos().empty());
    light->SetEnabled(true);
    EXPECT_NE(0, light->GetHaloHandle());
    EXPECT_EQ(1u, halos.GetHalos().size());

    // An inactive game object gets no halo even with m_DrawHalo set.
    Light* hidden = MakeLight("Hidden", kLightPoint, Vector3f(0.0f, 0.0f, 0.0f));
    hidden->GetGameObject().SetActive(false);
    hidden->GetWritableLightData().m_DrawHalo = true;
    hidden->SetupHalo();
    EXPECT_EQ(0, hidden->GetHaloHandle());
    EXPECT_EQ(1u, halos.GetHalos().size());
}

TEST_F(HaloAndFlareTest, AHaloFadesOutAsItNearsTheCamera)
{
    const struct
    {
        float z;
        uint8_t expected;
    } cases[] = {{-4.0f, 200}, {-10.0f, 200}, {-2.0f, 0}, {-3.0f, 100}};
    for (const auto& c : cases)
    {
        HaloEntry halo;
        halo.size = 2.0f;
        halo.viewPosition = Vector3f(1.0f, -1.0f, c.z);
        halo.color = ColorRGBA32(200, 200, 200, 200);
        EffectVertex vertices[HaloManager::kVerticesPerHalo];
        WriteHaloVertices(halo, vertices);
        // At -size: 1/256 of the colour; halfway: about half.
        EXPECT_NEAR(c.expected, vertices[0].color.r, 1) << c.z;
        EXPECT_EQ(vertices[0].color, vertices[20].color);
        // Centre raised by a third of the size, the ring at the halo's depth.
        EXPECT_FLOAT_EQ(c.z + 0.333f * 2.0f, vertices[0].z);
        EXPECT_FLOAT_EQ(-1.0f, vertices[2].x);
        EXPECT_EQ(0.0f, vertices[4].u);
        EXPECT_EQ(0.0f, vertices[4].v);
        EXPECT_FLOAT_EQ(3.0f, vertices[12].x);
        EXPECT_FLOAT_EQ(1.0f, vertices[12].y);
    }
}

TEST_F(HaloAndFlareTest, TheCameraDrawsTheHalosInFrontAndInItsMaskInOneDraw)
{
    MakeShader("Hidden/Internal-Halo", {""});
    Camera* camera = MakeLookingCamera();
    camera->SetCullingMask(1u | 4u);
    HaloManager& halos = *GetHaloManager();
    // Camera space looks down -z: world z = -view z for a camera at the origin.
    const struct
    {
        Vector3f position;
        uint32_t mask;
        bool drawn;
    } cases[] = {
        {Vector3f(0, 0, 10), 1, true},    // in front
        {Vector3f(0, 0, 10), 2, false},   // layer not culled in
        {Vector3f(0, 0, 0.5f), 4, false}, // closer than its size
        {Vector3f(0, 0, -10), 1, false},  // behind
        {Vector3f(0, 0, 1), 4, true},     // exactly at its size
    };
    for (const auto& c : cases)
        halos.UpdateHalo(halos.AddHalo(), c.position, ColorRGBA32(255, 255, 255, 255), c.mask, nullptr, 1.0f);
    device.ClearCalls();
    halos.RenderRenderable(*camera, nullptr);

    EXPECT_EQ(std::vector<std::string>{"GetChunk(24, 42, 0, 1)"}, Notes("GetChunk"));
    EXPECT_EQ(1u, Notes("DrawChunk").size());
    EXPECT_EQ(1u, TakeApplied().size());

    // Replacement renders draw no halos.
    camera->GetRenderLoop().GetContext().hasReplacementShader = 1;
    device.ClearCalls();
    halos.RenderRenderable(*camera, nullptr);
    EXPECT_TRUE(Notes("GetChunk").empty());
}

TEST_F(HaloAndFlareTest, SixtyFiveHalosMakeTwoJobsAndOneDraw)
{
    MakeShader("Hidden/Internal-Halo", {""});
    Camera* camera = MakeLookingCamera();
    HaloManager& halos = *GetHaloManager();
    for (int i = 0; i < 65; ++i)
        halos.UpdateHalo(halos.AddHalo(), Vector3f(0.1f * i, 0, 20), ColorRGBA32(255, 128, 0, 255), 1, nullptr, 1.0f);
    device.ClearCalls();
    halos.RenderRenderable(*camera, nullptr);
    EXPECT_EQ(std::vector<std::string>{"GetChunk(24, 1365, 0, 1)"}, Notes("GetChunk"));
    EXPECT_EQ(1u, Notes("DrawChunk").size());
    ASSERT_EQ(1u, device.Fake().chunks.size());
    // The last halo (the second job's only one) was written at the chunk's end.
    const auto& chunk = *device.Fake().chunks[0];
    EXPECT_EQ(1365u, chunk.releasedVertices);
    EffectVertex last;
    std::memcpy(&last, chunk.vertices.data() + 64 * 21 * sizeof(EffectVertex), sizeof(last));
    EXPECT_FLOAT_EQ(6.4f, last.x);
    EXPECT_FLOAT_EQ(-20.0f + 0.333f, last.z);
}

TEST_F(HaloAndFlareTest, FlareSlotsAreReusedWithNoBrightnessForAnyCamera)
{
    FlareManager& flares = GetFlareManager();
    Camera* camera = MakeLookingCamera();
    flares.AddCamera(*camera);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, flares.AddFlare());
    ASSERT_EQ(4u, flares.GetBrightness(*camera)->size());
    const_cast<dynamic_array<float>&>(*flares.GetBrightness(*camera))[2] = 0.75f;
    flares.DeleteFlare(2);
    EXPECT_EQ(0, flares.GetEntries()[2].inUse);
    EXPECT_EQ(2, flares.AddFlare());
    EXPECT_EQ(0.0f, (*flares.GetBrightness(*camera))[2]);
    EXPECT_EQ(4, flares.AddFlare());
    EXPECT_EQ(5u, flares.GetBrightness(*camera)->size());
    flares.UpdateFlare(7, 1, Vector3f(), false, ColorRGBAf(), 1, 0, 1.0f, 1.0f); // no such slot: nothing
    flares.RemoveCamera(*camera);
    EXPECT_EQ(nullptr, flares.GetBrightness(*camera));
    flares.RemoveCamera(*camera);
}

TEST_F(HaloAndFlareTest, FlaresFadeInAndOutBehindColliders)
{
    FlareManager& flares = GetFlareManager();
    Camera* camera = MakeLookingCamera();
    flares.AddCamera(*camera);
    // Straight ahead: the camera's forward is world +z.
    const int32_t slot = flares.AddFlare();
    flares.UpdateFlare(slot, 1, Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.25f);
    const dynamic_array<float>& brightness = *flares.GetBrightness(*camera);

    // Outside a running game every step is one second: 1 / 0.25 steps to reach 1.
    for (int step = 1; step <= 4; ++step)
    {
        flares.UpdateVisibility(*camera);
        EXPECT_FLOAT_EQ(std::min(0.25f * step, 1.0f), brightness[slot]) << step;
    }
    ASSERT_FALSE(raycast.rays.empty());
    EXPECT_FLOAT_EQ(10.0f, raycast.rays.back().maxDistance);
    // Blocked: fades out at half the speed, 2 / 0.25 steps.
    raycast.wall = true;
    for (int step = 1; step <= 8; ++step)
        flares.UpdateVisibility(*camera);
    EXPECT_FLOAT_EQ(0.0f, brightness[slot]);

    // A wall in an ignored layer hides nothing.
    raycast.wallLayer = 3;
    flares.UpdateFlare(slot, 1, Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 1u << 3, 1.0f, 0.25f);
    flares.UpdateVisibility(*camera);
    EXPECT_FLOAT_EQ(0.25f, brightness[slot]);
    EXPECT_EQ(~(1u << 3), raycast.rays.back().layerMask);
}

TEST_F(HaloAndFlareTest, FarFlaresAndFlaresAtTheEdgeTargetNothingButTheSunIsFarAway)
{
    FlareManager& flares = GetFlareManager();
    Camera* camera = MakeLookingCamera();
    flares.AddCamera(*camera);
    const struct
    {
        const char* what;
        Vector3f position;
        bool directional;
        float expected;
    } cases[] = {
        {"at the far clip", Vector3f(0, 0, 100), false, 0.0f},
        {"beyond it", Vector3f(0, 0, 150), false, 0.0f},
        {"outside the view", Vector3f(100, 0, 10), false, 0.0f},
        {"ahead", Vector3f(0, 0, 50), false, 1.0f},
        // A directional flare's position is the light's forward: this sun shines towards the
        // camera from far ahead, whatever the far clip.
        {"directional", Vector3f(0, 0, -1), true, 1.0f},
    };
    for (const auto& c : cases)
    {
        const int32_t slot = flares.AddFlare();
        flares.UpdateFlare(slot, 1, c.position, c.directional, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 1.0f);
        raycast.rays.clear();
        flares.UpdateVisibility(*camera);
        EXPECT_FLOAT_EQ(c.expected, (*flares.GetBrightness(*camera))[slot]) << c.what;
        flares.DeleteFlare(slot);
        if (c.directional)
        {
            ASSERT_EQ(1u, raycast.rays.size());
            EXPECT_EQ(Vector3f(0, 0, 1), raycast.rays[0].direction);
            EXPECT_EQ(10000.0f, raycast.rays[0].maxDistance);
        }
    }
}

TEST_F(HaloAndFlareTest, FlaresDrawOncePerRunOfTheSameTexture)
{
    MakeShader("Hidden/Internal-Flare", {""});
    FlareManager& flares = GetFlareManager();
    Camera* camera = MakeLookingCamera();
    flares.AddCamera(*camera);
    GetRenderManager().SetCurrentCamera(camera);
    Texture2D* first = MakeTexture();
    Texture2D* second = MakeTexture();
    for (Texture2D* texture : {first, first, second, first})
    {
        const int32_t slot = flares.AddFlare();
        flares.UpdateFlare(slot, MakeFlare(texture, 2), Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f,
                           10.0f);
    }
    device.ClearCalls();
    flares.RenderFlares();
    EXPECT_EQ(3u, Notes("DrawChunk").size());
    EXPECT_EQ(3u, TakeApplied().size());
    EXPECT_EQ(std::vector<std::string>{"GetChunk(24, 32, 0, 2)"}, Notes("GetChunk"));

    // A flare of 70 elements draws its first 64, with one warning however often.
    Flares().clear();
    const int32_t big = MakeFlare(first, 70);
    for (int32_t slot = 0; slot < 4; ++slot)
        flares.DeleteFlare(slot);
    flares.UpdateFlare(flares.AddFlare(), big, Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 10.0f);
    camera_test::CameraLog().clear();
    device.ClearCalls();
    flares.RenderFlares();
    flares.RenderFlares();
    EXPECT_EQ(2u, Notes("DrawChunk").size());
    EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 256, 0, 2)", "GetChunk(24, 256, 0, 2)"}), Notes("GetChunk"));
    EXPECT_EQ(std::vector<std::string>{"A lens flare has more than 64 elements; only the first 64 are drawn."},
              camera_test::CameraLog());
    GetRenderManager().SetCurrentCamera(nullptr);
}

TEST_F(HaloAndFlareTest, FlareElementsLieOnTheLineThroughTheViewCentre)
{
    FlareElementSlot slot{};
    slot.brightness = 1.0f;
    slot.entryColor = ColorRGBAf(1, 1, 1, 1);
    slot.viewPosition = Vector3f(4.0f, 2.0f, -10.0f);
    slot.element.size = 10.0f;
    slot.element.color = ColorRGBAf(1, 1, 1, 1);
    const struct
    {
        float position;
        float centreX, centreY;
    } cases[] = {{0.0f, 4.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, -4.0f, -2.0f}};
    for (const auto& c : cases)
    {
        slot.element.position = c.position;
        EffectVertex quad[4];
        WriteFlareVertices(slot, quad);
        EXPECT_FLOAT_EQ(c.centreX, (quad[0].x + quad[2].x) * 0.5f) << c.position;
        EXPECT_FLOAT_EQ(c.centreY, (quad[0].y + quad[2].y) * 0.5f) << c.position;
        EXPECT_FLOAT_EQ(-10.0f, quad[3].z);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), quad[1].color);
    }
    // Layout 0, image 0: the top half of the atlas, inset by half a texel.
    slot.halfTexelX = 0.01f;
    slot.halfTexelY = 0.02f;
    EffectVertex quad[4];
    WriteFlareVertices(slot, quad);
    EXPECT_FLOAT_EQ(0.99f, quad[0].u);
    EXPECT_FLOAT_EQ(1.0f - 0.02f, quad[0].v);
    EXPECT_FLOAT_EQ(0.01f, quad[2].u);
    EXPECT_FLOAT_EQ(1.0f - 0.48f, quad[2].v);
}
} // namespace
