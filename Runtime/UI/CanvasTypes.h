#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshTypes.h"

class GfxBuffer;
class SharedMeshData;
class ShaderPropertySheet;


namespace UI
{
class Canvas;

// An instruction draws at most this many (submesh, material) pairs.
constexpr int32_t kMaxInstructionDraws = 8;

// Canvas dirty bits.
enum CanvasDirtyFlags : uint16_t
{
    kCanvasRebuildBatches = 2,
    kCanvasReorder = 4,
};

// Where a renderer's instruction lives in its canvas; empty when canvas is null.
struct InstructionHandle
{
    Canvas* canvas = nullptr;
    int32_t index = -1;
    int32_t slot = -1;
    int32_t depth = -1;

    bool IsEmpty() const { return canvas == nullptr; }
};

// What one renderer (or one nested canvas placeholder) contributes to its canvas. The
// canvas owns the record; the renderer writes it when it applies its pending changes.
struct RenderInstruction
{
    int32_t materialIDs[kMaxInstructionDraws] = {};
    SubMesh subMeshes[kMaxInstructionDraws] = {};
    int32_t drawCount = 0;
    int32_t textureID = 0;
    float texelSize[2] = {};
    float textureSize[2] = {};
    // One counted reference while set.
    SharedMeshData* meshData = nullptr;
    int32_t listIndex = 0;
    Matrix4x4f toCanvas = Matrix4x4f::identity;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    float overlapLow[4] = {};
    float overlapHigh[4] = {};
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float groupAlpha = 1.0f;
    Rectf clipRect;
    bool alphaOnlyTexture = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;
};

// One drawing item: one visible (submesh, material) pair of an instruction, or the place
// of a nested canvas. Made by the gathering jobs, sorted and batched on the workers.
struct CanvasDrawEntry
{
    int32_t materialID = 0;
    int32_t textureID = 0;
    float texelSize[2] = {};
    float textureSize[2] = {};
    // One counted reference while visible; the geometry job releases it.
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    int32_t entryIndex = 0;
    Matrix4x4f toCanvas = Matrix4x4f::identity;
    // (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY) of canvasBounds: two
    // rectangles overlap when low < other's high in all four lanes.
    float overlapLow[4] = {};
    float overlapHigh[4] = {};
    MinMaxAABB canvasBounds;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float groupAlpha = 1.0f;
    Rectf clipRect;
    bool alphaOnlyTexture = false;
    bool clipEnabled = false;
    bool nestedCanvas = false;
    bool flat = true;
    bool cull = false;
    bool visible = false;
};

// What the geometry job writes for one sorted entry.
struct CanvasSubBatch
{
    SharedMeshData* meshData = nullptr;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f toCanvas = Matrix4x4f::identity;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The base vertex of the draw call the entry belongs to.
    int32_t baseVertex = 0;
    bool drawable = false;
};

// One draw of a batch: its range of the canvas's buffers and its property overrides. Pool
// records keep their sheet from build to build.
struct CanvasDrawCall
{
    // Counted reference; null until the record is first used.
    ShaderPropertySheet* sheet = nullptr;
    DrawBuffersRange range{static_cast<PrimitiveTopology>(-1), 0, 0, 0, 0, 0, 0};
};

// A run of draws with one material, or the place of a nested canvas in the draw order.
struct CanvasBatch
{
    bool nestedCanvas = false;
    int32_t materialID = 0;
    int32_t firstDrawCall = 0;
    int32_t drawCallCount = 0;
};

// What a canvas draws from: its batches, their draw calls, their bounds and the geometry
// buffers they share. The batch jobs fill it; drawing and render nodes read it after
// WaitForJobs.
struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches{kMemDynamicArray};
    // A pool that only grows; records from usedDrawCalls on are spare.
    dynamic_array<CanvasDrawCall> drawCalls{kMemDynamicArray};
    int32_t usedDrawCalls = 0;
    MinMaxAABB bounds;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexBufferBytes = 0;
    uint32_t indexBufferBytes = 0;
    int32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobFence batchJobFence;
    uint32_t geometryJob = 0;
    // Without a graphics device the geometry step only releases what the build holds.
    JobFence geometryFence;

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { Release(); }

    // Waits for the jobs, then frees the draw calls' property sheets, the arrays and the
    // buffers.
    void Release();
    // The batch jobs, then the device's geometry job.
    void WaitForJobs();
    const CanvasDrawCall* DrawCallsOf(const CanvasBatch& batch) const { return drawCalls.data() + batch.firstDrawCall; }
};
} // namespace UI
