#pragma once

// The script bindings of meshes: every vertex-data access checks readability (a refusal
// logs an error naming the mesh, raises nothing, and leaves getters empty), channels are
// copied between the mesh's vertex data and new managed arrays, and lists arrive as their
// items and count, never read past their array.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

void Mesh_CUSTOM_Internal_Create(ScriptingObjectRef self);
void Mesh_CUSTOM_Clear(ScriptingObjectRef self, int32_t keepVertexLayout);
void Mesh_CUSTOM_Optimize(ScriptingObjectRef self);
void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectRef self);
void Mesh_CUSTOM_RecalculateNormals(ScriptingObjectRef self);

ScriptingArrayRef Mesh_CUSTOM_get_vertices(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_get_normals(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_get_tangents(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_get_colors32(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_get_uv(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_get_uv2(ScriptingObjectRef self);
ScriptingArrayRef Mesh_CUSTOM_GetIndices(ScriptingObjectRef self, int32_t subMesh);

void Mesh_CUSTOM_set_vertices(ScriptingObjectRef self, ScriptingArrayRef vertices);
void Mesh_CUSTOM_SetVerticesInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void Mesh_CUSTOM_SetNormalsInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void Mesh_CUSTOM_SetTangentsInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void Mesh_CUSTOM_set_colors(ScriptingObjectRef self, ScriptingArrayRef colors);
void Mesh_CUSTOM_SetColors32Internal(ScriptingObjectRef self, ScriptingObjectRef list);
void Mesh_CUSTOM_set_uv(ScriptingObjectRef self, ScriptingArrayRef uvs);
void Mesh_CUSTOM_SetUVsInternal(ScriptingObjectRef self, ScriptingArrayRef values, int32_t channel, int32_t dimension,
                                int32_t arraySize);
void Mesh_CUSTOM_set_triangles(ScriptingObjectRef self, ScriptingArrayRef triangles);
void Mesh_CUSTOM_SetTrianglesInternal(ScriptingObjectRef self, ScriptingObjectRef list, int32_t subMesh);
ScriptingArrayRef Mesh_CUSTOM_ExtractListData(ScriptingObjectRef list);

// The mesh filter takes the mesh's instance ID (0 for null).
void MeshFilter_CUSTOM_set_sharedMesh(ScriptingObjectRef self, ScriptingObjectRef mesh);
