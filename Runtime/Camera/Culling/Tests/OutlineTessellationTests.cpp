/*
 * Checks that TessellateOutlines turns closed paths into an indexed triangle mesh with the right
 * area, winding, holes and vertex sharing. The first tests run the default tessellator on
 * hand-made or traced outlines and compare meshes in a form that does not depend on triangle
 * order. The later ones pass in ScriptedTessellator, which ignores the contours and returns
 * prepared data, so that failures, welding, rounding and the 16-bit index limit can be tested with
 * exact inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Camera/Culling/Tessellator.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
OutlinePoint TessPoint(float x, float y)
{
    OutlinePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Only the points are filled in; sign, area and bounds keep their defaults, so these tests rely on
// the order of the points alone to tell an outer path from a hole.
void AddPath(OutlineSet& set, const std::vector<std::pair<float, float>>& points)
{
    OutlinePath& path = set.paths.emplace_back();
    for (const auto& p : points)
        path.points.push_back(TessPoint(p.first, p.second));
}

using Triangle = std::array<std::pair<float, float>, 3>;

// Triangles by their corner positions, each rotated to start at its smallest corner,
// sorted: two meshes with the same triangles compare equal whatever their order.
std::vector<Triangle> CanonicalTriangles(const dynamic_array<Vector2f>& vertices,
                                         const dynamic_array<uint16_t>& indices)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        Triangle t;
        for (int k = 0; k < 3; ++k)
        {
            const Vector2f& v = vertices[indices[i + k]];
            t[k] = {v.x, v.y};
        }
        // Rotating keeps the cyclic order of the corners and with it the winding: (b, c, a)
        // becomes (a, b, c). Sorting the corners would make a flipped triangle look equal to the
        // original.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// Cross product of the two edges that leave corner 0. For (0,0), (4,0), (4,4) it is 4 x 4 - 0 x 4
// = 16, twice the area of 8; the reverse order gives -16.
float TwiceSignedArea(const Triangle& t)
{
    return (t[1].first - t[0].first) * (t[2].second - t[0].second) -
           (t[1].second - t[0].second) * (t[2].first - t[0].first);
}

// Every triangle wound the same way; returns the total area.
float CheckedTotalArea(const std::vector<Triangle>& triangles, int& windingSign)
{
    // The first triangle sets the sign that the others must match; with no triangles it stays 0. A
    // triangle without area counts as -1 and so fails in a mesh wound positively.
    float total = 0.0f;
    windingSign = 0;
    for (const Triangle& t : triangles)
    {
        const float twice = TwiceSignedArea(t);
        const int sign = twice > 0.0f ? 1 : -1;
        if (windingSign == 0)
            windingSign = sign;
        // EXPECT is required here, since the ASSERT macros need a function that returns void.
        EXPECT_EQ(sign, windingSign) << "one winding for every triangle";
        total += std::fabs(twice) * 0.5f;
    }
    return total;
}

TEST(OutlineTessellation, SquareGivesFourVerticesAndTwoTriangles)
{
    OutlineSet set;
    // Were (2, 4) kept, the mesh would have five vertices and three triangles instead of four and
    // two.
    AddPath(set, {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}}); // a collinear point is removed first
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(TessellateOutlines(set, vertices, indices, false));
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indices.size(), 6u);

    const std::vector<Triangle> triangles = CanonicalTriangles(vertices, indices);
    int winding = 0;
    EXPECT_EQ(CheckedTotalArea(triangles, winding), 16.0f);
    // The tessellator winds its triangles like the outline it was given.
    EXPECT_EQ(winding, 1);
    std::set<std::pair<float, float>> corners;
    for (const Vector2f& v : vertices)
        corners.insert({v.x, v.y});
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
}

TEST(OutlineTessellation, RingLeavesItsHoleOpen)
{
    OutlineSet set;
    AddPath(set, {{0, 0}, {6, 0}, {6, 6}, {0, 6}});
    // Its first three points give a cross product of 0 x 2 - 2 x 2 = -4, against a positive one
    // for the outer square.
    AddPath(set, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}); // a hole winds the other way
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(TessellateOutlines(set, vertices, indices, true));
    EXPECT_EQ(vertices.size(), 8u);
    ASSERT_EQ(indices.size() % 3, 0u);
    // A polygon with n corners and h holes splits into n + 2h - 2 triangles, here 8 + 2 - 2 = 8.
    EXPECT_EQ(indices.size(), 8u * 3);
    for (uint16_t index : indices)
        EXPECT_LT(index, vertices.size());

    const std::vector<Triangle> triangles = CanonicalTriangles(vertices, indices);
    int winding = 0;
    EXPECT_EQ(CheckedTotalArea(triangles, winding), 36.0f - 4.0f);
    // No triangle covers the hole's centre.
    for (const Triangle& t : triangles)
    {
        const float cx = (t[0].first + t[1].first + t[2].first) / 3.0f;
        const float cy = (t[0].second + t[1].second + t[2].second) / 3.0f;
        // Together with the exact total area this catches a mesh that fills the hole and leaves a
        // gap of the same size elsewhere.
        EXPECT_FALSE(cx > 2 && cx < 4 && cy > 2 && cy < 4);
    }

    // Tessellating again gives the same triangles.
    dynamic_array<Vector2f> vertices2;
    dynamic_array<uint16_t> indices2;
    ASSERT_TRUE(TessellateOutlines(set, vertices2, indices2, true));
    EXPECT_EQ(CanonicalTriangles(vertices2, indices2), triangles);
}

TEST(OutlineTessellation, TracedRingEndToEnd)
{
    std::vector<ColorRGBA32> pixels(16 * 16, ColorRGBA32(0, 0, 0, 0));
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            if (x < 5 || x >= 11 || y < 5 || y >= 11)
                pixels[static_cast<size_t>(y * 16 + x)].a = 255;
    OutlineSet set;
    ASSERT_TRUE(GenerateOutline(set, pixels.data(), pixels.size(), 16, 16, 0, 1, 1, 1, -1.0f, 1.0f));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(TessellateOutlines(set, vertices, indices, true));
    ASSERT_FALSE(indices.empty());
    int winding = 0;
    const float area = CheckedTotalArea(CanonicalTriangles(vertices, indices), winding);
    // At least the opaque pixels, at most the whole rectangle.
    EXPECT_GE(area, 144.0f - 36.0f);
    EXPECT_LE(area, 256.0f);
    for (const Vector2f& v : vertices)
    {
        // Whole numbers are expected because the call above asks for rounded vertices.
        EXPECT_EQ(v.x, std::floor(v.x));
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.y, 16.0f);
    }
}

TEST(OutlineTessellation, NoPathsLeavesTheOutputsAlone)
{
    OutlineSet set;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    vertices.push_back(Vector2f(1, 1));
    indices.push_back(7);
    // Having nothing to tessellate counts as success, and the arrays keep their old contents. A
    // caller that reuses its arrays can therefore not take success as proof that they hold a new
    // mesh.
    EXPECT_TRUE(TessellateOutlines(set, vertices, indices, false));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices.size(), 1u);
}

// A tessellator that returns a given result.
class ScriptedTessellator : public ITessellator
{
public:
    bool succeed = true;
    std::vector<float> vertexData;
    std::vector<int> triangleData;
    int contours = 0;

    void AddContour(const float*, size_t, int) override { ++contours; }
    bool Tessellate() override { return succeed; }
    int GetVertexCount() const override { return static_cast<int>(vertexData.size() / 2); }
    const float* GetVertices() const override { return vertexData.data(); }
    int GetTriangleCount() const override { return static_cast<int>(triangleData.size() / 3); }
    const int* GetTriangles() const override { return triangleData.data(); }
};

OutlineSet OneSquareSet()
{
    OutlineSet set;
    AddPath(set, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    return set;
}

TEST(OutlineTessellation, FailuresLeaveBothOutputsCleared)
{
    struct Case
    {
        const char* name;
        bool succeed;
        std::vector<float> vertices;
        std::vector<int> triangles;
    };
    // The first case carries valid data, so only the result of Tessellate can cause the failure.
    // In the others three vertices allow the indices 0 to 2, and 3 is the first one out of range.
    // A -1 has to be caught before the indices are narrowed, as it would turn into 65535 in 16
    // bits.
    const Case cases[] = {
        {"tessellator fails", false, {0, 0, 1, 0, 1, 1}, {0, 1, 2}},
        {"index past the vertices", true, {0, 0, 1, 0, 1, 1}, {0, 1, 3}},
        {"negative index", true, {0, 0, 1, 0, 1, 1}, {0, -1, 2}},
    };
    for (const Case& c : cases)
    {
        ScriptedTessellator tessellator;
        tessellator.succeed = c.succeed;
        tessellator.vertexData = c.vertices;
        tessellator.triangleData = c.triangles;
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // Both arrays start with an entry, so the checks for emptiness show that the call cleared
        // them and did not merely leave them alone.
        vertices.push_back(Vector2f(5, 5));
        indices.push_back(3);
        EXPECT_FALSE(TessellateOutlines(OneSquareSet(), vertices, indices, false, tessellator)) << c.name;
        EXPECT_TRUE(vertices.empty()) << c.name;
        EXPECT_TRUE(indices.empty()) << c.name;
        EXPECT_EQ(tessellator.contours, 1) << c.name;
    }
}

TEST(OutlineTessellation, WeldingWithinTheToleranceAndRounding)
{
    ScriptedTessellator tessellator;
    // Vertex 3 is within 1e-5 of vertex 0; vertex 4 is 2e-5 from vertex 1; vertex 5
    // lies between vertices 0 and 6 (welded before it), within the tolerance of both:
    // the earlier one wins.
    tessellator.vertexData = {0.0f,       0.0f,     2.0f, 0.0f, 2.0f,       2.0f, 0.000009f,
                              -0.000009f, 2.00002f, 0.0f, 0.0f, 0.0000075f, 0.0f, 0.000015f};
    tessellator.triangleData = {0, 1, 2, 6, 4, 2, 5, 3, 2};
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    ASSERT_TRUE(TessellateOutlines(OneSquareSet(), vertices, indices, false, tessellator));
    // Output vertices are numbered by first use in the triangle list, not by input order: input 6
    // is met fourth and becomes 3, input 4 becomes 4. Inputs 5 and 3 both weld to 0, and the
    // triangle that collapses to 0, 0, 2 stays in the list.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()),
              (std::vector<uint16_t>{0, 1, 2, 3, 4, 2, 0, 0, 2}));
    ASSERT_EQ(vertices.size(), 5u);
    EXPECT_EQ(vertices[3], Vector2f(0.0f, 0.000015f));
    EXPECT_EQ(vertices[4], Vector2f(2.00002f, 0.0f));

    ScriptedTessellator rounding;
    rounding.vertexData = {0.4f, 1.6f, -0.5f, 2.5f, 3.49f, -1.51f};
    rounding.triangleData = {0, 1, 2};
    // The arrays still hold the previous mesh; three vertices afterwards show that a successful
    // call replaces the contents and does not append.
    ASSERT_TRUE(TessellateOutlines(OneSquareSet(), vertices, indices, true, rounding));
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[0], Vector2f(0, 2));
    // Halves round upwards, not away from zero: -0.5 becomes 0 and 2.5 becomes 3, as with floor(x
    // + 0.5).
    EXPECT_EQ(vertices[1], Vector2f(0, 3));
    EXPECT_EQ(vertices[2], Vector2f(3, -2));
}

// A result of exactly count distinct vertices, each used by some triangle.
ScriptedTessellator ManyVertices(int count)
{
    ScriptedTessellator tessellator;
    for (int i = 0; i < count; ++i)
    {
        // Positions lie on a whole-number grid 1024 wide, so they are at least 1 apart and none of
        // them weld.
        tessellator.vertexData.push_back(static_cast<float>(i % 1024));
        tessellator.vertexData.push_back(static_cast<float>(i / 1024));
    }
    // Rounded up so that the last vertex is used too. For 65536 vertices this gives 21846
    // triangles with 65538 indices, and the surplus ones are clamped to the last vertex.
    const int triangles = (count + 2) / 3;
    for (int k = 0; k < triangles * 3; ++k)
        tessellator.triangleData.push_back(Min(k, count - 1));
    return tessellator;
}

TEST(OutlineTessellation, MoreVerticesThanSixteenBitIndicesFailWithAWarning)
{
    {
        // 65536 vertices use the indices 0 to 65535, the full 16-bit range, so 65535 is an
        // ordinary index here and not a reserved value.
        ScriptedTessellator largest = ManyVertices(65536);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        LogCapture log;
        ASSERT_TRUE(TessellateOutlines(OneSquareSet(), vertices, indices, false, largest));
        EXPECT_EQ(vertices.size(), 65536u);
        EXPECT_EQ(indices.back(), 65535);
        EXPECT_TRUE(LogCapture::Messages().empty());
    }
    {
        // One vertex more would need index 65536. The separate block gives this case its own
        // LogCapture, created after the first one is gone.
        ScriptedTessellator tooMany = ManyVertices(65537);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        LogCapture log;
        EXPECT_FALSE(TessellateOutlines(OneSquareSet(), vertices, indices, false, tooMany));
        EXPECT_TRUE(vertices.empty());
        EXPECT_TRUE(indices.empty());
        const auto messages = log.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, kLogTypeWarning);
        EXPECT_EQ(messages[0].text,
                  "Outline tessellation failed: 65537 vertices cannot be addressed by 16-bit indices (at most 65536).");
    }
}
} // namespace
