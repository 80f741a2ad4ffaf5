#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

// The records of the stream's own commands (TALVO_GFX_STREAM_COMMANDS): what the device client
// writes and the render thread reads, by field. Each is written whole with its padding zeroed
// (MakeGfxRecord), so that a recording is reproducible, and read by copying it out
// (GfxRecordOf), as a record in a ring need not be aligned for its type. Pointers and sizes
// travel as 64-bit fields; the sizes are part of the format.

// A record with every byte zero, to fill in field by field.
template <class Record>
Record MakeGfxRecord()
{
    Record record;
    std::memset(static_cast<void*>(&record), 0, sizeof(Record));
    return record;
}

// An item's bytes as the record (zero for an item that is not there).
template <class Record>
Record GfxRecordOf(const uint8_t* bytes)
{
    Record record = MakeGfxRecord<Record>();
    if (bytes != nullptr)
        std::memcpy(static_cast<void*>(&record), bytes, sizeof(Record));
    return record;
}

// An 8-byte field as the pointer it carries.
template <class T>
T* GfxPointerOf(uint64_t field)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(field));
}

inline uint64_t GfxPointerField(const void* pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// SetTextures: the stage and the count of the bindings that follow.
struct GfxTexturesHeader
{
    uint32_t stage;
    int32_t count;
};

// CreateGpuProgram: the source by reference; the render thread answers through `result`.
struct GfxCreateGpuProgramRecord
{
    uint32_t programType, pad;
    uint64_t source;
    uint32_t length, pad2;
    uint64_t output;
    uint64_t result;
};

// SetShaders: each stage's program and its parameters; the stages' values follow.
struct GfxSetShadersRecord
{
    uint64_t programs[kShaderTypeCount];
    uint64_t parameters[kShaderTypeCount];
};

// BeginDynamicBatching with its arguments.
struct GfxDynamicBatchRecord
{
    VertexChannelBindings bindings;
    uint32_t availableChannels;
    int32_t stride;
    uint32_t pad;
    uint64_t declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    int32_t topology;
    uint32_t pad2;
};

// DynamicBatchMesh with its arguments.
struct GfxDynamicBatchMeshRecord
{
    float matrix[16];
    uint64_t vertices;
    uint8_t unused[88];
    int32_t firstVertex;
    int32_t vertexCount;
    uint64_t indices;
    int32_t indexCount;
    int32_t transformType;
};

// SkinMeshOnGPU: the skinning description with the client's buffers and pose buffer.
struct GfxSkinMeshRecord
{
    uint64_t sourceBuffer;
    int32_t sourceStride, pad;
    uint64_t weights, pose, destination;
    uint32_t vertexCount, bonesPerVertex, channelMask;
    uint8_t last, pad2[3];
};

// The texture uploads; the data block follows, by reference when bit 0 of the flags says so.
// These records are whole words without padding, so they may be initialised field by field in
// order.
struct GfxUploadTexture2DRecord
{
    int32_t texture, dimension;
    uint32_t dataSize;
    int32_t width, height, format, mipCount;
    uint32_t uploadFlags;
    int32_t usageMode, colorSpace;
};

struct GfxUploadTextureSubDataRecord
{
    int32_t texture;
    uint32_t dataSize;
    int32_t mipLevel, x, y, width, height, format, colorSpace;
};

struct GfxUploadTextureCubeRecord
{
    int32_t texture;
    uint32_t dataSize, faceDataSize;
    int32_t size, format, mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct GfxUploadTexture3DRecord
{
    int32_t texture;
    uint32_t dataSize;
    int32_t width, height, depth, format, mipCount;
    uint32_t uploadFlags;
};

// CreateSparseTexture: the answer is written through `result`.
struct GfxSparseTextureRecord
{
    int32_t texture, width, height, format, mipCount, colorSpace;
    uint64_t result;
};

// UploadSparseTextureTile; a data block of dataSize bytes follows when it is not 0.
struct GfxSparseTileRecord
{
    int32_t texture, tileX, tileY, mip;
    uint32_t dataSize;
    int32_t rowPitch;
};

// Present: the signal byte, whether present arguments follow, the frame number.
struct GfxPresentHeader
{
    uint8_t signal;
    uint8_t hasArguments;
    uint8_t pad[2];
    uint32_t frame;
};

struct GfxPresentArguments
{
    uint32_t words[9];
};

// ImmediateBegin: the topology and whether channel bindings follow.
struct GfxImmediateBeginHeader
{
    int32_t topology;
    uint8_t hasBindings;
    uint8_t pad[3];
};

// The read-backs: the render thread writes the answer byte through `reply`.
struct GfxScreenshotRecord
{
    int32_t left, bottom, width, height;
    uint64_t pixels;
    uint64_t reply;
};

struct GfxReadbackRecord
{
    uint64_t image;
    int32_t left, bottom, width, height, destX, destY;
    uint64_t reply;
};

// CopyTargetIntoRenderTexture; the second surface field is always 0.
struct GfxCopyTargetRecord
{
    uint64_t surface;
    uint64_t secondSurface;
    int32_t x, y, width, height;
};

// UpdateBuffer; with hasData, a data block of `size` bytes follows (by reference for flag 1).
struct GfxUpdateBufferRecord
{
    uint64_t buffer;
    uint32_t usage, mode;
    uint64_t size;
    uint32_t flags, hasData;
};

// EndBufferWrite: the staged range; its bytes follow.
struct GfxEndBufferWriteRecord
{
    uint64_t buffer, offset, size;
};

// DrawBuffers; the streams and the ranges follow.
struct GfxDrawBuffersRecord
{
    uint64_t indexBuffer;
    int32_t streamCount, rangeCount;
    uint64_t declaration;
    VertexChannelBindings bindings;
    uint32_t pad;
};

struct GfxDrawStreamRecord
{
    uint64_t buffer;
    uint64_t stride;
};

// QueryComputeProgramResources: the cell and where the answers go, filled while the caller waits.
struct GfxQueryComputeRecord
{
    uint64_t cell, resources, layouts, values, flags;
};

// The debug names: the object and the size of the text that follows (with its NUL).
struct GfxTextureNameHeader
{
    int32_t texture;
    uint32_t size;
};

struct GfxObjectNameRecord
{
    uint64_t object;
    uint32_t size, pad;
};

// SyncAsyncResourceUpload's upload handle; the second field is always 0.
struct GfxSyncUploadRecord
{
    uint64_t handle;
    uint64_t unused;
};

// The records the stream carries whole; their sizes are part of the format.
static_assert(sizeof(GfxTexturesHeader) == 8, "textures header is 8 bytes");
static_assert(sizeof(GfxCreateGpuProgramRecord) == 40, "program creation record is 40 bytes");
static_assert(sizeof(GfxSetShadersRecord) == 96, "shaders record is 96 bytes");
static_assert(sizeof(GfxDynamicBatchRecord) == 80 && offsetof(GfxDynamicBatchRecord, declaration) == 48,
              "dynamic batch record is 80 bytes");
static_assert(sizeof(GfxDynamicBatchMeshRecord) == 184 && offsetof(GfxDynamicBatchMeshRecord, firstVertex) == 160,
              "dynamic batch mesh record is 184 bytes");
static_assert(sizeof(GfxSkinMeshRecord) == 56, "skinning record is 56 bytes");
static_assert(sizeof(GfxUploadTexture2DRecord) == 40, "2D upload record is 40 bytes");
static_assert(sizeof(GfxUploadTextureSubDataRecord) == 36, "sub-data upload record is 36 bytes");
static_assert(sizeof(GfxUploadTextureCubeRecord) == 32, "cube upload record is 32 bytes");
static_assert(sizeof(GfxUploadTexture3DRecord) == 32, "3D upload record is 32 bytes");
static_assert(sizeof(GfxSparseTextureRecord) == 32, "sparse texture record is 32 bytes");
static_assert(sizeof(GfxSparseTileRecord) == 24, "sparse tile record is 24 bytes");
static_assert(sizeof(GfxPresentHeader) == 8 && sizeof(GfxPresentArguments) == 36, "present records");
static_assert(sizeof(GfxImmediateBeginHeader) == 8, "immediate begin header is 8 bytes");
static_assert(sizeof(GfxScreenshotRecord) == 32, "screenshot record is 32 bytes");
static_assert(sizeof(GfxReadbackRecord) == 40, "read-back record is 40 bytes");
static_assert(sizeof(GfxCopyTargetRecord) == 32, "target copy record is 32 bytes");
static_assert(sizeof(GfxUpdateBufferRecord) == 32, "buffer update record is 32 bytes");
static_assert(sizeof(GfxEndBufferWriteRecord) == 24, "buffer write record is 24 bytes");
static_assert(sizeof(GfxDrawBuffersRecord) == 64 && offsetof(GfxDrawBuffersRecord, bindings) == 24,
              "draw record is 64 bytes");
static_assert(sizeof(GfxDrawStreamRecord) == 16, "draw stream record is 16 bytes");
static_assert(sizeof(GfxQueryComputeRecord) == 40, "compute query record is 40 bytes");
static_assert(sizeof(GfxTextureNameHeader) == 8 && sizeof(GfxObjectNameRecord) == 16, "name records");
static_assert(sizeof(GfxSyncUploadRecord) == 16, "upload sync record is 16 bytes");
