/*
 * Hands out chunks of vertex and index memory that a producer fills and then draws. GetChunk
 * reserves the memory and puts write pointers in the handle, ReleaseChunk records how much was
 * used and unlocks it, and DrawChunk turns the record into draw ranges, so the three must run in
 * that order. Records are kept in arrays shared between buffers, and chunk ids come from a shared
 * atomic counter that restarts when the frame advances. Where quads are not native, they are
 * collected in a staging array and become indexed triangles at release.
 */
#include "Runtime/Graphics/DynamicVBO.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace
{
// Two arrays for frame-bound handles (by frame parity) and one for frame-free handles.
struct ChunkRecordArrays
{
    dynamic_array<DynamicVBOChunk> arrays[3] = {dynamic_array<DynamicVBOChunk>(kMemDynamicArray),
                                                dynamic_array<DynamicVBOChunk>(kMemDynamicArray),
                                                dynamic_array<DynamicVBOChunk>(kMemDynamicArray)};
};
// Constructors take their record arrays from this one holder, so it has to exist before the first
// DynamicVBO is made.
LazyStaticHolder<ChunkRecordArrays> g_ChunkRecords(kMemDynamicArray, 16, kLazyStaticCreateAtInit, 0, "Graphics",
                                                   "DynamicVBOChunkRecords");

constexpr size_t kStackRangeBytes = 1999;
} // namespace

// The thread test is made once, here, so IsHandleValid goes by the thread that built the buffer
// and not by the one calling it.
DynamicVBO::DynamicVBO()
    : m_RecordArrays(g_ChunkRecords.Get()->arrays), m_QuadStaging(kMemTempAlloc), m_OffMainThread(!IsMainThread())
{
    // Until a block is reserved, of the frame-free handles (the only ones made off the
    // main thread).
    m_NewHandleRecords = &GetRecordArray(DynamicVBOChunkHandle::kFrameFree);
}

DynamicVBO::~DynamicVBO() = default;

// Returns the number of the frame that just ended. If that is 7, the frame number becomes 8 and
// the counter holds 8 in its high half and 0 in its low half, so chunk ids start again from zero.
// The mask drops bit 31, as IsHandleValid does when it compares frames.
uint32_t DynamicVBO::AdvanceFrame()
{
    const uint32_t finished = s_FrameNumber.fetch_add(1);
    s_FrameChunkCounter.store(uint64_t((finished + 1) & 0x7FFFFFFFu) << 32);
    return finished;
}

void DynamicVBO::ReserveChunkBlock()
{
    // The frame and the first id of the block come from one word: if the frame advanced
    // since this buffer read its number, the block is one of the frame the word names.
    const uint64_t counter = s_FrameChunkCounter.fetch_add(kChunkBlockSize);
    // The low half is the first id and the high half the frame. The atomic add gives each caller a
    // different start, so blocks do not overlap. The low half must not overflow within a frame, as
    // the carry would alter the frame.
    m_NextChunkID = static_cast<uint32_t>(counter);
    m_BlockEndID = m_NextChunkID + kChunkBlockSize;
    m_BlockFrame = static_cast<uint32_t>(counter >> 32);
    m_NewHandleRecords = &GetRecordArray(m_BlockFrame);
}

// A buffer built off the main thread accepts any handle with a real id. Otherwise a frame-bound
// handle lasts for its own frame: one from frame 7 is refused once the number is 8, while a
// frame-free one still passes.
bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkID == DynamicVBOChunkHandle::kInvalidChunk)
        return false;
    if (m_OffMainThread)
        return true;
    return (handle.frame & DynamicVBOChunkHandle::kFrameFree) != 0 ||
           handle.frame == (s_FrameNumber.load() & 0x7FFFFFFFu);
}

bool DynamicVBO::NeedsQuadEmulation(PrimitiveTopology topology) const
{
    return topology == kPrimitiveQuads && GetGraphicsCaps().hasNativeQuads == 0;
}

// A handle that is still current keeps its id and has its record described anew. Callers must go
// by the return value and not by the pointers, since a request for zero vertices and indices
// succeeds with both null.
bool DynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, PrimitiveTopology topology,
                          DynamicVBOChunkHandle* handle)
{
    // A handle of an earlier frame names a record that frame's reset has emptied.
    const bool stale = IsHandleStale(*handle);
    if (handle->chunkID == DynamicVBOChunkHandle::kInvalidChunk || stale)
    {
        // Field by field: a whole handle copied from a returned one is read back wider
        // than it was written, which stalls the store's forwarding on every chunk.
        const DynamicVBOChunkHandle fresh = NewChunkHandle();
        handle->chunkID = fresh.chunkID;
        handle->frame = fresh.frame;
        handle->vertexData = nullptr;
        handle->indexData = nullptr;
    }
    DynamicVBOChunk* record = GetChunkRecord(*handle, true);
    if (record == nullptr)
    {
        handle->vertexData = nullptr;
        handle->indexData = nullptr;
        m_LastChunkSucceeded = false;
        return false;
    }
    record->Describe(stride, topology, vertexCount, indexCount);

    // The sizes are worked out in 64 bits so that they cannot wrap. A stride of 65536 with 65536
    // vertices is 2^32 bytes and is refused, where 32-bit arithmetic would give 0.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    uint64_t indexBytes = uint64_t(indexCount) * 2;
    bool success = vertexBytes <= UINT32_MAX && indexBytes <= UINT32_MAX;
    handle->vertexData = nullptr;
    handle->indexData = nullptr;
    const bool emulateQuads = NeedsQuadEmulation(topology);
    if (success && emulateQuads)
    {
        // The producer writes quad indices here; triangles are made from them at release.
        m_QuadStaging.resize_uninitialized(indexCount);
        handle->indexData = indexCount != 0 ? m_QuadStaging.data() : nullptr;
        // Zero makes the ordinary index allocation below skip this chunk; its index memory is
        // taken later, for the triangles.
        indexBytes = 0;
        success = indexCount == 0 || m_QuadStaging.data() != nullptr;
    }
    if (vertexBytes != 0 && success)
    {
        handle->vertexData = AllocateVertices(static_cast<size_t>(vertexBytes), *handle);
        success = handle->vertexData != nullptr;
    }
    if (indexBytes != 0 && success)
    {
        handle->indexData = AllocateIndices(static_cast<size_t>(indexBytes), *handle);
        success = handle->indexData != nullptr;
    }
    if (success && emulateQuads)
    {
        // The triangle indices are taken now, so a refusal fails the chunk before the
        // producer writes anything.
        const uint32_t quads = (indexCount != 0 ? indexCount : vertexCount) / 4;
        if (quads > 0)
        {
            // A quad becomes six 16-bit indices, or 12 bytes. Eight quad indices make 2 quads, so
            // 24 bytes are taken and the capacity is 12 indices.
            void* triangles = AllocateIndices(size_t(quads) * 12, *handle);
            success = triangles != nullptr;
            record->quadTriangleIndices = static_cast<uint16_t*>(triangles);
            record->quadTriangleCapacity = success ? quads * 6 : 0;
        }
    }
    if (!success)
    {
        // The vertices may already have been granted when the indices are refused, so the chunk is
        // closed with nothing used. This also runs when the size test failed and nothing was
        // allocated.
        UnlockChunk(*handle, 0, 0);
        record->quadTriangleIndices = nullptr;
        record->quadTriangleCapacity = 0;
        handle->vertexData = nullptr;
        handle->indexData = nullptr;
    }
    m_LastChunkSucceeded = success;
    return success;
}

// The final counts may be lower than those requested. With 100 vertices granted, a count of 60 is
// kept and a count of 120 becomes 100.
void DynamicVBO::ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return;
    // More than was granted was never writable.
    record->vertexCount = std::min(vertexCount, record->vertexCount);
    record->indexCount = std::min(indexCount, record->indexCount);
    if (record->topology == kPrimitiveQuads && NeedsQuadEmulation(kPrimitiveQuads))
    {
        // Expansion must come before the unlock, because it writes into the reserved index memory,
        // and before the staging array it reads is freed. It also replaces the index count, so the
        // unlock covers the triangles: 16 quad indices become 24.
        ExpandQuadsToTriangles(*record);
        m_QuadStaging.clear_dealloc();
    }
    UnlockChunk(handle, record->vertexCount, record->indexCount);
}

void DynamicVBO::ExpandQuadsToTriangles(DynamicVBOChunk& record)
{
    const uint32_t count = record.indexed ? record.indexCount : record.vertexCount;
    // The topology stays quads here, which does no harm because DrawChunk skips a chunk without
    // vertices or, if indexed, without indices.
    if (count == 0)
        return;
    // A trailing partial quad is dropped, so 10 indices give 2 quads. The capacity limit keeps the
    // writes inside what GetChunk reserved.
    const uint32_t quads = std::min(count / 4, record.quadTriangleCapacity / 6);
    uint16_t* out = record.quadTriangleIndices;
    for (uint32_t q = 0; q < quads && out != nullptr; ++q)
    {
        uint16_t a, b, c, d;
        if (record.indexed)
        {
            const uint16_t* s = m_QuadStaging.data() + q * 4;
            a = s[0], b = s[1], c = s[2], d = s[3];
        }
        else
        {
            const uint32_t v = q * 4;
            a = static_cast<uint16_t>(v), b = static_cast<uint16_t>(v + 1), c = static_cast<uint16_t>(v + 2),
            d = static_cast<uint16_t>(v + 3);
        }
        uint16_t* t = out + q * 6;
        // Both triangles share the diagonal from a to c and keep the quad's winding. Without
        // indices, the second quad starts at vertex 4 and gives 4, 5, 6, 4, 6, 7.
        t[0] = a, t[1] = b, t[2] = c, t[3] = a, t[4] = c, t[5] = d;
    }
    // From here on the chunk is an ordinary indexed triangle list, so DrawChunk needs no case for
    // quads. Without index memory the count is zero and nothing is drawn.
    record.indexCount = out != nullptr ? quads * 6 : 0;
    record.topology = kPrimitiveTriangles;
    record.indexed = true;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges,
                           int32_t rangeCount)
{
    DynamicVBOChunk* record = GetChunkRecord(handle, false);
    if (record == nullptr || (record->indexed && record->indexCount == 0) || record->vertexCount == 0)
        return;
    // Without ranges the whole chunk is drawn with the stride it was described with.
    if (ranges == nullptr || rangeCount <= 0)
    {
        DrawBuffersRange out = record->WholeRange();
        DrawBuffers(handle, bindings, channelMask, declaration, &out, 1, record->stride);
        return;
    }
    const size_t count = static_cast<size_t>(rangeCount);
    DrawBuffersRange stackRanges[kStackRangeBytes / sizeof(DrawBuffersRange)];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* built = stackRanges;
    // Short lists are built on the stack and longer ones on the heap. The heap array is declared
    // outside this block so that its memory lasts until DrawBuffers has returned.
    if (count * sizeof(DrawBuffersRange) + 15 > kStackRangeBytes)
    {
        heapRanges.resize_uninitialized(count);
        built = heapRanges.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        const DynamicVBOChunkRange& range = ranges[i];
        DrawBuffersRange& out = built[i];
        out.topology = static_cast<PrimitiveTopology>(record->topology);
        out.vertexCount = static_cast<int32_t>(range.vertexCount);
        out.passThrough = 0;
        // Indexed ranges place their vertices through the base vertex, plain ones through the
        // first vertex. The fields that do not apply are set to zero explicitly, because the array
        // starts uninitialised.
        if (record->indexed)
        {
            out.firstIndexByte = static_cast<int32_t>(range.indexByteOffset);
            out.indexCount = static_cast<int32_t>(range.indexCount);
            out.baseVertex = static_cast<int32_t>(range.vertexByteOffset);
            out.firstVertex = 0;
        }
        else
        {
            out.firstIndexByte = 0;
            out.indexCount = 0;
            out.baseVertex = 0;
            out.firstVertex = static_cast<int32_t>(range.vertexByteOffset);
        }
    }
    // One stride serves the whole call and is taken from the first range, so ranges with different
    // strides cannot be mixed.
    DrawBuffers(handle, bindings, channelMask, declaration, built, rangeCount, ranges[0].stride);
}

void DynamicVBO::ResetFrame(uint32_t)
{
    ResetPlainChunkCounter();
}
