/*
 * Turns a list of points into a ribbon mesh and shows it through the mesh filter. Build sizes the
 * lists, writes a row of four vertices per point and the quads between rows, has the two cap
 * methods append their parts and uploads the result. The order matters: the end cap counts back
 * from the end of the vertex list, so it has to follow the rows directly, while the start cap
 * refers to vertices 0 to 3. The lists vertices, colors and uvs are grown and cut together, as
 * ResizeBuffers measures only the first.
 */
#include "Game/StrokeMeshBuilder.h"

#include "Game/BurnMarkManager.h"

using System::Collections::Generic::List;
using TalvoEngine::Color;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::StrokeMeshBuilder, "", "StrokeMeshBuilder")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(meshRenderer).Flags(aot::kFieldPrivate);
    AOT_FIELD(meshFilter).Flags(aot::kFieldPrivate);
    AOT_FIELD(pointIndex).Flags(aot::kFieldPrivate);
    AOT_FIELD(vertexCursor).Flags(aot::kFieldPrivate);
    AOT_FIELD(current).Flags(aot::kFieldPrivate);
    AOT_FIELD(next).Flags(aot::kFieldPrivate);
    AOT_FIELD(side).Flags(aot::kFieldPrivate);
    AOT_FIELD(previousDelta).Flags(aot::kFieldPrivate);
    AOT_FIELD(vertices).Flags(aot::kFieldPrivate);
    AOT_FIELD(triangles).Flags(aot::kFieldPrivate);
    AOT_FIELD(uvs).Flags(aot::kFieldPrivate);
    AOT_FIELD(colors).Flags(aot::kFieldPrivate);
    AOT_FIELD(mesh).Flags(aot::kFieldPrivate);
    AOT_FIELD(pointCount).Flags(aot::kFieldPrivate);
    AOT_METHOD(CreatePiece);
    AOT_METHOD(Build);
    AOT_METHOD(get_PointCount);
}

namespace Game
{
namespace
{
// The side vector of a direction: flat, unit length, turned a quarter to the right.
Vector3 SideOf(Vector3 direction)
{
    direction.z = 0.0f;
    // The cross product with +z turns (x, y) into (y, -x): a direction of (1, 0, 0) gives (0, -1,
    // 0).
    return Vector3::Normalize(Vector3::Cross(Vector3::Normalize(direction), Vector3(0.0f, 0.0f, 1.0f)));
}
} // namespace

StrokeMeshBuilder::StrokeMeshBuilder()
{
    vertices = aot::New<List<Vector3>>();
    triangles = aot::New<List<int32_t>>();
    uvs = aot::New<List<Vector2>>();
    colors = aot::New<List<Color>>();
    mesh = aot::New<TalvoEngine::Mesh>();
}

// Sets the mesh filter field that Upload needs. The holder stands at x = y = 0, so the points' x
// and y are world positions as long as the piece is not moved.
StrokeMeshBuilder* StrokeMeshBuilder::CreatePiece(float depth)
{
    auto* holder = aot::New<TalvoEngine::GameObject>(AOT_STRING(kPieceName));
    holder->set_tag(AOT_STRING(BurnMark::kTag));
    holder->set_layer(BurnMark::kLayer);
    holder->get_transform()->set_position(Vector3(0.0f, 0.0f, depth + 200.0f));
    StrokeMeshBuilder* builder = aot::Checked(holder->AddComponent<StrokeMeshBuilder>());
    builder->meshRenderer = holder->AddComponent<TalvoEngine::MeshRenderer>();
    builder->meshFilter = holder->AddComponent<TalvoEngine::MeshFilter>();
    aot::Checked(builder->meshRenderer)->set_sharedMaterial(BurnMarkManager::get_Instance()->strokeMaterial);
    return builder;
}

// The level must be a valid index into the manager's levelColors; the entry's own alpha is
// replaced by the argument.
Color StrokeMeshBuilder::LevelColor(int32_t level, float alpha)
{
    Color c = (*aot::Checked(BurnMarkManager::get_Instance()->levelColors))[level];
    return Color(c.r, c.g, c.b, alpha);
}

void StrokeMeshBuilder::Build(List<Vector3>* points, List<int32_t>* levels, List<float>* sizes, float extraWidth, float alpha)
{
    int32_t n = aot::Checked(points)->get_Count();
    // Tested before anything is changed, so a rejected call leaves the lists and the mesh as they
    // were.
    if (n < 2 || aot::Checked(levels)->get_Count() != n || aot::Checked(sizes)->get_Count() != n)
        aot::RaiseArgument("A stroke piece needs two or more points, each with a level and a size.");
    pointCount = n;
    // Room for rows and quads only; each cap appends 2 vertices and 12 indices. Three points need
    // 12 vertices and 36 indices here, 16 and 60 with caps. The raw pointers are taken after this
    // call, because growing a list can move its storage.
    ResizeBuffers(4 * n, 18 * n - 18);
    Vector3* out = vertices->begin();
    Color* tint = colors->begin();
    Vector2* uv = uvs->begin();
    for (int32_t i = 0; i < n; ++i)
    {
        pointIndex = i;
        vertexCursor = 4 * i;
        current = points->get_Item(i);
        Vector3 direction;
        if (i < n - 1)
        {
            next = points->get_Item(i + 1);
            direction = next - current;
            if (i >= 1)
            {
                previousDelta = points->get_Item(i) - points->get_Item(i - 1);
                // The two steps add up to next point minus previous point, so the row at a bend
                // lies across the overall course and the longer step weighs more.
                direction = direction + previousDelta;
            }
        }
        else
        {
            // For the last point, next holds the point before it.
            next = points->get_Item(i - 1);
            direction = current - points->get_Item(i - 1);
        }
        side = direction;
        side = SideOf(side);
        float w = sizes->get_Item(i) + extraWidth;
        int32_t c = vertexCursor;
        // From left to right across the stroke: with w = 4 the offsets are -2, -1, +1 and +2, so
        // the middle quad is twice as wide as an outer one.
        out[c] = current - side * w / 2.0f;
        out[c + 1] = current - side * w / 4.0f;
        out[c + 2] = current + side * w / 4.0f;
        out[c + 3] = current + side * w / 2.0f;
        Color color = LevelColor(levels->get_Item(i), alpha);
        for (int32_t k = 0; k < 4; ++k)
        {
            tint[c + k] = color;
            uv[c + k] = Vector2(0.0f, 1.0f);
        }
    }
    int32_t* index = triangles->begin();
    for (int32_t s = 0; s < n - 1; ++s)
    {
        pointIndex = 18 * s;
        int32_t c = 4 * s;
        // The row of point s is c to c + 3, the following row c + 4 to c + 7; for s = 1 the first
        // triangle is 4, 9, 5. The triangles wind the same way as those of the caps, which keeps
        // the recalculated normals on one side.
        const int32_t quads[18] = {c, c + 5, c + 1, c, c + 4, c + 5, c + 1, c + 6, c + 2, c + 1, c + 5, c + 6, c + 2, c + 7, c + 3, c + 2, c + 6, c + 7};
        for (int32_t k = 0; k < 18; ++k)
            index[pointIndex + k] = quads[k];
    }
    AddEndCap(points, levels, sizes->get_Item(n - 1) + extraWidth, alpha);
    AddStartCap(points, levels, sizes->get_Item(0) + extraWidth, alpha);
    Upload();
}

void StrokeMeshBuilder::AddEndCap(List<Vector3>* points, List<int32_t>* levels, float w, float alpha)
{
    int32_t n = points->get_Count();
    Vector3 last = points->get_Item(n - 1);
    Vector3 d = last - points->get_Item(n - 2);
    d.z = 0.0f;
    d = Vector3::Normalize(d);
    Vector3 s = Vector3::Normalize(Vector3::Cross(d, Vector3(0.0f, 0.0f, 1.0f)));
    // The last row is t - 4 to t - 1: with three points t is 12 and the row is 8 to 11.
    int32_t t = vertices->get_Count();
    Color color = LevelColor(levels->get_Item(n - 1), alpha);
    vertices->Add(last - s * w / 4.0f + d * w / 2.0f);
    vertices->Add(last + s * w / 4.0f + d * w / 2.0f);
    for (int32_t k = 0; k < 2; ++k)
    {
        colors->Add(color);
        uvs->Add(Vector2(0.0f, 1.0f));
    }
    for (int32_t i : {t - 4, t, t - 3, t - 3, t, t + 1, t - 3, t + 1, t - 2, t - 2, t + 1, t - 1})
        triangles->Add(i);
}

void StrokeMeshBuilder::AddStartCap(List<Vector3>* points, List<int32_t>* levels, float w, float alpha)
{
    Vector3 first = points->get_Item(0);
    // Points backwards out of the stroke, so s is the stroke's left, opposite to side in Build.
    // That is why g, with the plus sign, lies beside vertex 1.
    Vector3 d = first - points->get_Item(1);
    d.z = 0.0f;
    d = Vector3::Normalize(d);
    Vector3 s = Vector3::Normalize(Vector3::Cross(d, Vector3(0.0f, 0.0f, 1.0f)));
    int32_t g = vertices->get_Count();
    Color color = LevelColor(levels->get_Item(0), alpha);
    vertices->Add(first + s * w / 4.0f + d * w / 2.0f);
    vertices->Add(first - s * w / 4.0f + d * w / 2.0f);
    for (int32_t k = 0; k < 2; ++k)
    {
        colors->Add(color);
        uvs->Add(Vector2(0.0f, 1.0f));
    }
    for (int32_t i : {g, 0, 1, g, 2, g + 1, g, 1, 2, g + 1, 2, 3})
        triangles->Add(i);
}

void StrokeMeshBuilder::ResizeBuffers(int32_t vertexCount, int32_t indexCount)
{
    // Also drops what the previous caps appended. Going from three to four points, the 16 vertices
    // already fit and the 60 indices are cut to 54. Cutting at the front works because Build
    // rewrites each entry that remains.
    vertexCursor = vertexCount - vertices->get_Count();
    if (vertexCursor > 0)
    {
        for (int32_t i = 0; i < vertexCursor; ++i)
        {
            vertices->Add(Vector3(0.0f, 0.0f, 0.0f));
            colors->Add(Color(1.0f, 1.0f, 1.0f, 1.0f));
            uvs->Add(Vector2(0.0f, 0.0f));
        }
    }
    else if (vertexCursor < 0)
    {
        vertices->RemoveRange(0, -vertexCursor);
        colors->RemoveRange(0, -vertexCursor);
        uvs->RemoveRange(0, -vertexCursor);
    }
    int32_t e = indexCount - triangles->get_Count();
    if (e > 0)
    {
        for (int32_t i = 0; i < e; ++i)
            triangles->Add(0);
    }
    else if (e < 0)
        triangles->RemoveRange(0, -e);
}

void StrokeMeshBuilder::Upload()
{
    // Cleared first, so that old triangles cannot point past a shorter vertex list; the vertices
    // then go in before the triangles that index them.
    mesh->Clear();
    mesh->set_vertices(vertices->ToArray());
    mesh->set_triangles(triangles->ToArray());
    mesh->set_uv(uvs->ToArray());
    mesh->set_colors(colors->ToArray());
    mesh->RecalculateNormals();
    mesh->Optimize();
    mesh->RecalculateBounds();
    aot::Checked(meshFilter)->set_sharedMesh(mesh);
}
} // namespace Game
