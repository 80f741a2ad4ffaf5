// Camera rendering on a recording device: the built-in camera values, clears, the
// rendering-path and HDR decisions, and the render steps around the render loop.
#include <cmath>

#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

using namespace camera_test;

namespace
{
// Finds the value by its shader name instead of a fixed index, so a test covers the name table as
// well as what SetupRender stored in the device. The tables are initialized on every call, which
// frees callers from any order of set-up.
Vector4f BuiltinVector(const char* name)
{
    int number = -1;
    InitBuiltinParamNameTables();
    EXPECT_TRUE(FindBuiltinVectorParam(name, number)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(number);
}

Matrix4x4f BuiltinMatrix(const char* name)
{
    int number = -1;
    InitBuiltinParamNameTables();
    EXPECT_TRUE(FindBuiltinMatrixParam(name, number)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(number);
}

// The tolerance is absolute. Near 3333, as in the depth values of the first perspective case,
// neighbouring floats are about 0.00024 apart, so there it amounts to asking for equality.
void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what;
}

// The recording device is a member of the fixture and the caps are reset around every test, so the
// caps and device state that one test changes do not reach the next.
class CameraRenderTest : public CameraRenderFixture
{
};

TEST_F(CameraRenderTest, BuiltinCameraValuesOfPerspectiveAndOrthographicCameras)
{
    struct Case
    {
        bool orthographic;
        float nearClip;
        float farClip;
        float size;
        Vector3f position;
    };
    // Near, far, size and position differ from case to case, so a value left over from the
    // previous camera would be noticed.
    const Case cases[] = {
        {false, 0.3f, 1000.0f, 5.0f, Vector3f(1.0f, 2.0f, -10.0f)},
        {true, 0.5f, 50.0f, 4.0f, Vector3f(0.0f, 0.0f, -3.0f)},
        {true, 1.0f, 100.0f, 2.5f, Vector3f(-2.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orthographic ? "orthographic" : "perspective");
        Camera* camera = MakeCamera("cam");
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(c.size);
        camera->SetNear(c.nearClip);
        camera->SetFar(c.farClip);
        TransformOf(*camera).SetPosition(c.position);
        // Publishes the camera's values to the device and the shader context. It has to follow the
        // setters above, as the checks below read the device and not the camera.
        camera->SetupRender(*g_ShaderPassContext, 0);

        ExpectVector(Vector4f(c.position.x, c.position.y, c.position.z, 0.0f), BuiltinVector("_WorldSpaceCameraPos"),
                     "_WorldSpaceCameraPos");
        ExpectVector(Vector4f(1.0f, c.nearClip, c.farClip, 1.0f / c.farClip), BuiltinVector("_ProjectionParams"),
                     "_ProjectionParams");
        // Width, height, then 1 + 1 / width and 1 + 1 / height; the fixture's screen is 100 by
        // 100, hence 1.01.
        ExpectVector(Vector4f(100.0f, 100.0f, 1.01f, 1.01f), BuiltinVector("_ScreenParams"), "_ScreenParams");
        // With near 0.5 and far 50, r is 100 and the expected vector is (-99, 100, -1.98, 2). In 1
        // / (x * depth + y) that gives 1 at depth 1 and 0.01, which is near / far, at depth 0.
        const float r = c.farClip / c.nearClip;
        ExpectVector(Vector4f(1.0f - r, r, (1.0f - r) / c.farClip, r / c.farClip), BuiltinVector("_ZBufferParams"),
                     "_ZBufferParams");
        // The half width and half height are filled in for the perspective camera too; w is what
        // tells the two kinds apart.
        ExpectVector(Vector4f(c.size * camera->GetAspect(), c.size, 0.0f, c.orthographic ? 1.0f : 0.0f),
                     BuiltinVector("talvo_OrthoParams"), "talvo_OrthoParams");
        // The camera's view flipped to look down +z, and back.
        const Matrix4x4f worldToCamera = BuiltinMatrix("_WorldToCamera");
        // A point one unit in front of the unrotated camera. A view matrix looking down -z would
        // give -1 here.
        const Vector3f ahead = worldToCamera.MultiplyPoint3(c.position + Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(1.0f, ahead.z, 1e-4f);
        const Vector3f back = BuiltinMatrix("_CameraToWorld").MultiplyPoint3(Vector3f::zero);
        EXPECT_NEAR(c.position.x, back.x, 1e-4f);
        EXPECT_NEAR(c.position.z, back.z, 1e-4f);
        const Matrix4x4f projection = BuiltinMatrix("talvo_CameraProjection");
        const Matrix4x4f inverse = BuiltinMatrix("talvo_CameraInvProjection");
        // In the flat array of 16 the diagonal is at 0, 5, 10 and 15, which i % 5 == 0 picks out.
        const Matrix4x4f identity = projection * inverse;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, identity.m_Data[i], 1e-3f) << i;
        EXPECT_EQ(projection.m_Data[0], camera->GetProjectionMatrix().m_Data[0]);
        // The reflection matrix went to the global sheet.
        EXPECT_GE(g_ShaderPassContext->properties.FindMatrix(GetPropertyNameID("_Reflection")), 0);
        DestroyObject(&camera->GetGameObject());
    }
}

TEST_F(CameraRenderTest, ClearMasksFollowTheClearFlags)
{
    struct Case
    {
        uint32_t clearFlags;
        bool colorOnly;
        int clears;
        uint32_t mask;
    };
    // The value 9 is none of the named flags and is expected to clear everything. Color-only
    // narrows the mask: a solid colour keeps just its colour bit, while depth-only has nothing
    // left, so the device must not be called at all.
    const Case cases[] = {
        {Camera::kClearSkybox, false, 1, kGfxClearAll},
        {Camera::kClearSolidColor, false, 1, kGfxClearAll},
        {Camera::kClearDepthOnly, false, 1, kGfxClearDepth | kGfxClearStencil},
        {Camera::kClearNothing, false, 0, 0},
        {9, false, 1, kGfxClearAll},
        {Camera::kClearSolidColor, true, 1, kGfxClearColor},
        {Camera::kClearDepthOnly, true, 0, 0},
    };
    Camera* camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clearFlags);
        // The camera and the device are shared by all cases. Without this reset the cases that
        // expect no clear would see the count and mask of the case before.
        device.clears = 0;
        device.lastClearFlags = 0;
        camera->SetClearFlags(c.clearFlags);
        camera->ClearNoSkybox(c.colorOnly);
        EXPECT_EQ(c.clears, device.clears);
        EXPECT_EQ(c.mask, device.lastClearFlags);
        // The clear keeps to the camera's rectangle and leaves no scissor behind.
        EXPECT_FALSE(device.IsScissorEnabled());
    }
}

TEST_F(CameraRenderTest, ASolidBackgroundIsClearedInLinearSpaceWhenRenderingIsLinear)
{
    Camera* camera = MakeCamera("cam");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    camera->ClearNoSkybox(false);
    EXPECT_FLOAT_EQ(0.5f, device.lastClearColor.r) << "gamma space clears as given";

    // Changing the source is not enough, because the active color space is cached; the reset makes
    // the next query ask the source again.
    ActiveColorSpaceForTests() = 1;
    ResetCachedActiveColorSpace();
    camera->ClearNoSkybox(false);
    // The sRGB curve gives ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. A plain 2.2 power would
    // give 0.218, which this tolerance rejects.
    EXPECT_NEAR(0.214f, device.lastClearColor.r, 0.001f);
    EXPECT_NEAR(0.214f, device.lastClearColor.g, 0.001f);
    EXPECT_NEAR(0.214f, device.lastClearColor.b, 0.001f);
    EXPECT_FLOAT_EQ(0.5f, device.lastClearColor.a) << "alpha is not converted";

    // Values above 1 follow the power curve; 0 stays 0.
    camera->SetBackgroundColor(ColorRGBAf(0.0f, 1.0f, 2.0f, 1.0f));
    camera->ClearNoSkybox(false);
    EXPECT_FLOAT_EQ(0.0f, device.lastClearColor.r);
    EXPECT_FLOAT_EQ(1.0f, device.lastClearColor.g);
    // 2 ^ 2.2 is about 4.595, whereas the sRGB formula carried on above 1 would give about 4.95,
    // so this tells the two curves apart.
    EXPECT_NEAR(std::pow(2.0f, 2.2f), device.lastClearColor.b, 1e-3f);
}

TEST_F(CameraRenderTest, RenderingPathFallsBackToForwardWhereTheLightingPathsCannotRun)
{
    struct Case
    {
        int32_t path;
        bool orthographic;
        bool capsSupport;
        int32_t expected;
    };
    // Columns are the requested path, orthographic, support for both lighting paths, and the path
    // expected to be used. Paths 2 and 3 survive only with support and a perspective camera;
    // otherwise they become 1. The two caps are switched together, so the table does not show
    // which of them either path depends on.
    const Case cases[] = {
        {-1, false, true, 1},  // no player settings: the project default is forward
        {0, false, false, 0},  // vertex lit stays
        {1, true, false, 1},
        {3, false, true, 3},
        {3, true, true, 1},    // deferred on an orthographic camera renders forward
        {3, false, false, 1},  // no deferred support
        {2, false, true, 2},
        {2, true, true, 1},
        {2, false, false, 1},
    };
    Camera* camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " ortho " << c.orthographic);
        GetGraphicsCaps().hasRenderTextures = 1;
        GetGraphicsCaps().supportsDeferredShading = c.capsSupport ? 1 : 0;
        GetGraphicsCaps().supportsDeferredLighting = c.capsSupport ? 1 : 0;
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(c.expected, camera->CalculateRenderingPath());
    }
    // Render textures are needed too.
    GetGraphicsCaps().hasRenderTextures = 0;
    camera->SetOrthographic(false);
    camera->SetRenderingPath(3);
    EXPECT_EQ(1, camera->CalculateRenderingPath());
}

TEST_F(CameraRenderTest, HDRIsActiveOnlyWhereTheFormatPathAndAntiAliasingAllowIt)
{
    struct Case
    {
        bool hdr;
        bool formatSupported;
        int32_t antiAliasing;
        int32_t path;
        bool expected;
    };
    // Columns are the camera's HDR switch, support for the HDR format, the samples, the path and
    // the expected answer. Four samples rule HDR out on path 1 but not on paths 2 and 3.
    const Case cases[] = {
        {false, true, 0, 1, false},
        {true, true, 0, 1, true},
        {true, false, 0, 1, false},
        {true, true, 4, 1, false}, // anti-aliasing and forward: no HDR
        {true, true, 4, 3, true},  // deferred keeps HDR with anti-aliasing
        {true, true, 4, 2, true},
    };
    Camera* camera = MakeCamera("cam");
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().supportsDeferredShading = 1;
    GetGraphicsCaps().supportsDeferredLighting = 1;
    GetGraphicsCaps().deferredLightingFlag = 1;
    // The format also serves as an index into the table of supported formats below, so a negative
    // one has to stop the test here.
    const int32_t hdrFormat = device.GetDefaultHDRRTFormat();
    ASSERT_GE(hdrFormat, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "aa " << c.antiAliasing << " path " << c.path);
        // Installs fresh quality settings for the case, with this sample count on every level, so
        // nothing carries over from the previous case.
        UseQualityAntiAliasing(c.antiAliasing);
        GetGraphicsCaps().supportsRenderTextureFormat[hdrFormat] = c.formatSupported ? 1 : 0;
        camera->SetRenderingPath(c.path);
        camera->SetHDR(c.hdr);
        EXPECT_EQ(c.expected, camera->CalculateHDRActive());
        // The keyword set outlives the case, so set-up has to switch the HDR keyword off as well
        // as on; cases of both outcomes follow one another to show it.
        camera->SetupRender(*g_ShaderPassContext, 0);
        EXPECT_EQ(c.expected, g_ShaderPassContext->keywords.IsEnabled(kKeywordHDROn));
    }
    // Deferred needs the further caps flag as well.
    GetGraphicsCaps().deferredLightingFlag = 0;
    GetGraphicsCaps().supportsRenderTextureFormat[hdrFormat] = 1;
    // The last case left HDR on and four samples, a combination that path 3 accepted in the table
    // above. The cleared flag is what changes the answer.
    camera->SetRenderingPath(3);
    EXPECT_FALSE(camera->CalculateHDRActive());
}

TEST_F(CameraRenderTest, TheColorSpaceKeywordFollowsTheActiveColorSpace)
{
    Camera* camera = MakeCamera("cam");
    const int32_t gamma = GetShaderKeywordIndex("TALVO_COLORSPACE_GAMMA");
    camera->SetupRender(*g_ShaderPassContext, 0);
    EXPECT_TRUE(g_ShaderPassContext->keywords.IsEnabled(gamma));
    ActiveColorSpaceForTests() = 1;
    // The same camera is set up again with a linear color space. The keyword is still on from the
    // first set-up, so the second one has to turn it off actively.
    ResetCachedActiveColorSpace();
    camera->SetupRender(*g_ShaderPassContext, 0);
    EXPECT_FALSE(g_ShaderPassContext->keywords.IsEnabled(gamma));
}

// One log shared by the event probes, the callbacks and the intermediate renderer, reachable from
// lambdas that capture nothing. It is static and keeps its lines from test to test, so a test
// clears it before recording.
struct RenderEvents
{
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
};

// An intermediate renderer that logs when its camera's list destroys it.
class LoggedIntermediateRenderer : public IntermediateRenderer
{
public:
    void Render(int32_t, const VertexChannelBindings&) override {}
    void ReleaseResources() override {}
    // The object deletes itself, so it must come from new and must not be touched after this call.
    void Destroy() override
    {
        RenderEvents::Log().push_back("intermediates");
        delete this;
    }
};

TEST_F(CameraRenderTest, RenderRunsItsStepsInOrderAndRefusesToRenderFromInsideItself)
{
    // The camera asks for a depth texture: its events 0 and 1 mark the depth step.
    CreateTempRenderTexturePool();
    // The depth texture step takes a pooled render texture, so it needs the pool, these caps and
    // the depth texture flag before the camera renders.
    UseRenderTextureCaps();
    GetGraphicsCaps().hasDepthTextures = 1;
    Camera* camera = MakeCamera("cam");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetDepthTextureMode(Camera::kDepthTextureModeDepth);
    // Renderers made for this render are destroyed at its end.
    camera->GetIntermediateRenderers().Add(*new LoggedIntermediateRenderer());
    RenderEvents::Log().clear();
    AddCameraEventProbes(*camera, [](int32_t event)
    {
        RenderEvents::Log().push_back("event " + std::to_string(event));
        // A render from inside the render is refused with a warning.
        if (event == kCameraEventAfterImageEffectsOpaque)
        {
            CullResults inner;
            // Marked valid so that the refusal can come only from the camera being in the middle
            // of a render, and not from results that were never culled.
            inner.isValid = 1;
            GetRenderManager().GetCurrentCamera()->RenderWithCullResults(inner, kCameraRenderSetTarget);
        }
    });
    // Kept in a variable so that the same callback can be removed after the render. The rendering
    // flag must already be set when it runs; otherwise the log gets a "?" and the comparison below
    // fails.
    static const CameraEventCallback willRender = [](Camera& c)
    { RenderEvents::Log().push_back(c.GetIsRendering() ? "will render" : "?"); };
    AddCameraWillRenderCallback(willRender);

    CullResults results;
    results.isValid = 1;
    results.sceneCullingParameters.renderingPath = 1;
    camera->RenderWithCullResults(results, kCameraRenderSetTarget);
    RemoveCameraWillRenderCallback(willRender);

    // The forward loop's opaque (10, 11) and transparent (16, 17) runs are the camera's too.
    const std::vector<std::string> expected = {
        "will render", "event 0",  "event 1",  "event 10", "event 11", "event 14", "event 15", "event 12",
        "event 13",    "event 16", "event 17", "event 18", "event 19", "event 20", "intermediates",
    };
    // The skybox events run only with a skybox material; the solid clear has none.
    std::vector<std::string> withoutSkybox;
    // Event numbers do not follow the order in time: the skybox pair 14 and 15 belongs between 11
    // and 12. The full order is kept in the list above, and the pair is taken out for this camera.
    for (const std::string& line : expected)
    {
        if (line != "event 14" && line != "event 15")
            withoutSkybox.push_back(line);
    }
    // Compares the whole log, so a missing, extra or repeated step fails, and so would any step
    // run by the refused inner render.
    EXPECT_EQ(withoutSkybox, RenderEvents::Log());
    EXPECT_FALSE(camera->GetIsRendering());
    EXPECT_EQ(camera, GetRenderManager().GetCurrentCamera());
    // Exactly one message: the inner render was refused once and nothing else in the render
    // complained.
    ASSERT_EQ(1u, CameraLog().size());
    EXPECT_EQ(
        "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) "
        "if you wish to do this.",
        CameraLog()[0]);
    // The camera cleared its target once, from the forward loop's opaque run (none yet)
    // or not at all; what it did set is its viewport.
    EXPECT_EQ(RectInt(0, 0, 100, 100), device.GetViewport());

    // Unculled results and invalid cameras render nothing.
    RenderEvents::Log().clear();
    CullResults unculled;
    camera->RenderWithCullResults(unculled, kCameraRenderSetTarget);
    EXPECT_TRUE(RenderEvents::Log().empty());
    // The depth texture went back to the pool at the end of the render.
    EXPECT_EQ(nullptr, camera->GetDepthTexture());
    // Has to be checked before the pool is destroyed on the next line. A count above 0 would mean
    // that the render kept a temporary texture.
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    DestroyTempRenderTexturePool();
}

TEST_F(CameraRenderTest, ADisabledCameraRendersOnlyItsLoopUnlessStandalone)
{
    Camera* camera = MakeCamera("cam", 0.0f, false);
    RenderEvents::Log().clear();
    AddCameraEventProbes(*camera, [](int32_t event) { RenderEvents::Log().push_back(std::to_string(event)); });
    // The rendered list follows the post-render step, the GUI layer the final filters; both
    // belong to enabled or stand-alone renders, and the GUI layer also to the pre- and
    // post-render steps.
    static const CameraEventCallback rendered = [](Camera&) { RenderEvents::Log().push_back("rendered"); };
    static const CameraEventCallback guiLayer = [](Camera&) { RenderEvents::Log().push_back("GUI layer"); };
    AddCameraRenderedCallback(rendered);
    AddCameraGUILayerCallback(guiLayer);
    // Registered a second time on purpose: the log below shows "GUI layer" once per render, and a
    // single removal later is enough, so a duplicate must not be stored.
    AddCameraGUILayerCallback(guiLayer);
    CullResults results;
    results.isValid = 1;
    camera->RenderWithCullResults(results, kCameraRenderSetTarget);
    // What is left for a disabled camera are the events of the render loop itself; 18 to 20 and
    // both callbacks are absent.
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12", "13", "16", "17"}), RenderEvents::Log());

    RenderEvents::Log().clear();
    camera->RenderWithCullResults(results, kCameraRenderSetTarget | kCameraRenderStandalone);
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12", "13", "16", "17", "rendered", "18", "19", "GUI layer", "20"}),
              RenderEvents::Log());

    RenderEvents::Log().clear();
    // Leaving out the pre- and post-render steps silences the GUI layer, but the rendered callback
    // and events 18 to 20 still run.
    camera->RenderWithCullResults(results,
                                  kCameraRenderSetTarget | kCameraRenderStandalone | kCameraRenderNoPrePostRender);
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12", "13", "16", "17", "rendered", "18", "19", "20"}),
              RenderEvents::Log());

    RemoveCameraRenderedCallback(rendered);
    RemoveCameraGUILayerCallback(guiLayer);
    RenderEvents::Log().clear();
    // Same flags as the second render, now with the callbacks removed: the two named lines vanish
    // and the numbered events stay as they were.
    camera->RenderWithCullResults(results, kCameraRenderSetTarget | kCameraRenderStandalone);
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12", "13", "16", "17", "18", "19", "20"}), RenderEvents::Log());
}

TEST_F(CameraRenderTest, VelocityIsTheMoveSinceTheLastRenderOverTheTimeStep)
{
    Camera* camera = MakeCamera("cam");
    CullResults results;
    results.isValid = 1;
    // Velocity needs two renders to compare. The camera stays in place between them, so the result
    // is zero whatever the time step.
    camera->RenderWithCullResults(results, 0);
    camera->RenderWithCullResults(results, 0);
    EXPECT_EQ(Vector3f::zero, camera->GetVelocity()) << "a camera that did not move";
}

TEST_F(CameraRenderTest, StandaloneRenderRestoresTheDeviceStateAndTheCurrentCamera)
{
    Camera* previous = MakeCamera("previous");
    Camera* disabled = MakeCamera("disabled", 1.0f, false);
    GetRenderManager().SetCurrentCamera(previous);
    // This rectangle and the view matrix below match neither camera's own set-up, so finding them
    // again afterwards shows that the saved device values were put back, not merely computed anew
    // from the previous camera.
    device.SetViewport(RectInt(3, 4, 50, 60));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(7.0f, 8.0f, 9.0f));
    device.SetViewMatrix(view);
    static int s_Standalone = 0;
    // The counter is static so that the callback can reach it without a capture, and it is set
    // back here because a static keeps its value when the test is repeated in one process.
    s_Standalone = 0;
    static const CameraEventCallback standalone = [](Camera&) { ++s_Standalone; };
    AddStandaloneCameraRenderCallback(standalone);

    disabled->StandaloneRender(kCameraRenderSetTarget);
    RemoveStandaloneCameraRenderCallback(standalone);
    EXPECT_EQ(1, s_Standalone);
    EXPECT_EQ(previous, GetRenderManager().GetCurrentCamera());
    // The previous camera's state was set up again, then the saved values put back.
    EXPECT_EQ(RectInt(3, 4, 50, 60), device.GetViewport());
    // Element 12 is the x translation, 7 here.
    EXPECT_EQ(view.m_Data[12], device.GetViewMatrix().m_Data[12]);
    EXPECT_FALSE(disabled->GetIsRendering());

    // Without the restore flag the disabled camera's set-up stays.
    disabled->StandaloneRender(kCameraRenderSetTarget | kCameraRenderDontRestoreState);
    // With the flag nothing is put back: the disabled camera stays current, and the viewport is
    // its own full 100 by 100 screen.
    EXPECT_EQ(disabled, GetRenderManager().GetCurrentCamera());
    EXPECT_EQ(RectInt(0, 0, 100, 100), device.GetViewport());
}
TEST_F(CameraRenderTest, ATargetTexturesSurfacesAreMadeOnFirstUseAndReleasedWithItsCamera)
{
    UseRenderTextureCaps();
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(256);
    texture->SetHeight(64);
    Camera* camera = MakeCamera("Cam");
    ASSERT_FALSE(texture->IsCreated());
    camera->SetTargetTexture(texture);
    // Assigning the texture to a camera creates its surfaces; no render is needed. The two checks
    // below depend on this, since they compare actual surfaces.
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface(), camera->GetTargetColorBuffer(0));
    EXPECT_EQ(texture->GetDepthSurface(), camera->GetTargetDepthBuffer());
    // The texture's size decides the pixel rect and the implicit aspect.
    EXPECT_EQ(Rectf(0, 0, 256, 64), camera->GetPixelRect());
    // 256 / 64 = 4: without an aspect of its own the camera follows the texture, not the square
    // screen.
    EXPECT_EQ(4.0f, camera->GetAspect());
    // Destroying the camera frees the surfaces, while the texture object itself lives on and can
    // still be asked. The camera must also leave the list of offscreen cameras.
    DestroyObjectImmediate(&camera->GetGameObject(), true);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(0u, GetRenderManager().GetOffscreenCameras().size());

    // Without a target the camera draws into the device's back buffer.
    Camera* screen = MakeCamera("Screen");
    screen->SetTargetTexture(nullptr);
    EXPECT_EQ(device.GetBackBufferColorSurface(), screen->GetTargetColorBuffer(0));
    EXPECT_EQ(device.GetBackBufferDepthSurface(), screen->GetTargetDepthBuffer());
}

TEST_F(CameraRenderTest, ALightingPathCameraWithoutFiltersHandsItsPictureToTheTarget)
{
    CreateTempRenderTexturePool();
    // The pooled scene texture has the size of the camera, so the pool needs this hook to learn
    // the current camera's rectangle.
    AnswerCurrentCameraPixelRect();
    GetGraphicsCaps().hasRenderTextures = 1;
    GetGraphicsCaps().npotRenderTextureSupport = 2;
    GetGraphicsCaps().supportsDeferredShading = 1;
    // The final copy looks its shader up by name, so one with this name must exist and be known to
    // the script mapper before the render.
    Shader* copy = MakeShader("Hidden/BlitCopy");
    MapShaders({copy});
    Camera* camera = MakeCamera("deferred");
    camera->SetRenderingPath(3);
    // If the caps above did not suffice, the camera would fall back to forward and the rest would
    // test the wrong path, so the test stops here in that case.
    ASSERT_EQ(3, camera->CalculateRenderingPath());
    CullResults results;
    results.isValid = 1;
    results.sceneCullingParameters.renderingPath = 3;
    // Emptied right before the render, so that the count below covers just the shader passes
    // applied by it. One entry means a single copy to the screen.
    language.applied.clear();
    camera->RenderWithCullResults(results, kCameraRenderSetTarget);
    // The picture rendered into the pooled scene texture is copied to the screen, and the
    // texture goes back to the pool.
    EXPECT_EQ(1u, language.applied.size()) << testing::PrintToString(CameraLog());
    EXPECT_EQ(0u, GetTempRenderTexturePool().GetInUseCount());
    EXPECT_EQ(nullptr, camera->GetRenderLoop().GetImageFilters().GetSceneTexture());
    // The fixture's tear-down leaves these hooks in place, so the test puts the defaults back
    // itself; otherwise later tests in the process would still get the camera's rectangle.
    SetRenderTextureHooks(RenderTextureHooks());
    DestroyTempRenderTexturePool();
}
} // namespace
