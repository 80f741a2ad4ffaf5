#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandRecords.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxDeviceCalls.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

// The byte format in which the device client hands device calls to the render thread, and
// of a recorded display list. There is no length per command: writer and reader must make
// the same reservations in the same order. Both sides use the item primitives below, so a
// reservation that would run past the end of a ring is placed at position 0 on both.
//
// Every command is declared once, with its payload items, which the reader walks
// (WalkGfxPayload) and debug builds check every written command against, so writer and reader
// cannot drift apart. The commands that carry a device call's arguments as they are come from
// the list of the device's calls (Runtime/Graphics/GfxDeviceCalls.inc: id, publishes, waits and
// the arguments' form; their items follow from the arguments' types, GfxCallCommands.h); the
// stream's own are below: X(name, id, operation replayed, publishes, waits, (payload items in
// order)). Ids declared nowhere are reserved: never written, and the reader takes them to its
// path for unhandled commands. The payload items (GfxItems below):
//   U() a 32-bit word (u32, i32 or f32), B() one byte in a 4-byte slot, P() 8 bytes at a
//   multiple of 8, W() 8 bytes without rounding, Rec<T>() / Rec8<T>() a record of type T
//   (GfxCommandRecords.h; Rec8 after rounding to 8), R(n) an n-byte record of another size,
//   Blk<T>(count) / Blk8<T>(count) count records of type T reserved as one block, Rep(count, k)
//   the next k items repeated, Dat(size, byReference) a data block by the three-way rule,
//   DatC(size) one that is always copied, Stm(size) a streamed block, Byt(size) inline bytes
//   padded to 4, Str(size) a text with its NUL padded to 4, Stages(record) a size word and the
//   values of each stage whose program pointer in the record is set, When(item, value) an item
//   present only when the value is not 0, Owned() a payload whose layout belongs to its writer
//   (display lists, the dynamic buffer).
//   Values: At(item, offset, bytes, scale) reads an earlier word item (offset 0) or its bytes,
//   TALVO_GFX_FIELD(item, Record, member) a field of an earlier record item,
//   TALVO_GFX_FIELD_BIT(item, Record, member, bit) one bit of it.
// A surface's description as its creation command carries it: the render thread makes the
// real surface from this copy, not from the client's proxy, which the main thread goes on
// changing (load and store actions) meanwhile.
constexpr uint32_t kGfxSurfaceDescriptionSize = sizeof(RenderSurfaceBase);
static_assert(kGfxSurfaceDescriptionSize % 4 == 0, "records are whole words");

#define TALVO_GFX_FIELD(item, Record, member) At(item, offsetof(Record, member), sizeof(Record::member))
#define TALVO_GFX_FIELD_BIT(item, Record, member, bit) Bit(item, offsetof(Record, member), bit)

// clang-format off
#define TALVO_GFX_STREAM_COMMANDS(X)                                                                               \
    X(CreateBlendState, 10009, "CreateBlendState", 1, 0, (P()))                                                       \
    X(CreateDepthState, 10010, "CreateDepthState", 1, 0, (P()))                                                       \
    X(CreateStencilState, 10011, "CreateStencilState", 1, 0, (P()))                                                   \
    X(CreateRasterState, 10012, "CreateRasterState", 1, 0, (P()))                                                     \
    X(SetTextures, 10026, "SetTextures", 0, 0,                                                                        \
      (Rec<GfxTexturesHeader>(), Blk<GfxTextureBinding>(TALVO_GFX_FIELD(0, GfxTexturesHeader, count))))             \
    X(ApplyShaderProperties, 10028, "ApplyShaderProperties", 0, 0, (P(), Byt(At(0, 0, 8))))                           \
    X(ApplyShaderPropertiesCopy, 10029, "ApplyShaderProperties", 0, 0, (P()))                                         \
    X(CreateGpuProgram, 10030, "CreateGpuProgram", 1, 1, (Rec8<GfxCreateGpuProgramRecord>()))                         \
    X(SetShaders, 10031, "SetShadersThreadable", 0, 0, (Rec8<GfxSetShadersRecord>(), Stages(0)))                      \
    X(ScheduleGeometryJobs, 10036, "ScheduleGeometryJobs", 1, 0, (P(), U(), Blk8<GeometryJobRequest>(At(1))))         \
    X(ScheduleDynamicVBOGeometryJobs, 10037, "ScheduleDynamicVBOGeometryJobs", 1, 0,                                  \
      (P(), U(), Blk8<GeometryJobRequest>(At(1)), U(), Rec8<DynamicVBOChunkHandle>()))                               \
    X(BeginDynamicBatching, 10038, "BeginDynamicBatching", 0, 0, (Rec8<GfxDynamicBatchRecord>()))                     \
    X(DynamicBatchMesh, 10040, "DynamicBatchMesh", 1, 0, (Rec8<GfxDynamicBatchMeshRecord>()))                         \
    X(ReleaseSharedVertexData, 10044, "ReleaseSharedVertexData", 0, 0, (P()))                                         \
    X(ReleaseSharedTextureData, 10045, "ReleaseSharedTextureData", 0, 0, (P()))                                       \
    X(ReleaseAsyncCommandHeader, 10046, "ReleaseAsyncCommandHeader", 0, 0, (P()))                                     \
    X(CreateGPUSkinPoseBuffer, 10047, "CreateGPUSkinPoseBuffer", 1, 0, (P()))                                         \
    X(DeleteGPUSkinPoseBuffer, 10048, "DeleteGPUSkinPoseBuffer", 1, 0, (P()))                                         \
    X(UpdateSkinPoseBuffer, 10049, "UpdateSkinPoseBuffer", 1, 0, (P(), U(), DatC(At(1, 0, 4, sizeof(Matrix4x4f)))))   \
    X(SkinMeshOnGPU, 10050, "SkinMeshOnGPU", 1, 0, (Rec8<GfxSkinMeshRecord>()))                                       \
    X(CreateColorSurfacePlatform, 10051, "CreateColorSurfacePlatform", 0, 0, (P(), U(), R(kGfxSurfaceDescriptionSize))) \
    X(CreateDepthSurfacePlatform, 10052, "CreateDepthSurfacePlatform", 0, 0, (P(), U(), R(kGfxSurfaceDescriptionSize))) \
    X(DestroyRenderSurfacePlatform, 10053, "DestroyRenderSurfacePlatform", 0, 0, (P()))                               \
    X(DiscardContents, 10054, "DiscardContents", 0, 0, (P()))                                                         \
    X(SetRenderTargets, 10055, "SetRenderTargets", 1, 0, (Rec8<RenderTargetSetup>()))                                 \
    X(UploadTexture2D, 10061, "UploadTexture2D", 1, 0,                                                                \
      (Rec<GfxUploadTexture2DRecord>(), Dat(TALVO_GFX_FIELD(0, GfxUploadTexture2DRecord, dataSize),                   \
                                            TALVO_GFX_FIELD_BIT(0, GfxUploadTexture2DRecord, uploadFlags, 0))))       \
    X(UploadTextureSubData2D, 10062, "UploadTextureSubData2D", 1, 0,                                                  \
      (Rec<GfxUploadTextureSubDataRecord>(), DatC(TALVO_GFX_FIELD(0, GfxUploadTextureSubDataRecord, dataSize))))      \
    X(UploadTextureCube, 10063, "UploadTextureCube", 1, 0,                                                            \
      (Rec<GfxUploadTextureCubeRecord>(), Dat(TALVO_GFX_FIELD(0, GfxUploadTextureCubeRecord, dataSize),               \
                                              TALVO_GFX_FIELD_BIT(0, GfxUploadTextureCubeRecord, uploadFlags, 0))))   \
    X(UploadTexture3D, 10064, "UploadTexture3D", 1, 0,                                                                \
      (Rec<GfxUploadTexture3DRecord>(), Dat(TALVO_GFX_FIELD(0, GfxUploadTexture3DRecord, dataSize),                   \
                                            TALVO_GFX_FIELD_BIT(0, GfxUploadTexture3DRecord, uploadFlags, 0))))       \
    X(CreateSparseTexture, 10066, "CreateSparseTexture", 1, 1, (Rec8<GfxSparseTextureRecord>()))                      \
    X(UploadSparseTextureTile, 10067, "UploadSparseTextureTile", 1, 0,                                                \
      (Rec<GfxSparseTileRecord>(), When(DatC(TALVO_GFX_FIELD(0, GfxSparseTileRecord, dataSize)),                      \
                                        TALVO_GFX_FIELD(0, GfxSparseTileRecord, dataSize))))                          \
    X(Present, 10070, "Present", 1, 0,                                                                                \
      (Rec<GfxPresentHeader>(), When(Rec<GfxPresentArguments>(), TALVO_GFX_FIELD(0, GfxPresentHeader, hasArguments)))) \
    X(HandleInvalidState, 10071, "HandleInvalidState", 0, 0, (P()))                                                   \
    X(InsertCPUFence, 10073, "InsertCPUFence", 1, 0, ())                                                              \
    X(ImmediateBegin, 10079, "ImmediateBegin", 1, 0,                                                                  \
      (Rec<GfxImmediateBeginHeader>(),                                                                                \
       When(Rec<VertexChannelBindings>(), TALVO_GFX_FIELD(0, GfxImmediateBeginHeader, hasBindings))))                 \
    X(CaptureScreenshot, 10081, "CaptureScreenshot", 1, 1, (Rec8<GfxScreenshotRecord>()))                             \
    X(ReadbackImage, 10082, "ReadbackImage", 1, 1, (Rec8<GfxReadbackRecord>()))                                       \
    X(CopyTargetIntoRenderTexture, 10083, "CopyTargetIntoRenderTexture", 1, 0, (Rec8<GfxCopyTargetRecord>()))         \
    X(BeginFrameStats, 10086, "BeginFrameStats", 0, 0, ())                                                            \
    X(EndFrameStats, 10087, "EndFrameStats", 0, 0, ())                                                                \
    X(SynchronizeStats, 10090, "SynchronizeStats", 0, 0, ())                                                          \
    X(Quit, 10094, "Quit", 1, 1, ())                                                                                  \
    X(CreateIndexBuffer, 10095, "CreateIndexBuffer", 1, 0, (P()))                                                     \
    X(CreateVertexBuffer, 10096, "CreateVertexBuffer", 1, 0, (P()))                                                   \
    X(DeleteBuffer, 10097, "DeleteBuffer", 1, 0, (P()))                                                               \
    X(UpdateBuffer, 10098, "UpdateBuffer", 1, 0,                                                                      \
      (Rec8<GfxUpdateBufferRecord>(), When(Dat(TALVO_GFX_FIELD(0, GfxUpdateBufferRecord, size),                       \
                                               TALVO_GFX_FIELD_BIT(0, GfxUpdateBufferRecord, flags, 0)),              \
                                           TALVO_GFX_FIELD(0, GfxUpdateBufferRecord, hasData))))                      \
    X(EndBufferWrite, 10099, "EndBufferWrite", 1, 0,                                                                  \
      (Rec8<GfxEndBufferWriteRecord>(), DatC(TALVO_GFX_FIELD(0, GfxEndBufferWriteRecord, size))))                     \
    X(GetVertexDeclaration, 10100, "GetVertexDeclaration", 1, 0, (P(), Rec<VertexLayoutKey>()))                       \
    X(DrawBuffers, 10101, "DrawBuffers", 1, 0,                                                                        \
      (Rec8<GfxDrawBuffersRecord>(), Blk8<GfxDrawStreamRecord>(TALVO_GFX_FIELD(0, GfxDrawBuffersRecord, streamCount)), \
       Blk<DrawBuffersRange>(TALVO_GFX_FIELD(0, GfxDrawBuffersRecord, rangeCount))))                                  \
    X(DynamicVBOChunk, 10102, "DynamicVBOChunk", 1, 0, (Owned()))                                                     \
    X(DynamicVBODraw, 10103, "DynamicVBODraw", 1, 0, (Owned()))                                                       \
    X(CallDisplayList, 10105, "CallDisplayList", 1, 0, (Owned()))                                                     \
    X(EndDisplayList, 10106, "EndDisplayList", 0, 0, ())                                                              \
    X(AllocRenderSurface, 10113, "AllocRenderSurface", 0, 0, (P(), B()))                                              \
    X(CopyRenderSurfaceDesc, 10114, "CopyRenderSurfaceDesc", 0, 0, (P(), P()))                                        \
    X(DeallocRenderSurface, 10115, "DeallocRenderSurface", 0, 0, (P()))                                               \
    X(AcquireOwnership, 10116, "AcquireDeviceThreadOwnership", 1, 1, ())                                              \
    X(ReleaseOwnership, 10117, "ReleaseDeviceThreadOwnership", 1, 1, ())                                              \
    X(SetComputeBufferData, 10129, "SetComputeBufferData", 1, 0, (U(), P(), Stm(At(1, 0, 8))))                        \
    X(GetComputeBufferData, 10130, "GetComputeBufferData", 1, 1, (U(), P(), P()))                                     \
    X(CreateComputeProgram, 10135, "CreateComputeProgram", 1, 0, (P(), P(), Stm(At(1, 0, 8))))                        \
    X(DestroyComputeProgram, 10136, "DestroyComputeProgram", 0, 0, (P()))                                             \
    X(QueryComputeProgramResources, 10137, "QueryComputeProgramResources", 1, 1, (Rec8<GfxQueryComputeRecord>()))     \
    X(CreateComputeConstantBuffers, 10138, "CreateComputeConstantBuffers", 0, 0, (U(), Rep(At(0), 1), P()))           \
    X(DestroyComputeConstantBuffers, 10139, "DestroyComputeConstantBuffers", 0, 0, (U(), Rep(At(0), 1), P()))         \
    X(UpdateComputeConstantBuffers, 10142, "UpdateComputeConstantBuffers", 1, 0, (U(), U(), Rep(At(0), 4), P(), U(), U(), U(), P(), Stm(At(7, 0, 8)))) \
    X(ComputeHook, 10143, "ComputeHook", 0, 0, (P()))                                                                 \
    X(UpdateComputeResources, 10144, "UpdateComputeResources", 0, 0, (U(), Rep(At(0), 3), U(), U(), U(), U(), Rep(At(5), 1), U(), U(), Rep(At(8), 3), U(), U(), W(), U(), Rep(At(13), 5), U(), U(), U(), U(), W())) \
    X(DispatchComputeProgram, 10145, "DispatchComputeProgram", 0, 0, (P(), U(), U(), U()))                            \
    X(SwitchToBuffer, 10154, "SwitchToBuffer", 0, 0, (P()))                                                           \
    X(ReturnFromBuffer, 10155, "ReturnFromBuffer", 0, 0, (P()))                                                       \
    X(SetTextureName, 10156, "SetTextureName", 0, 0,                                                                  \
      (Rec<GfxTextureNameHeader>(), Str(TALVO_GFX_FIELD(0, GfxTextureNameHeader, size))))                             \
    X(SetRenderSurfaceName, 10157, "SetRenderSurfaceName", 0, 0,                                                      \
      (Rec8<GfxObjectNameRecord>(), Str(TALVO_GFX_FIELD(0, GfxObjectNameRecord, size))))                              \
    X(SetBufferName, 10158, "SetBufferName", 0, 0,                                                                    \
      (Rec8<GfxObjectNameRecord>(), Str(TALVO_GFX_FIELD(0, GfxObjectNameRecord, size))))                              \
    X(SetGpuProgramName, 10159, "SetGpuProgramName", 0, 0,                                                            \
      (Rec8<GfxObjectNameRecord>(), Str(TALVO_GFX_FIELD(0, GfxObjectNameRecord, size))))                              \
    X(SyncAsyncResourceUpload, 10162, "SyncAsyncResourceUpload", 1, 1, (U(), Rec8<GfxSyncUploadRecord>(), U()))
// clang-format on

enum GfxCommand : uint32_t
{
#define TALVO_GFX_COMMAND_ENUM(name, id, operation, publishes, waits, items) kCmd##name = id,
    TALVO_GFX_STREAM_COMMANDS(TALVO_GFX_COMMAND_ENUM)
#undef TALVO_GFX_COMMAND_ENUM
#define TALVO_GFX_CALL_COMMAND_ENUM(name, id, publishes, waits, form, parameters) kCmd##name = id,
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_WHEN_COMMAND(TALVO_GFX_CALL_COMMAND_ENUM, command, name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_GFX_CALL_COMMAND_ENUM
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10163;

// One payload item of the declaration. Values that later items depend on (counts, sizes,
// flags) are read from the bytes of an earlier item of the same command.
struct GfxValueRef
{
    int8_t item = -1; // index of the earlier item; -1: no value (0, or false)
    uint8_t offset = 0;
    uint8_t bytes = 4;
    int8_t bit = -1; // >= 0: only this bit of the 32-bit word at offset
    uint16_t scale = 1;
};

enum class GfxItemKind : uint8_t
{
    kWord,
    kByteWord,
    kPointer,
    kWide,
    kRecord,
    kBlock,
    kRepeat,
    kData,
    kStream,
    kBytes,
    kString,
    kStageValues,
    kOwned,
};

struct GfxItem
{
    GfxItemKind kind = GfxItemKind::kWord;
    bool aligned8 = false;
    uint16_t size = 4;   // record bytes; block record bytes; items repeated
    GfxValueRef count;   // blocks and repeats: how many; data, streams, bytes, strings: the size
    GfxValueRef flag;    // data: by reference
    GfxValueRef present; // the item is there only when this value is not 0
    int8_t stageRecord = -1;
};

// The item constructors of the declaration (see TALVO_GFX_COMMANDS).
namespace GfxItems
{
constexpr GfxValueRef At(int item, int offset = 0, int bytes = 4, int scale = 1)
{
    return GfxValueRef{static_cast<int8_t>(item), static_cast<uint8_t>(offset), static_cast<uint8_t>(bytes), -1,
                       static_cast<uint16_t>(scale)};
}
constexpr GfxValueRef Bit(int item, int offset, int bit)
{
    return GfxValueRef{static_cast<int8_t>(item), static_cast<uint8_t>(offset), 4, static_cast<int8_t>(bit), 1};
}
constexpr GfxItem Make(GfxItemKind kind, int size = 4, bool aligned8 = false, GfxValueRef count = GfxValueRef(),
                       GfxValueRef flag = GfxValueRef())
{
    GfxItem item;
    item.kind = kind;
    item.size = static_cast<uint16_t>(size);
    item.aligned8 = aligned8;
    item.count = count;
    item.flag = flag;
    return item;
}
constexpr GfxItem U() { return Make(GfxItemKind::kWord); }
constexpr GfxItem B() { return Make(GfxItemKind::kByteWord); }
constexpr GfxItem P() { return Make(GfxItemKind::kPointer, 8, true); }
constexpr GfxItem W() { return Make(GfxItemKind::kWide, 8); }
constexpr GfxItem R(int size) { return Make(GfxItemKind::kRecord, size); }
constexpr GfxItem R8(int size) { return Make(GfxItemKind::kRecord, size, true); }
constexpr GfxItem Blk(GfxValueRef count, int size) { return Make(GfxItemKind::kBlock, size, false, count); }
constexpr GfxItem Blk8(GfxValueRef count, int size) { return Make(GfxItemKind::kBlock, size, true, count); }
constexpr GfxItem Rep(GfxValueRef count, int items) { return Make(GfxItemKind::kRepeat, items, false, count); }
constexpr GfxItem Dat(GfxValueRef size, GfxValueRef byReference)
{
    return Make(GfxItemKind::kData, 0, false, size, byReference);
}
constexpr GfxItem DatC(GfxValueRef size) { return Make(GfxItemKind::kData, 0, false, size); }
constexpr GfxItem Stm(GfxValueRef size) { return Make(GfxItemKind::kStream, 0, false, size); }
constexpr GfxItem Byt(GfxValueRef size) { return Make(GfxItemKind::kBytes, 0, false, size); }
constexpr GfxItem Str(GfxValueRef size) { return Make(GfxItemKind::kString, 0, false, size); }
constexpr GfxItem Stages(int record)
{
    GfxItem item = Make(GfxItemKind::kStageValues, 0);
    item.stageRecord = static_cast<int8_t>(record);
    return item;
}
constexpr GfxItem Owned() { return Make(GfxItemKind::kOwned, 0); }
// A record of type T (4-aligned, or rounded to 8 first), count records of T as one block.
template <class T>
constexpr GfxItem Rec()
{
    static_assert(sizeof(T) % 4 == 0, "records are whole words");
    return R(static_cast<int>(sizeof(T)));
}
template <class T>
constexpr GfxItem Rec8()
{
    static_assert(sizeof(T) % 4 == 0, "records are whole words");
    return R8(static_cast<int>(sizeof(T)));
}
template <class T>
constexpr GfxItem Blk(GfxValueRef count)
{
    return Blk(count, static_cast<int>(sizeof(T)));
}
template <class T>
constexpr GfxItem Blk8(GfxValueRef count)
{
    return Blk8(count, static_cast<int>(sizeof(T)));
}
constexpr GfxItem When(GfxItem item, GfxValueRef present)
{
    item.present = present;
    return item;
}
} // namespace GfxItems

// What the declaration says of a command id: whether it exists (reserved ids do not), its
// name, the operation the reader replays, whether it publishes or waits for the reader's
// reply, and its payload items.
struct GfxCommandInfo
{
    bool declared;
    const char* name;
    const char* operation;
    bool publishes;
    bool waits;
    // A payload whose layout belongs to its writer (display lists, the dynamic buffer).
    bool owned;
    const GfxItem* items;
    int32_t itemCount;
};
// Every id of the range, in order (reserved ids are not declared), and what an id outside
// it answers.
extern const GfxCommandInfo* const kGfxCommandInfos;
extern const GfxCommandInfo kGfxCommandUndeclared;
inline const GfxCommandInfo& GetGfxCommandInfo(uint32_t id)
{
    return id - 10001u <= 162u ? kGfxCommandInfos[id - 10001u] : kGfxCommandUndeclared;
}

// The most items one command declares (a walk keeps each one's bytes).
constexpr int32_t kGfxMaxPayloadItems = 24;

// Walks one command's payload by its declaration over a source of reservations:
//   const void* Take(uint32_t size, uint32_t alignment)  the bytes of one reservation (null: stop);
//   const void* TakeBlock(uint32_t size)                 a data block read in place (4-aligned);
//   const void* StreamBlock(uint32_t size)               a streamed block: where its bytes are (null: stop);
//   bool Streams(uint32_t size)                          whether a copied data block of this size is streamed.
// With items, each item's bytes are kept there (null for an item that is not present or
// has no bytes), and the value blocks of a stage record's stages.
// False for a reserved id, a payload that belongs to its writer, a value that cannot be
// (a count or size beyond what any stream holds) or a source that ran out. The items of a
// repeated group are words, pointers and wide words (checked where the declaration is
// compiled), so every repetition reserves bytes and the walk is bounded by what is there.
// The most repetitions of a repeated group a replay takes (the fixed arrays of the
// compute calls); a walk that keeps its items refuses more.
constexpr uint32_t kGfxMaxRepeats = 16;

struct GfxPayloadItems
{
    const uint8_t* items[kGfxMaxPayloadItems];
    const uint8_t* stageValues[kShaderTypeCount];
    uint32_t stageSizes[kShaderTypeCount];
    // Each repetition's items in order, over all repeated groups of the command.
    const uint8_t* repeats[kGfxMaxRepeats * 8];
    int32_t repeatCount;
};

template <class Source>
bool WalkGfxPayload(Source& source, const GfxCommandInfo& info, GfxPayloadItems* out = nullptr)
{
    if (!info.declared || info.owned)
        return false;
    GfxPayloadItems local;
    GfxPayloadItems& walked = out != nullptr ? *out : local;
    const uint8_t** bytes = walked.items;
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
    {
        walked.stageValues[stage] = nullptr;
        walked.stageSizes[stage] = 0;
    }
    walked.repeatCount = 0;
    auto value = [&](const GfxValueRef& ref) -> uint64_t
    {
        if (ref.item < 0 || bytes[ref.item] == nullptr)
            return 0;
        uint64_t v = 0;
        std::memcpy(&v, bytes[ref.item] + ref.offset, ref.bytes);
        if (ref.bit >= 0)
            return (v >> ref.bit) & 1u;
        return v * ref.scale;
    };
    constexpr uint64_t kLargest = 1u << 30;
    for (int32_t i = 0; i < info.itemCount; ++i)
    {
        const GfxItem& item = info.items[i];
        bytes[i] = nullptr;
        if (item.present.item >= 0 && value(item.present) == 0)
            continue;
        const void* taken = nullptr;
        switch (item.kind)
        {
        case GfxItemKind::kWord:
        case GfxItemKind::kByteWord:
            taken = source.Take(4, 4);
            break;
        case GfxItemKind::kPointer:
            taken = source.Take(8, 8);
            break;
        case GfxItemKind::kWide:
            taken = source.Take(8, 4);
            break;
        case GfxItemKind::kRecord:
            taken = source.Take(item.size, item.aligned8 ? 8 : 4);
            break;
        case GfxItemKind::kBlock:
        {
            const uint64_t total = value(item.count) * item.size;
            if (total > kLargest)
                return false;
            if (total == 0)
                continue;
            taken = source.Take(static_cast<uint32_t>(total), item.aligned8 ? 8 : 4);
            break;
        }
        case GfxItemKind::kRepeat:
        {
            const uint64_t count = value(item.count);
            if (count > kLargest / 4 || (out != nullptr && count > kGfxMaxRepeats))
                return false;
            const int32_t first = i + 1;
            const int32_t last = std::min(first + static_cast<int32_t>(item.size), info.itemCount);
            for (int32_t k = first; k < last; ++k)
                bytes[k] = nullptr;
            for (uint64_t n = 0; n < count; ++n)
            {
                for (int32_t k = first; k < last; ++k)
                {
                    const GfxItemKind kind = info.items[k].kind;
                    const void* repeated = kind == GfxItemKind::kPointer ? source.Take(8, 8)
                                           : kind == GfxItemKind::kWide  ? source.Take(8, 4)
                                                                         : source.Take(4, 4);
                    if (repeated == nullptr)
                        return false;
                    if (out != nullptr && walked.repeatCount < static_cast<int32_t>(kGfxMaxRepeats * 8))
                        walked.repeats[walked.repeatCount++] = static_cast<const uint8_t*>(repeated);
                }
            }
            i = last - 1;
            continue;
        }
        case GfxItemKind::kData:
        {
            const uint64_t size = value(item.count);
            if (size > kLargest)
                return false;
            if (value(item.flag) != 0)
                taken = source.Take(8, 8);
            else if (source.Streams(static_cast<uint32_t>(size)))
                taken = source.StreamBlock(static_cast<uint32_t>(size));
            else if (size == 0)
                continue;
            else
                taken = source.TakeBlock(static_cast<uint32_t>(size));
            break;
        }
        case GfxItemKind::kStream:
        {
            const uint64_t size = value(item.count);
            if (size > kLargest)
                return false;
            taken = source.StreamBlock(static_cast<uint32_t>(size));
            break;
        }
        case GfxItemKind::kBytes:
        case GfxItemKind::kString:
        {
            const uint64_t size = value(item.count);
            if (size > kLargest)
                return false;
            if (size == 0)
                continue;
            taken = source.Take(static_cast<uint32_t>(size), 4);
            break;
        }
        case GfxItemKind::kStageValues:
        {
            const uint8_t* record = item.stageRecord >= 0 ? bytes[item.stageRecord] : nullptr;
            if (record == nullptr)
                return false;
            for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
            {
                uint64_t program = 0;
                std::memcpy(&program, record + stage * 8, 8);
                if (program == 0)
                    continue;
                const void* sizeWord = source.Take(4, 4);
                if (sizeWord == nullptr)
                    return false;
                uint32_t size = 0;
                std::memcpy(&size, sizeWord, 4);
                if (size > kLargest)
                    return false;
                walked.stageSizes[stage] = size;
                if (size != 0)
                {
                    walked.stageValues[stage] = static_cast<const uint8_t*>(source.Take(size, 4));
                    if (walked.stageValues[stage] == nullptr)
                        return false;
                }
            }
            continue;
        }
        case GfxItemKind::kOwned:
            return false;
        }
        if (taken == nullptr)
            return false;
        bytes[i] = static_cast<const uint8_t*>(taken);
    }
    return true;
}

// What a walk keeps for a streamed block it skipped (its bytes are not kept anywhere).
extern const uint8_t kGfxSkippedBlock[16];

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
// recording is reproducible. Debug builds walk every finished command by its declaration
// and assert that the walk ends where the writer did.
class GfxCommandWriter
{
public:
    explicit GfxCommandWriter(ThreadedRingBuffer& buffer) : m_Buffer(buffer) {}
    ~GfxCommandWriter() { EndCommand(); }
    GfxCommandWriter(const GfxCommandWriter&) = delete;
    GfxCommandWriter& operator=(const GfxCommandWriter&) = delete;
    GfxCommandWriter(GfxCommandWriter&& other) noexcept
        : m_Buffer(other.m_Buffer), m_Command(other.m_Command), m_CommandStart(other.m_CommandStart),
          m_Streamed(other.m_Streamed)
    {
        other.m_Command = 0;
    }

    void Command(GfxCommand id)
    {
        EndCommand();
        m_Command = id;
        m_CommandStart = m_Buffer.GetWriteCursor();
        m_Streamed = false;
        U32(id);
    }
    // The command written since Command is complete (also done by the next Command and
    // by the destructor).
    void EndCommand()
    {
#ifndef NDEBUG
        if (m_Command != 0)
            CheckCommand();
#endif
        m_Command = 0;
    }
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
    // Room for size bytes at the current position (padded to 4 with zeros), for a caller
    // that writes them in place.
    void* Room(uint32_t size);
    // The length + 1 word is part of the command's record; this writes the text with its
    // NUL, padded to 4.
    void String(const char* text, uint32_t lengthPlusOne) { Put(text, lengthPlusOne, 4); }
    // A block streamed in steps of 4,096 bytes, each followed by the marker.
    void Stream(const void* data, uint32_t size)
    {
        m_Streamed = true;
        m_Buffer.WriteStreamingData(data, size, 4, kStreamStep);
    }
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
    void CheckCommand() const;

    ThreadedRingBuffer& m_Buffer;
    uint32_t m_Command = 0;
    uint32_t m_CommandStart = 0;
    bool m_Streamed = false;
};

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
    // What follows cannot be read (a value no writer makes).
    void Fail() { m_Failed = true; }

    // Skips one whole command by its declaration. False for a reserved or unknown id and
    // for a payload that belongs to its writer (after the unhandled-command message), and
    // for a stream that ends inside the command.
    bool SkipCommand(uint32_t& lastCommand);
    // Inside a display list no data block is streamed.
    void SetInsideList(bool inside) { m_InsideList = inside; }

    // The source interface of WalkGfxPayload.
    const void* Take(uint32_t size, uint32_t alignment)
    {
        if (m_Failed)
            return nullptr;
        const void* p = m_Buffer.GetReadDataPointer(size, alignment);
        if (p == nullptr)
            m_Failed = true;
        return p;
    }
    const void* TakeBlock(uint32_t size) { return Take(size, 4); }
    const void* StreamBlock(uint32_t size) { return Stream(nullptr, size) ? kGfxSkippedBlock : nullptr; }
    bool Streams(uint32_t size) const
    {
        return size > m_Buffer.GetCurrentSize() / 2 && !m_InsideList &&
               m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded;
    }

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

    ThreadedRingBuffer& m_Buffer;
    bool m_Failed = false;
    bool m_InsideList = false;
};
