// Sorting draw entries into layers and merging them into batches and draw calls.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/CanvasBatchBuilder.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using namespace UI;
using camera_test::CameraLog;

namespace
{
// A flat rectangle entry with material and texture; four vertices and six indices unless
// told otherwise.
CanvasDrawEntry Entry(int32_t material, float minX, float minY, float maxX, float maxY, int32_t texture = 0,
                      uint32_t vertices = 4)
{
    CanvasDrawEntry e;
    e.materialID = material;
    e.textureID = texture;
    e.subMesh.vertexCount = vertices;
    e.subMesh.indexCount = 6;
    e.canvasBounds = MinMaxAABB(Vector3f(minX, minY, 0), Vector3f(maxX, maxY, 0));
    // The overlap test asks whether low is below the other's high in all four lanes; negating the
    // maxima lets one direction of comparison serve both sides. For (0,0)-(10,10) against
    // (5,5)-(15,15) the lanes read 0 < 15, 0 < 15, -10 < -5 and -10 < -5, an overlap. Against a
    // neighbour that starts at x = 10 the third lane reads -10 < -10 and fails, so a shared edge
    // does not count.
    const float low[4] = {minX, minY, -maxX, -maxY};
    const float high[4] = {maxX, maxY, -minX, -minY};
    std::copy(low, low + 4, e.overlapLow);
    std::copy(high, high + 4, e.overlapHigh);
    e.visible = true;
    return e;
}

// The index records where an entry stood before sorting; SortedOrder reads it back from the sorted
// copies.
std::vector<CanvasDrawEntry> Numbered(std::vector<CanvasDrawEntry> entries)
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].entryIndex = static_cast<int32_t>(i);
    return entries;
}

// The gathered positions of the entries in drawing order.
std::vector<int32_t> SortedOrder(const std::vector<CanvasDrawEntry>& entries, int32_t cellSize = 10)
{
    // The sort writes into a second array of the same length, so the gathered entries stay as they
    // were.
    std::vector<CanvasDrawEntry> out(entries.size());
    SortCanvasDrawEntries(entries.data(), static_cast<int32_t>(entries.size()), out.data(), cellSize);
    std::vector<int32_t> order;
    for (const CanvasDrawEntry& e : out)
        order.push_back(e.entryIndex);
    return order;
}

// The entry arrives by value, so this helper and the two below change a copy and can be wrapped
// around one another.
CanvasDrawEntry NonFlat(CanvasDrawEntry e)
{
    e.flat = false;
    return e;
}

CanvasDrawEntry Placeholder(CanvasDrawEntry e)
{
    e.nestedCanvas = true;
    return e;
}

CanvasDrawEntry Clipped(CanvasDrawEntry e, const Rectf& clip)
{
    e.clipEnabled = true;
    e.clipRect = clip;
    return e;
}

TEST(CanvasDrawEntrySort, LayersFollowOverlapAndCompatibility)
{
    struct Case
    {
        const char* what;
        std::vector<CanvasDrawEntry> entries;
        std::vector<int32_t> expected;
    };
    // Expected holds gathered positions in drawing order: lower layers first, by material inside a
    // layer. In the second case entry 2 covers entry 0 but shares its material, so both stay in
    // the base layer ahead of material 7: 0, 2, 1. In the third, material 1 covers material 5 and
    // has to move up a layer, although 1 would sort first. With differing clips entry 1 moves up
    // and leaves materials 3 and 5 below it: 2, 0, 1.
    const Case cases[] = {
        {"apart, ordered by material", {Entry(5, 0, 0, 10, 10), Entry(3, 20, 0, 30, 10)}, {1, 0}},
        {"overlap, same material: same layer",
         {Entry(5, 0, 0, 10, 10), Entry(7, 50, 0, 60, 10), Entry(5, 5, 5, 15, 15)},
         {0, 2, 1}},
        {"overlap, other material: next layer",
         {Entry(5, 0, 0, 10, 10), Entry(7, 50, 0, 60, 10), Entry(1, 5, 5, 15, 15)},
         {0, 1, 2}},
        {"overlap, other texture: next layer", {Entry(5, 0, 0, 10, 10, 1), Entry(5, 5, 5, 15, 15, 2)}, {0, 1}},
        {"touching edges do not overlap", {Entry(5, 0, 0, 10, 10), Entry(1, 10, 0, 20, 10)}, {1, 0}},
        {"overlap across cells", {Entry(5, 0, 0, 35, 10), Entry(1, 30, 5, 40, 8)}, {0, 1}},
        {"a non-flat entry splits the order",
         {Entry(5, 0, 0, 10, 10), NonFlat(Entry(1, 100, 0, 110, 10)), Entry(5, 200, 0, 210, 10)},
         {0, 1, 2}},
        {"a placeholder splits the order too",
         {Entry(5, 0, 0, 10, 10), Placeholder(Entry(0, 100, 0, 110, 10)), Entry(3, 200, 0, 210, 10)},
         {0, 1, 2}},
        {"zero width on a cell boundary takes the base layer",
         {NonFlat(Entry(9, 0, 0, 10, 10)), Entry(5, 0, 0, 20, 10), Entry(1, 10, 0, 10, 10)},
         {0, 2, 1}},
        {"overlap with clipping that differs", 
         {Clipped(Entry(5, 0, 0, 10, 10), Rectf(0, 0, 5, 5)), Clipped(Entry(5, 5, 5, 15, 15), Rectf(0, 0, 6, 5)),
          Entry(3, 50, 0, 60, 10)},
         {2, 0, 1}},
        {"no entries", {}, {}},
    };
    // In the zero-width case the four lanes alone would report an overlap with the wide entry, as
    // 10 < 20, 0 < 10, -10 < 0 and -10 < 0. The expected order still keeps both in one layer,
    // where material 1 sorts before material 5.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SortedOrder(Numbered(c.entries))) << c.what;
}

TEST(CanvasDrawEntrySort, EntriesDifferOnlyWhenTheyCannotShareADrawCall)
{
    const CanvasDrawEntry a = Entry(5, 0, 0, 10, 10, 2);
    EXPECT_FALSE(EntriesDiffer(a, a));
    // Position and size play no part in the comparison; they matter to the layering, not to
    // sharing a draw call.
    EXPECT_FALSE(EntriesDiffer(a, Entry(5, 3, 3, 4, 4, 2)));
    EXPECT_TRUE(EntriesDiffer(a, NonFlat(Entry(5, 3, 3, 4, 4, 2))));
    EXPECT_TRUE(EntriesDiffer(a, Placeholder(Entry(5, 3, 3, 4, 4, 2))));
    CanvasDrawEntry alphaOnly = Entry(5, 3, 3, 4, 4, 2);
    alphaOnly.alphaOnlyTexture = true;
    EXPECT_TRUE(EntriesDiffer(a, alphaOnly));
    const CanvasDrawEntry c1 = Clipped(a, Rectf(1, 2, 3, 4));
    // The heights differ by about one float step at 4, which must still count as the same clip;
    // the next check shows that a difference of 0.01 does not.
    EXPECT_FALSE(EntriesDiffer(c1, Clipped(Entry(5, 3, 3, 4, 4, 2), Rectf(1, 2, 3, 4.0000005f))));
    EXPECT_TRUE(EntriesDiffer(c1, Clipped(Entry(5, 3, 3, 4, 4, 2), Rectf(1, 2, 3, 4.01f))));
}

TEST(CanvasDrawEntrySort, HugeAndBrokenBoundsStayBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto entries = Numbered({Entry(5, 0, 0, 10, 10), Entry(5, -1e30f, -1e30f, 1e30f, 1e30f),
                                   Entry(5, -inf, 0, inf, 10), Entry(5, nan, nan, nan, nan), Entry(5, 2, 2, 3, 3)});
    // With cells one unit wide, bounds of 1e30 or infinity would cover far too many cells to visit
    // one by one, so the sort has to return without walking them. Comparisons with NaN are false,
    // which means that entry overlaps nothing by the lane test.
    const std::vector<int32_t> order = SortedOrder(entries, 1);
    ASSERT_EQ(5u, order.size());
    // Just the two ends are pinned; the order of the three extreme entries between them is left
    // open.
    EXPECT_EQ(0, order[0]);
    EXPECT_EQ(4, order.back()) << "drawn after the huge entries it may cover";
}

class CanvasBatchBuildTest : public CanvasFixture
{
protected:
    void SetUp() override
    {
        // The name table is process-wide and may be left from an earlier test. It has to exist
        // before the canvas property names are looked up in it.
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        CanvasFixture::SetUp();
        InitCanvasPropertyNames();
    }

    void TearDown() override
    {
        // The draw calls hold counted property sheets, so they are released before the base
        // fixture is torn down.
        data.Release();
        CanvasFixture::TearDown();
    }

    int32_t Build(const std::vector<CanvasDrawEntry>& entries, float alpha = 1.0f, bool linear = false)
    {
        // Everything a build appends to is reset, but the drawCalls pool is kept: with
        // usedDrawCalls at 0 its records are spare and their sheets can be taken again.
        data.batches.clear();
        data.usedDrawCalls = 0;
        data.bounds = MinMaxAABB();
        subs.assign(entries.size(), UI::CanvasSubBatch());
        const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
        // The entries go in as given, without sorting, so the tests pass them in drawing order.
        // The result is the number of entries left out for having too many vertices.
        return BuildCanvasBatches(data, entries.data(), subs.data(), static_cast<int32_t>(entries.size()), color,
                                  linear);
    }

    const CanvasDrawCall& Call(int32_t index) { return data.drawCalls[static_cast<size_t>(index)]; }

    static Vector4f VectorOf(const ShaderPropertySheet& sheet, const char* name)
    {
        const int32_t offset = sheet.FindVector(GetPropertyNameID(name));
        EXPECT_GE(offset, 0) << name;
        // A negative offset means the property is missing; the failure is already recorded, and
        // the default value avoids a read at a bad offset.
        return offset >= 0 ? sheet.GetVectorAtOffset(offset) : Vector4f();
    }

    static float FloatOf(const ShaderPropertySheet& sheet, const char* name)
    {
        const int32_t offset = sheet.FindFloat(GetPropertyNameID(name));
        EXPECT_GE(offset, 0) << name;
        // The fallback of -1 matches neither of the flag values 0 and 1 that the tests expect.
        return offset >= 0 ? sheet.GetFloatAtOffset(offset) : -1.0f;
    }

    CanvasBatchData data;
    std::vector<UI::CanvasSubBatch> subs;
};

TEST_F(CanvasBatchBuildTest, NoEntriesLeaveNoBatchAndEmptyBounds)
{
    EXPECT_EQ(0, Build({}));
    EXPECT_TRUE(data.batches.empty());
    EXPECT_EQ(0, data.usedDrawCalls);
    EXPECT_FALSE(data.bounds.IsValid());
}

TEST_F(CanvasBatchBuildTest, MaterialsMakeBatchesAndTexturesOrClipsMakeDrawCalls)
{
    // Material 5 gives one batch with two draw calls, as the texture changes from 1 to 2. The
    // placeholder ends that batch, and material 7 gives another with two calls, as the clip
    // changes.
    const auto entries = Numbered({Entry(5, 0, 0, 10, 10, 1), Entry(5, 0, 0, 10, 10, 1), Entry(5, 0, 0, 10, 10, 2),
                                   Placeholder(Entry(0, 0, 0, 1, 1)), Entry(7, 20, 20, 30, 30, 2),
                                   Clipped(Entry(7, 0, 0, 1, 1, 2), Rectf(0, 0, 1, 1))});
    Build(entries);
    ASSERT_EQ(3u, data.batches.size());
    EXPECT_EQ(5, data.batches[0].materialID);
    EXPECT_EQ(2, data.batches[0].drawCallCount);
    EXPECT_TRUE(data.batches[1].nestedCanvas);
    EXPECT_EQ(0, data.batches[1].drawCallCount);
    EXPECT_FALSE(subs[3].drawable);
    EXPECT_EQ(7, data.batches[2].materialID);
    // The placeholder uses no draw call, so this batch starts right after the two calls of the
    // first.
    EXPECT_EQ(2, data.batches[2].firstDrawCall);
    EXPECT_EQ(2, data.batches[2].drawCallCount);
    EXPECT_EQ(4, data.usedDrawCalls);

    // Ranges run on through the shared buffers.
    const int32_t expected[4][4] = {{0, 0, 8, 12}, {24, 8, 4, 6}, {36, 12, 4, 6}, {48, 16, 4, 6}};
    // Columns are first index byte, base vertex, vertex count and index count. The first call
    // merges two entries into 8 vertices and 12 indices; at two bytes an index the second call
    // starts at byte 24 and vertex 8, and the third at byte 24 + 12 = 36 and vertex 12.
    for (int32_t i = 0; i < 4; ++i)
    {
        const DrawBuffersRange& r = Call(i).range;
        EXPECT_EQ(kPrimitiveTriangles, r.topology);
        EXPECT_EQ(expected[i][0], r.firstIndexByte) << i;
        EXPECT_EQ(expected[i][1], r.baseVertex) << i;
        EXPECT_EQ(expected[i][2], r.vertexCount) << i;
        EXPECT_EQ(expected[i][3], r.indexCount) << i;
    }
    // The second entry is merged into the first call and takes that call's base of 0; the third
    // opens a new call, so its base is 8.
    EXPECT_EQ(0, subs[1].baseVertex);
    EXPECT_EQ(8, subs[2].baseVertex);
    EXPECT_EQ(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(30, 30, 0)).m_Max, data.bounds.m_Max);

    // A rebuild takes the same pooled sheets again.
    ShaderPropertySheet* first = Call(0).sheet;
    // Build resets the used count but not the pool, so equal entries need no fifth record.
    Build(entries);
    EXPECT_EQ(first, Call(0).sheet);
    EXPECT_EQ(4u, data.drawCalls.size());
}

TEST_F(CanvasBatchBuildTest, DrawCallsSplitBelowTheVertexLimitAndTooLargeEntriesAreLeftOut)
{
    struct Case
    {
        std::vector<uint32_t> vertices;
        std::vector<int32_t> callVertices;
        int32_t dropped;
    };
    // A call holds at most 65535 vertices: 40000 + 25535 just fits, while one vertex more opens a
    // second call. An entry that is too large by itself is dropped and also ends the running call,
    // which is why {4, 70000, 4} gives two calls of 4 and not one of 8.
    const Case cases[] = {
        {{40000, 25535}, {65535}, 0},
        {{40000, 25536}, {40000, 25536}, 0},
        {{65535, 1, 1}, {65535, 2}, 0},
        {{65536}, {}, 1},
        {{4, 70000, 4}, {4, 4}, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<CanvasDrawEntry> entries;
        for (uint32_t v : c.vertices)
            entries.push_back(Entry(5, 0, 0, 10, 10, 0, v));
        CameraLog().clear();
        EXPECT_EQ(c.dropped, Build(Numbered(entries)));
        std::vector<int32_t> made;
        for (int32_t i = 0; i < data.usedDrawCalls; ++i)
            made.push_back(Call(i).range.vertexCount);
        EXPECT_EQ(c.callVertices, made) << c.vertices.size();
        // One material makes a single batch, or none when the sole entry was dropped.
        EXPECT_LE(data.batches.size(), 1u);
        if (c.dropped > 0)
        {
            ASSERT_EQ(1u, CameraLog().size());
            EXPECT_EQ("1 canvas element(s) have more than 65535 vertices in one submesh and are not drawn.",
                      CameraLog()[0]);
        }
    }
}

TEST_F(CanvasBatchBuildTest, EachDrawCallSetsTheFourUIProperties)
{
    CanvasDrawEntry alphaOnly = Entry(5, 0, 0, 10, 10, 0);
    alphaOnly.alphaOnlyTexture = true;
    // The three entries share a material but differ in clip or texture kind, so they stay three
    // calls in the order given.
    Build(Numbered({Entry(5, 0, 0, 10, 10), Clipped(Entry(5, 0, 0, 10, 10), Rectf(10, 20, 30, 40)), alphaOnly}));
    ASSERT_EQ(3, data.usedDrawCalls);
    const float inf = std::numeric_limits<float>::infinity();

    const ShaderPropertySheet& plain = *Call(0).sheet;
    // Without clipping the rectangle is infinite on all sides, so it holds every finite point even
    // if a shader ignores the flag.
    EXPECT_EQ(Vector4f(-inf, -inf, inf, inf), VectorOf(plain, "_ClipRect"));
    EXPECT_EQ(0.0f, FloatOf(plain, "_UseClipRect"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf(plain, "_TextureSampleAdd"));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), VectorOf(plain, "_MainTex_TexelSize")) << "no texture";

    const ShaderPropertySheet& clipped = *Call(1).sheet;
    // Rectf takes position and size, while the property holds both corners: 10 + 30 = 40 and 20 +
    // 40 = 60.
    EXPECT_EQ(Vector4f(10, 20, 40, 60), VectorOf(clipped, "_ClipRect"));
    EXPECT_EQ(1.0f, FloatOf(clipped, "_UseClipRect"));

    // The added colour is white with zero alpha, so the texture contributes its alpha alone.
    EXPECT_EQ(Vector4f(1, 1, 1, 0), VectorOf(*Call(2).sheet, "_TextureSampleAdd"));
}

TEST_F(CanvasBatchBuildTest, ColoursMultiplyTheCanvasAlphaAndGoLinearInLinearProjects)
{
    CanvasDrawEntry e = Entry(5, 0, 0, 10, 10);
    e.color = ColorRGBAf(0.5f, 2.0f, 1.0f, 0.5f);
    e.groupAlpha = 0.5f;
    Build({e}, 0.5f, false);
    // The canvas alpha is rounded to a byte first: 0.5 * 255 = 127.5 becomes 128. Entry alpha and
    // group alpha then multiply it by 0.5 * 0.5 = 0.25, giving about 0.125.
    const float canvasAlpha = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(0.5f, subs[0].color[0]);
    // Colour components above 1 pass through without clamping.
    EXPECT_FLOAT_EQ(2.0f, subs[0].color[1]);
    EXPECT_FLOAT_EQ(canvasAlpha * 0.25f, subs[0].color[3]);

    Build({e}, 0.5f, true);
    // 0.5 follows the sRGB curve to about 0.214; the value 2 lies above its range and is raised to
    // the power 2.2 instead, about 4.59.
    EXPECT_NEAR(0.214f, subs[0].color[0], 0.001f);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), subs[0].color[1], 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, subs[0].color[2]);
    EXPECT_FLOAT_EQ(canvasAlpha * 0.25f, subs[0].color[3]) << "alpha stays as it is";
}
} // namespace
