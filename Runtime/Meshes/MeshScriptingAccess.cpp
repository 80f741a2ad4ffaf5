/*
 * Gives script code its native operations on a mesh: creating, clearing, recalculating, reading
 * and writing it. The vertex getters share one path, in which DescribeChannel picks the channel
 * and record format, a sink supplies storage and CopyChannels fills it. The setters test
 * readability and then hand pointer and count to the Mesh method that does the work. Refusals go
 * through CheckReadable, which picks its message by Access value. No state is kept between calls.
 */
#include "Runtime/Meshes/MeshScriptingAccess.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/BaseObject.h"

namespace MeshScripting
{
namespace
{
// Indexed directly by Access, so the order must follow the enum: kAccessUV is 3 and picks the
// fourth text. An enum value added without its text here would leave a null pointer in the last
// slot. Each text takes one %s, the mesh's name.
const char* const kRefusalFormats[kAccessCount] = {
    "Not allowed to access vertices on mesh '%s'",
    "Not allowed to access normals on mesh '%s'",
    "Not allowed to access tangents on mesh '%s'",
    "Not allowed to access uv on mesh '%s'",
    "Not allowed to access colors on mesh '%s'",
    "Not allowed to access triangles on mesh '%s'",
    "Not allowed to call RecalculateBounds() on mesh '%s'",
    "Not allowed to call RecalculateNormals() on mesh '%s'",
    "Not allowed to call SetTriangles() on mesh '%s'",
    "Not allowed to call GetIndices() on mesh '%s'",
};
} // namespace

// The value is used as an index without a range test, so it must be below kAccessCount.
const char* GetRefusalFormat(Access access)
{
    return kRefusalFormats[access];
}

bool CheckReadable(const Mesh& mesh, Access access)
{
    if (mesh.IsReadable())
        return true;
    ErrorString(FormatString(kRefusalFormats[access], mesh.GetName()));
    return false;
}

Mesh* CreateMesh()
{
    // The block is allocated under the same memory label that the constructor receives, and the
    // object is then built in place in it.
    void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
    Mesh* mesh = new (memory) Mesh(kMemBaseObject, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(mesh);
    mesh->Reset();
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return mesh;
}

// Readability is not tested here, so a mesh that refuses the getters and setters can still be
// cleared.
void Clear(Mesh& mesh, bool keepVertexLayout)
{
    mesh.Clear(keepVertexLayout);
}

// Accepted but does nothing; the mesh stays as it is and nothing is logged.
void Optimize(Mesh&) {}

void RecalculateBounds(Mesh& mesh)
{
    if (CheckReadable(mesh, kCallRecalculateBounds))
        mesh.RecalculateBoundsAndNotify();
}

void RecalculateNormals(Mesh& mesh)
{
    if (CheckReadable(mesh, kCallRecalculateNormals))
        mesh.RecalculateNormals();
}

namespace
{
struct ChannelRead
{
    Access access;
    int channel;
    ChannelFormat format;
};

// Pairs a script channel with its refusal, its vertex channel and the format its records are
// delivered in. Texture sets rely on both enums being consecutive: kChannelUV3 is 6 and kChannelUV
// is 4, so it maps to kVertexChannelTexCoord0 + 2. An unknown value is read as positions.
ChannelRead DescribeChannel(Channel channel)
{
    switch (channel)
    {
    case kChannelNormals: return {kAccessNormals, kVertexChannelNormal, {kVertexFormatFloat, 3}};
    case kChannelTangents: return {kAccessTangents, kVertexChannelTangent, {kVertexFormatFloat, 4}};
    case kChannelColors32: return {kAccessColors, kVertexChannelColor, {kVertexFormatColor, 4}};
    case kChannelUV:
    case kChannelUV2:
    case kChannelUV3:
    case kChannelUV4: return {kAccessUV, kVertexChannelTexCoord0 + (channel - kChannelUV), {kVertexFormatFloat, 2}};
    case kChannelVertices:
    default: return {kAccessVertices, kVertexChannelPosition, {kVertexFormatFloat, 3}};
    }
}

// The array arrives as an untyped pointer, so T must be the element type of the array passed as
// context, and its size must match the record format from DescribeChannel, such as Vector2f for
// two floats.
template <class T>
void* GrowArray(uint32_t count, bool, void* context)
{
    auto& out = *static_cast<dynamic_array<T>*>(context);
    out.resize(count);
    return out.data();
}

template <class T>
void ReadInto(const Mesh& mesh, Channel channel, dynamic_array<T>& out)
{
    out.clear();
    ReadChannel(mesh, channel, &GrowArray<T>, &out);
}
} // namespace

void ReadChannel(const Mesh& mesh, Channel channel, RecordSink sink, void* context, BlockCopy copyBlock)
{
    const ChannelRead read = DescribeChannel(channel);
    const VertexData& vd = mesh.GetVertexData();
    // Readability is tested first, so an unreadable mesh logs its refusal even when it lacks the
    // channel, while a readable mesh without the channel yields count 0 silently.
    const bool present = CheckReadable(mesh, read.access) && vd.HasChannel(read.channel);
    const uint32_t count = present ? vd.GetVertexCount() : 0;
    // A channel of the same format is copied whole (padded with zeros when it has fewer
    // components); a conversion that fails leaves its records as they were.
    const bool mustClear = present && vd.GetChannel(read.channel).format != read.format.format;
    // The sink is called even for count 0, which lets it set its storage to empty after a refusal
    // or for an absent channel.
    void* records = sink(count, mustClear, context);
    if (records == nullptr || count == 0)
        return;
    // Wraps the sink's memory as vertex data holding just this channel, so the general channel
    // copy can write packed records into it. The mask has the single bit of that channel set.
    VertexData view(records, count, static_cast<VertexChannel>(read.channel), read.format);
    CopyChannels(count, 1u << read.channel, vd, view, copyBlock);
}

void GetVertices(const Mesh& mesh, dynamic_array<Vector3f>& out)
{
    ReadInto(mesh, kChannelVertices, out);
}

void GetNormals(const Mesh& mesh, dynamic_array<Vector3f>& out)
{
    ReadInto(mesh, kChannelNormals, out);
}

void GetTangents(const Mesh& mesh, dynamic_array<Vector4f>& out)
{
    ReadInto(mesh, kChannelTangents, out);
}

void GetColors32(const Mesh& mesh, dynamic_array<ColorRGBA32>& out)
{
    ReadInto(mesh, kChannelColors32, out);
}

void GetUV(const Mesh& mesh, int uvIndex, dynamic_array<Vector2f>& out)
{
    out.clear();
    // Index 2 becomes kChannelUV3; an index outside 0 to 3 leaves the array empty.
    if (uvIndex >= 0 && uvIndex <= 3)
        ReadInto(mesh, static_cast<Channel>(kChannelUV + uvIndex), out);
    else
        CheckReadable(mesh, kAccessUV); // logs a refusal first, as for any other set
}

void GetIndices(const Mesh& mesh, uint32_t subMesh, dynamic_array<int32_t>& out)
{
    // Emptied before the check, so a refused call does not leave the caller's earlier indices
    // behind.
    out.clear();
    if (!CheckReadable(mesh, kCallGetIndices))
        return;
    // The mesh answers unsigned indices, so they pass through a temporary array and are converted
    // to signed ones on assignment.
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetIndices(indices, subMesh);
    out.assign(indices.begin(), indices.end());
}

void SetVertices(Mesh& mesh, const Vector3f* positions, uint32_t count)
{
    // A null pointer forces the count to 0, whatever count the caller gave.
    if (CheckReadable(mesh, kAccessVertices))
        mesh.SetVertices(positions, positions != nullptr ? count : 0);
}

void SetNormals(Mesh& mesh, const Vector3f* normals, uint32_t count)
{
    if (CheckReadable(mesh, kAccessNormals))
        mesh.SetNormals(normals, count);
}

void SetTangents(Mesh& mesh, const Vector4f* tangents, uint32_t count)
{
    if (CheckReadable(mesh, kAccessTangents))
        mesh.SetTangents(tangents, count);
}

void SetColors(Mesh& mesh, const ColorRGBAf* colors, uint32_t count)
{
    if (CheckReadable(mesh, kAccessColors))
        mesh.SetColors(colors, count);
}

void SetColors32(Mesh& mesh, const ColorRGBA32* colors, uint32_t count)
{
    if (CheckReadable(mesh, kAccessColors))
        mesh.SetColors32(colors, count);
}

void SetUV(Mesh& mesh, const Vector2f* values, uint32_t count)
{
    if (CheckReadable(mesh, kAccessUV))
        mesh.SetUVs(0, values, values != nullptr ? count : 0);
}

void SetUVs(Mesh& mesh, const void* values, int uvIndex, int dimension, uint32_t count)
{
    // Tested before readability, which is what keeps a wrong dimension silent even on an
    // unreadable mesh.
    if (dimension < 2 || dimension > 4)
        return;
    if (!CheckReadable(mesh, kAccessUV))
        return;
    // Without values the caller's dimension and count are ignored, and a typed null pointer goes
    // through with dimension 2 and count 0.
    if (values == nullptr)
        mesh.SetUVs(uvIndex, static_cast<const float*>(nullptr), 2, 0);
    else
        mesh.SetUVs(uvIndex, static_cast<const float*>(values), dimension, count);
}

void SetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count)
{
    if (!CheckReadable(mesh, kAccessTriangles))
        return;
    // The count is set first so that sub-mesh 0 is there to receive the triangles. An unreadable
    // mesh has already returned and keeps its sub-meshes.
    mesh.SetSubMeshCount(1, true);
    // The signed indices are reinterpreted, not checked, here: -1 reaches the mesh as 4294967295.
    mesh.SetTriangles(reinterpret_cast<const uint32_t*>(triangles), triangles != nullptr ? count : 0, 0,
                      kPrimitiveTriangles);
}

// Unlike the overload above, this leaves the number of sub-meshes alone and logs the
// SetTriangles() refusal.
void SetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count, uint32_t subMesh)
{
    if (!CheckReadable(mesh, kCallSetTriangles))
        return;
    mesh.SetTriangles(reinterpret_cast<const uint32_t*>(triangles), triangles != nullptr ? count : 0, subMesh,
                      kPrimitiveTriangles);
}
} // namespace MeshScripting
