/*
 * Stages dynamic vertex and index chunks in memory and sends them through the command stream, or
 * passes each operation to the real device's buffer while the client is not serializing. GetChunk
 * sizes the staging arrays and hands out pointers into them, ReleaseChunk sends the filled part
 * and frees them, and DrawChunk then sends a draw naming the chunk by its handle. The requested
 * and last counts link these steps, so one chunk is open at a time.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/GfxDevice.h"

const char* const kDynamicChunkOverlongError =
    "GfxDevice: a dynamic chunk released with %u vertices and %u indices, more than the %u and %u asked for";

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_VertexStaging(kMemTempAlloc), m_IndexStaging(kMemTempAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() = default;

// Null when the client has no real device; callers test the result before using it.
DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

// Emptying the index array also matters as state: ReleaseChunk takes a non-empty one to mean that
// indices were asked for.
void ThreadedDynamicVBO::FreeStaging()
{
    m_VertexStaging.clear();
    m_VertexStaging.shrink_to_fit();
    m_IndexStaging.clear();
    m_IndexStaging.shrink_to_fit();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                  PrimitiveTopology topology, DynamicVBOChunkHandle* handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr && real->GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    // Stride and topology are kept because ReleaseChunk is not given them, yet its record needs
    // both.
    m_Stride = stride;
    m_Topology = static_cast<uint32_t>(topology);
    *handle = NewChunkHandle();
    bool result = true;
    m_RequestedVertices = vertexCount;
    m_RequestedIndices = indexCount;
    if (vertexCount != 0)
    {
        m_VertexStaging.resize_uninitialized(static_cast<size_t>(stride) * vertexCount);
        handle->vertexData = m_VertexStaging.data();
        result = result && handle->vertexData != nullptr;
    }
    if (indexCount != 0)
    {
        // Elements are 16 bits wide, so 150 indices take 300 bytes, the size ReleaseChunk streams
        // as indexCount * 2.
        m_IndexStaging.resize_uninitialized(indexCount);
        handle->indexData = m_IndexStaging.data();
        result = result && handle->indexData != nullptr;
    }
    m_ChunkReady = result;
    return result;
}

void ThreadedDynamicVBO::ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, vertexCount, indexCount);
        return;
    }
    // A release beyond what was asked would read past the staging memory.
    if (vertexCount > m_RequestedVertices || indexCount > m_RequestedIndices)
    {
        ErrorString(FormatString(kDynamicChunkOverlongError, vertexCount, indexCount, m_RequestedVertices,
                                 m_RequestedIndices));
        // The counts are cut rather than the chunk refused: with 100 vertices asked for and 120
        // released, the error is logged and 100 travel.
        vertexCount = std::min(vertexCount, m_RequestedVertices);
        indexCount = std::min(indexCount, m_RequestedIndices);
    }
    m_LastVertexCount = vertexCount;
    m_LastIndexCount = indexCount;
    m_ChunkReady = false;
    // Skips a chunk without vertices, and one that asked for indices but filled none. Asked for
    // 100 vertices and 150 indices, a release of 100 and 0 sends nothing; asked for no indices,
    // the same release is sent. This has to be decided before FreeStaging empties the array.
    const bool send = vertexCount != 0 && !(indexCount == 0 && !m_IndexStaging.empty());
    if (send)
    {
        ThreadedDynamicVBOChunkRecord record{m_Stride, vertexCount, indexCount, m_Topology, handle};
        // The pointers lead into staging memory freed below, so they are cleared in the travelling
        // copy; the rest of the handle still names the chunk.
        record.handle.vertexData = nullptr;
        record.handle.indexData = nullptr;
        GfxCommandWriter w(m_Client.GetCommandBuffer());
        w.Command(kCmdDynamicVBOChunk);
        w.Record(&record, sizeof(record), true);
        w.Stream(m_VertexStaging.data(), m_Stride * vertexCount);
        // The index stream is present only when the record's indexCount is not zero, so the reader
        // must decide by that field.
        if (indexCount != 0)
            w.Stream(m_IndexStaging.data(), indexCount * 2u);
        w.Publish();
    }
    // The memory goes at once, so Stream must be finished with it when it returns. With the
    // requests back at zero, a second release without a new GetChunk is cut to nothing.
    FreeStaging();
    m_RequestedVertices = 0;
    m_RequestedIndices = 0;
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                   uint32_t channelMask, VertexDeclaration* declaration,
                                   const DynamicVBOChunkRange* ranges, int32_t rangeCount)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
        {
            // The real device needs the object in the proxy's slot. The cast gives null for a
            // declaration that is no proxy, which is then passed on as it is.
            ThreadedVertexDeclaration* proxy = dynamic_cast<ThreadedVertexDeclaration*>(declaration);
            real->DrawChunk(handle, bindings, channelMask, proxy != nullptr ? proxy->realDeclaration : declaration,
                            ranges, rangeCount);
        }
        return;
    }
    // Runs ahead of the emptiness test, so it happens even when the draw is then skipped.
    m_Client.PrepareDrawConstants();
    const bool withRanges = ranges != nullptr && rangeCount > 0;
    if (withRanges ? ranges[0].vertexCount == 0 : m_LastVertexCount == 0)
        return;
    ThreadedDynamicVBODrawRecord record{};
    record.bindings = bindings;
    record.channelMask = channelMask;
    // The proxy's address travels, not its real declaration: that slot is filled by the replay and
    // may still be null on this thread.
    record.declaration = reinterpret_cast<uintptr_t>(declaration);
    record.handle = handle;
    record.handle.vertexData = nullptr;
    record.handle.indexData = nullptr;
    // Zero tells the reader that no range record follows, so this and the write below must use the
    // same condition.
    record.rangeCount = withRanges ? static_cast<uint32_t>(rangeCount) : 0u;
    GfxCommandWriter w(m_Client.GetCommandBuffer());
    w.Command(kCmdDynamicVBODraw);
    w.Record(&record, sizeof(record), true);
    if (withRanges)
        w.Record(ranges, static_cast<uint32_t>(rangeCount) * sizeof(DynamicVBOChunkRange));
    w.Publish();
}
