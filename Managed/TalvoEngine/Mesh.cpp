/*
 * Carries mesh data between scripts and the engine, which does the work behind each internal call.
 * Arrays pass through typed calls, while lists come from the header's typed wrappers and continue
 * as plain objects into the Internal methods. Texture coordinates set from a list take a longer
 * path: the count is read, the item array is extracted, and both go to the engine together with
 * the component count. The tables at the end register the public wrappers and leave out the
 * Internal methods behind them.
 */
#include "Managed/TalvoEngine/Mesh.h"

namespace TalvoEngine
{
using System::Collections::Generic::List;

// ---- Mesh -------------------------------------------------------------------------------------

void Mesh::Internal_Create(Mesh* self)
{
    // Runs from the constructor, with the object being built as self, so a Mesh made in C++ is
    // bound before any other method can be called on it.
    AOT_ICALL(void (*)(Mesh*), "TalvoEngine.Mesh::Internal_Create(TalvoEngine.Mesh)")(self);
}

// The overload without arguments comes here with true, so the vertex layout is dropped only when a
// caller passes false.
void Mesh::Clear(bool keepVertexLayout)
{
    AOT_ICALL(void (*)(Mesh*, icall::Bool), "TalvoEngine.Mesh::Clear(System.Boolean)")
    (this, icall::ToNative(keepVertexLayout));
}

aot::Array<Vector3>* Mesh::get_vertices()
{
    return AOT_ICALL(aot::Array<Vector3> * (*)(Mesh*), "TalvoEngine.Mesh::get_vertices()")(this);
}

void Mesh::set_vertices(aot::Array<Vector3>* value)
{
    AOT_ICALL(void (*)(Mesh*, aot::Array<Vector3>*), "TalvoEngine.Mesh::set_vertices(TalvoEngine.Vector3[])")
    (this, value);
}

// The parameter is untyped, so the element type is guaranteed only by SetVertices, which accepts
// nothing but a list of Vector3. Keep calls behind that wrapper; the normals, tangents, colours
// and triangles follow the same pattern. Unlike SetUVs, none of them checks the list for null on
// this side.
void Mesh::SetVerticesInternal(System::Object* vertices)
{
    AOT_ICALL(void (*)(Mesh*, System::Object*), "TalvoEngine.Mesh::SetVerticesInternal(System.Object)")(this, vertices);
}

aot::Array<Vector3>* Mesh::get_normals()
{
    return AOT_ICALL(aot::Array<Vector3> * (*)(Mesh*), "TalvoEngine.Mesh::get_normals()")(this);
}

void Mesh::SetNormalsInternal(System::Object* normals)
{
    AOT_ICALL(void (*)(Mesh*, System::Object*), "TalvoEngine.Mesh::SetNormalsInternal(System.Object)")(this, normals);
}

aot::Array<Vector4>* Mesh::get_tangents()
{
    return AOT_ICALL(aot::Array<Vector4> * (*)(Mesh*), "TalvoEngine.Mesh::get_tangents()")(this);
}

void Mesh::SetTangentsInternal(System::Object* tangents)
{
    AOT_ICALL(void (*)(Mesh*, System::Object*), "TalvoEngine.Mesh::SetTangentsInternal(System.Object)")(this, tangents);
}

aot::Array<Vector2>* Mesh::get_uv()
{
    return AOT_ICALL(aot::Array<Vector2> * (*)(Mesh*), "TalvoEngine.Mesh::get_uv()")(this);
}

void Mesh::set_uv(aot::Array<Vector2>* value)
{
    AOT_ICALL(void (*)(Mesh*, aot::Array<Vector2>*), "TalvoEngine.Mesh::set_uv(TalvoEngine.Vector2[])")(this, value);
}

aot::Array<Vector2>* Mesh::get_uv2()
{
    return AOT_ICALL(aot::Array<Vector2> * (*)(Mesh*), "TalvoEngine.Mesh::get_uv2()")(this);
}

// Static in the managed API, so the call takes no mesh: the list is its only argument.
System::Array* Mesh::ExtractListData(System::Object* list)
{
    return AOT_ICALL(System::Array * (*)(System::Object*), "TalvoEngine.Mesh::ExtractListData(System.Object)")(list);
}

void Mesh::SetUVs(int32_t channel, List<Vector2>* uvs)
{
    // The count comes from the list itself, so a missing list is refused before the
    // engine is asked for its items.
    int32_t count = aot::Checked(uvs)->get_Count();
    // The array arrives without its element type, so the 2 tells the engine that each element has
    // two components. The count must be the list's and not the array's length: a list of 5 items
    // in an array of 8 passes 5, and the 3 spare slots stay out of the mesh. The channel is passed
    // on unchecked.
    SetUVsInternal(ExtractListData(uvs), channel, 2, count);
}

// dimension counts the components of one element and arraySize counts elements, not floats: five
// Vector2 values are 2 and 5. Both are plain int32_t, so swapping them would still compile.
void Mesh::SetUVsInternal(System::Array* uvs, int32_t channel, int32_t dimension, int32_t arraySize)
{
    using Set = void (*)(Mesh*, System::Array*, int32_t, int32_t, int32_t);
    AOT_ICALL(Set, "TalvoEngine.Mesh::SetUVsInternal(System.Array,System.Int32,System.Int32,System.Int32)")
    (this, uvs, channel, dimension, arraySize);
}

// The array form takes Color elements, while the list form, SetColors, takes Color32. The two use
// different engine calls and their data cannot be interchanged.
void Mesh::set_colors(aot::Array<Color>* value)
{
    AOT_ICALL(void (*)(Mesh*, aot::Array<Color>*), "TalvoEngine.Mesh::set_colors(TalvoEngine.Color[])")(this, value);
}

aot::Array<Color32>* Mesh::get_colors32()
{
    return AOT_ICALL(aot::Array<Color32> * (*)(Mesh*), "TalvoEngine.Mesh::get_colors32()")(this);
}

void Mesh::SetColors32Internal(System::Object* colors)
{
    AOT_ICALL(void (*)(Mesh*, System::Object*), "TalvoEngine.Mesh::SetColors32Internal(System.Object)")(this, colors);
}

void Mesh::RecalculateBounds()
{
    AOT_ICALL(void (*)(Mesh*), "TalvoEngine.Mesh::RecalculateBounds()")(this);
}

void Mesh::RecalculateNormals()
{
    AOT_ICALL(void (*)(Mesh*), "TalvoEngine.Mesh::RecalculateNormals()")(this);
}

void Mesh::Optimize()
{
    AOT_ICALL(void (*)(Mesh*), "TalvoEngine.Mesh::Optimize()")(this);
}

void Mesh::set_triangles(aot::Array<int32_t>* value)
{
    AOT_ICALL(void (*)(Mesh*, aot::Array<int32_t>*), "TalvoEngine.Mesh::set_triangles(System.Int32[])")(this, value);
}

// Reached from SetTriangles with a list and a sub-mesh index; set_triangles takes an array and
// names no sub-mesh. The index is not range-checked here.
void Mesh::SetTrianglesInternal(System::Object* triangles, int32_t submesh)
{
    AOT_ICALL(void (*)(Mesh*, System::Object*, int32_t),
              "TalvoEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)")
    (this, triangles, submesh);
}

aot::Array<int32_t>* Mesh::GetIndices(int32_t submesh)
{
    return AOT_ICALL(aot::Array<int32_t> * (*)(Mesh*, int32_t), "TalvoEngine.Mesh::GetIndices(System.Int32)")(this,
                                                                                                              submesh);
}

// ---- MeshFilter -------------------------------------------------------------------------------

void MeshFilter::set_sharedMesh(Mesh* value)
{
    // A null mesh is a valid argument and goes straight to the engine, so no check belongs here.
    AOT_ICALL(void (*)(MeshFilter*, Mesh*), "TalvoEngine.MeshFilter::set_sharedMesh(TalvoEngine.Mesh)")(this, value);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Mesh, "TalvoEngine", "Mesh")
{
    d.Flags(aot::kTypeAttrSealed);
    // Clear is the one overloaded name in this table, so it alone needs signatures.
    AOT_METHOD_SIG(Clear, void(Self::*)());
    AOT_METHOD_SIG(Clear, void(Self::*)(bool));
    AOT_METHOD(get_vertices);
    AOT_METHOD(set_vertices);
    AOT_METHOD(SetVertices);
    AOT_METHOD(get_normals);
    AOT_METHOD(SetNormals);
    AOT_METHOD(get_tangents);
    AOT_METHOD(SetTangents);
    AOT_METHOD(get_uv);
    AOT_METHOD(set_uv);
    AOT_METHOD(get_uv2);
    AOT_METHOD(SetUVs);
    AOT_METHOD(set_colors);
    AOT_METHOD(get_colors32);
    AOT_METHOD(SetColors);
    AOT_METHOD(set_triangles);
    AOT_METHOD(SetTriangles);
    AOT_METHOD(GetIndices);
    AOT_METHOD(RecalculateBounds);
    AOT_METHOD(RecalculateNormals);
    AOT_METHOD(Optimize);
    // Marked private in the metadata although C++ code can call it: for managed callers it is a
    // helper of SetUVs, not part of the API.
    AOT_METHOD(ExtractListData).Flags(aot::kMethodPrivate | aot::kMethodHideBySig);
}

AOT_DEFINE_CLASS(TalvoEngine::MeshFilter, "TalvoEngine", "MeshFilter")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(set_sharedMesh);
}
