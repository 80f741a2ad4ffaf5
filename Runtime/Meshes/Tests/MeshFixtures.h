/*
 * Builds three small meshes through the Mesh setters, and compares two meshes or checks that one
 * is consistent. A builder fills the mesh it is handed and returns the same pointer, so a call can
 * wrap the creation of the mesh; BuildBlendMesh starts from BuildTriangle and adds to it. The
 * ExpectSame helpers take two meshes, while ExpectConsistent takes one and checks its parts
 * against each other. Failures are reported through gtest macros, so a caller learns of them from
 * the test state and not from a return value.
 */
#pragma once

#include <string>
#include <vector>

#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

// Meshes built in code and what comparing two of them means.
namespace meshes_test
{
// A triangle with normals, colours and one uv set.
inline Mesh* BuildTriangle(Mesh* mesh)
{
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}};
    mesh->SetVertices(positions, 3);
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0, 0, -1}};
    mesh->SetNormals(normals, 3);
    const ColorRGBA32 colors[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {10, 20, 30, 40}};
    mesh->SetColors32(colors, 3);
    const Vector2f uv[3] = {{0, 0}, {1, 0}, {0.25f, 1}};
    mesh->SetUVs(0, uv, 3);
    // The vertices have to be in place first: SetTriangles refuses an index that is not below the
    // vertex count.
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetName("triangle");
    return mesh;
}

// A quad skinned to three bones, with tangents, a strip sub-mesh and bind poses.
inline Mesh* BuildSkinnedQuad(Mesh* mesh)
{
    const Vector3f positions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mesh->SetVertices(positions, 4);
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0.6f, 0.8f, 0, 1}, {0, 1, 0, 1}};
    mesh->SetTangents(tangents, 4);
    mesh->SetSubMeshCount(2, false);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    // Read as a strip this gives (0, 1, 3) and (1, 3, 2), the same square as the list above. The
    // list takes 6 indices of 2 bytes, so the strip starts at byte 12 of the shared index buffer
    // and ends at 20.
    const uint32_t strip[4] = {0, 1, 3, 2};
    mesh->SetTriangles(strip, 4, 1, kPrimitiveTriangleStrip);
    // Weights come first, then bone indices. The weights of a row add up to 1 (0.4 + 0.3 + 0.2 +
    // 0.1 in the third), and the indices stay below 3, the number of bind poses.
    const BoneInfluence skin[4] = {
        {{1.0f, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {2, 1, 0, 1}},
        {{0.7f, 0.3f, 0, 0}, {2, 0, 0, 0}},
    };
    mesh->SetBoneWeights(skin, 4);
    Matrix4x4f poses[3];
    poses[1].SetTranslate(Vector3f(1, 2, 3));
    poses[2].SetScale(Vector3f(2, 2, 2));
    poses[2].Get(0, 3) = 7.0f;
    mesh->SetBindPose(poses, 3);
    mesh->GetBoneNameHashes() = {11u, 22u, 33u};
    mesh->SetRootBoneNameHash(22u);
    mesh->RecalculateBounds();
    mesh->SetName("skinned quad");
    return mesh;
}

// A triangle with two blend shapes of one frame each and one of two frames.
inline Mesh* BuildBlendMesh(Mesh* mesh)
{
    BuildTriangle(mesh);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    for (uint32_t v = 0; v < 3; ++v)
    {
        BlendShapeVertex shapeVertex;
        shapeVertex.index = v;
        shapeVertex.vertex = Vector3f(0, 0, float(v + 1));
        shapeVertex.normal = Vector3f(0.1f, 0, 0);
        shapes.vertices.push_back(shapeVertex);
    }
    // The three frames draw on the three vertices pushed above: the first two split them as 0 to 1
    // and 2, and the third takes all of them again.
    shapes.shapes.push_back(MeshBlendShape{0, 2, true, false});
    shapes.shapes.push_back(MeshBlendShape{2, 1, false, false});
    shapes.shapes.push_back(MeshBlendShape{0, 3, true, true});
    shapes.fullWeights = {100.0f, 50.0f, 100.0f};
    shapes.channels.resize(2);
    shapes.channels[0].name.SetText("smile", kMemString);
    shapes.channels[0].nameHash = 5;
    shapes.channels[0].frameIndex = 0;
    shapes.channels[0].frameCount = 1;
    shapes.channels[1].name.SetText("blink", kMemString);
    shapes.channels[1].nameHash = 6;
    shapes.channels[1].frameIndex = 1;
    // Frames 1 and 2, so the range ends at 1 + 2 = 3, exactly the number of shapes and the largest
    // end ExpectConsistent accepts.
    shapes.channels[1].frameCount = 2;
    mesh->RecalculateBounds();
    mesh->SetName("blend");
    return mesh;
}

inline std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Every channel of every vertex as floats.
inline std::vector<float> ChannelFloats(const Mesh& mesh, int channel, int dimension)
{
    const VertexData& vd = mesh.GetVertexData();
    std::vector<float> out(size_t(vd.GetVertexCount()) * size_t(dimension));
    // A missing channel gives an empty vector, which cannot be mistaken for a channel full of
    // zeros.
    if (!vd.HasChannel(channel))
        return {};
    // The view uses the memory of out as its vertex buffer, so the copy converts the stored format
    // to floats right in the result. Three vertices at dimension 2 give 6 floats, vertex after
    // vertex.
    VertexData view(out.data(), vd.GetVertexCount(), static_cast<VertexChannel>(channel),
                    ChannelFormat{kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    CopyChannels(vd.GetVertexCount(), 1u << channel, vd, view);
    return out;
}

inline void ExpectSameSubMeshes(const Mesh& a, const Mesh& b)
{
    // A different count returns here, before the loop could index b past its last sub-mesh; the
    // calling test itself carries on.
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    for (uint32_t s = 0; s < a.GetSubMeshCount(); ++s)
    {
        const SubMesh& x = a.GetSubMesh(s);
        const SubMesh& y = b.GetSubMesh(s);
        EXPECT_EQ(x.topology, y.topology) << s;
        EXPECT_EQ(x.firstByte, y.firstByte) << s;
        EXPECT_EQ(x.indexCount, y.indexCount) << s;
        EXPECT_EQ(x.firstVertex, y.firstVertex) << s;
        EXPECT_EQ(x.vertexCount, y.vertexCount) << s;
        EXPECT_EQ(x.localAABB.m_Center, y.localAABB.m_Center) << s;
        EXPECT_EQ(x.localAABB.m_Extent, y.localAABB.m_Extent) << s;
    }
}

inline void ExpectSameSkin(const Mesh& a, const Mesh& b)
{
    ASSERT_EQ(a.GetSkin().size(), b.GetSkin().size());
    // Compared byte by byte, so weights must match exactly, with no tolerance for rounding.
    for (size_t v = 0; v < a.GetSkin().size(); ++v)
        EXPECT_EQ(0, std::memcmp(&a.GetSkin()[v], &b.GetSkin()[v], sizeof(BoneInfluence))) << v;
}

// What must hold of any mesh, whatever data it was read from.
inline void ExpectConsistent(const Mesh& mesh)
{
    const VertexData& vd = mesh.GetVertexData();
    // Without a buffer the allowance is 0, so a layout that still needs data fails.
    EXPECT_LE(vd.GetRequiredDataSize(), vd.GetDataPtr() != nullptr ? uint64_t(vd.GetDataSize()) : 0u);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if (!vd.HasChannel(c))
            continue;
        const ChannelInfo& info = vd.GetChannel(c);
        EXPECT_LT(info.stream, kMaxVertexStreams);
        EXPECT_LT(info.format, kVertexFormatCount);
        EXPECT_LE(info.offset + GetVertexFormatSize(info.format) * info.dimension, vd.GetStream(info.stream).stride);
    }
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        EXPECT_TRUE(subMesh.LiesInside(indexBytes)) << s;
        // Null for a range that runs past the buffer, which skips the loop instead of reading
        // outside it.
        const uint16_t* indices = mesh.GetSubMeshIndexData(s);
        for (uint32_t i = 0; indices != nullptr && i < subMesh.indexCount; ++i)
            EXPECT_LT(indices[i], vd.GetVertexCount());
        // Added in 64 bits: in 32 bits a first vertex of 0xFFFFFFFF and a count of 2 would wrap to
        // 1 and pass.
        EXPECT_LE(uint64_t(subMesh.firstVertex) + subMesh.vertexCount, vd.GetVertexCount());
    }
    EXPECT_TRUE(mesh.GetSkin().empty() || mesh.GetSkin().size() == vd.GetVertexCount());
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (const BlendShapeVertex& v : shapes.vertices)
        EXPECT_LT(v.index, vd.GetVertexCount());
    for (const MeshBlendShapeChannel& channel : shapes.channels)
        EXPECT_LE(int64_t(channel.frameIndex) + channel.frameCount, int64_t(shapes.shapes.size()));
}
} // namespace meshes_test
