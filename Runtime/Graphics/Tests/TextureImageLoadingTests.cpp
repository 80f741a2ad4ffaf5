// LoadImage and LoadImageIntoTexture: PNG and JPEG bytes into a Texture2D, the placeholder
// for anything else, the compress request this platform cannot honour, and images larger
// than the device's largest texture.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"
#include "Runtime/Graphics/TextureImageLoading.h"

using namespace texture_test;

namespace
{
// A 3 x 2 RGBA32 image with distinct texels, as PNG.
dynamic_array<uint8_t> SmallPng(ImageBuffer& image)
{
    image.ReformatImage(3, 2, kTexFormatRGBA32, true);
    // The 24 bytes run 5, 15, 25 up to 235, so none repeats or wraps past 255, and a swapped
    // channel or texel cannot pass a comparison by chance.
    for (int32_t i = 0; i < 6 * 4; ++i)
        image.GetImageData()[i] = static_cast<uint8_t>(i * 10 + 5);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    EXPECT_TRUE(EncodeImageToPNG(image, png));
    return png;
}

// Checks that a failed load left the placeholder behind. The 192 bytes compared are 64 texels of 3
// bytes, 8 rows of 8. When there is no pixel block the ASSERT leaves just this helper, before the
// memcmp could touch it, and the calling test goes on.
void ExpectPlaceholder(const Texture2D& texture)
{
    EXPECT_EQ(texture.GetDataWidth(), 8);
    EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
    ASSERT_NE(texture.GetSharedTextureData(), nullptr);
    EXPECT_EQ(0, std::memcmp(texture.GetSharedTextureData()->GetData(), GetImagePlaceholderRGB24(), 192));
}
} // namespace

TEST_F(TextureTest, PngLoadsAsARGB32KeepingTheMipFlag)
{
    ImageBuffer image;
    const dynamic_array<uint8_t> png = SmallPng(image);
    // The texture starts with another size and format and with mip levels, so the load has to
    // replace the first two and keep the third.
    Texture2D* texture = NewFilledTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps);
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    // A 3 x 2 image has two levels, 3 x 2 and 1 x 1, so a kept mip flag shows as a count above 1.
    EXPECT_GT(texture->GetMipmapCount(), 1);
    const uint8_t* texels = texture->GetSharedTextureData()->GetData();
    for (int32_t i = 0; i < 6; ++i)
    {
        const uint8_t* rgba = image.GetImageData() + i * 4;
        // The channels move from RGBA to ARGB order: texel 0 is 5, 15, 25, 35 in the image and 35,
        // 5, 15, 25 in the texture.
        EXPECT_EQ(texels[i * 4 + 0], rgba[3]) << i;
        EXPECT_EQ(texels[i * 4 + 1], rgba[0]) << i;
        EXPECT_EQ(texels[i * 4 + 3], rgba[2]) << i;
    }
    EXPECT_FALSE(texture->IsUploaded()) << "LoadImage alone uploads nothing";

    // The same shape again keeps the texture's pixel block.
    const SharedTextureData* block = texture->GetSharedTextureData();
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetSharedTextureData(), block);
}

TEST_F(TextureTest, JpegLoadsAsRGB24)
{
    ImageBuffer image(8, 8, kTexFormatRGB24);
    // JPEG is lossy, so the image is one flat colour: there are no edges to smear, and a tolerance
    // of 4 per channel is enough.
    image.ClearImage(ColorRGBA32(200, 40, 90, 255), kClearImageColor);
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(image, jpg, 95));
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpg.data(), jpg.size(), false, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(texture->GetDataWidth(), 8);
    // Row 3, column 4 of an RGB24 image 8 texels wide: byte (3 * 8 + 4) * 3 = 84.
    const uint8_t* texel = texture->GetSharedTextureData()->GetData() + (3 * 8 + 4) * 3;
    EXPECT_NEAR(texel[0], 200, 4);
    EXPECT_NEAR(texel[1], 40, 4);
    EXPECT_NEAR(texel[2], 90, 4);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(TextureTest, UndecodableBytesShowThePlaceholderAndAnswerFalse)
{
    const uint8_t garbage[] = {0x12, 0x34, 0x56, 0x78};
    // This array and the next begin like real files, with FF D8 for JPEG and the full eight-byte
    // signature for PNG, so recognising the format is not enough; the decoding behind it has to
    // fail cleanly as well.
    const uint8_t brokenJpeg[] = {0xFF, 0xD8, 0x00, 0x01, 0x02};
    const uint8_t brokenPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00};
    struct Case
    {
        const char* what;
        const uint8_t* bytes;
        size_t size;
    };
    // The null case claims 16 bytes and the empty case has a valid pointer with size 0, so neither
    // the pointer nor the size alone tells whether there is input.
    const Case cases[] = {
        {"garbage", garbage, sizeof(garbage)},
        {"null", nullptr, 16},
        {"empty", garbage, 0},
        {"broken JPEG", brokenJpeg, sizeof(brokenJpeg)},
        {"broken PNG", brokenPng, sizeof(brokenPng)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
        EXPECT_FALSE(LoadImage(*texture, c.bytes, c.size, false, false));
        ExpectPlaceholder(*texture);

        // The texture on the device shows the placeholder too.
        Texture2D* shown = NewTexture2D();
        // Cleared after the texture is made, so the single upload counted below comes from the
        // failed load itself.
        device.ClearCalls();
        EXPECT_FALSE(LoadImageIntoTexture(*shown, c.bytes, c.size, false, false));
        ExpectPlaceholder(*shown);
        EXPECT_EQ(device.CountCalls("UploadTexture2D"), 1u);
    }
}

TEST_F(TextureTest, ACompressRequestStoresUncompressedPixels)
{
    // S3TC is switched on and the texture starts as DXT5, so neither the device caps nor the old
    // format can explain an uncompressed result.
    GetGraphicsCaps().hasS3TC = 1;
    ImageBuffer image;
    const dynamic_array<uint8_t> png = SmallPng(image);
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatDXT5);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), true, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    // Byte 1 of an ARGB texel is red, which is byte 0 of the RGBA source; SmallPng made it 5.
    EXPECT_EQ(texture->GetSharedTextureData()->GetData()[1], image.GetImageData()[0]);
}

TEST_F(TextureTest, MarkingNonReadableDropsTheCpuCopyAtUpload)
{
    ImageBuffer image;
    const dynamic_array<uint8_t> png = SmallPng(image);
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, true));
    EXPECT_FALSE(texture->IsReadable());
    // The drop must follow the upload, since afterwards no CPU pixels are left to send.
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(TextureTest, AnImageLargerThanTheDevicesLargestTextureIsLoadedScaledOrRefusedWithAMessage)
{
    // The low limit makes a small image oversized: 64 needs a division by 4 to reach 16, and the
    // same factor takes 40 to 10, so the proportions hold.
    GetGraphicsCaps().maxTextureSize = 16;
    ImageBuffer large(64, 40, kTexFormatRGBA32);
    large.ClearImage(ColorRGBA32(10, 200, 30, 255), kClearImageColor);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(large, png));
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(large, jpg, 95));
    {
        LogCapture log;
        Texture2D* texture = NewTexture2D();
        ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
        EXPECT_EQ(16, texture->GetDataWidth());
        EXPECT_EQ(10, texture->GetDataHeight());
        const uint8_t* texel = texture->GetSharedTextureData()->GetData();
        // Index 2 is green in ARGB order, 200 in the source colour.
        EXPECT_EQ(200, texel[2]) << "the colour survives the scaling";
        ASSERT_TRUE(LoadImageIntoTexture(*texture, jpg.data(), jpg.size(), false, false));
        EXPECT_EQ(16, texture->GetDataWidth()) << "a JPEG by quarters";
        EXPECT_EQ(10, texture->GetDataHeight());
        const std::vector<std::string> expected = {
            "LoadImage: the image is 64 x 40 pixels, larger than this device's largest texture (16); it is loaded "
            "scaled down to 16 x 10.",
            "LoadImage: the image is 64 x 40 pixels, larger than this device's largest texture (16); it is loaded "
            "scaled down to 16 x 10."};
        // Comparing whole lists also fixes the count: one message for the PNG and one for the
        // JPEG, and nothing else logged.
        EXPECT_EQ(expected, LogCapture::Messages());
    }

    // An interlaced PNG is scaled alike; one too large to hold whole for its scaling is refused,
    // saying so, with the placeholder.
    png_test_files::PngSpec spec;
    // Neither side divides evenly. Halving leaves 20, still above 16, so the factor is 3, and the
    // results round up: 40 / 3 = 13.3 gives 14 and 17 / 3 = 5.7 gives 6.
    spec.width = 40;
    spec.height = 17;
    spec.interlaced = true;
    const std::vector<uint8_t> interlaced = png_test_files::WritePng(spec);
    {
        LogCapture log;
        Texture2D* texture = NewTexture2D();
        ASSERT_TRUE(LoadImageIntoTexture(*texture, interlaced.data(), interlaced.size(), false, false));
        EXPECT_EQ(14, texture->GetDataWidth()) << "a factor of 3";
        EXPECT_EQ(6, texture->GetDataHeight());
        EXPECT_EQ(1u, LogCapture::Messages().size());
    }
    const std::vector<uint8_t> huge = png_test_files::HeaderOnlyPng(8192, 4352, true, 8192);
    LogCapture log;
    Texture2D* texture = NewTexture2D();
    EXPECT_FALSE(LoadImageIntoTexture(*texture, huge.data(), huge.size(), false, false));
    ExpectPlaceholder(*texture);
    const std::vector<std::string> expected = {
        "LoadImage: the image is 8192 x 4352 pixels, larger than this device's largest texture (16), and cannot be "
        "scaled down to it; it is not loaded."};
    EXPECT_EQ(expected, LogCapture::Messages());
}
