// The device's geometry: index and vertex buffers over pooled GL buffers, vertex
// declarations, the per-draw constants and the draw calls.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Keeps index and vertex data in GL buffers borrowed from a shared pool and turns draw requests
// into GL calls. Data arrives whole through UpdateBuffer or as a range between BeginBufferWrite
// and EndBufferWrite; both rely on EnsureStorage, which swaps out storage that is too small or
// still in use. DrawBuffers sets up vertex attributes, lets PrepareDrawConstants upload changed
// matrices, bind random-write targets and flush barriers, and then issues the draws. MarkBufferUse
// comes last, so that a later EnsureStorage can find the buffers in use and leave their contents
// alone.
constexpr int32_t kUsageGPUWritten = 3;
constexpr size_t kMaxBufferBytes = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// Feeds the draw statistics. Leftover vertices that complete no primitive are not counted, and the
// strips clamp at 0 so that a strip of one vertex does not count as minus one. An unknown topology
// counts as 0.
int32_t PrimitiveCount(int32_t topology, int32_t count)
{
    switch (topology)
    {
    case 0:
        return count / 3;
    case 1:
        return std::max(count - 2, 0);
    case 2:
        // A quad counts as two triangles, so 8 vertices give 4 and 7 vertices give 2.
        return (count / 4) * 2;
    case 3:
        return count / 2;
    case 4:
        return std::max(count - 1, 0);
    case 5:
        return count;
    default:
        return 0;
    }
}
} // namespace

// Vertex modes 0 to 3 are their own pool usage and anything else falls back to 1. Mode 3 gives
// kUsageGPUWritten, which the index variant below cannot return.
int32_t VertexBufferUsageForModeGLES(int32_t mode)
{
    return mode >= 0 && mode <= 3 ? mode : 1;
}

// Index usages sit directly after the vertex ones: modes 0, 1 and 2 give 4, 5 and 6. Any other
// mode, 3 included, gives 5, the same usage as mode 1.
int32_t IndexBufferUsageForModeGLES(int32_t mode)
{
    return mode >= 0 && mode <= 2 ? 4 + mode : 5;
}

void DrawBufferDataGLES::ReleaseDataBuffer()
{
    if (dataBuffer != nullptr)
        dataBuffer->Release();
    dataBuffer = nullptr;
}

// Leaves dataBuffer with room for n bytes that may be overwritten at once, or null when the pool
// has nothing to give, so callers test it afterwards. Contents are not carried over when the
// storage is replaced. An idle 4096-byte buffer is kept for a request of 1000 bytes but replaced
// for one of 5000.
void DrawBufferDataGLES::EnsureStorage(size_t n)
{
    const int32_t bytes = static_cast<int32_t>(std::min(n, kMaxBufferBytes));
    if (dataBuffer != nullptr)
    {
        if (dataBuffer->GetSize() < bytes || dataBuffer->IsInUse())
        {
            // Too small, or the GPU may still read it: the pool recycles it later.
            ReleaseDataBuffer();
        }
        else
        {
            if (usage == kUsageGPUWritten)
                dataBuffer->EnsureSize(bytes);
            return;
        }
    }
    dataBuffer = BufferPoolGLES::Get()->AcquireBuffer(bytes, usage, false);
    if (dataBuffer != nullptr && usage == kUsageGPUWritten)
        dataBuffer->EnsureSize(bytes);
}

// Copies a fixed kVertexLayoutBytes without a null check, so channels must point to a complete
// layout. The caller's array need not outlive the call.
VertexDeclarationGLES::VertexDeclarationGLES(const ChannelInfo* channels)
{
    std::memcpy(m_Layout, channels, kVertexLayoutBytes);
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const ChannelInfo* channels)
{
    return TALVO_NEW(VertexDeclarationGLES, kMemGfxDevice)(channels);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    TALVO_DELETE(declaration, kMemGfxDevice);
}

// ---- Buffers ----------------------------------------------------------------------------------

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    // The usage function is handed over as a pointer, so UpdateBuffer can translate modes without
    // knowing which kind of buffer it has. The 4 here, and the 0 for vertex buffers, are what the
    // two functions return for mode 0.
    IndexBufferGLES* buffer = TALVO_NEW(IndexBufferGLES, kMemGfxDevice)(&IndexBufferUsageForModeGLES, 4);
    RegisterBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexBufferGLES* buffer = TALVO_NEW(VertexBufferGLES, kMemGfxDevice)(&VertexBufferUsageForModeGLES, 0);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistering comes first, while the pointer still refers to a live object.
    UnregisterBuffer(buffer);
    TALVO_DELETE(buffer, kMemGfxDevice);
}

// Replaces the whole contents. The pool usage is derived from mode, while the usage argument is
// merely stored as the label. A size above the 32-bit limit is refused before anything in the
// record changes.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                                 uint32_t)
{
    DrawBufferDataGLES* d = GetDrawBufferDataGLES(buffer);
    if (d == nullptr || size > kMaxBufferBytes)
        return;
    d->label = usage;
    if (mode != d->mode)
    {
        d->mode = mode;
        d->usage = d->usageForMode(mode);
        // The current storage was acquired for the previous usage, so it goes back to the pool and
        // EnsureStorage acquires one of the new kind.
        d->ReleaseDataBuffer();
    }
    // The size is recorded even when it is 0. In that case the storage stays as it is, and a later
    // BeginBufferWrite with size 0 finds nothing left to write and returns null.
    d->size = size;
    if (size == 0)
        return;
    d->EnsureStorage(size);
    if (d->dataBuffer != nullptr)
        d->dataBuffer->Upload(0, static_cast<int32_t>(size), data);
}

// Opens a range for writing and returns where to write, or null on failure. One write can be open
// at a time, and EndBufferWrite has to close it. The failing paths leave writeOpen false, so an
// EndBufferWrite after a null result does nothing.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    DrawBufferDataGLES* d = GetDrawBufferDataGLES(buffer);
    if (d == nullptr || d->writeOpen)
        return nullptr;
    // Size 0 asks for the rest of the buffer: with 100 bytes and offset 40 it becomes 60, and with
    // offset 100 it stays 0 and is refused below. In that check the offset is tested before the
    // subtraction, which would otherwise wrap around.
    if (size == 0)
        size = offset < d->size ? d->size - offset : 0;
    // The write must stay within what the GL layer can address.
    if (size == 0 || offset > kMaxBufferBytes || size > kMaxBufferBytes - offset)
        return nullptr;
    d->mapped = GetGraphicsCaps().gles.hasMapBufferRange != 0;
    void* pointer = nullptr;
    if (d->mapped)
    {
        // The unsynchronized flag tells the driver not to wait for the GPU, so avoiding ranges
        // still being read is up to this code and its caller. With explicit flushing, written
        // bytes must be flushed before the unmap, which EndBufferWrite does.
        uint32_t access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        if (d->mode == 1)
        {
            // Mode 1 discards the old contents on each write. EnsureStorage has already supplied a
            // buffer that is not in use, so mapping without synchronization cannot disturb a
            // running draw.
            d->EnsureStorage(offset + size);
            access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        }
        else if (d->mode == 2)
        {
            // Mode 2 fills a buffer piece by piece. A write at offset 0 starts over and may switch
            // storage, while later offsets stay in the same storage so that the earlier pieces
            // survive. The caller must not write again to a range that submitted draws still read.
            if (offset == 0 || d->dataBuffer == nullptr)
                d->EnsureStorage(std::max(d->size, offset + size));
        }
        else
        {
            d->mapped = false;
            return nullptr;
        }
        // A mode 2 write at a later offset does not grow the storage, so a range running past its
        // end is turned away here.
        if (d->dataBuffer == nullptr || static_cast<size_t>(d->dataBuffer->GetSize()) < offset + size)
        {
            d->mapped = false;
            return nullptr;
        }
        pointer = d->dataBuffer->Map(static_cast<int32_t>(offset), static_cast<int32_t>(size), access);
        if (pointer == nullptr)
        {
            d->mapped = false;
            return nullptr;
        }
    }
    else
    {
        // The CPU copy holds the whole buffer and never less than the write.
        d->staging.resize(std::max({d->staging.size(), d->size, offset + size}));
        pointer = d->staging.data() + offset;
    }
    // The range is remembered because EndBufferWrite receives just a byte count. It needs the
    // offset to place the upload and the size to clamp that count.
    d->writeOpen = true;
    d->writeOffset = offset;
    d->writeSize = size;
    return pointer;
}

// Closes the write opened by BeginBufferWrite. A count above the opened size is clamped, and with
// 0 bytes nothing is uploaded or flushed, but a mapped buffer is still unmapped.
void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    DrawBufferDataGLES* d = GetDrawBufferDataGLES(buffer);
    if (d == nullptr || !d->writeOpen)
        return;
    d->writeOpen = false;
    bytesWritten = std::min(bytesWritten, d->writeSize);
    if (d->mapped)
    {
        if (bytesWritten > 0)
            d->dataBuffer->FlushMapped(0, static_cast<int32_t>(bytesWritten));
        d->dataBuffer->Unmap();
        d->mapped = false;
        return;
    }
    if (bytesWritten > 0)
    {
        d->EnsureStorage(d->writeOffset + bytesWritten);
        if (d->dataBuffer != nullptr)
            d->dataBuffer->Upload(static_cast<int32_t>(d->writeOffset), static_cast<int32_t>(bytesWritten),
                                  d->staging.data() + d->writeOffset);
    }
    if (d->mode == 0)
    {
        // Static data is written once: keep no copy of it.
        std::vector<uint8_t>().swap(d->staging);
    }
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const ChannelInfo* channels)
{
    // Null is filtered out here because the declaration's constructor copies from the pointer
    // unconditionally.
    return channels != nullptr ? m_VertexDeclarations.GetVertexDeclaration(channels) : nullptr;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // Each chunk takes a buffer of its own, sized to the chunk (the driver orphans it).
    return new GenericDynamicVBO(*this, 1, 0, 0);
}

// ---- Draws ------------------------------------------------------------------------------------

VertexStreamGLES GfxDeviceGLES::DefaultStream(void* user, int32_t kind, int32_t vertexCount)
{
    GfxDeviceGLES& device = *static_cast<GfxDeviceGLES*>(user);
    int32_t stride = 0;
    VertexBuffer* buffer = device.GetDefaultVertexBuffer(kind, vertexCount, stride);
    const DrawBufferDataGLES* d = GetDrawBufferDataGLES(buffer);
    VertexStreamGLES stream;
    if (d != nullptr && d->dataBuffer != nullptr)
    {
        stream.buffer = d->dataBuffer->GetName();
        stream.stride = stride;
    }
    return stream;
}

void GfxDeviceGLES::PrepareDrawConstants()
{
    GetActiveFramebufferState().PrepareForDraw();
    // The mask is copied before its bits are cleared, since the cases below still ask what
    // changed. Bit 1 covers the world matrix, bit 2 the view and bit 4 the projection: a mask of 2
    // updates the model-view matrices but skips object to world, and a mask of 4 updates
    // model-view-projection alone.
    const uint32_t dirty = m_State.matrixDirty;
    if ((dirty & 3) != 0)
        MultiplyMatrices4x4(GetViewMatrix(), m_State.worldMatrix, m_State.worldViewMatrix);
    m_State.matrixDirty &= ~3u;

    const BuiltinMatrixParamBindings* bindings = GetBuiltinMatrixBindings(kShaderVertex);
    if (bindings != nullptr && (dirty & 7) != 0)
    {
        const Matrix4x4f& worldView = m_State.worldViewMatrix;
        for (int32_t index = 0; index < kBuiltinInstanceMatrixParamCount; ++index)
        {
            const BuiltinMatrixParamBinding& binding = bindings->bindings[index];
            if (binding.location < 0)
                continue;
            Matrix4x4f value;
            switch (index)
            {
            case 0: // model-view-projection
                MultiplyMatrices4x4(m_State.projectionMatrix, worldView, value);
                break;
            case 1: // model-view
                if ((dirty & 3) == 0)
                    continue;
                value = worldView;
                break;
            case 2: // object to world
                if ((dirty & 1) == 0)
                    continue;
                value = m_State.worldMatrix;
                break;
            case 3: // world to object
                if ((dirty & 1) == 0)
                    continue;
                m_State.worldMatrix.InvertGeneral3D(value);
                break;
            case 4: // transposed model-view
                if ((dirty & 3) == 0)
                    continue;
                value = worldView;
                value.Transpose();
                break;
            default: // inverse transposed model-view
                if ((dirty & 3) == 0)
                    continue;
                worldView.InvertGeneral3D(value);
                value.Transpose();
                break;
            }
            if (binding.constantBuffer == 0)
            {
                m_Functions->glUniformMatrix4fv(binding.location, 1, GL_FALSE, value.GetPtr());
                continue;
            }
            // The constant buffer is packed into one integer, name index in the low 16 bits and
            // size in the high 16: 0x00400005 means name 5 and 64 bytes. Shifting as unsigned
            // keeps a size of 0x8000 or more from turning negative. For such a binding, location
            // is the position inside the buffer.
            const int32_t nameIndex = binding.constantBuffer & 0xFFFF;
            const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(binding.constantBuffer) >> 16);
            const int32_t entry = m_UniformBuffers.Find(nameIndex, -1, size);
            if (entry >= 0)
                m_UniformBuffers.SetData(entry, binding.location, value.GetPtr(), sizeof(Matrix4x4f));
        }
    }
    // The order matters. The matrices have been stored before the uniform buffers are updated, and
    // binding the random-write targets can mark further barriers as pending, so the flush has to
    // come last.
    m_UniformBuffers.Update();
    BindRandomWriteTargets();
    FlushPendingBarriers();
}

void GfxDeviceGLES::MarkBufferUse(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount)
{
    if (DrawBufferDataGLES* d = GetDrawBufferDataGLES(indexBuffer); d != nullptr && d->dataBuffer != nullptr)
        d->dataBuffer->RecordRender();
    m_UniformBuffers.RecordRender();
    for (int32_t i = 0; i < streamCount; ++i)
    {
        DrawBufferDataGLES* d = GetDrawBufferDataGLES(streams[i].buffer);
        if (d != nullptr && d->dataBuffer != nullptr)
            d->dataBuffer->RecordRender();
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                const VertexChannelBindings& bindings)
{
    if (declaration == nullptr || (ranges == nullptr && rangeCount > 0) || rangeCount < 0 || streamCount < 0 ||
        (streams == nullptr && streamCount > 0))
        return;
    FunctionTableGLES& gl = *m_Functions;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ChannelInfo* channels = static_cast<VertexDeclarationGLES*>(declaration)->GetChannels();

    std::vector<VertexStreamGLES> glStreams(static_cast<size_t>(streamCount));
    for (int32_t i = 0; i < streamCount; ++i)
    {
        const DrawBufferDataGLES* d = GetDrawBufferDataGLES(streams[i].buffer);
        glStreams[i].buffer = d != nullptr && d->dataBuffer != nullptr ? d->dataBuffer->GetName() : 0;
        glStreams[i].stride = streams[i].stride;
    }
    // The largest range sets the vertex count, so one attribute setup is enough for all of them.
    int32_t maxVertexCount = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
        maxVertexCount = std::max(maxVertexCount, ranges[i].vertexCount);
    const DefaultVertexStreamGLES defaultStream{&GfxDeviceGLES::DefaultStream, this};
    const bool baseVertexDraws = caps.gles.hasDrawBaseVertex != 0;
    // With base-vertex draws one setup at vertex 0 serves all ranges. Otherwise the loop sets the
    // attributes up again whenever the base vertex changes: bases 0, 0 and 100 take two setups.
    if (baseVertexDraws)
        gl.SetupVertexAttributes(bindings, channels, glStreams.data(), 0, streamCount, maxVertexCount, defaultStream);
    PrepareDrawConstants();

    const DrawBufferDataGLES* index = GetDrawBufferDataGLES(indexBuffer);
    int32_t lastBaseVertex = -1;
    GfxDeviceStats::DrawStats& stats = m_Stats.GetWritableCounters().draws;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int32_t baseVertex = range.baseVertex;
        if (!baseVertexDraws)
        {
            if (range.baseVertex != lastBaseVertex)
            {
                gl.SetupVertexAttributes(bindings, channels, glStreams.data(), range.baseVertex, streamCount,
                                         maxVertexCount, defaultStream);
                lastBaseVertex = range.baseVertex;
            }
            // The base vertex is already part of the attribute setup, so passing it to the draw as
            // well would apply it twice.
            baseVertex = 0;
        }
        const int32_t topology = static_cast<int32_t>(range.topology);
        const bool drawable = ConstantEnumTablesGLES::GetTopology(topology) != kInvalidGLEnum;
        // A geometry stage that expects other primitives still draws (the driver decides
        // what it makes of them); said once per run.
        if (m_CurrentProgram != nullptr && m_CurrentProgram->HasStage(kGlslShaderGeometry) &&
            m_CurrentProgram->GetGeometryInputTopology() != topology)
        {
            static bool s_TopologyWarned = false;
            if (!s_TopologyWarned)
                ErrorString("The given primitive topology does not match with the topology expected by the geometry shader");
            s_TopologyWarned = true;
        }
        const bool points = topology == 5 && caps.gles.isDesktopOrES3Again;
        if (points)
            gl.Enable(kGLCapProgramPointSize);
        // Wireframe without a polygon mode: the triangles' edges as lines.
        const bool drawnAsEdges = m_State.wireframe && topology == kPrimitiveTriangles &&
                                  !caps.gles.hasPolygonMode && DrawTriangleEdges(indexBuffer, range, baseVertex);
        if (!drawnAsEdges && index != nullptr)
        {
            gl.BindElementArrayBuffer(index->dataBuffer != nullptr ? index->dataBuffer->GetName() : 0);
            if (drawable)
                gl.DrawElements(topology, static_cast<uint32_t>(range.firstIndexByte), range.indexCount, baseVertex,
                                range.passThrough);
        }
        else if (!drawnAsEdges && drawable)
        {
            gl.DrawArrays(topology, range.firstVertex, range.vertexCount, range.passThrough);
        }
        if (points)
            gl.Disable(kGLCapProgramPointSize);
        const int32_t primitives = PrimitiveCount(topology, index != nullptr ? range.indexCount : range.vertexCount);
        stats.calls += 1;
        stats.primitives += primitives;
        stats.fifth += primitives;
        stats.vertices += range.vertexCount;
        // A call counts as one batch however many ranges it has: three ranges add 3 to calls and 1
        // to batches.
        if (i == 0)
            stats.batches += 1;
    }
    MarkBufferUse(indexBuffer, streams, streamCount);
}

// Returns true when the range needs no further draw, which includes fewer than three vertices, and
// false when the caller should draw it filled. Index data is read back as 16-bit values, and the
// base vertex is left for the draw call to add.
bool GfxDeviceGLES::DrawTriangleEdges(GfxBuffer* indexBuffer, const DrawBuffersRange& range, int32_t baseVertex)
{
    const int32_t count = indexBuffer != nullptr ? range.indexCount : range.vertexCount;
    if (count < 3)
        return true;
    // Corners beyond the last full triangle are dropped: 10 indices give 3 triangles and 9
    // corners.
    const int32_t triangles = count / 3;
    std::vector<uint16_t> corners(static_cast<size_t>(triangles) * 3);
    if (indexBuffer != nullptr)
    {
        DrawBufferDataGLES* d = GetDrawBufferDataGLES(indexBuffer);
        const size_t bytes = corners.size() * sizeof(uint16_t);
        if (d == nullptr || d->dataBuffer == nullptr || range.firstIndexByte < 0 ||
            static_cast<size_t>(range.firstIndexByte) + bytes > static_cast<size_t>(d->dataBuffer->GetSize()) ||
            !GetGraphicsCaps().gles.hasMapBufferRange)
            return false;
        const void* mapped =
            d->dataBuffer->Map(static_cast<int32_t>(range.firstIndexByte), static_cast<int32_t>(bytes), GL_MAP_READ_BIT);
        if (mapped == nullptr)
            return false;
        std::memcpy(corners.data(), mapped, bytes);
        d->dataBuffer->Unmap();
    }
    else
    {
        // Unindexed vertices past what 16-bit indices reach keep their filled draw.
        if (range.firstVertex < 0 || range.firstVertex + count - 1 > 0xFFFF)
            return false;
        for (size_t i = 0; i < corners.size(); ++i)
            corners[i] = static_cast<uint16_t>(range.firstVertex + static_cast<int32_t>(i));
    }
    std::vector<uint16_t> lines;
    lines.reserve(corners.size() * 2);
    for (size_t t = 0; t + 2 < corners.size(); t += 3)
    {
        const uint16_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
        // Three corners become three lines, so corners 4, 5, 6 turn into 4 5, 5 6, 6 4. An edge
        // shared by two triangles is drawn twice.
        lines.insert(lines.end(), {a, b, b, c, c, a});
    }
    const int32_t bytes = static_cast<int32_t>(lines.size() * sizeof(uint16_t));
    DataBufferGLES* buffer = BufferPoolGLES::Get()->AcquireBuffer(bytes, 6, false);
    if (buffer == nullptr)
        return false;
    buffer->Upload(0, bytes, lines.data());
    FunctionTableGLES& gl = *m_Functions;
    gl.BindElementArrayBuffer(buffer->GetName());
    gl.DrawElements(kPrimitiveLines, 0, static_cast<int32_t>(lines.size()), baseVertex, range.passThrough);
    buffer->RecordRender();
    // The buffer is needed for this draw alone. Its use is recorded before the release, so the
    // pool can tell that the GPU may still read it.
    buffer->Release();
    return true;
}

void GfxDeviceGLES::DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount)
{
    PrepareDrawConstants();
    if (ConstantEnumTablesGLES::GetTopology(topology) == kInvalidGLEnum)
        return;
    m_Functions->DrawArrays(topology, 0, vertexCount, instanceCount);
}

GPUSkinPoseBuffer GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    // Skinning poses here depend on transform feedback. Without it the handle is null, which the
    // update and skinning calls below accept and ignore.
    if (!GetGraphicsCaps().hasTransformFeedback)
        return nullptr;
    return TALVO_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer)
{
    TALVO_DELETE(static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count)
{
    if (buffer != nullptr)
        m_Skinning.UpdateSkinPoseBuffer(*static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), matrices, count);
}

void GfxDeviceGLES::SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer)
{
    if (poseBuffer != nullptr)
        m_Skinning.SkinMeshOnGPU(info, *static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer));
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DrawBufferDataGLES* d = GetDrawBufferDataGLES(buffer);
    if (!GetGraphicsCaps().gles.hasDebugLabel || d == nullptr || d->dataBuffer == nullptr || name == nullptr)
        return;
    // The label belongs to the GL buffer held at this moment. When EnsureStorage later switches to
    // another one, the label does not move along.
    m_Functions->ObjectLabel(kGLObjectBuffer, d->dataBuffer->GetName(), FunctionTableGLES::kZeroTerminatedLabel, name);
}
