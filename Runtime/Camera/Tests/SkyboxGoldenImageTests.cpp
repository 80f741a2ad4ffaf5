// Real frames on OpenGL ES (llvmpipe, headless, iOS-class caps profile), compared with
// golden PNGs within a tolerance: the six-pass cube and the one-pass sphere drawn by
// DrawSkybox, linear and exponential fog from the render settings over a row of boxes, two
// halos and a flare fading out behind a collider of the ray-cast fake. Small GLSL programs
// stand in for the shaders' passes.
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
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/TextureIdMap.h"

using namespace render_effects_test;

namespace
{
// Golden images are compared at this size, so a change here needs every one of them written again.
// A frame is 96 * 64 * 4 = 24576 bytes.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr int kTolerance = 8;

// Kept at file level because the platform's callback below takes no context argument. SetUp fills
// it before the device is created, and TearDown empties it again.
DisplayFramebufferGLES s_Display;
bool DisplayFramebuffer(DisplayFramebufferGLES& out)
{
    // The copy is made even when there is no display; the caller tells that case by the false
    // result, which is given while the framebuffer name is 0.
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

// Boxes in fog: the tint, mixed towards the fog colour by the view distance with the
// settings' parameters (linear: z * params.z + params.w; exponential: exp2(-params.y * z)).
const char* const kFogProgram =
    "#version 300 es\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "uniform highp mat4 glstate_matrix_modelview0;\n"
    "uniform lowp vec4 _Tint;\n"
    "uniform highp vec4 u_FogParams;\n"
    "uniform lowp vec4 u_FogColor;\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "out highp float v_depth;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_depth = -(glstate_matrix_modelview0 * in_POSITION0).z; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "in highp float v_depth;\n"
    "out lowp vec4 o_color;\n"
    "void main() {\n"
    "  float linear = clamp(v_depth * u_FogParams.z + u_FogParams.w, 0.0, 1.0);\n"
    "  float exponential = clamp(exp2(-u_FogParams.y * v_depth), 0.0, 1.0);\n"
    "  float visible = u_FogParams.z != 0.0 ? linear : exponential;\n"
    "  o_color = vec4(mix(u_FogColor.rgb, _Tint.rgb, visible), 1.0);\n"
    "}\n"
    "#endif\n";

// Halos and flares: the vertex colour over a soft disc of the texture coordinates.
const char* const kGlowProgram =
    "#version 300 es\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in lowp vec4 in_COLOR0;\n"
    "in highp vec2 in_TEXCOORD0;\n"
    "out lowp vec4 v_color;\n"
    "out highp vec2 v_uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; v_color = in_COLOR0; v_uv = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in lowp vec4 v_color;\n"
    "in highp vec2 v_uv;\n"
    "out lowp vec4 o_color;\n"
    "void main() { float d = clamp(1.0 - length(v_uv - 0.5) * 2.0, 0.0, 1.0); o_color = vec4(v_color.rgb * d, 1.0); }\n"
    "#endif\n";

// Lets a unique_ptr own the device although it is freed through the engine's macro under its
// memory label, not with plain delete.
struct DeviceDeleter
{
    void operator()(GfxDeviceGLES* device) const { TALVO_DELETE(device, kMemGfxDevice); }
};

// Releases what the program's creation put into the output. It has to outlive the program's last
// draw, since ApplyPass reads the parameters and channel bindings from here.
struct ProgramOutput : GpuProgramCreateOutput
{
    ~ProgramOutput() { Destroy(); }
};

class SkyboxGoldenImageTest : public RenderEffectsFixture
{
protected:
    void SetUp() override
    {
        // Set on both sides of the base set-up: base code that reads the width finds 96, and a
        // value it writes itself is replaced afterwards.
        camera_test::ScreenWidth() = kWidth;
        RenderEffectsFixture::SetUp();
        camera_test::ScreenWidth() = kWidth;
        camera_test::ScreenHeight() = kHeight;
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        // A skip leaves SetUp here, but gtest still runs TearDown. That is why TearDown tests gles
        // for null before it touches anything of the device.
        if (!context->IsCurrent())
            GTEST_SKIP() << "no OpenGL ES context";
        // The context must be current for this, and the display must exist before the device is
        // created, as the device gets its framebuffer through the callback.
        s_Display = context->MakeDisplay(kWidth, kHeight);
        PlatformGLES platform;
        // A fixed profile keeps the device's capabilities from depending on the machine that runs
        // the test.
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
        // Takes the place of the base fixture's device, so engine code that asks for the current
        // device draws with real OpenGL ES. TearDown puts the base device back.
        SetGfxDevice(gles.get());
        gles->BeginFrame();
        gles->SetViewport(RectInt{0, 0, kWidth, kHeight});
        // ApplyPass is static and finds the test through this pointer, so it is set before the
        // callback is installed.
        Current() = this;
        // The current services are read, changed in one entry and written back, which keeps the
        // other callbacks as the base fixture set them.
        ShaderLanguageServices services = GetShaderLanguageServices();
        services.applyPass = &ApplyPass;
        SetShaderLanguageServices(services);
    }

    // Goes from the inside out: buffers and program while the device is alive, then the device
    // while the context is alive, then the context, and the base fixture last.
    void TearDown() override
    {
        if (gles != nullptr)
        {
            // DrawSkybox keeps its buffers between calls. They belong to this device, so they go
            // before it does; otherwise the next test's device would meet buffers it never
            // created.
            ReleaseSkyboxBuffers();
            if (program != nullptr)
                gles->DestroyGpuProgram(program);
            output.reset();
            gles->EndFrame();
            // The global pointer moves back to the base device before this one is deleted, so it
            // never points to a freed device.
            SetGfxDevice(&device);
            gles.reset();
        }
        s_Display = DisplayFramebufferGLES();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        context.reset();
        Current() = nullptr;
        RenderEffectsFixture::TearDown();
    }

    // Returns a reference to the pointer so that SetUp and TearDown can assign through it. It is
    // null outside a running test.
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
        // One GLSL source holds both the vertex and the fragment stage, so a single program in the
        // first slot is enough; the remaining slots are null.
        GpuProgram* programs[kShaderTypeCount] = {test.program};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {test.output->parameters};
        const uint8_t* values[kShaderTypeCount] = {};
        test.gles->SetShadersThreadable(programs, parameters, values);
        ShaderPropertySheet sheet(kMemTempAlloc);
        // A tint with w above 0 wins over the table. The cube test leaves w at 0, so its pass 2
        // gets (0.2, 0.2, 0.9); the fog test sets w to 1 and gets its own colour in every pass.
        // The remainder keeps the index within the six entries.
        sheet.SetVector(GetPropertyNameID("_Tint"), test.tint.w > 0.0f ? test.tint : kTints[passIndex % 6]);
        // The fog the render settings pushed into the device's built-in values.
        const BuiltinShaderParamValues& builtins = test.gles->GetBuiltinParamValues();
        // Read back from the device, not from the test's own numbers, so the picture also proves
        // that the render settings reached the device. The values must be there before the pass is
        // applied.
        sheet.SetVector(GetPropertyNameID("u_FogParams"), builtins.GetVectorParam(kShaderVecFogParams));
        sheet.SetVector(GetPropertyNameID("u_FogColor"), builtins.GetVectorParam(kShaderVecFogColor));
        test.gles->ApplyShaderProperties(sheet);
        GfxRasterState noCulling;
        // Set with each pass, so that a raster state left by an earlier draw has no influence on
        // the picture.
        test.gles->SetRasterState(test.gles->CreateRasterState(noCulling));
        return *test.output->channelBindings;
    }

    // Needs the device from SetUp and is meant to be called once per test, because TearDown
    // destroys just the program held at the end. The constructor fills the output, so both of its
    // pointers are checked before ApplyPass dereferences them.
    bool MakeProgram(const char* source)
    {
        output = std::make_unique<ProgramOutput>();
        output->shaderName = "Test/Sky";
        program = new GlslGpuProgramGLES(gles->GetFunctions(), source, *output);
        return program->IsSupported() && output->parameters != nullptr && output->channelBindings != nullptr;
    }

    // Clears, draws the sky of material seen by camera and reads the frame back.
    std::vector<uint8_t> DrawFrame(Material* material, Camera& camera)
    {
        gles->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // No projection matrix is set here, unlike in BeginCameraFrame; DrawSkybox is handed the
        // camera itself.
        gles->SetViewMatrix(camera.GetWorldToCameraMatrix());
        DrawSkybox(material, camera);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        // The image only wraps the vector's memory with rows of 96 * 4 = 384 bytes, so the
        // readback writes straight into pixels.
        ImageReference image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(gles->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        return pixels;
    }

    // A mismatch is a non-fatal failure, so a test with several golden images goes on to compare
    // the rest.
    void ExpectMatchesGolden(const std::string& name, const std::vector<uint8_t>& pixels)
    {
        EXPECT_EQ("", golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, name, kWidth, kHeight, pixels, kTolerance));
    }

    // The camera stands away from the origin, so a sky that failed to follow it would be displaced
    // in the picture. The 20 degree tilt is less than half the field of view, which keeps the
    // horizon in the frame, and the turn brings more than one cube face into view.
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

    // Clears and takes the camera's matrices, as a camera's render does before its loop.
    void BeginCameraFrame(Camera& camera)
    {
        gles->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        gles->SetViewMatrix(camera.GetWorldToCameraMatrix());
        gles->SetProjectionMatrix(camera.GetProjectionMatrix());
        // The tests' vertices are already in world space. With an identity world matrix the
        // model-view matrix is the view matrix alone, and the fog program's depth is the distance
        // in front of the camera.
        gles->SetWorldMatrix(Matrix4x4f::identity);
    }

    // Returns a copy, so a frame kept by the caller survives the next clear. Read it before
    // another BeginCameraFrame.
    std::vector<uint8_t> ReadFrame()
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        ImageReference image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(gles->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        return pixels;
    }

    // Four bytes per pixel: (95, 63) lies at (63 * 96 + 95) * 4 = 24572, the last pixel of the
    // frame. The range is not checked, and the pointer is valid only as long as the vector is.
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
    }

    // Declared before the device because members are destroyed in reverse order, so the context
    // would outlast it even without the explicit resets.
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<GfxDeviceGLES, DeviceDeleter> gles;
    std::unique_ptr<ProgramOutput> output;
    // A raw pointer, since the program is destroyed through the device and not by delete.
    GlslGpuProgramGLES* program = nullptr;
    // A w of 0 means that no tint was chosen and ApplyPass uses its table.
    Vector4f tint{0.0f, 0.0f, 0.0f, 0.0f};
};

TEST_F(SkyboxGoldenImageTest, ASixPassCubeSkyFillsTheFrame)
{
    // Fatal on failure, because ApplyPass would otherwise go on to use a program that did not
    // compile.
    ASSERT_TRUE(MakeProgram(kCubeProgram));
    // Six passes make DrawSkybox draw the cube, one face per pass; the single pass of the next
    // test gives the sphere.
    Material* sky = MakeMaterial(MakeShader("Skybox/Six", {"", "", "", "", "", ""}));
    // The program never goes below 0.4 of a tint: the first face's red is still about 0.9 * 0.4 *
    // 255 = 92 at its lower edge. A pixel that sums to 0 was therefore not drawn at all.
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
    // The ground is dark but not black, about (64, 51, 38), so a sum of 0 again means that the
    // sphere missed the pixel.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_GT(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << "pixel " << i / 4;
    ExpectMatchesGolden("skybox_procedural", pixels);
}
} // namespace

namespace
{
// Boxes one behind the other along the view, each the same colour: the fog thickens with
// distance, linearly between start and end or exponentially with the density.
TEST_F(SkyboxGoldenImageTest, LinearAndExponentialFogOverARowOfBoxes)
{
    ASSERT_TRUE(MakeProgram(kFogProgram));
    Material* material = MakeMaterial(MakeShader("Test/Fogged", {""}));
    Camera* camera = MakeCamera("Main");
    camera->SetFar(100.0f);
    camera_test::CameraFixture::TransformOf(*camera).SetPosition(Vector3f(0.0f, 0.5f, -1.0f));

    // Unit boxes' front faces at z = 4, 8, ... 28, from left to right.
    std::vector<EffectVertex> vertices;
    // Each box is moved right as well as back so that the nearer ones don't hide it: the first is
    // at x = -3, z = 4 and the last at x = 3.6, z = 28.
    for (int box = 0; box < 7; ++box)
    {
        const float x = -3.0f + 1.1f * box;
        const float z = 4.0f + 4.0f * box;
        const EffectVertex corners[4] = {{x, 0, z, ColorRGBA32(255, 255, 255, 255), 0, 0},
                                         {x + 1, 0, z, ColorRGBA32(255, 255, 255, 255), 1, 0},
                                         {x + 1, 1, z, ColorRGBA32(255, 255, 255, 255), 1, 1},
                                         {x, 1, z, ColorRGBA32(255, 255, 255, 255), 0, 1}};
        // Two triangles that share corners 0 and 2, written out without indices: 7 boxes * 6 = 42
        // vertices.
        for (int index : {0, 1, 2, 0, 2, 3})
            vertices.push_back(corners[index]);
    }
    VertexBuffer* boxes = gles->CreateVertexBuffer();
    gles->UpdateBuffer(boxes, 0, 1, vertices.size() * sizeof(EffectVertex), vertices.data(), 0);
    // One colour for all boxes, so a difference between them in the picture comes from the fog
    // alone.
    tint = Vector4f(0.9f, 0.3f, 0.1f, 1.0f);

    const struct
    {
        const char* golden;
        int32_t mode;
    } cases[] = {{"fog_linear", RenderSettings::kFogLinear}, {"fog_exponential", RenderSettings::kFogExp}};
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& c : cases)
    {
        // Both modes get the same start, end and density, so the mode is all that differs between
        // the two frames. With the camera at z = -1 the boxes are 5 to 29 units away; linear fog
        // from 2 to 30 leaves (30 - 5) / 28 = 0.89 of the first box's colour and 1 / 28 = 0.04 of
        // the last one's.
        settings->m_Fog = true;
        settings->m_FogMode = c.mode;
        settings->m_LinearFogStart = 2.0f;
        settings->m_LinearFogEnd = 30.0f;
        settings->m_FogDensity = 0.08f;
        settings->m_FogColor = ColorRGBAf(0.6f, 0.7f, 0.8f, 1.0f);
        // Must come before SetPass, which runs ApplyPass and copies the fog values from the device
        // into the program.
        settings->ApplyRenderSettings();
        BeginCameraFrame(*camera);
        // The bindings belong to the pass just applied, and the draw below needs them to match
        // vertex channels to the program's inputs.
        const VertexChannelBindings bindings = material->SetPass(0, *g_ShaderPassContext, 0);
        const VertexStreamSource stream{boxes, static_cast<int32_t>(sizeof(EffectVertex))};
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, static_cast<int32_t>(vertices.size()), 0};
        gles->DrawBuffers(nullptr, &stream, 1, &range, 1, GetEffectVertexDeclaration(*gles), bindings);
        frames.push_back(ReadFrame());
        ExpectMatchesGolden(c.golden, frames.back());
    }
    // Catches a mode that is ignored, even when the golden images have just been rewritten from
    // the same wrong frames.
    EXPECT_NE(frames[0], frames[1]);
    gles->DeleteBuffer(boxes);
}

// Two halos in front of the camera, a warm one near and a cool one far, drawn by the halo
// manager in one draw.
TEST_F(SkyboxGoldenImageTest, TwoHalos)
{
    ASSERT_TRUE(MakeProgram(kGlowProgram));
    // The halo manager is given no material by this test, so the shader has to exist under this
    // name before it renders.
    MakeShader("Hidden/Internal-Halo", {""});
    Camera* camera = MakeCamera("Main");
    HaloManager& halos = *GetHaloManager();
    // AddHalo reserves the entry and its result tells UpdateHalo which one to fill.
    halos.UpdateHalo(halos.AddHalo(), Vector3f(-1.5f, 0.5f, 6.0f), ColorRGBA32(255, 160, 40, 255), 1, nullptr, 1.5f);
    halos.UpdateHalo(halos.AddHalo(), Vector3f(2.5f, -0.5f, 12.0f), ColorRGBA32(80, 140, 255, 255), 1, nullptr, 2.0f);
    BeginCameraFrame(*camera);
    halos.RenderRenderable(*camera, g_ShaderPassContext.GetIfCreated());
    const std::vector<uint8_t> pixels = ReadFrame();
    // The corners stay dark: halos glow only around their lights.
    EXPECT_EQ(0, Pixel(pixels, 0, 0)[0] + Pixel(pixels, kWidth - 1, kHeight - 1)[2]);
    ExpectMatchesGolden("halos_two", pixels);
}

// A flare ahead of the camera at full brightness, then the fake's wall between them: after
// four of its two-second fade-out steps at a quarter each it is half as bright, and after
// the rest gone.
bool WallAhead(const Vector3f&, const Vector3f&, float, uint32_t)
{
    // Hits for every ray, so the flare counts as hidden from the moment this is installed.
    return true;
}

TEST_F(SkyboxGoldenImageTest, AFlareFadesOutBehindACollider)
{
    ASSERT_TRUE(MakeProgram(kGlowProgram));
    MakeShader("Hidden/Internal-Flare", {""});
    Camera* camera = MakeCamera("Main");
    // RenderFlares takes no camera argument, so the current one must be set before it is called.
    GetRenderManager().SetCurrentCamera(camera);
    // Static because the lookup below is a lambda without captures. The flare is assigned in a
    // separate statement, as a static's initialiser runs only once even when the test is repeated.
    static Flare* s_Flare = nullptr;
    s_Flare = NewFlare();
    auto* texture = static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Only the size is given and no pixels: the glow program samples no texture.
    texture->SetTexelSize(1.0f / 64.0f, 1.0f / 64.0f);
    s_Flare->texture = texture;
    s_Flare->textureLayout = 2;
    const float positions[3] = {0.0f, 0.6f, 1.4f};
    for (float position : positions)
    {
        FlareElement element;
        element.position = position;
        element.size = 8.0f;
        element.color = ColorRGBAf(1.0f, 0.8f, 0.5f, 1.0f);
        s_Flare->elements.push_back(element);
    }
    // Ignores the ID it is asked for, so whatever ID the flare is updated with leads to this one.
    SetFlareLookup([](int32_t) -> const Flare* { return s_Flare; });
    FlareManager& flares = GetFlareManager();
    // Brightness is kept per camera and indexed by flare slot, so the camera is added before its
    // visibility is updated or read.
    flares.AddCamera(*camera);
    const int32_t slot = flares.AddFlare();
    flares.UpdateFlare(slot, 1, Vector3f(1.5f, 1.0f, 10.0f), false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 0.25f);
    // Four steps have to be enough to fade in fully. The flare then stays at 1, also through the
    // further step that RenderFlares takes.
    for (int step = 0; step < 4; ++step)
        flares.UpdateVisibility(*camera);
    ASSERT_EQ(1.0f, (*flares.GetBrightness(*camera))[slot]);

    BeginCameraFrame(*camera);
    flares.RenderFlares();
    const std::vector<uint8_t> bright = ReadFrame();
    ExpectMatchesGolden("flare_visible", bright);

    SetFlareRaycast(&WallAhead);
    // Each step takes off 0.5 / 4 = 0.125: three of them go from 1 to 0.625, and the one inside
    // RenderFlares reaches 0.5. A fourth step here would make the picture too dark.
    for (int step = 0; step < 3; ++step)
        flares.UpdateVisibility(*camera);
    BeginCameraFrame(*camera);
    flares.RenderFlares(); // the fourth step
    EXPECT_FLOAT_EQ(0.5f, (*flares.GetBrightness(*camera))[slot]);
    ExpectMatchesGolden("flare_fading", ReadFrame());

    // Four more steps of 0.125 take the remaining 0.5 down to 0, where it is compared exactly.
    for (int step = 0; step < 4; ++step)
        flares.UpdateVisibility(*camera);
    EXPECT_EQ(0.0f, (*flares.GetBrightness(*camera))[slot]);
    BeginCameraFrame(*camera);
    flares.RenderFlares();
    // No golden image is needed for an empty frame. Alpha is left out of the sum because the clear
    // sets it to 1.
    const std::vector<uint8_t> gone = ReadFrame();
    for (size_t i = 0; i < gone.size(); i += 4)
        ASSERT_EQ(0, gone[i] + gone[i + 1] + gone[i + 2]) << "pixel " << i / 4;
    // Leaves the render manager without a pointer to this test's camera.
    GetRenderManager().SetCurrentCamera(nullptr);
}
} // namespace
