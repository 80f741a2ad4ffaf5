#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/UI/CanvasTypes.h"

namespace UI
{
// The canvas vertex: one interleaved stream of these, 16-bit indices relative to each draw
// call's base vertex. Position, normal, colour, two texture coordinates and tangent.
constexpr uint32_t kCanvasVertexChannels = 0x9F;
constexpr int32_t kCanvasVertexStride = 60;
// Instructions per prepare job at least; at most this many prepare jobs.
constexpr int32_t kCanvasMinInstructionsPerJob = 1024;
constexpr int32_t kCanvasMaxPrepareJobs = 16;

struct CanvasBatchSettings
{
    bool notWorldSpace = true;
    float normalizedSize = 0.1f;
    int32_t bucketSize = 120;
};

// What the jobs of one build share; freed by the geometry step.
struct CanvasBuildState
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t entryCount = 0;
    CanvasDrawEntry* entries = nullptr;
    CanvasDrawEntry* sorted = nullptr;
    CanvasSubBatch* subBatches = nullptr;
    MinMaxAABB bounds;
};

// A build state in job memory with room for subBatches sub-batches (none for 0); the
// geometry step frees it.
CanvasBuildState* CreateCanvasBuildState(int32_t subBatches);

// Fills entry from slot `slot` of the instruction and decides whether it is drawn; a
// visible entry takes one reference on its mesh data.
void MakeDrawEntry(CanvasDrawEntry& entry, const RenderInstruction& instruction, int32_t slot, bool notWorldSpace);

// Waits for the previous build, makes or grows the buffers, and schedules prepare →
// combine → sort → build batches on the job system, then the geometry job that writes the
// vertices and indices into the buffers. Without a job system the chain runs here.
void ScheduleBatchBuild(CanvasBatchData& data, int32_t count, const RenderInstruction* instructions,
                        uint32_t vertexCount, uint32_t indexCount, const CanvasBatchSettings& settings, float alpha);

// Writes the drawable sub-batches of the state into the mapped ranges (skipped when either
// is null), then releases every mesh reference and frees the state. Sub-mesh ranges and
// index values are checked against the mesh data and the mapped sizes; a bad entry keeps
// its place as degenerate triangles.
void WriteCanvasGeometry(CanvasBuildState* state, void* vertices, int32_t vertexBytes, void* indices,
                         int32_t indexBytes, bool linearColorSpace);

extern const char* const kCanvasBadGeometryWarning;
} // namespace UI
