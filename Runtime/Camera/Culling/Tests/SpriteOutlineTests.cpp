/*
 * Draws small images as rows of text, traces them into outlines and checks the paths that come
 * out. Most tests go through one helper that hands an image and a set of options to the generator;
 * the tracing tests then compare path count, sign, area and bounds with values that can be worked
 * out by hand from the picture. The simplification tests trace once and simplify the returned
 * path, which can be repeated because a path keeps its traced source points. The remaining tests
 * call the point-level helpers directly or pass rectangles that do not fit the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// An RGBA image drawn from rows of text: '#' is opaque, anything else transparent.
// Row 0 is the first line.
struct TestImage
{
    int width = 0;
    int height = 0;
    std::vector<ColorRGBA32> pixels;
};

// Width is taken from the first row, so all rows must have the same length; otherwise the pixel
// count no longer equals width times height. Colour is the same for opaque and clear pixels, which
// leaves alpha as the only difference.
TestImage ImageFromRows(const std::vector<std::string>& rows)
{
    TestImage image;
    image.height = static_cast<int>(rows.size());
    image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
    {
        for (char c : row)
            image.pixels.push_back(ColorRGBA32(200, 100, 50, c == '#' ? 255 : 0));
    }
    return image;
}

// A filled square of side size at (x, y), the rest transparent.
TestImage SquareImage(int width, int height, int x, int y, int size)
{
    // The square must fit the image: rows are indexed without a range check, so x + size may not
    // exceed width, nor y + size height.
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
    for (int j = y; j < y + size; ++j)
        for (int i = x; i < x + size; ++i)
            rows[static_cast<size_t>(j)][static_cast<size_t>(i)] = '#';
    return ImageFromRows(rows);
}

struct OutlineOptions
{
    int holeFlags = 1;
    int extrude = 0;
    int mode = kOutlineSimplifyIterative;
    float detail = 0.0f;
    float shift = 0.0f;
};

bool Trace(OutlineSet& set, const TestImage& image, const OutlineOptions& options = OutlineOptions())
{
    return GenerateOutline(set, image.pixels.data(), image.pixels.size(), image.width, image.height, 0,
                           options.holeFlags, options.extrude, options.mode, options.detail, options.shift);
}

// Shoelace sum over the edges, with the modulo closing the polygon. The square (0, 0), (4, 0), (4,
// 4), (0, 4) sums to 32 and gives 16; the reverse order gives -16, which is how the tests tell the
// winding. An empty list gives 0.
float SignedArea(const dynamic_array<OutlinePoint>& points)
{
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    }
    return static_cast<float>(twice * 0.5);
}

std::vector<std::pair<float, float>> Coordinates(const dynamic_array<OutlinePoint>& points)
{
    std::vector<std::pair<float, float>> out;
    for (const OutlinePoint& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// Whether p lies inside the polygon or within tolerance of its boundary.
bool InsideOrOnOutline(const dynamic_array<OutlinePoint>& polygon, float px, float py, float tolerance)
{
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
    {
        const OutlinePoint& a = polygon[i];
        const OutlinePoint& b = polygon[j];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float lengthSquared = ex * ex + ey * ey;
        // Position of the nearest point on the edge, 0 at a and 1 at b. An edge of zero length
        // uses a, which avoids a division by 0.
        const float t = lengthSquared > 0 ? Clamp(((px - a.x) * ex + (py - a.y) * ey) / lengthSquared, 0.0f, 1.0f) : 0;
        const float dx = a.x + ex * t - px, dy = a.y + ey * t - py;
        if (dx * dx + dy * dy <= tolerance * tolerance)
            return true;
        // Even-odd crossing test along a ray toward +x. A vertex level with the ray counts as not
        // above it, so an outline passing through that vertex is counted once, and a level edge is
        // skipped before the division by b.y - a.y.
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

OutlinePoint PointAt(float x, float y)
{
    OutlinePoint p;
    p.x = x;
    p.y = y;
    return p;
}

TEST(SpriteOutline, FullyTransparentRectangleGivesNoPaths)
{
    const TestImage image = ImageFromRows({"....", "....", "...."});
    OutlineSet set;
    EXPECT_TRUE(Trace(set, image));
    EXPECT_TRUE(set.paths.empty());
    // A query that finds nothing must leave the caller's rectangle as it was, so it starts with
    // values that can be recognised afterwards.
    Rectf bounds(1, 2, 3, 4);
    EXPECT_FALSE(GetOutlinesBounds(set, bounds));
    EXPECT_EQ(bounds, Rectf(1, 2, 3, 4));
}

TEST(SpriteOutline, OnePixelWithExtrudeOneBecomesAPlus)
{
    const TestImage image = ImageFromRows({".....", ".....", "..#..", ".....", "....."});
    OutlineSet set;
    OutlineOptions options;
    options.extrude = 1;
    ASSERT_TRUE(Trace(set, image, options));

    // The reference grid holds the corners of exactly the five pixels of the plus.
    const std::vector<std::pair<int, int>> plus = {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}};
    // Five pixels a side have six corners a side. Pixel (2, 1), for example, marks x 2 and 3 on
    // rows 1 and 2.
    ASSERT_EQ(set.reference.width, 6);
    ASSERT_EQ(set.reference.height, 6);
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            bool expected = false;
            for (const auto& p : plus)
                expected |= (x == p.first || x == p.first + 1) && (y == p.second || y == p.second + 1);
            EXPECT_EQ(set.reference.IsSet(x, y), expected) << x << "," << y;
        }
    }

    // The outline runs through the corners: diagonally across the plus's inner
    // corners, an octagon of area 9 - 4 x 0.5.
    ASSERT_EQ(set.paths.size(), 1u);
    const OutlinePath& path = set.paths[0];
    EXPECT_EQ(path.sign, kOutlineOuter);
    EXPECT_EQ(path.area, 7.0f);
    EXPECT_GT(SignedArea(path.points), 0.0f) << "outer outlines wind positively";
    Rectf bounds;
    ASSERT_TRUE(GetOutlinesBounds(set, bounds));
    EXPECT_EQ(bounds, Rectf(1, 1, 3, 3));
}

TEST(SpriteOutline, RingGivesAnOuterOutlineAndAHoleUnlessHolesAreOff)
{
    const TestImage ring = ImageFromRows({
        "..........",
        ".########.",
        ".########.",
        ".##....##.",
        ".##....##.",
        ".##....##.",
        ".##....##.",
        ".########.",
        ".########.",
        "..........",
    });
    // The rectangle is 10 x 10, so the automatic limit is 25 and the hole's area of 4 falls below
    // it; with detail 0 the hole is kept.
    struct Case
    {
        int holeFlags;
        float detail;
        std::vector<int32_t> signs;
    };
    // The automatic detail drops holes under a quarter of the rectangle: this one
    // traces through the 3 x 3 corners no solid pixel touches, an area of 4.
    const Case cases[] = {
        {1, 0.0f, {kOutlineOuter, kOutlineHole}},
        {0, 0.0f, {kOutlineOuter}},
        {1, -1.0f, {kOutlineOuter}},
    };
    for (const Case& c : cases)
    {
        OutlineSet set;
        OutlineOptions options;
        options.holeFlags = c.holeFlags;
        options.detail = c.detail;
        ASSERT_TRUE(Trace(set, ring, options));
        std::vector<int32_t> signs;
        for (const OutlinePath& path : set.paths)
        {
            signs.push_back(path.sign);
            if (path.sign == kOutlineOuter)
            {
                EXPECT_EQ(path.area, 64.0f);
                EXPECT_GT(SignedArea(path.points), 0.0f);
            }
            else
            {
                EXPECT_EQ(path.area, 4.0f);
                EXPECT_LT(SignedArea(path.points), 0.0f) << "holes wind negatively";
            }
        }
        EXPECT_EQ(signs, c.signs) << c.holeFlags << " " << c.detail;
    }
}

TEST(SpriteOutline, LargeHoleSurvivesAutomaticDetail)
{
    std::vector<std::string> rows(12, std::string(12, '#'));
    // Leaves a frame one pixel wide. The corners untouched by solid pixels run from 2 to 10, so
    // the hole measures 8 x 8 = 64, above the limit of 12 x 12 / 4 = 36.
    for (int y = 1; y < 11; ++y)
        rows[static_cast<size_t>(y)].replace(1, 10, std::string(10, '.'));
    OutlineSet set;
    OutlineOptions options;
    options.detail = -1.0f;
    ASSERT_TRUE(Trace(set, ImageFromRows(rows), options));
    ASSERT_EQ(set.paths.size(), 2u);
    EXPECT_EQ(set.paths[1].sign, kOutlineHole);
    EXPECT_GE(set.paths[1].area, 12.0f * 12.0f * 0.25f);
}

TEST(SpriteOutline, OutlinesUnderFourSquarePixelsAreDropped)
{
    // Three pixels trace to an area of 3; the 2 x 2 block to exactly 4.
    OutlineSet set;
    ASSERT_TRUE(Trace(set, ImageFromRows({"###....", ".......", ".......", "....##.", "....##."})));
    ASSERT_EQ(set.paths.size(), 1u);
    EXPECT_EQ(set.paths[0].area, 4.0f);
    // Shows that the surviving path is the block, whose left edge is at x = 4, and not the row of
    // three.
    EXPECT_EQ(set.paths[0].minX, 4.0f);
}

// Corners connect diagonally, so the two islands are traced as one outline with a
// bridge across the shared corner.
TEST(SpriteOutline, IslandsTouchingAtACornerAreTracedTogether)
{
    const TestImage image = ImageFromRows({
        "........",
        ".###....",
        ".###....",
        ".###....",
        "....###.",
        "....###.",
        "....###.",
        "........",
    });
    OutlineSet set;
    ASSERT_TRUE(Trace(set, image));
    ASSERT_EQ(set.paths.size(), 1u);
    EXPECT_EQ(set.paths[0].sign, kOutlineOuter);
    // Two 3 x 3 islands, plus two triangles of 0.5 where the outline cuts diagonally past the
    // shared corner (4, 4).
    EXPECT_EQ(set.paths[0].area, 9.0f + 9.0f + 1.0f);
    Rectf bounds;
    ASSERT_TRUE(GetOutlinesBounds(set, bounds));
    EXPECT_EQ(bounds, Rectf(1, 1, 6, 6));
}

TEST(SpriteOutline, ShiftPushesTheOutlineOutAndSnapsToPixels)
{
    OutlineSet set;
    OutlineOptions options;
    options.shift = 1.0f;
    ASSERT_TRUE(Trace(set, SquareImage(8, 8, 2, 2, 4), options));
    ASSERT_EQ(set.paths.size(), 1u);
    for (const OutlinePoint& p : set.paths[0].points)
    {
        EXPECT_EQ(p.x, std::floor(p.x));
        EXPECT_EQ(p.y, std::floor(p.y));
        // The square covers 2 to 6 on both axes, so no point may lie strictly inside it. Points on
        // its edge are allowed, and the area check below makes sure that the outline has grown.
        EXPECT_TRUE(p.x <= 2.0f || p.x >= 6.0f || p.y <= 2.0f || p.y >= 6.0f) << p.x << "," << p.y;
    }
    EXPECT_GT(SignedArea(set.paths[0].points), 16.0f);
}

// Traces rows that must give a single outline and returns a copy of it, source points included,
// for further SimplifyOutline calls. ASSERT needs a function that returns void, so EXPECT is used
// and the last line has to handle an empty result itself.
OutlinePath TracedShape(const std::vector<std::string>& rows)
{
    OutlineSet set;
    OutlineOptions options;
    options.mode = 2; // detail 0 in the splitting mode keeps the straightened points
    EXPECT_TRUE(Trace(set, ImageFromRows(rows), options));
    EXPECT_EQ(set.paths.size(), 1u);
    return set.paths.empty() ? OutlinePath() : set.paths[0];
}

// A bar with two notches: twelve straightened points.
OutlinePath TracedNotchedBar()
{
    return TracedShape({
        "......................",
        ".###################..",
        ".###################..",
        ".###################..",
        ".###################..",
        ".####....###....####..",
        ".####....###....####..",
    });
}

OutlinePath TracedDisc()
{
    std::vector<std::string> rows;
    for (int y = 0; y < 60; ++y)
    {
        std::string row;
        for (int x = 0; x < 60; ++x)
        {
            // The centre lies midway between pixels 29 and 30, so the disc is symmetric. It fills
            // columns 3 to 56 and leaves three clear pixels on each side.
            const float dx = x - 29.5f, dy = y - 29.5f;
            row += dx * dx + dy * dy < 27.0f * 27.0f ? '#' : '.';
        }
        rows.push_back(row);
    }
    return TracedShape(rows);
}

TEST(SpriteOutline, SimplificationDetailInBothModes)
{
    OutlinePath path = TracedNotchedBar();
    const size_t count = path.sourcePoints.size();
    ASSERT_EQ(count, 12u);

    struct Case
    {
        int mode;
        float detail;
        size_t expected;
    };
    const Case cases[] = {
        {kOutlineSimplifyIterative, 1.0f, 4}, // the bar's bounding rectangle
        {2, 1.0f, 4},
        {2, 0.0f, count},
        // The iterative mode removes a point before it compares the count.
        {kOutlineSimplifyIterative, 0.0f, count - 1},
    };
    for (const Case& c : cases)
    {
        // Each call starts again from sourcePoints, not from the last result: the third case gets
        // 12 points back after the second left 4.
        SimplifyOutline(path, c.mode, c.detail);
        EXPECT_EQ(path.points.size(), c.expected) << c.mode << " " << c.detail;
        EXPECT_GT(SignedArea(path.points), 0.0f);
    }

    // Splitting keeps points of the source in their order along the outline.
    SimplifyOutline(path, 2, 0.5f);
    EXPECT_EQ(path.points.size(), count / 2);
    const auto source = Coordinates(path.sourcePoints);
    // Walks the source once, only forward. A kept point that was moved, or that comes out of
    // order, runs the cursor to the end and fails.
    size_t cursor = 0;
    for (const OutlinePoint& p : path.points)
    {
        while (cursor < source.size() && source[cursor] != std::make_pair(p.x, p.y))
            ++cursor;
        ASSERT_LT(cursor, source.size()) << "kept points follow the source order";
    }
}

TEST(SpriteOutline, IterativeSimplificationKeepsTheOpaquePixelsCovered)
{
    OutlinePath path = TracedDisc();
    SimplifyOutline(path, kOutlineSimplifyIterative, 0.75f);
    ASSERT_GE(path.points.size(), 4u);
    // A removed point either adds area or its neighbours are pushed out until the new
    // edge runs through it: the simplified outline still holds the traced one.
    EXPECT_LT(path.points.size(), path.sourcePoints.size() / 2);
    // Simplifying may add area but not lose any; the factor 0.999 leaves room for float rounding.
    EXPECT_GE(SignedArea(path.points), SignedArea(path.sourcePoints) * 0.999f);
    for (const OutlinePoint& p : path.sourcePoints)
        EXPECT_TRUE(InsideOrOnOutline(path.points, p.x, p.y, 0.001f)) << p.x << "," << p.y;
    // Pushing neighbours outward must not carry them past the bounds of the traced path.
    for (const OutlinePoint& p : path.points)
    {
        EXPECT_GE(p.x, path.minX);
        EXPECT_LE(p.x, path.maxX);
        EXPECT_GE(p.y, path.minY);
        EXPECT_LE(p.y, path.maxY);
    }
}

TEST(SpriteOutline, RemoveCollinearPoints)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> in;
        std::vector<std::pair<float, float>> out;
    };
    // The result is compared exactly, start point included: when the first point is dropped, the
    // list begins at the next one. In the fourth case a point 0.00005 off the line still counts as
    // collinear.
    const Case cases[] = {
        {"point mid-side", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"first point mid-side", {{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"last point mid-side", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"runs of points", {{0, 0}, {1, 0}, {2, 0.00005f}, {3, 0}, {4, 0}, {4, 4}}, {{0, 0}, {4, 0}, {4, 4}}},
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<OutlinePoint> points;
        for (const auto& p : c.in)
            points.push_back(PointAt(p.first, p.second));
        RemoveCollinearPoints(points);
        EXPECT_EQ(Coordinates(points), c.out) << c.name;
    }
}

TEST(SpriteOutline, CopiedPathsDropCollinearPointsAndOutsidePathsGetBounds)
{
    OutlineSet set;
    OutlinePath& path = set.paths.emplace_back();
    for (const auto& p : std::vector<std::pair<float, float>>{{-2, 1}, {3, 1}, {8, 1}, {8, 20}, {-2, 20}})
        path.points.push_back(PointAt(p.first, p.second));

    SetOutlineSize(path, 6, 10);
    EXPECT_EQ(path.minX, 0.0f) << "negative values become 0";
    EXPECT_EQ(path.maxX, 6.0f) << "limited to the width";
    EXPECT_EQ(path.minY, 1.0f);
    EXPECT_EQ(path.maxY, 10.0f);

    const OutlinePath copy = CopyOutlinePath(set, 0);
    EXPECT_EQ(copy.points.size(), 4u);
    // The collinear point (3, 1) is dropped from the copy only; the stored path keeps its five
    // points.
    EXPECT_EQ(set.paths[0].points.size(), 5u);
    EXPECT_TRUE(CopyOutlinePath(set, 1).points.empty());
}

TEST(SpriteOutline, BadRectanglesAreRefused)
{
    const TestImage image = SquareImage(4, 4, 0, 0, 4);
    struct Case
    {
        const char* name;
        size_t pixelCount;
        int width, height;
        bool accepted;
        const char* error;
    };
    // Rectangles with a side of 0 or less are accepted: there is nothing to trace and no message.
    // The last case also has too few pixels, but the size message is the one reported, so the side
    // limit must be checked before the pixel count.
    const Case cases[] = {
        {"zero width", 16, 0, 4, true, nullptr},
        {"negative height", 16, 4, -1, true, nullptr},
        {"buffer too small", 15, 4, 4, false, "Outline generation failed: 15 pixels given for a 4x4 pixel rectangle."},
        {"buffer for other rows", 16, 4, 5, false,
         "Outline generation failed: 16 pixels given for a 4x5 pixel rectangle."},
        {"too wide", 16, kMaxOutlineRectSize + 1, 1, false,
         "Outline generation failed: a 16385x1 pixel rectangle is larger than 16384 pixels a side."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        OutlineSet set;
        // Stands for a path left from earlier use: whether the rectangle is accepted or refused,
        // the call has to clear it.
        set.paths.emplace_back();
        EXPECT_EQ(GenerateOutline(set, image.pixels.data(), c.pixelCount, c.width, c.height, 0, 1, 1, 1, -1.0f, 1.0f),
                  c.accepted)
            << c.name;
        EXPECT_TRUE(set.paths.empty()) << c.name;
        const std::vector<std::string> expected =
            c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        // Compares the whole log, so accepted cases must stay silent and refused ones must log
        // exactly one message.
        EXPECT_EQ(LogCapture::Messages(), expected) << c.name;
    }
}
} // namespace
