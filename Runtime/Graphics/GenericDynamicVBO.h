#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/VertexData.h"

class VertexDeclaration;

// The dynamic vertex buffer over the device's own vertex and index buffers. In mode 2
// chunks are packed one after another into shared buffers that only grow (to powers of
// two, never below the minimum sizes) and are reused from their start every frame; in
// any other mode each chunk takes the next buffer of its own, sized to the chunk.
class GenericDynamicVBO final : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, int32_t bufferMode, uint32_t minVertexBufferSize,
                      uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    void ResetFrame(uint32_t frameNumber) override;
    // The protocol of the base, on a path of their own for shared buffers (mode 2) and
    // chunks that are not emulated quads, the chunks of almost every frame: the chunk's
    // record is found once per call, not once per step of it. Anything else takes the
    // base's path. Inline below: the common chunk (a new record that fits in both current
    // buffers) costs a caller holding this class no call of the protocol, and a stride it
    // knows divides as a constant.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, PrimitiveTopology topology,
                  DynamicVBOChunkHandle* handle) override;
    void ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int32_t rangeCount) override;

    int32_t GetBufferMode() const { return m_BufferMode; }
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }

protected:
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    void* AllocateVertices(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndices(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawBuffers(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings, uint32_t channelMask,
                     VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount,
                     uint32_t stride) override;
    void UnlockChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    // Division by a vertex stride without a divide instruction (three of them a chunk
    // were a good part of its cost): the reciprocal is kept for the last stride asked
    // for, and quotient and remainder of 32-bit values come from two multiplications.
    // Exact for every 32-bit value and stride.
    class StrideDivider
    {
    public:
        void Use(uint32_t stride)
        {
            if (stride != m_Stride)
            {
                m_Stride = stride;
                m_Reciprocal = stride > 1 ? UINT64_MAX / stride + 1 : 0;
            }
        }
        // Stride 1 has no 64-bit reciprocal; the value is its own quotient.
        uint32_t Quotient(uint32_t value) const
        {
            return m_Stride == 1 ? value
                                 : static_cast<uint32_t>((static_cast<unsigned __int128>(m_Reciprocal) * value) >> 64);
        }
        uint32_t Remainder(uint32_t value) const
        {
            const uint64_t fraction = m_Reciprocal * value;
            return static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * m_Stride) >> 64);
        }

    private:
        uint32_t m_Stride = 1;
        uint64_t m_Reciprocal = 0;
    };

    struct BufferSet
    {
        dynamic_array<GfxBuffer*> buffers{kMemDefault};
        dynamic_array<uint64_t> sizes = dynamic_array<uint64_t>(kMemDefault); // what each buffer was last sized to
        uint32_t offset = 0;
        int64_t current = -1;
        // The current buffer and its size while current names a buffer of the list (else
        // null): what almost every chunk needs, without the lists.
        GfxBuffer* currentBuffer = nullptr;
        uint64_t currentSize = 0;
    };
    void* Allocate(BufferSet& set, bool indices, size_t bytes, DynamicVBOChunk* record);
    // GetChunk's steps after the handle has its id, for any chunk the inline path does not
    // take: a record that is not the next one, a buffer to change or grow.
    bool GrantChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, PrimitiveTopology topology,
                    DynamicVBOChunkHandle* handle);
    // A chunk the device gave no memory for: what was begun is ended with nothing written.
    void RefuseChunk(DynamicVBOChunk& record, DynamicVBOChunkHandle* handle);
    // Where a chunk of bytes starts in the current shared buffer of set, for a stride above
    // 0: its offset up to the stride, with the number of strides that is (for vertices what
    // a whole-chunk draw needs, so it divides nothing). UINT64_MAX when there is no current
    // buffer, the chunk does not fit or the offset rounded up would leave 32 bits (which
    // the general path cuts).
    uint64_t StridesInCurrent(const BufferSet& set, size_t bytes, uint32_t stride, uint32_t* strides)
    {
        if (set.currentBuffer == nullptr)
            return UINT64_MAX;
        const uint64_t last = uint64_t(set.offset) + stride - 1;
        if (last > UINT32_MAX)
            return UINT64_MAX;
        uint32_t count;
        if (__builtin_constant_p(stride))
            count = static_cast<uint32_t>(last) / stride;
        else
        {
            m_StrideDivider.Use(stride);
            count = m_StrideDivider.Quotient(static_cast<uint32_t>(last));
        }
        const uint64_t offset = uint64_t(count) * stride;
        *strides = count;
        return offset + bytes < set.currentSize ? offset : UINT64_MAX;
    }
    // Allocate for the rule in mode 2: a shared buffer that holds the chunk after what it
    // holds.
    void* AllocateInCurrent(BufferSet& set, bool indices, size_t bytes, DynamicVBOChunk* record);
    void UnlockRecord(DynamicVBOChunk& record, uint32_t vertexCount, uint32_t indexCount)
    {
        const uint32_t vertexBytes = record.stride * vertexCount;
        record.vertexByteOffset = m_Vertices.offset;
        m_Vertices.offset += vertexBytes;
        record.indexByteOffset = m_Indices.offset;
        m_Indices.offset += indexCount * 2;
        if (record.vertexBuffer != nullptr)
            m_Device.EndBufferWrite(record.vertexBuffer, vertexBytes);
        if (record.indexBuffer != nullptr)
            m_Device.EndBufferWrite(record.indexBuffer, size_t(indexCount) * 2);
    }
    void DrawRecord(const DynamicVBOChunk& record, const VertexChannelBindings& bindings, uint32_t channelMask,
                    VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t stride);
    // The device's draw of a record's ranges, already at its offsets.
    void DrawPlaced(const DynamicVBOChunk& record, const VertexChannelBindings& bindings, uint32_t channelMask,
                    VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t stride);
    // The draw of a chunk whose shader reads channels it lacks, with default streams for
    // them: kept out of the common draw, whose frame it would widen.
    __attribute__((noinline)) void DrawWithDefaultStreams(GfxBuffer* indexBuffer, const VertexStreamSource& stream,
                                                          const VertexChannelBindings& bindings, uint32_t channelMask,
                                                          VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                                          int32_t rangeCount);
    // A hint for the line `ahead` bytes after `place`: nothing is read or written there, so
    // a place past a buffer's end is never touched (the address is computed as a number).
    static void PrefetchForWrite(const void* place, uint64_t ahead)
    {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(place) + ahead), 1, 3);
    }
    DynamicVBOChunk* FindRecord(const DynamicVBOChunkHandle& handle)
    {
        // The invalid id is beyond any array: its 2^32 records would not fit in memory.
        static_assert(DynamicVBOChunkHandle::kInvalidChunk == UINT32_MAX, "the bound excludes the invalid id");
        dynamic_array<DynamicVBOChunk>& records = GetRecordArray(handle.frame);
        return handle.chunkID < records.size() ? &records[handle.chunkID] : nullptr;
    }
    uint64_t ComputeBufferSize(uint64_t size, uint64_t needed) const;
    // offset up to the next multiple of stride (unchanged for stride 0).
    uint32_t RoundUpToStride(uint32_t offset, uint32_t stride)
    {
        if (stride == 0)
            return offset;
        // A stride known where this is inlined divides by a constant, without the divider.
        uint32_t rest;
        if (__builtin_constant_p(stride))
            rest = offset % stride;
        else
        {
            m_StrideDivider.Use(stride);
            rest = m_StrideDivider.Remainder(offset);
        }
        // The sum in 64 bits, cut to 32 as the offset is kept.
        return rest != 0 ? static_cast<uint32_t>(uint64_t(offset) + (stride - rest)) : offset;
    }
    // (value + stride - 1) / stride, 0 for stride 0.
    uint64_t VerticesInBytes(uint64_t value, uint32_t stride)
    {
        if (stride == 0)
            return 0;
        const uint64_t sum = value + stride - 1;
        if (sum > UINT32_MAX)
            return sum / stride;
        m_StrideDivider.Use(stride);
        return m_StrideDivider.Quotient(static_cast<uint32_t>(sum));
    }

    GfxDevice& m_Device;
    int32_t m_BufferMode;
    BufferSet m_Vertices;
    BufferSet m_Indices;
    dynamic_array<GfxBuffer*>& m_VertexBuffers = m_Vertices.buffers;
    dynamic_array<GfxBuffer*>& m_IndexBuffers = m_Indices.buffers;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
    StrideDivider m_StrideDivider;
};

inline bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                        PrimitiveTopology topology, DynamicVBOChunkHandle* handle)
{
    if (m_BufferMode != 2 || topology == kPrimitiveQuads)
        return DynamicVBO::GetChunk(stride, vertexCount, indexCount, topology, handle);
    // The base's steps for a chunk that is not emulated quads, in its order.
    dynamic_array<DynamicVBOChunk>* recordArray;
    if (handle->chunkID == DynamicVBOChunkHandle::kInvalidChunk || IsHandleStale(*handle))
    {
        const DynamicVBOChunkHandle fresh = NewChunkHandle();
        handle->chunkID = fresh.chunkID;
        handle->frame = fresh.frame;
        recordArray = &GetNewHandleRecordArray();
    }
    else
        recordArray = &GetRecordArray(handle->frame);
    // The common chunk: a fresh handle's record appended where the array has room, and
    // what was asked for fits after the offsets of both current buffers. Everything is
    // checked before the first device call, so the calls are those of the general path.
    dynamic_array<DynamicVBOChunk>& records = *recordArray;
    const size_t id = handle->chunkID;
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * 2;
    if (__builtin_expect(id != records.size() || id >= records.capacity() || vertexBytes == 0 ||
                             vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX, 0))
        return GrantChunk(stride, vertexCount, indexCount, topology, handle);
    uint32_t vertexIndex = 0, indexStrides = 0;
    const uint64_t vertexOffset = StridesInCurrent(m_Vertices, size_t(vertexBytes), stride, &vertexIndex);
    const uint64_t indexOffset =
        indexBytes != 0 ? StridesInCurrent(m_Indices, size_t(indexBytes), stride, &indexStrides) : 0;
    if (__builtin_expect(vertexOffset == UINT64_MAX || indexOffset == UINT64_MAX, 0))
        return GrantChunk(stride, vertexCount, indexCount, topology, handle);

    DynamicVBOChunk described;
    described.Describe(stride, topology, vertexCount, indexCount);
    described.vertexIndex = vertexIndex;
    described.vertexBuffer = m_Vertices.currentBuffer;
    DynamicVBOChunk& record = records.emplace_back(described);
    m_Vertices.offset = static_cast<uint32_t>(vertexOffset);
    void* const vertexData = m_Device.BeginBufferWrite(record.vertexBuffer, size_t(vertexOffset), size_t(vertexBytes));
    if (__builtin_expect(vertexData == nullptr, 0))
    {
        RefuseChunk(record, handle);
        return false;
    }
    void* indexData = nullptr;
    if (indexBytes != 0)
    {
        m_Indices.offset = static_cast<uint32_t>(indexOffset);
        record.indexBuffer = m_Indices.currentBuffer;
        indexData = m_Device.BeginBufferWrite(record.indexBuffer, size_t(indexOffset), size_t(indexBytes));
        if (__builtin_expect(indexData == nullptr, 0))
        {
            RefuseChunk(record, handle);
            return false;
        }
    }
    handle->vertexData = vertexData;
    handle->indexData = indexData;
    // The next chunks land after this one in the shared buffers and the record array: ask
    // for those lines, to be written, while the producer fills this chunk.
    PrefetchForWrite(vertexData, vertexBytes + 256);
    if (indexData != nullptr)
        PrefetchForWrite(indexData, indexBytes + 128);
    PrefetchForWrite(&record, 4 * sizeof(DynamicVBOChunk));
    SetLastChunkSucceeded(true);
    return true;
}

inline void GenericDynamicVBO::ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount,
                                            uint32_t indexCount)
{
    DynamicVBOChunk* record = FindRecord(handle);
    if (record == nullptr)
        return;
    if (record->topology == kPrimitiveQuads)
    {
        DynamicVBO::ReleaseChunk(handle, vertexCount, indexCount);
        return;
    }
    // More than was granted was never writable.
    record->vertexCount = vertexCount < record->vertexCount ? vertexCount : record->vertexCount;
    record->indexCount = indexCount < record->indexCount ? indexCount : record->indexCount;
    UnlockRecord(*record, record->vertexCount, record->indexCount);
}

inline void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                         uint32_t channelMask, VertexDeclaration* declaration,
                                         const DynamicVBOChunkRange* ranges, int32_t rangeCount)
{
    if (ranges != nullptr && rangeCount > 0)
    {
        DynamicVBO::DrawChunk(handle, bindings, channelMask, declaration, ranges, rangeCount);
        return;
    }
    const DynamicVBOChunk* record = FindRecord(handle);
    if (record == nullptr || (record->indexed && record->indexCount == 0) || record->vertexCount == 0 ||
        record->vertexBuffer == nullptr)
        return;
    // The whole chunk: the base's one range, straight from the record, at the vertex its
    // offset is: the one placed with it unless the offset moved since.
    const uint32_t stride = record->stride;
    const int32_t vertex =
        uint64_t(record->vertexIndex) * stride == record->vertexByteOffset
            ? static_cast<int32_t>(record->vertexIndex)
            : static_cast<int32_t>(VerticesInBytes(record->vertexByteOffset, stride));
    const bool indexBuffer = record->indexBuffer != nullptr;
    DrawBuffersRange range;
    range.topology = static_cast<PrimitiveTopology>(record->topology);
    range.firstIndexByte = indexBuffer ? static_cast<int32_t>(record->indexByteOffset) : 0;
    range.indexCount = record->indexed ? static_cast<int32_t>(record->indexCount) : 0;
    range.baseVertex = indexBuffer ? vertex : 0;
    range.firstVertex = indexBuffer ? 0 : vertex;
    range.vertexCount = static_cast<int32_t>(record->vertexCount);
    range.passThrough = 0;
    DrawPlaced(*record, bindings, channelMask, declaration, &range, 1, stride);
}

inline void GenericDynamicVBO::DrawPlaced(const DynamicVBOChunk& record, const VertexChannelBindings& bindings,
                                          uint32_t channelMask, VertexDeclaration* declaration,
                                          DrawBuffersRange* ranges, int32_t rangeCount, uint32_t stride)
{
    const VertexStreamSource stream{record.vertexBuffer, static_cast<int32_t>(stride)};
    // Most chunks carry every channel their shader reads: one stream, no default ones to
    // add, so no stream record to fill.
    if ((bindings.usedChannels & ~channelMask & kDefaultStreamChannelMask) == 0)
    {
        m_Device.DrawBuffers(record.indexBuffer, &stream, 1, ranges, rangeCount, declaration, bindings);
        return;
    }
    DrawWithDefaultStreams(record.indexBuffer, stream, bindings, channelMask, declaration, ranges, rangeCount);
}

inline void GenericDynamicVBO::DrawRecord(const DynamicVBOChunk& record, const VertexChannelBindings& bindings,
                                          uint32_t channelMask, VertexDeclaration* declaration,
                                          DrawBuffersRange* ranges, int32_t rangeCount, uint32_t stride)
{
    if (record.vertexBuffer == nullptr)
        return;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (record.indexBuffer != nullptr)
        {
            range.firstIndexByte += static_cast<int32_t>(record.indexByteOffset);
            range.baseVertex = static_cast<int32_t>(
                VerticesInBytes(uint64_t(record.vertexByteOffset) + uint32_t(range.baseVertex), stride));
        }
        else
        {
            range.firstVertex = static_cast<int32_t>(
                VerticesInBytes(uint64_t(record.vertexByteOffset) + uint32_t(range.firstVertex), stride));
        }
    }
    DrawPlaced(record, bindings, channelMask, declaration, ranges, rangeCount, stride);
}
