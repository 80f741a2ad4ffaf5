#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/VertexData.h"

class Mesh;

// What each managed Mesh member does on the native side once the binding has unwrapped
// its arguments into pointers and counts. Members that touch the data first check that
// the mesh is readable; a refusal logs its message (an error naming the mesh, no
// context object), makes getters answer empty arrays and changes nothing.
namespace MeshScripting
{
enum Access : int32_t
{
    kAccessVertices,
    kAccessNormals,
    kAccessTangents,
    kAccessUV,
    kAccessColors,
    kAccessTriangles,
    kCallRecalculateBounds,
    kCallRecalculateNormals,
    kCallSetTriangles,
    kCallGetIndices,
    kAccessCount,
};

// The refusal format of an access ("...on mesh '%s'").
const char* GetRefusalFormat(Access access);
// True when the mesh is readable; otherwise logs the access's refusal.
bool CheckReadable(const Mesh& mesh, Access access);

// A mesh made by script code: run-time instance ID, reset and awoken as made from code.
// The binding attaches the managed wrapper.
Mesh* CreateMesh();

void Clear(Mesh& mesh, bool keepVertexLayout);
void Optimize(Mesh& mesh);
void RecalculateBounds(Mesh& mesh);
void RecalculateNormals(Mesh& mesh);

// The vertex channels the getters answer, one record per vertex: Vector3 positions and
// normals, Vector4 tangents, Color32 colours, Vector2 texture coordinates of sets 0 to 3.
enum Channel : int32_t
{
    kChannelVertices,
    kChannelNormals,
    kChannelTangents,
    kChannelColors32,
    kChannelUV,
    kChannelUV2,
    kChannelUV3,
    kChannelUV4,
};
// Storage for `count` records (count may be 0); `mustClear` when the copy may leave
// bytes of it unwritten. Null stores nothing.
using RecordSink = void* (*)(uint32_t count, bool mustClear, void* context);
// The getters' one copy: the channel's records go straight into what the sink answers
// (count 0 when the channel is absent or access is refused); copyBlock, when given, copies
// a channel stored packed (a copy suited to the sink's storage).
void ReadChannel(const Mesh& mesh, Channel channel, RecordSink sink, void* context, BlockCopy copyBlock = nullptr);

// Getters: one element per vertex, empty when the channel is absent or access refused.
void GetVertices(const Mesh& mesh, dynamic_array<Vector3f>& out);
void GetNormals(const Mesh& mesh, dynamic_array<Vector3f>& out);
void GetTangents(const Mesh& mesh, dynamic_array<Vector4f>& out);
void GetColors32(const Mesh& mesh, dynamic_array<ColorRGBA32>& out);
// uvIndex 0 for uv, 1 for uv2.
void GetUV(const Mesh& mesh, int uvIndex, dynamic_array<Vector2f>& out);
void GetIndices(const Mesh& mesh, uint32_t subMesh, dynamic_array<int32_t>& out);

// Setters: a null array passes count 0.
void SetVertices(Mesh& mesh, const Vector3f* positions, uint32_t count);
void SetNormals(Mesh& mesh, const Vector3f* normals, uint32_t count);
void SetTangents(Mesh& mesh, const Vector4f* tangents, uint32_t count);
void SetColors(Mesh& mesh, const ColorRGBAf* colors, uint32_t count);
void SetColors32(Mesh& mesh, const ColorRGBA32* colors, uint32_t count);
// set_uv: set 0, dimension 2; a null array removes the set.
void SetUV(Mesh& mesh, const Vector2f* values, uint32_t count);
// SetUVsInternal: dimensions 2, 3 and 4 only; any other does nothing and logs nothing.
void SetUVs(Mesh& mesh, const void* values, int uvIndex, int dimension, uint32_t count);
// set_triangles: one sub-mesh holding the triangles (the count drops to one even when
// the triangles are refused).
void SetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count);
// SetTrianglesInternal: the triangles of one sub-mesh.
void SetTriangles(Mesh& mesh, const int32_t* triangles, uint32_t count, uint32_t subMesh);
} // namespace MeshScripting
