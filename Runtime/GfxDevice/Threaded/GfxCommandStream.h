#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

// The byte format in which the device client hands device calls to the render thread, and
// of a recorded display list. There is no length per command: writer and reader must make
// the same reservations in the same order. Both sides use the item primitives below, so a
// reservation that would run past the end of a ring is placed at position 0 on both.
//
// Each command: X(name, id, publishes, waits). Ids not listed are reserved: never written,
// and the reader takes them to its path for unhandled commands.
#define TALVO_GFX_COMMANDS(X)                                                                                       \
    X(InvalidateState, 10001, 0, 0)                                                                                 \
    X(SetDeviceOption, 10003, 0, 0)                                                                                 \
    X(Clear, 10004, 1, 0)                                                                                           \
    X(SetInvertFrontFace, 10005, 0, 0)                                                                              \
    X(SetForcedCullMode, 10006, 0, 0)                                                                               \
    X(SetInvertProjectionMatrix, 10007, 0, 0)                                                                       \
    X(BlendBarrier, 10008, 0, 0)                                                                                    \
    X(CreateBlendState, 10009, 1, 0)                                                                                \
    X(CreateDepthState, 10010, 1, 0)                                                                                \
    X(CreateStencilState, 10011, 1, 0)                                                                              \
    X(CreateRasterState, 10012, 1, 0)                                                                               \
    X(SetBlendState, 10013, 0, 0)                                                                                   \
    X(SetDepthState, 10014, 0, 0)                                                                                   \
    X(SetStencilState, 10015, 0, 0)                                                                                 \
    X(SetRasterState, 10016, 0, 0)                                                                                  \
    X(SetSRGBWrite, 10017, 0, 0)                                                                                    \
    X(SetWorldMatrix, 10018, 0, 0)                                                                                  \
    X(SetViewMatrix, 10019, 0, 0)                                                                                   \
    X(SetProjectionMatrix, 10020, 0, 0)                                                                             \
    X(SetLODFade, 10021, 0, 0)                                                                                      \
    X(SetOddNegativeScale, 10022, 0, 0)                                                                             \
    X(SetViewport, 10023, 0, 0)                                                                                     \
    X(SetScissorRect, 10024, 0, 0)                                                                                  \
    X(DisableScissor, 10025, 0, 0)                                                                                  \
    X(SetTextures, 10026, 0, 0)                                                                                     \
    X(SetTextureParams, 10027, 1, 0)                                                                                \
    X(ApplyShaderProperties, 10028, 0, 0)                                                                           \
    X(ApplyShaderPropertiesCopy, 10029, 0, 0)                                                                       \
    X(CreateGpuProgram, 10030, 1, 1)                                                                                \
    X(SetShaders, 10031, 0, 0)                                                                                      \
    X(DestroySubProgram, 10032, 0, 0)                                                                               \
    X(SetConstantBufferInfo, 10033, 0, 0)                                                                           \
    X(SyncAllAsyncJobs, 10034, 1, 0)                                                                                \
    X(SyncAsyncJob, 10035, 0, 0)                                                                                    \
    X(ScheduleGeometryJobs, 10036, 1, 0)                                                                            \
    X(ScheduleDynamicVBOGeometryJobs, 10037, 1, 0)                                                                  \
    X(BeginDynamicBatching, 10038, 0, 0)                                                                            \
    X(AddBatchStats, 10039, 0, 0)                                                                                   \
    X(DynamicBatchMesh, 10040, 1, 0)                                                                                \
    X(EndDynamicBatching, 10041, 1, 0)                                                                              \
    X(AddBatchingStats, 10042, 0, 0)                                                                                \
    X(CountSetPassCall, 10043, 0, 0)                                                                                \
    X(ReleaseSharedVertexData, 10044, 0, 0)                                                                         \
    X(ReleaseSharedTextureData, 10045, 0, 0)                                                                        \
    X(ReleaseAsyncCommandHeader, 10046, 0, 0)                                                                       \
    X(CreateGPUSkinPoseBuffer, 10047, 1, 0)                                                                         \
    X(DeleteGPUSkinPoseBuffer, 10048, 1, 0)                                                                         \
    X(UpdateSkinPoseBuffer, 10049, 1, 0)                                                                            \
    X(SkinMeshOnGPU, 10050, 1, 0)                                                                                   \
    X(CreateColorSurfacePlatform, 10051, 0, 0)                                                                      \
    X(CreateDepthSurfacePlatform, 10052, 0, 0)                                                                      \
    X(DestroyRenderSurfacePlatform, 10053, 0, 0)                                                                    \
    X(DiscardContents, 10054, 0, 0)                                                                                 \
    X(SetRenderTargets, 10055, 1, 0)                                                                                \
    X(ResolveColorSurface, 10056, 0, 0)                                                                             \
    X(ResolveDepthIntoTexture, 10057, 0, 0)                                                                         \
    X(ConfigureRenderSurface, 10058, 0, 0)                                                                          \
    X(RegisterNativeTexture, 10059, 1, 0)                                                                           \
    X(UnregisterNativeTexture, 10060, 1, 0)                                                                         \
    X(UploadTexture2D, 10061, 1, 0)                                                                                 \
    X(UploadTextureSubData2D, 10062, 1, 0)                                                                          \
    X(UploadTextureCube, 10063, 1, 0)                                                                               \
    X(UploadTexture3D, 10064, 1, 0)                                                                                 \
    X(DeleteTexture, 10065, 0, 0)                                                                                   \
    X(CreateSparseTexture, 10066, 1, 1)                                                                             \
    X(UploadSparseTextureTile, 10067, 1, 0)                                                                         \
    X(BeginFrame, 10068, 0, 0)                                                                                      \
    X(EndFrame, 10069, 0, 0)                                                                                        \
    X(Present, 10070, 1, 0)                                                                                         \
    X(HandleInvalidState, 10071, 0, 0)                                                                              \
    X(FinishRendering, 10072, 1, 1)                                                                                 \
    X(InsertCPUFence, 10073, 1, 0)                                                                                  \
    X(ImmediateVertex, 10074, 1, 0)                                                                                 \
    X(ImmediateNormal, 10075, 0, 0)                                                                                 \
    X(ImmediateColor, 10076, 0, 0)                                                                                  \
    X(ImmediateTexCoordAll, 10077, 0, 0)                                                                            \
    X(ImmediateTexCoord, 10078, 0, 0)                                                                               \
    X(ImmediateBegin, 10079, 1, 0)                                                                                  \
    X(ImmediateEnd, 10080, 1, 0)                                                                                    \
    X(CaptureScreenshot, 10081, 1, 1)                                                                               \
    X(ReadbackImage, 10082, 1, 1)                                                                                   \
    X(CopyTargetIntoRenderTexture, 10083, 1, 0)                                                                     \
    X(SetActiveContext, 10084, 1, 1)                                                                                \
    X(ResetFrameStats, 10085, 0, 0)                                                                                 \
    X(BeginFrameStats, 10086, 0, 0)                                                                                 \
    X(EndFrameStats, 10087, 0, 0)                                                                                   \
    X(SaveStats, 10088, 0, 0)                                                                                       \
    X(RestoreStats, 10089, 0, 0)                                                                                    \
    X(SynchronizeStats, 10090, 0, 0)                                                                                \
    X(SetGlobalDepthBias, 10091, 0, 0)                                                                              \
    X(SetWireframe, 10093, 0, 0)                                                                                    \
    X(Quit, 10094, 1, 1)                                                                                            \
    X(CreateIndexBuffer, 10095, 1, 0)                                                                               \
    X(CreateVertexBuffer, 10096, 1, 0)                                                                              \
    X(DeleteBuffer, 10097, 1, 0)                                                                                    \
    X(UpdateBuffer, 10098, 1, 0)                                                                                    \
    X(EndBufferWrite, 10099, 1, 0)                                                                                  \
    X(GetVertexDeclaration, 10100, 1, 0)                                                                            \
    X(DrawBuffers, 10101, 1, 0)                                                                                     \
    X(DynamicVBOChunk, 10102, 1, 0)                                                                                 \
    X(DynamicVBODraw, 10103, 1, 0)                                                                                  \
    X(AdvanceDynamicVBOFrame, 10104, 1, 0)                                                                          \
    X(CallDisplayList, 10105, 1, 0)                                                                                 \
    X(EndDisplayList, 10106, 0, 0)                                                                                  \
    X(AllocRenderSurface, 10113, 0, 0)                                                                              \
    X(CopyRenderSurfaceDesc, 10114, 0, 0)                                                                           \
    X(DeallocRenderSurface, 10115, 0, 0)                                                                            \
    X(AcquireOwnership, 10116, 1, 1)                                                                                \
    X(ReleaseOwnership, 10117, 1, 1)                                                                                \
    X(RunPluginRenderEvent, 10127, 0, 0)                                                                            \
    X(RunPluginRenderCallback, 10128, 0, 0)                                                                         \
    X(SetComputeBufferData, 10129, 1, 0)                                                                            \
    X(GetComputeBufferData, 10130, 1, 1)                                                                            \
    X(CopyComputeBufferCount, 10131, 0, 0)                                                                          \
    X(SetRandomWriteTargetTexture, 10132, 0, 0)                                                                     \
    X(SetRandomWriteTargetBuffer, 10133, 0, 0)                                                                      \
    X(ClearRandomWriteTargets, 10134, 0, 0)                                                                         \
    X(CreateComputeProgram, 10135, 1, 0)                                                                            \
    X(DestroyComputeProgram, 10136, 0, 0)                                                                           \
    X(QueryComputeProgramResources, 10137, 1, 1)                                                                    \
    X(CreateComputeConstantBuffers, 10138, 0, 0)                                                                    \
    X(DestroyComputeConstantBuffers, 10139, 0, 0)                                                                   \
    X(CreateComputeBuffer, 10140, 0, 0)                                                                             \
    X(DestroyComputeBuffer, 10141, 0, 0)                                                                            \
    X(UpdateComputeConstantBuffers, 10142, 1, 0)                                                                    \
    X(ComputeHook, 10143, 0, 0)                                                                                     \
    X(UpdateComputeResources, 10144, 0, 0)                                                                          \
    X(DispatchComputeProgram, 10145, 0, 0)                                                                          \
    X(DrawProcedural, 10146, 0, 0)                                                                                  \
    X(DrawProceduralIndirect, 10147, 0, 0)                                                                          \
    X(DestroyGpuProgram, 10149, 0, 0)                                                                               \
    X(SetStereoTarget, 10150, 0, 0)                                                                                 \
    X(NotifyVRDeviceA, 10151, 0, 0)                                                                                 \
    X(NotifyVRDeviceB, 10152, 0, 0)                                                                                 \
    X(NotifyVRDeviceC, 10153, 0, 0)                                                                                 \
    X(SwitchToBuffer, 10154, 0, 0)                                                                                  \
    X(ReturnFromBuffer, 10155, 0, 0)                                                                                \
    X(SetTextureName, 10156, 0, 0)                                                                                  \
    X(SetRenderSurfaceName, 10157, 0, 0)                                                                            \
    X(SetBufferName, 10158, 0, 0)                                                                                   \
    X(SetGpuProgramName, 10159, 0, 0)                                                                               \
    X(SetCurrentDisplay, 10160, 1, 0)                                                                               \
    X(AsyncResourceUpload, 10161, 1, 0)                                                                             \
    X(SyncAsyncResourceUpload, 10162, 1, 1)                                                                         \
    X(SetBackBufferColorDepthSurface, 10163, 1, 0)

enum GfxCommand : uint32_t
{
#define TALVO_GFX_COMMAND_ENUM(name, id, publishes, waits) kCmd##name = id,
    TALVO_GFX_COMMANDS(TALVO_GFX_COMMAND_ENUM)
#undef TALVO_GFX_COMMAND_ENUM
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10163;

// What the declaration says of a command id: whether it exists (reserved ids do not), its
// name, and whether it publishes or waits for the reader's reply.
struct GfxCommandInfo
{
    bool declared;
    const char* name;
    bool publishes;
    bool waits;
};
GfxCommandInfo GetGfxCommandInfo(uint32_t id);

// The reader's message for an id it cannot replay (reserved or outside the range).
extern const char* const kGfxCommandNotHandledMessage;

// Records the stream carries whole; their sizes are part of the format.
static_assert(sizeof(RenderTargetSetup) == 112, "render-target set-up record is 112 bytes");
static_assert(sizeof(DrawBuffersRange) == 28, "draw range record is 28 bytes");
static_assert(sizeof(VertexChannelBindings) == 36, "channel bindings record is 36 bytes");
static_assert(sizeof(GfxTextureBinding) == 12, "texture binding record is 12 bytes");
static_assert(sizeof(GeometryJobRequest) == 80, "geometry job request is 80 bytes");
static_assert(sizeof(DynamicVBOChunkHandle) == 24, "dynamic vertex buffer chunk handle is 24 bytes");

// The patch records a recording collects (where per-draw values landed in the stream).
typedef GpuProgramPatchInfo GfxPatchRecords;

// Writes payload items. Every item is one reservation: an item that does not fit before
// the end of a ring goes to position 0. Padding bytes are written as zero so that a
// recording is reproducible.
class GfxCommandWriter
{
public:
    explicit GfxCommandWriter(ThreadedRingBuffer& buffer) : m_Buffer(buffer) {}

    void Command(GfxCommand id) { U32(id); }
    void U32(uint32_t value) { Put(&value, 4, 4); }
    void I32(int32_t value) { Put(&value, 4, 4); }
    void F32(float value) { Put(&value, 4, 4); }
    // One byte in a 4-byte slot.
    void U8W(uint8_t value)
    {
        uint32_t word = value;
        Put(&word, 4, 4);
    }
    // 8 bytes at a multiple of 8.
    void P64(uint64_t value) { Put(&value, 8, 8); }
    void Pointer(const void* pointer) { P64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
    // 8 bytes without rounding.
    void W64(uint64_t value) { Put(&value, 8, 4); }
    // A record of size bytes (a multiple of 4), rounded to 8 first when aligned8.
    void Record(const void* data, uint32_t size, bool aligned8 = false) { Put(data, size, aligned8 ? 8 : 4); }
    // Bytes copied at the current position, padded to 4.
    void Bytes(const void* data, uint32_t size) { Put(data, size, 4); }
    // The length + 1 word is part of the command's record; this writes the text with its
    // NUL, padded to 4.
    void String(const char* text, uint32_t lengthPlusOne) { Put(text, lengthPlusOne, 4); }
    // A block streamed in steps of 4,096 bytes, each followed by the marker.
    void Stream(const void* data, uint32_t size) { m_Buffer.WriteStreamingData(data, size, 4, kStreamStep); }
    // The three-way rule: by reference a pointer; more than half the buffer (outside a
    // recording) streamed; else published first and copied.
    void Data(const void* data, uint32_t size, bool byReference, bool recording);
    void Publish() { m_Buffer.PublishWritePosition(); }

    static constexpr uint32_t kStreamStep = 4096;

private:
    void Put(const void* data, uint32_t size, uint32_t alignment)
    {
        const uint32_t before = m_Buffer.GetWriteCursor();
        void* room = m_Buffer.GetWriteDataPointer(size, alignment);
        if (room == nullptr)
            return;
        // The rounding gap before an 8-aligned item is not read; it is written as zero.
        uint8_t* base = static_cast<uint8_t*>(m_Buffer.GetBuffer());
        if (static_cast<uint8_t*>(room) == base + before + 4 && alignment == 8)
            std::memset(base + before, 0, 4);
        const uint32_t padded = (size + 3u) & ~3u;
        if (data != nullptr)
            std::memcpy(room, data, size);
        else
            std::memset(room, 0, size);
        if (padded != size)
            std::memset(static_cast<uint8_t*>(room) + size, 0, padded - size);
    }

    ThreadedRingBuffer& m_Buffer;
};

// Reads payload items with the writer's reservations. Every read checks that the bytes
// are there: a short stream answers zero values and sets the failed flag, so a reader of a
// damaged recording stops instead of reading past it.
class GfxCommandReader
{
public:
    explicit GfxCommandReader(ThreadedRingBuffer& buffer) : m_Buffer(buffer) {}

    uint32_t U32() { return Get<uint32_t>(4); }
    int32_t I32() { return Get<int32_t>(4); }
    float F32() { return Get<float>(4); }
    uint8_t U8W() { return static_cast<uint8_t>(Get<uint32_t>(4) & 0xFF); }
    uint64_t P64() { return Get<uint64_t>(8); }
    uint64_t W64() { return Get<uint64_t>(4); }
    // The record's bytes in the stream (null when they are not there).
    const void* Record(uint32_t size, bool aligned8 = false) { return Take(size, aligned8 ? 8 : 4); }
    const void* Bytes(uint32_t size) { return Take(size, 4); }
    // A streamed block into destination (null skips it). Its size word must match.
    bool Stream(void* destination, uint32_t size);
    // The three-way rule of the writer; copies into destination (null skips). For a
    // by-reference block answers the pointer the writer sent.
    bool Data(void* destination, uint32_t size, bool byReference, bool insideList, uint64_t* reference = nullptr);
    bool HasFailed() const { return m_Failed || m_Buffer.HasFailed(); }

    // Skips one whole command whose payload is fixed by the declaration alone, or whose
    // variable parts depend only on values read inside it. False for a reserved or unknown
    // id (after the unhandled-command message) and for a stream that ends inside it.
    bool SkipCommand(uint32_t& lastCommand);

private:
    template <typename T>
    T Get(uint32_t alignment)
    {
        T value{};
        const void* p = Take(sizeof(T), alignment);
        if (p != nullptr)
            std::memcpy(&value, p, sizeof(T));
        return value;
    }
    const void* Take(uint32_t size, uint32_t alignment)
    {
        if (m_Failed)
            return nullptr;
        const void* p = m_Buffer.GetReadDataPointer(size, alignment);
        if (p == nullptr)
            m_Failed = true;
        return p;
    }

    ThreadedRingBuffer& m_Buffer;
    bool m_Failed = false;
};
