// The mesh kinds of the shape module: a mesh, the mesh a mesh renderer draws, or the
// current pose of a skinned renderer. A particle starts at a corner, on an edge or inside
// a triangle (by area where the mode allows), moved along the surface normal, and is
// tinted by the vertex colours or the sub-mesh material's colour.

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/TriangleStrip.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace particles;

namespace
{
// Stand in for channels a mesh lacks: an iterator of stride 0 returns the same element for each
// vertex. The iterators keep the address, so both constants have to outlive them.
const ColorRGBA32 kWhite(255, 255, 255, 255);
const Vector3f kNoNormal(0.0f, 0.0f, 0.0f);

// The colour a renderer's material gives a sub-mesh: its "_Color", else its "_TintColor".
bool MaterialColor(const Renderer* renderer, uint32_t subMesh, ColorRGBA32& out)
{
    // The count is raised to at least 0 before the cast, because a negative one would turn into a
    // huge unsigned limit. On false, out is left as it was, so the caller's default colour stands.
    if (renderer == nullptr || subMesh >= static_cast<uint32_t>(std::max(renderer->GetMaterialCount(), 0)))
        return false;
    Talvo::Material* material = dynamic_cast<Talvo::Material*>(renderer->GetMaterial(static_cast<int32_t>(subMesh)));
    if (material == nullptr)
        return false;
    for (const char* name : {"_Color", "_TintColor"})
    {
        const FastPropertyName property = GetPropertyNameID(name);
        if (property.IsValid() && material->HasProperty(property))
        {
            out = ColorRGBA32::FromColorRGBAf(material->GetColor(property));
            return true;
        }
    }
    return false;
}

// The vertex channels a mesh shape reads, straight from the held vertex data.
struct MeshVertexSource
{
    // These are views, not copies: they stay valid only while the SharedMeshData they were made
    // from is held.
    StrideIterator<Vector3f> positions;
    StrideIterator<Vector3f> normals;
    StrideIterator<ColorRGBA32> colors;
    // Colours a mesh keeps as four floats instead of bytes.
    StrideIterator<ColorRGBAf> floatColors{nullptr, 0};
    uint32_t vertexCount = 0;
    const SkinMeshInfo* skin = nullptr;

    // A stride of 0 in both means the white constant is being read, which counts as having no
    // colours. StartOnMesh then tints with the triangle's material colour instead.
    bool HasColors() const { return colors.GetStride() != 0 || floatColors.GetStride() != 0; }

    // Vertex j, skinned into the system's space when a pose is held.
    void Sample(uint32_t j, Vector3f& position, Vector3f& normal, ColorRGBA32& color) const
    {
        // There is no range test on j here, so callers must check it against vertexCount first.
        position = positions[j];
        normal = normals[j];
        // Float colours are tested first because the byte iterator then points at the white
        // constant.
        color = floatColors.GetStride() != 0 ? ColorRGBA32::FromColorRGBAf(floatColors[j]) : colors[j];
        if (skin == nullptr || skin->skinMatrices == nullptr || static_cast<int32_t>(j) >= skin->vertexCount)
            return;
        // Linear blend skinning: the bone matrices are summed by weight into one matrix, which
        // then moves the vertex. Weights of 0.75 and 0.25 give 0.75 of the first bone's matrix
        // plus 0.25 of the second's.
        float m[16] = {};
        const auto add = [&](int32_t bone, float weight)
        {
            // A bone index outside the pose adds nothing, and the other weights are not raised to
            // make up for it.
            if (bone < 0 || bone >= skin->boneCount)
                return;
            const float* b = skin->skinMatrices[bone].GetPtr();
            for (int k = 0; k < 16; ++k)
                m[k] += weight * b[k];
        };
        // The influences are an untyped pointer whose element type follows from this count: a bare
        // bone index for 1, index and weight sets for 2 and 4. Reading with the wrong type would
        // also step through the array at the wrong stride.
        switch (skin->bonesPerVertex)
        {
        case 1:
            add(static_cast<const int32_t*>(skin->influences)[j], 1.0f);
            break;
        case 2:
        {
            const BoneInfluence2& influence = static_cast<const BoneInfluence2*>(skin->influences)[j];
            for (int k = 0; k < 2; ++k)
                add(influence.boneIndex[k], influence.weight[k]);
            break;
        }
        case 4:
        {
            const BoneInfluence& influence = static_cast<const BoneInfluence*>(skin->influences)[j];
            for (int k = 0; k < 4; ++k)
                add(influence.boneIndex[k], influence.weight[k]);
            break;
        }
        default:
            return; // no other form: the vertex as stored
        }
        Matrix4x4f matrix;
        std::copy(m, m + 16, matrix.GetPtr());
        position = matrix.MultiplyPoint3(position);
        // The normal is a direction, so it takes the matrix without its translation.
        normal = matrix.MultiplyVector3(normal);
    }
};

// Positions readable as floats: the one requirement of a mesh that emits.
bool HasFloatPositions(const VertexData& vertices)
{
    const ChannelInfo& channel = vertices.GetChannel(kVertexChannelPosition);
    return channel.IsValid() && channel.format == kVertexFormatFloat && channel.dimension >= 3 &&
           vertices.GetDataPtr() != nullptr;
}

// Callers check HasFloatPositions beforehand, since the position iterator is made without a test.
// At most one of the two colour iterators gets a real stride, and with useColors off neither does.
MeshVertexSource MakeVertexSource(const SharedMeshData& data, bool useColors, const SkinMeshInfo* skin)
{
    const VertexData& vertices = data.m_VertexData;
    MeshVertexSource source;
    source.vertexCount = vertices.GetVertexCount();
    source.positions = vertices.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    // Without usable normals each vertex reads a zero normal, so the normal offset moves nothing.
    source.normals = normal.IsValid() && normal.format == kVertexFormatFloat && normal.dimension >= 3
                         ? vertices.MakeStrideIterator<Vector3f>(kVertexChannelNormal)
                         : StrideIterator<Vector3f>(const_cast<Vector3f*>(&kNoNormal), 0);
    const ChannelInfo& color = vertices.GetChannel(kVertexChannelColor);
    const bool colors = useColors && color.IsValid() && color.dimension == 4;
    source.colors = colors && color.format == kVertexFormatColor
                        ? vertices.MakeStrideIterator<ColorRGBA32>(kVertexChannelColor)
                        : StrideIterator<ColorRGBA32>(const_cast<ColorRGBA32*>(&kWhite), 0);
    if (colors && color.format == kVertexFormatFloat)
        source.floatColors = vertices.MakeStrideIterator<ColorRGBAf>(kVertexChannelColor);
    source.skin = skin;
    return source;
}
} // namespace

ShapeModule::~ShapeModule()
{
    ReleaseMeshData();
}

// The held mesh data and pose are not handed over. This module gives up its own and has to call
// AcquireMeshData again before it can emit from a mesh. Owner, mesh user and random state are not
// copied here either.
void ShapeModule::CopyFrom(const ShapeModule& other)
{
    ReleaseMeshData();
    type = other.type;
    radius = other.radius;
    angle = other.angle;
    length = other.length;
    boxX = other.boxX;
    boxY = other.boxY;
    boxZ = other.boxZ;
    arc = other.arc;
    placementMode = other.placementMode;
    m_Mesh = other.m_Mesh;
    m_MeshRenderer = other.m_MeshRenderer;
    m_SkinnedMeshRenderer = other.m_SkinnedMeshRenderer;
    m_MeshMaterialIndex = other.m_MeshMaterialIndex;
    m_MeshNormalOffset = other.m_MeshNormalOffset;
    totalArea = other.totalArea;
    mesh = other.mesh;
    meshBounds = other.meshBounds;
    // The table travels together with mesh and totalArea, which describe the same triangles, so
    // the copy needs no rebuild.
    triangles.assign(other.triangles.begin(), other.triangles.end());
    randomDirection = other.randomDirection;
    m_UseMeshMaterialIndex = other.m_UseMeshMaterialIndex;
    m_UseMeshColors = other.m_UseMeshColors;
}

void ShapeModule::Awake(ParticleSystem& system, const ParticleSystemMainSettings& settings)
{
    // The order matters: the old mesh is let go first, and the owner is set before
    // UpdateMeshReference, which registers as a user of the mesh only when there is an owner.
    DetachFromMesh();
    owner = &system;
    meshUser.SetOwner(&system);
    UpdateMeshReference();
    ResetSeed(settings);
}

void ShapeModule::UpdateMeshReference()
{
    // Cleared first, so that a missing renderer or mesh leaves no mesh and empty bounds rather
    // than those of the previous one.
    mesh = nullptr;
    meshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
    {
        // An instance ID of 0 means nothing was assigned, so no lookup is tried.
        if (MeshRenderer* meshRenderer =
                m_MeshRenderer.GetInstanceID() != 0 ? static_cast<MeshRenderer*>(m_MeshRenderer) : nullptr)
        {
            renderer = meshRenderer;
            mesh = PPtr<Mesh>(meshRenderer->GetSharedMeshID());
        }
    }
    else if (type == kShapeSkinnedMeshRenderer)
    {
        if (SkinnedMeshRenderer* skinned = m_SkinnedMeshRenderer.GetInstanceID() != 0
                                               ? static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer)
                                               : nullptr)
        {
            renderer = skinned;
            mesh = skinned->GetMesh();
        }
    }
    else if (m_Mesh.GetInstanceID() != 0)
    {
        mesh = m_Mesh;
        if (mesh != nullptr)
            meshBounds = mesh->GetBounds();
    }
    // For the two renderer kinds the bounds come from the renderer; a directly assigned mesh has
    // already supplied its own above.
    if (renderer != nullptr)
        renderer->GetLocalAABB(meshBounds);
    if (mesh != nullptr)
    {
        // Told through the owner when the mesh changes or goes.
        if (owner != nullptr)
            mesh->AddObjectUser(meshUser);
        // The stored index itself is changed: 5 on a mesh with three sub-meshes becomes 2. The
        // inner max matters for a mesh with no sub-meshes, where last is -1 and a clamp with its
        // upper limit below 0 would be undefined.
        const int32_t last = static_cast<int32_t>(mesh->GetSubMeshCount()) - 1;
        m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, std::max(last, 0));
    }
    // Called without a mesh too, because that is what empties the old table.
    RebuildTriangleTable();
}

// Works in two passes. The first checks the sub-meshes in use and counts their triangles; the
// second fills the table, so nothing is added for a mesh that is refused. Areas come from the
// stored vertex positions, so for a skinned renderer the choice by area follows the unposed mesh.
void ShapeModule::RebuildTriangleTable()
{
    triangles.clear();
    totalArea = 0.0f;
    if (mesh == nullptr)
        return;
    const SharedMeshData& data = mesh->GetSharedMeshData();
    const uint32_t subMeshes = mesh->GetSubMeshCount();
    const auto used = [&](uint32_t s)
    { return !m_UseMeshMaterialIndex || static_cast<int32_t>(s) == m_MeshMaterialIndex; };
    // Every used sub-mesh must be triangles the table can hold; positions must be floats.
    size_t count = 0;
    bool usable = HasFloatPositions(data.m_VertexData);
    // One sub-mesh in use that has no indices or is not made of triangles rejects the whole mesh,
    // not just itself. Sub-meshes outside the selection are not looked at.
    for (uint32_t s = 0; usable && s < subMeshes; ++s)
    {
        if (!used(s))
            continue;
        const SubMesh& subMesh = mesh->GetSubMesh(s);
        const uint16_t* indices = mesh->GetSubMeshIndexData(s);
        if (indices == nullptr)
            usable = false;
        else if (subMesh.topology == kPrimitiveTriangles)
            count += subMesh.indexCount / 3;
        else if (subMesh.topology == kPrimitiveTriangleStrip)
            count += static_cast<size_t>(CountTrianglesInStrip(indices, static_cast<int>(subMesh.indexCount)));
        else
            usable = false;
    }
    if (!usable)
    {
        // With mesh cleared, StartOnMesh does nothing, and the next AcquireMeshData looks the mesh
        // up and checks it again.
        mesh = nullptr;
        return;
    }
    const StrideIterator<Vector3f> positions = data.m_VertexData.MakeStrideIterator<Vector3f>(kVertexChannelPosition);
    const uint32_t vertexCount = data.m_VertexData.GetVertexCount();
    // Stays null unless mesh colours are wanted and a renderer is assigned. MaterialColor then
    // fails and the triangles keep white.
    const Renderer* renderer = nullptr;
    if (m_UseMeshColors && type == kShapeMeshRenderer && m_MeshRenderer.GetInstanceID() != 0)
        renderer = static_cast<MeshRenderer*>(m_MeshRenderer);
    else if (m_UseMeshColors && type == kShapeSkinnedMeshRenderer && m_SkinnedMeshRenderer.GetInstanceID() != 0)
        renderer = static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer);
    triangles.reserve(count);
    dynamic_array<uint16_t> list(kMemTempAlloc);
    for (uint32_t s = 0; s < subMeshes; ++s)
    {
        if (!used(s))
            continue;
        ColorRGBA32 color = kWhite;
        MaterialColor(renderer, s, color);
        const SubMesh& subMesh = mesh->GetSubMesh(s);
        const uint16_t* indices = mesh->GetSubMeshIndexData(s);
        // Rounds down to whole triangles: 10 indices become 9.
        size_t indexCount = subMesh.indexCount / 3 * 3;
        // Strips are expanded to a triangle list so that one loop serves both forms. The temporary
        // list is reused for each strip, which works because the entries copy their indices.
        if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            const int strip = CountTrianglesInStrip(indices, static_cast<int>(subMesh.indexCount));
            list.resize_uninitialized(static_cast<size_t>(strip) * 3);
            StripToTriangleList(indices, static_cast<int>(subMesh.indexCount), list.data());
            indices = list.data();
            indexCount = list.size();
        }
        for (size_t t = 0; t + 2 < indexCount; t += 3)
        {
            MeshTriangleEntry entry;
            entry.color = color;
            std::copy(indices + t, indices + t + 3, entry.indices);
            // A corner past the vertices cannot be read: such a triangle never emits.
            if (entry.indices[0] >= vertexCount || entry.indices[1] >= vertexCount || entry.indices[2] >= vertexCount)
                continue;
            entry.area =
                TriangleArea(positions[entry.indices[0]], positions[entry.indices[1]], positions[entry.indices[2]]);
            // A NaN or infinite area would spoil totalArea for all later picks, and a NaN would
            // break the ordering the sort relies on. Triangles of zero area pass and can still be
            // picked in vertex mode.
            if (!std::isfinite(entry.area))
                continue;
            totalArea += entry.area;
            triangles.push_back(entry);
        }
    }
    // Largest first: the search for an area target mostly ends early.
    std::sort(triangles.begin(), triangles.end(),
              [](const MeshTriangleEntry& a, const MeshTriangleEntry& b) { return a.area > b.area; });
}

// Returns true only when this call took the data. When it is already held, the call changes
// nothing, so the pointer is not overwritten and its reference not lost.
bool ShapeModule::AcquireMeshData(const Matrix4x4f& worldToLocal)
{
    if (!IsMeshKind() || meshData != nullptr)
        return false;
    const bool rendererKind = type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    SkinnedMeshRenderer* skinned = nullptr;
    if (rendererKind)
    {
        Object* renderer = nullptr;
        if (type == kShapeMeshRenderer && m_MeshRenderer.GetInstanceID() != 0)
            renderer = static_cast<MeshRenderer*>(m_MeshRenderer);
        else if (type == kShapeSkinnedMeshRenderer && m_SkinnedMeshRenderer.GetInstanceID() != 0)
            renderer = skinned = static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer);
        // The renderer is gone or was never set, so the mesh remembered from it is dropped;
        // otherwise particles would go on starting on a mesh that nothing draws.
        if (renderer == nullptr)
        {
            mesh = nullptr;
            meshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
    }
    // Also retries after an earlier failure, such as a mesh that could not be used then.
    if (mesh == nullptr)
        UpdateMeshReference();
    if (mesh == nullptr)
        return false;
    meshData = mesh->AcquireSharedMeshData();
    // Influences are looked up by vertex number, so a pose fits only the mesh it belongs to. If
    // the renderer has switched meshes since the table was built, no pose is taken and vertices
    // are read as stored.
    if (skinned != nullptr && skinned->GetMesh() == mesh)
    {
        skinning = skinned->PrepareSkinWithRootMatrix(worldToLocal);
        // The influences live in the mesh's data: a reference of the pose's own keeps them.
        if (skinning != nullptr && skinning->meshData == nullptr)
            skinning->meshData = mesh->AcquireSharedMeshData();
    }
    return true;
}

// Ends what AcquireMeshData began. Clearing both pointers lets a repeated call pass without a
// second release and allows the next acquire, which refuses while meshData is set.
void ShapeModule::ReleaseMeshData()
{
    if (meshData != nullptr)
        meshData->Release(kMemVertexData);
    meshData = nullptr;
    SkinMeshInfo::Release(skinning);
    skinning = nullptr;
}

// Null means that no renderer supplies a transform, as with a directly assigned mesh. A skinned
// renderer answers with its root bone, not with its own transform.
Transform* ShapeModule::GetMeshEmitterTransform() const
{
    if (type == kShapeMeshRenderer && m_MeshRenderer.GetInstanceID() != 0)
    {
        if (MeshRenderer* renderer = m_MeshRenderer)
            return &renderer->GetEffectiveTransform();
    }
    else if (type == kShapeSkinnedMeshRenderer && m_SkinnedMeshRenderer.GetInstanceID() != 0)
    {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer)
            return &renderer->GetRootBoneTransform();
    }
    return nullptr;
}

// Places the particles from first to the end of the array. AcquireMeshData has to come first;
// without held data, or with an empty table, the particles keep their positions and colours.
void ShapeModule::StartOnMesh(ParticleSystemParticles& particles, const Matrix4x4f& emission, const Vector3f& scale,
                              size_t first, bool computeAxis)
{
    if (mesh == nullptr || meshData == nullptr || triangles.empty() || !HasFloatPositions(meshData->m_VertexData))
        return;
    const MeshVertexSource source = MakeVertexSource(*meshData, m_UseMeshColors, skinning);
    const uint32_t triangleCount = static_cast<uint32_t>(triangles.size());
    // The table was built from the mesh at an earlier time, while the vertices come from the data
    // held now. If that has fewer vertices, an index from the table could point past its end.
    const auto readable = [&](const MeshTriangleEntry& t) {
        return t.indices[0] < source.vertexCount && t.indices[1] < source.vertexCount &&
               t.indices[2] < source.vertexCount;
    };
    for (size_t i = first; i < particles.Count(); ++i)
    {
        Vector3f point, normal;
        ColorRGBA32 tint;
        if (placementMode == kPlacementVertex)
        {
            // Corners uniformly over all triangles' corners, not by area.
            const uint32_t j = random.Get() % (3u * triangleCount);
            // One number picks both triangle and corner: 7 is corner 1 of triangle 2. A vertex
            // shared by six triangles is therefore six times as likely as one that belongs to a
            // single triangle.
            const MeshTriangleEntry& triangle = triangles[j / 3];
            if (!readable(triangle))
                continue; // the held data changed under the table: the particle stays put
            source.Sample(triangle.indices[j % 3], point, normal, tint);
            if (!source.HasColors())
                tint = triangle.color;
            point += normal * m_MeshNormalOffset;
        }
        else
        {
            // Picks a triangle in proportion to its area by adding up areas until they reach the
            // target. With areas 5, 3 and 2 and a target of 6, the sums run 5, 8 and triangle 1 is
            // taken.
            const float target = (1.0f - Draw(random)) * totalArea;
            // The total was added up before sorting, in another order, so rounding can leave the
            // final sum just below the target. The largest triangle is then used.
            size_t picked = 0;
            float sum = 0.0f;
            for (size_t t = 0; t < triangles.size(); ++t)
            {
                sum += triangles[t].area;
                if (sum >= target)
                {
                    picked = t;
                    break;
                }
            }
            const MeshTriangleEntry& triangle = triangles[picked];
            float a = Draw(random), b = Draw(random);
            // Two draws fill a square, and half of it lies outside the triangle. Folding that half
            // back keeps the spread even and the third weight from going negative: 0.8 and 0.7
            // become 0.2 and 0.3, leaving 0.5 for c.
            if (a + b > 1.0f)
            {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            float c = 1.0f - a - b;
            if (placementMode == kPlacementEdge)
            {
                // Onto one of the three edges: bit 0 picks P0-P2, else bit 1 picks P1-P2 or P0-P1.
                const uint32_t d = random.Get();
                // The weight of the corner opposite the chosen edge is shared equally by the other
                // two, so the sum stays 1. From 0.2, 0.3 and 0.5, dropping b gives 0.35, 0 and
                // 0.65.
                if ((d & 1u) != 0)
                {
                    a += b * 0.5f;
                    c += b * 0.5f;
                    b = 0.0f;
                }
                else if ((d & 2u) != 0)
                {
                    b += a * 0.5f;
                    c += a * 0.5f;
                    a = 0.0f;
                }
                else
                {
                    a += c * 0.5f;
                    b += c * 0.5f;
                    c = 0.0f;
                }
            }
            if (!readable(triangle))
                continue;
            Vector3f p[3], n[3];
            ColorRGBA32 k[3];
            for (int corner = 0; corner < 3; ++corner)
                source.Sample(triangle.indices[corner], p[corner], n[corner], k[corner]);
            point = p[0] * a + p[1] * b + p[2] * c;
            normal = n[0] * a + n[1] * b + n[2] * c;
            if (source.HasColors())
            {
                // Colours are mixed as floats and turned back into bytes once, so rounding happens
                // only at the end.
                const ColorRGBAf f0(k[0]), f1(k[1]), f2(k[2]);
                tint = ColorRGBA32::FromColorRGBAf(f0 * a + f1 * b + f2 * c);
            }
            else
                tint = triangle.color;
            point += normal * m_MeshNormalOffset;
        }
        PlaceParticle(emission, scale, particles, i, point, normal, randomDirection, computeAxis);
        // Multiplies into the colour the particle already has, so its start colour must be set
        // before this method runs.
        particles.color[i] = MultiplyColor32(particles.color[i], tint);
    }
}
