// Stored data is untrusted: each damaged stream below loads without a crash, logs what
// was wrong and leaves a mesh whose parts all fit together. The mutation test runs the
// same reader over many randomly damaged copies of good streams (under the sanitizers
// in the CI build).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/Tests/MeshFixtures.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace meshes_test;

namespace
{
// A standalone VertexData stream: m_CurrentChannels, m_VertexCount, the channel count
// and eight 4-byte channels, then m_DataSize and the bytes.
constexpr size_t kChannelTableOffset = 12;
// Eight entries of 4 bytes end at 12 + 32 = 44, where the byte count of the vertex data sits. The
// entry of channel c starts at 12 + 4 * c and holds its stream, offset, format and dimension, one
// byte each.
constexpr size_t kDataSizeOffset = kChannelTableOffset + 8 * 4;

// Position, colour and uv share one stream of 12 + 4 + 8 = 24 bytes a vertex, 72 bytes for the
// three. The messages expected from the damaged layouts count on these numbers, so a change to the
// channels here must be carried over there.
serialize_test::Bytes TriangleVertexBytes()
{
    VertexData vd;
    vd.Resize(3, kVertexChannelMaskPosition | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0, 0,
              kDefaultStreamLayout, kDefaultChannelFormats);
    // A value in the last vertex shows on reading that offset and stride came through; zeros would
    // compare equal almost anywhere.
    vd.MakeStrideIterator<Vector3f>(kVertexChannelPosition)[2] = Vector3f(1, 2, 3);
    return serialize_test::WriteBytes(vd);
}

// Goes through memcpy because offset need not be aligned for a 32-bit write. The caller keeps
// offset + 4 inside the buffer.
void PutU32(serialize_test::Bytes& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}
} // namespace

TEST(VertexDataTransfer, StoredChannelTablesOfEveryKnownSize)
{
    const serialize_test::Bytes good = TriangleVertexBytes();
    VertexData read;
    serialize_test::ReadBytes<StreamReadTransfer>(good, read);
    EXPECT_EQ(read.GetVertexCount(), 3u);
    EXPECT_EQ(read.GetChannelMask(),
              uint32_t(kVertexChannelMaskPosition | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0));
    EXPECT_EQ(read.MakeStrideIterator<Vector3f>(kVertexChannelPosition)[2], Vector3f(1, 2, 3));

    // Six stored channels: the sixth is the tangent, a colour of dimension 1 becomes 4.
    ChannelInfo six[6] = {};
    six[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    // Four bytes of colour sit between 12 and 16 and the tangent's four floats from 16 to 32,
    // which is the stride expected below.
    six[2] = ChannelInfo{0, 12, kVertexFormatColor, 1};
    six[5] = ChannelInfo{0, 16, kVertexFormatFloat, 4};
    VertexData sixRead;
    ASSERT_TRUE(sixRead.ApplyStoredChannels(six, 6));
    EXPECT_EQ(sixRead.GetChannel(kVertexChannelColor).dimension, 4);
    EXPECT_TRUE(sixRead.HasChannel(kVertexChannelTangent));
    EXPECT_EQ(sixRead.GetStream(0).stride, 32);

    // No stored table: the old mask, its bit 5 moved to the tangent (position and
    // tangent, 28 bytes a vertex).
    serialize_test::Bytes none(16 + 56, 0);
    // 0x21 is bits 0 and 5. A count of 0 in the third word means no entries follow, so the data
    // size comes at byte 12 and not at 44. Position takes 12 bytes and tangent 16, so two vertices
    // need the 56 bytes given.
    PutU32(none, 0, 0x21);
    PutU32(none, 4, 2);
    PutU32(none, 8, 0);
    PutU32(none, 12, 56);
    VertexData old;
    {
        LogCapture quiet;
        serialize_test::ReadBytes<StreamReadTransfer>(none, old);
        EXPECT_TRUE(quiet.Errors().empty());
    }
    EXPECT_EQ(old.GetChannelMask(), uint32_t(kVertexChannelMaskPosition | kVertexChannelMaskTangent));
    EXPECT_EQ(old.GetVertexCount(), 2u);
    EXPECT_EQ(old.GetStream(0).stride, 28);

    // Seven entries are no known table.
    serialize_test::Bytes seven(4 * 3 + 7 * 4 + 4, 0);
    PutU32(seven, 0, 1);
    // Zero vertices need no data, which leaves the entry count as the one thing wrong.
    PutU32(seven, 4, 0);
    PutU32(seven, 8, 7);
    VertexData sevenRead;
    LogCapture log;
    serialize_test::ReadBytes<StreamReadTransfer>(seven, sevenRead);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unknown shader channel count"});
    EXPECT_EQ(sevenRead.GetChannelMask(), 0u);
}

TEST(VertexDataTransfer, DamagedLayoutsLeaveTheVertexDataEmpty)
{
    struct Case
    {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The stride is not stored but added up from the channel sizes, so an offset of 30 is held
    // against 24 even though that channel would end at 38. Eighty floats are 320 bytes, past the
    // limit of 255 before the other channels count. A size word of 8 falls short of 3 * 24 = 72.
    const Case cases[] = {
        {"stream above 3",
         kChannelTableOffset + 0,
         {4, 0, kVertexFormatFloat, 3},
         "Vertex data channel 0 uses stream 4; streams are 0 to 3"},
        {"unknown format", kChannelTableOffset + 2 * 4, {0, 12, 9, 4}, "Vertex data channel 2 has an unknown format 9"},
        {"offset past the stride",
         kChannelTableOffset + 3 * 4,
         {0, 30, kVertexFormatFloat, 2},
         "Vertex data channel 3 lies past the end of its vertex (offset 30, stride 24)"},
        {"stride over 255 bytes",
         kChannelTableOffset + 7 * 4,
         {0, 0, kVertexFormatFloat, 80},
         "Vertex data stream 0 is wider than 255 bytes"},
        {"data shorter than the vertices",
         kDataSizeOffset,
         {8, 0, 0, 0},
         "Vertex data holds 8 bytes but its 3 vertices need 72"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        serialize_test::Bytes bytes = TriangleVertexBytes();
        // The replacement bytes overwrite as many good ones, so the rest of the stream stays where
        // the reader looks for it.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.offset));
        VertexData read;
        LogCapture log;
        serialize_test::ReadBytes<StreamReadTransfer>(bytes, read);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        // One bad entry discards the whole layout: no vertices, no channels and no buffer, so
        // nothing half-read is left to use.
        EXPECT_EQ(read.GetVertexCount(), 0u);
        EXPECT_EQ(read.GetChannelMask(), 0u);
        EXPECT_EQ(read.GetDataPtr(), nullptr);
    }
}

// The damage is done to a mesh in memory and then written, so the stream is well formed and its
// contents alone are wrong. One error is expected per case, the damaged part is dropped, and what
// remains must still fit together.
TEST_F(MeshTest, DamagedMeshPartsAreDroppedWithTheirError)
{
    struct Case
    {
        const char* what;
        void (*damage)(Mesh&);
        const char* message;
        void (*check)(const Mesh&);
        bool uncompressedOnly; // a compressed record cannot store a skin of another length
    };
    // The quad's index buffer is 20 bytes: 6 indices, then a strip of 4 at byte 12. A count of 40
    // asks for 80 bytes from there. Byte 2 is the low byte of the second index, so writing 9 turns
    // index 1 into 9.
    const Case cases[] = {
        {"sub-mesh past the index buffer", [](Mesh& m) { const_cast<SubMesh&>(m.GetSubMesh(1)).indexCount = 40; },
         "Mesh 'skinned quad': sub-mesh 1 lies outside the index buffer and is emptied",
         [](const Mesh& m)
         {
             // Emptying stops at the damaged sub-mesh; its neighbour keeps its indices.
             EXPECT_EQ(m.GetSubMesh(1).indexCount, 0u);
             EXPECT_EQ(m.GetSubMesh(0).indexCount, 6u);
         },
         false},
        {"index past the vertices", [](Mesh& m) { const_cast<uint8_t&>(m.GetIndexBuffer()[2]) = 9; },
         "Mesh 'skinned quad': sub-mesh 0 uses vertex 9 of 4 vertices and is emptied",
         [](const Mesh& m) { EXPECT_EQ(m.GetSubMesh(0).indexCount, 0u); }, false},
        {"skin of another length",
         [](Mesh& m)
         {
             BoneInfluence three[3];
             m.SetBoneWeights(three, 3);
         },
         "Mesh 'skinned quad' has bone weights for 3 vertices but 4 vertices; they are dropped",
         [](const Mesh& m) { EXPECT_TRUE(m.GetSkin().empty()); }, true},
        {"blend-shape vertex past the vertices",
         [](Mesh& m)
         {
             BlendShapeVertex v;
             // Valid indices are 0 to 3. The shape and its full weight are added as well, so that
             // the vertex index is all that is wrong.
             v.index = 4;
             m.GetBlendShapeData().vertices.push_back(v);
             m.GetBlendShapeData().shapes.push_back(MeshBlendShape{0, 1, false, false});
             m.GetBlendShapeData().fullWeights.push_back(100.0f);
         },
         "Mesh 'skinned quad' has blend shapes that do not fit its vertices; they are dropped",
         [](const Mesh& m) { EXPECT_TRUE(m.GetBlendShapeData().vertices.empty()); }, false},
        {"channel frames past the shapes",
         [](Mesh& m)
         {
             m.GetBlendShapeData().channels.resize(1);
             // The quad has no shapes, so a range ending at 2 + 1 = 3 lies past the end of an
             // empty list.
             m.GetBlendShapeData().channels[0].frameIndex = 2;
             m.GetBlendShapeData().channels[0].frameCount = 1;
         },
         "Mesh 'skinned quad' has blend shapes that do not fit its vertices; they are dropped",
         [](const Mesh& m) { EXPECT_TRUE(m.GetBlendShapeData().channels.empty()); }, false},
    };
    for (int level : {0, 1})
    {
        for (const Case& c : cases)
        {
            if (level != 0 && c.uncompressedOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (level != 0 ? " (compressed)" : ""));
            Mesh* source = BuildSkinnedQuad(NewMesh());
            c.damage(*source);
            source->SetMeshCompression(static_cast<uint8_t>(level));
            const dynamic_array<uint8_t> bytes = WriteFields(*source);
            Mesh* read = NewMesh();
            LogCapture log;
            ReadFields(*read, bytes);
            EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
            c.check(*read);
            ExpectConsistent(*read);
        }
    }
}

TEST_F(MeshTest, RandomlyDamagedStreamsLoadConsistently)
{
    // The fixed seed gives the same damage on each run, so a failure can be repeated. Plain %
    // keeps that true across standard libraries, whose distributions may differ where mt19937 does
    // not.
    std::mt19937 random(20261217);
    for (Mesh* (*build)(Mesh*) : {&BuildTriangle, &BuildSkinnedQuad, &BuildBlendMesh})
    {
        for (int level : {0, 2})
        {
            Mesh* source = build(NewMesh());
            source->SetMeshCompression(static_cast<uint8_t>(level));
            const dynamic_array<uint8_t> good = WriteFields(*source);
            for (int round = 0; round < 150; ++round)
            {
                // Damage starts from a fresh copy in each round; inside a round up to four changes
                // pile up.
                dynamic_array<uint8_t> bytes(good);
                const int mutations = 1 + int(random() % 4);
                for (int m = 0; m < mutations; ++m)
                {
                    // Needs a stream that is not empty, which the break at the foot of this loop
                    // ensures.
                    const size_t at = random() % bytes.size();
                    switch (random() % 4)
                    {
                    case 0: // a bit flip
                        bytes[at] ^= uint8_t(1u << (random() % 8));
                        break;
                    case 1: // a byte of any value
                        bytes[at] = uint8_t(random());
                        break;
                    case 2: // a 32-bit word made large or negative (counts, sizes)
                        if (at + 4 <= bytes.size())
                        {
                            const uint32_t values[4] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, uint32_t(random())};
                            // Rounding down to a word boundary moves the write towards the front,
                            // so the check above still covers it: at = 7 writes bytes 4 to 7.
                            std::memcpy(bytes.data() + (at & ~size_t(3)), &values[random() % 4], 4);
                        }
                        break;
                    default: // cut short
                        bytes.resize(at);
                        break;
                    }
                    // A cut at 0 leaves nothing, and another mutation would take a remainder by
                    // zero. The empty stream still goes to the reader.
                    if (bytes.empty())
                        break;
                }
                Mesh* read = NewMesh();
                LogCapture log;
                // The result is ignored: damaged data may be refused or accepted, and in both
                // cases the mesh has to be consistent.
                ReadFields(*read, bytes);
                ExpectConsistent(*read);
                // What was read can be used: bounds, triangles and a write all run.
                read->RecalculateBounds();
                dynamic_array<uint32_t> triangles(kMemTempAlloc);
                read->GetAllTriangles(triangles);
                WriteFields(*read);
                DestroyObject(read);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The seed corpus of the mesh fuzz entry (Tests/Fuzz/Corpus/Mesh; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): a triangle, a skinned quad and a blend-shape mesh, plain and
// compressed, through the stream reader. Every seed reads back whole.
TEST_F(MeshTest, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Meshes", "Mesh");
    const std::pair<const char*, Mesh* (*)(Mesh*)> builders[] = {
        {"triangle", &BuildTriangle}, {"skinned-quad", &BuildSkinnedQuad}, {"blend-shapes", &BuildBlendMesh}};
    for (const auto& [name, build] : builders)
    {
        for (int level : {0, 2})
        {
            Mesh* source = build(NewMesh());
            source->SetMeshCompression(static_cast<uint8_t>(level));
            const dynamic_array<uint8_t> bytes = WriteFields(*source);
            Mesh* read = NewMesh();
            EXPECT_TRUE(ReadFields(*read, bytes)) << name;
            DestroyObject(read);
            DestroyObject(source);
            // A seed is a single zero byte followed by the stream.
            std::vector<uint8_t> input = {0};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(name) + (level == 0 ? "" : "-compressed"), input);
        }
    }
    // A compressed triangle whose stored vertex range or start is not finite: its vertices
    // unpack as infinities or NaNs, which the entry's write packs again (a NaN range once
    // reached an unsigned conversion there).
    const std::pair<const char*, std::pair<float, float>> unpackable[] = {
        {"triangle-compressed-nan-range", {std::numeric_limits<float>::quiet_NaN(), 0.0f}},
        {"triangle-compressed-infinite-start", {1.0f, std::numeric_limits<float>::infinity()}},
    };
    for (const auto& [name, rangeAndStart] : unpackable)
    {
        Mesh* source = BuildTriangle(NewMesh());
        source->SetMeshCompression(2);
        CompressedMesh packed;
        // Packs the same mesh with the settings of the same level, which yields the count, range
        // and start that WriteFields stores and so the bytes to look for.
        packed.Compress(*source, GetMeshCompressionSettings(2));
        dynamic_array<uint8_t> bytes = WriteFields(*source);
        // The vertices' count, range and start lie together in the stored form.
        uint8_t stored[12];
        std::memcpy(stored, &packed.m_Vertices.m_NumItems, 4);
        std::memcpy(stored + 4, &packed.m_Vertices.m_Range, 4);
        std::memcpy(stored + 8, &packed.m_Vertices.m_Start, 4);
        // Matching all 12 bytes at once makes a chance hit on other data unlikely; the first match
        // is taken.
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(stored), std::end(stored));
        // Has to stop here on a miss, since the patch below writes through the iterator.
        ASSERT_NE(at, bytes.end()) << name;
        // The count in the first 4 bytes stays as it was and the stream keeps its length, so the
        // two floats are the only change.
        std::memcpy(&*at + 4, &rangeAndStart.first, 4);
        std::memcpy(&*at + 8, &rangeAndStart.second, 4);
        DestroyObject(source);
        Mesh* read = NewMesh();
        // Numbers that are not finite do not make the read fail.
        EXPECT_TRUE(ReadFields(*read, bytes)) << name;
        // Packing the unpacked infinities and NaNs again is the step being exercised.
        WriteFields(*read);
        DestroyObject(read);
        std::vector<uint8_t> input = {0};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.Add(name, input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
