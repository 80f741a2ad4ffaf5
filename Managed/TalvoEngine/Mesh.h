#pragma once

// Meshes built from scripts (vertex streams, texture coordinates, colours, triangles)
// and the filter that tells a renderer which mesh to draw. A list is handed to the engine
// as the list object: the engine reads its item array and its count.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
class Mesh final : public Object
{
    AOT_CLASS(Mesh, Object)
    // Bound to a new empty mesh.
    Mesh() { Internal_Create(this); }

    static void Internal_Create(Mesh* self);

    // Removes all vertex data and sub-meshes.
    void Clear() { Clear(true); }
    void Clear(bool keepVertexLayout);

    aot::Array<Vector3>* get_vertices();
    void set_vertices(aot::Array<Vector3>* value);
    void SetVertices(System::Collections::Generic::List<Vector3>* inVertices) { SetVerticesInternal(inVertices); }
    aot::Array<Vector3>* get_normals();
    void SetNormals(System::Collections::Generic::List<Vector3>* inNormals) { SetNormalsInternal(inNormals); }
    aot::Array<Vector4>* get_tangents();
    void SetTangents(System::Collections::Generic::List<Vector4>* inTangents) { SetTangentsInternal(inTangents); }
    aot::Array<Vector2>* get_uv();
    void set_uv(aot::Array<Vector2>* value);
    aot::Array<Vector2>* get_uv2();
    // Two components per element, as many elements as the list holds (its item array may
    // be longer). A null list raises System.NullReferenceException before the engine is asked.
    void SetUVs(int32_t channel, System::Collections::Generic::List<Vector2>* uvs);
    void set_colors(aot::Array<Color>* value);
    aot::Array<Color32>* get_colors32();
    void SetColors(System::Collections::Generic::List<Color32>* inColors) { SetColors32Internal(inColors); }
    void set_triangles(aot::Array<int32_t>* value);
    void SetTriangles(System::Collections::Generic::List<int32_t>* triangles, int32_t submesh)
    {
        SetTrianglesInternal(triangles, submesh);
    }
    aot::Array<int32_t>* GetIndices(int32_t submesh);

    void RecalculateBounds();
    void RecalculateNormals();
    void Optimize();

    // The list's item array; null for a null list.
    static System::Array* ExtractListData(System::Object* list);

private:
    void SetVerticesInternal(System::Object* vertices);
    void SetNormalsInternal(System::Object* normals);
    void SetTangentsInternal(System::Object* tangents);
    void SetColors32Internal(System::Object* colors);
    void SetTrianglesInternal(System::Object* triangles, int32_t submesh);
    void SetUVsInternal(System::Array* uvs, int32_t channel, int32_t dimension, int32_t arraySize);
};

class MeshFilter final : public Component
{
    AOT_CLASS(MeshFilter, Component)
    MeshFilter() {}

    // Null leaves the filter without a mesh.
    void set_sharedMesh(Mesh* value);
};
} // namespace TalvoEngine
