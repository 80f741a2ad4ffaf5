/*
 * Drawing helpers that sit on top of the graphics device: clearing, a textured unit quad,
 * render-target binding, shader parameters for all stages, and procedural draws. ClearRenderTarget
 * picks between the device's own clear and a quad drawn with the installed clear shader, so
 * SetClearShaderSource has to come before a clear that takes the second path. The procedural draws
 * check the capabilities first, then issue the draw and add it to the device's frame statistics.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/DeviceMatrices.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurface.h"

const char* const kInstancedDrawProceduralError = "Can't do instanced Graphics.DrawProcedural";
const char* const kIndirectDrawProceduralError = "Can't do indirect Graphics.DrawProcedural";
const char* const kDrawProceduralInvalidBufferError = "Graphics.DrawProcedural with invalid buffer";

namespace
{
// Shared by every quad clear. ClearWithShaderQuad tests both function pointers on each call, so an
// incomplete source makes it draw nothing.
ClearShaderSource g_ClearShaderSource;
} // namespace

void SetClearShaderSource(const ClearShaderSource& source)
{
    g_ClearShaderSource = source;
}

const ClearShaderSource& GetClearShaderSource()
{
    return g_ClearShaderSource;
}

// Uses the device's clear unless that would reach outside the viewport. For example, with
// clearHonoursViewport 0, a 960x1080 viewport on a 1920x1080 surface takes the quad path, while a
// 1920x1080 viewport at 0,0 takes the device clear. clearWithQuadAlways forces the quad in both
// cases.
void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil,
                       ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    const int32_t width = device.GetActiveRenderSurfaceWidth();
    const int32_t height = device.GetActiveRenderSurfaceHeight();
    const bool wholeSurface = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((!caps.clearHonoursViewport && !wholeSurface) || caps.clearWithQuadAlways)
    {
        ClearWithShaderQuad(clearFlags, color, passContext);
        return;
    }
    device.Clear(clearFlags, color, depth, static_cast<uint32_t>(stencil));
}

void ClearWithShaderQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& passContext)
{
    const ClearShaderSource& shader = GetClearShaderSource();
    if (shader.getPassCount == nullptr || shader.applyPass == nullptr)
        return;
    // Passes are picked by number below, so a shader with a different pass count would not match
    // that numbering and is not used.
    if (shader.getPassCount() != kClearShaderPassCount)
        return;
    // The low three flag bits are the pass number, 0 to 7; flags of 13 select pass 5. Applying the
    // pass comes first because it returns the channels that ImmediateBegin needs.
    const VertexChannelBindings channels = shader.applyPass(static_cast<int32_t>(clearFlags & 7u), passContext);

    GfxDevice& device = GetGfxDevice();
    // In wireframe mode just the quad's edges would be drawn, so the mode is turned off here and
    // put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    {
        // The inner block ends the life of savedMatrices as soon as the quad is drawn, before
        // wireframe mode is put back.
        DeviceMVPMatricesState savedMatrices(device);
        LoadUnitOrthoMatrix(0, device, -1.0f, 100.0f);
        device.ImmediateBegin(kPrimitiveQuads, &channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}

// Sets no matrices, so the caller must already have loaded ones that suit corners from 0 to 1.
// flipV swaps the v of the bottom and top edges: with vMax 0.5, the corners at y 0 get v 0.5 and
// those at y 1 get 0. Each texture coordinate is set before the vertex it belongs to.
void DrawUnitQuad(GfxDevice& device, const VertexChannelBindings* channels, bool flipV, float uMax, float vMax)
{
    const float vLow = flipV ? vMax : 0.0f;
    const float vHigh = flipV ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(0.0f, vLow, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vHigh, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vHigh, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vLow, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetRenderTargetsSimple(GfxDevice& device, int32_t colorCount, RenderSurfaceBase* const* colorSurfaces,
                            RenderSurfaceBase* depthSurface, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // Zeroing the whole setup leaves the slots past colorCount null and their actions 0.
    RenderTargetSetup setup = {};
    if (colorCount < 0)
        colorCount = 0;
    // Surfaces beyond the limit are dropped, and their load and store actions stay as they were.
    if (colorCount > RenderTargetSetup::kMaxColorSurfaces)
        colorCount = RenderTargetSetup::kMaxColorSurfaces;
    setup.colorCount = colorCount;
    for (int32_t i = 0; i < colorCount; ++i)
    {
        // A null array still binds colorCount slots, all of them null.
        RenderSurfaceBase* surface = colorSurfaces != nullptr ? colorSurfaces[i] : nullptr;
        setup.color[i] = surface;
        if (surface != nullptr)
        {
            setup.colorLoadAction[i] = surface->loadAction;
            setup.colorStoreAction[i] = surface->storeAction;
            // The actions are used up by one bind: the next one sees 0 unless they are set again.
            // A surface listed twice therefore passes its actions to the first slot and 0 to the
            // second.
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = 0;
        depthSurface->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    device.SetRenderTargets(setup);
}

// Appends the values of all stages to one buffer and answers where each stage's part starts. The
// value pointers hold only until the buffer next grows or is freed. A stage without a program or
// parameters gets a null value pointer, though its program and parameters are still copied out as
// given.
void PrepareShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderTypeCount],
                                  const GpuProgramParameters* outParameters[kShaderTypeCount],
                                  const uint8_t* outValuePointers[kShaderTypeCount],
                                  const ShaderStageProgram stages[kShaderTypeCount],
                                  const ShaderPropertySheet& propertySheet, const ShaderPassContext&)
{
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    int64_t offsets[kShaderTypeCount];
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
    {
        // Marks a skipped stage. 0 cannot do so, because it is the real offset of the first stage
        // written to an empty buffer.
        offsets[stage] = -1;
        outPrograms[stage] = stages[stage].program;
        outParameters[stage] = stages[stage].parameters;
        GpuProgramParameters* parameters = stages[stage].parameters;
        if (stages[stage].program == nullptr || parameters == nullptr)
            continue;
        // An empty layout is not ready either, so it is finalized here too, whereas
        // FinalizeIfDirty would pass it over.
        if (!parameters->IsReady())
            parameters->Finalize();
        // Taken before writing: if the buffer holds 16 bytes and the first stage adds 40, the
        // offsets are 16 and 56.
        offsets[stage] = static_cast<int64_t>(buffer.size());
        bool usedPerDrawTexture = false;
        parameters->PrepareValues(propertySheet, builtins, buffer, static_cast<int32_t>(offsets[stage]), nullptr,
                                  usedPerDrawTexture);
    }
    // The buffer may move while it grows, so pointers come last.
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        outValuePointers[stage] = offsets[stage] < 0 ? nullptr : buffer.data() + offsets[stage];
}

void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount)
{
    // Counts of 1 or less pass without instancing support.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString(kInstancedDrawProceduralError);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProcedural(topology, vertexCount, instanceCount);
    // Counters wrap rather than overflow whatever counts a caller passes.
    const auto add = [](int32_t& counter, int64_t amount)
    { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount)); };
    // Multiplied in 64 bits because the product can exceed int32: 50000 instances of 100000
    // vertices give 5000000000, which add then wraps to 705032704.
    const int64_t n = static_cast<int64_t>(instanceCount) * vertexCount;
    GfxDeviceStats::DrawStats& draws = device.GetFrameStats().GetWritableCounters().draws;
    draws.calls += 1;
    draws.batches += 1;
    add(draws.primitives, n);
    add(draws.vertices, n);
    add(draws.fifth, n);
}

void DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Indirect draws need instancing and compute support together, and a failed check leaves both
    // the device and the statistics untouched.
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ErrorString(kIndirectDrawProceduralError);
        return;
    }
    if (bufferID == 0)
    {
        ErrorString(kDrawProceduralInvalidBufferError);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawProceduralIndirect(topology, bufferID, argsOffset);
    // The vertex and instance counts lie in the argument buffer and are not known here, so just
    // the call and the batch are counted.
    GfxDeviceStats::DrawStats& draws = device.GetFrameStats().GetWritableCounters().draws;
    draws.calls += 1;
    draws.batches += 1;
}
