#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GfxBuffer;
class VertexDeclaration;

// One piece of the dynamic vertex buffer handed out for a frame's geometry: where to
// write the vertices and indices, which chunk record it is (kInvalidChunk none) and the
// frame it belongs to (kFrameFree: handles of a buffer made off the main thread).
struct DynamicVBOChunkHandle
{
    static constexpr uint32_t kInvalidChunk = 0xFFFFFFFFu;
    static constexpr uint32_t kFrameFree = 0x80000000u;

    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t chunkID = kInvalidChunk;
    uint32_t frame = 0;

    void Reset() { *this = DynamicVBOChunkHandle(); }
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24, "the threaded command stream copies chunk handles");

// The record of one chunk: what was asked and released, and where it lives.
struct DynamicVBOChunk
{
    bool indexed = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1; // -1 in an unused record
    // The vertex the chunk starts at where its vertex offset is that many strides (a
    // storage class may set it when it places the chunk; checked against the offset
    // before use, 0 otherwise).
    uint32_t vertexIndex = 0;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    // Quads on a device without them: the triangle indices, taken when the chunk is granted.
    uint16_t* quadTriangleIndices = nullptr;
    uint32_t quadTriangleCapacity = 0;

    // What a granted chunk was asked for; the quad indices come later, if at all.
    void Describe(uint32_t chunkStride, PrimitiveTopology chunkTopology, uint32_t chunkVertexCount, uint32_t chunkIndexCount)
    {
        stride = chunkStride;
        topology = chunkTopology;
        indexed = chunkIndexCount != 0;
        vertexCount = chunkVertexCount;
        indexCount = chunkIndexCount;
        vertexIndex = 0;
        quadTriangleIndices = nullptr;
        quadTriangleCapacity = 0;
    }

    // The one range that draws all of a released chunk (a draw without ranges).
    DrawBuffersRange WholeRange() const
    {
        DrawBuffersRange range;
        range.topology = static_cast<PrimitiveTopology>(topology);
        range.firstIndexByte = 0;
        range.indexCount = indexed ? static_cast<int32_t>(indexCount) : 0;
        range.baseVertex = 0;
        range.firstVertex = 0;
        range.vertexCount = static_cast<int32_t>(vertexCount);
        range.passThrough = 0;
        return range;
    }
};

// The part of a chunk one draw uses; offsets are relative to the chunk.
struct DynamicVBOChunkRange
{
    uint32_t stride;
    uint32_t vertexByteOffset;
    uint32_t vertexCount;
    uint32_t indexByteOffset;
    uint32_t indexCount;
};

// The device's buffer for geometry rebuilt every frame (sprites, text, UI, immediate
// shapes, dynamic batches). A producer asks for a chunk, writes it, releases it with the
// counts it wrote and draws it as often as it likes until the frame ends. The chunk
// protocol and the quad emulation live here; storage classes implement the protected
// operations (without them every chunk is refused).
class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO();

    // Once per frame: the per-frame chunk counter restarts; answers the frame number
    // before it advances (what the device's ResetFrame then gets).
    static uint32_t AdvanceFrame();
    static uint32_t GetFrameNumber() { return s_FrameNumber.load(); }

    // Inline: every chunk of a frame takes one, most of them from GetChunk. A frame-bound
    // id comes from the block of ids this buffer reserved in the frame; only a new block
    // takes a locked increment.
    DynamicVBOChunkHandle NewChunkHandle()
    {
        DynamicVBOChunkHandle handle;
        if (m_OffMainThread)
        {
            handle.chunkID = s_PlainChunkCounter++;
            handle.frame = DynamicVBOChunkHandle::kFrameFree;
        }
        else
        {
            const uint32_t frame = s_FrameNumber.load(std::memory_order_relaxed) & 0x7FFFFFFFu;
            if (__builtin_expect(frame != m_BlockFrame || m_NextChunkID == m_BlockEndID, 0))
                ReserveChunkBlock();
            handle.chunkID = m_NextChunkID++;
            handle.frame = m_BlockFrame;
        }
        return handle;
    }
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;

    // Room for vertexCount vertices of stride bytes and indexCount 16-bit indices; false
    // when refused (nothing may then be written or released).
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, PrimitiveTopology topology,
                          DynamicVBOChunkHandle* handle);
    // Ends writing: how many vertices and indices were really written.
    virtual void ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount);
    // Draws a released chunk; no ranges draws all of it.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges,
                           int32_t rangeCount);
    // A frame begins: storage is reused from its start.
    virtual void ResetFrame(uint32_t frameNumber);

    bool GetLastChunkSucceeded() const { return m_LastChunkSucceeded; }
    bool IsOffMainThread() const { return m_OffMainThread; }

protected:
    // The handle's record; with create the record array grows to hold it. Null for an id
    // the array does not hold.
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) { return nullptr; }
    virtual void* AllocateVertices(size_t bytes, const DynamicVBOChunkHandle& handle) { return nullptr; }
    virtual void* AllocateIndices(size_t bytes, const DynamicVBOChunkHandle& handle) { return nullptr; }
    virtual void DrawBuffers(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                             uint32_t channelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                             int32_t rangeCount, uint32_t stride)
    {
    }
    virtual void UnlockChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) {}

    // The process-wide record arrays: by the handle's frame parity, or the frame-free one.
    dynamic_array<DynamicVBOChunk>& GetRecordArray(uint32_t handleFrame)
    {
        return m_RecordArrays[(handleFrame & DynamicVBOChunkHandle::kFrameFree) != 0 ? 2 : (handleFrame & 1)];
    }
    static void ResetPlainChunkCounter() { s_PlainChunkCounter = 0; }
    // For a storage class that grants chunks on a path of its own.
    void SetLastChunkSucceeded(bool succeeded) { m_LastChunkSucceeded = succeeded; }
    // The record array of the handles NewChunkHandle makes now (those of its frame), known
    // without the handle.
    dynamic_array<DynamicVBOChunk>& GetNewHandleRecordArray() { return *m_NewHandleRecords; }
    // Whether the handle names a record of an earlier frame (which that frame's reset
    // emptied), so that a new handle is due.
    bool IsHandleStale(const DynamicVBOChunkHandle& handle) const
    {
        return !m_OffMainThread && (handle.frame & DynamicVBOChunkHandle::kFrameFree) == 0 &&
               handle.frame != (GetFrameNumber() & 0x7FFFFFFFu);
    }

private:
    // Ids reserved a block at a time, so that a frame's ids are unique across every
    // buffer and thread while each buffer hands them out with a plain increment.
    static constexpr uint32_t kChunkBlockSize = 64;
    void ReserveChunkBlock();

    // Process-wide, shared by every dynamic vertex buffer. Only the frame's chunk
    // counter is shared between threads (main-thread buffers may be used on the render
    // thread), so only it is changed atomically. It holds the frame its ids are for in
    // its high half and the next free id in its low half: a block reserved as a frame
    // advances is one of the frame it names.
    static inline std::atomic<uint32_t> s_FrameNumber{0};
    static inline std::atomic<uint64_t> s_FrameChunkCounter{0};
    static inline uint32_t s_PlainChunkCounter = 0;

    bool NeedsQuadEmulation(PrimitiveTopology topology) const;
    void ExpandQuadsToTriangles(DynamicVBOChunk& record);

    dynamic_array<DynamicVBOChunk>* m_RecordArrays; // the three process-wide arrays
    dynamic_array<uint16_t> m_QuadStaging;
    // This buffer's block of frame-bound ids: the next one, the end and the frame they
    // belong to (none yet: no 31-bit frame number matches).
    uint32_t m_NextChunkID = 0;
    uint32_t m_BlockEndID = 0;
    uint32_t m_BlockFrame = 0xFFFFFFFFu;
    dynamic_array<DynamicVBOChunk>* m_NewHandleRecords; // kept with m_BlockFrame
    bool m_LastChunkSucceeded = false;
    bool m_OffMainThread = false;
};
