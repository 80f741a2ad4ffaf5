#include "Runtime/Graphics/GenericDynamicVBO.h"

#include <algorithm>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
uint64_t RoundUpToPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int32_t bufferMode, uint32_t minVertexBufferSize,
                                     uint32_t minIndexBufferSize)
    : m_Device(device), m_BufferMode(bufferMode), m_MinVertexBufferSize(minVertexBufferSize),
      m_MinIndexBufferSize(minIndexBufferSize)
{
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
    for (uint32_t frame : {0u, 1u, DynamicVBOChunkHandle::kFrameFree})
        GetRecordArray(frame).reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (BufferSet* set : {&m_Vertices, &m_Indices})
    {
        for (GfxBuffer* buffer : set->buffers)
            m_Device.DeleteBuffer(buffer);
        set->buffers.clear_dealloc();
    }
    for (uint32_t frame : {0u, 1u, DynamicVBOChunkHandle::kFrameFree})
        GetRecordArray(frame).clear();
}

void GenericDynamicVBO::ResetFrame(uint32_t frameNumber)
{
    ResetPlainChunkCounter();
    GetRecordArray(frameNumber & 0x7FFFFFFFu).clear();
    GetRecordArray(DynamicVBOChunkHandle::kFrameFree).clear();
    for (BufferSet* set : {&m_Vertices, &m_Indices})
    {
        if (set->current != -1)
            set->current = 0;
        set->offset = 0;
    }
}

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunk)
        return nullptr;
    dynamic_array<DynamicVBOChunk>& records = GetRecordArray(handle.frame);
    const size_t id = handle.chunkID;
    if (id >= records.size())
    {
        // An id this frame never granted names no record.
        if (!create)
            return nullptr;
        if (id + 1 > records.capacity())
            records.reserve(std::max(records.capacity() * 2, id + 1));
        records.resize(id + 1);
    }
    return &records[id];
}

uint64_t GenericDynamicVBO::ComputeBufferSize(uint64_t size, uint64_t needed) const
{
    if (m_BufferMode == 1 || m_BufferMode == 4)
        return needed != size ? needed : 0;
    return size >= needed ? 0 : RoundUpToPowerOfTwo(needed);
}

void* GenericDynamicVBO::Allocate(BufferSet& set, bool indices, size_t bytes, const DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return nullptr;
    if (m_BufferMode != 2)
    {
        ++set.current;
        set.offset = 0;
    }
    else if (set.current == -1)
    {
        set.current = 0;
    }
    else
    {
        if (record->stride != 0)
            set.offset = static_cast<uint32_t>((uint64_t(set.offset) + record->stride - 1) / record->stride *
                                               record->stride);
        if (static_cast<size_t>(set.current) < set.sizes.size() &&
            uint64_t(set.offset) + bytes >= set.sizes[static_cast<size_t>(set.current)])
        {
            ++set.current;
            set.offset = 0;
        }
    }
    const size_t index = static_cast<size_t>(set.current);
    while (index >= set.buffers.size())
    {
        GfxBuffer* buffer = indices ? static_cast<GfxBuffer*>(m_Device.CreateIndexBuffer())
                                    : static_cast<GfxBuffer*>(m_Device.CreateVertexBuffer());
        if (buffer == nullptr)
            return nullptr;
        set.buffers.push_back(buffer);
        set.sizes.push_back(0);
    }
    GfxBuffer* buffer = set.buffers[index];
    const uint64_t needed = std::max<uint64_t>(bytes, indices ? m_MinIndexBufferSize : m_MinVertexBufferSize);
    const uint64_t newSize = ComputeBufferSize(set.sizes[index], needed);
    if (newSize != 0)
    {
        m_Device.UpdateBuffer(buffer, m_BufferMode, 1, static_cast<size_t>(newSize), nullptr, 0);
        set.sizes[index] = newSize;
    }
    if (set.sizes[index] < needed || uint64_t(set.offset) + bytes > set.sizes[index])
        return nullptr;
    (indices ? record->indexBuffer : record->vertexBuffer) = buffer;
    return m_Device.BeginBufferWrite(buffer, set.offset, bytes);
}

void* GenericDynamicVBO::AllocateVertices(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Vertices, false, bytes, handle);
}

void* GenericDynamicVBO::AllocateIndices(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Indices, true, bytes, handle);
}

void GenericDynamicVBO::UnlockChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return;
    const uint32_t vertexBytes = record->stride * vertexCount;
    record->vertexByteOffset = m_Vertices.offset;
    m_Vertices.offset += vertexBytes;
    record->indexByteOffset = m_Indices.offset;
    m_Indices.offset += indexCount * 2;
    if (record->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(record->vertexBuffer, vertexBytes);
    if (record->indexBuffer != nullptr)
        m_Device.EndBufferWrite(record->indexBuffer, size_t(indexCount) * 2);
}

void GenericDynamicVBO::DrawBuffers(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                    uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                    int32_t rangeCount, uint32_t stride)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr || record->vertexBuffer == nullptr)
        return;
    MeshBuffers buffers;
    buffers.streams[0] = VertexStreamSource{record->vertexBuffer, static_cast<int32_t>(stride)};
    buffers.streamCount = 1;
    int64_t largest = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (record->indexBuffer != nullptr)
        {
            range.firstIndexByte += static_cast<int32_t>(record->indexByteOffset);
            range.baseVertex = stride != 0 ? static_cast<int32_t>((uint64_t(stride) - 1 + record->vertexByteOffset +
                                                                   uint32_t(range.baseVertex)) / stride)
                                           : 0;
        }
        else
        {
            range.firstVertex = stride != 0 ? static_cast<int32_t>((uint64_t(stride) - 1 + record->vertexByteOffset +
                                                                    uint32_t(range.firstVertex)) / stride)
                                            : 0;
        }
        largest = std::max<int64_t>(largest, int64_t(range.firstVertex) + range.baseVertex + range.vertexCount);
    }
    SetupDefaultStreams(m_Device, buffers, static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX)),
                        bindings.usedChannels, channelMask);
    m_Device.DrawBuffers(record->indexBuffer, buffers.streams, buffers.streamCount, ranges, rangeCount, declaration,
                         bindings);
}
