// Script access to a Texture2D's pixels: every refusal with its message, the level reads
// and writes, read-back of the render target with its clipping, encoding.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

using namespace texture_test;

namespace
{
// Checks the script-facing pixel calls of a texture from both sides, what they refuse and what
// they do. Errors are compared as complete ordered lists, so a message that is added, lost or
// moved fails the test, and calls that reach the device are compared as recorded strings. Expected
// pixels come from the texture's shared data, from a copy taken before the call, or from
// decompressing that data separately. Pixel pointers are fetched again after a write, since
// writing may give the texture a new block of data.
const char* const kNotReadableMessage =
    "Texture 'tex' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
    "readable in the Texture Import Settings.";
} // namespace

TEST_F(TextureTest, ReadabilityIsReportedOncePerMessage)
{
    Texture2D* empty = NewTexture2D();
    Texture2D* degenerate = NewTexture2D("flat");
    // A side of 0 is accepted by InitTexture; it is the readability check that reports it.
    ASSERT_TRUE(degenerate->InitTexture(0, 4, kTexFormatRGBA32));
    Texture2D* locked = NewTexture2D();
    // This texture has no data either, yet its message is the one about readability, so the flag
    // is looked at before the data.
    locked->SetIsReadable(false);
    LogCapture log;
    // The second round fails in the same way but must add nothing to the log.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(empty->CheckReadable());
        EXPECT_FALSE(degenerate->CheckReadable());
        EXPECT_FALSE(locked->CheckReadable());
    }
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"Texture 'tex' has no data", "Texture 'flat' is degenerate (dimensions 0x4)",
                                        kNotReadableMessage}));
    // The engine side of a non-readable texture reads white.
    EXPECT_EQ(locked->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
}

TEST_F(TextureTest, PixelAccessRefusesBadLevelsAndImages)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps);
    ColorRGBAf colors[16] = {};
    LogCapture log;
    // SetPixels takes the element count, the colours, the level and then the image, while
    // GetPixels has the level before the buffer. A 4 x 4 texture has levels 0 to 2, so 3 is the
    // first one out of range.
    texture->SetPixels(0, 0, 1, 1, 1, colors, 3, 0);
    texture->SetPixels(0, 0, 1, 1, 1, colors, 0, 1);
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, -1, colors, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, colors, 2));
    EXPECT_EQ(texture->GetPixelBilinear(1, 0, 0), ColorRGBAf(1, 1, 1, 1));
    // Level 9 and image 9 do not exist, but the empty rectangle is dealt with before either is
    // checked, so the call succeeds without a message.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 1, 9, colors, 9)) << "an empty rectangle is no work";
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Invalid mip level",
                                "SetPixels called on an undefined image (valid values are 0 - 0",
                                "Invalid mip level",
                                "GetPixels called on an undefined image (valid values are 0 - 0",
                                "GetPixelBilinear called on an undefined image (valid values are 0 - 0",
                            }));
}

TEST_F(TextureTest, PixelsAreWrittenAndReadPerLevel)
{
    Texture2D* texture = NewFilledTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps);
    const ColorRGBAf green(0, 1, 0, 1);
    std::vector<ColorRGBAf> block(4, green);
    // Level 1 is 4 x 4, and the rectangle covers columns and rows 1 and 2, that is texels 5, 6, 9
    // and 10 of that level. The first and last of them are checked below through GetPixels32.
    texture->SetPixels(1, 1, 2, 2, 4, block.data(), 1, 0);
    ColorRGBAf read[4];
    ASSERT_TRUE(texture->GetPixels(1, 1, 2, 2, 1, read, 0));
    for (const ColorRGBAf& c : read)
        EXPECT_EQ(c, green);

    std::vector<ColorRGBA32> level1(16);
    ASSERT_TRUE(texture->GetPixels32(1, level1.data(), 16));
    EXPECT_EQ(level1[1 * 4 + 1], ColorRGBA32(0, 255, 0, 255));
    EXPECT_EQ(level1[2 * 4 + 2], ColorRGBA32(0, 255, 0, 255));

    // A count that is not the level's texel count does nothing, silently.
    LogCapture log;
    // The level has 16 texels. Had the 15 white ones been written even in part, texel 5 would no
    // longer be green.
    std::vector<ColorRGBA32> white(15, ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(1, white.data(), 15);
    ASSERT_TRUE(texture->GetPixels32(1, level1.data(), 16));
    EXPECT_EQ(level1[5], ColorRGBA32(0, 255, 0, 255));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextureTest, GetPixels32AsksForABufferOfTheDecodedArea)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // Room for the largest decoded area in this test, so one buffer serves all three textures.
    std::vector<ColorRGBA32> buffer(16 * 16);
    {
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(0, buffer.data(), 15));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                    "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"});
    }

    // PVRTC 2 bits per texel decodes at least 16 x 16 texels: the 8 x 8 level fills the
    // top-left of that area.
    Texture2D* pvrtc = NewFilledTexture(8, 8, kTexFormatPVRTC2_RGB);
    {
        LogCapture log;
        // 64 is the level's own texel count and still too small, because the size asked for is
        // that of the decoded area, 16 x 16 = 256.
        EXPECT_FALSE(pvrtc->GetPixels32(0, buffer.data(), 64));
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{
                      "GetPixels32 failed: insufficent pixel buffer size (64), must be at least 16 x 16"});
    }
    ASSERT_TRUE(pvrtc->GetPixels32(0, buffer.data(), 256));
    std::vector<uint8_t> expected(8 * 8 * 4);
    // Decodes the same bytes on its own at the level's real size, giving rows of 8 texels to
    // compare with.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC2_RGB, 8, 8, pvrtc->GetSharedTextureData()->GetData(), 8,
                                              8, expected.data()));
    for (int32_t y = 0; y < 16; ++y)
    {
        for (int32_t x = 0; x < 16; ++x)
        {
            // The rows in the buffer are 16 texels apart, the width of the decoded area, while the
            // expected rows are 8 apart.
            const ColorRGBA32 got = buffer[static_cast<size_t>(y) * 16 + x];
            if (x < 8 && y < 8)
            {
                const uint8_t* e = &expected[(static_cast<size_t>(y) * 8 + x) * 4];
                ASSERT_EQ(got, ColorRGBA32(e[0], e[1], e[2], e[3])) << x << "," << y;
            }
            else
            {
                // Texels of the decoded area outside the level come back as zero.
                ASSERT_EQ(got, ColorRGBA32(0, 0, 0, 0)) << x << "," << y;
            }
        }
    }

    // ETC levels decode into the buffer directly, whole blocks.
    Texture2D* etc = NewFilledTexture(8, 8, kTexFormatETC1_RGB);
    // 8 x 8 is a whole number of 4 x 4 blocks, so here 64 texels are enough. They overwrite the
    // start of the PVRTC result left in the buffer.
    ASSERT_TRUE(etc->GetPixels32(0, buffer.data(), 64));
    std::vector<uint8_t> etcExpected(8 * 8 * 4);
    DecompressNativeTextureFormat(kTexFormatETC1_RGB, 8, 8, etc->GetSharedTextureData()->GetData(), 8, 8,
                                  etcExpected.data());
    EXPECT_EQ(0, std::memcmp(buffer.data(), etcExpected.data(), etcExpected.size()));
}

TEST_F(TextureTest, ReadPixelsChecksItsRectangleAndClipsTheSource)
{
    Texture2D* texture = NewFilledTexture(64, 64, kTexFormatARGB32);
    Texture2D* rgba = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // Inside a frame, so that the report about reading the system frame buffer does not mix with
    // the refusals.
    device.SetInsideFrame(true);
    struct Refusal
    {
        Texture2D* texture;
        int32_t image, x, y, width, height, destX, destY;
        const char* message;
    };
    // The destination must start inside the image: -1 is before it, and 64 is just past the last
    // row, 63. The final entry has a valid rectangle and fails on its format alone.
    const Refusal refusals[] = {
        {texture, 0, 0, 0, 4, 4, -1, 0, "Trying to read pixels out of bounds"},
        {texture, 0, 0, 0, 4, 4, 0, 64, "Trying to read pixels out of bounds"},
        {texture, 0, 0, 0, -4, 4, 0, 0, "Negative read pixels rectangle width|height"},
        {texture, 1, 0, 0, 4, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {rgba, 0, 0, 0, 4, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const Refusal& r : refusals)
    {
        LogCapture log;
        device.ClearCalls();
        r.texture->ReadPixels(r.image, r.x, r.y, r.width, r.height, r.destX, r.destY, 0);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{r.message});
        // A refusal has to come before the device is asked for anything.
        EXPECT_EQ(device.CountCalls("ReadbackImage"), 0u);
    }

    device.ClearCalls();
    // Columns -10 to -1 are cut from the source, leaving 90, and the 64 wide texture cuts those to
    // 64. The destination stays at 0 and does not move by the 10 columns dropped.
    texture->ReadPixels(0, -10, 0, 100, 10, 0, 0, 0);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"ReadbackImage(5, 0, 0, 64, 10, 0, 0)"});
    device.ClearCalls();
    // Cutting the three rows below 0 leaves 7, and from row 60 only 64 - 60 = 4 fit. From column
    // 50, 14 of the 20 columns fit. The destination is again the one that was asked for.
    texture->ReadPixels(0, 5, -3, 20, 10, 50, 60, 0);
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"ReadbackImage(5, 5, 0, 14, 4, 50, 60)"});

    // Reading the back buffer outside a frame is reported and still done.
    RecordingGfxDevice::Surface backBuffer{};
    backBuffer.base.isColor = 1;
    device.SetBackBufferColorDepthSurface(&backBuffer.base, nullptr);
    device.SetInsideFrame(false);
    LogCapture log;
    device.ClearCalls();
    texture->ReadPixels(0, 0, 0, 2, 2, 0, 0, 0);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"ReadPixels was called to read pixels from system frame "
                                                     "buffer, while not inside drawing frame."});
    EXPECT_EQ(device.CountCalls("ReadbackImage"), 1u);
}

TEST_F(TextureTest, ReadPixelsFlipsTheRectangleItWrote)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatARGB32);
    device.SetInsideFrame(true);
    ImageReference level;
    ASSERT_TRUE(texture->GetWriteImageReference(level, 0, 0));
    // All 4 x 4 x 4 = 64 bytes of the level, copied because the call below changes them in place.
    const std::vector<uint8_t> before(level.GetImageData(), level.GetImageData() + 64);
    // The last argument asks for the flip. The recording device leaves the pixels as they were, so
    // the flip alone accounts for the difference.
    texture->ReadPixels(0, 0, 0, 2, 2, 1, 1, 1);
    ASSERT_TRUE(texture->GetWriteImageReference(level, 0, 0));
    const uint8_t* after = level.GetImageData();
    // Rows 1 and 2 swap inside columns 1 and 2; everything else stays.
    EXPECT_EQ(0, std::memcmp(after + 1 * 16 + 4, before.data() + 2 * 16 + 4, 8));
    EXPECT_EQ(0, std::memcmp(after + 2 * 16 + 4, before.data() + 1 * 16 + 4, 8));
    EXPECT_EQ(0, std::memcmp(after, before.data(), 16));
    EXPECT_EQ(0, std::memcmp(after + 1 * 16, before.data() + 1 * 16, 4));
}

TEST_F(TextureTest, EncodingWritesPngOrJpegOfLevelZero)
{
    Texture2D* texture = NewFilledTexture(4, 2, kTexFormatRGBA32);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(texture->EncodeToPNG(png));
    ImageBuffer decoded;
    ASSERT_TRUE(DecodeImageFromMemory(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.GetWidth(), 4);
    const uint8_t* source = texture->GetSharedTextureData()->GetData();
    // ARGB32 from an RGBA32 source: alpha first.
    EXPECT_EQ(decoded.GetImageData()[0], source[3]);
    EXPECT_EQ(decoded.GetImageData()[1], source[0]);

    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    // Kind 1 is JPEG; such a stream starts with the byte 0xFF.
    EXPECT_TRUE(texture->EncodeTo(jpg, 1, 75));
    EXPECT_EQ(jpg[0], 0xFF);

    LogCapture log;
    dynamic_array<uint8_t> none(kMemTempAlloc);
    // Kind 2 ends with the JPG failure message. The ETC2 texture is turned down earlier, because
    // its format is not among those the message lists.
    EXPECT_FALSE(texture->EncodeTo(none, 2, 75));
    Texture2D* compressed = NewFilledTexture(4, 4, kTexFormatETC2_RGBA);
    EXPECT_FALSE(compressed->EncodeToPNG(none));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Failed to encode to JPG",
                                "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of "
                                "float formats",
                            }));
}
