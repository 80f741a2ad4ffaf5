#pragma once

// The quad mesh canvas tests draw with, for the UI tests and the UI frames of the player.
#include "Runtime/Meshes/Mesh.h"

namespace ui_test
{
// A quad mesh of size w x h at (x, y) in its own space, coloured, one submesh, with UVs
// over the whole texture.
inline Mesh* MakeQuadMesh(float x, float y, float w, float h, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    const Vector3f positions[4] = {{x, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}, {x + w, y, 0}};
    mesh->SetVertices(positions, 4);
    const ColorRGBA32 colors[4] = {color, color, color, color};
    mesh->SetColors32(colors, 4);
    const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->SetUVs(0, uvs, 4);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}
} // namespace ui_test
