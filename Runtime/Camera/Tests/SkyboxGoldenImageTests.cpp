// Real skybox frames on OpenGL ES (llvmpipe, headless, iOS-class caps profile): the
// six-pass cube and the one-pass sphere drawn by DrawSkybox through the device, each face or
// direction coloured by a small GLSL program, compared with golden PNGs within a tolerance.
//
// TALVO_WRITE_GOLDEN_IMAGES=1 writes the golden images into the source tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/TextureIdMap.h"

using namespace render_effects_test;

namespace
{
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr int kTolerance = 8;

DisplayFramebufferGLES s_Display;
bool DisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = s_Display;
    return s_Display.framebuffer != 0;
}

// The cube: each face its tint, darker towards the face's lower edge.
const char* const kCubeProgram = "#version 300 es\n"
                                 "uniform highp mat4 glstate_matrix_mvp;\n"
                                 "uniform lowp vec4 _Tint;\n"
                                 "#ifdef VERTEX\n"
                                 "in highp vec4 in_POSITION0;\n"
                                 "in highp vec2 in_TEXCOORD0;\n"
                                 "out highp vec2 v_uv;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_uv = in_TEXCOORD0; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "precision mediump float;\n"
                                 "in highp vec2 v_uv;\n"
                                 "out lowp vec4 o_color;\n"
                                 "void main() { o_color = vec4(_Tint.rgb * (0.4 + 0.6 * v_uv.y), 1.0); }\n"
                                 "#endif\n";

// The sphere: a sky gradient by height with a dark ground below the horizon.
const char* const kSphereProgram =
    "#version 300 es\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_TEXCOORD0;\n"
    "out highp vec3 v_dir;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_dir = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in highp vec3 v_dir;\n"
    "out lowp vec4 o_color;\n"
    "void main() {\n"
    "  highp float y = normalize(v_dir).y;\n"
    "  vec3 sky = mix(vec3(0.9, 0.8, 0.6), vec3(0.2, 0.4, 0.9), clamp(y * 2.0, 0.0, 1.0));\n"
    "  vec3 ground = vec3(0.25, 0.2, 0.15);\n"
    "  o_color = vec4(y >= 0.0 ? sky : ground, 1.0);\n"
    "}\n"
    "#endif\n";

struct DeviceDeleter
{
    void operator()(GfxDeviceGLES* device) const { TALVO_DELETE(device, kMemGfxDevice); }
};

struct ProgramOutput : GpuProgramCreateOutput
{
    ~ProgramOutput() { Destroy(); }
};

class SkyboxGoldenImageTest : public RenderEffectsFixture
{
protected:
    void SetUp() override
    {
        camera_test::ScreenWidth() = kWidth;
        RenderEffectsFixture::SetUp();
        camera_test::ScreenWidth() = kWidth;
        camera_test::ScreenHeight() = kHeight;
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        if (!context->IsCurrent())
            GTEST_SKIP() << "no OpenGL ES context";
        MakeDisplay();
        PlatformGLES platform;
        platform.capsProfile = &GetIOSES3CapsProfile();
        platform.getDisplayFramebuffer = &DisplayFramebuffer;
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        devicePlatform.selectedRenderingAPI = [] { return 3; };
        SetGfxDevicePlatform(devicePlatform);
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        gles.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(nullptr, gles);
        SetGfxDevice(gles.get());
        gles->BeginFrame();
        gles->SetViewport(RectInt{0, 0, kWidth, kHeight});
        Current() = this;
        ShaderLanguageServices services = GetShaderLanguageServices();
        services.applyPass = &ApplyPass;
        SetShaderLanguageServices(services);
    }

    void TearDown() override
    {
        if (gles != nullptr)
        {
            ReleaseSkyboxBuffers();
            if (program != nullptr)
                gles->DestroyGpuProgram(program);
            output.reset();
            gles->EndFrame();
            SetGfxDevice(&device);
            gles.reset();
        }
        DeleteDisplay();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        context.reset();
        Current() = nullptr;
        RenderEffectsFixture::TearDown();
    }

    static SkyboxGoldenImageTest*& Current()
    {
        static SkyboxGoldenImageTest* current = nullptr;
        return current;
    }

    // Every pass draws with the test's program; pass k of the cube gets the k-th tint.
    static VertexChannelBindings ApplyPass(Vantrel::Pass&, int32_t, const ShaderPropertySheet&, ShaderPassContext&,
                                           Shader*, int32_t passIndex)
    {
        SkyboxGoldenImageTest& test = *Current();
        static const Vector4f kTints[6] = {{0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.9f, 0.2f, 1}, {0.2f, 0.2f, 0.9f, 1},
                                           {0.9f, 0.9f, 0.2f, 1}, {0.2f, 0.9f, 0.9f, 1}, {0.9f, 0.2f, 0.9f, 1}};
        GpuProgram* programs[kShaderTypeCount] = {test.program};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {test.output->parameters};
        const uint8_t* values[kShaderTypeCount] = {};
        test.gles->SetShadersThreadable(programs, parameters, values);
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(GetPropertyNameID("_Tint"), kTints[passIndex % 6]);
        test.gles->ApplyShaderProperties(sheet);
        GfxRasterState noCulling;
        test.gles->SetRasterState(test.gles->CreateRasterState(noCulling));
        return *test.output->channelBindings;
    }

    bool MakeProgram(const char* source)
    {
        output = std::make_unique<ProgramOutput>();
        output->shaderName = "Test/Sky";
        program = new GlslGpuProgramGLES(gles->GetFunctions(), source, *output);
        return program->IsSupported() && output->parameters != nullptr && output->channelBindings != nullptr;
    }

    void MakeDisplay()
    {
        FunctionTableGLES loader;
        loader.Load(2);
        deleteFramebuffers = loader.glDeleteFramebuffers;
        deleteRenderbuffers = loader.glDeleteRenderbuffers;
        GLuint renderbuffers[2] = {0, 0};
        loader.glGenRenderbuffers(2, renderbuffers);
        loader.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        loader.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        loader.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        loader.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        GLuint fbo = 0;
        loader.glGenFramebuffers(1, &fbo);
        loader.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        loader.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        loader.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        loader.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        s_Display = DisplayFramebufferGLES{fbo, renderbuffers[0], renderbuffers[1], GL_RGBA8, kWidth, kHeight};
    }
    void DeleteDisplay()
    {
        if (s_Display.framebuffer == 0 || deleteFramebuffers == nullptr)
            return;
        deleteFramebuffers(1, &s_Display.framebuffer);
        const GLuint renderbuffers[2] = {s_Display.colorRenderbuffer, s_Display.depthRenderbuffer};
        deleteRenderbuffers(2, renderbuffers);
        s_Display = DisplayFramebufferGLES();
    }

    // Clears, draws the sky of material seen by camera and reads the frame back.
    std::vector<uint8_t> DrawFrame(Material* material, Camera& camera)
    {
        gles->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        gles->SetViewMatrix(camera.GetWorldToCameraMatrix());
        DrawSkybox(material, camera);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        ImageReference image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(gles->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        return pixels;
    }

    void ExpectMatchesGolden(const std::string& name, const std::vector<uint8_t>& pixels)
    {
        EXPECT_EQ("", golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, name, kWidth, kHeight, pixels, kTolerance));
    }

    Camera* MakeTurnedCamera()
    {
        Camera* camera = MakeCamera("Main");
        camera->SetFieldOfView(90.0f);
        camera->SetNear(0.001f);
        camera->SetFar(20.0f);
        camera_test::CameraFixture::TransformOf(*camera).SetPosition(Vector3f(3.0f, 2.0f, 1.0f));
        camera_test::CameraFixture::TransformOf(*camera).SetLocalEulerAngles(Vector3f(-20.0f, 35.0f, 0.0f));
        return camera;
    }

    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<GfxDeviceGLES, DeviceDeleter> gles;
    std::unique_ptr<ProgramOutput> output;
    GlslGpuProgramGLES* program = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
};

TEST_F(SkyboxGoldenImageTest, ASixPassCubeSkyFillsTheFrame)
{
    ASSERT_TRUE(MakeProgram(kCubeProgram));
    Material* sky = MakeMaterial(MakeShader("Skybox/Six", {"", "", "", "", "", ""}));
    const std::vector<uint8_t> pixels = DrawFrame(sky, *MakeTurnedCamera());
    // Nothing of the cleared black is left: the sky is behind everything, clipped nowhere.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_GT(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << "pixel " << i / 4;
    ExpectMatchesGolden("skybox_six_pass", pixels);
}

TEST_F(SkyboxGoldenImageTest, AProceduralSkyShowsTheHorizon)
{
    ASSERT_TRUE(MakeProgram(kSphereProgram));
    Material* sky = MakeMaterial(MakeShader("Skybox/Procedural", {""}));
    const std::vector<uint8_t> pixels = DrawFrame(sky, *MakeTurnedCamera());
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_GT(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << "pixel " << i / 4;
    ExpectMatchesGolden("skybox_procedural", pixels);
}
} // namespace
