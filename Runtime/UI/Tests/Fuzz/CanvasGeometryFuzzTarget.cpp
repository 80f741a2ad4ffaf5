/*
 * Builds one shared mesh and up to 64 draw records from the input, then has WriteCanvasGeometry
 * write them into buffers whose room the input also chooses. The input is consumed strictly front
 * to back, so the order of the reads is the format. Counts that size memory are cut first, while
 * the ranges inside the records are passed on as read.
 */
#include "Runtime/UI/Tests/Fuzz/CanvasGeometryFuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
struct Bytes
{
    const uint8_t* at;
    size_t left;

    // Missing bytes stay zero: with only the byte 5 left, a 16-bit read gives 5 on a little-endian
    // machine, and later reads give 0. An empty input therefore needs no special case.
    template <class T>
    T Read()
    {
        T value{};
        // The cursor never passes the end, and the test below keeps memcpy from being called with
        // a null pointer when there are no bytes.
        const size_t n = std::min(sizeof(T), left);
        if (n > 0)
            std::memcpy(&value, at, n);
        at += n;
        left -= n;
        return value;
    }

    // Up to want bytes into out; answers how many there were.
    size_t Take(void* out, size_t want)
    {
        const size_t n = std::min(want, left);
        if (n > 0)
            std::memcpy(out, at, n);
        at += n;
        left -= n;
        return n;
    }
};

// The most draw records one input makes, and the largest mapped rooms.
constexpr size_t kMaxRecords = 64;
constexpr uint32_t kMaxVertexRoom = 4096;
constexpr uint32_t kMaxIndexRoom = 8192;
// Five 4-byte numbers and the drawable byte; this must match the reads in the record loop.
constexpr size_t kRecordBytes = 21;
} // namespace

void CanvasGeometryFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int CanvasGeometryFuzzOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    const uint8_t flags = in.Read<uint8_t>();
    uint32_t vertexCount = in.Read<uint16_t>();
    uint32_t indexCount = in.Read<uint16_t>();
    const uint32_t vertexRoom = std::min<uint32_t>(in.Read<uint16_t>(), kMaxVertexRoom);
    const uint32_t indexRoom = std::min<uint32_t>(in.Read<uint16_t>(), kMaxIndexRoom);
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Take leaves what it cannot fill untouched, so a matrix cut after 8 bytes replaces two floats
    // and keeps the identity's other fourteen.
    if ((flags & 32) != 0)
        in.Take(matrix.GetPtr(), sizeof(float) * 16);

    uint32_t channels = kVertexChannelMaskPosition;
    if (flags & 1)
        channels |= kVertexChannelMaskColor;
    if (flags & 2)
        channels |= kVertexChannelMaskTexCoord0;
    if (flags & 4)
        channels |= kVertexChannelMaskNormal;
    if (flags & 8)
        channels |= kVertexChannelMaskTangent;
    // Each vertex needs at least its position's twelve bytes from the input.
    vertexCount = std::min<uint32_t>(vertexCount, static_cast<uint32_t>(in.left / 12));
    SharedMeshData* mesh = TALVO_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    if (mesh == nullptr)
        return 0;
    mesh->m_VertexData.Resize(vertexCount, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    // The cut above counted positions only, so with more channels this can ask for more than is
    // left, and Take copies what there is.
    if (mesh->m_VertexData.GetDataPtr() != nullptr)
        in.Take(mesh->m_VertexData.GetDataPtr(), static_cast<size_t>(vertexCount) * mesh->m_VertexData.GetVertexSize());
    // With 7 bytes left at most 3 indices remain, so the read below always fills the whole index
    // buffer.
    indexCount = std::min<uint32_t>(indexCount, static_cast<uint32_t>(in.left / 2));
    mesh->m_IndexBuffer.resize_uninitialized(static_cast<size_t>(indexCount) * 2);
    in.Take(mesh->m_IndexBuffer.data(), mesh->m_IndexBuffer.size());

    // Only whole records count: 50 bytes left make 2 records, and the last 8 go unused.
    const size_t records = std::min(kMaxRecords, in.left / kRecordBytes);
    UI::CanvasBuildState* state = UI::CreateCanvasBuildState(static_cast<int32_t>(records));
    for (size_t i = 0; i < records; ++i)
    {
        UI::CanvasSubBatch& sub = state->subBatches[i];
        // One reference for each record, which the geometry step gives back; the creator's own is
        // the one left at the end.
        mesh->AddRef();
        sub.meshData = mesh;
        // The ranges are signed and not cut, so negative and oversized values reach the geometry
        // step.
        sub.firstVertex = in.Read<int32_t>();
        sub.vertexCount = in.Read<int32_t>();
        sub.firstIndexByte = in.Read<int32_t>();
        sub.indexCount = in.Read<int32_t>();
        sub.baseVertex = in.Read<int32_t>();
        sub.drawable = (in.Read<uint8_t>() & 1) != 0;
        sub.toCanvas = matrix;
    }
    std::vector<uint8_t> vertices(static_cast<size_t>(vertexRoom) * UI::kCanvasVertexStride);
    std::vector<uint16_t> indices(indexRoom);
    // Both sizes are in bytes, and a room of zero is passed as a null buffer of size zero.
    UI::WriteCanvasGeometry(state, vertexRoom > 0 ? vertices.data() : nullptr,
                            static_cast<int32_t>(vertices.size()), indexRoom > 0 ? indices.data() : nullptr,
                            static_cast<int32_t>(indices.size() * 2), (flags & 16) != 0);
    // The geometry step gave back every reference it was handed.
    if (mesh->GetRefCount() != 1)
        std::abort();
    mesh->Release(kMemVertexData);
    return 0;
}
