// The camera's depth texture: when a render needs one, drawing and publishing it, and its
// return to the pool after the render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace
{
using namespace shadow_test;
using camera_test::AddCameraEventProbes;

// Kept in a function static because the probe lambda captures nothing and can reach its record no
// other way. The list outlives a test, so SetUp empties it.
std::vector<std::string>& DepthEvents()
{
    static std::vector<std::string> events;
    return events;
}

// The camera whose depth events are recorded.
Camera*& ProbedCamera()
{
    // Holds the camera of the latest ProbeDepthEvents call. The probe dereferences it unchecked,
    // so it has to be set before a render raises an event.
    static Camera* camera = nullptr;
    return camera;
}

class CameraDepthTexturesTest : public ShadowFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and then the entries left by an earlier test are dropped;
        // the exact comparisons of the list would fail with them in it.
        ShadowFixture::SetUp();
        DepthEvents().clear();
    }

    // The camera's command buffers of the depth events see the texture being made.
    static void ProbeDepthEvents(Camera& camera)
    {
        ProbedCamera() = &camera;
        AddCameraEventProbes(camera, [](int32_t event)
        {
            // Other camera events are ignored. An entry is the event's number, with " texture"
            // added when the camera already has its depth texture, as in "0 texture".
            if (event == kCameraEventBeforeDepthTexture || event == kCameraEventAfterDepthTexture)
                DepthEvents().push_back(std::to_string(event) +
                                        (ProbedCamera()->GetDepthTexture() != nullptr ? " texture" : ""));
        });
    }

    // Culls the camera as a frame does and renders its depth textures.
    void RenderDepth(Camera& camera, bool shadowedDirectional = false)
    {
        ProbeDepthEvents(camera);
        results = std::make_unique<CullResults>();
        Camera::CullDefault(camera, *results);
        // Written after the cull, which fills the same results, so that the argument decides
        // whether there is a shadowed directional light.
        results->activeLights.hasShadowedDirectional = shadowedDirectional ? 1 : 0;
        // Emptied after the cull and before the depth rendering, so that the first recorded Clear
        // is the depth texture's own.
        device.ClearCalls();
        Camera::RenderDepthTextures(camera, *results, *g_ShaderPassContext);
        // As the camera's set-up after it would: the texture is no target any more.
        RenderTexture::SetActive(nullptr);
    }

    // Gives the render texture published under a shader property name, or null when the sheet
    // lacks the property or no render texture has the stored id.
    static RenderTexture* Published(const char* name)
    {
        const ShaderPropertySheet& sheet = g_ShaderPassContext->properties;
        const int32_t offset = sheet.FindTexture(GetPropertyNameID(name));
        if (offset < 0)
            return nullptr;
        // The sheet stores a texture id and not a pointer, so the object is looked up among the
        // existing render textures.
        const auto id = sheet.GetValueAtOffset<TexEnv>(offset)->textureID;
        RenderTexture* found = nullptr;
        RenderTexture::ForEach([&](RenderTexture& texture) {
            if (texture.GetTextureID().m_ID == id)
                found = &texture;
        });
        return found;
    }
};

TEST_F(CameraDepthTexturesTest, ADepthModeCameraRendersAndPublishesItsDepth)
{
    Camera& camera = MakeShadowCamera();
    camera.SetDepthTextureMode(1);
    RenderDepth(camera);
    RenderTexture* depth = AsRenderTexture(camera.GetDepthTexture());
    ASSERT_NE(nullptr, depth);
    EXPECT_STREQ("Camera DepthTexture", depth->GetName());
    EXPECT_EQ(kRTFormatDepth, depth->GetColorFormat());
    EXPECT_EQ(640, depth->GetWidth());
    EXPECT_EQ(480, depth->GetHeight());
    EXPECT_EQ(0, depth->GetFilterMode());
    EXPECT_EQ(depth, Published("_CameraDepthTexture"));
    EXPECT_EQ(depth, Published("_LastCameraDepthTexture"));
    EXPECT_EQ("Clear(7, 1, 1, 1, 1, 1, 0)", device.CallsNamed("Clear").at(0));
    // Both entries carry " texture": the camera has the texture before the first event and still
    // has it at the second.
    EXPECT_EQ((std::vector<std::string>{"0 texture", "1 texture"}), DepthEvents());

    // Without the mode nothing is rendered.
    camera.ReleaseTempTextures();
    camera.SetDepthTextureMode(0);
    // The two entries of the first render would otherwise make the check for an empty list fail.
    DepthEvents().clear();
    RenderDepth(camera);
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    EXPECT_TRUE(DepthEvents().empty());
    // Nor without depth render textures.
    camera.SetDepthTextureMode(1);
    // The mode is back at 1, so the missing capability alone accounts for the null texture.
    GetGraphicsCaps().hasDepthTextures = 0;
    RenderDepth(camera);
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
}

TEST_F(CameraDepthTexturesTest, SoftParticlesNeedTheCamerasOwnDepth)
{
    UseShadowLevels([](QualitySetting& level) { level.softParticles = true; });
    Camera& camera = MakeShadowCamera();
    // Switched on beforehand, so that finding it off shows the render turned it off and did not
    // merely leave it alone.
    g_ShaderPassContext->keywords.Enable(kKeywordSoftParticlesOn);
    RenderDepth(camera);
    EXPECT_FALSE(g_ShaderPassContext->keywords.IsEnabled(kKeywordSoftParticlesOn)) << "mode 0";
    EXPECT_EQ(nullptr, camera.GetDepthTexture());

    // With mode 0 the soft particle setting was on and still no texture was made: the setting uses
    // the depth but does not ask for it.
    camera.SetDepthTextureMode(1);
    RenderDepth(camera);
    EXPECT_TRUE(g_ShaderPassContext->keywords.IsEnabled(kKeywordSoftParticlesOn));
    camera.ReleaseTempTextures();

    // Soft particles are not for orthographic cameras.
    camera.SetOrthographic(true);
    // The mode is still 1 here, so the projection is the one thing that differs from the render
    // that switched the keyword on.
    RenderDepth(camera);
    EXPECT_FALSE(g_ShaderPassContext->keywords.IsEnabled(kKeywordSoftParticlesOn));
    camera.ReleaseTempTextures();
}

TEST_F(CameraDepthTexturesTest, ScreenSpaceShadowsOfADirectionalLightNeedTheDepth)
{
    UseShadowLevels([](QualitySetting&) {});
    Camera& camera = MakeShadowCamera();
    struct Case
    {
        bool collected;
        bool shadowedDirectional;
        int32_t shadows;
        bool rendered;
    };
    // The first case meets all three conditions, and the others drop one each. The depth texture
    // mode is never set in this test, so it is the shadows that ask for the texture.
    const Case cases[] = {
        {true, true, 1, true}, {false, true, 1, false}, {true, false, 1, false}, {true, true, 0, false}};
    for (const Case& c : cases)
    {
        UseScreenSpaceShadows(c.collected);
        UseShadowLevels([&](QualitySetting& level) { level.shadows = c.shadows; });
        RenderDepth(camera, c.shadowedDirectional);
        EXPECT_EQ(c.rendered, camera.GetDepthTexture() != nullptr)
            << c.collected << " " << c.shadowedDirectional << " " << c.shadows;
        // Given back in each round, so that a texture from one case cannot pass for the result of
        // the next.
        camera.ReleaseTempTextures();
    }
}

TEST_F(CameraDepthTexturesTest, TheTextureGoesBackToThePoolAfterTheRender)
{
    Camera& camera = MakeShadowCamera();
    camera.SetDepthTextureMode(1);
    ProbeDepthEvents(camera);
    results = std::make_unique<CullResults>();
    Camera::CullDefault(camera, *results);
    TempRenderTexturePool& pool = GetTempRenderTexturePool();
    // The whole render is run instead of RenderDepth, since giving the texture back is part of it.
    // The events checked next prove that there was a texture to give back.
    camera.Render(*results, *g_ShaderPassContext, nullptr, kCameraRenderSetTarget);
    EXPECT_EQ((std::vector<std::string>{"0 texture", "1 texture"}), DepthEvents());
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    EXPECT_EQ(0u, pool.GetInUseCount());
    // The texture is kept as a free one and not destroyed, which lets the second render below take
    // it.
    EXPECT_EQ(1u, pool.GetFreeCount());

    // The next render takes the same texture again.
    DepthEvents().clear();
    camera.Render(*results, *g_ShaderPassContext, nullptr, kCameraRenderSetTarget);
    // Two renders and one creation: a second texture would have made this 2.
    EXPECT_EQ(1, pool.GetCreatedCount());
    EXPECT_EQ(0u, pool.GetInUseCount());
}
} // namespace
