/*
 * Places each chunk's vertices and indices in device buffers, with one list of buffers for
 * vertices and one for indices. GrantChunk writes the chunk's record and tries the current buffer;
 * when the chunk does not fit after the offset, Allocate moves on, creates or sizes a buffer and
 * begins the write. An offset passes a chunk only when UnlockRecord ends it, so in shared buffers
 * one chunk must be released before the next is asked for. Draws take buffers and offsets from the
 * record, and ResetFrame takes both lists back to their first buffer.
 */
#include "Runtime/Graphics/GenericDynamicVBO.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
uint64_t RoundUpToPowerOfTwo(uint64_t value)
{
    // 0 and 1 both give 1, 5000 gives 8192 and an exact power stays as it is. The value may be at
    // most 2^63, the largest power 64 bits hold.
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
    // These values select the even, odd and frame-free record arrays. GrantChunk appends in place
    // only while an array has room, so some is set aside up front.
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
    // Without the mask a frame number with its top bit set would select the frame-free array.
    // Frame 7 empties the odd array and leaves the even one alone.
    GetRecordArray(frameNumber & 0x7FFFFFFFu).clear();
    GetRecordArray(DynamicVBOChunkHandle::kFrameFree).clear();
    for (BufferSet* set : {&m_Vertices, &m_Indices})
    {
        if (set->current != -1)
            set->current = 0;
        set->offset = 0;
        // current can be 0 with an empty list when creating the first buffer failed; the shortcut
        // fields then stay null and the next Allocate tries again.
        const bool named = set->current == 0 && !set->buffers.empty();
        set->currentBuffer = named ? set->buffers[0] : nullptr;
        set->currentSize = named ? set->sizes[0] : 0;
    }
}

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    // Tested before any growth: the invalid id would ask for 2^32 records.
    if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunk)
        return nullptr;
    dynamic_array<DynamicVBOChunk>& records = GetRecordArray(handle.frame);
    const size_t id = handle.chunkID;
    if (__builtin_expect(id >= records.size(), 0))
    {
        // An id this frame never granted names no record.
        if (!create)
            return nullptr;
        // Growing can move the records, so a record pointer from an earlier call must not be kept
        // across this one.
        if (id + 1 > records.capacity())
            records.reserve(std::max(records.capacity() * 2, id + 1));
        // Ids come in order: mostly one new record at the end.
        if (id == records.size())
            return &records.emplace_back();
        // Buffers reserve ids in blocks, so an id can lie past the end: with 64 records, id 70
        // resizes to 71 and leaves 64 to 69 unused.
        records.resize(id + 1);
    }
    return &records[id];
}

// Answers the new size, or 0 to leave the buffer alone. Modes 1 and 4 follow the need exactly,
// even downwards: 8192 with 5000 needed gives 5000. The others only grow: 4096 with 5000 needed
// gives 8192.
uint64_t GenericDynamicVBO::ComputeBufferSize(uint64_t size, uint64_t needed) const
{
    if (m_BufferMode == 1 || m_BufferMode == 4)
        return needed != size ? needed : 0;
    return size >= needed ? 0 : RoundUpToPowerOfTwo(needed);
}

void* GenericDynamicVBO::Allocate(BufferSet& set, bool indices, size_t bytes, DynamicVBOChunk* record)
{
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
        // A chunk starts on a multiple of its vertex stride, so that a draw can name its start as
        // a whole vertex: offset 100 with stride 24 becomes 120. The index offset is rounded by
        // the same stride.
        set.offset = RoundUpToStride(set.offset, record->stride);
        // A chunk that would end exactly at the buffer's end moves on too, the same bound as in
        // AllocateInCurrent.
        if (static_cast<size_t>(set.current) < set.sizes.size() &&
            uint64_t(set.offset) + bytes >= set.sizes[static_cast<size_t>(set.current)])
        {
            ++set.current;
            set.offset = 0;
        }
    }
    const size_t index = static_cast<size_t>(set.current);
    // Cleared until the buffer is ready, so that a failed creation leaves no old buffer for the
    // inline paths to use.
    set.currentBuffer = nullptr;
    set.currentSize = 0;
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
    // Shared buffers that hold the chunk already are the rule.
    const uint64_t newSize =
        m_BufferMode == 2 && set.sizes[index] >= needed ? 0 : ComputeBufferSize(set.sizes[index], needed);
    // In mode 2 this is reached only at offset 0, so no chunk of the current frame lies in the
    // buffer being resized.
    if (newSize != 0)
    {
        m_Device.UpdateBuffer(buffer, m_BufferMode, 1, static_cast<size_t>(newSize), nullptr, 0);
        set.sizes[index] = newSize;
    }
    set.currentBuffer = buffer;
    set.currentSize = set.sizes[index];
    if (set.sizes[index] < needed || uint64_t(set.offset) + bytes > set.sizes[index])
        return nullptr;
    (indices ? record->indexBuffer : record->vertexBuffer) = buffer;
    // The record already names the buffer, so if this answers null, RefuseChunk still ends the
    // write.
    return m_Device.BeginBufferWrite(buffer, set.offset, bytes);
}

void* GenericDynamicVBO::AllocateVertices(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Vertices, false, bytes, FindRecord(handle));
}

void* GenericDynamicVBO::AllocateIndices(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Indices, true, bytes, FindRecord(handle));
}

// Stores where the chunk starts, then moves the offsets by what was written, not by what was
// asked: room left over goes to the next chunk.
void GenericDynamicVBO::UnlockChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    if (DynamicVBOChunk* record = FindRecord(handle))
        UnlockRecord(*record, vertexCount, indexCount);
}

inline void* GenericDynamicVBO::AllocateInCurrent(BufferSet& set, bool indices, size_t bytes, DynamicVBOChunk* record)
{
    // Allocate's steps when the current shared buffer is sized and the chunk fits after
    // its offset: no new buffer, no resize, no move to the next one. A buffer's size is 0
    // or at least the minimum, so fitting after the offset is all there is to check.
    if (GfxBuffer* const buffer = set.currentBuffer)
    {
        const uint32_t offset = RoundUpToStride(set.offset, record->stride);
        if (uint64_t(offset) + bytes < set.currentSize)
        {
            // Stored only once the chunk fits; otherwise Allocate starts from the old offset.
            set.offset = offset;
            (indices ? record->indexBuffer : record->vertexBuffer) = buffer;
            return m_Device.BeginBufferWrite(buffer, offset, bytes);
        }
    }
    return Allocate(set, indices, bytes, record);
}

bool GenericDynamicVBO::GrantChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                   PrimitiveTopology topology, DynamicVBOChunkHandle* handle)
{
    handle->vertexData = nullptr;
    handle->indexData = nullptr;
    // A fresh handle names the record after the last one: appended in place while the
    // array has room, written once with what was asked.
    dynamic_array<DynamicVBOChunk>& records = GetRecordArray(handle->frame);
    const size_t id = handle->chunkID;
    DynamicVBOChunk* record;
    if (id == records.size() && id < records.capacity())
    {
        DynamicVBOChunk described;
        described.Describe(stride, topology, vertexCount, indexCount);
        record = &records.emplace_back(described);
    }
    else
    {
        // A handle used again in its frame overwrites its own record; an id past the end makes the
        // array grow.
        record = id < records.size() ? &records[id] : GetChunkRecord(*handle, true);
        if (record == nullptr)
        {
            SetLastChunkSucceeded(false);
            return false;
        }
        record->Describe(stride, topology, vertexCount, indexCount);
    }

    // In 64 bits, since 65536 vertices of 65536 bytes would wrap to 0 in 32 and pass as an empty
    // chunk.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * 2;
    bool success = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    // A part of zero bytes takes no buffer and its pointer stays null, which is no failure.
    if (vertexBytes != 0 && success)
    {
        handle->vertexData = AllocateInCurrent(m_Vertices, false, static_cast<size_t>(vertexBytes), record);
        success = handle->vertexData != nullptr;
    }
    if (indexBytes != 0 && success)
    {
        handle->indexData = AllocateInCurrent(m_Indices, true, static_cast<size_t>(indexBytes), record);
        success = handle->indexData != nullptr;
    }
    if (!success)
    {
        RefuseChunk(*record, handle);
        return false;
    }
    SetLastChunkSucceeded(true);
    return true;
}

void GenericDynamicVBO::RefuseChunk(DynamicVBOChunk& record, DynamicVBOChunkHandle* handle)
{
    // Zero counts leave both offsets in place, and vertices already begun are ended when only the
    // indices failed.
    UnlockRecord(record, 0, 0);
    handle->vertexData = nullptr;
    handle->indexData = nullptr;
    SetLastChunkSucceeded(false);
}

void GenericDynamicVBO::DrawWithDefaultStreams(GfxBuffer* indexBuffer, const VertexStreamSource& stream,
                                               const VertexChannelBindings& bindings, uint32_t channelMask,
                                               VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                               int32_t rangeCount)
{
    // The furthest vertex reached, counted from the buffer's start because the ranges are already
    // placed: base vertex 40 with 10 vertices gives 50. The default streams are set up for that
    // many.
    int64_t largest = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
        largest = std::max<int64_t>(largest, int64_t(ranges[i].firstVertex) + ranges[i].baseVertex + ranges[i].vertexCount);
    MeshBuffers buffers;
    buffers.streams[0] = stream;
    buffers.streamCount = 1;
    SetupDefaultStreams(m_Device, buffers, static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX)),
                        bindings.usedChannels, channelMask);
    m_Device.DrawBuffers(indexBuffer, buffers.streams, buffers.streamCount, ranges, rangeCount, declaration,
                         bindings);
}

void GenericDynamicVBO::DrawBuffers(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                    uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                    int32_t rangeCount, uint32_t stride)
{
    // DrawRecord rewrites the ranges in place to buffer positions, so the same array must not be
    // passed twice.
    if (const DynamicVBOChunk* record = FindRecord(handle))
        DrawRecord(*record, bindings, channelMask, declaration, ranges, rangeCount, stride);
}
