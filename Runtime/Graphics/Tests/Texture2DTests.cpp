// Texture2D, Cubemap and Texture3D: initialisation, uploads with their non-power-of-two and
// compressed-format handling, sharing, and the life cycle of the CPU copy.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>

#include "Runtime/Graphics/Image/PixelAccess.h"

using namespace texture_test;

namespace
{
// Follows textures from initialisation through upload to the release or copying of their pixels,
// mostly with a filled texture and a device that records calls and stored bytes. Uploads are
// checked either as call strings, after clearing the log, or by comparing the stored texels with
// the CPU data. For the latter, one texel is read from tightly packed rows of four-byte texels;
// the width passed must be that of the block being read, 100 for the source but 128 for its padded
// upload. The non-power-of-two tests set the device capabilities before making the texture, since
// its device size follows from them.
ColorRGBA32 TexelOf(const uint8_t* rgba, int32_t width, int32_t x, int32_t y)
{
    const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
    return ColorRGBA32(p[0], p[1], p[2], p[3]);
}
} // namespace

TEST_F(TextureTest, InitTextureRefusesWhatItCannotHold)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        uint32_t flags;
        const char* message; // null: refused without a message
    };
    // 16385 is one more than the largest side allowed. In the last case both sides are in range,
    // but 16384 x 16384 texels of 16 bytes are already 2^32 bytes before any mips, too much for a
    // 32-bit size.
    const Case cases[] = {
        {16385, 1, kTexFormatRGBA32, 0, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, 0, "Texture has out of range width / height"},
        {4, 4, kTexFormatNone, 0, "TextureFormat is invalid!"},
        {4, 4, static_cast<TextureFormat>(25), 0, "TextureFormat is invalid!"},
        {16384, 16384, kTexFormatRGBAFloat, kTextureCreateMipMaps, nullptr},
    };
    // A texture that already holds pixels, so each refusal can be shown to leave its data and size
    // alone. The checks must therefore come before the old data is let go.
    Texture2D* texture = NewFilledTexture(8, 4, kTexFormatRGBA32);
    SharedTextureData* before = texture->GetSharedTextureData();
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, c.flags));
        EXPECT_EQ(log.Errors(),
                  c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(texture->GetSharedTextureData(), before);
        EXPECT_EQ(texture->GetDataWidth(), 8);
    }
}

TEST_F(TextureTest, InitTextureFillsAndCountsLevels)
{
    Texture2D* texture = NewTexture2D();
    // Before any initialisation the getter answers with a default format, while the stored value
    // remains -1.
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->GetStoredTextureFormat(), -1);

    // 64 x 64 has 7 levels, from 64 down to 1. A requested count of 20 is not cut to 7 but gives a
    // single level; without a count, the flag gives the full chain.
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTextureCreateMipMaps, 1, 20));
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    ASSERT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, kTextureCreateMipMaps));
    EXPECT_EQ(texture->GetMipmapCount(), 7);
    const SharedTextureData* data = texture->GetSharedTextureData();
    EXPECT_EQ(data->GetImageSize(), CalculateFullMipChainSize(64, 64, kTexFormatRGBA32));
    EXPECT_EQ(data->GetData()[0], 0xCD);
    EXPECT_EQ(data->GetData()[data->GetDataSize() + 3], 0xCD) << "one texel of tail pad";
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 64);

    // A count given without the mip flag still has its levels inside the image.
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatAlpha8, 0, 1, 3));
    EXPECT_EQ(texture->GetMipmapCount(), 3);
    EXPECT_GE(texture->GetSharedTextureData()->GetImageSize(), CalculateMipChainSize(16, 16, kTexFormatAlpha8, 3));
    ImageReference level;
    EXPECT_TRUE(texture->GetWriteImageReference(level, 0, 2));
    // The third level of 16 x 16: 16, 8, 4.
    EXPECT_EQ(level.GetWidth(), 4);

    // Uninitialised data is not filled; keeping the device texture keeps it uploaded.
    texture->UploadTexture(false);
    ASSERT_TRUE(texture->IsUploaded());
    device.ClearCalls();
    // The new size and data replace the old ones although the device texture stays. The same call
    // without the keep flag, below, deletes it once and the texture no longer counts as uploaded.
    ASSERT_TRUE(
        texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateUninitialized | kTextureCreateKeepDeviceTexture));
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 0u);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1u);
}

TEST_F(TextureTest, NonPowerOfTwoWithMipsUploadsAScaledAndAnUnscaledImage)
{
    // With support at 1, sides that are no power of two are kept only without mips. This texture
    // has mips, so 100 x 60 becomes 128 x 64.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = NewFilledTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipMaps);
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 64);
    texture->UploadTexture(false);

    const auto& textures = device.GetTextures();
    const RecordingGfxDevice::UploadedTexture& main = textures.at(texture->GetTextureID().m_ID);
    EXPECT_EQ(main.width, 128);
    EXPECT_EQ(main.height, 64);
    EXPECT_EQ(main.format, kTexFormatRGBA32);
    // Counted from the device size: 128 down to 1 is 8 levels.
    EXPECT_EQ(main.mipCount, 8);
    // After this upload, rendering uses the unscaled image, not the scaled main one.
    EXPECT_EQ(texture->GetTextureIDForRendering(), texture->GetUnscaledTextureID());
    const RecordingGfxDevice::UploadedTexture& unscaled = textures.at(texture->GetUnscaledTextureID().m_ID);
    ASSERT_EQ(unscaled.width, 128);
    ASSERT_EQ(unscaled.height, 64);
    // The data sits at the top-left; the last column and row repeat outwards.
    const uint8_t* source = texture->GetSharedTextureData()->GetData();
    const uint8_t* up = unscaled.bytes.data();
    EXPECT_EQ(TexelOf(up, 128, 10, 20), TexelOf(source, 100, 10, 20));
    EXPECT_EQ(TexelOf(up, 128, 99, 59), TexelOf(source, 100, 99, 59));
    // Column 120 lies past the last one, 99, and shows column 99 of the same row. Below, row 63
    // likewise shows row 59. Without the repeat, filtering at the edge would mix in texels that
    // are not part of the picture.
    EXPECT_EQ(TexelOf(up, 128, 120, 7), TexelOf(source, 100, 99, 7));
    EXPECT_EQ(TexelOf(up, 128, 30, 63), TexelOf(source, 100, 30, 59));
    // The texel size follows the device texture of 128 x 64, not the data of 100 x 60.
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 64);
    // The main image is registered and sampled with the texture's own wrap mode.
    EXPECT_EQ(Texture::FindTextureByID(texture->GetUnscaledTextureID()), texture);
}

TEST_F(TextureTest, NonPowerOfTwoWithoutMipsUploadsUnchangedAndClamps)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = NewFilledTexture(100, 60, kTexFormatRGBA32);
    // Clamping is already in force before the upload.
    EXPECT_EQ(texture->GetWrapMode(), 1);
    device.ClearCalls();
    texture->UploadTexture(false);
    const std::vector<std::string> uploads = Calls("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 1u);
    // 100 x 60 x 4 = 24000 bytes with a single level: the data goes up as it is, and no unscaled
    // image is made.
    EXPECT_EQ(uploads[0], "UploadTexture2D(tex" + std::to_string(texture->GetTextureID().m_ID) +
                              ", 2, ptr, 24000, 100, 60, 4, 1, 19, 0, 0)");
    EXPECT_FALSE(texture->IsUnscaledUploaded());
}

TEST_F(TextureTest, CompressedSidesOffTheBlockGridUploadDecodedAndPadded)
{
    // The data of 30 x 30 ETC texels ends inside its last blocks (450 bytes).
    Texture2D* texture = NewFilledTexture(30, 30, kTexFormatETC1_RGB);
    // ETC1 takes half a byte per texel, so 30 x 30 gives 450 bytes, while the 8 x 8 blocks that
    // cover it would need 512.
    ASSERT_EQ(texture->GetSharedTextureData()->GetDataSize(), 450u);
    // 30 is rounded up to 32, the next multiple of the block side of 4.
    EXPECT_EQ(texture->GetGLWidth(), 32);
    texture->UploadTexture(false);
    // The decoded main image takes the device size of its own format.
    const RecordingGfxDevice::UploadedTexture& main = device.GetTextures().at(texture->GetTextureID().m_ID);
    EXPECT_EQ(main.format, kTexFormatRGBA32);
    EXPECT_EQ(main.width, 30);
    const RecordingGfxDevice::UploadedTexture& unscaled = device.GetTextures().at(texture->GetUnscaledTextureID().m_ID);
    EXPECT_EQ(unscaled.format, kTexFormatETC1_RGB);
    EXPECT_EQ(unscaled.width, 32);
    ASSERT_EQ(unscaled.bytes.size(), static_cast<size_t>(CalculateImageSize(32, 32, kTexFormatETC1_RGB)));
    // Whole block rows are copied; the bytes the data lacks are zero, never read past it.
    const uint8_t* source = texture->GetSharedTextureData()->GetData();
    // A row of 8 blocks is 64 bytes. Seven rows make 448, so the data ends 2 bytes into the
    // eighth; the remaining 512 - 450 = 62 bytes are the zeros checked next.
    EXPECT_EQ(0, std::memcmp(unscaled.bytes.data(), source, 450));
    EXPECT_EQ(std::vector<uint8_t>(unscaled.bytes.begin() + 450, unscaled.bytes.end()), std::vector<uint8_t>(62, 0));
}

TEST_F(TextureTest, UnscaledOnlyUsageUploadsTheUnscaledImageAlone)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = NewFilledTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipMaps);
    // This lightmap format makes the texture unscaled-only. It has to be set before the upload,
    // which reads it to choose the images.
    texture->SetLightmapFormat(6);
    device.ClearCalls();
    texture->UploadTexture(false);
    EXPECT_EQ(Calls("UploadTexture2D").size(), 1u);
    EXPECT_FALSE(texture->IsUnscaledUploaded());
    EXPECT_EQ(texture->GetGLWidth(), 128);
    const RecordingGfxDevice::UploadedTexture& main = device.GetTextures().at(texture->GetTextureID().m_ID);
    const uint8_t* source = texture->GetSharedTextureData()->GetData();
    // The main id now holds the padded image: column 120 repeats column 99, where a scaled image
    // would show a blend.
    EXPECT_EQ(TexelOf(main.bytes.data(), 128, 120, 7), TexelOf(source, 100, 99, 7));
}

TEST_F(TextureTest, WritersCopyPixelsTheDeviceStillHolds)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // Makes the device keep its reference to the pixel data after the upload, as if it were still
    // reading from it.
    device.holdSharedData = true;
    texture->UploadTexture(false);
    ASSERT_EQ(device.held.size(), 1u) << "the upload's reference";
    SharedTextureData* uploaded = texture->GetSharedTextureData();
    // A copy of the bytes, to prove later that the write did not reach the block the device holds.
    const std::vector<uint8_t> before(uploaded->GetData(), uploaded->GetData() + 64);

    std::vector<ColorRGBA32> red(16, ColorRGBA32(255, 0, 0, 255));
    texture->SetPixels32(0, red.data(), 16);
    // The data has a second holder, so the write goes to a fresh copy that belongs to the texture
    // alone. Writing in place would change pixels under the device.
    EXPECT_NE(texture->GetSharedTextureData(), uploaded);
    EXPECT_EQ(std::vector<uint8_t>(uploaded->GetData(), uploaded->GetData() + 64), before);
    EXPECT_EQ(texture->GetSharedTextureData()->GetData()[0], 255);
    EXPECT_EQ(texture->GetSharedTextureData()->GetRefCount(), 1);

    // Without another holder nothing is copied.
    device.ReleaseHeld();
    SharedTextureData* own = texture->GetSharedTextureData();
    texture->SetPixels32(0, red.data(), 16);
    EXPECT_EQ(texture->GetSharedTextureData(), own);
}

TEST_F(TextureTest, ApplyCanDropTheCpuCopyForGood)
{
    Texture2D* texture = NewFilledTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps);
    device.ClearCalls();
    // The first argument asks for new mips, the second drops the CPU copy once the upload is done.
    texture->Apply(false, true);
    const std::vector<std::string> uploads = Calls("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find(", 4, 4, 3, 0, 0)"), std::string::npos) << uploads[0] << ": 4 levels, not readable";
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(texture->IsReadable());
    // Unloads and uploads are refused from now on unless forced.
    device.ClearCalls();
    // The device now has the only copy of the pixels, so an unload would lose them for good. That
    // is why it takes the forced call below.
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_TRUE(device.Calls().empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1u);
}

TEST_F(TextureTest, ApplyRebuildsMipsUnlessCompressed)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps);
    std::vector<ColorRGBA32> blue(16, ColorRGBA32(0, 0, 255, 255));
    // Writes level 0 only. Level 2, a single texel, can turn blue only if the mips are rebuilt
    // from it.
    texture->SetPixels32(0, blue.data(), 16);
    texture->Apply(true, false);
    ImageReference level;
    ASSERT_TRUE(texture->GetWriteImageReference(level, 0, 2));
    EXPECT_EQ(UnpackColor32(level.GetImageData(), kTexFormatRGBA32), ColorRGBA32(0, 0, 255, 255));

    Texture2D* compressed = NewFilledTexture(8, 8, kTexFormatETC1_RGB, kTextureCreateMipMaps);
    LogCapture log;
    compressed->RebuildMipMap();
    // Apply is asked for mips too but adds no second message; the one in the log comes from the
    // direct call.
    compressed->Apply(true, false);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

TEST_F(TextureTest, TexturesWithoutPixelsSayWhy)
{
    // Never initialised, so neither the upload nor the extraction finds CPU pixels, and each
    // reports this in its own words.
    Texture2D* texture = NewTexture2D();
    LogCapture log;
    texture->UploadTexture(false);
    ImageReference destination;
    EXPECT_FALSE(texture->ExtractImage(destination, 0, false, 0));
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"No texture data available to upload", "Texture is not accessible."}));
}

TEST_F(TextureTest, ANonReadableTextureLeavesOnlyItsDeviceTexture)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // Has to be set before the awake step, which uploads the pixels and then drops the CPU copy of
    // a non-readable texture.
    texture->SetIsReadable(false);
    texture->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    // Not in any file: there is nothing to read the pixels from, the settings are applied.
    device.ClearCalls();
    // Unlike the texture whose copy was dropped by Apply, this one still has its sampler settings
    // sent, but no pixels.
    texture->UploadToGfxDevice();
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 0u);
    EXPECT_EQ(device.CountCalls("SetTextureParams"), 1u);
}

TEST_F(TextureTest, WithoutADeviceTexturesKeepTheirPixels)
{
    SetGfxDevice(nullptr);
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // The id is given out without a device, so code that only stores or compares ids keeps
    // working.
    EXPECT_TRUE(texture->GetTextureID().IsValid());
    texture->Apply(true, false);
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(texture->GetSharedTextureData(), nullptr);
    DestroyObject(texture);
    // The device is put back only after the texture was destroyed without one. The checks above
    // use EXPECT because a failed ASSERT would leave the test early, with no device for what runs
    // next.
    SetGfxDevice(&device);
}

TEST_F(TextureTest, ChooseSourceMipLevelAndDeviceSizes)
{
    // In these cases the answer is the first level with both sides inside the target. 100 x 60
    // shrinks to 50 x 30 and 25 x 15, so 32 x 16 takes level 2; 256 needs four halvings to reach
    // 16. A source already smaller than the target stays at level 0.
    EXPECT_EQ(ChooseSourceMipLevel(100, 60, 128, 64), 0);
    EXPECT_EQ(ChooseSourceMipLevel(100, 60, 32, 16), 2);
    EXPECT_EQ(ChooseSourceMipLevel(256, 8, 16, 8), 4);
    EXPECT_EQ(ChooseSourceMipLevel(8, 8, 64, 64), 0);

    struct Case
    {
        int32_t npot;
        bool compressedRestriction;
        int32_t size;
        bool mipMapped;
        TextureFormat format;
        int32_t expected;
    };
    // Support 2 keeps any size, 1 keeps it only without mips, and 0 rounds up to a power of two,
    // so 60 becomes 64. Compressed sides also go up to a multiple of 4: 30 to 32, 37 to 40. Under
    // the compressed restriction, 36 fits the block grid but still has to become 64.
    const Case cases[] = {
        {2, false, 60, true, kTexFormatRGBA32, 60},   {1, false, 60, true, kTexFormatRGBA32, 64},
        {1, false, 60, false, kTexFormatRGBA32, 60},  {0, false, 60, false, kTexFormatRGBA32, 64},
        {2, false, 30, true, kTexFormatETC1_RGB, 32}, {2, false, 37, false, kTexFormatETC1_RGB, 40},
        {1, true, 36, false, kTexFormatETC1_RGB, 64}, {0, false, 1, true, kTexFormatRGBA32, 1},
    };
    for (const Case& c : cases)
    {
        // The size is worked out from the global capabilities at the time of the call, so they are
        // set for each case.
        GetGraphicsCaps().npotSupport = c.npot;
        GetGraphicsCaps().hasCompressedPOTRestriction = c.compressedRestriction;
        EXPECT_EQ(GetGLTextureSize(c.size, c.mipMapped, c.format), c.expected) << c.npot << " " << c.size;
    }
}

TEST_F(TextureTest, SwappedStreamsReverseSixteenAndThirtyTwoBitUnits)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The three swaps build on one another. 16-bit units turn 1 2 3 4 into 2 1 4 3, 32-bit units
    // then turn that into 3 4 1 2, and RGBA32, stored as single bytes, is left alone, so the first
    // byte is still 3.
    SwapTextureDataBytes(kTexFormatRGB16, bytes, 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
    SwapTextureDataBytes(kTexFormatARGBFloat, bytes, 8);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{3, 4, 1, 2, 7, 8, 5, 6}));
    SwapTextureDataBytes(kTexFormatRGBA32, bytes, 8);
    EXPECT_EQ(bytes[0], 3);
}

// Cubemap -------------------------------------------------------------------------------

TEST_F(TextureTest, CubemapFacesAreSquarePowersOfTwoUploadedTogether)
{
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    {
        LogCapture log;
        // 32 is a power of two, so this size fails only for not being square; 48 x 48 is square
        // and fails only for its side.
        EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32));
        EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32));
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"Cubemap faces must be square", "Texture has non-power of two size"}));
    }
    // One image is asked for, but a cube always gets six.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    device.ClearCalls();
    cube->UploadTexture(false);
    // One face with all its mips. The faces lie one after another, so a single call sends six
    // times this size together with the distance between them.
    const size_t face = static_cast<size_t>(CalculateFullMipChainSize(8, 8, kTexFormatRGBA32));
    EXPECT_EQ(Calls("UploadTextureCube"),
              std::vector<std::string>{"UploadTextureCube(tex" + std::to_string(cube->GetTextureID().m_ID) + ", ptr, " +
                                       std::to_string(face * 6) + ", " + std::to_string(face) + ", 8, 4, 4, 3, 0)"});
    EXPECT_EQ(cube->GetWrapMode(), 1);
    EXPECT_EQ(Texture::FindTextureByID(cube->GetTextureID()), cube);

    // Faces get their mips one by one.
    ImageReference face5;
    // Face 5 is the last. Only its level 0 is filled, so level 3, a single texel, shows whether
    // the rebuild reached this face.
    ASSERT_TRUE(cube->GetWriteImageReference(face5, 5, 0));
    face5.ClearImage(ColorRGBA32(9, 9, 9, 9), kClearImageColor | kClearImageAlpha);
    cube->RebuildMipMap();
    ASSERT_TRUE(cube->GetWriteImageReference(face5, 5, 3));
    EXPECT_EQ(UnpackColor32(face5.GetImageData(), kTexFormatRGBA32), ColorRGBA32(9, 9, 9, 9));
}

TEST_F(TextureTest, CubemapWithoutSixFacesStaysOffTheDevice)
{
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    // The call names the base class version, which skips the cube's own rules and so can leave it
    // with five images. Upload and mip rebuild each have to notice this by themselves.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps, 5));
    LogCapture log;
    device.ClearCalls();
    cube->UploadTexture(false);
    cube->RebuildMipMap();
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"GetGLWidth() != GetGLHeight() || GetImageCount() != 6",
                                                      "Cubemap must have 6 faces"}));
    EXPECT_FALSE(cube->IsUploaded());
    EXPECT_TRUE(device.Calls().empty());
}

// Texture3D ------------------------------------------------------------------------------

TEST_F(TextureTest, Texture3DInitRefusesAndKeepsItsBlock)
{
    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(volume->Init(4, 4, 2, kTexFormatAlpha8, true));
    EXPECT_EQ(volume->GetMipmapCount(), 3);
    // One byte per texel: 4 x 4 x 2 = 32, then 2 x 2 x 1 = 4, then 1. The depth halves along with
    // the sides and stops at 1.
    EXPECT_EQ(volume->GetDataSize(), 16u * 2 + 4 + 1);
    EXPECT_EQ(volume->GetData()[0], 0xCD);
    struct Case
    {
        int32_t width;
        int32_t height;
        int32_t depth;
        TextureFormat format;
        const char* message;
    };
    // Each entry breaks a single rule. In the last, every side is allowed, but 2048 x 2048 x 128 x
    // 4 is 2^31 bytes, one more than a signed 32-bit size can hold.
    const Case cases[] = {
        {3, 4, 4, kTexFormatAlpha8, "Texture3D has non-power of two size"},
        {4, 4, 4, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {4, 4, 4, kTexFormatRGBA16, "Invalid texture format for Texture3D"},
        {4096, 4, 4, kTexFormatAlpha8, "Texture3D has out of range width / height / depth"},
        {2048, 2048, 128, kTexFormatARGB32, "Texture3D is too large"},
    };
    // Kept to show that a refused Init has not replaced the block. Freeing it before the checks
    // would leave the old sizes describing memory that is gone.
    const uint8_t* block = volume->GetData();
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(volume->Init(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message});
        // The block and the sizes that describe it stay together.
        EXPECT_EQ(volume->GetData(), block);
        EXPECT_EQ(volume->GetDataWidth(), 4);
        EXPECT_EQ(volume->GetDepth(), 2);
        EXPECT_EQ(volume->GetFormat(), kTexFormatAlpha8);
        EXPECT_EQ(volume->GetMipmapCount(), 3);
    }
}

TEST_F(TextureTest, Texture3DUploadsItsWholeBlock)
{
    Texture3D* fromCode = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    EXPECT_FALSE(fromCode->IsUploaded()) << "made from code without data: nothing to upload";

    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(volume->Init(2, 2, 2, kTexFormatRGBA32, true));
    // 2 x 2 x 2 texels of 4 bytes are 32, so this fills level 0 and leaves the single texel of
    // level 1 for the rebuild.
    std::memset(volume->GetData(), 0x40, 32);
    device.ClearCalls();
    // Rebuilds the mips and uploads as well, so together with the next call the device sees two
    // uploads. Both send the whole block, 32 + 4 = 36 bytes.
    volume->UpdateImageData(true);
    volume->UploadTexture(false);
    const std::string id = "tex" + std::to_string(volume->GetTextureID().m_ID);
    EXPECT_EQ(Calls("UploadTexture3D"),
              (std::vector<std::string>{"UploadTexture3D(" + id + ", ptr, 36, 2, 2, 2, 4, 2, 2)",
                                        "UploadTexture3D(" + id + ", ptr, 36, 2, 2, 2, 4, 2, 0)"}));
    EXPECT_EQ(volume->GetData()[32], 0x40) << "the 1 x 1 x 1 level rebuilt";
    ImageBuffer out(2, 2, kTexFormatRGBA32);
    EXPECT_TRUE(volume->ExtractImage(out, kImageBlitCopy, false, 0));
    EXPECT_EQ(out.GetImageData()[0], 0x40);

    // Without support for 3D textures, even an explicit upload must not reach the device.
    GetGraphicsCaps().has3DTextures = 0;
    device.ClearCalls();
    volume->UploadTexture(true);
    EXPECT_TRUE(device.Calls().empty());
}
