#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GfxDeviceClient;

// The records of the two dynamic-buffer commands, as they travel.
struct ThreadedDynamicVBOChunkRecord
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    DynamicVBOChunkHandle handle;
};
static_assert(sizeof(ThreadedDynamicVBOChunkRecord) == 40, "dynamic chunk record is 40 bytes");

struct ThreadedDynamicVBODrawRecord
{
    VertexChannelBindings bindings;
    uint32_t channelMask;
    uint64_t declaration;
    DynamicVBOChunkHandle handle;
    uint32_t rangeCount;
    uint32_t pad;
};
static_assert(sizeof(ThreadedDynamicVBODrawRecord) == 80, "dynamic draw record is 80 bytes");

// The dynamic vertex buffer of a threaded client: chunks are staged in memory of the main
// thread and travel through the stream when released; the render thread copies them into
// the real device's buffer and draws them there. While the client owns the device itself,
// every operation goes to the real device's buffer.
class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, PrimitiveTopology topology,
                  DynamicVBOChunkHandle* handle) override;
    void ReleaseChunk(const DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int32_t rangeCount) override;

private:
    DynamicVBO* RealVBO() const;
    void FreeStaging();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_VertexStaging;
    dynamic_array<uint16_t> m_IndexStaging;
    uint32_t m_RequestedVertices = 0;
    uint32_t m_RequestedIndices = 0;
    uint32_t m_LastVertexCount = 0;
    uint32_t m_LastIndexCount = 0;
    uint32_t m_Stride = 0;
    uint32_t m_Topology = 0;
    bool m_ChunkReady = false;
};

extern const char* const kDynamicChunkOverlongError;
