/*
 * Feeds random images and random options to GenerateOutline and passes the resulting outlines on
 * to TessellateOutlines, checking bounds and consistency rather than exact shapes. One generator
 * per test supplies both the pixels and the options, so a round depends on the draws made before
 * it. The seeds are fixed, and the code takes raw std::mt19937 output with a modulo instead of a
 * standard distribution, so the sequence of numbers is the same with any standard library. The
 * last test checks only the agreement between image size and buffer size.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Camera/Culling/SpriteOutline.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

// Outline tracing reads pixels that come from texture files: any alpha pattern, any
// option mix must give closed, bounded outlines and a valid mesh (or a clean failure),
// never a crash or a hang.
namespace
{
struct FuzzImage
{
    int width;
    int height;
    std::vector<ColorRGBA32> pixels;
};

// Width and height run from 0 to 20, so empty images are part of the input. The colour channels
// stay 0; only alpha varies.
FuzzImage RandomImage(std::mt19937& random)
{
    FuzzImage image;
    image.width = static_cast<int>(random() % 21);
    image.height = static_cast<int>(random() % 21);
    image.pixels.assign(static_cast<size_t>(image.width * image.height), ColorRGBA32(0, 0, 0, 0));
    switch (random() % 3)
    {
    case 0: // noise of some density
    {
        const uint32_t density = random() % 100;
        for (ColorRGBA32& p : image.pixels)
            p.a = static_cast<uint8_t>(random() % 100 < density ? random() % 256 : 0);
        break;
    }
    case 1: // overlapping rectangles, some cleared again
    {
        const int count = static_cast<int>(random() % 6);
        // The size checks keep the modulo operations below from dividing by zero when the image is
        // empty.
        for (int k = 0; k < count && image.width > 0 && image.height > 0; ++k)
        {
            const int x0 = static_cast<int>(random() % image.width), y0 = static_cast<int>(random() % image.height);
            // The end is exclusive and ranges from x0 to the full width, so a rectangle may be
            // empty or touch the border.
            const int x1 = x0 + static_cast<int>(random() % (image.width - x0 + 1));
            const int y1 = y0 + static_cast<int>(random() % (image.height - y0 + 1));
            // The third rectangle clears alpha again, which can cut holes or notches into the
            // first two.
            const uint8_t alpha = (k % 3 == 2) ? 0 : 255;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    image.pixels[static_cast<size_t>(y * image.width + x)].a = alpha;
        }
        break;
    }
    default: // a checkerboard with random flips
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.pixels[static_cast<size_t>(y * image.width + x)].a =
                    static_cast<uint8_t>(((x + y) % 2 == 0) != (random() % 8 == 0) ? 255 : 0);
        break;
    }
    return image;
}

// The ASSERT macros return from this helper only, so callers must test HasFatalFailure afterwards
// to stop their loop. Adding, removing or reordering a draw here changes the images of later
// rounds.
void CheckOutlinesAndMesh(const FuzzImage& image, std::mt19937& random)
{
    const int extrude = static_cast<int>(random() % 4);
    const int holeFlags = static_cast<int>(random() % 2);
    const int mode = static_cast<int>(random() % 2) + 1;
    const float details[] = {-1.0f, 0.0f, 0.3f, 1.0f};
    const float detail = details[random() % 4];
    const float shift = static_cast<float>(random() % 3) * 0.5f;
    const int tolerance = static_cast<int>(random() % 256);

    OutlineSet set;
    ASSERT_TRUE(GenerateOutline(set, image.pixels.data(), image.pixels.size(), image.width, image.height, tolerance,
                                holeFlags, extrude, mode, detail, shift));
    // Points may lie outside the image by up to the shift plus one pixel. With shift 1 the margin
    // is 2, so a 20 pixel wide image allows x from -2 to 22. The path's own bounds, checked below,
    // must stay inside the image.
    const float margin = shift + 1.0f;
    for (const OutlinePath& path : set.paths)
    {
        ASSERT_TRUE(path.sign == kOutlineOuter || (path.sign == kOutlineHole && holeFlags == 1));
        ASSERT_GE(path.area, 4.0f);
        ASSERT_GE(path.minX, 0.0f);
        ASSERT_LE(path.maxX, static_cast<float>(image.width));
        ASSERT_GE(path.minY, 0.0f);
        ASSERT_LE(path.maxY, static_cast<float>(image.height));
        for (const OutlinePoint& p : path.points)
        {
            ASSERT_TRUE(IsFinite(p.x) && IsFinite(p.y));
            ASSERT_GE(p.x, -margin);
            ASSERT_LE(p.x, image.width + margin);
            ASSERT_GE(p.y, -margin);
            ASSERT_LE(p.y, image.height + margin);
        }
    }

    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // Either result is accepted, but it must be consistent: success means whole triangles with
    // indices in range, failure means that both arrays are empty.
    if (TessellateOutlines(set, vertices, indices, true))
    {
        ASSERT_EQ(indices.size() % 3, 0u);
        for (uint16_t index : indices)
            ASSERT_LT(index, vertices.size());
    }
    else
    {
        ASSERT_TRUE(vertices.empty());
        ASSERT_TRUE(indices.empty());
    }
}

TEST(SpriteOutlineFuzz, RandomImagesAndOptions)
{
    std::mt19937 random(74u);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        const FuzzImage image = RandomImage(random);
        CheckOutlinesAndMesh(image, random);
        if (HasFatalFailure())
            return;
    }
}

// Mutations of one ring: single flipped pixels change the topology in every way.
TEST(SpriteOutlineFuzz, MutatedRing)
{
    // A 12 x 12 block of opaque pixels with a 6 x 6 hole, which leaves walls 3 pixels thick and a
    // clear border of 2.
    FuzzImage ring{16, 16, std::vector<ColorRGBA32>(256, ColorRGBA32(0, 0, 0, 0))};
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            if (x < 5 || x >= 11 || y < 5 || y >= 11)
                ring.pixels[static_cast<size_t>(y * 16 + x)].a = 255;

    std::mt19937 random(1974u);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        FuzzImage mutated = ring;
        const int flips = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < flips; ++k)
        {
            // The same pixel can be drawn twice, in which case the second flip undoes the first.
            ColorRGBA32& p = mutated.pixels[random() % mutated.pixels.size()];
            p.a = static_cast<uint8_t>(255 - p.a);
        }
        CheckOutlinesAndMesh(mutated, random);
        if (HasFatalFailure())
            return;
    }
}

// Sizes that do not match the buffer are refused before any pixel is read.
TEST(SpriteOutlineFuzz, SizesAgainstTheBuffer)
{
    std::vector<ColorRGBA32> pixels(64, ColorRGBA32(0, 0, 0, 255));
    std::mt19937 random(7u);
    LogCapture log;
    for (int round = 0; round < 200; ++round)
    {
        // The cast to int comes before the subtraction; in unsigned arithmetic a draw below 4
        // would wrap round instead of giving -4 to -1.
        const int width = static_cast<int>(random() % 40) - 4;
        const int height = static_cast<int>(random() % 40) - 4;
        // At most 64, the real length of the buffer, so the stated count never promises more
        // pixels than exist.
        const size_t count = random() % 65;
        OutlineSet set;
        // A width or height of zero or less counts as fitting: the call succeeds without pixels.
        // Otherwise the product must not exceed the count, so 10 x 7 is refused with 64 pixels.
        // The sign tests come first, so no negative number is converted to size_t.
        const bool fits = width <= 0 || height <= 0 || static_cast<size_t>(width) * height <= count;
        ASSERT_EQ(GenerateOutline(set, pixels.data(), count, width, height, 0, 1, 1, 1, -1.0f, 1.0f), fits)
            << width << "x" << height << " " << count;
        if (!fits)
        {
            ASSERT_TRUE(set.paths.empty());
        }
    }
}
} // namespace
