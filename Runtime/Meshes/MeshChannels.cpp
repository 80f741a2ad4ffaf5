// Setting whole channels of a mesh, as scripts do, and recalculating normals. Only
// SetVertices changes the vertex count; every other setter takes one value per vertex.
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace
{
void LogChannelOutOfBounds(const char* name)
{
    ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                             "Mesh.vertices array.",
                             name));
}

// Names of the texture-coordinate sets in messages.
const char* const kUVNames[4] = {"uv", "uv2", "uv3", "uv4"};

// Copies count elements of size bytes into the channel: in one block when the channel is
// packed alone (its stride is the element), else vertex by vertex.
void FillChannel(const VertexData& vd, int channel, const void* values, size_t size, uint32_t count)
{
    uint8_t* dst = vd.GetDataPtr() + vd.GetChannelOffset(channel);
    const uint32_t stride = vd.GetChannelStride(channel);
    const uint8_t* src = static_cast<const uint8_t*>(values);
    if (count == 0)
        return;
    if (stride == size)
    {
        std::memcpy(dst, src, size * count);
        return;
    }
    for (uint32_t v = 0; v < count; ++v, dst += stride, src += size)
        std::memcpy(dst, src, size);
}
} // namespace

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    UnshareMeshData();
    if (count > kMeshMaxVertexCount)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    if (positions == nullptr)
        count = 0;
    const uint32_t oldCount = GetVertexCount();
    if (count < oldCount && IndexBufferHasIndexAtLeast(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          GetInstanceID());
        return;
    }
    if (count != oldCount)
    {
        const uint32_t channels = GetAvailableChannels();
        ResizeVertices(count, channels | kVertexChannelMaskPosition);
        const uint32_t others = channels & ~kVertexChannelMaskPosition;
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedMeshData->m_VertexData.InitChannels(oldCount, count - oldCount, others);
    }
    EnsureChannelFormat(kVertexChannelPosition, kVertexFormatFloat, 3);
    if (count != 0)
        FillChannel(GetVertexData(), kVertexChannelPosition, positions, sizeof(Vector3f), count);
    SetChannelsDirty(kVertexChannelMaskPosition, false);
    if (count != oldCount)
        RecalculateBoundsAndNotify();
}

// One value per vertex into the channel in the given format, or the channel removed for
// no values. A wrong count is refused with its message and changes nothing.
void Mesh::SetWholeChannel(int channel, const void* values, uint32_t count, ChannelFormat format, const char* name)
{
    UnshareMeshData();
    if (values == nullptr || count == 0)
    {
        RemoveChannel(channel);
    }
    else
    {
        if (count != GetVertexCount())
        {
            LogChannelOutOfBounds(name);
            return;
        }
        EnsureChannelFormat(channel, format.format, format.dimension);
        FillChannel(GetVertexData(), channel, values, size_t(GetVertexFormatSize(format.format)) * format.dimension,
                    count);
    }
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetWholeChannel(kVertexChannelNormal, normals, count, ChannelFormat{kVertexFormatFloat, 3}, "normals");
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetWholeChannel(kVertexChannelTangent, tangents, count, ChannelFormat{kVertexFormatFloat, 4}, "tangents");
}

void Mesh::SetUVs(int uvIndex, const float* values, int dimension, uint32_t count)
{
    // A negative set would address the position, normal or colour channel: refused like
    // a set above 3.
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    SetWholeChannel(kVertexChannelTexCoord0 + uvIndex, values, count,
                    ChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)}, kUVNames[uvIndex]);
}

void Mesh::SetUVs(int uvIndex, const Vector2f* values, uint32_t count)
{
    SetUVs(uvIndex, values != nullptr ? &values->x : nullptr, 2, count);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    SetWholeChannel(kVertexChannelColor, colors, count, ChannelFormat{kVertexFormatFloat, 4}, "colors");
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    SetWholeChannel(kVertexChannelColor, colors, count, ChannelFormat{kVertexFormatColor, 4}, "colors");
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        ResizeVertices(vertexCount, GetAvailableChannels() | kVertexChannelMaskPosition | kVertexChannelMaskNormal);
        EnsureChannelFormat(kVertexChannelNormal, kVertexFormatFloat, 3);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        dynamic_array<Vector3f> scratch(kMemTempAlloc);
        const StrideIterator<Vector3f> positions = AccessPositions(scratch);
        CalculateNormals(positions, triangles.data(), vertexCount, static_cast<uint32_t>(triangles.size() / 3),
                         GetVertexData().MakeStrideIterator<Vector3f>(kVertexChannelNormal));
    }
    SetChannelsDirty(kVertexChannelMaskNormal, false);
}
