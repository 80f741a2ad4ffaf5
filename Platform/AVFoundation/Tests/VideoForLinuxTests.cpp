#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/AVFoundation/Tests/Fuzz/WebCamFrameFuzzTarget.h"
#include "Platform/AVFoundation/VideoForLinux.h"

// A camera's YUYV frames converted to BGRA at a session preset's size, and frames that do
// not fit the format the driver agreed to.
namespace
{
using avfoundation::CameraFrameFormat;

// A frame of texel pairs (Y0 U Y1 V), each line padded to bytesPerLine.
std::vector<uint8_t> YUYVFrame(uint32_t width, uint32_t height, uint32_t bytesPerLine,
                               const std::vector<std::vector<uint8_t>>& pairs)
{
    std::vector<uint8_t> frame(size_t(bytesPerLine) * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width / 2; ++x)
            for (int i = 0; i < 4; ++i)
                frame[size_t(y) * bytesPerLine + x * 4 + i] = pairs[(y * (width / 2) + x) % pairs.size()][i];
    return frame;
}

CameraFrameFormat Format(uint32_t width, uint32_t height, uint32_t bytesPerLine)
{
    return CameraFrameFormat{width, height, bytesPerLine, avfoundation::CameraPixelFormatYUYV()};
}
} // namespace

TEST(WebCamTextureFrames, YUYVFramesBecomeBGRAAtThePresetsSize)
{
    // Studio black, studio white, pure blue and pure red (BT.601), one pair each.
    const std::vector<std::vector<uint8_t>> pairs = {
        {16, 128, 16, 128}, {235, 128, 235, 128}, {41, 240, 41, 110}, {81, 90, 81, 240}};
    const std::vector<uint8_t> frame = YUYVFrame(8, 1, 20, pairs);
    std::vector<uint8_t> bgra(8 * 4);
    ASSERT_TRUE(avfoundation::ConvertCameraFrame(frame.data(), frame.size(), Format(8, 1, 20), bgra.data(), 8, 1, 32));
    const auto near = [](uint8_t value, int expected) { return std::abs(int(value) - expected) <= 3; };
    const int expected[8][3] = {{0, 0, 0},     {0, 0, 0},     {255, 255, 255}, {255, 255, 255},
                                {255, 0, 0},   {255, 0, 0},   {0, 0, 255},     {0, 0, 255}};
    for (int x = 0; x < 8; ++x)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(near(bgra[x * 4 + c], expected[x][c])) << "texel " << x << " channel " << c << ": "
                                                              << int(bgra[x * 4 + c]);
        EXPECT_EQ(bgra[x * 4 + 3], 255);
    }

    // Half the size: every other texel of every other line; the padding is never read.
    const std::vector<uint8_t> tall = YUYVFrame(8, 4, 24, pairs);
    std::vector<uint8_t> half(4 * 2 * 4 + 8, 0x11); // rows of 20 bytes, 4 of them padding
    ASSERT_TRUE(avfoundation::ConvertCameraFrame(tall.data(), tall.size(), Format(8, 4, 24), half.data(), 4, 2, 20));
    EXPECT_TRUE(near(half[0], 0) && near(half[4 + 0], 255) && near(half[8 + 0], 255) && near(half[12 + 2], 255));
    EXPECT_EQ(half[16], 0x11); // a row's padding stays as it was
}

TEST(WebCamTextureFrames, FramesThatDoNotFitTheAgreedFormatAreRefused)
{
    const std::vector<std::vector<uint8_t>> pairs = {{128, 128, 128, 128}};
    const std::vector<uint8_t> frame = YUYVFrame(8, 4, 16, pairs);
    std::vector<uint8_t> bgra(8 * 4 * 4, 0x5A);
    struct Case
    {
        CameraFrameFormat format;
        size_t size;
        uint32_t outWidth, outHeight;
        size_t outStride;
        bool converts;
    } cases[] = {
        {Format(8, 4, 16), frame.size(), 8, 4, 32, true},
        // The last line needs its texels only.
        {Format(8, 4, 20), 20 * 3 + 16, 8, 4, 32, true},
        {Format(8, 4, 16), frame.size() - 1, 8, 4, 32, false},
        {Format(8, 4, 14), frame.size(), 8, 4, 32, false},
        {Format(7, 4, 16), frame.size(), 8, 4, 32, false},
        {Format(0, 4, 16), frame.size(), 8, 4, 32, false},
        {Format(8, 20000, 16), frame.size(), 8, 4, 32, false},
        {CameraFrameFormat{8, 4, 16, 0x34424752}, frame.size(), 8, 4, 32, false},
        {Format(8, 4, 16), frame.size(), 8, 4, 31, false},
        {Format(8, 4, 16), frame.size(), 0, 4, 32, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> source(std::max(c.size, frame.size()), 128);
        const bool converted =
            avfoundation::ConvertCameraFrame(source.data(), c.size, c.format, bgra.data(), c.outWidth, c.outHeight, c.outStride);
        EXPECT_EQ(converted, c.converts) << c.format.width << "x" << c.format.height << " / " << c.format.bytesPerLine
                                         << ", " << c.size << " bytes";
    }
}

TEST(WebCamTextureFrames, TheFuzzEntryTakesItsSeeds)
{
    WebCamFrameFuzzInitialize();
    const uint8_t tooShort[4] = {1, 2, 3, 4};
    EXPECT_EQ(WebCamFrameFuzzOneInput(tooShort, sizeof(tooShort)), 0);
    std::vector<uint8_t> input = {8, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 'Y', 'U', 'Y', 'V', 7, 0, 3, 0};
    input.resize(input.size() + 32, 0x80);
    EXPECT_EQ(WebCamFrameFuzzOneInput(input.data(), input.size()), 0);
}
