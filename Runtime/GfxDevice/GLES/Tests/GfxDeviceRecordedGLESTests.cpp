// The OpenGL ES device against the recording GL: start-up and its refusal without a
// context, state objects applied field by field with nothing re-sent, the front-face rule,
// scissor, transforms, render-target de-duplication, buffers and the draw path's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/Graphics/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"

namespace gles_test
{
namespace
{
bool s_MakeCurrentResult = true;
int32_t s_MakeCurrentAPI = 0;
int32_t s_SelectedAPI = 3;
std::vector<std::pair<int32_t, int32_t>> s_DeviceEvents;

bool MakeCurrentForTests(int32_t api)
{
    s_MakeCurrentAPI = api;
    return s_MakeCurrentResult;
}

bool DisplayForTests(DisplayFramebufferGLES& out)
{
    out.framebuffer = 9;
    out.colorRenderbuffer = 1001;
    out.depthRenderbuffer = 1002;
    out.colorInternalFormat = GL_RGBA8;
    out.width = 64;
    out.height = 32;
    return true;
}

void DeviceEventForTests(int32_t event, int32_t renderer)
{
    s_DeviceEvents.push_back({event, renderer});
}

using DevicePtr = std::unique_ptr<GfxDeviceGLES, GfxDeviceGLESDeleter>;

struct RecordedDeviceFixture : ::testing::Test
{
    void SetUp() override
    {
        ResetGraphicsCaps();
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ConfigureES3Driver(gl);
        s_MakeCurrentResult = true;
        s_DeviceEvents.clear();
        PlatformGLES platform = gl.Platform();
        platform.makeMainDisplayContextCurrent = &MakeCurrentForTests;
        platform.getDisplayFramebuffer = &DisplayForTests;
        platform.sendDeviceEvent = &DeviceEventForTests;
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        devicePlatform.selectedRenderingAPI = [] { return s_SelectedAPI; };
        SetGfxDevicePlatform(devicePlatform);
        TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        device.reset();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        ResetGraphicsCaps();
    }
    GfxDeviceGLES& Start()
    {
        ConsoleCapture quiet;
        device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        console = quiet.Get();
        if (device == nullptr)
            ADD_FAILURE() << "no device";
        gl.ClearCalls();
        return *device;
    }
    std::vector<std::string> CallsNamed(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& call : gl.Calls())
        {
            if (call.compare(0, name.size() + 1, name + "(") == 0)
                found.push_back(call);
        }
        return found;
    }

    // An 8 x 8 surface over a renderbuffer made elsewhere (colour RGBA8 or depth-stencil).
    RenderSurfaceGLES* MakeSurface(bool isColor, uint32_t renderbuffer)
    {
        RenderSurfaceBase desc{};
        desc.width = desc.height = 8;
        desc.depth = desc.samples = 1;
        return CreateSurfaceFromGLObjects(*device, device->GetFunctions(), nullptr, isColor, kTexDim2D, TextureID(),
                                          renderbuffer, isColor ? 3 : 30, 0, desc);
    }

    RecordingGL gl;
    DevicePtr device;
    std::string console;
};

GfxBlendState Blend(uint32_t mask, uint8_t src, uint8_t dst, uint8_t op = 0)
{
    GfxBlendState state;
    state.renderTargetWriteMask = mask;
    state.srcBlend = state.srcBlendAlpha = src;
    state.dstBlend = state.dstBlendAlpha = dst;
    state.blendOp = state.blendOpAlpha = op;
    return state;
}

GfxDepthState Depth(uint8_t write, uint8_t function)
{
    GfxDepthState state;
    state.depthWrite = write;
    state.depthFunc = function;
    return state;
}
} // namespace

TEST_F(RecordedDeviceFixture, StartsAtTheShellsLevelOverTheDisplayAndLogsIt)
{
    GfxDeviceGLES& d = Start();
    EXPECT_EQ(kGfxRendererOpenGLES3x, d.GetRenderer());
    EXPECT_EQ(2, d.GetDeviceLevel()) << "shell API 3 gives level 2";
    EXPECT_EQ(3, s_MakeCurrentAPI);
    EXPECT_NE(std::string::npos, console.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n"));
    EXPECT_TRUE(d.IsInitialized());
    EXPECT_EQ(9u, d.GetDefaultFramebuffer());
    ASSERT_NE(nullptr, d.GetBackBufferColorSurface());
    EXPECT_EQ(64, d.GetBackBufferColorSurface()->width);
    EXPECT_EQ(32, d.GetBackBufferColorSurface()->height);
    EXPECT_EQ(&d.GetDeviceState(), GetCurrentDeviceStateGLES());
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, kGfxRendererOpenGLES3x}}), s_DeviceEvents);
    device.reset();
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, kGfxRendererOpenGLES3x}, {1, kGfxRendererOpenGLES3x}}),
              s_DeviceEvents);
    EXPECT_EQ(nullptr, GetCurrentDeviceStateGLES());
}

TEST_F(RecordedDeviceFixture, LevelsFollowTheRendererAndTheShellsAPI)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t api;
        int32_t level;
        int32_t makeCurrentAPI;
    };
    for (const Case& c : {Case{kGfxRendererOpenGLES20, 3, 1, 2}, Case{kGfxRendererOpenGLES3x, 3, 2, 3},
                          Case{kGfxRendererOpenGLES3x, 4, 3, 3}})
    {
        s_SelectedAPI = c.api;
        ResetGraphicsCaps();
        ConsoleCapture quiet;
        device.reset(CreateGfxDeviceGLES(c.renderer));
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.makeCurrentAPI, s_MakeCurrentAPI);
        EXPECT_EQ(c.renderer, device->GetRenderer());
        device.reset();
    }
    s_SelectedAPI = 3;
}

// Start-up without a context would send every GL call into nothing: creation refuses.
TEST_F(RecordedDeviceFixture, CreationFailsWithoutACurrentContextOrAReadableVersion)
{
    struct Case
    {
        const char* name;
        bool makeCurrent;
        bool contextQuery;
        const char* version;
        const char* message;
    };
    const Case cases[] = {
        {"the platform cannot make one current", false, true, "OpenGL ES 3.0 Recorder 7",
         "no OpenGL ES context could be made current"},
        {"none is current afterwards", true, false, "OpenGL ES 3.0 Recorder 7",
         "no OpenGL ES context could be made current"},
        {"the version is empty", true, true, "", "the OpenGL ES version could not be read"},
    };
    for (const Case& c : cases)
    {
        s_MakeCurrentResult = c.makeCurrent;
        PlatformGLES platform = GetPlatformGLES();
        const PlatformGLES saved = platform;
        if (!c.contextQuery)
            platform.currentContext = [] { return static_cast<void*>(nullptr); };
        SetPlatformGLES(platform);
        gl.strings[GL_VERSION] = c.version;
        ConsoleCapture console;
        GfxDeviceGLES* created = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        EXPECT_EQ(nullptr, created) << c.name;
        EXPECT_NE(std::string::npos, console.Get().find(c.message)) << c.name << ": " << console.Get();
        EXPECT_TRUE(s_DeviceEvents.empty()) << c.name;
        EXPECT_EQ(nullptr, GetCurrentDeviceStateGLES()) << c.name;
        SetPlatformGLES(saved);
    }
}

TEST_F(RecordedDeviceFixture, EqualDescriptorsShareOneStateObjectAndPaddingCounts)
{
    GfxDeviceGLES& d = Start();
    const GfxBlendState blend = Blend(15, 5, 10);
    EXPECT_EQ(d.CreateBlendState(blend), d.CreateBlendState(blend));
    GfxBlendState padded = blend;
    padded.padding = 1;
    EXPECT_NE(d.CreateBlendState(blend), d.CreateBlendState(padded));
    EXPECT_EQ(d.CreateDepthState(Depth(1, 2)), d.CreateDepthState(Depth(1, 2)));
    EXPECT_NE(d.CreateDepthState(Depth(1, 2)), d.CreateDepthState(Depth(0, 2)));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    GfxStencilState stencilPadded = stencil;
    stencilPadded.padding = 7;
    EXPECT_EQ(d.CreateStencilState(stencil), d.CreateStencilState(stencil));
    EXPECT_NE(d.CreateStencilState(stencil), d.CreateStencilState(stencilPadded));
    GfxRasterState raster;
    raster.depthBias = 2;
    EXPECT_EQ(d.CreateRasterState(raster), d.CreateRasterState(raster));
    EXPECT_TRUE(gl.Calls().empty()) << "creating a state object issues no GL call";
}

TEST_F(RecordedDeviceFixture, StatesApplyOnlyTheFieldsThatChangeAndRepeatsCostNothing)
{
    GfxDeviceGLES& d = Start();
    d.SetRenderTargets(d.GetActiveFramebufferState().GetBackBufferSetup());
    const DeviceBlendState* alpha = d.CreateBlendState(Blend(15, 5, 10));
    const DeviceBlendState* additive = d.CreateBlendState(Blend(15, 1, 1));
    const DeviceDepthState* less = d.CreateDepthState(Depth(1, 2));
    const DeviceDepthState* lessNoWrite = d.CreateDepthState(Depth(0, 2));
    GfxRasterState front;
    front.cullMode = 1;
    const DeviceRasterState* cullFront = d.CreateRasterState(front);
    gl.ClearCalls();

    d.SetBlendState(alpha);
    d.SetDepthState(less);
    d.SetRasterState(cullFront);
    EXPECT_EQ(gl.Calls(), (CallList{C("glEnable", GL_BLEND),
                                    C("glBlendFuncSeparate", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA),
                                    C("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD), C("glEnable", GL_DEPTH_TEST),
                                    C("glDepthFunc", GL_LESS), C("glDepthMask", GL_TRUE), C("glCullFace", GL_FRONT)}));
    gl.ClearCalls();
    d.SetBlendState(alpha);
    d.SetDepthState(less);
    d.SetRasterState(cullFront);
    EXPECT_TRUE(gl.Calls().empty());

    d.SetBlendState(additive);
    d.SetDepthState(lessNoWrite);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBlendFuncSeparate", GL_ONE, GL_ONE, GL_ONE, GL_ONE), C("glDepthMask", GL_FALSE)}));

    // After an invalidation the defaults are what GL holds: applying them sends nothing.
    d.InvalidateState();
    gl.ClearCalls();
    d.SetBlendState(d.CreateBlendState(Blend(15, 1, 0)));
    d.SetDepthState(d.CreateDepthState(Depth(0, 0)));
    GfxStencilState stencil;
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    d.SetStencilState(d.CreateStencilState(stencil), -1);
    GfxRasterState back;
    back.cullMode = 2;
    d.SetRasterState(d.CreateRasterState(back));
    EXPECT_TRUE(gl.Calls().empty()) << gl.Calls().front();
}

TEST_F(RecordedDeviceFixture, ColourWritesOffUseTheNoColourStateOrTheTargetsVariant)
{
    GfxDeviceGLES& d = Start();
    d.SetRenderTargets(d.GetActiveFramebufferState().GetBackBufferSetup());
    const DeviceBlendState* masked = d.CreateBlendState(Blend(0, 5, 10));
    d.SetBlendState(masked);
    EXPECT_EQ(d.GetDeviceState().noColorBlendState, d.GetDeviceState().blendState);
    EXPECT_EQ(gl.Calls(), (CallList{C("glColorMask", GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)}));

    // A target whose colour has no storage takes the state as given, without colour writes.
    RenderSurfaceBase desc{};
    desc.width = desc.height = 8;
    desc.depth = desc.samples = 1;
    RenderSurfaceGLES* none = CreateDisplaySurfacePlaceholder(d, true, desc);
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, none, nullptr);
    d.SetRenderTargets(setup);
    d.SetBlendState(d.CreateBlendState(Blend(15, 5, 10)));
    const DeviceBlendStateGLES* applied = d.GetDeviceState().blendState;
    EXPECT_EQ(0u, applied->sourceState.renderTargetWriteMask);
    EXPECT_EQ(5, applied->sourceState.srcBlend);
    d.SetRenderTargets(d.GetActiveFramebufferState().GetBackBufferSetup());
    d.DeallocRenderSurface(none);
}

TEST_F(RecordedDeviceFixture, DepthStatesOnATargetWithoutDepthKeepTheTestAndWritesOff)
{
    GfxDeviceGLES& d = Start();
    RenderSurfaceGLES* color = MakeSurface(true, 77);
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, color, nullptr);
    d.SetRenderTargets(setup);
    gl.ClearCalls();
    d.SetDepthState(d.CreateDepthState(Depth(1, 2)));
    EXPECT_TRUE(CallsNamed("glEnable").empty());
    EXPECT_TRUE(CallsNamed("glDepthMask").empty());
    EXPECT_EQ(d.GetDeviceState().defaultDepthState, d.GetDeviceState().depthState);
    d.SetRenderTargets(d.GetActiveFramebufferState().GetBackBufferSetup());
    d.DestroyRenderSurfacePlatform(color);
    d.DeallocRenderSurface(color);
}

TEST_F(RecordedDeviceFixture, RasterStatesTakeTheGlobalBiasTruncatedAndTheForcedCullMode)
{
    GfxDeviceGLES& d = Start();
    GfxRasterState state;
    state.cullMode = 2;
    state.depthBias = 1;
    state.slopeScaledDepthBias = 2.0f;
    const DeviceRasterState* biased = d.CreateRasterState(state);
    d.SetGlobalDepthBias(0.5f, 0.0f);
    d.SetRasterState(biased);
    EXPECT_EQ(gl.Calls(), (CallList{C("glPolygonOffset", 2.0f, 1.0f), C("glEnable", GL_POLYGON_OFFSET_FILL)}));
    d.SetGlobalDepthBias(0.0f, 0.0f);
    gl.ClearCalls();
    d.SetForcedCullMode(0);
    EXPECT_EQ(gl.Calls(), (CallList{C("glDisable", GL_CULL_FACE)})) << "the current state re-applied without culling";
    gl.ClearCalls();
    d.SetForcedCullMode(0);
    EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(RecordedDeviceFixture, StencilReferenceChangesReapplyTheStencilFunctions)
{
    GfxDeviceGLES& d = Start();
    GfxStencilState desc;
    desc.stencilEnable = 1;
    desc.readMask = desc.writeMask = 255;
    desc.stencilFuncFront = desc.stencilFuncBack = 3;
    const DeviceStencilState* stencil = d.CreateStencilState(desc);
    d.SetStencilState(stencil, 1);
    EXPECT_EQ(2u, CallsNamed("glStencilFuncSeparate").size());
    gl.ClearCalls();
    d.SetStencilState(stencil, 1);
    EXPECT_TRUE(gl.Calls().empty());
    d.SetStencilState(stencil, 2);
    EXPECT_EQ(CallsNamed("glStencilFuncSeparate"),
              (CallList{C("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 2, 255),
                        C("glStencilFuncSeparate", GL_BACK, GL_EQUAL, 2, 255)}));
}

TEST_F(RecordedDeviceFixture, FrontFaceFollowsOddNegativeScaleAgainstInversion)
{
    struct Case
    {
        bool invert, odd;
        uint32_t face;
    };
    GfxDeviceGLES& d = Start();
    for (const Case& c : {Case{false, false, GL_CW}, Case{true, false, GL_CCW}, Case{false, true, GL_CCW},
                          Case{true, true, GL_CW}})
    {
        d.InvalidateState();
        gl.ClearCalls();
        d.SetInvertFrontFace(c.invert);
        d.SetOddNegativeScale(c.odd);
        const CallList faces = CallsNamed("glFrontFace");
        if (!c.invert && !c.odd)
            EXPECT_TRUE(faces.empty()) << "nothing changed";
        else
            EXPECT_EQ(C("glFrontFace", c.face), faces.back()) << c.invert << c.odd;
    }
}

TEST_F(RecordedDeviceFixture, ScissorIsEnabledOnceAndSRGBWritesAreNotControlled)
{
    GfxDeviceGLES& d = Start();
    d.DisableScissor();
    EXPECT_TRUE(gl.Calls().empty());
    d.SetScissorRect(RectInt{1, 2, 3, 4});
    d.SetScissorRect(RectInt{2, 2, 3, 4});
    EXPECT_EQ(1u, CallsNamed("glEnable").size());
    EXPECT_TRUE(d.IsScissorEnabled());
    d.DisableScissor();
    EXPECT_EQ(CallsNamed("glDisable"), (CallList{C("glDisable", GL_SCISSOR_TEST)}));
    gl.ClearCalls();
    d.SetSRGBWrite(true);
    EXPECT_FALSE(d.GetSRGBWrite());
    EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(RecordedDeviceFixture, WorldViewIsViewTimesWorldAndTheViewResetsTheWorld)
{
    GfxDeviceGLES& d = Start();
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    d.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetScale(Vector3f(2, 2, 2));
    d.SetViewMatrix(view);
    EXPECT_EQ(0, std::memcmp(view.GetPtr(), d.GetWorldViewMatrix().GetPtr(), sizeof(Matrix4x4f)));
    d.SetWorldMatrix(world);
    Matrix4x4f expected;
    MultiplyMatrices4x4(view, world, expected);
    EXPECT_EQ(0, std::memcmp(expected.GetPtr(), d.GetWorldViewMatrix().GetPtr(), sizeof(Matrix4x4f)));
}

TEST_F(RecordedDeviceFixture, EqualRenderTargetSetupsSwitchOnceUnlessForced)
{
    GfxDeviceGLES& d = Start();
    RenderSurfaceGLES* color = MakeSurface(true, 77);
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, color, nullptr);
    const uint32_t before = d.GetRenderTargetChangeCount();
    d.SetRenderTargets(setup);
    d.SetRenderTargets(setup);
    EXPECT_EQ(before + 1, d.GetRenderTargetChangeCount());
    setup.flags = 0x10;
    d.SetRenderTargets(setup);
    d.SetRenderTargets(setup);
    EXPECT_EQ(before + 3, d.GetRenderTargetChangeCount());
    d.SetRenderTargets(d.GetActiveFramebufferState().GetBackBufferSetup());
    d.DestroyRenderSurfacePlatform(color);
    d.DeallocRenderSurface(color);
}

TEST_F(RecordedDeviceFixture, BuffersKeepTheirStorageUntilTooSmallOrTheModeChanges)
{
    GfxDeviceGLES& d = Start();
    VertexBuffer* buffer = d.CreateVertexBuffer();
    const std::vector<uint8_t> bytes(256, 7);
    d.UpdateBuffer(buffer, 0, 0, 128, bytes.data(), 0);
    DrawBufferDataGLES* data = GetDrawBufferDataGLES(buffer);
    ASSERT_NE(nullptr, data->dataBuffer);
    const DataBufferGLES* first = data->dataBuffer;
    EXPECT_EQ(static_cast<uint32_t>(GL_STATIC_DRAW), first->GetGLUsage());
    d.UpdateBuffer(buffer, 0, 0, 64, bytes.data(), 0);
    EXPECT_EQ(first, data->dataBuffer) << "a smaller update keeps the buffer";
    d.UpdateBuffer(buffer, 0, 0, 256, bytes.data(), 0);
    EXPECT_NE(nullptr, data->dataBuffer);
    EXPECT_GE(data->dataBuffer->GetSize(), 256);
    d.UpdateBuffer(buffer, 0, 1, 256, bytes.data(), 0);
    EXPECT_EQ(static_cast<uint32_t>(GL_DYNAMIC_DRAW), data->dataBuffer->GetGLUsage());
    IndexBuffer* indices = d.CreateIndexBuffer();
    d.UpdateBuffer(indices, 0, 2, 12, bytes.data(), 0);
    EXPECT_EQ(6, GetDrawBufferDataGLES(indices)->usage);
    d.UpdateBuffer(indices, 0, 9, 12, bytes.data(), 0);
    EXPECT_EQ(5, GetDrawBufferDataGLES(indices)->usage) << "unknown modes are dynamic";
    d.DeleteBuffer(indices);
    d.DeleteBuffer(buffer);
}

TEST_F(RecordedDeviceFixture, WritesOutsideWhatTheBufferCanAddressAreRefused)
{
    GfxDeviceGLES& d = Start();
    GetGraphicsCaps().gles.hasMapBufferRange = 0; // the recording driver maps nothing: writes go through a copy
    VertexBuffer* buffer = d.CreateVertexBuffer();
    const std::vector<uint8_t> bytes(64, 1);
    d.UpdateBuffer(buffer, 0, 1, 64, bytes.data(), 0);
    EXPECT_EQ(nullptr, d.BeginBufferWrite(buffer, 64, 0)) << "nothing left after the offset";
    EXPECT_EQ(nullptr, d.BeginBufferWrite(buffer, SIZE_MAX - 4, 16)) << "the end overflows";
    EXPECT_EQ(nullptr, d.BeginBufferWrite(nullptr, 0, 16));
    void* open = d.BeginBufferWrite(buffer, 0, 16);
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(nullptr, d.BeginBufferWrite(buffer, 0, 16)) << "one open write per buffer";
    std::memset(open, 9, 16);
    gl.ClearCalls();
    d.EndBufferWrite(buffer, 32); // more than the write opened: only its 16 bytes go
    EXPECT_EQ(CallsNamed("glBufferSubData").size(), 1u);
    EXPECT_NE(std::string::npos, CallsNamed("glBufferSubData").front().find(", 0, 16, "));
    d.DeleteBuffer(buffer);
}

TEST_F(RecordedDeviceFixture, DrawsCountPrimitivesAndSetUpAttributesPerBaseVertex)
{
    GfxDeviceGLES& d = Start();
    ASSERT_FALSE(GetGraphicsCaps().gles.hasDrawBaseVertex) << "the recording ES 3.0 driver has no base-vertex draws";
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = d.GetVertexDeclaration(channels);
    EXPECT_EQ(declaration, d.GetVertexDeclaration(channels));
    VertexBuffer* vertices = d.CreateVertexBuffer();
    const std::vector<uint8_t> bytes(1200, 0);
    d.UpdateBuffer(vertices, 0, 0, bytes.size(), bytes.data(), 0);
    IndexBuffer* indices = d.CreateIndexBuffer();
    d.UpdateBuffer(indices, 0, 0, 64, bytes.data(), 0);
    VertexStreamSource stream{vertices, 12};
    VertexChannelBindings bindings;
    bindings.Bind(0, kVertexCompVertex);

    // Indexed strip of 10 indices: 8 triangles; base vertices 0, 0, 100: two set-ups.
    DrawBuffersRange ranges[3] = {{kPrimitiveTriangleStrip, 0, 10, 0, 0, 10, 1},
                                  {kPrimitiveTriangles, 20, 6, 0, 0, 6, 1},
                                  {kPrimitiveTriangles, 0, 3, 100, 0, 3, 1}};
    d.GetFrameStats().ResetFrame();
    gl.ClearCalls();
    d.DrawBuffers(indices, &stream, 1, ranges, 3, declaration, bindings);
    const auto& draws = d.GetFrameStats().GetCounters().draws;
    EXPECT_EQ(3, draws.calls);
    EXPECT_EQ(1, draws.batches);
    EXPECT_EQ(8 + 2 + 1, draws.primitives);
    EXPECT_EQ(2u, CallsNamed("glVertexAttribPointer").size());
    EXPECT_EQ(3u, CallsNamed("glDrawElements").size()) << "instance count 1 draws without instancing";

    // Not indexed: quads count two triangles each, points switch the program point size
    // around their draw only.
    DrawBuffersRange quads{kPrimitiveQuads, 0, 0, 0, 0, 6, 1};
    DrawBuffersRange points{kPrimitivePoints, 0, 0, 0, 0, 4, 1};
    d.GetFrameStats().ResetFrame();
    gl.ClearCalls();
    d.DrawBuffers(nullptr, &stream, 1, &quads, 1, declaration, bindings);
    EXPECT_EQ(2, d.GetFrameStats().GetCounters().draws.primitives);
    EXPECT_TRUE(CallsNamed("glDrawArrays").empty()) << "quads have no GL mode";
    gl.ClearCalls();
    d.DrawBuffers(nullptr, &stream, 1, &points, 1, declaration, bindings);
    EXPECT_EQ(CallsNamed("glEnable"), (CallList{C("glEnable", GL_PROGRAM_POINT_SIZE)}));
    EXPECT_EQ(CallsNamed("glDisable"), (CallList{C("glDisable", GL_PROGRAM_POINT_SIZE)}));

    // Without a declaration nothing is drawn or counted.
    d.GetFrameStats().ResetFrame();
    gl.ClearCalls();
    d.DrawBuffers(nullptr, &stream, 1, &points, 1, nullptr, bindings);
    EXPECT_TRUE(gl.Calls().empty());
    EXPECT_EQ(0, d.GetFrameStats().GetCounters().draws.calls);
    d.DeleteBuffer(indices);
    d.DeleteBuffer(vertices);
}

TEST_F(RecordedDeviceFixture, TextureSlotsKeepRecordsAndSettleFilters)
{
    GfxDeviceGLES& d = Start();
    const TextureID texture = d.CreateTextureID();
    d.SetTextureParams(texture, kTexDim2D, 2, 0, 1, 0.0f, false, 0, 0);
    const CallList parameters = CallsNamed("glTexParameteri");
    EXPECT_NE(parameters.end(), std::find(parameters.begin(), parameters.end(),
                                          C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR)))
        << "trilinear without mipmaps is bilinear";
    gl.ClearCalls();
    d.SetTextureParams(texture, kTexDimAny, 2, 0, 1, 0.0f, false, 0, 0);
    EXPECT_TRUE(gl.Calls().empty()) << "only 2D, 3D and cube textures";

    const TextureID native = d.CreateTextureID();
    d.RegisterNativeTexture(native, 4242, kTexDim2D);
    EXPECT_EQ(reinterpret_cast<void*>(4242), d.GetNativeTexturePointer(native));
    d.UnregisterNativeTexture(native);
    EXPECT_EQ(nullptr, d.GetNativeTexturePointer(native));
    gl.ClearCalls();
    d.DeleteTexture(native);
    EXPECT_TRUE(CallsNamed("glDeleteTextures").empty()) << "the native texture is not the device's";

    // Binding through the unit cache: the same texture twice binds once.
    const GfxTextureBinding binding{1, 4, texture.m_ID};
    d.SetTextures(kShaderFragment, 1, &binding);
    d.SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(1u, CallsNamed("glBindTexture").size());
    d.DeleteTexture(texture);
    EXPECT_EQ(-1, d.GetDeviceState().textureUnits[1].texture);
}

TEST_F(RecordedDeviceFixture, ResolvesOfNonColourOrMissingBuffersWarn)
{
    GfxDeviceGLES& d = Start();
    RenderSurfaceGLES* color = MakeSurface(true, 77);
    RenderSurfaceGLES* depth = MakeSurface(false, 78);
    {
        ConsoleCapture console;
        d.ResolveColorSurface(depth, color);
        EXPECT_NE(std::string::npos, console.Get().find("RenderTexture: Resolving non-color surfaces."));
    }
    {
        ConsoleCapture console;
        d.ResolveColorSurface(color, color);
        EXPECT_NE(std::string::npos, console.Get().find("RenderTexture: Resolving NULL buffers."));
    }
    d.DeallocRenderSurface(color);
    d.DeallocRenderSurface(depth);
}
// A GLSL program's name labels its GL program in the program namespace, once the program
// exists; a geometry stage fed other primitives than it declares is drawn all the same, and
// said once.
TEST_F(RecordedDeviceFixture, ProgramsAreLabelledAndATopologyMismatchIsLoggedOnce)
{
    GfxDeviceGLES& d = Start();
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    GetGraphicsCaps().gles.hasGeometryShaders = 1;
    gl.programParameters[GL_GEOMETRY_INPUT_TYPE] = GL_TRIANGLES;
    gl.shaderParameters[GL_COMPILE_STATUS] = 1;
    gl.programParameters[GL_LINK_STATUS] = 1;
    const char* const source = "#version 300 es\n"
                               "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                               "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n"
                               "#ifdef GEOMETRY\nlayout(triangles) in;\nvoid main() {}\n#endif\n";
    struct Output : GpuProgramCreateOutput
    {
        ~Output() { Destroy(); }
    } output;
    output.shaderName = "Test/Geometry";
    auto* program = new GlslGpuProgramGLES(d.GetFunctions(), source, output);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_EQ(kPrimitiveTriangles, program->GetGeometryInputTopology());

    gl.ClearCalls();
    d.SetGpuProgramName(program, "Bark/Pass0");
    EXPECT_EQ(CallsNamed("glLabelObjectEXT"),
              (CallList{C("glLabelObjectEXT", GL_PROGRAM_OBJECT_EXT, program->GetGLProgram(), 0, "Bark/Pass0")}));
    // Nothing to label: a program of another kind, a null name, or no labels on the device.
    gl.ClearCalls();
    d.SetGpuProgramName(nullptr, "none");
    d.SetGpuProgramName(program, nullptr);
    GetGraphicsCaps().gles.hasDebugLabel = 0;
    d.SetGpuProgramName(program, "Bark/Pass0");
    GetGraphicsCaps().gles.hasDebugLabel = 1;
    EXPECT_TRUE(CallsNamed("glLabelObjectEXT").empty());

    GpuProgram* programs[kShaderTypeCount] = {program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {output.parameters};
    const uint8_t* values[kShaderTypeCount] = {};
    d.SetShadersThreadable(programs, parameters, values);
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    VertexBuffer* vertices = d.CreateVertexBuffer();
    const std::vector<uint8_t> bytes(120, 0);
    d.UpdateBuffer(vertices, 0, 0, bytes.size(), bytes.data(), 0);
    VertexStreamSource stream{vertices, 12};
    const DrawBuffersRange triangles{kPrimitiveTriangles, 0, 0, 0, 0, 3, 1};
    const DrawBuffersRange points{kPrimitivePoints, 0, 0, 0, 0, 4, 1};
    const DrawBuffersRange lines{kPrimitiveLines, 0, 0, 0, 0, 4, 1};
    LogCapture log;
    gl.ClearCalls();
    d.DrawBuffers(nullptr, &stream, 1, &triangles, 1, d.GetVertexDeclaration(channels), *output.channelBindings);
    EXPECT_TRUE(LogCapture::Messages().empty());
    d.DrawBuffers(nullptr, &stream, 1, &points, 1, d.GetVertexDeclaration(channels), *output.channelBindings);
    d.DrawBuffers(nullptr, &stream, 1, &lines, 1, d.GetVertexDeclaration(channels), *output.channelBindings);
    EXPECT_EQ(LogCapture::Messages(),
              (std::vector<std::string>{
                  "The given primitive topology does not match with the topology expected by the geometry shader"}));
    EXPECT_EQ(3u, CallsNamed("glDrawArrays").size()) << "mismatched draws are drawn anyway";
    d.DestroyGpuProgram(program);
    d.DeleteBuffer(vertices);
}
// Start-up leaves no random-write target, no shared counter buffer and the draw mask for
// the next barrier flush; on a level-3 device the targets take slots 0 to 7 only.
TEST_F(RecordedDeviceFixture, StartUpClearsTheComputeStateAndRandomWriteTargetsTakeEightSlots)
{
    gl.strings[GL_VERSION] = "OpenGL ES 3.1 Recorder 7";
    gl.integers[GL_MINOR_VERSION] = 1;
    s_SelectedAPI = 4;
    GfxDeviceGLES& d = Start();
    s_SelectedAPI = 3;
    ASSERT_EQ(3, d.GetDeviceLevel());
    ASSERT_TRUE(GetGraphicsCaps().hasComputeShaders);
    const GLESDeviceState& state = d.GetDeviceState();
    EXPECT_EQ(GLESDeviceState::kDrawBarrierMask, state.barrierFlushMask);
    EXPECT_EQ(15407u, state.barrierFlushMask);
    EXPECT_EQ(-1, state.randomWriteHighest);
    EXPECT_EQ(nullptr, state.atomicCounterBuffer);
    for (const void* slot : state.atomicCounterSlots)
        EXPECT_EQ(nullptr, slot);
    EXPECT_FALSE(d.HasRandomWriteTargets());

    LogCapture log;
    d.SetRandomWriteTargetTexture(7, TextureID(12));
    EXPECT_TRUE(LogCapture::Messages().empty());
    EXPECT_TRUE(d.HasRandomWriteTargets());
    EXPECT_EQ(7, state.randomWriteHighest);
    // Setting a buffer clears the slot's texture.
    d.SetRandomWriteTargetBuffer(7, 5);
    EXPECT_EQ(TextureID(), state.randomWriteTextures[7]);
    EXPECT_EQ(5u, state.randomWriteBuffers[7]);
    for (int32_t index : {8, -1, 1000})
    {
        d.SetRandomWriteTargetTexture(index, TextureID(13));
        d.SetRandomWriteTargetBuffer(index, 6);
    }
    EXPECT_EQ(LogCapture::Messages(), std::vector<std::string>(6, "Random write target index out of bounds"));
    EXPECT_EQ(7, state.randomWriteHighest);
    d.ClearRandomWriteTargets();
    EXPECT_FALSE(d.HasRandomWriteTargets());
    EXPECT_EQ(0u, state.randomWriteBuffers[7]);

    // A flush issues only what its mask allows; the rest waits, and the mask returns to draws.
    GLESDeviceState& writable = d.GetDeviceState();
    writable.pendingBarriers = (1u << kBarrierTextureFetch) | (1u << kBarrierBufferUpdate);
    const uint64_t clock = writable.barrierClock;
    gl.ClearCalls();
    d.PrepareDrawConstants();
    EXPECT_EQ(CallsNamed("glMemoryBarrier"), (CallList{C("glMemoryBarrier", GL_TEXTURE_FETCH_BARRIER_BIT)}));
    EXPECT_EQ(1u << kBarrierBufferUpdate, writable.pendingBarriers);
    EXPECT_EQ(clock, writable.barrierTimes[kBarrierTextureFetch]);
    EXPECT_EQ(clock + 1, writable.barrierClock);
    EXPECT_EQ(15407u, writable.barrierFlushMask);
}

// Without compute shaders the targets are never set.
TEST_F(RecordedDeviceFixture, RandomWriteTargetsNeedComputeShaders)
{
    GfxDeviceGLES& d = Start();
    ASSERT_FALSE(GetGraphicsCaps().hasComputeShaders);
    d.SetRandomWriteTargetTexture(0, TextureID(12));
    d.SetRandomWriteTargetBuffer(1, 3);
    EXPECT_FALSE(d.HasRandomWriteTargets());
}
namespace
{
// The device at level 3 over the recording ES 3.1 driver.
struct GLESRandomWrite : RecordedDeviceFixture
{
    GfxDeviceGLES& StartLevel3()
    {
        gl.strings[GL_VERSION] = "OpenGL ES 3.1 Recorder 7";
        gl.integers[GL_MINOR_VERSION] = 1;
        gl.shaderParameters[GL_COMPILE_STATUS] = 1;
        gl.programParameters[GL_LINK_STATUS] = 1;
        s_SelectedAPI = 4;
        GfxDeviceGLES& d = Start();
        s_SelectedAPI = 3;
        return d;
    }
    // The kernel's image at unit 0 and a dispatch.
    void WriteImage(GfxDeviceGLES& d, TextureID texture, ComputeProgramHandle program)
    {
        const ComputeRandomWriteResource image{0, texture, static_cast<int32_t>(0x80000000u), kNoComputeCounter};
        ComputeResources resources{};
        resources.randomWriteCount = 1;
        resources.randomWrites = &image;
        d.UpdateComputeResources(resources);
        d.DispatchComputeProgram(program, 1, 1, 1);
    }
};
} // namespace

// A kernel writes a render texture as an image; the draw that samples it next gets exactly
// one texture-fetch barrier, and the draw after it none.
TEST_F(GLESRandomWrite, AnImageWrittenByAKernelIsSampledAfterOneBarrier)
{
    GfxDeviceGLES& d = StartLevel3();
    ASSERT_TRUE(GetGraphicsCaps().hasComputeShaders);
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ComputeProgramHandle program = d.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
    ASSERT_NE(0u, program);
    const TextureID texture = d.CreateTextureID();
    RenderSurfaceBase* surface = d.CreateRenderColorSurface(texture, 8, 8, 1, 1, kTexDim2D, 0, 0);
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(0, FindTextureRecordGLES(texture)->renderTextureFormat);

    gl.ClearCalls();
    WriteImage(d, texture, program);
    ASSERT_EQ(1u, CallsNamed("glBindImageTexture").size());
    EXPECT_TRUE(CallsNamed("glMemoryBarrier").empty()) << "nothing was written before this kernel";

    const GfxTextureBinding binding{0, 0, texture.m_ID};
    gl.ClearCalls();
    d.SetTextures(kShaderFragment, 1, &binding);
    d.PrepareDrawConstants();
    EXPECT_EQ(CallsNamed("glMemoryBarrier"), (CallList{C("glMemoryBarrier", GL_TEXTURE_FETCH_BARRIER_BIT)}));
    gl.ClearCalls();
    d.SetTextures(kShaderFragment, 1, &binding);
    d.PrepareDrawConstants();
    EXPECT_TRUE(CallsNamed("glMemoryBarrier").empty());

    // A second kernel writing the image again waits for the first one's writes.
    gl.ClearCalls();
    WriteImage(d, texture, program);
    EXPECT_EQ(CallsNamed("glMemoryBarrier"), (CallList{C("glMemoryBarrier", GL_SHADER_IMAGE_ACCESS_BARRIER_BIT)}));

    d.DestroyComputeProgram(program);
    EXPECT_EQ(0u, program);
    d.DestroyRenderSurface(surface);
    d.DeleteTexture(texture);
}

TEST_F(GLESRandomWrite, FormatsImagesCannotTakeAndIndicesPastSevenAreRefused)
{
    GfxDeviceGLES& d = StartLevel3();
    const char source[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    ComputeProgramHandle program = d.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), sizeof(source) - 1);
    // A half-float render texture (format 2) takes images; format 1 (depth) does not, and
    // a texture that is no render texture has no image format.
    const TextureID depthLike = d.CreateTextureID();
    RenderSurfaceBase* surface = d.CreateRenderColorSurface(depthLike, 8, 8, 1, 1, kTexDim2D, 1, 0);
    const TextureID plain = d.CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    d.UploadTexture2D(plain, kTexDim2D, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    LogCapture log;
    gl.ClearCalls();
    WriteImage(d, depthLike, program);
    WriteImage(d, plain, program);
    EXPECT_TRUE(CallsNamed("glBindImageTexture").empty());
    EXPECT_EQ(LogCapture::Messages(),
              std::vector<std::string>(2, "Bad render texture format for random writes: Not supported as GL image unit format."));
    d.SetRandomWriteTargetTexture(8, plain);
    EXPECT_FALSE(d.HasRandomWriteTargets());
    EXPECT_EQ(3u, LogCapture::Messages().size());
    EXPECT_EQ("Random write target index out of bounds", LogCapture::Messages().back());
    d.SetRandomWriteTargetTexture(7, plain);
    EXPECT_TRUE(d.HasRandomWriteTargets());
    d.DestroyComputeProgram(program);
    d.DestroyRenderSurface(surface);
    d.DeleteTexture(depthLike);
    d.DeleteTexture(plain);
}
// Draws bind the random-write targets again: a render texture as an image at its slot's
// unit, a compute buffer as a storage buffer at its slot's binding.
TEST_F(GLESRandomWrite, DrawsBindTheTargetsAtTheirSlots)
{
    GfxDeviceGLES& d = StartLevel3();
    const TextureID texture = d.CreateTextureID();
    RenderSurfaceBase* surface = d.CreateRenderColorSurface(texture, 8, 8, 1, 1, kTexDim2D, 0, 0);
    const ComputeBufferID buffer = d.CreateComputeBufferID();
    d.CreateComputeBuffer(buffer, 4, 4, 0);
    d.SetRandomWriteTargetTexture(1, texture);
    d.SetRandomWriteTargetBuffer(2, buffer);
    gl.ClearCalls();
    d.PrepareDrawConstants();
    const std::vector<std::string> images = CallsNamed("glBindImageTexture");
    ASSERT_EQ(1u, images.size());
    EXPECT_EQ(0u, images[0].rfind("glBindImageTexture(1, ", 0)) << images[0];
    const std::string storage = "glBindBufferBase(" + std::to_string(GL_SHADER_STORAGE_BUFFER) + ", 2, ";
    bool boundBuffer = false;
    for (const std::string& call : CallsNamed("glBindBufferBase"))
        boundBuffer = boundBuffer || call.rfind(storage, 0) == 0;
    EXPECT_TRUE(boundBuffer);
    // Cleared targets are not bound.
    d.ClearRandomWriteTargets();
    gl.ClearCalls();
    d.PrepareDrawConstants();
    EXPECT_TRUE(CallsNamed("glBindImageTexture").empty());
    d.DestroyComputeBuffer(buffer);
    d.DestroyRenderSurface(surface);
    d.DeleteTexture(texture);
}
} // namespace gles_test
