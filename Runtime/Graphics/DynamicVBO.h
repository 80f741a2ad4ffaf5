#pragma once

#include <cstdint>

#include "Runtime/Graphics/GfxDeviceTypes.h"

struct DrawBuffersRange;
struct VertexChannelBindings;
class VertexDeclaration;

// One piece of the dynamic vertex buffer handed out for a frame's geometry: where to
// write the vertices and indices, and which chunk it is (kInvalidChunk none).
struct DynamicVBOChunkHandle
{
    static constexpr uint32_t kInvalidChunk = 0xFFFFFFFFu;

    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t chunkID = kInvalidChunk;
    uint32_t frame = 0;

    void Reset() { *this = DynamicVBOChunkHandle(); }
};
static_assert(sizeof(DynamicVBOChunkHandle) == 24, "the threaded command stream copies chunk handles");

// The device's buffer for geometry rebuilt every frame. The vertex-buffer code
// implements it; the device creates it (GfxDevice::CreateDynamicVBO), tells it when a
// frame begins, fills chunks of it with immediate geometry, batches and geometry jobs,
// and deletes it. The chunk operations refuse by default.
class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    virtual void NewFrame(uint32_t frameNumber) = 0;

    // Room for maxVertices of stride bytes and maxIndices 16-bit indices; false when
    // refused (the handle is then left invalid).
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, PrimitiveTopology topology,
                          DynamicVBOChunkHandle* handle)
    {
        return false;
    }
    // Ends writing: how many vertices and indices were really written.
    virtual void ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) {}
    // Draws a released chunk; no ranges draws all of it.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                           uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange* ranges,
                           int32_t rangeCount)
    {
    }
    virtual DynamicVBOChunkHandle NewChunkHandle() { return DynamicVBOChunkHandle(); }
    virtual bool IsHandleValid(const DynamicVBOChunkHandle& handle) const
    {
        return handle.chunkID != DynamicVBOChunkHandle::kInvalidChunk;
    }
};
