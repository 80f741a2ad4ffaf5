#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class IndexBuffer;
class Mesh;

// A mesh's buffers prepared for one draw: its index buffer, vertex streams and the
// declaration for the channels asked for.
struct MeshBuffers
{
    static constexpr int32_t kMaxStreams = 4;

    IndexBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[kMaxStreams] = {};
    int32_t streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    // Set when a mesh, its additional streams and the default streams together needed
    // more streams than the record holds.
    bool streamsDropped = false;
};

// A sub-mesh's draw range, and where its triangle-list copy is (strip and quad sub-meshes
// keep one behind the mesh's indices).
struct MeshSubsetDrawRange
{
    DrawBuffersRange range;
    int32_t triangleListFirstIndexByte;
    int32_t triangleListIndexCount;
};

// What the mesh draws need of the mesh code and the cameras, installed by the player's
// composition root. A missing entry draws nothing (the camera entry: the view stays).
struct MeshDrawServices
{
    // Fills the buffers for the channel mask (an additional-streams mesh adds its streams).
    bool (*prepareBuffers)(Mesh& mesh, MeshBuffers& buffers, uint32_t channelMask, Mesh* additionalStreams) = nullptr;
    int32_t (*getSubMeshCount)(const Mesh& mesh) = nullptr;
    MeshSubsetDrawRange (*getSubMeshRange)(const Mesh& mesh, int32_t subMeshIndex) = nullptr;
    // The current camera's world-to-camera matrix; false when no camera is current.
    bool (*getCurrentCameraView)(Matrix4x4f& view) = nullptr;
};
void SetMeshDrawServices(const MeshDrawServices& services);
const MeshDrawServices& GetMeshDrawServices();

// The draw range of a sub-mesh (clamped to the last one) with the triangle-list copy in
// place of strips while a tessellation stage is bound, and of quads otherwise.
bool GetSubMeshDrawRange(const Mesh& mesh, int32_t subMeshIndex, bool tessellating, DrawBuffersRange& range);

// Draws one sub-mesh of prepared buffers with the current pass's bindings.
void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& bindings,
                     int32_t subMeshIndex);
// Prepares the mesh for the bindings' channels and draws the sub-mesh when it has indices.
void DrawMesh(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams = nullptr);
// With an explicit world matrix and the current camera's view; subMeshIndex -1 draws every
// sub-mesh. The device's view and world matrices are put back afterwards.
void DrawMeshWithMatrix(const VertexChannelBindings& bindings, Mesh& mesh, const Matrix4x4f& matrix,
                        int32_t subMeshIndex, int32_t transformType = 1);
// The mesh (class 43) an instance ID names, or null; meshes are only looked up, never
// loaded, from here.
Mesh* FindMeshObject(int32_t instanceID);

// DrawMesh on every renderer of this program (the renderers that need the vertex data
// copied into the dynamic buffer are not among them).
void DrawMeshRaw(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex);
