/*
 * Moves UI geometry between meshes, UIVertex lists and a set of parallel lists taken from shared
 * pools. The constructors borrow the lists, the add, append and write methods fill or change them,
 * WriteToMesh hands them to a mesh, and Dispose gives them back. One index names the same vertex
 * in the six vertex lists, while the index list refers to those vertices and grows on its own.
 * Dispose nulls the list pointers, so a later call that reaches them raises. The class definitions
 * at the end describe the members to the managed runtime.
 */
#include "Managed/TalvoEngine.UI/VertexHelper.h"

#include "Managed/TalvoEngine/Attributes.h"

namespace TalvoEngine::UI
{
// With the usual bitangent = cross(normal, tangent) * w, this pair gives (0, -1, 0) * -1 = (0, 1,
// 0), so x, y and the bitangent line up with a flat graphic facing -z.
Vector3 VertexHelper::fallbackNormal = Vector3(0.0f, 0.0f, -1.0f);
Vector4 VertexHelper::fallbackTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);

namespace
{
// Canvas draw calls index with 16 bits.
constexpr int32_t kMaxUiVertices = 65000;

// Adds the items after whatever the list already holds; a null array counts as an empty stream and
// adds nothing.
template <typename T>
void AppendArray(System::Collections::Generic::List<T>* list, aot::Array<T>* items)
{
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < items->Length(); ++i)
        list->Add(items->Items()[i]);
}
} // namespace

VertexHelper::VertexHelper()
{
    Borrow();
}

VertexHelper::VertexHelper(Mesh* mesh)
{
    Borrow();
    aot::Checked(mesh);
    // The borrowed lists are not cleared first, so the copy relies on the pool handing out empty
    // ones.
    AppendArray(positionList, mesh->get_vertices());
    AppendArray(colorList, mesh->get_colors32());
    AppendArray(texCoord0List, mesh->get_uv());
    AppendArray(texCoord1List, mesh->get_uv2());
    AppendArray(normalList, mesh->get_normals());
    AppendArray(tangentList, mesh->get_tangents());
    AppendArray(indexList, mesh->GetIndices(0));
}

void VertexHelper::Borrow()
{
    positionList = UiListPool<Vector3>::Get();
    colorList = UiListPool<Color32>::Get();
    texCoord0List = UiListPool<Vector2>::Get();
    texCoord1List = UiListPool<Vector2>::Get();
    normalList = UiListPool<Vector3>::Get();
    tangentList = UiListPool<Vector4>::Get();
    indexList = UiListPool<int32_t>::Get();
}

VertexHelper* VertexHelper::Lists()
{
    // One check stands for all seven lists, because Borrow sets them and Dispose nulls them
    // together.
    aot::Checked(positionList);
    return this;
}

void VertexHelper::Dispose()
{
    UiListPool<Vector3>::Release(aot::Checked(positionList));
    UiListPool<Color32>::Release(aot::Checked(colorList));
    UiListPool<Vector2>::Release(aot::Checked(texCoord0List));
    UiListPool<Vector2>::Release(aot::Checked(texCoord1List));
    UiListPool<Vector3>::Release(aot::Checked(normalList));
    UiListPool<Vector4>::Release(aot::Checked(tangentList));
    UiListPool<int32_t>::Release(aot::Checked(indexList));
    // Once released, a list may be borrowed by another user of the pool, so no pointer to it is
    // kept. A second Dispose therefore raises at the first check instead of releasing the same
    // list twice.
    positionList = nullptr;
    colorList = nullptr;
    texCoord0List = nullptr;
    texCoord1List = nullptr;
    normalList = nullptr;
    tangentList = nullptr;
    indexList = nullptr;
}

void VertexHelper::ClearStreams()
{
    aot::Checked(positionList)->Clear();
    aot::Checked(colorList)->Clear();
    aot::Checked(texCoord0List)->Clear();
    aot::Checked(texCoord1List)->Clear();
    aot::Checked(normalList)->Clear();
    aot::Checked(tangentList)->Clear();
    aot::Checked(indexList)->Clear();
}

// The index must be present in all six vertex lists, since each is read separately.
void VertexHelper::ReadVertex(UIVertex& vertex, int32_t i)
{
    vertex.position = Lists()->positionList->get_Item(i);
    vertex.color = aot::Checked(colorList)->get_Item(i);
    vertex.uv0 = aot::Checked(texCoord0List)->get_Item(i);
    vertex.uv1 = aot::Checked(texCoord1List)->get_Item(i);
    vertex.normal = aot::Checked(normalList)->get_Item(i);
    vertex.tangent = aot::Checked(tangentList)->get_Item(i);
}

// Overwrites an existing vertex and never grows the lists; AddVertex does that.
void VertexHelper::WriteVertex(UIVertex vertex, int32_t i)
{
    Lists()->positionList->set_Item(i, vertex.position);
    aot::Checked(colorList)->set_Item(i, vertex.color);
    aot::Checked(texCoord0List)->set_Item(i, vertex.uv0);
    aot::Checked(texCoord1List)->set_Item(i, vertex.uv1);
    aot::Checked(normalList)->set_Item(i, vertex.normal);
    aot::Checked(tangentList)->set_Item(i, vertex.tangent);
}

void VertexHelper::WriteToMesh(Mesh* mesh)
{
    aot::Checked(mesh)->Clear();
    // The mesh is already cleared here, which is why a refusal leaves it empty. The bound is
    // exclusive: 64999 vertices pass, 65000 raise. Only vertices are counted, not indices.
    if (get_vertexCount() >= kMaxUiVertices)
        aot::RaiseArgument("A UI mesh holds at most 64999 vertices; this one has more and is left empty.");
    mesh->SetVertices(positionList);
    mesh->SetColors(aot::Checked(colorList));
    mesh->SetUVs(0, texCoord0List);
    mesh->SetUVs(1, texCoord1List);
    mesh->SetNormals(aot::Checked(normalList));
    mesh->SetTangents(aot::Checked(tangentList));
    mesh->SetTriangles(aot::Checked(indexList), 0);
    mesh->RecalculateBounds();
}

// Adds exactly one entry to each vertex list, which keeps them parallel. The other two overloads
// end here, so a new vertex stream has to be added in this one too.
void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    Lists()->positionList->Add(position);
    aot::Checked(colorList)->Add(color);
    aot::Checked(texCoord0List)->Add(uv0);
    aot::Checked(texCoord1List)->Add(uv1);
    aot::Checked(normalList)->Add(normal);
    aot::Checked(tangentList)->Add(tangent);
}

void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 uv0)
{
    AddVertex(position, color, uv0, Vector2(0.0f, 0.0f), fallbackNormal, fallbackTangent);
}

void VertexHelper::AddVertex(UIVertex vertex)
{
    AddVertex(vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
}

// The indices are stored as given, without a check against the vertex count.
void VertexHelper::AddTriangleIndices(int32_t i0, int32_t i1, int32_t i2)
{
    aot::Checked(indexList)->Add(i0);
    indexList->Add(i1);
    indexList->Add(i2);
}

void VertexHelper::AddQuad(aot::Array<UIVertex>* verts)
{
    aot::Checked(verts);
    // Taken before the vertices are added, since the count moves with each one. With 8 vertices
    // present, the quad becomes 8 to 11 and its triangles (8, 9, 10) and (10, 11, 8), which share
    // the edge 8-10.
    int32_t start = get_vertexCount();
    for (int32_t i = 0; i < 4; ++i)
        AddVertex((*verts)[i]);
    AddTriangleIndices(start, start + 1, start + 2);
    AddTriangleIndices(start + 2, start + 3, start);
}

void VertexHelper::AppendStream(List<UIVertex>* verts, List<int32_t>* indices)
{
    // Runs before the null tests, so a disposed builder raises even when both arguments are null.
    Lists();
    if (verts != nullptr)
        CanvasRenderer::AddUIVertexStream(verts, positionList, colorList, texCoord0List, texCoord1List, normalList, tangentList);
    if (indices == nullptr)
        return;
    // The values are copied unchanged, with no offset added, so they must already count from the
    // start of the vertex lists.
    for (int32_t i = 0; i < indices->get_Count(); ++i)
        aot::Checked(indexList)->Add(indices->get_Item(i));
}

void VertexHelper::AppendTriangleList(List<UIVertex>* verts)
{
    // A null list returns before the disposed check, unlike in AppendStream.
    if (verts == nullptr)
        return;
    Lists();
    CanvasRenderer::SplitUIVertexStreams(verts, positionList, colorList, texCoord0List, texCoord1List, normalList, tangentList,
                                         indexList);
}

// Goes the other way from AppendTriangleList: the lists are the source and the stream receives the
// records. A single quad, with 4 vertices and 6 indices, yields 6 records, its shared corners
// written twice.
void VertexHelper::ExpandToTriangleList(List<UIVertex>* stream)
{
    if (stream == nullptr)
        return;
    Lists();
    CanvasRenderer::CreateUIVertexStream(stream, positionList, colorList, texCoord0List, texCoord1List, normalList, tangentList,
                                         indexList);
}

AOT_DEFINE_CLASS(VertexHelper, "TalvoEngine.UI", "VertexHelper")
{
    d.Flags(aot::kTypeAttrSealed);
    d.Interface<System::IDisposable>();
    AOT_CONSTRUCTOR(Mesh*);
    // The lists are public in the C++ class but are described to the runtime as private.
    AOT_FIELD(positionList).Flags(aot::kFieldPrivate);
    AOT_FIELD(colorList).Flags(aot::kFieldPrivate);
    AOT_FIELD(texCoord0List).Flags(aot::kFieldPrivate);
    AOT_FIELD(texCoord1List).Flags(aot::kFieldPrivate);
    AOT_FIELD(normalList).Flags(aot::kFieldPrivate);
    AOT_FIELD(tangentList).Flags(aot::kFieldPrivate);
    AOT_FIELD(indexList).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(fallbackNormal).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(fallbackTangent).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(Dispose).Virtual();
    AOT_METHOD(ClearStreams);
    AOT_METHOD(get_vertexCount);
    AOT_METHOD(get_indexCount);
    AOT_METHOD(ReadVertex);
    AOT_METHOD(WriteVertex);
    AOT_METHOD(WriteToMesh);
    // An overloaded name does not identify one member function, so each overload is picked by its
    // full signature.
    AOT_METHOD_SIG(AddVertex, void (Self::*)(Vector3, Color32, Vector2, Vector2, Vector3, Vector4));
    AOT_METHOD_SIG(AddVertex, void (Self::*)(Vector3, Color32, Vector2));
    AOT_METHOD_SIG(AddVertex, void (Self::*)(UIVertex));
    AOT_METHOD(AddTriangleIndices);
    AOT_METHOD(AddQuad);
    AOT_METHOD(AppendStream);
    AOT_METHOD(AppendTriangleList);
    AOT_METHOD(ExpandToTriangleList);
}

AOT_DEFINE_CLASS(IMeshModifier, "TalvoEngine.UI", "IMeshModifier")
{
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(Mesh*)).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD_SIG(ModifyMesh, void (Self::*)(VertexHelper*));
}
} // namespace TalvoEngine::UI
