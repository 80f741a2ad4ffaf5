// A mesh's 16-bit indices and its sub-meshes: each sub-mesh owns one range of the
// index buffer, and SetIndices keeps the ranges back to back in sub-mesh order.
#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrip.h"

namespace
{
// Copies bytes because the caller's array is untyped and need not be aligned. A 32-bit value keeps
// only its low 16 bits, so 65536 would come out as 0; SetIndices therefore checks every index with
// FullIndexAt before it stores any through here.
uint16_t IndexAt(const void* indices, uint32_t i, bool sixteenBit)
{
    if (sixteenBit)
    {
        uint16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(indices) + size_t(i) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(indices) + size_t(i) * 4, 4);
    return static_cast<uint16_t>(v);
}

// Reads the value uncut for the range check: in a mesh of 100 vertices 65537 is refused, while
// IndexAt would turn it into 1 and let it pass.
uint32_t FullIndexAt(const void* indices, uint32_t i, bool sixteenBit)
{
    if (sixteenBit)
        return IndexAt(indices, i, true);
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(indices) + size_t(i) * 4, 4);
    return v;
}
} // namespace

// Answers null unless the whole range fits the buffer, so a caller with a pointer may read
// indexCount entries. A range that starts at the buffer's end gives null too. The pointer leads
// into the index buffer itself, so it must not be kept across a call that resizes that buffer.
const uint16_t* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    const SharedMeshData& data = *m_SharedMeshData;
    if (subMesh >= data.m_SubMeshes.size() || data.m_IndexBuffer.empty())
        return nullptr;
    const SubMesh& range = data.m_SubMeshes[subMesh];
    if (range.firstByte >= data.m_IndexBuffer.size() || !range.LiesInside(data.m_IndexBuffer.size()))
        return nullptr;
    return reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + range.firstByte);
}

// Looks at the whole buffer, whichever sub-mesh an index belongs to. SetVertices asks before
// shrinking: for a new count of 10, index 9 is still fine and index 10 answers true.
bool Mesh::IndexBufferHasIndexAtLeast(uint32_t limit) const
{
    const dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffer.data());
    const size_t count = buffer.size() / 2;
    for (size_t i = 0; i < count; ++i)
    {
        if (indices[i] >= limit)
            return true;
    }
    return false;
}

// All checks come before the first change, so a refused call leaves the buffer and the ranges as
// they were. A count of 0 is valid, even with null indices, and empties the sub-mesh.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options)
{
    // Must come before the reference below is taken, since unsharing may put another object behind
    // m_SharedMeshData.
    UnshareMeshData();
    SharedMeshData& data = *m_SharedMeshData;
    const bool sixteenBit = (options & kMeshIndicesAre16Bit) != 0;
    if (indices == nullptr && count != 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= data.m_SubMeshes.size())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    // With no vertices every index is out of bounds, so vertices have to be set before triangles.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (FullIndexAt(indices, i, sixteenBit) >= vertexCount)
        {
            ErrorStringObject(FormatString("Failed setting triangles. Some indices are referencing out of bounds "
                                           "vertices. IndexCount: %d, VertexCount: %d",
                                           static_cast<int>(count), static_cast<int>(vertexCount))
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
    }

    dynamic_array<uint8_t>& buffer = data.m_IndexBuffer;
    SubMesh& target = data.m_SubMeshes[subMesh];
    // A range that does not fit the buffer (damaged data) is taken as what of it fits.
    const uint32_t firstByte = std::min<uint32_t>(target.firstByte & ~1u, static_cast<uint32_t>(buffer.size()));
    // The count is cut to what the buffer holds: in a buffer of 12 bytes, a range at byte 8 that
    // claims 5 indices counts as (12 - 8) / 2 = 2. Without this the insert or erase below could
    // run past the end.
    const uint32_t oldCount =
        std::min<uint32_t>(target.indexCount, static_cast<uint32_t>((buffer.size() - firstByte) / 2));
    const size_t oldEnd = size_t(firstByte) + size_t(oldCount) * 2;
    // Room is added or taken inside this sub-mesh's own range, so the indices of later sub-meshes
    // move as a block and keep their values. Going from 3 to 6 indices inserts 6 bytes at the old
    // end; going from 6 to 3 erases the first 6 bytes. Which old values survive does not matter,
    // as the whole range is rewritten below.
    if (count > oldCount)
        buffer.insert(buffer.begin() + oldEnd, size_t(count - oldCount) * 2, uint8_t(0));
    else if (count < oldCount)
        buffer.erase(buffer.begin() + firstByte, buffer.begin() + firstByte + size_t(oldCount - count) * 2);
    target.firstByte = firstByte;
    target.indexCount = count;
    target.topology = topology;
    // Each start follows from the sub-mesh before it, so this runs upwards and after the target
    // has its new count. If the first of two sub-meshes grows from 6 to 9 indices, the second
    // moves from byte 12 to byte 18.
    for (size_t j = subMesh + 1; j < data.m_SubMeshes.size(); ++j)
        data.m_SubMeshes[j].firstByte = data.m_SubMeshes[j - 1].firstByte + data.m_SubMeshes[j - 1].indexCount * 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t index = IndexAt(indices, i, sixteenBit);
        std::memcpy(buffer.data() + firstByte + size_t(i) * 2, &index, 2);
    }

    // Both calls read the indices back through GetSubMeshIndexData, so the range and the buffer
    // must be complete by now.
    UpdateSubMeshVertexRange(subMesh);
    RecalculateSubMeshBounds(subMesh);
    SendBoundsChanged();
    if ((options & kMeshIndicesMarkCollisionDirty) != 0)
        m_CollisionMesh.MarkDirty();
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetTriangles(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology)
{
    // The 16-bit option is left out because the input is uint32_t.
    return SetIndices(indices, count, subMesh, topology, kMeshIndicesMarkCollisionDirty);
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    SharedMeshData& data = *m_SharedMeshData;
    const uint32_t current = GetSubMeshCount();
    if (count == 0)
    {
        data.m_IndexBuffer.clear();
        data.m_SubMeshes.clear();
    }
    else if (count < current)
    {
        // Ranges lie back to back, so everything from the first dropped sub-mesh onwards can go:
        // with starts at 0, 12 and 30, a count of 1 keeps 12 bytes. The minimum stops a start
        // beyond the end from making the resize grow the buffer.
        const size_t cut = std::min<size_t>(data.m_SubMeshes[count].firstByte, data.m_IndexBuffer.size());
        data.m_IndexBuffer.resize(cut);
        data.m_SubMeshes.resize(count);
    }
    else if (count > current)
    {
        for (uint32_t i = current; i < count; ++i)
        {
            SubMesh& added = data.m_SubMeshes.push_back();
            // Starting at the buffer's end keeps the ranges in order, and a later SetIndices
            // inserts its indices there.
            added.firstByte = static_cast<uint32_t>(data.m_IndexBuffer.size());
        }
        if (recalculateBounds)
            RecalculateBoundsAndNotify();
    }
}

void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    UnshareMeshData();
    SubMesh& target = m_SharedMeshData->m_SubMeshes[subMesh];
    const uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (target.indexCount == 0 || indices == nullptr)
    {
        target.firstVertex = 0;
        target.vertexCount = 0;
        return;
    }
    // The starting values are the extremes of a 16-bit index, so the first index replaces both.
    // Indices 4, 9 and 6 give firstVertex 4 and vertexCount 9 - 4 + 1 = 6; vertices in between
    // count even when no index names them.
    uint32_t min = 65535;
    uint32_t max = 0;
    for (uint32_t i = 0; i < target.indexCount; ++i)
    {
        min = std::min<uint32_t>(min, indices[i]);
        max = std::max<uint32_t>(max, indices[i]);
    }
    target.firstVertex = min;
    target.vertexCount = max - min + 1;
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    SubMesh& target = m_SharedMeshData->m_SubMeshes[subMesh];
    const uint16_t* indices = GetSubMeshIndexData(subMesh);
    // Declared before the iterator and kept until the end, because the positions may point into
    // it.
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    const StrideIterator<Vector3f> positions = AccessPositions(scratch);
    const uint32_t vertexCount = GetVertexCount();
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f min(inf, inf, inf);
    Vector3f max(-inf, -inf, -inf);
    bool any = false;
    if (indices != nullptr && positions.GetPointer() != nullptr)
    {
        for (uint32_t i = 0; i < target.indexCount; ++i)
        {
            // Skips indices beyond the vertices, which would read outside the position data.
            if (indices[i] >= vertexCount)
                continue;
            min = Min(min, positions[indices[i]]);
            max = Max(max, positions[indices[i]]);
            any = true;
        }
    }
    // The box is stored as centre and half size: corners (0, 0, 0) and (2, 4, 0) give (1, 2, 0)
    // for both. When no vertex was used, the default box keeps the infinities out.
    target.localAABB = any ? AABB((min + max) * 0.5f, (max - min) * 0.5f) : AABB();
}

void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (indices == nullptr)
        return;
    const uint32_t count = GetSubMesh(subMesh).indexCount;
    out.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = indices[i];
}

// Appends to out without clearing it, unlike GetIndices; GetAllTriangles relies on this to gather
// all sub-meshes in one list.
void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& range = GetSubMesh(subMesh);
    if (range.topology != kPrimitiveTriangles && range.topology != kPrimitiveTriangleStrip &&
        range.topology != kPrimitiveQuads)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    const uint16_t* indices = GetSubMeshIndexData(subMesh);
    if (indices == nullptr)
        return;
    const uint32_t count = range.indexCount;
    switch (range.topology)
    {
    case kPrimitiveTriangles:
    {
        const size_t start = out.size();
        out.resize_uninitialized(start + count);
        for (uint32_t i = 0; i < count; ++i)
            out[start + i] = indices[i];
        break;
    }
    case kPrimitiveTriangleStrip:
        AppendStripAsTriangles(indices, static_cast<int>(count), out);
        break;
    case kPrimitiveQuads:
    {
        // Quad 0 1 2 3 becomes triangles 0 1 2 and 0 2 3, which keep its winding. Leftover indices
        // are dropped: 10 indices make 2 quads and 12 values.
        const uint32_t quads = count / 4;
        const size_t start = out.size();
        out.resize_uninitialized(start + size_t(quads) * 6);
        uint32_t* dst = out.data() + start;
        for (uint32_t q = 0; q < quads; ++q)
        {
            const uint16_t* quad = indices + q * 4;
            *dst++ = quad[0];
            *dst++ = quad[1];
            *dst++ = quad[2];
            *dst++ = quad[0];
            *dst++ = quad[2];
            *dst++ = quad[3];
        }
        break;
    }
    }
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        GetTriangles(out, s);
}

SubMeshDrawRange Mesh::GetSubMeshForDrawing(uint32_t subMesh, bool convertStrips) const
{
    const SubMesh& source = GetSubMesh(subMesh);
    SubMeshDrawRange range{source.topology,    source.firstByte,   source.indexCount, source.baseVertex,
                           source.firstVertex, source.vertexCount, source.reserved};
    // Only one topology is replaced per call: with convertStrips quads stay quads, and without it
    // strips stay strips.
    const bool useTriangleList =
        convertStrips ? source.topology == kPrimitiveTriangleStrip : source.topology == kPrimitiveQuads;
    if (useTriangleList)
    {
        range.topology = kPrimitiveTriangles;
        // Only the topology and the index range change; the base vertex and vertex range remain
        // those of the source. The list is not built here, its stored range is just read.
        range.firstByte = source.triangleListFirstByte;
        range.indexCount = source.triangleListIndexCount;
    }
    return range;
}
