#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Graphics/DynamicVBO.h"

class GfxBuffer;

// What a geometry job is given to fill, and its user data: where to write vertices and
// indices (null when there is nothing to write or the mapping failed) and how many bytes.
struct GeometryJobData
{
    void* vertexData;
    void* indexData;
    int32_t vertexBytes;
    int32_t indexBytes;
};

// One geometry job to schedule (passed by value in arrays).
struct GeometryJobRequest
{
    uint32_t handle;          // from GfxDevice::CreateAsyncJobHandle; the low 24 bits index the table
    GeometryJobData* output;
    JobFence dependency;
    // Dynamic-VBO jobs: the layout of what the job writes.
    int32_t vertexStride;
    int32_t vertexCount;
    int32_t indexCount;
    // Buffer jobs: the ranges of device buffers to map.
    GfxBuffer* vertexBuffer;
    int32_t vertexOffset;
    int32_t vertexSize;
    GfxBuffer* indexBuffer;
    int32_t indexOffset;
    int32_t indexSize;
};
static_assert(sizeof(GeometryJobRequest) == 80, "requests cross the threaded command stream");

// The device's table of scheduled geometry jobs, indexed by the 24-bit index of a handle.
struct GeometryJobRecord
{
    GfxBuffer* mappedVertexBuffer = nullptr;
    GfxBuffer* mappedIndexBuffer = nullptr;
    int32_t mappedVertexBytes = 0;
    int32_t mappedIndexBytes = 0;
    JobFence fence;
    int32_t dynamicVertexCount = 0;
    int32_t dynamicIndexCount = 0;
};

struct GeometryJobs
{
    dynamic_array<GeometryJobRecord> records{kMemGfxDevice};
    DynamicVBOChunkHandle chunk;
};

// The chunk layout of dynamic-VBO jobs: each job's vertex block starts at the next
// multiple of its own stride; the chunk's stride is the least common multiple of all.
struct DynamicVBOJobLayout
{
    uint32_t chunkStride = 0;
    uint32_t chunkVertexCount = 0;
    uint32_t indexCount = 0;
};
// Fills vertexOffsets (bytes) and indexOffsets (indices before each job); counts or
// strides below 0 count as 0. False when the chunk would pass 4 GB.
bool CalculateDynamicVBOJobLayout(const GeometryJobRequest* requests, int32_t count, DynamicVBOJobLayout& layout,
                                  uint64_t* vertexOffsets, uint64_t* indexOffsets);
