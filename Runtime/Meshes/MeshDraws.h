#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class Mesh;

// Drawing a mesh with the current pass's bindings: the render loops, command buffers,
// lights and GI draw meshes through these.

// Draws one sub-mesh of prepared buffers with the current pass's bindings: the sub-mesh
// index is clamped to the last one, and the triangle-list copy stands in for strips while a
// tessellation stage is bound and for quads otherwise (GetSubMeshDrawRange).
void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& bindings,
                     int32_t subMeshIndex);
// Prepares the mesh for the bindings' channels and draws the sub-mesh when it has indices.
void DrawMesh(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams = nullptr);
// With an explicit world matrix and the view of the camera rendering now (the device's
// view when none is); subMeshIndex -1 draws every sub-mesh. The device's view and world
// matrices are put back afterwards.
void DrawMeshWithMatrix(const VertexChannelBindings& bindings, Mesh& mesh, const Matrix4x4f& matrix,
                        int32_t subMeshIndex, int32_t transformType = 1);
// The mesh an instance ID names, or null; meshes are only looked up, never loaded, from
// here.
Mesh* FindMeshObject(int32_t instanceID);

// DrawMesh on every renderer of this program (the renderers that need the vertex data
// copied into the dynamic buffer are not among them).
void DrawMeshRaw(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex);
