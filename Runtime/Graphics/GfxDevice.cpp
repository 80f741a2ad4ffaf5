/*
 * Implements the part of a graphics device that does not depend on a back end: shared state,
 * geometry jobs, dynamic batching, render surface records, statistics and plain defaults. Many
 * defaults do nothing or return null, 0 or false, and the shared code has to cope with that, for
 * example when a buffer cannot be made or mapped. Geometry jobs are scheduled into a table of
 * records, and syncing a handle waits for the job and then ends its buffer writes. Dynamic
 * batching runs as begin, any number of meshes, end. Both can take chunks from one DynamicVBO that
 * is made on first use.
 */
#include "Runtime/Graphics/GfxDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ImmediateGeometry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureIdMap.h"

const char* const kSetShadersMainThreadError =
    "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead";
const char* const kCannotReloadShadersMessage = "Cannot reload shaders on this platform";

namespace
{
// Fills data for vertex channels a mesh lacks: two 32-bit words per vertex.
void FillDefaultVertexEntries(uint32_t* words, size_t entries, int32_t kind)
{
    const uint32_t first = kind == 0 ? 0xFFFFFFFFu : 0xFF0000u;
    const uint32_t second = kind == 0 ? 0u : 0xFFu;
    for (size_t i = 0; i < entries; ++i)
    {
        words[i * 2] = first;
        words[i * 2 + 1] = second;
    }
}

// Doubles from 1 until the value is reached: 0 and 1 give 1, 5 gives 8, 8 stays 8. The value must
// not exceed the largest power of two a size_t holds, or the loop would not end; the counts passed
// here are at most INT32_MAX.
size_t NextPowerOfTwo(size_t value)
{
    size_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

// Construction and destruction ------------------------------------------------------------

GfxDevice::GfxDevice()
    : m_InsideFrame(false), m_RecordingDisplayList(false), m_DeviceInitialized(false), m_FrameCounterValue(-1),
      m_DefaultVertexBuffers{nullptr, nullptr}, m_DefaultVertexBufferEntries{0, 0}, m_GlobalDepthBias(0.0f),
      m_GlobalSlopeDepthBias(0.0f), m_GlobalStencilRefBits(0), m_InvertProjectionMatrix(false),
      m_InvertFrontFace(false), m_ForcedCullMode(-1), m_Renderer(kGfxRendererNull), m_DeviceOption(0),
      m_ThirdDeviceValue(0), m_BackBufferColor(nullptr), m_BackBufferDepth(nullptr),
      m_AsyncJobHandles(kMemDynamicArray), m_ScratchBuffer(kMemDynamicArray), m_BufferLists{nullptr, nullptr},
      m_DynamicVBO(nullptr), m_ImmediateGeometry(nullptr)
{
    // A stage without bindings points at the shared empty ones, so code that reads the table needs
    // no null check. SetBuiltinMatrixBindings keeps this up when it is given null.
    for (const BuiltinMatrixParamBindings*& bindings : m_BuiltinMatrixBindings)
        bindings = &m_EmptyMatrixBindings;
    // The list heads are allocated elements that link to themselves, which is what an empty list
    // looks like. RegisterBuffer dereferences them without a check, so they must exist for the
    // whole life of the device.
    for (GfxBufferListNode*& head : m_BufferLists)
        head = TALVO_NEW(GfxBufferListNode, kMemGfxDevice)();
}

GfxDevice::~GfxDevice()
{
    // Must come first: finishing a job may end a buffer write or release a chunk, and that needs
    // the dynamic VBO, which is destroyed a few lines below.
    GfxDevice::SyncAllAsyncJobs();
    if (m_ImmediateGeometry != nullptr)
        TALVO_DELETE(m_ImmediateGeometry, kMemGfxDevice);
    DestroyDynamicVBO();
    for (GfxBufferListNode*& head : m_BufferLists)
    {
        // Buffers may still be linked when the device goes away. Taking the head out closes the
        // ring around them, so a later RemoveFromList on such a buffer does not write through a
        // pointer to the freed head.
        head->RemoveFromList();
        TALVO_DELETE(head, kMemGfxDevice);
        head = nullptr;
    }
    // The device's own back-buffer records; plain memory whatever the back end kept in them.
    TALVO_FREE(kMemGfxDevice, m_BackBufferColor);
    TALVO_FREE(kMemGfxDevice, m_BackBufferDepth);
}

// Gives up what the device made for itself through the back end. The destructor does not delete
// the default vertex buffers, so this has to run before it. Everything dropped here is made again
// on demand, so the device stays usable afterwards.
void GfxDevice::ReleaseDeviceResources()
{
    for (VertexBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    // The counts go back to 0 with the buffers; a count left over would make
    // GetDefaultVertexBuffer treat a new, empty buffer as already filled.
    m_DefaultVertexBufferEntries[0] = 0;
    m_DefaultVertexBufferEntries[1] = 0;
    if (m_ImmediateGeometry != nullptr)
        TALVO_DELETE(m_ImmediateGeometry, kMemGfxDevice);
    m_ImmediateGeometry = nullptr;
}

ImmediateGeometry& GfxDevice::GetImmediateGeometry()
{
    // The caps are read just once, when the helper is made. A later change to them has no effect
    // until ReleaseDeviceResources drops the helper and the next call builds a new one.
    if (m_ImmediateGeometry == nullptr)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        m_ImmediateGeometry = TALVO_NEW(ImmediateGeometry, kMemGfxDevice)(
            *this, caps.usesDynamicVBOForImmediate != 0, caps.usesGenericAttributesForImmediate != 0);
    }
    return *m_ImmediateGeometry;
}

void GfxDevice::CopyDeviceValuesFrom(const GfxDevice& realDevice)
{
    m_Renderer = realDevice.m_Renderer;
    m_DeviceOption = realDevice.m_DeviceOption;
    m_ThirdDeviceValue = realDevice.m_ThirdDeviceValue;
}

void GfxDevice::SetBuiltinMatrixBindings(ShaderType stage, const BuiltinMatrixParamBindings* bindings)
{
    // Only the pointer is kept, so the bindings must outlive their use by this stage. The stage is
    // used as an index without a range check.
    m_BuiltinMatrixBindings[stage] = bindings != nullptr ? bindings : &m_EmptyMatrixBindings;
}

// State -------------------------------------------------------------------------------------

void GfxDevice::InvalidateState()
{
    // Both values return to what the constructor set.
    m_InvertFrontFace = false;
    m_ForcedCullMode = -1;
    // A helper that does not exist yet has no current vertex to reset, so it is not created for
    // this.
    if (m_ImmediateGeometry != nullptr)
        m_ImmediateGeometry->ResetCurrentVertex();
}

void GfxDevice::BeginPluginRendering()
{
    InvalidateState();
}

void GfxDevice::EndPluginRendering()
{
    InvalidateState();
}

int32_t GfxDevice::GetDeviceLevel() const
{
    return 0;
}

void GfxDevice::SetDeviceOption(int32_t value)
{
    m_DeviceOption = value;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The code below negates matrix entries in place, so running it twice with the same value
    // would undo the flip. This early return makes repeated calls harmless.
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    Vector4f params = m_BuiltinParamValues.GetVectorParam(kShaderVecProjectionParams);
    params.x = invert ? -1.0f : 1.0f;
    m_BuiltinParamValues.SetVectorParam(kShaderVecProjectionParams, params);
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    // Entries are stored as column * 4 + row, so 5 and 13 are the row 1 entries of columns 1 and
    // 3. The change is made to the stored projection matrix itself, and switching back negates the
    // same two entries again.
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

void GfxDevice::BlendBarrier()
{
}

void GfxDevice::SetGlobalStencilRefBits(int32_t bits)
{
    m_GlobalStencilRefBits = bits;
}

// Transforms --------------------------------------------------------------------------------

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    SetWorldMatrix(matrix);
    // Bit 4 of the type marks an odd negative scale; the other bits are not looked at here.
    SetOddNegativeScale((transformType & 4) != 0);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLConventions, bool invertY) const
{
    // With OpenGL conventions the matrix is left as it is, and invertY is ignored too. Otherwise
    // the depth row is remapped: with w = 1, a clip depth of -1 becomes 0, 0 becomes 0.5 and 1
    // stays 1.
    if (usesOpenGLConventions)
        return;
    if (invertY)
    {
        // Negating all of row 1 flips the clip-space y of whatever the matrix transforms.
        for (int column = 0; column < 4; ++column)
            m[column * 4 + 1] = -m[column * 4 + 1];
    }
    // Clip depth from [-1, 1] to [0, 1]: row 2 becomes the mean of rows 2 and 3.
    for (int column = 0; column < 4; ++column)
        m[column * 4 + 2] = 0.5f * m[column * 4 + 2] + 0.5f * m[column * 4 + 3];
}

void GfxDevice::SetLODFade(float fade)
{
    // The second component is the fade rounded down to sixteenths. A fade of 0.53 gives
    // floor(8.48) = 8 and so 0.5; a fade of 1 would give 16 steps and is held at 15/16 = 0.9375.
    // The first component keeps the exact fade.
    const float steps = std::floor(fade * 16.0f);
    const float quantised = steps > 15.0f ? 0.9375f : steps / 16.0f;
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(fade, quantised, 0.0f, 0.0f));
}

// Programs and properties ---------------------------------------------------------------------

void GfxDevice::ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties)
{
    ApplyShaderProperties(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output)
{
    // The leading :: picks the free function; without it the name would find this method and call
    // itself forever.
    return ::CreateGpuProgram(programType, source, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::SetConstantBufferInfo(int32_t, int32_t)
{
}

// Buffers and draws ------------------------------------------------------------------------

IndexBuffer* GfxDevice::CreateIndexBuffer()
{
    // Null is a normal answer from the creation defaults, so callers have to check for it, as
    // GetDefaultVertexBuffer does.
    return nullptr;
}

VertexBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}

void GfxDevice::UpdateBuffer(GfxBuffer*, int32_t, int32_t, size_t, const void*, uint32_t)
{
}

void* GfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    // Null means nothing was mapped. ScheduleGeometryJobs then leaves the job's pointer null and
    // its size 0, and does not record the buffer, so no matching EndBufferWrite follows.
    return nullptr;
}

void GfxDevice::EndBufferWrite(GfxBuffer*, size_t)
{
}

void GfxDevice::DeleteBuffer(GfxBuffer*)
{
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const ChannelInfo*)
{
    return nullptr;
}

void GfxDevice::DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t,
                            VertexDeclaration*, const VertexChannelBindings&)
{
}

// Geometry jobs ---------------------------------------------------------------------------------

namespace
{
// The bits above the index are part of the handle but not of the position in the table, so each
// table lookup has to mask them off first.
constexpr uint32_t kJobHandleIndexMask = 0xFFFFFFu;
constexpr size_t kMinGeometryJobRecords = 128;

// Grows the table just enough for this index and never shrinks it. Growing can move the records,
// so references into the table may only be taken after the last call of this for a batch.
void GrowJobTable(GeometryJobs& jobs, size_t index)
{
    if (jobs.records.size() <= index)
        jobs.records.resize(index + 1);
}

// Euclid's method: (48, 36) becomes (36, 12), then (12, 0), and the answer is 12. When b is 0 the
// answer is a.
uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}
} // namespace

bool CalculateDynamicVBOJobLayout(const GeometryJobRequest* requests, int32_t count, DynamicVBOJobLayout& layout,
                                  uint64_t* vertexOffsets, uint64_t* indexOffsets)
{
    // Strides 12 and 16 with 3 and 2 vertices show the steps. The first job starts at byte 0 and
    // ends at 36; the second is moved up to 48, the next multiple of 16, and ends at 80. The
    // chunk's stride is 48, and 80 bytes round up to 2 chunk vertices.
    uint64_t chunkStride = 1;
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobRequest& request = requests[i];
        // A stride of 0 or less counts as 1 so that the divisions below never divide by zero.
        const uint64_t stride = request.vertexStride > 0 ? static_cast<uint64_t>(request.vertexStride) : 1;
        const uint64_t vertices = request.vertexCount > 0 ? static_cast<uint64_t>(request.vertexCount) : 0;
        // The least common multiple, dividing before multiplying to keep the intermediate value
        // small.
        chunkStride = chunkStride / GreatestCommonDivisor(chunkStride, stride) * stride;
        // Rounding up to a multiple of the job's own stride lets its first vertex be addressed by
        // a whole vertex index.
        bytes = (bytes + stride - 1) / stride * stride;
        vertexOffsets[i] = bytes;
        indexOffsets[i] = indices;
        bytes += stride * vertices;
        indices += request.indexCount > 0 ? static_cast<uint64_t>(request.indexCount) : 0;
        // Checked after each job and not just at the end: while the running values fit in 32 bits,
        // the next 64-bit products cannot overflow. The casts after the loop rely on it as well.
        // On false, the layout is left untouched and the offset arrays are only partly filled.
        if (chunkStride > UINT32_MAX || bytes > UINT32_MAX || indices > UINT32_MAX)
            return false;
    }
    layout.chunkStride = static_cast<uint32_t>(chunkStride);
    layout.chunkVertexCount = static_cast<uint32_t>((bytes + chunkStride - 1) / chunkStride);
    layout.indexCount = static_cast<uint32_t>(indices);
    return true;
}

// Maps each request's buffer ranges on the calling thread, hands the job the mapped pointers and
// notes the buffers in the handle's record. SyncAsyncJob or SyncAllAsyncJobs later waits for the
// job and ends the writes; until then the ranges stay mapped.
void GfxDevice::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count)
{
    if (count <= 0)
        return;
    JobBatchDispatcher dispatcher;
    if (m_GeometryJobs.records.capacity() < kMinGeometryJobRecords)
        m_GeometryJobs.records.reserve(kMinGeometryJobRecords);
    // Grow first: the dispatcher keeps the records' fences until it kicks the batch.
    for (int32_t i = 0; i < count; ++i)
        GrowJobTable(m_GeometryJobs, requests[i].handle & kJobHandleIndexMask);
    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobRequest& request = requests[i];
        GeometryJobRecord& record = m_GeometryJobs.records[request.handle & kJobHandleIndexMask];
        GeometryJobData& output = *request.output;
        // Cleared before any mapping, so a job whose buffer is missing, empty or could not be
        // mapped sees null and 0 and not values from an earlier use.
        output.vertexData = nullptr;
        output.indexData = nullptr;
        output.vertexBytes = 0;
        output.indexBytes = 0;
        if (request.vertexBuffer != nullptr && request.vertexSize > 0)
        {
            output.vertexData = BeginBufferWrite(request.vertexBuffer, static_cast<size_t>(std::max(request.vertexOffset, 0)),
                                                 static_cast<size_t>(request.vertexSize));
            if (output.vertexData != nullptr)
            {
                // Recorded only after a successful mapping, because CompleteGeometryJob ends a
                // write for each buffer it finds in the record.
                record.mappedVertexBuffer = request.vertexBuffer;
                record.mappedVertexBytes = request.vertexSize;
                output.vertexBytes = request.vertexSize;
            }
        }
        if (request.indexBuffer != nullptr && request.indexSize > 0)
        {
            output.indexData = BeginBufferWrite(request.indexBuffer, static_cast<size_t>(std::max(request.indexOffset, 0)),
                                                static_cast<size_t>(request.indexSize));
            if (output.indexData != nullptr)
            {
                record.mappedIndexBuffer = request.indexBuffer;
                record.mappedIndexBytes = request.indexSize;
                output.indexBytes = request.indexSize;
            }
        }
        // The job receives the request's output pointer as its user data, so that GeometryJobData
        // must stay alive until the job is done. The fence goes into the record, which is where
        // the sync calls look for it.
        dispatcher.ScheduleJobDepends(record.fence, jobFunction, request.output, request.dependency);
    }
    dispatcher.KickJobs();
}

// Puts the vertices and indices of all jobs into one chunk of the dynamic VBO. The first request
// stands for the whole batch: its record holds the fence and the chunk's counts, so syncing its
// handle is what waits for the jobs and releases the chunk. The jobs are scheduled even without a
// chunk and then get null pointers.
void GfxDevice::ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count,
                                               PrimitiveTopology topology, DynamicVBOChunkHandle* chunkHandle)
{
    if (count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        GrowJobTable(m_GeometryJobs, requests[i].handle & kJobHandleIndexMask);

    // One temporary allocation serves both arrays: the first count entries are vertex offsets in
    // bytes, the rest are index offsets counted in indices.
    dynamic_array<uint64_t> offsets(static_cast<size_t>(count) * 2, kMemTempAlloc);
    uint64_t* vertexOffsets = offsets.data();
    uint64_t* indexOffsets = offsets.data() + count;
    DynamicVBOJobLayout layout;
    const bool fits = CalculateDynamicVBOJobLayout(requests, count, layout, vertexOffsets, indexOffsets);

    DynamicVBOChunkHandle chunk;
    bool granted = false;
    DynamicVBO* vbo = GetDynamicVBO();
    // No chunk is asked for when the layout does not fit or when there is neither a vertex nor an
    // index to write.
    if (fits && vbo != nullptr && (layout.chunkVertexCount != 0 || layout.indexCount != 0))
        granted = vbo->GetChunk(layout.chunkStride, layout.chunkVertexCount, layout.indexCount, topology, &chunk);
    // Covers both a refused request and one that was never made, so the caller and the device then
    // hold a reset handle.
    if (!granted)
        chunk.Reset();
    if (chunkHandle != nullptr)
        *chunkHandle = chunk;
    m_GeometryJobs.chunk = chunk;
    GeometryJobRecord& first = m_GeometryJobs.records[requests[0].handle & kJobHandleIndexMask];
    if (granted)
    {
        // Set only when a chunk was granted. With both counts at 0, CompleteGeometryJob just waits
        // for the fence and does not try to release anything.
        first.dynamicVertexCount = static_cast<int32_t>(layout.chunkVertexCount);
        first.dynamicIndexCount = static_cast<int32_t>(layout.indexCount);
    }

    // Up to 124 job pairs stay on the stack.
    JobPair localPairs[124];
    dynamic_array<JobPair> heapPairs(kMemTempAlloc);
    JobPair* pairs = localPairs;
    if (count > 124)
    {
        heapPairs.resize_uninitialized(static_cast<size_t>(count));
        pairs = heapPairs.data();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobRequest& request = requests[i];
        GeometryJobData& output = *request.output;
        const int32_t vertices = std::max(request.vertexCount, 0);
        const int32_t indices = std::max(request.indexCount, 0);
        // The stride is tested here as well because the layout counts a stride of 0 or less as 1,
        // so such a job may have space in the chunk but must not be given it.
        const bool hasVertices = granted && vertices > 0 && request.vertexStride > 0;
        const bool hasIndices = granted && indices > 0;
        // Vertex offsets are bytes and index offsets are whole indices, which is why the two base
        // pointers are cast to different types before adding.
        output.vertexData = hasVertices ? static_cast<uint8_t*>(chunk.vertexData) + vertexOffsets[i] : nullptr;
        output.indexData = hasIndices ? static_cast<uint16_t*>(chunk.indexData) + indexOffsets[i] : nullptr;
        output.vertexBytes = hasVertices ? request.vertexStride * vertices : 0;
        output.indexBytes = hasIndices ? indices * static_cast<int32_t>(sizeof(uint16_t)) : 0;
        pairs[i] = JobPair{jobFunction, request.output};
    }
    // One fence covers all pairs, and the batch waits for the dependency of its first request.
    ScheduleMultipleJobsDepends(first.fence, pairs, count, requests[0].dependency);
}

// Finishes one record in the way it was scheduled: mapped buffers, a share of the dynamic VBO, or
// just a fence. The record's buffers and counts are cleared afterwards, so a second call ends no
// write and releases no chunk again.
void GfxDevice::CompleteGeometryJob(GeometryJobRecord& record)
{
    if (record.mappedVertexBuffer != nullptr || record.mappedIndexBuffer != nullptr)
    {
        // The wait has to come before EndBufferWrite, since the job may still be writing through
        // the mapped pointers.
        if (!record.fence.IsEmpty())
            SyncFence(record.fence);
        if (record.mappedVertexBuffer != nullptr)
            EndBufferWrite(record.mappedVertexBuffer, static_cast<size_t>(record.mappedVertexBytes));
        if (record.mappedIndexBuffer != nullptr)
            EndBufferWrite(record.mappedIndexBuffer, static_cast<size_t>(record.mappedIndexBytes));
        record.mappedVertexBuffer = nullptr;
        record.mappedIndexBuffer = nullptr;
        record.mappedVertexBytes = 0;
        record.mappedIndexBytes = 0;
    }
    else if (record.dynamicVertexCount != 0 || record.dynamicIndexCount != 0)
    {
        if (!record.fence.IsEmpty())
            SyncFence(record.fence);
        // The dynamic VBO may be gone, or the chunk no longer valid, by the time the job is
        // synced; then there is nothing to release.
        if (m_DynamicVBO != nullptr && m_DynamicVBO->IsHandleValid(m_GeometryJobs.chunk))
        {
            // The counts are those the chunk was requested with, not what the jobs really wrote.
            m_DynamicVBO->ReleaseChunk(m_GeometryJobs.chunk, static_cast<uint32_t>(record.dynamicVertexCount),
                                       static_cast<uint32_t>(record.dynamicIndexCount));
            m_GeometryJobs.chunk.Reset();
        }
    }
    else if (!record.fence.IsEmpty())
    {
        // A job without buffers still finishes before its handle is free again.
        SyncFence(record.fence);
    }
    record.dynamicVertexCount = 0;
    record.dynamicIndexCount = 0;
}

void GfxDevice::SyncAsyncJob(uint32_t handle)
{
    // A handle that is no longer valid, for example one that was synced before, is ignored.
    // Otherwise its index might already belong to another job.
    if (!m_AsyncJobHandles.IsValid(handle))
        return;
    m_AsyncJobHandles.Free(handle);
    const size_t index = handle & kJobHandleIndexMask;
    // A handle can be created without a job ever being scheduled for it, so its index may lie
    // beyond the end of the table.
    if (index < m_GeometryJobs.records.size())
        CompleteGeometryJob(m_GeometryJobs.records[index]);
}

void GfxDevice::SyncAllAsyncJobs()
{
    // Walks the whole table, not just the live handles. The handles are given back only after
    // every record is finished, so none can be reused while its job still runs.
    for (GeometryJobRecord& record : m_GeometryJobs.records)
        CompleteGeometryJob(record);
    m_AsyncJobHandles.ReleaseAll();
}

void GfxDevice::AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes)
{
    m_Stats.AddStaticBatch(primitives, vertices, subMeshes);
}

void GfxDevice::AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes)
{
    m_Stats.AddDynamicBatch(primitives, vertices, meshes);
}

// Dynamic batching ------------------------------------------------------------------------------

namespace
{
// How long batching took: a statistic of the machine, on its clock on any run.
uint64_t BatchClockNow()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Shared by all devices in the process. As long as copyVertices is not set, DynamicBatchMesh adds
// nothing to a batch.
DynamicBatchCopyRoutines g_DynamicBatchCopy;
} // namespace

void SetDynamicBatchCopyRoutines(const DynamicBatchCopyRoutines& routines)
{
    g_DynamicBatchCopy = routines;
}

const DynamicBatchCopyRoutines& GetDynamicBatchCopyRoutines()
{
    return g_DynamicBatchCopy;
}

namespace
{
// Copies indices with the vertices written so far (baseVertex) added. A strip after the
// batch's first one is joined with degenerate triangles; after an odd strip length one
// more keeps the new strip's winding.
int32_t CopyDynamicBatchIndices(uint16_t* dest, const uint16_t* src, int32_t count, int32_t firstVertex,
                                int32_t baseVertex, bool isStrip, int32_t stripLength)
{
    // With a firstVertex of 100 and 30 vertices already in the batch, the delta is -70 and source
    // index 105 becomes 35.
    const int32_t delta = baseVertex - firstVertex;
    int32_t written = 0;
    if (isStrip && stripLength > 0 && count > 0)
    {
        // Reads back the last index of the strip before, which exists because stripLength is above
        // 0. Joining 0 1 2 with 3 4 5 writes 2 3 3 and then 3 4 5: three joining indices after an
        // odd length, so the new strip starts at the even position 6.
        dest[written++] = dest[-1];
        dest[written++] = static_cast<uint16_t>(src[0] + delta);
        if ((stripLength & 1) != 0)
            dest[written++] = static_cast<uint16_t>(src[0] + delta);
    }
    for (int32_t i = 0; i < count; ++i)
        dest[written++] = static_cast<uint16_t>(src[i] + delta);
    return written;
}
} // namespace

// Opens a batch and reserves a chunk for the largest size it may reach. DynamicBatchMesh then
// appends to it and EndDynamicBatching draws it. If no chunk is granted the batch stays inactive,
// and both of those calls return at once.
void GfxDevice::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t availableChannels, int32_t stride,
                                     VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices,
                                     PrimitiveTopology topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    batch.startTime = BatchClockNow();
    batch.bindings = bindings;
    batch.channels = availableChannels;
    batch.stride = stride;
    batch.declaration = declaration;
    batch.topology = topology;
    batch.maxVertices = maxVertices;
    // Quads are written as two triangles each, so 4 indices need room for 6: a limit of 8 becomes
    // 12. An incomplete last quad is dropped by the division, just as in DynamicBatchMesh.
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    batch.vertexCount = 0;
    batch.indexCount = 0;
    batch.meshCount = 0;
    batch.active = false;
    DynamicVBO* vbo = GetDynamicVBO();
    const PrimitiveTopology chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    // The sign checks stand before GetChunk so that a negative limit is never cast to a huge
    // unsigned size.
    if (vbo != nullptr && stride > 0 && maxVertices >= 0 && batch.maxIndices >= 0 &&
        vbo->GetChunk(static_cast<uint32_t>(stride), static_cast<uint32_t>(maxVertices),
                      static_cast<uint32_t>(batch.maxIndices), chunkTopology, &batch.chunk))
    {
        batch.active = true;
        batch.vertexWrite = static_cast<uint8_t*>(batch.chunk.vertexData);
        batch.indexWrite = static_cast<uint16_t*>(batch.chunk.indexData);
    }
    else
    {
        batch.chunk.Reset();
    }
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                                 int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                                 int32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active || vertexCount < 0 || indexCount < 0)
        return;
    // What the chunk was granted for bounds every mesh: a mesh that does not fit is left out.
    const int32_t expandedIndices = batch.topology == kPrimitiveQuads ? indexCount / 4 * 6 : indexCount;
    // Room for the longest join, three indices, is asked of every strip, even of the first one,
    // which needs none.
    const int32_t stripJoin = batch.topology == kPrimitiveTriangleStrip ? 3 : 0;
    // Written as a subtraction from the limit: the room left is never negative, and adding the new
    // count to the old one could overflow.
    if (vertexCount > batch.maxVertices - batch.vertexCount ||
        expandedIndices + stripJoin > batch.maxIndices - batch.indexCount)
        return;
    // Has to come before the indices are written, or the batch would hold indices to vertices that
    // were never copied.
    if (g_DynamicBatchCopy.copyVertices == nullptr)
        return;

    const uint16_t* source = indices;
    int32_t sourceCount = indexCount;
    dynamic_array<uint16_t> expanded(kMemTempAlloc);
    if (batch.topology == kPrimitiveQuads)
    {
        expanded.resize_uninitialized(static_cast<size_t>(expandedIndices));
        // A quad 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, which share the diagonal from
        // corner 0 to corner 2 and keep its winding.
        for (int32_t quad = 0; quad < indexCount / 4; ++quad)
        {
            const uint16_t* q = indices + quad * 4;
            uint16_t* out = expanded.data() + quad * 6;
            out[0] = q[0], out[1] = q[1], out[2] = q[2], out[3] = q[0], out[4] = q[2], out[5] = q[3];
        }
        source = expanded.data();
        sourceCount = expandedIndices;
    }
    // Uses batch.vertexCount as it was before this mesh, because that is where the mesh's first
    // vertex will land. The count may only be raised after this call.
    const int32_t writtenIndices =
        CopyDynamicBatchIndices(batch.indexWrite, source, sourceCount, firstVertex, batch.vertexCount,
                                batch.topology == kPrimitiveTriangleStrip, batch.indexCount);
    // The copy routine reports how many vertices it wrote, and the write pointer and the count
    // advance by that number, not by the one asked for.
    const int32_t writtenVertices = g_DynamicBatchCopy.copyVertices(batch.vertexWrite, matrix, vertices, firstVertex,
                                                                    vertexCount, batch.channels, transformType);
    batch.indexWrite += writtenIndices;
    batch.indexCount += writtenIndices;
    batch.vertexWrite += static_cast<size_t>(writtenVertices) * static_cast<size_t>(batch.stride);
    batch.vertexCount += writtenVertices;
    ++batch.meshCount;
}

// Closes the batch: hands the chunk back with the counts really used, draws it and adds to the
// statistics. It returns at once if no batch is active, so a second call does nothing.
void GfxDevice::EndDynamicBatching(int32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO* vbo = GetDynamicVBO();
    // The chunk was reserved for the largest size, so the real counts have to be given here, and
    // before DrawChunk is called on it.
    vbo->ReleaseChunk(batch.chunk, static_cast<uint32_t>(batch.vertexCount), static_cast<uint32_t>(batch.indexCount));
    // Each mesh's matrix already went to the copy routine, so the batch as a whole is drawn with
    // the identity. The transform type still matters for the odd negative scale.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo->DrawChunk(batch.chunk, batch.bindings, batch.channels, batch.declaration, nullptr, 0);
    batch.chunk.Reset();
    // Adds the time in nanoseconds since BeginDynamicBatching, including the draw, to the running
    // total.
    m_Stats.GetWritableCounters().dynamicBatchingTime += BatchClockNow() - batch.startTime;
    // Quads were expanded, so indexCount holds triangle indices and has to be counted as
    // triangles: two quads are 12 indices and 4 primitives.
    const PrimitiveTopology countedTopology = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
    m_Stats.AddDynamicBatch(GetPrimitiveCount(batch.indexCount, countedTopology, true), batch.vertexCount,
                            batch.meshCount);
    batch.active = false;
}

void GfxDevice::CountSetPassCall()
{
    m_Stats.AddSetPassCall();
}

// This and the next two release helpers differ only in the memory label they pass, so the one
// called must match the kind of data. Null is accepted.
void GfxDevice::ReleaseSharedVertexData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemTexture);
}

void GfxDevice::ReleaseAsyncCommandHeader(ThreadSharedObject* header)
{
    if (header != nullptr)
        header->Release(kMemDefault);
}

GPUSkinPoseBuffer GfxDevice::CreateGPUSkinPoseBuffer()
{
    return nullptr;
}

void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer)
{
}

void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer, const Matrix4x4f*, int32_t)
{
}

void GfxDevice::SkinMeshOnGPU(const GPUSkinningInfo&, GPUSkinPoseBuffer)
{
}

// Render surfaces -----------------------------------------------------------------------------

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    // The back end's record follows the shared fields; never allocate less than those.
    const size_t size = std::max(GetRenderSurfaceSize(isColor), sizeof(RenderSurfaceBase));
    // Raw memory: no constructor runs here and DeallocRenderSurface runs no destructor, so a back
    // end's record has to be plain data for which all zero bytes are a valid start.
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(TALVO_MALLOC(kMemGfxDevice, size));
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->isColor = isColor ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    TALVO_FREE(kMemGfxDevice, surface);
}

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height,
                                                       int32_t samples, int32_t depth, TextureDimension dimension,
                                                       int32_t format, int32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->dimension = dimension;
    surface->flags = createFlags;
    surface->backBuffer = 0;
    // A failure of the back end does not give null. The caller still gets a record, marked by the
    // flag, and has to pass it to DestroyRenderSurface like any other.
    if (!CreateColorSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height,
                                                       int32_t samples, TextureDimension dimension,
                                                       int32_t depthFormat, int32_t createFlags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    // Depth surfaces take no depth argument; it is fixed at 1. The rest follows
    // CreateRenderColorSurface, including the flag on failure.
    surface->depth = 1;
    surface->dimension = dimension;
    surface->flags = createFlags;
    surface->backBuffer = 0;
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Back-buffer records belong to the device and are freed in its destructor, so they are left
    // alone here, and the caller's pointer keeps its value.
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // The platform part goes first because it still needs the record that the next line frees.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*)
{
}

void GfxDevice::ResetActiveTargetsContentState()
{
}

void GfxDevice::ResetSurfaceContentState(RenderSurfaceBase*)
{
}

int32_t GfxDevice::GetActiveRenderSurfaceWidth()
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int32_t GfxDevice::GetActiveRenderSurfaceHeight()
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

// Copies the given descriptions into records the device owns, so the pointers from the two
// back-buffer getters stay the same once made while their contents change. The arguments remain
// the caller's. A null argument leaves that half as it was.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        // The copy has just overwritten this mark with the source's value. It must be set again,
        // since DestroyRenderSurface relies on it to spare the device's records.
        m_BackBufferColor->backBuffer = 1;
        // The screen's memory estimate follows the back buffer's size and samples; the
        // record carries no pixel formats, so the bytes per pixel keep their values.
        m_Stats.SetScreenParams(color->width, color->height, -1, -1, -1, color->samples);
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copies as many bytes as AllocRenderSurface reserves for the source's kind, back-end fields
    // included. The destination must therefore have been allocated for the same kind, color or
    // depth.
    std::memcpy(static_cast<void*>(destination), source, std::max(GetRenderSurfaceSize(source->isColor != 0), sizeof(RenderSurfaceBase)));
}

bool GfxDevice::IsRenderTargetSizeSupported(int32_t width, int32_t height) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return width <= caps.maxRenderTextureSize && height <= caps.maxRenderTextureSize;
}

// Textures ------------------------------------------------------------------------------------

TextureID GfxDevice::CreateTextureID()
{
    return AllocateTextureID();
}

void GfxDevice::FreeTextureID(TextureID)
{
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    TextureIdMap::UpdateTexture(texture, reinterpret_cast<void*>(nativeTexture));
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::Erase(texture);
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return SparseTextureInfo();
}

void GfxDevice::UploadSparseTextureTile(TextureID, int32_t, int32_t, int32_t, const uint8_t*, size_t, int32_t)
{
}

// Frames --------------------------------------------------------------------------------------

void GfxDevice::Present()
{
    PresentFrame();
}

// Made on first use and kept until DestroyDynamicVBO. CreateDynamicVBO may give null, so callers
// check the result, and the next call then tries again.
DynamicVBO* GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return m_DynamicVBO;
}

void GfxDevice::DestroyDynamicVBO()
{
    delete m_DynamicVBO;
    // Set to null so that the next GetDynamicVBO makes a new one; chunks of the old one must not
    // be used any more.
    m_DynamicVBO = nullptr;
}

void GfxDevice::AdvanceDynamicVBOFrame(uint32_t frameNumber)
{
    if (DynamicVBO* vbo = GetDynamicVBO())
        vbo->ResetFrame(frameNumber);
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::ProcessPendingWork()
{
}

CPUFence GfxDevice::InsertCPUFence()
{
    // Fence values are 0 here and WaitOnCPUFence returns at once, so code that brackets its work
    // with fences runs through without waiting.
    return 0;
}

CPUFence GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(CPUFence)
{
}

void GfxDevice::AcquireDeviceThreadOwnership()
{
}

void GfxDevice::ReleaseDeviceThreadOwnership()
{
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, int32_t shape)
{
    // Each of the Immediate calls fetches the helper this way, so whichever comes first creates
    // it, and they all share its state.
    GetImmediateGeometry().Shape(x, y, z, size, shape);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GetImmediateGeometry().Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    GetImmediateGeometry().Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    GetImmediateGeometry().Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    GetImmediateGeometry().TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    GetImmediateGeometry().TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(PrimitiveTopology topology, const VertexChannelBindings* bindings)
{
    GetImmediateGeometry().Begin(topology, bindings);
}

void GfxDevice::ImmediateEnd()
{
    GetImmediateGeometry().End();
}

void GfxDevice::EmptyHook()
{
}

void GfxDevice::SetActiveContext(void*)
{
}

// Statistics ----------------------------------------------------------------------------------

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrame();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrame(GetTimeSinceStartup());
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndFrame(GetTimeSinceStartup());
}

void GfxDevice::SaveStats()
{
    // There is one slot for saved statistics: a second save before RestoreStats replaces the
    // first. CopySavedFields decides which fields take part in both directions.
    m_SavedStats.CopySavedFields(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopySavedFields(m_SavedStats);
}

void GfxDevice::SynchronizeStats()
{
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureName(TextureID, const char*)
{
}

void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*)
{
}

void GfxDevice::SetBufferName(GfxBuffer*, const char*)
{
}

void GfxDevice::SetGpuProgramName(GpuProgram*, const char*)
{
}

void GfxDevice::FlushCommandStream()
{
}

int32_t GfxDevice::GetDefaultRTFormat() const
{
    return kRTFormatARGB32;
}

int32_t GfxDevice::GetDefaultHDRRTFormat() const
{
    return kRTFormatARGBHalf;
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

void GfxDevice::RunPluginRenderEvent(int32_t eventId)
{
    RunGfxDevicePluginRenderEvent(eventId);
}

void GfxDevice::RunPluginRenderCallback(void (*callback)(int32_t), int32_t eventId)
{
    // The cached state is dropped both before and after the callback, because outside code may
    // change the state of the graphics API without the device knowing. This happens even when the
    // callback is null.
    BeginPluginRendering();
    if (callback != nullptr)
        callback(eventId);
    EndPluginRendering();
}

// Compute -------------------------------------------------------------------------------------

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    // An ID alone stands for no memory; the buffer itself is the task of CreateComputeBuffer,
    // which does nothing in this class.
    return AllocateComputeBufferID();
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID)
{
}

void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t)
{
}

void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t)
{
}

void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t)
{
}

void GfxDevice::SetRandomWriteTargetTexture(int32_t, TextureID)
{
}

void GfxDevice::SetRandomWriteTargetBuffer(int32_t, ComputeBufferID)
{
}

void GfxDevice::ClearRandomWriteTargets()
{
}

bool GfxDevice::HasRandomWriteTargets() const
{
    return false;
}

ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return 0;
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&)
{
}

void GfxDevice::QueryComputeProgramResources(ComputeProgramHandle, ComputeProgramResources&,
                                             std::vector<ComputeConstantBufferLayout>&,
                                             std::vector<ComputeValueParameter>&, uint32_t)
{
}

void GfxDevice::CreateComputeConstantBuffers(int32_t, const uint32_t*, ComputeBufferID*)
{
}

void GfxDevice::DestroyComputeConstantBuffers(int32_t, const ComputeBufferID*)
{
}

void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t)
{
}

void GfxDevice::DestroyComputeBuffer(ComputeBufferID)
{
}

void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeValueParameter&, const void*, size_t)
{
}

void GfxDevice::UpdateComputeConstantBuffers(int32_t, const ComputeBufferID*, uint32_t, const uint8_t*,
                                             const uint32_t*, const uint32_t*, const int32_t*)
{
}

void GfxDevice::UpdateComputeResources(const ComputeResources&)
{
}

void GfxDevice::ComputeHook(ComputeProgramHandle)
{
}

void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, int32_t, int32_t, int32_t)
{
}

void GfxDevice::DrawProcedural(PrimitiveTopology, int32_t, int32_t)
{
}

void GfxDevice::DrawProceduralIndirect(PrimitiveTopology, ComputeBufferID, uint32_t)
{
}

// Stereo, VR and displays ------------------------------------------------------------------------

void GfxDevice::SetStereoTarget(int32_t)
{
}

// No VR device can be registered on this platform, so there is nobody to notify.
void GfxDevice::NotifyVRDeviceA(int32_t)
{
}

void GfxDevice::NotifyVRDeviceB(int32_t)
{
}

void GfxDevice::NotifyVRDeviceC(int32_t)
{
}

bool GfxDevice::QueryVRFlag()
{
    return true;
}

int32_t GfxDevice::GetStateHashSeed(const void*)
{
    return 0;
}

int32_t GfxDevice::QueryDeviceValue()
{
    return 0;
}

void GfxDevice::SetCurrentDisplay(int32_t)
{
}

// Uploads and the rest ------------------------------------------------------------------------

void GfxDevice::AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB)
{
    const GfxDeviceResourceHooks& hooks = GetGfxDeviceResourceHooks();
    // The hook is optional; without it no upload work is done and no error is reported.
    if (hooks.asyncUploadTimeSlice != nullptr)
        hooks.asyncUploadTimeSlice(*this, timeSliceMs, bufferSizeMB);
}

bool GfxDevice::SyncAsyncResourceUpload(TextureID, const void* uploadHandle, int32_t bufferSizeMB)
{
    const GfxDeviceResourceHooks& hooks = GetGfxDeviceResourceHooks();
    // Without both hooks the loop below could not run or could not end, so false tells the caller
    // that nothing was waited for.
    if (hooks.asyncUploadTimeSlice == nullptr || hooks.isAsyncUploadDone == nullptr)
        return false;
    // Drives the upload on the calling thread in slices of 2 ms until it reports that it is done.
    // An upload that is already done gets no slice and returns true at once.
    while (!hooks.isAsyncUploadDone(uploadHandle))
        hooks.asyncUploadTimeSlice(*this, 2, bufferSizeMB);
    return true;
}

void GfxDevice::CopyBuiltinParamValues(const GfxDevice& source)
{
    m_BuiltinParamValues = source.m_BuiltinParamValues;
}

void GfxDevice::ExecuteAsync(JobFunc function, void* userData, JobFence& fence)
{
    // Despite the name the function runs right here, on the calling thread, and is finished on
    // return. Work still tied to the fence is waited for first, so it cannot overlap with this
    // call.
    if (!fence.IsEmpty())
        SyncFence(fence);
    function(userData);
}

// Shared helpers -------------------------------------------------------------------------------

VertexBuffer* GfxDevice::GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount, int32_t& stride)
{
    // Two 32-bit words per vertex, as FillDefaultVertexEntries writes them. The stride is set even
    // when null is returned.
    stride = 8;
    // The kind indexes the two-element arrays below, so other values are turned away first.
    if (kind != 0 && kind != 1)
        return nullptr;
    VertexBuffer*& buffer = m_DefaultVertexBuffers[kind];
    if (buffer == nullptr)
    {
        buffer = CreateVertexBuffer();
        // The slot stays null, so a later call tries to create the buffer again.
        if (buffer == nullptr)
            return nullptr;
        m_DefaultVertexBufferEntries[kind] = 0;
    }
    // A count of 0 or less still asks for one entry, so a returned buffer has been filled at least
    // once.
    const size_t needed = static_cast<size_t>(std::max(vertexCount, 1));
    if (static_cast<size_t>(m_DefaultVertexBufferEntries[kind]) < needed)
    {
        // Rounding up keeps a slowly growing vertex count from causing an upload each time: 100
        // vertices fill 128 entries, or 1024 bytes, 120 then reuse them, and 200 lead to 256.
        const size_t entries = NextPowerOfTwo(needed);
        dynamic_array<uint32_t> words(entries * 2, kMemTempAlloc);
        FillDefaultVertexEntries(words.data(), entries, kind);
        // The whole buffer is written again, not just the added part, so nothing depends on the
        // old contents surviving the growth.
        UpdateBuffer(buffer, 0, 0, entries * 8, words.data(), 0);
        // The largest possible rounding gives 2^31 entries, one more than an int32_t holds. The
        // clamped count still satisfies every vertex count a caller can pass.
        m_DefaultVertexBufferEntries[kind] = static_cast<int32_t>(std::min<size_t>(entries, INT32_MAX));
    }
    return buffer;
}

void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Inserting before the head puts the buffer at the back, so the list keeps the order of
    // registration. A buffer that is already linked is moved to the back, not added twice.
    buffer->InsertBefore(*m_BufferLists[buffer->GetKind()]);
}

// Has to be called before a buffer is destroyed: its destructor does not unlink it, and the
// neighbours would keep pointing to it. Calling it twice is harmless, since an unlinked element
// points to itself.
void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        buffer->RemoveFromList();
}

void GfxDevice::ReloadResourcesAfterContextLoss(uint32_t flags)
{
    // Every texture uploads its data again; render textures are released and made again on
    // their next use.
    if ((flags & kReloadTextures) != 0)
        Texture::ReloadAll(true, true, false);
    // Shaders are not reloaded; the request only leaves a message in the log. The three flags are
    // independent and can be combined.
    if ((flags & kReloadShaders) != 0)
        LogMessage(kCannotReloadShadersMessage);
    if ((flags & kReloadRenderTextures) != 0)
        RenderTexture::ReleaseAll();
}

// Converts between rectangles measured from the top and from the bottom of a target. With a height
// of 100, y 10 and height 30 become y 60 and height 30. The horizontal part stays as it is.
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight)
{
    RectInt result = rect;
    // A rectangle reaching past the target's height is cut: with a target of 100, y 80 and height
    // 40 give y 0 and height 20. One that starts beyond the target ends up with height 0.
    result.y = std::max(0, targetHeight - rect.y - rect.height);
    result.height = std::max(0, (targetHeight - rect.y) - result.y);
    return result;
}

// Threadable device ---------------------------------------------------------------------------

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const ShaderPropertySheet* const*)
{
    // Only reports the error; no shader is set and neither argument is read.
    ErrorString(kSetShadersMainThreadError);
}

void GfxThreadableDevice::OnDeviceCreated(bool)
{
}

uint32_t GfxThreadableDevice::GetDefaultFramebuffer()
{
    return 0;
}

void GfxThreadableDevice::SetLineSmoothing(bool)
{
}
