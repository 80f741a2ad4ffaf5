#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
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

// One draw of a batch: the range of the canvas's buffers and its own property overrides
// (owned; null for none).
struct CanvasDrawCall
{
    DrawBuffersRange range{};
    ShaderPropertySheet* properties = nullptr;
};

// A run of draws with one material, or the place of a nested canvas in the draw order.
struct CanvasBatch
{
    int32_t materialInstanceID = 0;
    bool nestedCanvas = false;
    dynamic_array<CanvasDrawCall> drawCalls;
};

// What a canvas draws from: its batches, their bounds and the geometry buffers they share.
// The batch builder fills it; drawing and render nodes read it after the batch job fence.
struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches;
    MinMaxAABB bounds;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    int32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobFence batchJobFence;
    uint32_t geometryJob = 0;

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { Release(); }

    // Waits for the jobs, then frees the batches, their property sheets and the buffers.
    void Release();
    void WaitForJobs();
};
} // namespace UI
