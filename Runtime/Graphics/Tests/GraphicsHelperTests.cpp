/*
 * Checks the drawing and binding helpers against a device that records its calls. The fixture
 * installs its device as the current one, because the procedural draw helpers take no device
 * argument, while the quad and render target helpers are handed one. Quads are judged by the
 * vertex bytes left in the fake dynamic vertex buffer, draws by the recorded call strings and the
 * frame statistics, and shader stages by the layout of the parameter buffer. The capability table
 * is global, so it is reset around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ImmediateGeometry.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"

namespace graphics_helper_test
{
using gfx_test::DynamicVBODevice;

class GraphicsHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // The device is a member and dies after TearDown, so the global pointer has to be cleared
        // first or it would dangle.
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }
    // Rebuilds one vertex from the bytes of a chunk; index counts whole vertices. Nothing is
    // bounds checked, so the caller first asserts that the chunk exists.
    ImmediateVertexData Vertex(size_t chunk, size_t index) const
    {
        ImmediateVertexData vertex;
        std::memcpy(&vertex, device.vbo->chunks[chunk]->vertices.data() + index * sizeof(vertex), sizeof(vertex));
        return vertex;
    }

    DynamicVBODevice device;
};

// Corners run bottom left, top left, top right, bottom right. The last two arguments of
// DrawUnitQuad are the largest u and v: with 0.5 and 0.75 the right edge has u 0.5, and flipV
// swaps which edge gets v 0.75.
TEST_F(GraphicsHelperTest, UnitQuadCornersAndFlippedV)
{
    struct Case
    {
        bool flipV;
        float bottomV, topV;
    };
    const Case cases[] = {{false, 0.0f, 0.75f}, {true, 0.75f, 0.0f}};
    size_t chunk = 0;
    for (const Case& c : cases)
    {
        DrawUnitQuad(device, nullptr, c.flipV, 0.5f, 0.75f);
        ASSERT_EQ(device.vbo->chunks.size(), chunk + 1);
        EXPECT_EQ(device.vbo->chunks[chunk]->releasedVertices, 4u);
        const float expected[4][4] = {
            {0.0f, 0.0f, 0.0f, c.bottomV}, // x, y, u, v
            {0.0f, 1.0f, 0.0f, c.topV},
            {1.0f, 1.0f, 0.5f, c.topV},
            {1.0f, 0.0f, 0.5f, c.bottomV},
        };
        for (int corner = 0; corner < 4; ++corner)
        {
            const ImmediateVertexData v = Vertex(chunk, corner);
            EXPECT_EQ(v.position[0], expected[corner][0]) << corner;
            EXPECT_EQ(v.position[1], expected[corner][1]) << corner;
            EXPECT_EQ(v.position[2], 0.1f);
            for (int unit = 0; unit < 4; ++unit)
            {
                EXPECT_EQ(v.texCoords[unit][0], expected[corner][2]) << corner;
                EXPECT_EQ(v.texCoords[unit][1], expected[corner][3]) << corner;
            }
            EXPECT_EQ(v.color[3], 1.0f);
        }
        ++chunk;
    }
}

// Load and store actions set on a surface apply to one bind: they are copied into the setup and
// then put back to 0 on the surface itself.
TEST_F(GraphicsHelperTest, SimpleRenderTargetsConsumeTheSurfacesActions)
{
    RenderSurfaceBase color = {};
    RenderSurfaceBase depth = {};
    color.loadAction = kRenderBufferClear;
    color.storeAction = kRenderBufferDontCare;
    depth.loadAction = kRenderBufferDontCare;
    RenderSurfaceBase* colors[] = {&color};

    struct CapturingDevice : DynamicVBODevice
    {
        void SetRenderTargets(const RenderTargetSetup& setup) override
        {
            DynamicVBODevice::SetRenderTargets(setup);
            last = setup;
        }
        RenderTargetSetup last = {};
    } capturing;
    // The trailing numbers are mip level, cube face and depth slice; the second bind passes 2, 3
    // and 4 to tell them apart.
    SetRenderTargetsSimple(capturing, 1, colors, &depth, 0, -1, 0);
    EXPECT_EQ(capturing.last.colorCount, 1);
    EXPECT_EQ(capturing.last.color[0], &color);
    EXPECT_EQ(capturing.last.depth, &depth);
    EXPECT_EQ(capturing.last.cubeFace, -1);
    EXPECT_EQ(capturing.last.colorLoadAction[0], kRenderBufferClear);
    EXPECT_EQ(capturing.last.colorStoreAction[0], kRenderBufferDontCare);
    EXPECT_EQ(capturing.last.depthLoadAction, kRenderBufferDontCare);
    EXPECT_EQ(color.loadAction, 0);
    EXPECT_EQ(color.storeAction, 0);
    EXPECT_EQ(depth.loadAction, 0);

    // The next bind finds nothing pending.
    SetRenderTargetsSimple(capturing, 1, colors, &depth, 2, 3, 4);
    EXPECT_EQ(capturing.last.colorLoadAction[0], 0);
    EXPECT_EQ(capturing.last.mipLevel, 2);
    EXPECT_EQ(capturing.last.depthSlice, 4);
    EXPECT_EQ(capturing.CountCalls("SetRenderTargets"), 2u);
}

// More than one instance needs hasInstancing; a refused draw logs a message and reaches neither
// the device nor the statistics. A single instance is drawn without that cap.
TEST_F(GraphicsHelperTest, ProceduralDrawsCheckTheCapsAndCount)
{
    LogCapture log;
    DrawProcedural(kPrimitiveTriangles, 3, 4);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Can't do instanced Graphics.DrawProcedural"});
    EXPECT_EQ(device.CountCalls("DrawProcedural"), 0u);
    EXPECT_EQ(device.GetFrameStats().GetCounters().draws.calls, 0);

    DrawProcedural(kPrimitiveTriangles, 3, 1);
    GetGraphicsCaps().hasInstancing = 1;
    DrawProcedural(kPrimitivePoints, 5, 2);
    EXPECT_EQ(device.CallsNamed("DrawProcedural"),
              (std::vector<std::string>{"DrawProcedural(0, 3, 1)", "DrawProcedural(5, 5, 2)"}));
    const GfxDeviceStats::DrawStats& draws = device.GetFrameStats().GetCounters().draws;
    EXPECT_EQ(draws.calls, 2);
    EXPECT_EQ(draws.batches, 2);
    // These counters add vertices times instances, 3 * 1 + 5 * 2 = 13, so the primitive counter
    // does not divide by the three corners of a triangle.
    EXPECT_EQ(draws.primitives, 13);
    EXPECT_EQ(draws.vertices, 13);
    EXPECT_EQ(draws.fifth, 13);
}

// The second argument is the argument buffer, and 0 means none. The first call fails on the
// missing compute cap although instancing is there, the second on the buffer.
TEST_F(GraphicsHelperTest, IndirectProceduralDrawsNeedComputeAndABuffer)
{
    LogCapture log;
    GetGraphicsCaps().hasInstancing = 1;
    DrawProceduralIndirect(kPrimitiveTriangles, 3, 0);
    GetGraphicsCaps().hasComputeShaders = 1;
    DrawProceduralIndirect(kPrimitiveTriangles, 0, 0);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Can't do indirect Graphics.DrawProcedural",
                                                        "Graphics.DrawProcedural with invalid buffer"}));
    EXPECT_EQ(device.GetFrameStats().GetCounters().draws.calls, 0);
    DrawProceduralIndirect(kPrimitiveTriangles, 3, 16);
    EXPECT_EQ(device.GetFrameStats().GetCounters().draws.calls, 1);
    EXPECT_EQ(device.GetFrameStats().GetCounters().draws.batches, 1);
    // The counts lie in the argument buffer, so the statistics gain a call and a batch but no
    // primitives.
    EXPECT_EQ(device.GetFrameStats().GetCounters().draws.primitives, 0);
}

class StageProgram : public GpuProgram
{
public:
    void ApplyBackEndState() override {}
};

TEST_F(GraphicsHelperTest, StageParametersAreWrittenOneAfterAnother)
{
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(GetPropertyNameID("_StageValue"), 4.0f);
    StageProgram vertex, fragment;
    GpuProgramParameters vertexParams, fragmentParams;
    vertexParams.AddVectorParam("_StageValue", 0, 0, 1, -1, nullptr);
    fragmentParams.AddVectorParam("_StageValue", 0, 0, 1, -1, nullptr);
    fragmentParams.AddVectorParam("_StageOther", 1, 0, 4, -1, nullptr); // interned after "_StageValue"
    ShaderStageProgram stages[kShaderTypeCount];
    stages[kShaderVertex] = {&vertex, &vertexParams};
    stages[kShaderFragment] = {&fragment, &fragmentParams};

    dynamic_array<uint8_t> buffer;
    // These arrays start uninitialised: PrepareShaderStageParameters has to write null for a stage
    // without a program, as the geometry checks show.
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    const uint8_t* values[kShaderTypeCount];
    ShaderPassContext context;
    PrepareShaderStageParameters(buffer, programs, parameters, values, stages, sheet, context);

    EXPECT_TRUE(vertexParams.IsReady());
    EXPECT_EQ(programs[kShaderFragment], &fragment);
    EXPECT_EQ(parameters[kShaderVertex], &vertexParams);
    EXPECT_EQ(programs[kShaderGeometry], nullptr);
    EXPECT_EQ(values[kShaderGeometry], nullptr);
    // The vertex stage: {0, 4.0 and 12 zero bytes}, -1, no textures, -1.
    const size_t vertexBytes = 4 + 16 + 4 + 4 + 4;
    // The stages share one buffer and the value pointers point into it, so they hold until it
    // reallocates. The vertex stage fills 32 bytes and the fragment stage starts right behind it.
    EXPECT_EQ(values[kShaderVertex], buffer.data());
    EXPECT_EQ(values[kShaderFragment], buffer.data() + vertexBytes);
    float value;
    std::memcpy(&value, values[kShaderFragment] + 4, 4);
    EXPECT_EQ(value, 4.0f);
    // The fragment stage has two vector entries of 4 + 16 bytes and the same 12 bytes of endings:
    // 32 + 52 = 84.
    EXPECT_EQ(buffer.size(), vertexBytes + 4 + 16 + 4 + 16 + 4 + 4 + 4);
}
} // namespace graphics_helper_test
