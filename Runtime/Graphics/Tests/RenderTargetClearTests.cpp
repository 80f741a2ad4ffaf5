/*
 * Checks when a clear goes to the device and when it is drawn as a quad with the clear shader. The
 * fixture binds a 64 x 32 target and installs a fake shader source that notes each pass applied;
 * the tests then compare those passes with the calls on the recording device. Caps, shader source
 * and device are global, so TearDown undoes all three.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace render_target_clear_test
{
// The shader source takes plain functions without state, so the passes they see are gathered in
// globals.
std::vector<int32_t> g_AppliedPasses;
int32_t g_PassCount = kClearShaderPassCount;

int32_t PassCount()
{
    return g_PassCount;
}

VertexChannelBindings ApplyPass(int32_t pass, ShaderPassContext&)
{
    g_AppliedPasses.push_back(pass);
    VertexChannelBindings bindings;
    // Channel 0 is the one channel bound, which gives the recorded quad its final argument of 1.
    bindings.Bind(0, kVertexCompVertex);
    return bindings;
}

// A recording device drawing into a 64 x 32 target, with the clear shader installed.
class RenderTargetClearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        GetGraphicsCaps().usesDynamicVBOForImmediate = 0;
        SetGfxDevice(&device);
        surface.width = 64;
        surface.height = 32;
        RenderTargetSetup setup = {};
        setup.color[0] = &surface;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        g_AppliedPasses.clear();
        // One test lowers the count, so each test starts again from the full one.
        g_PassCount = kClearShaderPassCount;
        ClearShaderSource source;
        source.getPassCount = &PassCount;
        source.applyPass = &ApplyPass;
        SetClearShaderSource(source);
    }
    void TearDown() override
    {
        SetClearShaderSource(ClearShaderSource());
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }
    void Clear(const RectInt& viewport, uint32_t flags)
    {
        device.SetViewport(viewport);
        // Emptied after the viewport is set, so a test's counts cover a single clear and none of
        // its setup.
        device.ClearCalls();
        ClearRenderTarget(flags, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, 3, context);
    }

    RecordingGfxDevice device;
    RenderSurfaceBase surface = {};
    ShaderPassContext context;
};

TEST_F(RenderTargetClearTest, WholeSurfaceUsesTheDeviceClear)
{
    GetGraphicsCaps().clearHonoursViewport = 0;
    Clear(RectInt(0, 0, 64, 32), kGfxClearAll);
    EXPECT_EQ(device.CountCalls("Clear"), 1u);
    EXPECT_EQ(device.CountCalls("DrawBuffers"), 0u);
    EXPECT_TRUE(g_AppliedPasses.empty());

    // A device whose clear keeps to the viewport clears a smaller one itself too.
    GetGraphicsCaps().clearHonoursViewport = 1;
    // One column short of the surface, which is enough to make the viewport a partial one.
    Clear(RectInt(0, 0, 63, 32), kGfxClearColor);
    EXPECT_EQ(device.CountCalls("Clear"), 1u);
}

TEST_F(RenderTargetClearTest, SmallerViewportDrawsTheClearQuad)
{
    GetGraphicsCaps().clearHonoursViewport = 0;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 5.0f;
    // World matrix and wireframe get values other than the defaults, so a quad that failed to
    // restore them would be noticed.
    device.SetWorldMatrix(world);
    device.SetWireframe(true);
    const Matrix4x4f projection = device.GetProjectionMatrix();

    struct Case
    {
        RectInt viewport;
        uint32_t flags;
        int32_t pass;
    };
    // The pass number is the low three bits of the flags: all flags give 7, none give 0, and depth
    // with the extra 8 gives 2 because the 8 is dropped. The viewports differ from the surface in
    // width, in origin and width, and in height.
    const Case cases[] = {
        {RectInt(0, 0, 63, 32), kGfxClearAll, 7},
        {RectInt(1, 0, 63, 32), 0, 0},
        {RectInt(0, 0, 64, 16), kGfxClearDepth | 8, 2},
    };
    for (const Case& c : cases)
    {
        g_AppliedPasses.clear();
        Clear(c.viewport, c.flags);
        EXPECT_EQ(g_AppliedPasses, std::vector<int32_t>{c.pass});
        EXPECT_EQ(device.CountCalls("Clear"), 0u);
        // One quad drawn as two indexed triangles, with the pass's bindings.
        EXPECT_EQ(device.CallsNamed("DrawBuffers"),
                  std::vector<std::string>{"DrawBuffers(ptr, 1, 88, 1, \"0:0:6:0:0:4\", null, 1)"});
        // Wireframe off for the quad, then back; the matrices are restored.
        EXPECT_EQ(device.CallsNamed("SetWireframe"),
                  (std::vector<std::string>{"SetWireframe(false)", "SetWireframe(true)"}));
        EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 5.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]);
    }
}

TEST_F(RenderTargetClearTest, ForcedQuadAndMissingShader)
{
    // The viewport covers the whole surface here, so this cap alone leads to the quad.
    GetGraphicsCaps().clearWithQuadAlways = 1;
    Clear(RectInt(0, 0, 64, 32), kGfxClearColor);
    EXPECT_EQ(g_AppliedPasses, std::vector<int32_t>{1});
    EXPECT_EQ(device.CountCalls("Clear"), 0u);

    // A clear shader without one pass per flag set, or none at all: nothing happens.
    g_PassCount = 7;
    // Pass 1 would exist among seven, yet the clear is refused: the count is checked, not the pass
    // asked for.
    g_AppliedPasses.clear();
    Clear(RectInt(0, 0, 64, 32), kGfxClearColor);
    SetClearShaderSource(ClearShaderSource());
    Clear(RectInt(0, 0, 64, 32), kGfxClearColor);
    EXPECT_TRUE(g_AppliedPasses.empty());
    // Each clear empties the record first, so these counts belong to the last one, while
    // g_AppliedPasses gathers over both.
    EXPECT_EQ(device.CountCalls("Clear") + device.CountCalls("DrawBuffers") + device.CountCalls("SetWireframe"), 0u);
}
} // namespace render_target_clear_test
