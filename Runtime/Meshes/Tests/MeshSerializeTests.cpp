/*
 * Writes meshes to a byte array, reads them into a fresh mesh and compares the two, for plain,
 * byte-swapped, compressed and older stored layouts. Reading into a new mesh matters, because data
 * left in a reused one could hide a field that was not read. Lossless paths end in an exact
 * comparison, compressed ones in tolerances derived from the settings of their level. The last two
 * tests read through a type tree, which describes the fields in the stream, so that a layout other
 * than the current one can be matched to the mesh.
 */
#include <cmath>
#include <random>

#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/Tests/MeshFixtures.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace meshes_test;

namespace
{
// On writing, this makes a mesh with a compression level store its raw fields; on reading, it
// takes the raw fields as they stand.
constexpr int32_t kUncompressedFlag = 0x4000;

// Reverses numbers as they are written, but the index and vertex data pass through as plain bytes.
// The caller therefore has to swap those in the mesh first.
dynamic_array<uint8_t> WriteBigEndian(Mesh& mesh)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    serialize_test::SwappingWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    mesh.Transfer(transfer);
    // Hands what is still cached to the block writer; a copy taken before this could miss the end
    // of the stream.
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    return bytes;
}

// An ASSERT in here leaves just this function, and the calling test goes on. Sizes are asserted
// where a loop or memcmp below relies on them being equal.
void ExpectSameMesh(const Mesh& a, const Mesh& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(Bytes(a.GetIndexBuffer()), Bytes(b.GetIndexBuffer()));
    ExpectSameSubMeshes(a, b);
    ExpectSameSkin(a, b);
    const VertexData& x = a.GetVertexData();
    const VertexData& y = b.GetVertexData();
    EXPECT_EQ(x.GetChannelMask(), y.GetChannelMask());
    EXPECT_EQ(x.GetVertexCount(), y.GetVertexCount());
    for (int c = 0; c < kVertexChannelCount; ++c)
        EXPECT_EQ(x.GetChannel(c), y.GetChannel(c)) << c;
    ASSERT_EQ(x.GetDataSize(), y.GetDataSize());
    // An empty mesh may have a null data pointer, which memcmp must not be given even for zero
    // bytes.
    if (x.GetDataSize() != 0)
    {
        EXPECT_EQ(0, std::memcmp(x.GetDataPtr(), y.GetDataPtr(), x.GetDataSize()));
    }
    EXPECT_EQ(a.GetBounds().m_Center, b.GetBounds().m_Center);
    EXPECT_EQ(a.GetBounds().m_Extent, b.GetBounds().m_Extent);
    EXPECT_EQ(a.GetBindPose().size(), b.GetBindPose().size());
    // Bounded by both sizes, because the size check above is an EXPECT and does not stop on a
    // difference.
    for (size_t i = 0; i < a.GetBindPose().size() && i < b.GetBindPose().size(); ++i)
    {
        EXPECT_EQ(a.GetBindPose()[i], b.GetBindPose()[i]);
    }
    EXPECT_EQ(a.GetRootBoneNameHash(), b.GetRootBoneNameHash());
    EXPECT_EQ(a.IsReadable(), b.IsReadable());
    EXPECT_EQ(a.GetMeshCompression(), b.GetMeshCompression());
    const BlendShapeData& s = a.GetBlendShapeData();
    const BlendShapeData& t = b.GetBlendShapeData();
    ASSERT_EQ(s.channels.size(), t.channels.size());
    for (size_t i = 0; i < s.channels.size(); ++i)
    {
        EXPECT_STREQ(s.channels[i].name.c_str(), t.channels[i].name.c_str());
        EXPECT_EQ(s.channels[i].frameCount, t.channels[i].frameCount);
    }
    ASSERT_EQ(s.vertices.size(), t.vertices.size());
    for (size_t i = 0; i < s.vertices.size(); ++i)
        EXPECT_EQ(s.vertices[i].vertex, t.vertices[i].vertex);
    EXPECT_EQ(s.shapes.size(), t.shapes.size());
    EXPECT_EQ(std::vector<float>(s.fullWeights.begin(), s.fullWeights.end()),
              std::vector<float>(t.fullWeights.begin(), t.fullWeights.end()));
}

typedef Mesh* (*Builder)(Mesh*);
// A builder added here runs through the plain, big-endian and compressed round trips. Its
// positions must span no more than 2 along an axis and its UVs no more than 1, since the
// compressed tolerances are worked out from those ranges.
const Builder kFixtures[] = {&BuildTriangle, &BuildSkinnedQuad, &BuildBlendMesh};
} // namespace

TEST_F(MeshTest, UncompressedMeshesRoundTrip)
{
    for (Builder build : kFixtures)
    {
        Mesh* original = build(NewMesh());
        const dynamic_array<uint8_t> bytes = WriteFields(*original);
        Mesh* read = NewMesh();
        LogCapture log;
        ASSERT_TRUE(ReadFields(*read, bytes));
        EXPECT_TRUE(log.Errors().empty());
        SCOPED_TRACE(original->GetName());
        ExpectSameMesh(*original, *read);
        // A read replaces both buffers, so both have to be marked as changed.
        EXPECT_TRUE(read->GetVerticesDirty() && read->GetIndicesDirty());
    }
}

TEST_F(MeshTest, BigEndianStreamsReadEqualAfterSwapping)
{
    for (Builder build : kFixtures)
    {
        Mesh* original = build(NewMesh());
        // The stream of a big-endian writer: numbers reversed, index and vertex bytes too.
        Mesh* swapped = build(NewMesh());
        // From here this mesh serves just as a source of bytes, since a 16-bit index 1 now reads
        // as 256. The untouched original is kept for the comparison.
        swapped->SwapIndexBufferBytes();
        const_cast<VertexData&>(swapped->GetVertexData()).SwapEndianess();
        const dynamic_array<uint8_t> bytes = WriteBigEndian(*swapped);

        Mesh* read = NewMesh();
        LogCapture log;
        ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*read, bytes));
        EXPECT_TRUE(log.Errors().empty());
        SCOPED_TRACE(original->GetName());
        ExpectSameMesh(*original, *read);
    }
}

TEST_F(MeshTest, CompressedMeshesRoundTripWithinTheirQuantisation)
{
    for (int level = 1; level <= 3; ++level)
    {
        for (Builder build : kFixtures)
        {
            Mesh* original = build(NewMesh());
            original->SetMeshCompression(static_cast<uint8_t>(level));
            const dynamic_array<uint8_t> bytes = WriteFields(*original);
            Mesh* read = NewMesh();
            LogCapture log;
            ASSERT_TRUE(ReadFields(*read, bytes));
            EXPECT_TRUE(log.Errors().empty());
            SCOPED_TRACE(std::string(original->GetName()) + " level " + std::to_string(level));

            const MeshCompressionSettings& settings = GetMeshCompressionSettings(level);
            EXPECT_EQ(Bytes(original->GetIndexBuffer()), Bytes(read->GetIndexBuffer()));
            ExpectSameSubMeshes(*original, *read);
            EXPECT_EQ(original->GetAvailableChannels(), read->GetAvailableChannels());
            // With 10 bits, for example, a range of 2 has 1023 steps, so a position may be off by
            // 2 / 1023, about 0.002. Colours get another 1 / 255, because they are also rounded to
            // bytes.
            struct Channel
            {
                int channel;
                int dimension;
                double tolerance;
            };
            // One quantisation step over each channel's range (2 here), plus the slack
            // of rebuilding z from x and y for unit vectors.
            const Channel channels[] = {
                {kVertexChannelPosition, 3, 2.0 / ((1 << settings.vertexBits) - 1)},
                {kVertexChannelNormal, 3, 0.2},
                {kVertexChannelTangent, 4, 0.2},
                {kVertexChannelTexCoord0, 2, 1.0 / ((1 << settings.uvBits) - 1)},
                {kVertexChannelColor, 4, 1.0 / ((1 << settings.colorBits) - 1) + 1.0 / 255},
            };
            for (const Channel& c : channels)
            {
                const std::vector<float> a = ChannelFloats(*original, c.channel, c.dimension);
                const std::vector<float> b = ChannelFloats(*read, c.channel, c.dimension);
                // Equal sizes are asserted because the loop indexes both arrays by the length of
                // the first.
                ASSERT_EQ(a.size(), b.size()) << c.channel;
                for (size_t i = 0; i < a.size(); ++i)
                    EXPECT_NEAR(a[i], b[i], c.tolerance) << "channel " << c.channel << " value " << i;
            }
            ASSERT_EQ(original->GetSkin().size(), read->GetSkin().size());
            for (size_t v = 0; v < read->GetSkin().size(); ++v)
            {
                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_NEAR(original->GetSkin()[v].weight[k], read->GetSkin()[v].weight[k], 1.0 / 31) << v;
                    // An influence of weight zero moves nothing, so its bone index need not
                    // survive compression.
                    if (original->GetSkin()[v].weight[k] != 0.0f)
                    {
                        EXPECT_EQ(original->GetSkin()[v].boneIndex[k], read->GetSkin()[v].boneIndex[k]) << v;
                    }
                }
            }
            // Written compressed: the raw fields are empty.
            Mesh* raw = NewMesh();
            // Reads the same bytes again without unpacking them, to show that the vertices and
            // indices above came from the compressed data.
            ASSERT_TRUE(ReadFields(*raw, bytes, kUncompressedFlag));
            EXPECT_EQ(raw->GetVertexCount(), 0u);
            EXPECT_TRUE(raw->GetIndexBuffer().empty());
        }
    }
}

TEST_F(MeshTest, UncompressedFlagWritesACompressedMeshExactly)
{
    Mesh* original = BuildSkinnedQuad(NewMesh());
    original->SetMeshCompression(2);
    // Level 2 would lose precision, but the flag overrides it, so the exact comparison below must
    // hold. That comparison includes the compression level, which has to be stored even though it
    // was not applied.
    const dynamic_array<uint8_t> bytes = WriteFields(*original, kUncompressedFlag);
    Mesh* read = NewMesh();
    ASSERT_TRUE(ReadFields(*read, bytes, kUncompressedFlag));
    ExpectSameMesh(*original, *read);
}

namespace
{
// The stored layout of version-5 meshes: separate vertex arrays and version-1 sub-meshes.
struct OldSubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB;
    uint32_t isTriStrip = 0;

    // The reader finds fields through the type tree, so this type name and the field names below
    // have to stay as stored, whatever the C++ names are.
    static const char* GetTypeName() { return "SubMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree and tells the reader which older form it has, here
        // the one with a separate strip flag.
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

struct OldColor
{
    // The colour is one packed number here, not four separate bytes.
    uint32_t rgba = 0;
    static const char* GetTypeName() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

// Has just the fields this test needs. Whatever else the current mesh stores is absent from the
// stream and must keep its default on reading.
struct OldMesh
{
    EngineString name = EngineString("old");
    dynamic_array<OldSubMesh> subMeshes;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<Vector3f> vertices;
    dynamic_array<Vector2f> uv;
    dynamic_array<Vector3f> normals;
    dynamic_array<OldColor> colors;
    AABB bounds;

    static const char* GetTypeName() { return "Mesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // One function both builds the type tree and writes the data, so the tree cannot disagree
        // with the bytes about fields or their order.
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        // A byte array can end anywhere, as the six index bytes of the test do, so padding follows
        // before the next numbers.
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
        transfer.Transfer(bounds, "m_LocalAABB");
    }
};
} // namespace

TEST_F(MeshTest, OldLayoutsReadThroughTheirTypeTree)
{
    OldMesh old;
    old.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // One normal fewer than there are vertices: the reader must fill in the third as zero and not
    // drop the channel or read past the array.
    old.normals = {Vector3f(0, 0, 1), Vector3f(0, 1, 0)};
    old.uv = {Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(0, 1)};
    OldColor red;
    // Copied as bytes so that red comes first in memory whatever the byte order of the machine;
    // red is 255 and alpha 30 in the checks below.
    const uint8_t rgba[4] = {255, 10, 20, 30};
    std::memcpy(&red.rgba, rgba, 4);
    old.colors = {red, red, red};
    const uint16_t indices[3] = {0, 1, 2};
    old.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
    OldSubMesh strip;
    strip.indexCount = 3;
    // The topology stays 0, so the strip flag alone must turn this into a triangle strip on
    // reading.
    strip.isTriStrip = 1;
    old.subMeshes.push_back(strip);
    // These bounds deliberately do not fit the vertices, whose extent is (0.5, 0.5, 0). Finding
    // (4, 5, 6) afterwards shows that the stored bounds were kept and not recalculated.
    old.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0);
        build.Transfer(old, "Base");
    }
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    write.Transfer(old, "Base");
    write.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);

    Mesh* mesh = NewMesh();
    LogCapture log;
    ReadFieldsWithTree(*mesh, tree, bytes);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_STREQ(mesh->GetName(), "old");
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(mesh->GetAvailableChannels(), uint32_t(kVertexChannelMaskPosition | kVertexChannelMaskNormal |
                                                     kVertexChannelMaskTexCoord0 | kVertexChannelMaskColor));
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    mesh->ExtractNormalArray(normals);
    EXPECT_EQ(normals[1], Vector3f(0, 1, 0));
    EXPECT_EQ(normals[2], Vector3f(0, 0, 0));
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    mesh->ExtractColorArray32(colors);
    EXPECT_EQ(colors[2].r, 255);
    EXPECT_EQ(colors[2].a, 30);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(4, 5, 6));
}

TEST_F(MeshTest, CurrentLayoutReadsThroughItsOwnTypeTree)
{
    Mesh* original = BuildBlendMesh(NewMesh());
    original->SetMeshCompression(1);
    TypeTree tree;
    BuildObjectTypeTree(*original, tree, 0);
    const dynamic_array<uint8_t> bytes = WriteFields(*original);
    Mesh* read = NewMesh();
    LogCapture log;
    ReadFieldsWithTree(*read, tree, bytes);
    EXPECT_TRUE(log.Errors().empty());
    // Compression at level 1 moves vertex values slightly, so the checks keep to what survives
    // exactly: indices, counts and blend shape names.
    EXPECT_EQ(Bytes(original->GetIndexBuffer()), Bytes(read->GetIndexBuffer()));
    EXPECT_EQ(read->GetVertexCount(), 3u);
    EXPECT_EQ(read->GetBlendShapeData().channels.size(), 2u);
    EXPECT_STREQ(read->GetBlendShapeData().channels[1].name.c_str(), "blink");
}
