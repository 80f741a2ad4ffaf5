#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/Tests/Fuzz/ImageFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// A width x height image of the format with bytes that vary along both axes.
std::vector<uint8_t> PatternPixels(int32_t width, int32_t height, TextureFormat format)
{
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + (i / rowBytes) * 11);
    return pixels;
}
} // namespace

// The seed corpus of the image fuzz entry (Tests/Fuzz/Corpus/Image; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): each blit mode between integer, half and float formats, up
// and down, with the filtered sRGB resize, the flip and the mip chain switched on in
// some. Every source fits its bytes, so each seed converts.
TEST(ImageFuzzSeeds, SeedsConvertAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Graphics/Image", "Image");
    const struct
    {
        const char* name;
        ImageFuzzHeader header;
    } cases[] = {
        {"rgba32-to-argb32-copy", {kTexFormatRGBA32, kTexFormatARGB32, kImageBlitCopy, 0, 8, 8, 8, 8}},
        {"rgb24-to-rgbahalf-point-up", {kTexFormatRGB24, kTexFormatRGBAHalf, kImageBlitPoint, 2, 5, 3, 17, 9}},
        {"alpha8-to-rgbafloat-bilinear", {kTexFormatAlpha8, kTexFormatRGBAFloat, kImageBlitBilinear, 0, 16, 16, 7, 5}},
        {"rgbafloat-to-rgba32-filtered-srgb", {kTexFormatRGBAFloat, kTexFormatRGBA32, kImageBlitFiltered, 1, 6, 6, 3, 3}},
        {"rgb16-to-argb16-mips", {kTexFormatRGB16, kTexFormatARGB16, kImageBlitBilinear, 4, 16, 8, 8, 4}},
    };
    for (const auto& c : cases)
    {
        const TextureFormat source = static_cast<TextureFormat>(c.header.sourceFormat);
        std::vector<uint8_t> pixels = PatternPixels(c.header.sourceWidth, c.header.sourceHeight, source);
        ImageReference view(c.header.sourceWidth, c.header.sourceHeight,
                            GetRowBytesFromWidthAndFormat(c.header.sourceWidth, source), source, pixels.data());
        ImageBuffer converted(c.header.destinationWidth, c.header.destinationHeight,
                              static_cast<TextureFormat>(c.header.destinationFormat));
        ASSERT_TRUE(view.IsValid()) << c.name;
        ASSERT_TRUE(converted.IsValid()) << c.name;
        converted.BlitImage(view, c.header.mode);
        seeds.Add(c.name, MakeImageFuzzInput(c.header, pixels));
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
