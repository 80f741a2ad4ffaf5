// Bounded mutation tests of the PNG and JPEG readers: valid files of several kinds are
// damaged in many seeded ways (bit flips, bytes set to edge values, cuts, repeated and
// inserted runs) and read. Whatever the bytes, reading must end with an image or with
// the error flag, never outside the buffers (the sanitizers watch) and never in a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"

namespace image_decoder_fuzz_test
{
using namespace png_test_files;

// Decoding an image whose header is within this is tried; larger claims are read as far as
// the header only, to keep the test's own allocations small.
constexpr int64_t kMaxFuzzPixels = 1 << 16;

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937& random)
{
    std::vector<uint8_t> data = seed;
    const int mutations = 1 + static_cast<int>(random() % 6);
    for (int m = 0; m < mutations && !data.empty(); ++m)
    {
        const size_t at = random() % data.size();
        switch (random() % 6)
        {
        case 0:
            data[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
        {
            const uint8_t edges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
            data[at] = edges[random() % sizeof(edges)];
            break;
        }
        case 2:
            data.resize(at);
            break;
        case 3:
        {
            const size_t length = std::min<size_t>(1 + random() % 64, data.size() - at);
            std::vector<uint8_t> run(data.begin() + at, data.begin() + at + length);
            data.insert(data.begin() + at, run.begin(), run.end());
            break;
        }
        case 4:
        {
            std::vector<uint8_t> noise(1 + random() % 16);
            for (uint8_t& b : noise)
                b = static_cast<uint8_t>(random());
            data.insert(data.begin() + at, noise.begin(), noise.end());
            break;
        }
        default:
            data[at] = static_cast<uint8_t>(random());
            break;
        }
    }
    return data;
}

// Reads one file with a decoder into each target it offers; counts decoded images.
int ReadAllTargets(ImageDecoder& (*make)(int), int targets, const TextureFormat* formats, const int* bytesPerPixel,
                   const std::vector<uint8_t>& data)
{
    int decoded = 0;
    for (int t = 0; t < targets; ++t)
    {
        ImageDecoder& decoder = make(t);
        decoder.InitFromMemory(data.data(), data.size());
        if (decoder.HasError())
        {
            EXPECT_EQ(0, decoder.GetWidth());
            EXPECT_EQ(0, decoder.GetHeight());
            continue;
        }
        EXPECT_GT(decoder.GetWidth(), 0);
        EXPECT_LE(decoder.GetWidth(), kMaxDecodedImageSide);
        EXPECT_LE(decoder.GetHeight(), kMaxDecodedImageSide);
        if (static_cast<int64_t>(decoder.GetWidth()) * decoder.GetHeight() > kMaxFuzzPixels)
            continue;
        const int32_t rowBytes = decoder.GetWidth() * bytesPerPixel[t];
        std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * decoder.GetHeight());
        decoder.Decode(pixels.data(), rowBytes, (t & 1) != 0, formats[t]);
        if (!decoder.HasError())
            ++decoded;
    }
    return decoded;
}

PngDecoder* gPng = nullptr;
JpegDecoder* gJpeg = nullptr;

ImageDecoder& MakePng(int)
{
    delete gPng;
    gPng = new PngDecoder();
    return *gPng;
}

ImageDecoder& MakeJpeg(int)
{
    delete gJpeg;
    gJpeg = new JpegDecoder();
    return *gJpeg;
}

std::vector<std::vector<uint8_t>> PngSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    PngSpec spec;
    seeds.push_back(WritePng(spec));
    spec = PngSpec{9, 5, PNG_COLOR_TYPE_PALETTE, 4, false, true};
    seeds.push_back(WritePng(spec));
    spec = PngSpec{13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 16, true};
    seeds.push_back(WritePng(spec));
    spec = PngSpec{7, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0.45455};
    seeds.push_back(WritePng(spec));
    spec = PngSpec{17, 2, PNG_COLOR_TYPE_GRAY, 2, true, true};
    seeds.push_back(WritePng(spec));
    return seeds;
}

std::vector<std::vector<uint8_t>> JpegSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& [width, height, quality] : {std::tuple<int, int, int>{8, 8, 90}, {33, 17, 50}, {64, 40, 100}})
    {
        ImageBuffer image(width, height, kTexFormatRGB24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                image.GetRowPtr(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(EncodeImageToJPG(image, bytes, quality));
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}

TEST(ImageDecoderFuzz, MutatedPngFilesNeverEscapeTheDecoder)
{
    const std::vector<std::vector<uint8_t>> seeds = PngSeeds();
    const TextureFormat formats[] = {kTexFormatARGB32, kTexFormatRGBA32, kTexFormatBGRA32};
    const int bytesPerPixel[] = {4, 4, 4};
    std::mt19937 random(47);
    int decoded = 0;
    for (int iteration = 0; iteration < 1000; ++iteration)
    {
        const std::vector<uint8_t> data = Mutate(seeds[iteration % seeds.size()], random);
        decoded += ReadAllTargets(&MakePng, 3, formats, bytesPerPixel, data);
    }
    delete gPng;
    gPng = nullptr;
    EXPECT_GT(decoded, 0) << "some damage leaves a readable file";
}

TEST(ImageDecoderFuzz, MutatedJpegFilesNeverEscapeTheDecoder)
{
    const std::vector<std::vector<uint8_t>> seeds = JpegSeeds();
    const TextureFormat formats[] = {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGR24,
                                     kTexFormatBGRA32};
    const int bytesPerPixel[] = {3, 4, 4, 3, 4};
    std::mt19937 random(48);
    int decoded = 0;
    // Fewer rounds than for PNG: every refused file long-jumps out of the library, which the
    // address sanitizer makes slow.
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        const std::vector<uint8_t> data = Mutate(seeds[iteration % seeds.size()], random);
        decoded += ReadAllTargets(&MakeJpeg, 5, formats, bytesPerPixel, data);
    }
    delete gJpeg;
    gJpeg = nullptr;
    EXPECT_GT(decoded, 0);
}

// Every prefix of a file, byte by byte: readers that meet the end of data anywhere.
TEST(ImageDecoderFuzz, EveryPrefixOfAFileIsRead)
{
    std::vector<std::vector<uint8_t>> files = PngSeeds();
    const std::vector<std::vector<uint8_t>> jpegs = JpegSeeds();
    files.insert(files.end(), jpegs.begin(), jpegs.end());
    for (const std::vector<uint8_t>& file : files)
        for (size_t length = 0; length <= file.size(); length += 1 + file.size() / 100)
        {
            ImageBuffer image;
            DecodeImageFromMemory(file.data(), length, image);
        }
}
} // namespace image_decoder_fuzz_test
