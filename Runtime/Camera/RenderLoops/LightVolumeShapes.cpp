/*
 * Builds the light volume meshes from scratch on each call: the spheres start as a unit
 * icosahedron, may be subdivided, and are then scaled outwards, while the pyramid is a fixed
 * table. Scaling has to run last, because subdivision puts its new corners on the unit sphere,
 * inside corners that were already scaled. The normals are derived afterwards from the finished
 * positions.
 */
#include "Runtime/Camera/RenderLoops/LightVolumeShapes.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
void Icosahedron(std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    // The golden ratio, about 1.618. With it all twelve corners lie sqrt(1 + t * t), about 1.902,
    // from the centre before they are normalized.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const float p[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& v : p)
        positions.push_back(Normalize(Vector3f(v[0], v[1], v[2])));
    indices = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
               3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
}

// Every triangle split into four, the new corners pushed out onto the unit sphere.
void Subdivide(std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    // Keyed by the edge with its smaller index first, so the two triangles sharing an edge get one
    // common new corner. 20 faces with 12 corners become 80 with 42, and a second round gives 320
    // with 162.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middles;
    auto middle = [&](uint32_t a, uint32_t b)
    {
        const std::pair<uint32_t, uint32_t> key(a < b ? a : b, a < b ? b : a);
        auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        positions.push_back(Normalize(positions[a] + positions[b]));
        const auto index = static_cast<uint32_t>(positions.size() - 1);
        middles.emplace(key, index);
        return index;
    };
    std::vector<uint32_t> split;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        // Three corner triangles and the central one, each in the parent's winding.
        split.insert(split.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    indices.swap(split);
}

// Scales the sphere so that its nearest face is at distance 1.
void Enclose(std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices)
{
    // The corners are at distance 1, so no face plane can lie farther out. For the plain
    // icosahedron the nearest is about 0.795, which gives a scale of about 1.26.
    float nearest = 1.0f;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        const Vector3f& a = positions[indices[i]];
        const Vector3f n = Normalize(Cross(positions[indices[i + 1]] - a, positions[indices[i + 2]] - a));
        const float distance = std::fabs(Dot(n, a));
        if (distance < nearest)
            nearest = distance;
    }
    // A little over, so that the rasterised faces never cut into the lit sphere.
    const float scale = 1.001f / nearest;
    for (Vector3f& v : positions)
        v *= scale;
}
bool BuildLightVolumeShapeGeometry(int32_t kind, std::vector<Vector3f>& positions, std::vector<uint32_t>& indices)
{
    positions.clear();
    indices.clear();
    switch (kind)
    {
    case 0:
        Icosahedron(positions, indices);
        Enclose(positions, indices);
        return true;
    case 1:
        Icosahedron(positions, indices);
        Subdivide(positions, indices);
        Subdivide(positions, indices);
        Enclose(positions, indices);
        return true;
    case 2:
        positions = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
        indices = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 1, 2, 3, 1, 3, 4};
        return true;
    default:
        return false;
    }
}
} // namespace

bool BuildLightVolumeShape(int32_t kind, std::vector<Vector3f>& positions, std::vector<Vector3f>& normals,
                           std::vector<uint32_t>& indices)
{
    // Cleared before the kind is checked, so an unknown kind leaves all three arrays empty.
    normals.clear();
    if (!BuildLightVolumeShapeGeometry(kind, positions, indices))
        return false;
    for (const Vector3f& p : positions)
    {
        const float length = Magnitude(p);
        // Only the pyramid's apex sits at the origin and has no direction of its own.
        normals.push_back(length > 0.0f ? p / length : Vector3f(0.0f, 0.0f, -1.0f));
    }
    return true;
}
