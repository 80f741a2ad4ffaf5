/*
 * Stands in for the real dynamic vertex buffer so that tests can inspect what the device puts into
 * it. GetChunk allocates a chunk and hands out raw pointers into it, the device's code writes
 * through them, and ReleaseChunk and DrawChunk find or name the chunk by the ID in the handle.
 * Chunks live until the buffer is destroyed, so their contents can still be read after the draw.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace gfx_test
{
// A dynamic vertex buffer in plain memory that logs its chunk calls into the device's
// call log, keeps every chunk's bytes and can refuse chunks.
class FakeDynamicVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        uint32_t stride = 0;
        uint32_t maxVertices = 0;
        uint32_t maxIndices = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        // Counts reported by ReleaseChunk, zero until then; the vectors above stay at the
        // requested maximum.
        uint32_t releasedVertices = 0;
        uint32_t releasedIndices = 0;
    };

    explicit FakeDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
    ~FakeDynamicVBO() override
    {
        for (Chunk* chunk : chunks)
            delete chunk;
    }

    // Chunks are kept across frames, so IDs and contents stay valid for the test.
    void ResetFrame(uint32_t) override {}
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, PrimitiveTopology topology,
                  DynamicVBOChunkHandle* handle) override
    {
        // Logged before the refusal check, so a refused request shows up in the call log too.
        m_Device.Note("GetChunk(" + std::to_string(stride) + ", " + std::to_string(maxVertices) + ", " +
                      std::to_string(maxIndices) + ", " + std::to_string(topology) + ")");
        if (refuse)
            return false;
        Chunk* chunk = new Chunk();
        chunk->stride = stride;
        chunk->maxVertices = maxVertices;
        chunk->maxIndices = maxIndices;
        // Sized once and not resized later, because the handle keeps raw pointers into both
        // vectors. The cast makes the multiplication use size_t instead of 32 bits.
        chunk->vertices.resize(static_cast<size_t>(stride) * maxVertices);
        chunk->indices.resize(maxIndices);
        chunks.push_back(chunk);
        handle->vertexData = chunk->vertices.data();
        handle->indexData = chunk->indices.data();
        handle->chunkID = static_cast<uint32_t>(chunks.size() - 1);
        // A handle of this frame, so the device's job completion accepts it whatever
        // frame earlier tests left the counter at.
        handle->frame = GetFrameNumber() & 0x7FFFFFFFu;
        return true;
    }
    void ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override
    {
        m_Device.Note("ReleaseChunk(" + std::to_string(handle.chunkID) + ", " + std::to_string(vertexCount) + ", " +
                      std::to_string(indexCount) + ")");
        // A handle with an unknown ID is logged but changes no chunk.
        if (handle.chunkID < chunks.size())
        {
            chunks[handle.chunkID]->releasedVertices = vertexCount;
            chunks[handle.chunkID]->releasedIndices = indexCount;
        }
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings, uint32_t channelMask,
                   VertexDeclaration*, const DynamicVBOChunkRange*, int32_t rangeCount) override
    {
        m_Device.Note("DrawChunk(" + std::to_string(handle.chunkID) + ", " + std::to_string(bindings.usedChannels) +
                      ", " + std::to_string(channelMask) + ", " + std::to_string(rangeCount) + ")");
    }

    // While set, GetChunk returns false without adding a chunk or touching the handle.
    bool refuse = false;
    // Owned here and deleted in the destructor. A chunk's position is its chunkID, so entries must
    // not be removed or reordered.
    std::vector<Chunk*> chunks;

private:
    RecordingGfxDevice& m_Device;
};

// A recording device whose dynamic vertex buffer is the fake one (made on first use).
class DynamicVBODevice : public RecordingGfxDevice
{
public:
    ~DynamicVBODevice() override
    {
        // Jobs are finished first because they may still write through chunk pointers. The buffer
        // then goes while this device is whole, since it holds a reference to it.
        SyncAllAsyncJobs();
        DestroyDynamicVBO();
    }
    DynamicVBO* CreateDynamicVBO() override
    {
        RecordingGfxDevice::CreateDynamicVBO();
        vbo = new FakeDynamicVBO(*this);
        return vbo;
    }
    FakeDynamicVBO& Fake()
    {
        // Called for its side effect: it makes the buffer on first use, and vbo is null until
        // then.
        GetDynamicVBO();
        return *vbo;
    }

    FakeDynamicVBO* vbo = nullptr;
};
} // namespace gfx_test
