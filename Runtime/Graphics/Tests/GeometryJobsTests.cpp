/*
 * Runs geometry jobs on real worker threads against a fake device and checks where each job writes
 * and when its memory is given back. The scheduling tests build GeometryJobRequest entries,
 * schedule them with FillJob, read the pointers and sizes placed in the outputs, then synchronise
 * the handles and look at the recorded calls. FillJob ends each vertex block with 0x01, so a block
 * that shows this byte was written to its end before its chunk or buffer was released. The job
 * system has to exist before the first job is scheduled. LayoutCases needs neither device nor
 * workers, as it calls the layout calculation directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"

namespace geometry_jobs_test
{
using gfx_test::DynamicVBODevice;

// Declared first in a test, it is destroyed last, so the workers outlive the device and the output
// array declared after it.
class ScopedJobSystem
{
public:
    ScopedJobSystem() { CreateJobSystem("Talvo Job System", "Worker Thread", 4); }
    ~ScopedJobSystem() { DestroyJobSystem(); }
};

// Fills what it was given: vertex bytes with 0x5A and the last byte with 0x01, indices
// with their position; after a short wait so jobs overlap.
void FillJob(void* userData)
{
    GeometryJobData& data = *static_cast<GeometryJobData*>(userData);
    // Without the wait a job could be over before the test synchronises it, and a release that
    // came too early would go unnoticed.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The pointer is null when the mapping failed or there was nothing to write. The size check
    // keeps the write to the last byte below from landing at index -1.
    if (data.vertexData != nullptr && data.vertexBytes > 0)
    {
        uint8_t* bytes = static_cast<uint8_t*>(data.vertexData);
        std::memset(bytes, 0x5A, static_cast<size_t>(data.vertexBytes));
        // Written after the fill, so it marks a finished block: with 60 bytes it is byte 59.
        bytes[data.vertexBytes - 1] = 0x01;
    }
    if (data.indexData != nullptr)
    {
        uint16_t* indices = static_cast<uint16_t*>(data.indexData);
        // indexBytes counts bytes and an index takes two, so 6 bytes give the indices 0, 1, 2.
        // They count from the start of the job's own block, not of the shared chunk.
        for (int32_t i = 0; i < data.indexBytes / 2; ++i)
            indices[i] = static_cast<uint16_t>(i);
    }
}

// Counts are in vertices and indices, not bytes. The request keeps only the address of the output,
// which must stay valid while the jobs use it. Members not set here are zero, so no vertex buffer
// is named.
GeometryJobRequest DynamicRequest(uint32_t handle, GeometryJobData* output, int32_t stride, int32_t vertices,
                                  int32_t indices)
{
    GeometryJobRequest request{};
    request.handle = handle;
    request.output = output;
    request.vertexStride = stride;
    request.vertexCount = vertices;
    request.indexCount = indices;
    return request;
}

TEST(GeometryJobs, DynamicVBOJobsShareOneChunkWithTheCommonStride)
{
    ScopedJobSystem jobs;
    DynamicVBODevice device;
    GeometryJobData outputs[2];
    const uint32_t handles[2] = {device.CreateAsyncJobHandle(), device.CreateAsyncJobHandle()};
    const GeometryJobRequest requests[2] = {DynamicRequest(handles[0], &outputs[0], 12, 5, 6),
                                            DynamicRequest(handles[1], &outputs[1], 16, 3, 3)};
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FillJob, requests, 2, kPrimitiveTriangles, &chunk);

    // 60 bytes, then the second block at 64 (a multiple of 16): 112 bytes are 3 vertices of 48.
    EXPECT_EQ(device.CallsNamed("GetChunk"), std::vector<std::string>{"GetChunk(48, 3, 9, 0)"});
    // Stops the test here if no chunk was made, since the next lines index chunks[0].
    ASSERT_EQ(device.vbo->chunks.size(), 1u);
    uint8_t* base = device.vbo->chunks[0]->vertices.data();
    uint16_t* indexBase = device.vbo->chunks[0]->indices.data();
    EXPECT_EQ(chunk.vertexData, base);
    // The outputs are read before any synchronisation, so scheduling itself has to fill them in,
    // not the workers.
    EXPECT_EQ(outputs[0].vertexData, base);
    EXPECT_EQ(outputs[0].vertexBytes, 60);
    EXPECT_EQ(outputs[1].vertexData, base + 64);
    EXPECT_EQ(outputs[1].vertexBytes, 48);
    EXPECT_EQ(outputs[0].indexData, indexBase);
    // Index blocks follow each other without padding: the second starts right after the first
    // one's 6 indices.
    EXPECT_EQ(outputs[1].indexData, indexBase + 6);
    EXPECT_EQ(outputs[1].indexBytes, 6);

    EXPECT_TRUE(device.IsAsyncJobPending(handles[0]));
    // The chunk is shared, so releasing it on the first handle is right only once both jobs are
    // done. The byte checks below therefore look at the end of both blocks.
    device.SyncAsyncJob(handles[0]);
    EXPECT_FALSE(device.IsAsyncJobPending(handles[0]));
    EXPECT_EQ(device.CallsNamed("ReleaseChunk"), std::vector<std::string>{"ReleaseChunk(0, 3, 9)"});
    EXPECT_EQ(base[59], 0x01);
    EXPECT_EQ(base[64 + 47], 0x01);
    // The second job's indices start at 6, so entry 8 is its third one and holds 2.
    EXPECT_EQ(indexBase[8], 2);

    // Synchronising again (or the other handle) releases nothing more.
    device.SyncAsyncJob(handles[0]);
    device.SyncAsyncJob(handles[1]);
    EXPECT_EQ(device.CountCalls("ReleaseChunk"), 1u);
}

// The chunk stride is the least common multiple of the strides, and each block starts at a
// multiple of its own stride, so its offset can be expressed in whole vertices.
TEST(GeometryJobs, LayoutCases)
{
    struct Case
    {
        std::vector<std::pair<int32_t, int32_t>> strideAndCount;
        uint32_t stride;
        uint32_t vertices;
        std::vector<uint64_t> offsets;
    };
    // In the third row the strides 20, 8 and 12 give 120; without the empty block's 8 it would be
    // 60. The first block ends at 20, the empty one moves to 24, and the last also starts at 24
    // and ends at 36, which rounds up to one vertex of 120.
    const Case cases[] = {
        {{{12, 5}, {16, 3}}, 48, 3, {0, 64}},
        {{{16, 2}, {16, 1}}, 16, 3, {0, 32}},
        {{{20, 1}, {8, 0}, {12, 1}}, 120, 1, {0, 24, 24}},
        {{{4, 0}}, 4, 0, {0}},
    };
    for (const Case& c : cases)
    {
        std::vector<GeometryJobRequest> requests;
        for (const auto& [stride, count] : c.strideAndCount)
            requests.push_back(DynamicRequest(0, nullptr, stride, count, 0));
        // One slot per request, sized before the call because the layout calculation writes
        // through the raw pointers.
        std::vector<uint64_t> vertexOffsets(requests.size()), indexOffsets(requests.size());
        DynamicVBOJobLayout layout;
        ASSERT_TRUE(CalculateDynamicVBOJobLayout(requests.data(), static_cast<int32_t>(requests.size()), layout,
                                                 vertexOffsets.data(), indexOffsets.data()));
        EXPECT_EQ(layout.chunkStride, c.stride);
        EXPECT_EQ(layout.chunkVertexCount, c.vertices);
        EXPECT_EQ(vertexOffsets, c.offsets);
    }
    // A chunk past 4 GB is refused rather than wrapped.
    const GeometryJobRequest huge[2] = {DynamicRequest(0, nullptr, 1 << 20, 1 << 12, 0),
                                        DynamicRequest(0, nullptr, 1 << 20, 1 << 12, 0)};
    // Each request above takes 2^20 * 2^12 = 2^32 bytes, which 32-bit arithmetic would turn into
    // 0. The first two slots receive vertex offsets, the last two index offsets.
    uint64_t offsets[4];
    DynamicVBOJobLayout layout;
    EXPECT_FALSE(CalculateDynamicVBOJobLayout(huge, 2, layout, offsets, offsets + 2));
}

// A request with no vertices and no indices still owns a handle, which has to stop being pending
// once synchronised.
TEST(GeometryJobs, NothingToWriteAsksForNoChunk)
{
    ScopedJobSystem jobs;
    DynamicVBODevice device;
    GeometryJobData output;
    const GeometryJobRequest request = DynamicRequest(device.CreateAsyncJobHandle(), &output, 12, 0, 0);
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobs(&FillJob, &request, 1, kPrimitiveTriangles, &chunk);
    EXPECT_EQ(device.CountCalls("GetChunk"), 0u);
    EXPECT_EQ(output.vertexData, nullptr);
    EXPECT_EQ(output.indexData, nullptr);
    device.SyncAllAsyncJobs();
    EXPECT_FALSE(device.IsAsyncJobPending(request.handle));
}

// A device that checks, when a buffer is unmapped, that its job has finished writing it
// (the jobs map from byte 16 on).
class UnmapCheckingDevice : public DynamicVBODevice
{
public:
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
    {
        DynamicVBODevice::EndBufferWrite(buffer, bytesWritten);
        const std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(buffer)->bytes;
        // The size is tested before the index, so a buffer that is too small counts as unfinished
        // and is not read past its end. For 32 bytes the marker lies at 16 + 32 - 1 = 47.
        if (bytesWritten == 0 || bytes.size() < 16 + bytesWritten || bytes[16 + bytesWritten - 1] != 0x01)
            ++unfinished;
        ++unmapped;
    }
    int unfinished = 0;
    int unmapped = 0;
};

TEST(GeometryJobs, ManyBufferJobsFinishBeforeTheirBuffersAreUnmapped)
{
    ScopedJobSystem jobs;
    UnmapCheckingDevice device;
    constexpr int kJobs = 64;
    std::vector<VertexBuffer*> buffers;
    // Created at full size, because the requests store addresses of its elements and growth would
    // move them.
    std::vector<GeometryJobData> outputs(kJobs);
    std::vector<GeometryJobRequest> requests;
    for (int i = 0; i < kJobs; ++i)
    {
        buffers.push_back(device.CreateVertexBuffer());
        GeometryJobRequest request{};
        request.handle = device.CreateAsyncJobHandle();
        request.output = &outputs[i];
        request.vertexBuffer = buffers.back();
        request.vertexOffset = 16;
        // Sizes run from 32 to 95, so the marker sits at a different byte in each buffer, from 47
        // to 110.
        request.vertexSize = 32 + i;
        requests.push_back(request);
    }
    device.ScheduleGeometryJobs(&FillJob, requests.data(), kJobs);
    for (int i = 0; i < kJobs; ++i)
    {
        EXPECT_NE(outputs[i].vertexData, nullptr);
        EXPECT_EQ(outputs[i].vertexBytes, 32 + i);
        EXPECT_EQ(outputs[i].indexData, nullptr);
    }
    // Half synchronised one by one, the rest all at once.
    for (int i = 0; i < kJobs / 2; ++i)
        device.SyncAsyncJob(requests[i].handle);
    // Synchronising one handle unmaps that job's buffer alone; the other 32 stay mapped until the
    // call below.
    EXPECT_EQ(device.unmapped, kJobs / 2);
    device.SyncAllAsyncJobs();
    EXPECT_EQ(device.unmapped, kJobs);
    EXPECT_EQ(device.unfinished, 0);
    for (int i = 0; i < kJobs; ++i)
        EXPECT_FALSE(device.IsAsyncJobPending(requests[i].handle));
    for (VertexBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
}

// A null buffer with a size of 64 cannot be mapped. The size must drop to 0 along with the
// pointer, and the handle must still synchronise without ending a write that was not begun.
TEST(GeometryJobs, FailedMappingGivesTheJobNoPointer)
{
    ScopedJobSystem jobs;
    DynamicVBODevice device;
    GeometryJobData output;
    GeometryJobRequest request{};
    request.handle = device.CreateAsyncJobHandle();
    request.output = &output;
    request.vertexBuffer = nullptr;
    request.vertexSize = 64;
    device.ScheduleGeometryJobs(&FillJob, &request, 1);
    EXPECT_EQ(output.vertexData, nullptr);
    EXPECT_EQ(output.vertexBytes, 0);
    device.SyncAsyncJob(request.handle);
    EXPECT_EQ(device.CountCalls("EndBufferWrite"), 0u);
}
} // namespace geometry_jobs_test
