/*
 * Builds a canvas's batches and vertex and index data as a chain of jobs sharing one
 * CanvasBuildState. ScheduleBatchBuild waits for the previous build, sizes the device buffers,
 * then queues the steps: make the visible draw entries in parallel blocks, close the gaps between
 * them, sort them, build batches and sub-batches, and write the geometry. Each step reads what the
 * one before left in the state, so their order is fixed. Visible mesh entries hold a mesh
 * reference from MakeDrawEntry until WriteCanvasGeometry releases it and frees the state, so that
 * last step has to run even when there is nothing to write into. Without a job system the same
 * functions run in turn on the calling thread.
 */
#include "Runtime/UI/CanvasBatchJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/UI/CanvasBatchBuilder.h"

namespace UI
{
const char* const kCanvasBadGeometryWarning =
    "%d canvas element(s) have submesh ranges or indices outside their mesh and are not drawn.";

static_assert(std::is_trivially_copyable_v<CanvasDrawEntry>, "draw entries are moved as bytes between jobs");
static_assert(std::is_trivially_copyable_v<CanvasSubBatch>, "sub-batches live in raw job memory");

namespace
{
// Shared by all blocks of the parallel step. Each block writes its results at its own index of the
// arrays, so the workers need no lock; CombineDrawEntriesJob adds them up afterwards and deletes
// the record.
struct PrepareJobData
{
    BlockRange ranges[kCanvasMaxPrepareJobs];
    // Where each block's entries start: one per material slot of the instructions before.
    int64_t areaStart[kCanvasMaxPrepareJobs] = {};
    int32_t blockCount = 0;
    int32_t visible[kCanvasMaxPrepareJobs] = {};
    int64_t vertexSums[kCanvasMaxPrepareJobs] = {};
    int64_t indexSums[kCanvasMaxPrepareJobs] = {};
    MinMaxAABB bounds[kCanvasMaxPrepareJobs];
    bool notWorldSpace = true;
    CanvasBuildState* state = nullptr;
    const RenderInstruction* instructions = nullptr;
};

// Holds the state's address rather than its counts and bounds: the record is filled before the
// entries are made, and those values exist only once CombineDrawEntriesJob has run.
struct SortJobData
{
    CanvasBuildState* state;
    float normalizedSize;
    int32_t bucketSize;
};

// data is written by the job through this pointer, so the CanvasBatchData must stay at its address
// until WaitForJobs returns.
struct BuildJobData
{
    CanvasBuildState* state;
    CanvasBatchData* data;
    float color[4];
    bool linear;
};

// The device passes the address of `mapped` (the first member) to the job.
struct GeometryJob
{
    GeometryJobData mapped;
    CanvasBuildState* state;
    bool linear;
};
static_assert(std::is_standard_layout_v<GeometryJob>, "the job reads its data through the mapped record");

// Returns raw memory without running constructors, so elements have to be assigned whole before
// they are read. A count of zero gives null, which FreeJobArray accepts.
template <class T>
T* AllocateJobArray(size_t count)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(T), 16));
}

// The parentheses in T() zero the plain job records before use. GeometryJob relies on this: when
// no buffer gets mapped, its data pointers stay null and nothing is written.
template <class T>
T* NewJobData()
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T), 16);
    return new (memory) T();
}

// Runs the destructor by hand because the object was placed into raw memory by NewJobData; the two
// have to be used as a pair.
template <class T>
void DeleteJobData(T* data)
{
    if (data == nullptr)
        return;
    data->~T();
    TALVO_FREE(kMemTempJobAlloc, data);
}

void FreeJobArray(void* memory)
{
    if (memory != nullptr)
        TALVO_FREE(kMemTempJobAlloc, memory);
}

// Sums are kept in 64 bits and cut to range here: 3000000000 becomes 2147483647 and a negative sum
// becomes 0.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

// Every instruction yields an entry per material slot, at least one.
int32_t SlotsOf(const RenderInstruction& instruction)
{
    // A drawCount of 0 still yields one slot. MakeDrawEntry finds that slot out of range and hides
    // it, except for a nested canvas, which needs an entry although it has nothing to draw itself.
    // ScheduleBatchBuild sizes the areas with this same function, so both must agree.
    return std::clamp(instruction.drawCount, 1, kMaxInstructionDraws);
}

// Fills one block's area with its visible entries, packed at the front. Blocks run at the same
// time but write to separate areas, each with room for all slots of its instructions.
void PrepareDrawEntriesJob(void* userData, unsigned block)
{
    auto* job = static_cast<PrepareJobData*>(userData);
    const BlockRange& range = job->ranges[block];
    CanvasDrawEntry* area = job->state->entries + job->areaStart[block];
    int32_t visible = 0;
    int64_t vertices = 0;
    int64_t indices = 0;
    MinMaxAABB bounds;
    for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const RenderInstruction& instruction = job->instructions[i];
        const int32_t slots = SlotsOf(instruction);
        for (int32_t k = 0; k < slots; ++k)
        {
            // The next free place is reused until an entry turns out visible. Overwriting a hidden
            // one loses no mesh reference, because MakeDrawEntry takes none for it.
            CanvasDrawEntry& entry = area[visible];
            MakeDrawEntry(entry, instruction, k, job->notWorldSpace);
            // A position within the block only; CombineDrawEntriesJob renumbers the entries across
            // all blocks.
            entry.entryIndex = visible;
            if (!entry.visible)
                continue;
            ++visible;
            vertices += entry.subMesh.vertexCount;
            indices += entry.subMesh.indexCount;
            bounds.Encapsulate(entry.canvasBounds);
        }
    }
    job->visible[block] = visible;
    job->vertexSums[block] = vertices;
    job->indexSums[block] = indices;
    job->bounds[block] = bounds;
}

// Runs once after all blocks and packs their areas into one array, keeping instruction order. With
// areas starting at 0 and 5 and 2 and 4 visible entries, the second block's entries move from 5 to
// 2 and the count becomes 6.
void CombineDrawEntriesJob(void* userData)
{
    auto* job = static_cast<PrepareJobData*>(userData);
    CanvasBuildState& state = *job->state;
    int32_t count = 0;
    int64_t vertices = 0;
    int64_t indices = 0;
    MinMaxAABB bounds;
    for (int32_t b = 0; b < job->blockCount; ++b)
    {
        const CanvasDrawEntry* area = state.entries + job->areaStart[b];
        // Areas only move towards the front; memmove copes with the overlap.
        if (job->visible[b] > 0 && area != state.entries + count)
            std::memmove(static_cast<void*>(state.entries + count), area, sizeof(CanvasDrawEntry) * job->visible[b]);
        count += job->visible[b];
        vertices += job->vertexSums[b];
        indices += job->indexSums[b];
        bounds.Encapsulate(job->bounds[b]);
    }
    // The gathered position is the last sort key, so it has to be unique and follow instruction
    // order over the whole canvas.
    for (int32_t i = 0; i < count; ++i)
        state.entries[i].entryIndex = i;
    state.entryCount = count;
    state.vertexTotal = ClampToInt32(vertices);
    state.indexTotal = ClampToInt32(indices);
    state.bounds = bounds;
    DeleteJobData(job);
}

// Picks the sort grid's cell size: the larger of bucketSize and normalizedSize times the longer
// side of the bounds. With bucketSize 100, normalizedSize 0.25 and bounds of 1920 by 1080, 0.25 *
// 1920 gives 480. The result is at least 1, also for invalid bounds or a bucketSize of 0.
int32_t CellSizeFor(const CanvasBuildState& state, float normalizedSize, int32_t bucketSize)
{
    int32_t cell = std::max(bucketSize, 1);
    if (state.bounds.IsValid())
    {
        const double width = static_cast<double>(state.bounds.m_Max.x) - state.bounds.m_Min.x;
        const double height = static_cast<double>(state.bounds.m_Max.y) - state.bounds.m_Min.y;
        // Worked out in double and capped before the cast, since converting a value beyond the
        // int32_t range is undefined. A NaN fails the comparison below and leaves the bucket size
        // in place.
        const double scaled = static_cast<double>(normalizedSize) * std::max(width, height);
        if (scaled >= 1.0)
            cell = std::max(cell, static_cast<int32_t>(std::min(scaled, 2147483647.0)));
    }
    return cell;
}

void SortDrawEntriesJob(void* userData)
{
    auto* job = static_cast<SortJobData*>(userData);
    CanvasBuildState& state = *job->state;
    // Sized from the visible count, which may be far below the slots reserved for entries. The
    // entries move over together with their mesh references, so freeing the old array releases
    // none.
    state.sorted = AllocateJobArray<CanvasDrawEntry>(static_cast<size_t>(state.entryCount));
    SortCanvasDrawEntries(state.entries, state.entryCount, state.sorted,
                          CellSizeFor(state, job->normalizedSize, job->bucketSize));
    FreeJobArray(state.entries);
    state.entries = nullptr;
    DeleteJobData(job);
}

void BuildBatchesJob(void* userData)
{
    auto* job = static_cast<BuildJobData*>(userData);
    CanvasBuildState& state = *job->state;
    // Allocated here because the entry count is known only now. From here on entryCount is also
    // the number of sub-batches, which WriteCanvasGeometry uses to walk them.
    state.subBatches = AllocateJobArray<CanvasSubBatch>(static_cast<size_t>(state.entryCount));
    BuildCanvasBatches(*job->data, state.sorted, state.subBatches, state.entryCount, job->color, job->linear);
    FreeJobArray(state.sorted);
    state.sorted = nullptr;
    DeleteJobData(job);
}

// Entry point for both the device's geometry job and a plain job. The pointer is the address of
// mapped, which equals that of the whole GeometryJob because mapped is the first member of a
// standard-layout type. WriteCanvasGeometry frees the state; the record is deleted here.
void WriteCanvasGeometryJob(void* userData)
{
    auto* job = reinterpret_cast<GeometryJob*>(userData);
    WriteCanvasGeometry(job->state, job->mapped.vertexData, job->mapped.vertexBytes, job->mapped.indexData,
                        job->mapped.indexBytes, job->linear);
    job->state = nullptr;
    DeleteJobData(job);
}

// Creates the buffers on first use and enlarges them when a build needs more. Called after
// WaitForJobs, so no job of an earlier build is still writing into a buffer being resized. The
// byte counts fit 32 bits because the caller has already turned away larger totals.
void EnsureBatchBuffers(CanvasBatchData& data, uint64_t vertexBytes, uint64_t indexBytes)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (data.vertexDeclaration == nullptr)
    {
        data.vertexStride = kCanvasVertexStride;
        if (MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(kCanvasVertexChannels))
            data.vertexDeclaration = format->GetVertexDeclaration(kCanvasVertexChannels, nullptr);
    }
    if (data.vertexBuffer == nullptr)
    {
        data.vertexBuffer = device.CreateVertexBuffer();
        // A size of 0 makes the growth test below give the new buffer its storage.
        data.vertexBufferBytes = 0;
    }
    if (data.indexBuffer == nullptr)
    {
        data.indexBuffer = device.CreateIndexBuffer();
        data.indexBufferBytes = 0;
    }
    // Buffers only grow.
    if (data.vertexBuffer != nullptr && data.vertexBufferBytes < vertexBytes)
    {
        device.UpdateBuffer(data.vertexBuffer, 0, 1, static_cast<size_t>(vertexBytes), nullptr, 0);
        data.vertexBufferBytes = static_cast<uint32_t>(vertexBytes);
    }
    if (data.indexBuffer != nullptr && data.indexBufferBytes < indexBytes)
    {
        device.UpdateBuffer(data.indexBuffer, 0, 1, static_cast<size_t>(indexBytes), nullptr, 0);
        data.indexBufferBytes = static_cast<uint32_t>(indexBytes);
    }
}

// Copies one vertex's value of a channel into out. If the channel is absent, has another format or
// too few components, out is left untouched and false is returned, so callers preset out with the
// default they want. Extra components are ignored.
template <class T>
bool ReadChannel(const VertexData& vertices, int channel, uint8_t format, int minDimension, uint32_t vertex, T& out)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (!info.IsValid() || info.format != format || info.dimension < minDimension)
        return false;
    std::memcpy(&out, vertices.GetDataPtr() + vertices.GetChannelOffset(channel, vertex), sizeof(T));
    return true;
}

// Whether the sub-batch's ranges lie inside its mesh data and every index inside its
// vertex range; checked before anything is written.
bool SubBatchFitsMesh(const CanvasSubBatch& sub)
{
    const SharedMeshData* mesh = sub.meshData;
    // Indices are two bytes each, so an odd byte offset cannot be the start of one.
    if (mesh == nullptr || sub.firstVertex < 0 || sub.vertexCount < 0 || sub.firstIndexByte < 0 || sub.indexCount < 0 ||
        (sub.firstIndexByte & 1) != 0)
        return false;
    const VertexData& vertices = mesh->m_VertexData;
    if (vertices.GetDataPtr() == nullptr || !vertices.GetChannel(kVertexChannelPosition).IsValid() ||
        vertices.GetChannel(kVertexChannelPosition).format != kVertexFormatFloat ||
        vertices.GetChannel(kVertexChannelPosition).dimension < 3)
        return false;
    // Added in 64 bits: two large int32_t values could otherwise overflow and pass the test.
    if (static_cast<int64_t>(sub.firstVertex) + sub.vertexCount > static_cast<int64_t>(vertices.GetVertexCount()))
        return false;
    if (static_cast<int64_t>(sub.firstIndexByte) + static_cast<int64_t>(sub.indexCount) * 2 >
        static_cast<int64_t>(mesh->m_IndexBuffer.size()))
        return false;
    const uint8_t* source = mesh->m_IndexBuffer.data() + sub.firstIndexByte;
    // With firstVertex 10 and vertexCount 4 only the indices 10 to 13 pass. One index outside
    // rejects the whole sub-batch.
    for (int32_t j = 0; j < sub.indexCount; ++j)
    {
        uint16_t index;
        std::memcpy(&index, source + 2 * j, sizeof(index));
        // Compared as wide values: an index below firstVertex must not wrap around.
        if (static_cast<int64_t>(index) < sub.firstVertex ||
            static_cast<int64_t>(index) >= static_cast<int64_t>(sub.firstVertex) + sub.vertexCount)
            return false;
    }
    return true;
}

// Holds what is the same for all vertices of a sub-batch, so the matrix inversion is done once and
// not per vertex.
struct VertexWriter
{
    Matrix4x4f m;
    Matrix3x3f n;
    float color[4];
    bool linear;

    VertexWriter(const CanvasSubBatch& sub, bool linearColorSpace) : m(sub.toCanvas), n(sub.toCanvas), linear(linearColorSpace)
    {
        std::copy(sub.color, sub.color + 4, color);
        // The inverse transpose keeps normals perpendicular to their surface when the element is
        // scaled unevenly.
        n.InvertTranspose();
        const float length = std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
        if (length > 1e-6f)
            n *= 1.0f / length;
    }

    // Writes one vertex of 60 bytes: position at 0, normal at 12, colour at 24, the two texture
    // coordinates at 28 and 36, tangent at 44. The order and sizes have to match
    // kCanvasVertexChannels and kCanvasVertexStride. A channel the mesh lacks gets its default,
    // for example white for the colour.
    void Write(const VertexData& vertices, uint32_t vertex, uint8_t* out) const
    {
        Vector3f position(0.0f, 0.0f, 0.0f);
        ReadChannel(vertices, kVertexChannelPosition, kVertexFormatFloat, 3, vertex, position);
        const Vector3f p = m.MultiplyPoint3(position);
        Vector3f normal(0.0f, 0.0f, -1.0f);
        if (ReadChannel(vertices, kVertexChannelNormal, kVertexFormatFloat, 3, vertex, normal))
            normal = n.MultiplyVector3(normal);
        else
            normal = n.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
        ColorRGBA32 meshColor(255, 255, 255, 255);
        ReadChannel(vertices, kVertexChannelColor, kVertexFormatColor, 4, vertex, meshColor);
        ColorRGBAf c = meshColor.ToColorRGBAf();
        // Converted before the tint is multiplied in, so the product is taken in linear space.
        // Alpha is not gamma encoded and stays as it is.
        if (linear)
        {
            c.r = GammaToLinearSpace(c.r);
            c.g = GammaToLinearSpace(c.g);
            c.b = GammaToLinearSpace(c.b);
        }
        const ColorRGBA32 finalColor =
            ColorRGBA32::FromColorRGBAf(ColorRGBAf(c.r * color[0], c.g * color[1], c.b * color[2], c.a * color[3]));
        Vector2f uv0(0.0f, 0.0f);
        ReadChannel(vertices, kVertexChannelTexCoord0, kVertexFormatFloat, 2, vertex, uv0);
        Vector2f uv1(0.0f, 0.0f);
        ReadChannel(vertices, kVertexChannelTexCoord1, kVertexFormatFloat, 2, vertex, uv1);
        Vector4f tangent(1.0f, 0.0f, 0.0f, -1.0f);
        ReadChannel(vertices, kVertexChannelTangent, kVertexFormatFloat, 4, vertex, tangent);
        const Vector3f t = n.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
        const float tangentOut[4] = {t.x, t.y, t.z, tangent.w};
        std::memcpy(out + 0, &p, 12);
        std::memcpy(out + 12, &normal, 12);
        std::memcpy(out + 24, &finalColor, 4);
        std::memcpy(out + 28, &uv0, 8);
        std::memcpy(out + 36, &uv1, 8);
        std::memcpy(out + 44, tangentOut, 16);
    }
};
} // namespace

// Makes an empty state, or with a positive count one that already has sub-batches for the caller
// to fill before passing it to WriteCanvasGeometry, which reads every one of them and frees the
// state.
CanvasBuildState* CreateCanvasBuildState(int32_t subBatches)
{
    CanvasBuildState* state = NewJobData<CanvasBuildState>();
    if (subBatches > 0)
    {
        state->subBatches = AllocateJobArray<CanvasSubBatch>(static_cast<size_t>(subBatches));
        std::uninitialized_default_construct_n(state->subBatches, subBatches);
        state->entryCount = subBatches;
    }
    return state;
}

// Builds the entry for one material slot of an instruction and decides whether it is visible. A
// visible mesh entry takes a mesh reference that has to be released later; hidden entries and
// nested canvases leave with a null mesh and owe nothing.
void MakeDrawEntry(CanvasDrawEntry& entry, const RenderInstruction& instruction, int32_t slot, bool notWorldSpace)
{
    entry = CanvasDrawEntry();
    const bool inRange = slot >= 0 && slot < std::min(instruction.drawCount, kMaxInstructionDraws);
    entry.materialID = inRange ? instruction.materialIDs[slot] : 0;
    if (inRange)
        entry.subMesh = instruction.subMeshes[slot];
    else
        std::memset(static_cast<void*>(&entry.subMesh), 0, sizeof(entry.subMesh));
    entry.textureID = instruction.textureID;
    entry.texelSize[0] = instruction.texelSize[0];
    entry.texelSize[1] = instruction.texelSize[1];
    entry.textureSize[0] = instruction.textureSize[0];
    entry.textureSize[1] = instruction.textureSize[1];
    entry.meshData = instruction.meshData;
    // Provisional when called from PrepareDrawEntriesJob, which replaces it with the entry's
    // position.
    entry.entryIndex = instruction.listIndex;
    entry.toCanvas = instruction.toCanvas;
    std::copy(instruction.overlapLow, instruction.overlapLow + 4, entry.overlapLow);
    std::copy(instruction.overlapHigh, instruction.overlapHigh + 4, entry.overlapHigh);
    entry.canvasBounds = instruction.canvasBounds;
    entry.color = instruction.color;
    entry.groupAlpha = instruction.groupAlpha;
    entry.clipRect = instruction.clipRect;
    entry.alphaOnlyTexture = instruction.alphaOnlyTexture;
    entry.clipEnabled = instruction.clipEnabled;
    entry.nestedCanvas = instruction.nestedCanvas;
    entry.flat = instruction.flat;
    entry.cull = instruction.cull;
    // Returns ahead of the visibility tests, so neither culling, alpha nor a missing material
    // removes a nested canvas from the list.
    if (entry.nestedCanvas)
    {
        entry.meshData = nullptr;
        entry.visible = true;
        return;
    }
    bool visible = true;
    if (notWorldSpace)
    {
        // All four lanes must have low strictly below high. Equal values mean an empty overlap and
        // hide the entry; a NaN fails the comparison and hides it too.
        for (int lane = 0; lane < 4; ++lane)
            visible = visible && entry.overlapLow[lane] < entry.overlapHigh[lane];
    }
    // The material lookup comes last so that entries already ruled out by the cheaper tests skip
    // it.
    visible = visible && entry.meshData != nullptr && entry.subMesh.indexCount != 0 && entry.subMesh.vertexCount != 0 &&
              !entry.cull && entry.groupAlpha > 0.0f && entry.color.a > 0.0f &&
              FindObjectInMap(entry.materialID) != nullptr;
    entry.visible = visible;
    if (visible)
        entry.meshData->AddRef();
    else
        entry.meshData = nullptr;
}

// Last step of a build. Writes the drawable sub-batches one after another into the mapped buffers,
// then releases the mesh references and frees the state, whatever happened before. The state must
// not be touched after the call.
void WriteCanvasGeometry(CanvasBuildState* state, void* vertices, int32_t vertexBytes, void* indices,
                         int32_t indexBytes, bool linearColorSpace)
{
    if (state == nullptr)
        return;
    const int32_t count = state->entryCount;
    // Null buffers, as after a failed mapping or with no device, skip the writing but still reach
    // the release below.
    if (vertices != nullptr && indices != nullptr && count > 0 && state->subBatches != nullptr)
    {
        auto* vertexOut = static_cast<uint8_t*>(vertices);
        auto* indexOut = static_cast<uint16_t*>(indices);
        const int64_t vertexRoom = std::max(vertexBytes, 0) / kCanvasVertexStride;
        const int64_t indexRoom = std::max(indexBytes, 0) / 2;
        int64_t base = 0;
        int64_t position = 0;
        int32_t bad = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Positions advance over drawable sub-batches in array order, so baseVertex has to
            // have been counted in that same order.
            const CanvasSubBatch& sub = state->subBatches[i];
            if (!sub.drawable)
                continue;
            const int64_t n = std::max(sub.vertexCount, 0);
            const int64_t m = std::max(sub.indexCount, 0);
            // The buffers were sized from the same totals; a build that would pass their end
            // writes nothing more.
            if (base + n > vertexRoom || position + m > indexRoom)
                break;
            // Where the sub-batch starts within its draw call. With 104 vertices written so far
            // and a draw call based at vertex 100, it starts at 4.
            const int64_t relativeBase = base - sub.baseVertex;
            // A draw call may hold at most 65535 vertices, so relative indices run up to 65534 and
            // fit 16 bits. The mesh is checked last, and before any of its data is read.
            if (relativeBase < 0 || relativeBase + n > 65535 || !SubBatchFitsMesh(sub))
            {
                // Keeps its place in the draw call as degenerate triangles.
                ++bad;
                std::memset(vertexOut + base * kCanvasVertexStride, 0, static_cast<size_t>(n * kCanvasVertexStride));
                // All indices name the same vertex, so the triangles have no area while the index
                // count the draw call expects stays right. The clamp keeps an out-of-range base
                // from wrapping in the cast.
                const uint16_t degenerate = static_cast<uint16_t>(std::clamp<int64_t>(relativeBase, 0, 65535));
                std::fill(indexOut + position, indexOut + position + m, degenerate);
            }
            else
            {
                const VertexData& source = sub.meshData->m_VertexData;
                const VertexWriter writer(sub, linearColorSpace);
                for (int64_t j = 0; j < n; ++j)
                    writer.Write(source, static_cast<uint32_t>(sub.firstVertex + j),
                                 vertexOut + (base + j) * kCanvasVertexStride);
                const uint8_t* indexSource = sub.meshData->m_IndexBuffer.data() + sub.firstIndexByte;
                for (int64_t j = 0; j < m; ++j)
                {
                    uint16_t index;
                    std::memcpy(&index, indexSource + 2 * j, sizeof(index));
                    // Moves the index from the mesh's numbering to the draw call's. With
                    // firstVertex 10 and a relative base of 4, index 12 becomes 12 - 10 + 4 = 6.
                    indexOut[position + j] = static_cast<uint16_t>(index - sub.firstVertex + relativeBase);
                }
            }
            base += n;
            position += m;
        }
        if (bad > 0)
            WarningString(FormatString(kCanvasBadGeometryWarning, bad));
    }
    if (state->subBatches != nullptr)
    {
        // Walks all sub-batches, including those not drawable and those after an early break,
        // since they may hold a reference too.
        for (int32_t i = 0; i < count; ++i)
        {
            if (state->subBatches[i].meshData != nullptr)
                state->subBatches[i].meshData->Release(kMemVertexData);
        }
    }
    // The sort and build jobs set sorted and entries to null once freed, so these calls do not
    // free them twice.
    FreeJobArray(state->subBatches);
    FreeJobArray(state->sorted);
    FreeJobArray(state->entries);
    DeleteJobData(state);
}

// Starts a build and returns without waiting for it when there is a job system. The instructions
// array is read by the workers and data is written by them, so the caller must keep both in place
// until the jobs are done. On an early return the batches are left empty and no job is queued.
void ScheduleBatchBuild(CanvasBatchData& data, int32_t count, const RenderInstruction* instructions,
                        uint32_t vertexCount, uint32_t indexCount, const CanvasBatchSettings& settings, float alpha)
{
    // Must come first: jobs of the previous build may still be writing the batches, draw calls and
    // buffers reset below.
    data.WaitForJobs();
    data.batches.clear();
    data.usedDrawCalls = 0;
    data.bounds = MinMaxAABB();
    const uint64_t vertexBytes = static_cast<uint64_t>(vertexCount) * kCanvasVertexStride;
    // This also makes the later casts to int32_t exact. For indices the largest accepted count is
    // 1073741823.
    const uint64_t indexBytes = static_cast<uint64_t>(indexCount) * 2;
    // Totals no device buffer could hold (the sums of damaged data) build nothing.
    if (vertexBytes > INT32_MAX || indexBytes > INT32_MAX)
        return;
    EnsureBatchBuffers(data, vertexBytes, indexBytes);
    if (count <= 0 || instructions == nullptr || vertexCount == 0 || indexCount == 0)
        return;
    // Has to happen before any job is queued, because the batch jobs read these names.
    InitCanvasPropertyNames();

    // Rounds alpha to one of 256 steps: 0.5 gives floor(128.0) = 128, later passed on as 128 /
    // 255, about 0.502. NaN needs its own test, as std::clamp would hand it back unchanged.
    float a = std::floor(alpha * 255.0f + 0.5f);
    a = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 255.0f);
    const bool linear = GetActiveColorSpace() == 1;

    auto* prepare = NewJobData<PrepareJobData>();
    prepare->blockCount = ConfigureBlockRangesWithMinIndices(prepare->ranges, count, kCanvasMinInstructionsPerJob);
    // Room for exactly the slots the instructions have, not eight per instruction.
    int64_t slots = 0;
    // Running sum that gives each block its own area. If the first block's instructions have draw
    // counts 1, 0 and 3, they take 1 + 1 + 3 = 5 slots and the second block starts at 5.
    for (int32_t b = 0; b < prepare->blockCount; ++b)
    {
        prepare->areaStart[b] = slots;
        const BlockRange& range = prepare->ranges[b];
        for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            slots += SlotsOf(instructions[i]);
    }
    CanvasBuildState* state = CreateCanvasBuildState(0);
    state->entries = AllocateJobArray<CanvasDrawEntry>(static_cast<size_t>(slots));
    prepare->notWorldSpace = settings.notWorldSpace;
    prepare->state = state;
    prepare->instructions = instructions;
    auto* sort = NewJobData<SortJobData>();
    *sort = SortJobData{state, settings.normalizedSize, settings.bucketSize};
    auto* build = NewJobData<BuildJobData>();
    *build = BuildJobData{state, &data, {1.0f, 1.0f, 1.0f, a / 255.0f}, linear};
    auto* geometry = NewJobData<GeometryJob>();
    geometry->state = state;
    geometry->linear = linear;

    // CombineDrawEntriesJob deletes prepare, and the sort and build steps delete their own
    // records, so none of them may be used after this point.
    if (!JobSystemExists())
    {
        const int32_t blocks = prepare->blockCount;
        for (int32_t b = 0; b < blocks; ++b)
            PrepareDrawEntriesJob(prepare, static_cast<unsigned>(b));
        CombineDrawEntriesJob(prepare);
        SortDrawEntriesJob(sort);
        BuildBatchesJob(build);
    }
    else
    {
        JobFence prepared;
        ScheduleJobForEach(prepared, &PrepareDrawEntriesJob, prepare, prepare->blockCount, &CombineDrawEntriesJob);
        JobFence sorted;
        ScheduleJobDepends(sorted, &SortDrawEntriesJob, sort, prepared);
        // Only this last fence is kept. It depends on the other two, so waiting for it covers the
        // whole chain.
        ScheduleJobDepends(data.batchJobFence, &BuildBatchesJob, build, sorted);
    }

    if (HasGfxDevice() && data.vertexBuffer != nullptr && data.indexBuffer != nullptr && JobSystemExists())
    {
        GfxDevice& device = GetGfxDevice();
        GeometryJobRequest request{};
        request.handle = device.CreateAsyncJobHandle();
        request.output = &geometry->mapped;
        // Keeps the geometry job from reading the sub-batches before the build job has written
        // them.
        request.dependency = data.batchJobFence;
        request.vertexBuffer = data.vertexBuffer;
        request.vertexOffset = 0;
        request.vertexSize = static_cast<int32_t>(vertexBytes);
        request.indexBuffer = data.indexBuffer;
        request.indexOffset = 0;
        request.indexSize = static_cast<int32_t>(indexBytes);
        // Kept so that WaitForJobs can wait for this job through the device, as it has no fence of
        // its own.
        data.geometryJob = request.handle;
        device.ScheduleGeometryJobs(&WriteCanvasGeometryJob, &request, 1);
    }
    else if (HasGfxDevice() && data.vertexBuffer != nullptr && data.indexBuffer != nullptr)
    {
        // No workers: map, write and unmap here.
        GfxDevice& device = GetGfxDevice();
        void* vertices = device.BeginBufferWrite(data.vertexBuffer, 0, static_cast<size_t>(vertexBytes));
        void* indices = device.BeginBufferWrite(data.indexBuffer, 0, static_cast<size_t>(indexBytes));
        // If either mapping failed nothing is written, but the call still frees the state and its
        // mesh references. Only a buffer that was mapped is ended below.
        WriteCanvasGeometry(state, vertices, vertices != nullptr ? static_cast<int32_t>(vertexBytes) : 0, indices,
                            indices != nullptr ? static_cast<int32_t>(indexBytes) : 0, linear);
        if (vertices != nullptr)
            device.EndBufferWrite(data.vertexBuffer, static_cast<size_t>(vertexBytes));
        if (indices != nullptr)
            device.EndBufferWrite(data.indexBuffer, static_cast<size_t>(indexBytes));
        // The state is already freed, and since WriteCanvasGeometryJob did not run here, the
        // record has to be deleted by hand.
        geometry->state = nullptr;
        DeleteJobData(geometry);
    }
    else if (JobSystemExists())
    {
        // Nothing to write into: the step still releases the build's references.
        ScheduleJobDepends(data.geometryFence, &WriteCanvasGeometryJob, geometry, data.batchJobFence);
    }
    else
    {
        WriteCanvasGeometryJob(geometry);
    }
}

// Batch data -----------------------------------------------------------------------------------

void CanvasBatchData::WaitForJobs()
{
    // Waits for whichever steps were queued and forgets the device job afterwards, so calling it
    // again, or with nothing queued, does no harm. A geometryJob of 0 means there is none.
    if (!batchJobFence.IsEmpty())
        SyncFence(batchJobFence);
    if (!geometryFence.IsEmpty())
        SyncFence(geometryFence);
    if (geometryJob != 0)
    {
        if (HasGfxDevice())
            GetGfxDevice().SyncAsyncJob(geometryJob);
        geometryJob = 0;
    }
}

void CanvasBatchData::Release()
{
    // The jobs write to the draw calls and buffers freed below, so they have to finish first.
    WaitForJobs();
    // Covers all draw calls and not just the first usedDrawCalls: a new build resets that count
    // but keeps the array, so later elements can still hold sheets from a larger build.
    for (CanvasDrawCall& call : drawCalls)
    {
        if (call.sheet != nullptr)
            call.sheet->Release(kMemShader);
        call.sheet = nullptr;
    }
    if (HasGfxDevice())
    {
        if (vertexBuffer != nullptr)
            GetGfxDevice().DeleteBuffer(vertexBuffer);
        if (indexBuffer != nullptr)
            GetGfxDevice().DeleteBuffer(indexBuffer);
    }
    batches.clear_dealloc();
    drawCalls.clear_dealloc();
    usedDrawCalls = 0;
    // Only the pointer is dropped, as the declaration comes from the shared vertex format. With
    // the buffers and their sizes cleared as well, the next ScheduleBatchBuild creates everything
    // anew.
    vertexDeclaration = nullptr;
    vertexStride = 0;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexBufferBytes = 0;
    indexBufferBytes = 0;
    bounds = MinMaxAABB();
}
} // namespace UI
