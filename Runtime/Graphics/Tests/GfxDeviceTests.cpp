/*
 * Checks the behaviour the base graphics device supplies by itself, with a recording device below
 * it that logs platform calls and keeps buffer bytes in memory. A typical test makes its own
 * device, calls a public operation, then compares the stored state or the list of recorded calls.
 * The graphics caps, the texture identifier map and the property name table are shared by the
 * process, so tests that depend on them reset or build them first. The order of recorded calls
 * matters where the device must bracket an operation, as with plugin callbacks.
 */
#include "Runtime/Shaders/FastPropertyName.h"
// The base device's own behaviour, seen through the recording device.
#include "Runtime/Shaders/FastPropertyName.h"
#include <gtest/gtest.h>
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include <cstring>
#include "Runtime/Shaders/FastPropertyName.h"
#include <string>
#include "Runtime/Shaders/FastPropertyName.h"
#include <vector>
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace gfx_device_test
{
// Element i holds i + 1, so a moved or negated element is easy to tell. Storage is by column: row
// r of column c is element c * 4 + r.
Matrix4x4f CountingMatrix()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    return m;
}

// Setting the same flag twice must not negate twice. The second call with true has to leave the
// matrix alone, or the flip would cancel itself.
TEST(GfxDevice, InvertingTheProjectionFlipsItOncePerChange)
{
    RecordingGfxDevice device;
    device.SetProjectionMatrix(CountingMatrix());
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& projection = device.GetDeviceProjectionMatrix();
    for (int i = 0; i < 16; ++i)
    {
        // Only elements 5 and 13 change sign, the second row of columns 1 and 3; elements 1 and 9
        // of that row keep theirs. So 6 becomes -6 and 14 becomes -14.
        const float expected = (i == 5 || i == 13) ? -(i + 1.0f) : i + 1.0f;
        EXPECT_EQ(expected, projection[i]) << i;
    }
    // Shaders read the flip from the sign of x, so it has to change together with the matrix.
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);

    // Clearing the flag negates the same two elements once more, which restores 6 and 14.
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(6.0f, device.GetDeviceProjectionMatrix()[5]);
    EXPECT_EQ(14.0f, device.GetDeviceProjectionMatrix()[13]);
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
}

TEST(GfxDevice, DeviceProjectionMatrixConventions)
{
    RecordingGfxDevice device;
    struct Case
    {
        bool openGL;
        bool invertY;
        float row1[4]; // indices 1, 5, 9, 13
        float row2[4]; // indices 2, 6, 10, 14
    };
    const Case cases[] = {
        {true, true, {2, 6, 10, 14}, {3, 7, 11, 15}},
        {false, false, {2, 6, 10, 14}, {3.5f, 7.5f, 11.5f, 15.5f}},
        {false, true, {-2, -6, -10, -14}, {3.5f, 7.5f, 11.5f, 15.5f}},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case because the calculation works in place.
        Matrix4x4f m = CountingMatrix();
        device.CalculateDeviceProjectionMatrix(m, c.openGL, c.invertY);
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_EQ(column * 4 + 1.0f, m[column * 4]) << "row 0 never changes";
            EXPECT_EQ(c.row1[column], m[column * 4 + 1]) << c.openGL << c.invertY;
            EXPECT_EQ(c.row2[column], m[column * 4 + 2]) << c.openGL << c.invertY;
            EXPECT_EQ(column * 4 + 4.0f, m[column * 4 + 3]) << "row 3 never changes";
        }
    }
}

// The second component is the fade rounded down to a sixteenth and held at 15/16. For 0.26, 0.26 *
// 16 = 4.16 gives 4/16 = 0.25; 1.0 would give 16/16 and is held at 0.9375. The first component
// keeps the fade as given, even 2.0.
TEST(GfxDevice, LODFadeQuantisesToSixteenths)
{
    RecordingGfxDevice device;
    const std::pair<float, float> cases[] = {{1.0f, 0.9375f}, {0.5f, 0.5f}, {0.99f, 0.9375f},
                                             {0.26f, 0.25f},  {0.0f, 0.0f}, {2.0f, 0.9375f}};
    for (const auto& [fade, quantised] : cases)
    {
        device.SetLODFade(fade);
        const Vector4f& value = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        EXPECT_EQ(Vector4f(fade, quantised, 0.0f, 0.0f), value) << fade;
    }
}

// Default buffers supply constant data for meshes that lack it. Index 0 and index 1 each have a
// buffer of their own, enlarged when a request asks for more entries than it holds.
TEST(GfxDevice, DefaultVertexBuffersGrowByPowersOfTwo)
{
    RecordingGfxDevice device;
    int32_t stride = 0;
    VertexBuffer* zeros = device.GetDefaultVertexBuffer(0, 5, stride);
    ASSERT_NE(nullptr, zeros);
    EXPECT_EQ(8, stride);
    // A reference to the live bytes, not a copy. It is read before the larger request below
    // refills the buffer.
    const auto& filled = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(zeros)->bytes;
    ASSERT_EQ(64u, filled.size()) << "5 vertices round up to 8 entries of 8 bytes";
    for (size_t i = 0; i < 8; ++i)
    {
        uint32_t words[2];
        // Copied out with memcpy, since the bytes cannot portably be read through a uint32_t
        // pointer.
        std::memcpy(words, filled.data() + i * 8, 8);
        EXPECT_EQ(0xFFFFFFFFu, words[0]);
        EXPECT_EQ(0u, words[1]);
    }
    EXPECT_EQ(zeros, device.GetDefaultVertexBuffer(0, 3, stride));
    EXPECT_EQ(1u, device.CountCalls("UpdateBuffer")) << "3 vertices fit: no refill";
    // 9 vertices round up to 16 entries of 8 bytes, 128 in total. The size is read through the
    // first pointer, so the same buffer object has to grow.
    device.GetDefaultVertexBuffer(0, 9, stride);
    EXPECT_EQ(128u, static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(zeros)->bytes.size());

    VertexBuffer* colors = device.GetDefaultVertexBuffer(1, 0, stride);
    ASSERT_NE(nullptr, colors);
    EXPECT_NE(zeros, colors);
    const auto& white = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(colors)->bytes;
    ASSERT_EQ(8u, white.size()) << "no vertices still get one entry";
    uint32_t words[2];
    std::memcpy(words, white.data(), 8);
    EXPECT_EQ(0xFF0000u, words[0]);
    EXPECT_EQ(0xFFu, words[1]);

    // There are default buffers for 0 and 1 only; another index gives null.
    EXPECT_EQ(nullptr, device.GetDefaultVertexBuffer(2, 4, stride));
    RecordingGfxDevice noBuffers;
    // When the device cannot make buffers, the request gives null as well.
    noBuffers.makesBuffers = false;
    EXPECT_EQ(nullptr, noBuffers.GetDefaultVertexBuffer(0, 4, stride));
}

// The device keeps one list per buffer kind, in order of registration. Creating a buffer links it,
// deleting it unlinks it, and registering it again puts it at the end.
TEST(GfxDevice, BuffersAreListedByKindAndMoveWhenRelinked)
{
    RecordingGfxDevice device;
    VertexBuffer* a = device.CreateVertexBuffer();
    IndexBuffer* b = device.CreateIndexBuffer();
    VertexBuffer* c = device.CreateVertexBuffer();
    // Collects the list anew at each call, so no pointer to a deleted buffer is kept from an
    // earlier one.
    auto listed = [&](GfxBufferKind kind)
    {
        std::vector<GfxBuffer*> buffers;
        device.ForEachBuffer(kind, [&](GfxBuffer* buffer) { buffers.push_back(buffer); });
        return buffers;
    };
    EXPECT_EQ((std::vector<GfxBuffer*>{a, c}), listed(kGfxBufferKindVertex));
    EXPECT_EQ((std::vector<GfxBuffer*>{b}), listed(kGfxBufferKindIndex));
    device.RegisterBuffer(a);
    EXPECT_EQ((std::vector<GfxBuffer*>{c, a}), listed(kGfxBufferKindVertex)) << "registered again: moved, not doubled";
    device.DeleteBuffer(c);
    EXPECT_EQ((std::vector<GfxBuffer*>{a}), listed(kGfxBufferKindVertex));
    device.DeleteBuffer(a);
    device.DeleteBuffer(b);
    EXPECT_TRUE(listed(kGfxBufferKindVertex).empty());
    EXPECT_TRUE(listed(kGfxBufferKindIndex).empty());
}

TEST(GfxDevice, RenderTargetSizeIsSupportedUpToTheCapsMaximum)
{
    // The caps are global and another test may have changed them, so they are reset before the
    // maximum is read.
    ResetGraphicsCaps();
    RecordingGfxDevice device;
    const int32_t max = GetGraphicsCaps().maxRenderTextureSize;
    // The limit itself is allowed, and each side is held to it separately: one side too large is
    // enough to refuse.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(max, max));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(max + 1, 1));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1, max + 1));
}

// A failed platform creation still returns a surface, with kSurfaceCreateNeverUsed added to its
// flags. Callers therefore cannot detect the failure by a null pointer and must still destroy the
// surface.
TEST(GfxDevice, SurfacesKeepTheirArgumentsAndAFailedPlatformCreationMarksThem)
{
    RecordingGfxDevice device;
    for (bool works : {true, false})
    {
        device.colorSurfaceCreationResult = works;
        device.depthSurfaceCreationResult = works;
        RenderSurfaceBase* color =
            device.CreateRenderColorSurface(TextureID(7), 32, 16, 4, 1, kTexDim2D, 0, kSurfaceCreateSRGB);
        ASSERT_NE(nullptr, color);
        EXPECT_EQ(7, color->textureID.m_ID);
        EXPECT_EQ(32, color->width);
        EXPECT_EQ(16, color->height);
        EXPECT_EQ(4, color->samples);
        EXPECT_EQ(1, color->isColor);
        EXPECT_EQ(0, color->backBuffer);
        EXPECT_EQ(works ? kSurfaceCreateSRGB : kSurfaceCreateSRGB | kSurfaceCreateNeverUsed, color->flags);
        RenderSurfaceBase* depth =
            device.CreateRenderDepthSurface(TextureID(8), 32, 16, 1, kTexDim2D, 2, kSurfaceCreateShadowmap);
        ASSERT_NE(nullptr, depth);
        EXPECT_EQ(1, depth->depth);
        EXPECT_EQ(0, depth->isColor);
        EXPECT_EQ(works ? kSurfaceCreateShadowmap : kSurfaceCreateShadowmap | kSurfaceCreateNeverUsed, depth->flags);
        // Takes the pointer by reference and sets it to null, which the two checks below rely on.
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        EXPECT_EQ(nullptr, color);
        EXPECT_EQ(nullptr, depth);
    }
    // Two surfaces in each of two rounds: those whose creation failed also reach the platform's
    // destroy call.
    EXPECT_EQ(4u, device.CountCalls("DestroyRenderSurfacePlatform"));
}

// The device copies the surfaces it is given and marks the copies as back buffers. The originals
// stay with the caller, while the copies ignore DestroyRenderSurface.
TEST(GfxDevice, BackBufferSurfacesAreCopiedAndSurviveDestruction)
{
    RecordingGfxDevice device;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(TextureID(), 640, 480, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 640, 480, 1, kTexDim2D, 2, 0);
    device.SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceBase* backColor = device.GetBackBufferColorSurface();
    RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface();
    ASSERT_NE(nullptr, backColor);
    ASSERT_NE(color, backColor) << "the device keeps copies of its own";
    EXPECT_EQ(1, backColor->backBuffer);
    EXPECT_EQ(1, backDepth->backBuffer);
    EXPECT_EQ(640, backColor->width);
    // The back end's part of the record is copied too.
    EXPECT_EQ(reinterpret_cast<RecordingGfxDevice::Surface*>(color)->platformValue,
              reinterpret_cast<RecordingGfxDevice::Surface*>(backColor)->platformValue);
    // The new back buffer is also the active target at once, as no other target was set.
    EXPECT_EQ(640, device.GetActiveRenderSurfaceWidth());
    EXPECT_EQ(480, device.GetActiveRenderSurfaceHeight());
    // The screen's memory estimate follows the back buffer: its size and its one sample.
    const GfxDeviceStats::ScreenParams& screen = device.GetFrameStats().GetScreenParams();
    EXPECT_EQ(640, screen.width);
    EXPECT_EQ(480, screen.height);
    // 640 * 480 = 307200 pixels at 4 + 1 * (4 + 4) = 12 bytes give 3686400. The 64-bit start keeps
    // the product from overflowing at larger sizes.
    EXPECT_EQ(int64_t{640} * 480 * (4 + 1 * (4 + 4)), screen.screenBytes);

    device.ClearCalls();
    // A separate variable is passed because destruction may null its argument; for a back buffer
    // it must come back unchanged.
    RenderSurfaceBase* pointer = backColor;
    device.DestroyRenderSurface(pointer);
    EXPECT_EQ(backColor, pointer);
    pointer = backDepth;
    device.DestroyRenderSurface(pointer);
    EXPECT_EQ(backDepth, pointer);
    // A null surface is accepted and reaches no platform call.
    RenderSurfaceBase* none = nullptr;
    device.DestroyRenderSurface(none);
    EXPECT_EQ(0u, device.CountCalls("DestroyRenderSurfacePlatform"));
    // The test made these two and has to free them; the device's copies do not depend on them.
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

TEST(GfxDevice, ThreadableDeviceRefusesMainThreadShaders)
{
    RecordingGfxDevice device;
    // Created before the call, so that the message is captured.
    LogCapture capture;
    device.SetShadersMainThread(nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{
                  "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"}),
              capture.Errors());
}

// Goes through small operations one after another on a single device. The recorded calls are
// cleared before each list comparison, or earlier entries would be counted too.
TEST(GfxDevice, BaseBodiesOfSmallOperations)
{
    RecordingGfxDevice device;
    // -1 means that no cull mode is forced, which keeps 0 free as a real mode.
    EXPECT_EQ(-1, device.GetForcedCullMode());
    device.SetInvertFrontFace(true);
    device.SetForcedCullMode(0);
    // Drops both the inverted front face and the forced cull mode set just above.
    device.InvalidateState();
    EXPECT_FALSE(device.GetInvertFrontFace());
    EXPECT_EQ(-1, device.GetForcedCullMode());

    device.ClearCalls();
    // A plugin may change graphics state behind the device's back, so the state is invalidated
    // before the callback and again after plugin rendering has ended.
    device.RunPluginRenderCallback([](int32_t id) { EXPECT_EQ(12, id); }, 12);
    EXPECT_EQ((std::vector<std::string>{"BeginPluginRendering()", "InvalidateState()", "EndPluginRendering()",
                                        "InvalidateState()"}),
              device.Calls());

    device.ClearCalls();
    // Type 4 switches odd negative scale on and type 3 switches it off, so the flag follows each
    // matrix and does not stick.
    device.SetWorldMatrixAndType(Matrix4x4f(), 4);
    device.SetWorldMatrixAndType(Matrix4x4f(), 3);
    EXPECT_EQ((std::vector<std::string>{"SetOddNegativeScale(true)", "SetOddNegativeScale(false)"}),
              device.CallsNamed("SetOddNegativeScale"));
    device.ClearCalls();
    device.Present();
    EXPECT_EQ((std::vector<std::string>{"Present()", "PresentFrame()"}), device.Calls());

    device.SetGlobalDepthBias(1.5f, -2.0f);
    device.SetGlobalStencilRefBits(0x40);
    device.SetDeviceOption(3);
    EXPECT_EQ(1.5f, device.GetGlobalDepthBias());
    EXPECT_EQ(-2.0f, device.GetGlobalSlopeDepthBias());
    EXPECT_EQ(0x40, device.GetGlobalStencilRefBits());
    EXPECT_EQ(3, device.GetDeviceOption());
    EXPECT_EQ(kRTFormatARGB32, device.GetDefaultRTFormat());
    EXPECT_EQ(kRTFormatARGBHalf, device.GetDefaultHDRRTFormat());
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_TRUE(device.QueryVRFlag());
    EXPECT_EQ(1, device.CreateSparseTexture(TextureID(1), 64, 64, 4, 1, 0).tileWidth);
    EXPECT_EQ(0xC000, GfxDevice::GetMaxDynamicBatchIndices());
    // The base device has no bindings per shader stage. It returns one shared empty set, whose
    // location of -1 means unbound, so callers need no null check.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const BuiltinMatrixParamBindings* bindings = device.GetBuiltinMatrixBindings(static_cast<ShaderType>(stage));
        EXPECT_EQ(&device.GetEmptyBuiltinMatrixBindings(), bindings);
        EXPECT_EQ(-1, bindings->bindings[0].location);
    }

    // Shared data loses exactly one reference.
    ThreadSharedObject* shared = TALVO_NEW(ThreadSharedObject, kMemTexture)();
    // A new object starts with one reference, so this makes two. The first release leaves one and
    // the second gives up the last, after which the object must not be touched.
    shared->AddRef();
    device.ReleaseSharedTextureData(shared);
    EXPECT_EQ(1, shared->GetRefCount());
    device.ReleaseSharedTextureData(shared);
    // Null is accepted and does nothing.
    device.ReleaseSharedTextureData(nullptr);

    // ExecuteAsync with an empty fence runs at once.
    int ran = 0;
    JobFence fence;
    device.ExecuteAsync([](void* data) { ++*static_cast<int*>(data); }, &ran, fence);
    // Read without waiting on the fence, so the job must have run before ExecuteAsync returned.
    EXPECT_EQ(1, ran);
}

TEST(GfxDevice, BuiltinValuesStartAsSpecifiedAndCopyAsOneBlock)
{
    RecordingGfxDevice device;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int32_t i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        // Vector entries 8 to 15 start as (1, 0, 0, 0), the rest as zero.
        const Vector4f expected = (i >= 8 && i <= 15) ? Vector4f(1, 0, 0, 0) : Vector4f();
        EXPECT_EQ(expected, values.GetVectorParam(i)) << i;
    }
    for (int32_t i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(0.0f, values.GetMatrixParam(i)[j]) << i;
    }
    for (int32_t i = 0; i < kBuiltinTextureParamCount; ++i)
    {
        const BuiltinTextureParamValue& t = values.GetTextureParam(i);
        EXPECT_EQ(0, t.textureID);
        EXPECT_EQ(kTexDimNone, t.textureDimension);
        // Any dimension is accepted until a shader asks for one, while the value itself starts
        // with no texture and no dimension.
        EXPECT_EQ(kTexDimAny, t.requiredDimension);
        EXPECT_EQ(-1, t.defaultTextureName);
    }
    // As stored words: {0, 0, 5, -1}.
    EXPECT_EQ(0, static_cast<int32_t>(kTexDimNone));
    EXPECT_EQ(5, static_cast<int32_t>(kTexDimAny));

    RecordingGfxDevice other;
    // Changes one vector and one texture entry, so a copy that skipped either group would show
    // below.
    other.SetLODFade(0.5f);
    other.GetBuiltinParamValues().GetWritableTextureParam(3).textureID = 99;
    device.CopyBuiltinParamValues(other);
    // Compares the whole block byte by byte, which makes sense only while the values are plain
    // data without pointers of their own.
    EXPECT_EQ(0, std::memcmp(&device.GetBuiltinParamValues(), &other.GetBuiltinParamValues(),
                             sizeof(BuiltinShaderParamValues)));
}

// A binding is taken only for the built-in matrices that change per draw. The entry depends on the
// name: glstate_matrix_mvp fills entry 0 and _Object2World entry 2.
TEST(GfxDevice, OnlyPerDrawMatrixNamesTakeAPerDrawBinding)
{
    // The lookup reads the built-in name lists the name table builds.
    InitPropertyNameTable();
    BuiltinMatrixParamBindings bindings;
    EXPECT_TRUE(SetBuiltinInstanceMatrixBinding(bindings, "glstate_matrix_mvp", 7, 4, 4, 0x00400003));
    EXPECT_EQ(7, bindings.bindings[0].location);
    EXPECT_EQ(4, bindings.bindings[0].rows);
    EXPECT_EQ(4, bindings.bindings[0].columns);
    // The constant buffer value is stored exactly as passed.
    EXPECT_EQ(0x00400003, bindings.bindings[0].constantBuffer);
    EXPECT_TRUE(SetBuiltinInstanceMatrixBinding(bindings, "_Object2World", 9, 3, 4, 0));
    EXPECT_EQ(9, bindings.bindings[2].location);
    EXPECT_EQ(3, bindings.bindings[2].rows);
    // A matrix parameter, a near miss and no name leave every entry alone.
    const BuiltinMatrixParamBindings before = bindings;
    // Names are matched with case, so glstate_matrix_MVP fails. The cast gives nullptr the same
    // type as the literals, which the braced list needs.
    for (const char* name : {"talvo_MatrixV", "glstate_matrix_MVP", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(SetBuiltinInstanceMatrixBinding(bindings, name, 1, 4, 4, 0)) << (name ? name : "null");
    EXPECT_EQ(0, std::memcmp(&before, &bindings, sizeof(bindings)));
    // Undoes the table built at the start of the test, so the next one does not inherit it.
    CleanupPropertyNameTable();
}

TEST(GfxDevice, StatisticsSaveAndRestoreTheFrameCounters)
{
    RecordingGfxDevice device;
    // The arguments are primitives, vertices and meshes, and one call counts as one batch. This
    // one goes to the static counters, the next one to the dynamic ones.
    device.AddBatchStats(10, 30, 2);
    device.AddBatchingStats(4, 12, 3);
    device.CountSetPassCall();
    device.SaveStats();
    device.AddBatchStats(100, 300, 5);
    device.CountSetPassCall();
    device.CountSetPassCall();
    // Puts back the counters as saved: the 100 primitives, the 300 vertices and the two later pass
    // calls vanish, leaving 10, 30 and 1.
    device.RestoreStats();
    const GfxDeviceStats::FrameCounters& counters = device.GetFrameStats().GetCounters();
    EXPECT_EQ(1, counters.staticBatching.batches);
    EXPECT_EQ(2, counters.staticBatching.meshes);
    EXPECT_EQ(10, counters.staticBatching.primitives);
    EXPECT_EQ(30, counters.staticBatching.vertices);
    EXPECT_EQ(1, counters.dynamicBatching.batches);
    EXPECT_EQ(3, counters.dynamicBatching.meshes);
    EXPECT_EQ(1, counters.setPassCalls);

    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetFrameStats().GetCounters().staticBatching.batches);
    EXPECT_EQ(0, device.GetFrameStats().GetCounters().setPassCalls);

    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().IsInsideFrame());
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().IsInsideFrame());
    // The frame is empty and may be shorter than the clock can measure, so zero is allowed.
    EXPECT_GE(device.GetFrameStats().GetRenderingTime(), 0.0f);
}

// The new y is targetHeight - y - height: 100 - 10 - 30 = 60 in the first case. A negative result
// is cut off at 0 and the height shrinks with it: 100 - 90 - 20 = -10 leaves 10 of the 20 rows.
// Entirely outside, the height ends at 0, not below.
TEST(GfxDevice, FlippedRectanglesStayInsideTheTarget)
{
    struct Case
    {
        RectInt in;
        int32_t targetHeight;
        RectInt out;
    };
    const Case cases[] = {
        {RectInt(5, 10, 20, 30), 100, RectInt(5, 60, 20, 30)},
        {RectInt(0, 0, 64, 64), 64, RectInt(0, 0, 64, 64)},
        {RectInt(0, 90, 10, 20), 100, RectInt(0, 0, 10, 10)}, // sticks out at the top
        {RectInt(0, 120, 10, 20), 100, RectInt(0, 0, 10, 0)}, // entirely outside
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, FlipRectVertically(c.in, c.targetHeight)) << c.in.y;
}

TEST(GfxDevice, NativeTexturesAreRegisteredByIdentifier)
{
    // The map is shared by the process; emptying it first makes the count of 1 below hold whatever
    // ran before.
    TextureIdMap::Uninitialize();
    RecordingGfxDevice device;
    const TextureID id = device.CreateTextureID();
    int first = 0, second = 0;
    // The addresses of two local variables serve as distinct native handles; only the pointer
    // values are compared.
    device.RegisterNativeTexture(id, reinterpret_cast<intptr_t>(&first), kTexDim2D);
    device.RegisterNativeTexture(id, reinterpret_cast<intptr_t>(&second), kTexDim2D);
    EXPECT_EQ(&second, TextureIdMap::QueryNativeTexture(id)) << "the second record replaces the first";
    EXPECT_EQ(1u, TextureIdMap::Count());
    device.UnregisterNativeTexture(id);
    EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(id));
    // False because unregistering has already removed the record, rather than leaving an empty one
    // behind.
    EXPECT_FALSE(TextureIdMap::Erase(id));
    TextureIdMap::Uninitialize();
}
} // namespace gfx_device_test
