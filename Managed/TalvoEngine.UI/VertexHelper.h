#pragma once

// The builder every UI graphic writes its geometry into during the graphic pass: seven
// parallel lists (positions, colours, two texture coordinates, normals, tangents and
// triangle indices), borrowed from the list pools and written into a mesh at the end.

#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Mesh.h"

namespace TalvoEngine::UI
{
class VertexHelper final : public System::Object, public System::IDisposable
{
    AOT_CLASS(VertexHelper, System::Object)
    template <typename T>
    using List = System::Collections::Generic::List<T>;

    VertexHelper();
    // Starts from the mesh's vertex streams and the indices of its first sub-mesh.
    explicit VertexHelper(Mesh* mesh);

    void Dispose() override;
    void ClearStreams();
    int32_t get_vertexCount() { return Lists()->positionList->get_Count(); }
    int32_t get_indexCount() { return aot::Checked(indexList)->get_Count(); }
    void ReadVertex(UIVertex& vertex, int32_t i);
    void WriteVertex(UIVertex vertex, int32_t i);
    // Refuses 65000 vertices or more (a canvas draw call indexes with 16 bits); the mesh
    // is left cleared then.
    void WriteToMesh(Mesh* mesh);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0);
    void AddVertex(UIVertex vertex);
    void AddTriangleIndices(int32_t i0, int32_t i1, int32_t i2);
    // Four vertices and the two triangles (k, k+1, k+2), (k+2, k+3, k).
    void AddQuad(aot::Array<UIVertex>* verts);
    // The vertex list replaces the vertex streams; the indices are appended.
    void AppendStream(List<UIVertex>* verts, List<int32_t>* indices);
    // Replaces everything with the list as a triangle list.
    void AppendTriangleList(List<UIVertex>* verts);
    // One record per index.
    void ExpandToTriangleList(List<UIVertex>* stream);

    List<Vector3>* positionList;
    List<Color32>* colorList;
    List<Vector2>* texCoord0List;
    List<Vector2>* texCoord1List;
    List<Vector3>* normalList;
    List<Vector4>* tangentList;
    List<int32_t>* indexList;

    static Vector3 fallbackNormal;
    static Vector4 fallbackTangent;

private:
    void Borrow();
    // Raises the null-reference error once disposed.
    VertexHelper* Lists();
};

class IMeshModifier
{
    AOT_INTERFACE(IMeshModifier)
    // The older path over a whole mesh.
    virtual void ModifyMesh(Mesh* mesh) = 0;
    virtual void ModifyMesh(VertexHelper* verts) = 0;
};
} // namespace TalvoEngine::UI
