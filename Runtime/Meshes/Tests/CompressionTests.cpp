/*
 * Packs floats, integers and quaternions into a few bits each, unpacks them again and checks both
 * the stored form and the result. The first four tests pin the bit vectors themselves; the curve
 * and mesh tests then go through CompressedAnimationCurve and CompressedMesh, whose fields are
 * such vectors, so a change of rounding or bit order shows up in both. Damaged records are made by
 * altering the fields of a well-formed one. The curve and mesh must then answer false and log
 * exactly one error. Tolerances allow for the quantising step, while exact comparisons guard the
 * stored layout.
 */
#include <cmath>
#include <limits>

#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Tests/MeshFixtures.h"

using namespace meshes_test;

// Each case goes through a full round trip, checking the chosen bit size, the byte count and the
// error of every value.
TEST(PackedBitVector, FloatsQuantiseOverTheirRange)
{
    struct Case
    {
        std::vector<float> values;
        int bits;
        // When true, the range of the values raises or lowers the requested bit size; when false,
        // the size is used as given, up to the cap of 32.
        bool adjust;
        int expectedBits;
    };
    const Case cases[] = {
        {{0.0f, 4.0f, 1.0f, 2.5f}, 16, true, 18}, // range 4 adds 2 bits
        {{0.0f, 0.5f, 0.25f}, 16, true, 15},      // range 0.5 takes one away
        {{0.0f, 0.75f}, 16, true, 16},            // above 0.5 up to 1 keeps the size
        {{3.0f, 3.0f, 3.0f}, 16, true, 0},        // no range, no bits
        {{-1.0f, 1.0f, 0.3f}, 8, false, 8},
        {{-1.0f, 1.0f, 0.3f}, 40, false, 32}, // capped at 32
        {{0.0f, 1.0f / 4096.0f}, 8, true, 0}, // below one step: nothing left
    };
    for (const Case& c : cases)
    {
        PackedFloatVector vector;
        vector.PackFloats(c.values.data(), 1, 4, static_cast<int>(c.values.size()), c.bits, c.adjust);
        EXPECT_EQ(vector.m_BitSize, c.expectedBits) << c.values.size();
        EXPECT_EQ(vector.m_NumItems, c.values.size());
        // Items follow each other without padding and only the total is rounded up to whole bytes:
        // three items of 15 bits are 45 bits, so 6 bytes.
        EXPECT_EQ(vector.m_Data.size(), (c.values.size() * size_t(c.expectedBits) + 7) / 8);
        std::vector<float> back(c.values.size());
        ASSERT_TRUE(vector.UnpackFloats(back.data(), 1, 4));
        const float range =
            *std::max_element(c.values.begin(), c.values.end()) - *std::min_element(c.values.begin(), c.values.end());
        // n bits split the range into 2^n - 1 steps. With no bits that divisor would be 0 and
        // every item unpacks to the same value, so the whole range is allowed as error. The shift
        // is done in 64 bits because the capped case shifts by 32, which is undefined for a 32-bit
        // operand.
        const double step =
            c.expectedBits == 0 ? double(range) : double(range) / double((uint64_t(1) << c.expectedBits) - 1);
        // A full step is allowed, so both truncating and rounding pass; the extra 1e-6 covers
        // float arithmetic, and it is all that is left when the range is 0.
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(back[i], c.values[i], step + 1e-6) << i;
    }
}

TEST(PackedBitVector, ValuesThatAreNotFiniteLeaveTheRangeToTheOthers)
{
    // Data being written may hold an infinity, a NaN or two finite values further apart
    // than a float holds: the range stays finite and such values unpack as the start.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Case
    {
        std::vector<float> values;
        float start;
        float range;
        int expectedBits;
    };
    // In the second case only 0 and 4 count: start 0, range 4, 16 + 2 = 18 bits. In the last one
    // the true range overflows a float, so it is held at the largest float, and the bits it would
    // add stop at 32.
    const Case cases[] = {
        {{1.0f, inf, 2.0f}, 1.0f, 1.0f, 16},
        {{-inf, 0.0f, 4.0f, nan}, 0.0f, 4.0f, 18},
        {{inf, -inf, nan}, 0.0f, 0.0f, 0},
        {{-big, big}, -big, big, 32},
    };
    for (const Case& c : cases)
    {
        PackedFloatVector vector;
        vector.PackFloats(c.values.data(), 1, 4, static_cast<int>(c.values.size()), 16, true);
        EXPECT_EQ(vector.m_Start, c.start) << c.values.size();
        EXPECT_EQ(vector.m_Range, c.range) << c.values.size();
        EXPECT_EQ(vector.m_BitSize, c.expectedBits) << c.values.size();
        std::vector<float> back(c.values.size());
        ASSERT_TRUE(vector.UnpackFloats(back.data(), 1, 4));
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            // Finite values are not compared: in the last case start plus range is -max + max = 0,
            // so the larger value cannot come back.
            if (!std::isfinite(c.values[i]))
            {
                EXPECT_EQ(back[i], c.start) << i;
            }
        }
    }
}

TEST(PackedBitVector, BitsArePackedLeastSignificantFirst)
{
    PackedIntVector ints;
    const uint32_t values[3] = {5, 0, 3}; // 3 bits each: 101 000 011
    // The bit size comes from the largest value: 5 needs 3 bits. Three items make 9 bits, hence
    // two bytes, the second holding only the top bit of the 3, which is 0.
    ints.PackInts(values, 3);
    EXPECT_EQ(ints.m_BitSize, 3);
    ASSERT_EQ(ints.m_Data.size(), 2u);
    EXPECT_EQ(ints.m_Data[0], 0xC5); // bits 0-7: 1 0 1 0 0 0 1 1
    EXPECT_EQ(ints.m_Data[1], 0x00);
    // Unpacking into 16-bit integers here and 32-bit ones below covers both output widths.
    uint16_t back[3];
    ASSERT_TRUE(ints.UnpackInts(back));
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[2], 3);

    const uint32_t zeros[4] = {0, 0, 0, 0};
    // The same vector is packed again on purpose: the earlier bit size and data must be replaced,
    // not added to.
    ints.PackInts(zeros, 4);
    EXPECT_EQ(ints.m_BitSize, 0);
    EXPECT_TRUE(ints.m_Data.empty());

    const uint32_t big[2] = {0xFFFFFFFFu, 1};
    ints.PackInts(big, 2);
    EXPECT_EQ(ints.m_BitSize, 32);
    uint32_t bigBack[2];
    ASSERT_TRUE(ints.UnpackInts(bigBack));
    EXPECT_EQ(bigBack[0], 0xFFFFFFFFu);

    // Damage: data shorter than the items, a bit size above 32, a zero-bit vector that
    // claims more items than any real data has.
    PackedIntVector shortData = ints;
    // Two items of 32 bits need 8 bytes, so 7 is one short.
    shortData.m_Data.resize(7);
    EXPECT_FALSE(shortData.UnpackInts(bigBack));
    PackedIntVector wide = ints;
    wide.m_BitSize = 33;
    EXPECT_FALSE(wide.IsConsistent());
    // With no bits per item no data is required, so comparing the data size with the item count
    // cannot reject this one; the count itself must be limited.
    PackedIntVector endless;
    endless.m_NumItems = 0xFFFFFFFFu;
    EXPECT_FALSE(endless.IsConsistent());
}

// Each quaternion takes 32 bits: a 3-bit header, then the three smaller components in 9 + 10 + 10
// bits. The low two header bits number the largest component, and the third is set when it is
// negative. That component is not stored but rebuilt from the unit length, so the input must be
// normalised.
TEST(PackedBitVector, QuaternionsKeepTheirLargestComponent)
{
    const Quaternionf quats[4] = {
        Quaternionf(0, 0, 0, 1),
        Quaternionf(0.5f, -0.5f, 0.5f, -0.5f), // ties: x wins
        Quaternionf(0.1f, -0.9f, 0.3f, 0.3f),  // a negative largest stays negative
        Quaternionf(-0.0f, 0.6f, 0.0f, 0.8f),
    };
    PackedQuatVector vector;
    vector.PackQuats(quats, 4);
    EXPECT_EQ(vector.m_Data.size(), 16u);
    // The last two arguments are the bit offset and the bit count. Quaternion i starts at bit 32 *
    // i, so offsets 0, 32 and 64 read the first three headers.
    EXPECT_EQ(bitpacking::ReadBits(vector.m_Data.data(), vector.m_Data.size(), 0, 3), 3u); // identity: w
    EXPECT_EQ(bitpacking::ReadBits(vector.m_Data.data(), vector.m_Data.size(), 32, 3),
              0u); // x, the earliest of the ties
    EXPECT_EQ(bitpacking::ReadBits(vector.m_Data.data(), vector.m_Data.size(), 64, 3), 1u | 4u); // y, negative
    // Identity: x in 9 bits, y and z in 10, each zero stored as 2^(n-1) - 1.
    EXPECT_EQ(bitpacking::ReadBits(vector.m_Data.data(), vector.m_Data.size(), 3, 9), 255u);
    EXPECT_EQ(bitpacking::ReadBits(vector.m_Data.data(), vector.m_Data.size(), 12, 10), 511u);

    Quaternionf back[4];
    ASSERT_TRUE(vector.UnpackQuats(back));
    // Zero lies between two codes and falls to the lower: 255 / 511 * 2 - 1 = -1/511 for the 9-bit
    // component, and 511 / 1023 * 2 - 1 = -1/1023 for a 10-bit one. An identity rotation therefore
    // does not come back exactly.
    EXPECT_FLOAT_EQ(back[0].x, -1.0f / 511.0f);
    EXPECT_FLOAT_EQ(back[0].y, -1.0f / 1023.0f);
    EXPECT_NEAR(back[0].w, 1.0f, 1e-5f);
    EXPECT_LT(back[2].y, 0.0f);
    // The coarsest step is that of the 9-bit component, 2 / 511 or about 0.0039, which the
    // tolerance of 0.005 just covers.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(back[i].x, quats[i].x, 0.005f) << i;
        EXPECT_NEAR(back[i].y, quats[i].y, 0.005f) << i;
        EXPECT_NEAR(back[i].z, quats[i].z, 0.005f) << i;
        EXPECT_NEAR(back[i].w, quats[i].w, 0.005f) << i;
    }
}

TEST(CompressedAnimationCurve, KeysComeBackInHundredthsOfASecond)
{
    QuaternionCurve curve;
    // The times are chosen to show truncation: 0.005 s is half a hundredth and becomes 0, and
    // 0.019 s becomes 0.01, where rounding would give 0.02.
    QuaternionKeyframe a(0.005f, Quaternionf(0, 0, 0, 1));
    QuaternionKeyframe b(0.019f, Quaternionf(0, 0.6f, 0, 0.8f));
    QuaternionKeyframe c(1.5f, Quaternionf(0, 0, 0.6f, 0.8f));
    a.inSlope = a.outSlope = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f);
    b.inSlope = b.outSlope = Quaternionf(-0.1f, 0, 0, 0);
    // Assign takes a begin and end pointer, so this leaves one key in the curve; the other two are
    // appended.
    curve.Assign(&a, &a + 1);
    curve.GetKeys().push_back(b);
    curve.GetKeys().push_back(c);
    curve.SetPreInfinity(1);
    curve.SetPostInfinity(2);

    CompressedAnimationCurve compressed;
    compressed.CompressQuatCurve(EngineString("Root/Arm"), curve);
    // Equal in- and out-slopes: one set of four floats per key.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 12u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);

    QuaternionCurve back;
    EngineString path;
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_EQ(path, EngineString("Root/Arm"));
    ASSERT_EQ(back.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(back.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(back.GetKey(1).time, 0.01f);
    EXPECT_FLOAT_EQ(back.GetKey(2).time, 1.5f);
    EXPECT_NEAR(back.GetKey(1).value.y, 0.6f, 0.005f);
    EXPECT_NEAR(back.GetKey(0).inSlope.w, 0.4f, 0.02f);
    EXPECT_EQ(back.GetPreInfinity(), 1);
    EXPECT_EQ(back.GetPostInfinity(), 2);

    // Different out-slopes store both sets; negative times come back shifted to 0.
    curve.GetKeys()[0].outSlope = Quaternionf(0, 0, 0, 0);
    // In hundredths the keys are now at -50, 1 and 150. Moving the first to 0 moves all of them by
    // 50, so the last comes back at 2.0 rather than 1.5.
    curve.GetKeys()[0].time = -0.5f;
    compressed.CompressQuatCurve(EngineString("p"), curve);
    // Three keys of four floats, once for the in-slopes and once for the out-slopes.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 24u);
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, back));
    EXPECT_FLOAT_EQ(back.GetKey(0).time, 0.0f);
    EXPECT_NEAR(back.GetKey(0).outSlope.w, 0.0f, 0.02f);
    EXPECT_NEAR(back.GetKey(2).time, 2.0f, 1e-5f);

    // Values that do not match the times are refused.
    CompressedAnimationCurve damaged = compressed;
    // Two rotations against three key times: the counts disagree although no bytes were removed.
    damaged.m_Values.m_NumItems = 2;
    LogCapture log;
    EXPECT_FALSE(damaged.DecompressQuatCurve(path, back));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Corrupt compressed rotation curve"});
    EXPECT_EQ(back.GetKeyCount(), 3);
}

// Weights are stored as whole thirty-firsts. A vertex's list ends once its weights add up to 31,
// and after three weights the fourth is implied, so the number of stored weights varies per vertex
// while bone indices are kept for each bone used.
TEST_F(MeshTest, BoneWeightsPackInThirtyFirsts)
{
    Mesh* mesh = NewMesh();
    // Only the vertex count matters here, so the positions all stay at zero.
    const Vector3f positions[3] = {};
    mesh->SetVertices(positions, 3);
    const BoneInfluence skin[3] = {
        {{0.5f, 0.5f, 0, 0}, {3, 4, 0, 0}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {1, 2, 3, 4}},
        {{0, 0, 0, 0}, {7, 0, 0, 0}},
    };
    mesh->SetBoneWeights(skin, 3);
    CompressedMesh compressed;
    compressed.Compress(*mesh, GetMeshCompressionSettings(2));
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    ASSERT_TRUE(compressed.m_Weights.UnpackInts(weights.data()));
    // First vertex: 0.5 * 31 = 15.5 gives 15, and the second weight takes 16 to reach 31. Second
    // vertex: 12.4, 9.3 and 6.2 give 12, 9 and 6, leaving 4 for the unstored fourth. The third
    // vertex has no weight at all, and its first bone gets the full 31.
    EXPECT_EQ(weights, (std::vector<uint32_t>{15, 16, 12, 9, 6, 31}));
    std::vector<uint32_t> bones(compressed.m_BoneIndices.m_NumItems);
    ASSERT_TRUE(compressed.m_BoneIndices.UnpackInts(bones.data()));
    EXPECT_EQ(bones, (std::vector<uint32_t>{3, 4, 1, 2, 3, 4, 7}));

    Mesh* read = NewMesh();
    ASSERT_TRUE(compressed.Decompress(*read));
    const dynamic_array<BoneInfluence>& back = read->GetSkin();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FLOAT_EQ(back[0].weight[0], 15.0f / 31);
    EXPECT_FLOAT_EQ(back[0].weight[1], 16.0f / 31);
    EXPECT_EQ(back[0].weight[2], 0.0f);
    // The implied weight collects what truncation took from the others: 31 - 12 - 9 - 6 = 4, so
    // 0.1 comes back as about 0.129.
    EXPECT_FLOAT_EQ(back[1].weight[3], 4.0f / 31);
    EXPECT_EQ(back[1].boneIndex[3], 4);
    EXPECT_EQ(back[2].weight[0], 1.0f);
    EXPECT_EQ(back[2].boneIndex[0], 7);
}

TEST_F(MeshTest, DecompressionRebuildsUnitVectorsAndColours)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[2] = {{0, 0, 0}, {1, 1, 1}};
    mesh->SetVertices(positions, 2);
    // Only x and y of a normal are packed; z is rebuilt from the unit length and takes its
    // direction from a separate sign bit.
    const Vector3f normals[2] = {{1, 0, 0}, {0, 0, -1}}; // z = 0 stores sign 0
    mesh->SetNormals(normals, 2);
    const ColorRGBAf colors[2] = {{0, 0.5f, 1, 1}, {1, 1, 1, 1}};
    mesh->SetColors(colors, 2);
    CompressedMesh compressed;
    compressed.Compress(*mesh, GetMeshCompressionSettings(1));
    std::vector<uint32_t> signs(2);
    ASSERT_TRUE(compressed.m_NormalSigns.UnpackInts(signs.data()));
    EXPECT_EQ(signs, (std::vector<uint32_t>{0, 0}));

    // Colours inside [0, 1] come back as bytes; one outside keeps floats.
    Mesh* read = NewMesh();
    ASSERT_TRUE(compressed.Decompress(*read));
    EXPECT_EQ(read->GetVertexData().GetChannel(kVertexChannelColor).format, kVertexFormatColor);
    dynamic_array<Vector3f> back(kMemTempAlloc);
    read->ExtractNormalArray(back);
    EXPECT_NEAR(back[0].x, 1.0f, 0.01f);
    // With sign 0 the rebuilt z is negated, so quantising errors in x and y can leave it slightly
    // below zero but never above.
    EXPECT_LE(back[0].z, 0.0f);
    EXPECT_NEAR(back[1].z, -1.0f, 0.01f);

    // A single component above 1, here 1.5, is enough to change the format of the whole channel.
    const ColorRGBAf bright[2] = {{0, 0.5f, 1, 1}, {1, 1.5f, 1, 1}};
    mesh->SetColors(bright, 2);
    compressed.Compress(*mesh, GetMeshCompressionSettings(1));
    ASSERT_TRUE(compressed.Decompress(*read));
    EXPECT_EQ(read->GetVertexData().GetChannel(kVertexChannelColor).format, kVertexFormatFloat);

    // Packed x and y beyond unit length decode as (x, y, 0) normalised.
    CompressedMesh overlong = compressed;
    const float pairs[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    // Two floats per vertex, 8 bytes apart, for two vertices. All four are equal, so the range is
    // 0 and 0.9 comes back unchanged; 0.81 + 0.81 exceeds 1, leaving no real z, and normalising
    // (0.9, 0.9, 0) gives sqrt(0.5) for x.
    overlong.m_Normals.PackFloats(pairs, 2, 8, 2, 8, false);
    ASSERT_TRUE(overlong.Decompress(*read));
    read->ExtractNormalArray(back);
    EXPECT_NEAR(back[0].x, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(back[0].z, 0.0f);

    // Without set information, 4 x vertex count items are two 2-dimensional sets.
    CompressedMesh twoSets = compressed;
    const float uvs[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    twoSets.m_UV.PackFloats(uvs, 8, 1, 1, 16, true);
    // Zero means no set information is present, so the layout has to be worked out from the item
    // count: 8 = 4 x 2 vertices.
    twoSets.m_UVInfo = 0;
    ASSERT_TRUE(twoSets.Decompress(*read));
    EXPECT_TRUE(read->GetVertexData().HasChannel(kVertexChannelTexCoord1));
    dynamic_array<float> uv1(kMemTempAlloc);
    read->ExtractUVArray(1, uv1, 2);
    // The sets are stored one after the other: 0 to 3 belong to set 0 and 4 to 7 to set 1, so the
    // second float of set 1 is 5.
    EXPECT_NEAR(uv1[1], 5.0f, 0.001f);
}

// A record has to be checked completely before the target mesh is touched, since a failed
// decompression must leave the target's old vertices and indices in place.
TEST_F(MeshTest, CorruptCompressedRecordsLeaveTheMeshAlone)
{
    Mesh* source = BuildSkinnedQuad(NewMesh());
    CompressedMesh good;
    good.Compress(*source, GetMeshCompressionSettings(1));
    struct Case
    {
        const char* what;
        // Changes one thing in a copy of the intact record. The lambdas below capture nothing,
        // which is what lets them convert to this function pointer.
        void (*damage)(CompressedMesh&);
    };
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 7; }},
        {"short position data", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize(3); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"short tangent signs", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems = 3; }},
        {"short weights data", [](CompressedMesh& c) { c.m_Weights.m_Data.resize(1); }},
        {"endless zero-bit items",
         [](CompressedMesh& c)
         {
             // Items of zero bits need no data, so the size check alone would accept two billion
             // indices.
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_NumItems = 0x7FFFFFFF;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh damaged = good;
        c.damage(damaged);
        // Each case gets a new triangle, whose three vertices and indices differ from the quad's,
        // so even a partial write would show.
        Mesh* target = BuildTriangle(NewMesh());
        LogCapture log;
        EXPECT_FALSE(damaged.Decompress(*target));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Corrupt compressed mesh"});
        EXPECT_EQ(target->GetVertexCount(), 3u);
        EXPECT_EQ(Indices(*target, 0), (std::vector<uint32_t>{0, 1, 2}));
    }
}
