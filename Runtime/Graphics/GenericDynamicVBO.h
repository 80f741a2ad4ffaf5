#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GfxBuffer;
class GfxDevice;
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
    // base's path.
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
    // Allocate for the rule in mode 2: a shared buffer that holds the chunk after what it
    // holds.
    void* AllocateInCurrent(BufferSet& set, bool indices, size_t bytes, DynamicVBOChunk* record);
    void UnlockRecord(DynamicVBOChunk& record, uint32_t vertexCount, uint32_t indexCount);
    void DrawRecord(const DynamicVBOChunk& record, const VertexChannelBindings& bindings, uint32_t channelMask,
                    VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t stride);
    // The draw of a chunk whose shader reads channels it lacks, with default streams for
    // them: kept out of the common draw, whose frame it would widen.
    __attribute__((noinline)) void DrawWithDefaultStreams(GfxBuffer* indexBuffer, const VertexStreamSource& stream,
                                                          const VertexChannelBindings& bindings, uint32_t channelMask,
                                                          VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                                          int32_t rangeCount);
    DynamicVBOChunk* FindRecord(const DynamicVBOChunkHandle& handle)
    {
        if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunk)
            return nullptr;
        dynamic_array<DynamicVBOChunk>& records = GetRecordArray(handle.frame);
        return handle.chunkID < records.size() ? &records[handle.chunkID] : nullptr;
    }
    uint64_t ComputeBufferSize(uint64_t size, uint64_t needed) const;
    // offset up to the next multiple of stride (unchanged for stride 0).
    uint32_t RoundUpToStride(uint32_t offset, uint32_t stride);
    // (value + stride - 1) / stride, 0 for stride 0.
    uint64_t VerticesInBytes(uint64_t value, uint32_t stride);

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
