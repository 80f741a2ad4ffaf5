// Pipeline, depth-stencil and fixed-function state of Metal draws: what the engine's states
// become on the layer, what the caches keep, and what the encoder is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"

namespace
{
// Starts each test inside an open Metal frame with a colour target, culling, depth testing, two
// programs and a position stream already set, so a test changes only the state it is about and
// then calls Draw. Results are read back from the last pipeline's description and from the calls
// the encoder recorded.
class MetalPipelineState : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because it makes the device that the remaining steps use.
        MetalDeviceTest::SetUp();
        m_Device->BeginMetalFrame(nullptr, nullptr);
        m_Color = ColorSurface(8, 8);
        // The targets are set before any draw, since their pixel formats become part of the
        // pipeline.
        m_Device->SetRenderTargets(Setup(m_Color, nullptr));
        GfxRasterState raster;
        raster.cullMode = 2;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthFunc = 4;
        depth.depthWrite = 1;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        UseSimplePrograms();
        // 64 vertices of 12 bytes make a buffer of 768 bytes, the number that the setVertexBuffer
        // checks search for.
        m_Stream = Stream(12, 12 * 64);
    }
    void TearDown() override
    {
        // The order matters: the pass ends, then the frame is closed and committed, then the
        // surfaces go while the device still exists. The base tears down last.
        m_Device->EndRenderPass();
        if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
        m_Device->DestroyRenderSurface(m_Color);
        // Only a test that needs depth creates this surface; in the others it stays null.
        if (m_Depth != nullptr)
            m_Device->DestroyRenderSurface(m_Depth);
        MetalDeviceTest::TearDown();
    }
    // One draw of three vertices per range over the position stream.
    void Draw(const VertexChannelBindings& inputs, std::vector<int32_t> baseVertices = {0},
              VertexDeclaration* declaration = nullptr)
    {
        std::vector<DrawBuffersRange> ranges;
        for (int32_t base : baseVertices)
        {
            // The braces zero the fields not set below, so the range carries no index count.
            DrawBuffersRange range{};
            range.topology = kPrimitiveTriangles;
            range.baseVertex = base;
            range.vertexCount = 3;
            ranges.push_back(range);
        }
        // A null declaration is replaced by the default position layout, so a test that really
        // wants none has to call DrawBuffers itself.
        m_Device->DrawBuffers(nullptr, &m_Stream, 1, ranges.data(), static_cast<int32_t>(ranges.size()),
                              declaration != nullptr ? declaration : Declaration(), inputs);
    }
    // The usual draw: input 0 reads the position, the one channel the stream carries.
    void Draw() { Draw(Inputs({{0, kVertexChannelPosition}})); }
    // Needs a draw that got its pipeline beforehand, because the last pipeline is dereferenced
    // without a check. The reference describes that pipeline, so call this again after a later
    // draw.
    const mtl::RenderPipelineDescription& Pipeline() const
    {
        return m_Device->GetLastPipeline()->GetDescription();
    }

    RenderSurfaceBase* m_Color = nullptr;
    // Created by a test that needs depth and destroyed in TearDown.
    RenderSurfaceBase* m_Depth = nullptr;
    VertexStreamSource m_Stream{};
};

TEST_F(MetalPipelineState, EqualDescriptionsShareOneStateAndEveryByteCounts)
{
    GfxBlendState blend;
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = 5;
    blend.dstBlend = 10;
    GfxBlendState same = blend;
    // The two descriptions live at different addresses, so equal pointers mean that the lookup
    // goes by content.
    EXPECT_EQ(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(same));
    GfxBlendState trailing = blend;
    trailing.alphaToMask = 1;
    GfxBlendState padded = blend;
    // Even a byte named padding sets two states apart, because descriptions are compared byte for
    // byte.
    padded.padding = 1;
    EXPECT_NE(m_Device->CreateBlendState(blend), m_Device->CreateBlendState(trailing));
    EXPECT_NE(m_Device->CreateBlendState(trailing), m_Device->CreateBlendState(padded));
    // The created state keeps its description whole, padding byte included.
    EXPECT_EQ(1, std::memcmp(&m_Device->CreateBlendState(padded)->sourceState, &padded, sizeof(padded)) == 0);

    GfxStencilState stencil;
    stencil.stencilFuncFront = 3;
    GfxStencilState unread = stencil;
    unread.padding = 9;
    // The argument is a temporary copy, so the match can't rest on the address of the description.
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(GfxStencilState(stencil)));
    // These two differ in the padding byte alone, and that is enough for a second state.
    EXPECT_NE(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(unread));
    GfxDepthState depth;
    depth.depthFunc = 2;
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(GfxDepthState(depth)));
    GfxRasterState raster;
    raster.slopeScaledDepthBias = 1.5f;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(GfxRasterState(raster)));
}

TEST_F(MetalPipelineState, BlendingFollowsTheFactorsAndTheWriteMask)
{
    struct Case
    {
        const char* what;
        GfxBlendState blend;
        bool blending;
        // One source and one destination serve for colour and alpha, since the state builder below
        // gives both the same factors.
        uint32_t source, destination, mask;
    };
    // Builds a state whose alpha factors and operation repeat the colour ones, with the add
    // operation unless another is given.
    auto state = [](uint32_t mask, uint8_t src, uint8_t dst, uint8_t op = 0)
    {
        GfxBlendState b;
        b.renderTargetWriteMask = mask;
        b.srcBlend = b.srcBlendAlpha = src;
        b.dstBlend = b.dstBlendAlpha = dst;
        b.blendOp = b.blendOpAlpha = op;
        return b;
    };
    // Blending is off only when the factors are one and zero and the mask is the full 15. Mask 7
    // with the same factors already turns it on. Engine factors are translated rather than passed
    // through: 5 and 10 become source alpha and one minus source alpha, 2 and 3 become destination
    // and source colour. The mask arrives unchanged.
    const Case cases[] = {
        {"the opaque default", state(15, 1, 0), false, mtl::kBlendFactorOne, mtl::kBlendFactorZero, 15},
        {"a write mask with the default factors", state(7, 1, 0), true, mtl::kBlendFactorOne, mtl::kBlendFactorZero, 7},
        {"alpha blending", state(15, 5, 10), true, mtl::kBlendFactorSourceAlpha, mtl::kBlendFactorOneMinusSourceAlpha,
         15},
        {"destination colour times source colour", state(15, 2, 3), true, mtl::kBlendFactorDestinationColor,
         mtl::kBlendFactorSourceColor, 15},
        {"an operation Metal lacks adds", state(15, 1, 1, 20), true, mtl::kBlendFactorOne, mtl::kBlendFactorOne, 15},
    };
    for (const Case& c : cases)
    {
        // The state is replaced before each draw, so the description read afterwards belongs to
        // this case.
        m_Device->SetBlendState(m_Device->CreateBlendState(c.blend));
        Draw();
        const mtl::RenderPipelineColorAttachment& a = Pipeline().colorAttachments[0];
        EXPECT_EQ(c.blending, a.blendingEnabled) << c.what;
        EXPECT_EQ(c.source, a.sourceRGBBlendFactor) << c.what;
        EXPECT_EQ(c.destination, a.destinationRGBBlendFactor) << c.what;
        EXPECT_EQ(c.source, a.sourceAlphaBlendFactor) << c.what;
        EXPECT_EQ(c.mask, a.writeMask) << c.what;
        // Add is right for all the rows: four ask for operation 0, and the unknown operation 20
        // falls back to it.
        EXPECT_EQ(mtl::kBlendOperationAdd, a.rgbBlendOperation) << c.what;
        EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm, a.pixelFormat) << c.what;
        // The pass has one colour target, so the second slot of the pipeline has to stay unused.
        EXPECT_EQ(mtl::kPixelFormatInvalid, Pipeline().colorAttachments[1].pixelFormat) << c.what;
    }
}

TEST_F(MetalPipelineState, WindingFollowsTheFlipsAndCullingOffIsClockwise)
{
    struct Case
    {
        // With cull mode 0 the three flags below have no effect on the winding.
        int32_t cull;
        bool oddNegative, invertFront, invertProjection;
        const char* winding;
    };
    // With culling on, each set flag turns the winding over once, so an odd number of flags gives
    // 1. For instance, odd negative scale with projection inversion cancels out to 0, while all
    // three together give 1. The rows with cull mode 0 stay at 0 whatever the flags are.
    const Case cases[] = {
        {2, false, false, false, "setFrontFacingWinding 0"}, {2, false, false, true, "setFrontFacingWinding 1"},
        {2, true, false, true, "setFrontFacingWinding 0"},   {2, true, false, false, "setFrontFacingWinding 1"},
        {2, true, true, true, "setFrontFacingWinding 1"},    {1, false, true, true, "setFrontFacingWinding 0"},
        {0, false, false, true, "setFrontFacingWinding 0"},  {0, true, false, false, "setFrontFacingWinding 0"},
        {0, true, true, true, "setFrontFacingWinding 0"},
    };
    for (const Case& c : cases)
    {
        GfxRasterState raster;
        raster.cullMode = c.cull;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->SetOddNegativeScale(c.oddNegative);
        m_Device->SetInvertFrontFace(c.invertFront);
        m_Device->SetInvertProjectionMatrix(c.invertProjection);
        Draw();
        // The list holds the calls recorded so far. A value that does not change is not sent
        // again, so the last entry is the one in force, even if an earlier case sent it.
        const std::vector<std::string> windings = Calls("setFrontFacingWinding");
        const std::vector<std::string> culls = Calls("setCullMode");
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(windings.empty());
        EXPECT_EQ(c.winding, windings.back()) << c.cull << c.oddNegative << c.invertFront << c.invertProjection;
        EXPECT_EQ("setCullMode " + std::to_string(c.cull), culls.back());
    }
    // A forced cull mode wins over the state's; without a change nothing is sent again.
    m_Device->SetForcedCullMode(1);
    // The state still asks for cull mode 0 from the last row, so the 1 expected next can only come
    // from the forced mode.
    Draw();
    EXPECT_EQ("setCullMode 1", Calls("setCullMode").back());
    const size_t sent = Calls("setCullMode").size();
    // An identical second draw must leave the number of recorded calls as it was.
    Draw();
    EXPECT_EQ(sent, Calls("setCullMode").size());
}

TEST_F(MetalPipelineState, DepthBiasWireframeAndStencilReferenceReachTheEncoder)
{
    GfxRasterState raster;
    raster.cullMode = 2;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 0.5f;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    // The global bias is added to that of the raster state: 2 + 1 = 3 for the constant part and
    // 0.5 + 0.25 = 0.75 for the slope. The zero that follows them is the clamp.
    m_Device->SetGlobalDepthBias(1.0f, 0.25f);
    m_Device->SetWireframe(true);
    GfxStencilState stencil;
    stencil.stencilFuncFront = 3;
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3);
    Draw();
    EXPECT_EQ("setDepthBias 3 0.75 0", Calls("setDepthBias").back());
    EXPECT_EQ("setTriangleFillMode 1", Calls("setTriangleFillMode").back());
    // Without a depth attachment no depth-stencil state is set, but the reference is.
    EXPECT_TRUE(Calls("setDepthStencilState").empty());
    // The whole list is compared, so the reference value must have been sent exactly once.
    EXPECT_EQ(std::vector<std::string>{"setStencilReferenceValue 3"}, Calls("setStencilReferenceValue"));
    EXPECT_EQ(mtl::kPixelFormatInvalid, Pipeline().depthAttachmentPixelFormat);

    // With depth and stencil attachments the state is set, its stencil from the faces.
    m_Depth = DepthSurface(8, 8);
    m_Device->SetRenderTargets(Setup(m_Color, m_Depth));
    UseSimplePrograms();
    // The reference changes from 3 to 5, which tells the value sent with the new targets from the
    // earlier one.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 5);
    Draw();
    const std::vector<std::string> states = Calls("setDepthStencilState");
    ASSERT_EQ(1u, states.size());
    // A search limited to position 0 works as a starts-with test and leaves the text after the #
    // open.
    EXPECT_EQ(0u, states[0].rfind("setDepthStencilState DepthState_#", 0)) << states[0];
    EXPECT_EQ("setStencilReferenceValue 5", Calls("setStencilReferenceValue").back());
    EXPECT_EQ(mtl::kPixelFormatDepth32Float, Pipeline().depthAttachmentPixelFormat);
    EXPECT_EQ(mtl::kPixelFormatStencil8, Pipeline().stencilAttachmentPixelFormat);
    // The key is filled from the device's current state, so looking it up gives the state that the
    // draw before it used. This exposes the full description, where the encoder call shows just a
    // label.
    DepthStencilKey key;
    m_Device->FillDepthStencilKey(key);
    const mtl::DepthStencilDescription& made = m_Device->GetDepthStencilState(key)->GetDescription();
    EXPECT_EQ(mtl::kCompareFunctionLessEqual, made.depthCompareFunction) << "engine 4 is LessEqual";
    EXPECT_TRUE(made.depthWriteEnabled);
    // Only the front function was set, so the front face gets a descriptor and the back face,
    // still at 0, gets none.
    EXPECT_TRUE(made.hasFrontFaceStencil);
    EXPECT_EQ(mtl::kCompareFunctionEqual, made.frontFaceStencil.stencilCompareFunction) << "engine 3 is Equal";
    EXPECT_FALSE(made.hasBackFaceStencil) << "a face with compare function 0 gets no descriptor";
    // An unset depth state reads as no test and no writes.
    m_Device->SetDepthState(nullptr);
    Draw();
    // The key has to be filled again: the old contents still describe the depth state that was
    // just unset.
    m_Device->FillDepthStencilKey(key);
    EXPECT_EQ(mtl::kCompareFunctionAlways, m_Device->GetDepthStencilState(key)->GetDescription().depthCompareFunction);
    EXPECT_FALSE(m_Device->GetDepthStencilState(key)->GetDescription().depthWriteEnabled);
}

TEST_F(MetalPipelineState, AnAbsentChannelReadsOnesFromTheDefaultInput)
{
    // Input 1 reads the normal, which the mesh does not have.
    Draw(Inputs({{0, kVertexChannelPosition}, {1, kVertexChannelNormal}}));
    const mtl::VertexDescriptor& vertices = Pipeline().vertexDescriptor;
    EXPECT_EQ(mtl::kVertexFormatFloat3, vertices.attributes[0].format);
    // Buffer index 1 is the mesh's stream with its 12 byte stride; index 5 is the buffer that
    // missing channels read from.
    EXPECT_EQ(1u, vertices.attributes[0].bufferIndex);
    EXPECT_EQ(12u, vertices.layouts[1].stride);
    EXPECT_EQ(mtl::kVertexFormatFloat4, vertices.attributes[1].format);
    EXPECT_EQ(5u, vertices.attributes[1].bufferIndex);
    EXPECT_EQ(16u, vertices.layouts[5].stride);
    // With a constant step function and a rate of 0, each vertex reads the same 16 bytes, so a
    // buffer of one float4 covers a draw of any length.
    EXPECT_EQ(mtl::kVertexStepFunctionConstant, vertices.layouts[5].stepFunction);
    EXPECT_EQ(0u, vertices.layouts[5].stepRate);
    // The call text gives the buffer's size, offset and index. The space after 16 in the search
    // keeps out sizes that merely begin with those digits.
    EXPECT_EQ(std::vector<std::string>{"setVertexBuffer 16 0 5"}, Calls("setVertexBuffer 16 "));
    float ones[4];
    std::memcpy(ones, m_Device->GetDefaultInputBuffer()->Contents(), sizeof(ones));
    // Four ones make a missing channel read as (1, 1, 1, 1) in the shader, not as zeros.
    for (float one : ones)
        EXPECT_EQ(1.0f, one);
    // With every channel present nothing is bound there.
    const size_t bound = Calls("setVertexBuffer 16 ").size();
    Draw();
    EXPECT_EQ(bound, Calls("setVertexBuffer 16 ").size());
    // This draw uses a different pipeline, whose second attribute has no format, so nothing will
    // fetch from the default buffer.
    EXPECT_EQ(mtl::kVertexFormatInvalid, Pipeline().vertexDescriptor.attributes[1].format);
}

TEST_F(MetalPipelineState, VertexFormatsOfTheChannels)
{
    struct Case
    {
        // The engine's formats and those of the mtl namespace share names but are separate
        // constants, so the prefix decides which side of the translation is meant.
        uint32_t format, dimension, metal;
    };
    // One half and one byte have no format here, although two and four of them do. 32-bit integers
    // are refused too, and so are five components, which lie past the largest vector.
    const Case cases[] = {
        {kVertexFormatFloat, 1, mtl::kVertexFormatFloat},     {kVertexFormatFloat, 4, mtl::kVertexFormatFloat4},
        {kVertexFormatFloat16, 1, mtl::kVertexFormatInvalid}, {kVertexFormatFloat16, 2, mtl::kVertexFormatHalf2},
        {kVertexFormatFloat16, 4, mtl::kVertexFormatHalf4},   {kVertexFormatColor, 4, mtl::kVertexFormatUChar4Normalized},
        {kVertexFormatByte, 2, mtl::kVertexFormatUChar2},     {kVertexFormatByte, 4, mtl::kVertexFormatUChar4},
        {kVertexFormatByte, 1, mtl::kVertexFormatInvalid},    {kVertexFormatUInt32, 4, mtl::kVertexFormatInvalid},
        {kVertexFormatFloat, 5, mtl::kVertexFormatInvalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.metal, MetalVertexFormat(c.format, c.dimension)) << c.format << "x" << c.dimension;
    // Equal layouts are one declaration.
    EXPECT_EQ(Declaration(), Declaration());
    // A colour placed 12 bytes in, after the position, is a different layout and so must give
    // another declaration.
    EXPECT_NE(Declaration(), Declaration({{kVertexChannelColor, ChannelInfo{0, 12, kVertexFormatColor, 4}}}));
}

TEST_F(MetalPipelineState, RangesOfOneBaseVertexReuseTheBoundBuffers)
{
    // The braces zero all three ranges, so the first two share base vertex 0.
    DrawBuffersRange ranges[3] = {};
    for (DrawBuffersRange& r : ranges)
    {
        r.topology = kPrimitiveTriangles;
        r.vertexCount = 3;
    }
    // The base vertex is turned into a buffer offset: 4 vertices of 12 bytes give the 48 in the
    // second bind.
    ranges[2].baseVertex = 4;
    m_Device->DrawBuffers(nullptr, &m_Stream, 1, ranges, 3, Declaration(), Inputs({{0, kVertexChannelPosition}}));
    EXPECT_EQ((std::vector<std::string>{"setVertexBuffer 768 0 1", "setVertexBuffer 768 48 1"}),
              Calls("setVertexBuffer 768"));
    // Saving binds must not save draws: three ranges are still three draw calls, with two binds
    // between them.
    EXPECT_EQ(3u, Calls("drawPrimitives").size());
    // The next draw at the same base vertex binds nothing again either.
    ranges[0].baseVertex = 4;
    // The buffer is still bound at offset 48 from the third range of the draw before, so the count
    // stays at 2.
    m_Device->DrawBuffers(nullptr, &m_Stream, 1, ranges, 1, Declaration(), Inputs({{0, kVertexChannelPosition}}));
    EXPECT_EQ(2u, Calls("setVertexBuffer 768").size());
}

TEST_F(MetalPipelineState, KeysOfEqualStateHitTheCacheWhateverTheMemoryHeldBefore)
{
    Draw();
    const size_t cached = m_Device->GetPipelineCacheSize();
    VertexDeclaration* declaration = Declaration();
    const VertexChannelBindings inputs = Inputs({{0, kVertexChannelPosition}});
    // Keys are compared as raw bytes. Filling one has to write the gaps between its fields as
    // well, or equal states would miss the cache because of whatever the memory held.
    PipelineStateKey dirty, clean;
    std::memset(static_cast<void*>(&dirty), 0xAB, sizeof(dirty));
    std::memset(static_cast<void*>(&clean), 0x00, sizeof(clean));
    m_Device->FillPipelineStateKey(dirty, static_cast<VertexDeclarationMetal&>(*declaration), inputs, &m_Stream, 1);
    m_Device->FillPipelineStateKey(clean, static_cast<VertexDeclarationMetal&>(*declaration), inputs, &m_Stream, 1);
    // The two keys began with opposite garbage, so equal bytes prove that the fill leaves nothing
    // of it.
    EXPECT_EQ(0, std::memcmp(&dirty, &clean, sizeof(dirty)));
    // The state has not changed since the draw, so even the key from dirty memory has to find that
    // draw's pipeline, and the cache must not grow.
    EXPECT_EQ(m_Device->GetLastPipeline(), m_Device->GetPipelineState(dirty));
    EXPECT_EQ(cached, m_Device->GetPipelineCacheSize());
    DepthStencilKey a, b;
    std::memset(static_cast<void*>(&a), 0xCD, sizeof(a));
    m_Device->FillDepthStencilKey(a);
    // Key b gets no memset, so the fill has to cope with a key in its plain declared state as
    // well.
    m_Device->FillDepthStencilKey(b);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a)));
    // The same draw again sets no pipeline and builds nothing.
    const uint64_t builds = mtl::Device::PipelineBuildCount();
    Draw();
    // Both draws are on the same encoder, so one call in total means the second draw sent no
    // pipeline.
    EXPECT_EQ(1u, Calls("setRenderPipelineState").size());
    EXPECT_EQ(builds, mtl::Device::PipelineBuildCount());
}

// More keys than the lookup's slot table has slots: every key still finds its own state, and a
// destroyed program's keys leave neither the map nor a slot behind (a stale slot would be read
// by the lookups that share it).
TEST_F(MetalPipelineState, ManyKeysFindTheirOwnStatesAndADestroyedProgramLeavesNoneBehind)
{
    // Puts the fixture's own pipeline into the cache. It is the one entry that has to survive the
    // end of this test.
    Draw();
    VertexDeclaration* declaration = Declaration();
    PipelineStateKey base;
    // Cleared first, since the key is copied and compared as bytes.
    std::memset(static_cast<void*>(&base), 0, sizeof(base));
    m_Device->FillPipelineStateKey(base, static_cast<VertexDeclarationMetal&>(*declaration),
                                   Inputs({{0, kVertexChannelPosition}}), &m_Stream, 1);
    std::vector<GpuProgram*> vertexPrograms;
    GpuProgramCreateOutput output;
    // These programs are created directly and not through the fixture's helper, so this test has
    // to destroy them itself.
    for (int i = 0; i < 20; ++i)
        vertexPrograms.push_back(CreateGpuProgramMetal(kGpuProgramMetalVS, "vertex float4 xlatMtlMain() {}", output));
    std::vector<PipelineStateKey> keys;
    std::vector<mtl::RenderPipelineState*> states;
    // 20 programs times 15 write masks make 300 distinct keys. They are stored program by program,
    // so keys 0 to 14 belong to the first program, which the later checks rely on.
    for (GpuProgram* program : vertexPrograms)
        for (uint8_t mask = 1; mask <= 15; ++mask)
        {
            GfxBlendState blend;
            blend.renderTargetWriteMask = mask;
            // Each key starts as a copy of the base, so the program and the blend state are the
            // only fields that vary.
            PipelineStateKey key = base;
            key.vertexProgram = static_cast<const GpuProgramMetal*>(program);
            key.blend = m_Device->CreateBlendState(blend);
            keys.push_back(key);
            states.push_back(m_Device->GetPipelineState(key));
            ASSERT_NE(nullptr, states.back());
        }
    // The counts are taken once all the keys are in, and the checks below compare against them
    // rather than against fixed totals.
    const size_t cached = m_Device->GetPipelineCacheSize();
    const uint64_t builds = mtl::Device::PipelineBuildCount();
    // Looks up each key from the given index on and expects the pointer saved for it. The backward
    // loop compares before it decrements, so it also handles index 0 without wrapping the unsigned
    // counter.
    auto expectEveryKeyFinds = [&](size_t from)
    {
        // Backwards, then every seventh: an order unlike the one the states were made in.
        for (size_t i = keys.size(); i-- > from;)
            EXPECT_EQ(states[i], m_Device->GetPipelineState(keys[i])) << "key " << i;
        // The seven starting offsets together visit each remaining key once, in strides that keep
        // mixing programs and masks.
        for (size_t step = 0; step < 7; ++step)
            for (size_t i = from + step; i < keys.size(); i += 7)
                EXPECT_EQ(states[i], m_Device->GetPipelineState(keys[i])) << "key " << i;
    };
    expectEveryKeyFinds(0);
    // The build count has not moved, so all the lookups were hits and none quietly rebuilt a
    // state.
    EXPECT_EQ(builds, mtl::Device::PipelineBuildCount());
    m_Device->DestroyGpuProgram(vertexPrograms[0]);
    // The first program took part in 15 keys, one for each write mask, and exactly those entries
    // have to go.
    EXPECT_EQ(cached - 15, m_Device->GetPipelineCacheSize());
    // Starts at 15, because the earlier keys point to the destroyed program and must not be looked
    // up again.
    expectEveryKeyFinds(15);
    EXPECT_EQ(builds, mtl::Device::PipelineBuildCount());
    // Starts at 1, since program 0 is already gone; a second destroy would use a dead pointer.
    for (size_t i = 1; i < vertexPrograms.size(); ++i)
        m_Device->DestroyGpuProgram(vertexPrograms[i]);
    // With all 300 keys removed, what is left is the entry from before they were added.
    EXPECT_EQ(cached - keys.size(), m_Device->GetPipelineCacheSize());
}

TEST_F(MetalPipelineState, AFailedPipelineIsLoggedOnceNotCachedAndItsDrawsSkipped)
{
    mtl::Device::SetPipelineBuildsFail(true);
    // Cleared so that the search for a repeated line sees only what these draws log.
    Console().clear();
    // The same draw is made twice: both count as skipped, but the error may appear only once.
    Draw();
    Draw();
    const std::string line = "Metal: Error creating pipeline state: Pipeline creation failed\npipeline builds are made "
                             "to fail\n";
    const size_t first = Console().find(line);
    EXPECT_NE(std::string::npos, first) << Console();
    // The search resumes one character after the first match, so a second copy of the line would
    // be found.
    EXPECT_EQ(std::string::npos, Console().find(line, first + 1)) << "logged once";
    // No draw of this test has succeeded yet, so any entry here would be the failed pipeline.
    EXPECT_EQ(0u, m_Device->GetPipelineCacheSize());
    EXPECT_EQ(2u, m_Device->GetSkippedDrawCount());
    // The search text is short enough to cover both the indexed and the plain draw calls.
    EXPECT_TRUE(Calls("draw").empty());
    EXPECT_TRUE(Calls("setRenderPipelineState").empty());
    // Once pipelines build again the same combination draws.
    mtl::Device::SetPipelineBuildsFail(false);
    // The failure must not be remembered as final: the same key is tried again, builds this time,
    // and enters the cache.
    Draw();
    EXPECT_EQ(1u, m_Device->GetPipelineCacheSize());
    EXPECT_EQ(1u, Calls("drawPrimitives").size());
}

TEST_F(MetalPipelineState, DrawsWithoutBothProgramsOrADeclarationDrawNothing)
{
    // The null here means the helper's default declaration, so this draw does happen and sets the
    // count to compare with.
    Draw(Inputs({{0, kVertexChannelPosition}}), {0}, nullptr);
    EXPECT_EQ(1u, Calls("drawPrimitives").size());
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    // Calls the device directly, because the helper would put its default in place of the null
    // declaration.
    m_Device->DrawBuffers(nullptr, &m_Stream, 1, &range, 1, nullptr, Inputs({{0, kVertexChannelPosition}}));
    EXPECT_EQ(1u, Calls("drawPrimitives").size()) << "no declaration";
    // A fragment program without its layout has nothing to bind.
    UsePrograms(Program(kGpuProgramMetalVS), &Layout(0), Program(kGpuProgramMetalFS), nullptr);
    Draw();
    EXPECT_EQ(1u, Calls("drawPrimitives").size());
    // Only the draw lacking a fragment layout counts as skipped; the one without a declaration
    // returns without touching this counter.
    EXPECT_EQ(1u, m_Device->GetSkippedDrawCount());
}

TEST_F(MetalPipelineState, DrawsCountCallsPrimitivesAndVertices)
{
    struct Case
    {
        PrimitiveTopology topology;
        // The primitives are per range, while the loop below draws two ranges and so expects twice
        // as many.
        int32_t count, primitives, metal;
    };
    // Lists divide and strips subtract: 6 vertices make 6 / 3 = 2 triangles but 6 - 2 = 4 in a
    // strip, and 6 / 2 = 3 lines but 6 - 1 = 5 in a strip. Eight quad vertices are two quads,
    // counted as 4 triangles and sent with the triangle type.
    const Case cases[] = {
        {kPrimitiveTriangles, 6, 2, mtl::kPrimitiveTypeTriangle},
        {kPrimitiveTriangleStrip, 6, 4, mtl::kPrimitiveTypeTriangleStrip},
        {kPrimitiveQuads, 8, 4, mtl::kPrimitiveTypeTriangle},
        {kPrimitiveLines, 6, 3, mtl::kPrimitiveTypeLine},
        {kPrimitiveLineStrip, 6, 5, mtl::kPrimitiveTypeLineStrip},
        {kPrimitivePoints, 6, 6, mtl::kPrimitiveTypePoint},
    };
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    // Sixteen indices of two bytes make the 32 seen in the indexed call, and are enough for the
    // largest count in the table, 8.
    const std::vector<uint16_t> values(16, 0);
    m_Device->UpdateBuffer(indices, 0, 0, values.size() * 2, values.data(), 0);
    for (const Case& c : cases)
        for (bool indexed : {false, true})
        {
            // The counters add up over draws, so they are cleared for each combination.
            m_Device->ResetFrameStats();
            DrawBuffersRange ranges[2] = {};
            for (DrawBuffersRange& r : ranges)
            {
                r.topology = c.topology;
                r.vertexCount = c.count;
                // An index count is given only when an index buffer is passed; a plain draw takes
                // its length from the vertex count.
                r.indexCount = indexed ? c.count : 0;
            }
            m_Device->DrawBuffers(indexed ? indices : nullptr, &m_Stream, 1, ranges, 2, Declaration(),
                                  Inputs({{0, kVertexChannelPosition}}));
            const GfxDeviceStats::DrawStats& stats = m_Device->GetFrameStats().GetCounters().draws;
            // Each range is a call of its own, but both belong to one DrawBuffers and so to one
            // batch.
            EXPECT_EQ(2, stats.calls) << c.topology;
            EXPECT_EQ(1, stats.batches) << c.topology;
            EXPECT_EQ(2 * c.primitives, stats.primitives) << c.topology;
            // For these topologies this counter moves in step with the primitives.
            EXPECT_EQ(2 * c.primitives, stats.fifth) << c.topology;
            // The vertex total counts what each range declares, so the indexed and the plain draw
            // report the same number.
            EXPECT_EQ(2 * c.count, stats.vertices) << c.topology;
            const std::string draw = indexed ? "drawIndexedPrimitives " + std::to_string(c.metal) + " " +
                                                   std::to_string(c.count) + " 0 32 0"
                                             : "drawPrimitives " + std::to_string(c.metal) + " 0 " +
                                                   std::to_string(c.count);
            // Earlier cases leave their calls in the list, so the last one is the draw just made.
            EXPECT_EQ(draw, Calls(indexed ? "drawIndexed" : "drawPrimitives").back());
        }
    // The index buffer was made by this test, and TearDown does not know of it.
    m_Device->DeleteBuffer(indices);
}
} // namespace
