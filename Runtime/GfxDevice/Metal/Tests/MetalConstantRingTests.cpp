// Shader constants of Metal draws: the ring of frame buffers, each draw's block carried
// forward from the previous one, the built-in matrices and the values' conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"

namespace
{
// Opens a frame and a render target before each test, so that a test can bind programs and draw at
// once. The tests look at the result from two sides: the offsets recorded by the encoder, and the
// bytes in the ring's current buffer.
class MetalConstantRing : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        m_Device->BeginMetalFrame(nullptr, nullptr);
        m_Color = ColorSurface(8, 8);
        m_Device->SetRenderTargets(Setup(m_Color, nullptr));
        // Three vertices of 12 bytes, the float3 positions that Declaration describes, enough for
        // the one triangle of Draw.
        m_Stream = Stream(12, 36);
    }
    void TearDown() override
    {
        // The frame ends before the surface it renders to is destroyed, and both happen before the
        // base class deletes the device and counts the live objects. A test that ends the frame
        // itself must therefore open another one before it returns.
        EndFrame();
        m_Device->DestroyRenderSurface(m_Color);
        MetalDeviceTest::TearDown();
    }
    void EndFrame()
    {
        m_Device->EndRenderPass();
        // EndMetalFrame may return null. A buffer it does return is the caller's to commit and to
        // release; without the release it would show up in the live object count at tear-down.
        if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
    }
    void Draw()
    {
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
        m_Device->DrawBuffers(nullptr, &m_Stream, 1, &range, 1, Declaration(), Inputs({{0, kVertexChannelPosition}}));
    }
    // The offsets the vertex stage's constants were bound at, in order.
    std::vector<size_t> VertexConstantOffsets() const
    {
        std::vector<size_t> offsets;
        // 524288 is the 512 KB length of a ring buffer, so the prefix leaves out the 36-byte
        // vertex stream. The index test below then keeps the constants' binding alone. The calls
        // come from the open pass, so this has to be read before EndFrame.
        for (const std::string& call : Calls("setVertexBuffer 524288 "))
        {
            size_t length = 0, offset = 0;
            unsigned index = 0;
            if (std::sscanf(call.c_str(), "setVertexBuffer %zu %zu %u", &length, &offset, &index) == 3 && index == 0)
                offsets.push_back(offset);
        }
        return offsets;
    }

    RenderSurfaceBase* m_Color = nullptr;
    VertexStreamSource m_Stream{};
};

TEST_F(MetalConstantRing, AFramePastTheBufferContinuesInANewBufferOfTheSameSlot)
{
    // 65536 bytes is already a multiple of 256, so a block takes exactly that much and eight of
    // them fill the 524288 bytes.
    UsePrograms(Program(kGpuProgramMetalVS), &Layout(65536), Program(kGpuProgramMetalFS), &Layout(0));
    ConstantBufferRing& ring = m_Device->GetConstantRing();
    const int32_t slot = ring.CurrentSlot();
    const uint32_t made = ring.BuffersMade();
    mtl::Buffer* first = ring.CurrentBuffer();
    for (int i = 0; i < 9; ++i)
        Draw();
    EXPECT_EQ(slot, ring.CurrentSlot());
    EXPECT_EQ(made + 1, ring.BuffersMade());
    EXPECT_NE(first, ring.CurrentBuffer());
    // Blocks of 64 KB each, one per draw; the copy after the eighth would end past 512 KB,
    // so the ninth draw's block starts the new buffer.
    const std::vector<size_t> offsets = VertexConstantOffsets();
    const std::vector<size_t> expected = {0, 65536, 131072, 196608, 262144, 327680, 393216, 458752, 0};
    EXPECT_EQ(expected, offsets);
    EXPECT_EQ(0, std::strncmp(ring.CurrentBuffer()->Label().c_str(), "ConstBuffer_", 12));
}

TEST_F(MetalConstantRing, EveryDrawGetsABlockCopiedFromThePreviousOne)
{
    GpuProgramParameters& vertexLayout = Layout(32);
    // The two vectors lie at bytes 0 and 16, so the area reads back as the eight floats 1 to 8 in
    // order, which is what the loop below compares with i + 1.
    vertexLayout.AddVectorParam("_TintA", 0, 0, 4, 0, nullptr);
    vertexLayout.AddVectorParam("_TintB", 16, 0, 4, 0, nullptr);
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(GetPropertyNameID("_TintA"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(GetPropertyNameID("_TintB"), Vector4f(5, 6, 7, 8));
    UsePrograms(Program(kGpuProgramMetalVS), &vertexLayout, Program(kGpuProgramMetalFS), &Layout(0), &sheet);
    ConstantBufferRing& ring = m_Device->GetConstantRing();
    // The pointer is taken once and used for all three draws; their 256-byte blocks stay far below
    // the buffer's end, so the ring does not move to another buffer in between.
    const auto* bytes = static_cast<const uint8_t*>(ring.CurrentBuffer()->Contents());
    Draw();
    Draw();
    const std::vector<size_t> offsets = VertexConstantOffsets();
    ASSERT_EQ(2u, offsets.size());
    // The layout needs 32 bytes, but blocks are spaced by multiples of 256.
    EXPECT_EQ(offsets[0] + 256, offsets[1]) << "its own block, right after the first";
    float first[8], second[8];
    std::memcpy(first, bytes + offsets[0], sizeof(first));
    std::memcpy(second, bytes + offsets[1], sizeof(second));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(static_cast<float>(i + 1), first[i]);
        EXPECT_EQ(first[i], second[i]);
    }
    // A property change writes into the next block only what changed.
    ShaderPropertySheet change(kMemShader);
    change.SetVector(GetPropertyNameID("_TintB"), Vector4f(9, 9, 9, 9));
    m_Device->ApplyShaderProperties(change);
    Draw();
    float third[8];
    std::memcpy(third, bytes + VertexConstantOffsets().back(), sizeof(third));
    // Float 0 is the start of _TintA, which the change did not name, so it was carried forward.
    // Float 4 is byte 16, the start of _TintB.
    EXPECT_EQ(1.0f, third[0]);
    EXPECT_EQ(9.0f, third[4]);
    EXPECT_EQ(5.0f, second[4]) << "the earlier block kept its values";
}

TEST_F(MetalConstantRing, AProgramWithoutConstantsReservesNothing)
{
    GpuProgramParameters& fragmentLayout = Layout(48);
    // Layout(-1) has no constant buffer at all, unlike Layout(0), which has an empty one. The
    // vertex stage thus takes no room and the fragment area starts at 0, with its 48 bytes rounded
    // up to a block of 256.
    UsePrograms(Program(kGpuProgramMetalVS), &Layout(-1), Program(kGpuProgramMetalFS), &fragmentLayout);
    const ConstantBufferRing& ring = m_Device->GetConstantRing();
    EXPECT_EQ(0, ring.StageSize(kShaderVertex));
    EXPECT_EQ(0, ring.StageOffset(kShaderVertex));
    EXPECT_EQ(0, ring.StageOffset(kShaderFragment));
    EXPECT_EQ(48, ring.StageSize(kShaderFragment));
    EXPECT_EQ(256, ring.BlockSize());
    // Both areas 256 apart when both have constants.
    UsePrograms(Program(kGpuProgramMetalVS), &Layout(300), Program(kGpuProgramMetalFS), &Layout(16));
    // 300 bytes round up to 512, where the fragment area starts; its 16 bytes round up to 256,
    // which makes a block of 768.
    EXPECT_EQ(0, ring.StageOffset(kShaderVertex));
    EXPECT_EQ(512, ring.StageOffset(kShaderFragment));
    EXPECT_EQ(768, ring.BlockSize());
    EXPECT_EQ(0, ring.CurrentOffset() % 256);
}

TEST_F(MetalConstantRing, MatricesFollowTheViewAndTheProjectionInForce)
{
    Matrix4x4f first, second, view;
    first.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    second.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    view.SetTranslate(Vector3f(1, 2, 3));
    m_Device->SetProjectionMatrix(first);
    // Kept before the second projection is set, since the device's matrix changes with it and the
    // check below needs the earlier one.
    const Matrix4x4f firstDevice = m_Device->GetDeviceProjectionMatrix();
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5, 0, 0));
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(0, std::memcmp(Matrix4x4f::identity.GetPtr(), m_Device->GetWorldMatrix().GetPtr(), 64))
        << "a new view resets the world";
    // Set after the view on purpose: the combined matrix is worked out in SetViewMatrix, so a
    // projection set later has no effect on it until the view is set again.
    m_Device->SetProjectionMatrix(second);
    Matrix4x4f expected;
    MultiplyMatrices4x4(firstDevice, view, expected);
    const Matrix4x4f& viewProjection = m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    EXPECT_EQ(0, std::memcmp(expected.GetPtr(), viewProjection.GetPtr(), 64)) << "still the first projection";
    m_Device->SetViewMatrix(view);
    MultiplyMatrices4x4(m_Device->GetDeviceProjectionMatrix(), view, expected);
    EXPECT_EQ(0, std::memcmp(expected.GetPtr(), m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).GetPtr(),
                             64));
    EXPECT_EQ(0, std::memcmp(second.GetPtr(), m_Device->GetProjectionMatrix().GetPtr(), 64)) << "kept as set";

    // Each draw writes the built-in matrices where the program wants them.
    GpuProgramParameters& layout = Layout(6 * 64);
    const char* names[] = {"glstate_matrix_mvp",
                           "glstate_matrix_modelview0",
                           "_Object2World",
                           "_World2Object",
                           "glstate_matrix_transpose_modelview0",
                           "glstate_matrix_invtrans_modelview0"};
    for (int i = 0; i < 6; ++i)
        layout.AddMatrixParam(names[i], 64 * i, 0, 4, 4, 0, nullptr);
    UsePrograms(Program(kGpuProgramMetalVS), &layout, Program(kGpuProgramMetalFS), &Layout(0));
    // Needed again, because the last SetViewMatrix put the world back to identity; without it
    // _Object2World would not match.
    m_Device->SetWorldMatrix(world);
    Draw();
    Matrix4x4f worldView, mvp, inverseWorld, transposed, inverseTransposed;
    MultiplyMatrices4x4(view, world, worldView);
    MultiplyMatrices4x4(m_Device->GetDeviceProjectionMatrix(), worldView, mvp);
    world.InvertGeneral3D(inverseWorld);
    transposed = worldView;
    transposed.Transpose();
    worldView.InvertGeneral3D(inverseTransposed);
    inverseTransposed.Transpose();
    const Matrix4x4f* wanted[6] = {&mvp, &worldView, &world, &inverseWorld, &transposed, &inverseTransposed};
    const auto* bytes = static_cast<const uint8_t*>(m_Device->GetConstantRing().CurrentBuffer()->Contents()) +
                        VertexConstantOffsets().back();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, std::memcmp(wanted[i]->GetPtr(), bytes + 64 * i, 64)) << names[i];
}

TEST_F(MetalConstantRing, ValuesAreConvertedToTheirDataTypes)
{
    // One conversion to check. The length of bytes is also the distance between elements in the
    // constant area, so it fixes both the positions compared and the end of the value.
    struct Case
    {
        int32_t dataType;
        bool matrix;
        std::vector<uint8_t> bytes; // the first element's bytes for a value of -1.0 (or 0.5)
    };
    const Case cases[] = {
        {0, false, {0x00, 0x00, 0x80, 0xBF}},
        {1, false, {0xFF, 0xFF, 0xFF, 0xFF}},
        {2, false, {0x01}},
        {3, false, {0x00, 0xBC}},
        {4, false, {0xFF, 0xFF}}, // a 16-bit integer vector element of -1 is -1
        {0, true, {0x00, 0x00, 0x80, 0xBF}},
        {1, true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {2, true, {0x01}},
        {3, true, {0x00, 0xBC}},
        {4, true, {0x00, 0x00}}, // a 16-bit integer matrix element of -1 is written unsigned: 0
    };
    for (const Case& c : cases)
    {
        // Room for the largest case and the byte checked after it: a matrix of 4-byte elements
        // from offset 16 ends at 80.
        GpuProgramParameters& layout = Layout(128);
        if (c.matrix)
            layout.AddMatrixParam("_Values", 16, c.dataType, 4, 4, 0, nullptr);
        else
            layout.AddVectorParam("_Values", 16, c.dataType, 4, 0, nullptr);
        ShaderPropertySheet sheet(kMemShader);
        Matrix4x4f minusOnes;
        for (int i = 0; i < 16; ++i)
            minusOnes.GetPtr()[i] = -1.0f;
        if (c.matrix)
            sheet.SetMatrix(GetPropertyNameID("_Values"), minusOnes);
        else
            sheet.SetVector(GetPropertyNameID("_Values"), Vector4f(-1, -1, -1, -1));
        UsePrograms(Program(kGpuProgramMetalVS), &layout, Program(kGpuProgramMetalFS), &Layout(0), &sheet);
        // No draw is needed here, as binding the programs has already written the values into the
        // stage's area.
        const uint8_t* area = m_Device->GetConstantRing().StageArea(kShaderVertex);
        ASSERT_NE(area, nullptr);
        const size_t elements = c.matrix ? 16 : 4;
        for (size_t e = 0; e < elements; ++e)
            EXPECT_EQ(0, std::memcmp(area + 16 + e * c.bytes.size(), c.bytes.data(), c.bytes.size()))
                << "type " << c.dataType << (c.matrix ? " matrix" : " vector") << " element " << e;
        // For a matrix of one-byte elements the value fills bytes 16 to 31, and byte 32 must still
        // be zero. A conversion that wrote wider elements would spill into it.
        EXPECT_EQ(0, area[16 + elements * c.bytes.size()]) << "nothing past the value";
    }
}

TEST_F(MetalConstantRing, WithTheGpuHeldSlotsAreReplacedAndNeverAwaited)
{
    // The frame opened by SetUp is committed before the GPU is held, so only the frames of the
    // loop stay in flight.
    EndFrame();
    mtl::CommandBuffer::SetGpuHeld(true);
    ConstantBufferRing& ring = m_Device->GetConstantRing();
    const uint64_t waits = mtl::CommandBuffer::WaitCount();
    const uint32_t made = ring.BuffersMade();
    std::vector<std::string> labels;
    for (int frame = 0; frame < 8; ++frame)
    {
        m_Device->BeginMetalFrame(nullptr, nullptr);
        m_Device->SetRenderTargets(Setup(m_Color, nullptr));
        UseSimplePrograms();
        Draw();
        labels.push_back(ring.CurrentBuffer()->Label());
        EndFrame();
    }
    EXPECT_EQ(waits, mtl::CommandBuffer::WaitCount()) << "the CPU never waited for the GPU";
    // Once each slot was taken while the GPU was held, every frame gets a buffer of its own.
    for (int frame = 4; frame < 8; ++frame)
        EXPECT_EQ("ConstBuffer_" + std::to_string(m_Device->GetFrameCounter() - 7 + frame), labels[frame]);
    const uint32_t held = ring.BuffersMade();
    EXPECT_GE(held, made + 4);
    // Once the GPU caught up, a slot's buffer is taken again as it is.
    mtl::CommandBuffer::SetGpuHeld(false);
    mtl::CommandBuffer::CompleteHeldCommandBuffers();
    // This frame shows the reuse and also stays open for TearDown, which ends a frame of its own.
    m_Device->BeginMetalFrame(nullptr, nullptr);
    EXPECT_EQ(held, ring.BuffersMade());
    m_Device->SetRenderTargets(Setup(m_Color, nullptr));
}
} // namespace
