// What the meta pass does with the image it reads back (dilation into empty texels with
// and without a chart mask, 2 x 2 downsampling, scratch space on the stack or the heap),
// which materials an emission render draws, the environment's face conversion and the
// debug overlay's size rule. The drawing itself runs on the player's device
// (Classes/Tests/GIPlayerTests.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace gi_meta_pass_test
{
using Texel = std::array<uint8_t, 4>;

std::vector<uint8_t> Image(const std::vector<Texel>& texels)
{
    std::vector<uint8_t> bytes;
    for (const Texel& t : texels)
        bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

Texel At(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

const Texel kEmpty = {0, 0, 0, 0};
const Texel kRed = {255, 0, 0, 255};
const Texel kBlue = {0, 0, 255, 51};

TEST(GIMetaPassDilation, AnEmptyTexelTakesTheAlphaWeightedMeanOfItsNeighbours)
{
    // red | empty | blue in one row: weights 1.0 and 0.2 over two non-empty neighbours.
    const std::vector<uint8_t> source = Image({kRed, kEmpty, kBlue});
    std::vector<uint8_t> out(source.size(), 0xEE);
    DilateGIImage(source.data(), out.data(), 3, 1, nullptr);
    EXPECT_EQ((Texel{212, 0, 42, 153}), At(out, 3, 1, 0));
    EXPECT_EQ(kRed, At(out, 3, 0, 0)) << "covered texels are copied unchanged";
    EXPECT_EQ(kBlue, At(out, 3, 2, 0));

    // An empty texel whose 3 x 3 neighbourhood is empty stays empty; corners count their
    // four texels only.
    std::vector<Texel> lonely(25, kEmpty);
    lonely[24] = kRed; // bottom-right corner: (2, 2) is two texels away
    const std::vector<uint8_t> sparse = Image(lonely);
    std::vector<uint8_t> dilated(sparse.size(), 0xEE);
    DilateGIImage(sparse.data(), dilated.data(), 5, 5, nullptr);
    EXPECT_EQ(kEmpty, At(dilated, 5, 2, 2));
    EXPECT_EQ(kEmpty, At(dilated, 5, 0, 0));
    EXPECT_EQ(kRed, At(dilated, 5, 3, 3)) << "the corner's diagonal neighbour fills";
}

TEST(GIMetaPassDilation, AMaskKeepsNeighboursOfOtherChartsOut)
{
    const std::vector<uint8_t> source = Image({kRed, kEmpty, kBlue});
    // The empty texel belongs to the blue texel's chart.
    const int32_t mask[3] = {1, 2, 2};
    std::vector<uint8_t> out(source.size(), 0);
    DilateGIImage(source.data(), out.data(), 3, 1, mask);
    EXPECT_EQ((Texel{0, 0, 255, 51}), At(out, 3, 1, 0));

    const int32_t alone[3] = {1, 3, 2};
    DilateGIImage(source.data(), out.data(), 3, 1, alone);
    EXPECT_EQ(kEmpty, At(out, 3, 1, 0));
}

TEST(GIMetaPassDownsample, FourTexelsAverageAndAnOddColumnIsDropped)
{
    struct Case
    {
        int32_t width, height, outWidth, outHeight;
    };
    for (const Case c : {Case{4, 2, 2, 1}, Case{5, 2, 2, 1}, Case{3, 3, 1, 1}, Case{1, 2, 0, 1}})
    {
        std::vector<uint8_t> image(static_cast<size_t>(c.width) * c.height * 4);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7 % 251);
        const std::vector<uint8_t> source = image;
        int32_t w = c.width, h = c.height;
        DownsampleGIImage(image.data(), w, h);
        EXPECT_EQ(c.outWidth, w) << c.width << "x" << c.height;
        EXPECT_EQ(c.outHeight, h) << c.width << "x" << c.height;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    const int sum = At(source, c.width, 2 * x, 2 * y)[k] + At(source, c.width, 2 * x + 1, 2 * y)[k] +
                                    At(source, c.width, 2 * x, 2 * y + 1)[k] +
                                    At(source, c.width, 2 * x + 1, 2 * y + 1)[k];
                    EXPECT_EQ(sum >> 2, At(image, w, x, y)[k]);
                }
    }
}

TEST(GIMetaPassPostProcess, DilatesThenDownsamplesOnTheStackAndOnTheHeap)
{
    // 4 x 2 (32 bytes, scratch on the stack) and 40 x 20 (3200 bytes, from the allocator):
    // the left half red, the right half empty; one dilation pass reaches one column.
    for (const int32_t width : {4, 40})
    {
        const int32_t height = width / 2;
        std::vector<Texel> texels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texels.push_back(x < width / 2 ? kRed : kEmpty);
        const std::vector<uint8_t> image = Image(texels);
        std::vector<uint8_t> dst(static_cast<size_t>(width / 2) * (height / 2) * 4, 0xEE);
        PostProcessGIImage(image.data(), width, height, dst.data(), 1, 1, nullptr);
        EXPECT_EQ(kRed, At(dst, width / 2, 0, 0)) << width;
        // Across the edge: the dilated (red) column and the first still empty one.
        EXPECT_EQ((Texel{127, 0, 0, 127}), At(dst, width / 2, width / 4, 0)) << width;
        if (width > 4)
        {
            EXPECT_EQ(kEmpty, At(dst, width / 2, width / 2 - 1, 0)) << width;
        }
    }
}

TEST(GIMetaPassDevice, WithoutADeviceAlbedoIsAnErrorAndTheDestinationIsUntouched)
{
    ASSERT_FALSE(HasGfxDevice());
    std::vector<uint8_t> dst(4 * 4, 0xAB);
    ::LogCapture log;
    EXPECT_FALSE(RenderAlbedo(2, 2, {GIMetaObject{}}, dst.data(), 0, 1, kGIMetaAlbedo, true, nullptr));
    EXPECT_EQ(std::vector<std::string>{kGIAlbedoNeedsDeviceError}, log.Errors());
    for (uint8_t byte : dst)
        EXPECT_EQ(0xAB, byte);
    EXPECT_FALSE(RenderEmission(2, 2, {}, dst.data(), 0, 1, kGIMetaRealtimeEmission, true, nullptr));
    EXPECT_EQ(1u, log.Errors().size()) << "emission has no device message of its own";
}

TEST(GIMetaPassEmissionFilter, FlagsDecideWhichMaterialsEmit)
{
    struct Case
    {
        int32_t metaFlags;
        uint32_t lightmapFlags;
        bool drawn;
    };
    const Case cases[] = {
        {kGIMetaRealtimeEmission, 1 | 4, false}, // black emission
        {kGIMetaRealtimeEmission, 1, true},
        {kGIMetaRealtimeEmission, 2, false},
        {kGIMetaBakedEmission, 2, true},
        {kGIMetaBakedEmission, 1, false},
        {kGIMetaRealtimeEmission | kGIMetaBakedEmission, 2, true},
        {kGIMetaRealtimeEmission | kGIMetaBakedEmission, 1, true},
        {kGIMetaRealtimeEmission | kGIMetaBakedEmission, 3 | 4, false},
        {kGIMetaAlbedo, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.drawn, ShouldDrawEmissionMaterial(c.metaFlags, c.lightmapFlags))
            << "meta flags " << c.metaFlags << ", lightmap flags " << c.lightmapFlags;
}

TEST(GIEnvironmentFace, BytesAndFloatsBecomeLinearWithAlphaOne)
{
    // ARGB32: alpha first; red, green and blue are the last three bytes.
    std::vector<uint8_t> bytes = {10, 255, 128, 0, 200, 64, 32, 16};
    float face[8];
    std::fill(face, face + 8, -1.0f);
    ConvertEnvironmentFace(ImageReference(2, 1, 8, kTexFormatARGB32, bytes.data()), 0.5f, face);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), face[0]);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f * 128.0f / 255.0f), face[1]);
    EXPECT_FLOAT_EQ(0.0f, face[2]);
    EXPECT_FLOAT_EQ(1.0f, face[3]);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f * 16.0f / 255.0f), face[6]);

    const float argb[4] = {0.25f, 0.8f, 0.5f, 2.0f};
    float floatFace[4] = {-1, -1, -1, -1};
    ConvertEnvironmentFace(ImageReference(1, 1, 16, kTexFormatARGBFloat, const_cast<float*>(argb)), 1.0f, floatFace);
    const bool linear = GetActiveColorSpace() == 1;
    for (int c = 0; c < 3; ++c)
    {
        const float value = argb[1 + c];
        EXPECT_FLOAT_EQ(GammaToLinearSpace(linear ? LinearToGammaSpace(value) : value), floatFace[c]) << c;
    }
    EXPECT_FLOAT_EQ(1.0f, floatFace[3]);

    // Another read-back format leaves the face as it was.
    std::vector<uint8_t> rgba = {1, 2, 3, 4};
    float untouched[4] = {-1, -1, -1, -1};
    ConvertEnvironmentFace(ImageReference(1, 1, 4, kTexFormatRGBA32, rgba.data()), 1.0f, untouched);
    for (float value : untouched)
        EXPECT_EQ(-1.0f, value);
}

TEST(GIDebugOverlaySize, ScaledToTheScreenOrAtTheTexturesSize)
{
    struct Case
    {
        int32_t textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        int32_t width, height;
    };
    const Case cases[] = {
        {256, 128, 1024, 768, 0.25f, 252, 126}, // a = 253, b = 189
        {256, 128, 1024, 768, 0.0f, 256, 128},  // scale 0: the texture's size
        {256, 128, 1024, 768, -1.0f, 256, 128},
        {64, 256, 1024, 768, 0.25f, 47, 189},   // tall: the height limit b holds
        {8, 8, 320, 480, 1.0f, 310, 310},
    };
    for (const Case& c : cases)
    {
        int32_t width = 0, height = 0;
        ComputeGIOverlaySize(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, c.scale, width, height);
        EXPECT_EQ(c.width, width) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
        EXPECT_EQ(c.height, height) << c.textureWidth << "x" << c.textureHeight << " at " << c.scale;
    }
}
} // namespace gi_meta_pass_test
