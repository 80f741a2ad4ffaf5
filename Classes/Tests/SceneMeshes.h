#pragma once

// Meshes made in code for the player-level frame tests: a record of positions, normals,
// colours and triangles, the mesh made from it, and a sphere.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"

namespace scene_meshes
{
// A mesh of positions, normals, colours and triangles; normals and colours may be empty.
struct MeshData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colours;
    std::vector<uint32_t> indices;
};

inline Mesh* MakeMesh(const MeshData& data)
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const auto count = static_cast<uint32_t>(data.positions.size());
    mesh->SetVertices(data.positions.data(), count);
    if (!data.normals.empty())
        mesh->SetNormals(data.normals.data(), count);
    if (!data.colours.empty())
        mesh->SetColors32(data.colours.data(), count);
    mesh->SetTriangles(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, 0);
    mesh->RecalculateBounds();
    return mesh;
}

// A sphere of radius 0.5 in rings and segments, white.
inline MeshData Sphere(int rings, int segments)
{
    MeshData sphere;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * 3.14159265f * static_cast<float>(s) / static_cast<float>(segments);
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            sphere.positions.push_back(n * 0.5f);
            sphere.normals.push_back(n);
            sphere.colours.push_back(ColorRGBA32(255, 255, 255, 255));
        }
    }
    const auto stride = static_cast<uint32_t>(segments + 1);
    for (uint32_t r = 0; r < static_cast<uint32_t>(rings); ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
        {
            const uint32_t a = r * stride + s;
            const uint32_t b = a + stride;
            sphere.indices.insert(sphere.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    return sphere;
}
} // namespace scene_meshes
