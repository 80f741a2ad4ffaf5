// The texture side of the asynchronous upload queue: the request a texture fills, the
// decode on a job thread (the same images the main-thread upload builds) and the device
// the queue uploads through.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>

#include "Runtime/Graphics/TextureAsyncUpload.h"

using namespace texture_test;

namespace
{
// Ring memory for one decoded image of a command.
std::vector<uint8_t> AllocateImage(AsyncUploadImage& image)
{
    // The bytes start as 0xCD, so a test can tell memory the decode never wrote. The 16 spare
    // bytes lie behind all the images, so the vector is longer than the image size and comparisons
    // must use the image's own size.
    std::vector<uint8_t> memory(static_cast<size_t>(image.size) * image.imageCount + 16, 0xCD);
    // The image only borrows this pointer. Returning the vector keeps its buffer where it is, so
    // the pointer holds for as long as the caller keeps the returned vector.
    image.data = memory.data();
    return memory;
}
} // namespace

TEST_F(TextureTest, AsyncDecodeBuildsTheImagesOfTheMainThreadUpload)
{
    // Set before the request is prepared, because this capability decides whether a texture with
    // sides that are no powers of two needs a second, unscaled upload.
    GetGraphicsCaps().npotSupport = 1;
    struct Case
    {
        int32_t width;
        int32_t height;
        TextureFormat format;
        uint32_t flags;
    };
    // No case has power-of-two sides, so each one must ask for a decode and a second texture. The
    // formats cover plain pixels and two block-compressed kinds, with and without mip maps.
    const Case cases[] = {
        {100, 60, kTexFormatRGBA32, kTextureCreateMipMaps},
        {30, 30, kTexFormatETC1_RGB, 0},
        {20, 12, kTexFormatETC2_RGBA, kTextureCreateMipMaps},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        Texture2D* texture = NewFilledTexture(c.width, c.height, c.format, c.flags);
        AsyncUploadCommand command;
        command.textureID = texture->GetTextureID().m_ID;
        texture->PrepareAsyncUpload(command);
        // An assertion that ends the test, since the image sizes used below have a meaning only
        // when the request asks for a decode.
        ASSERT_NE(command.settings & kUploadNeedsDecode, 0u);
        EXPECT_NE(command.settings & kUploadToSecondTexture, 0u);
        EXPECT_EQ(command.secondTextureID, texture->GetUnscaledTextureID().m_ID);
        // The command points into the texture's own data, so the texture has to outlive the
        // decode.
        command.data = texture->GetSharedTextureData()->GetData();
        // The order matters: PrepareAsyncUpload fills in the size and count that AllocateImage
        // reads, and the decode then writes through the pointers that AllocateImage sets.
        std::vector<uint8_t> main = AllocateImage(command.mainImage);
        std::vector<uint8_t> secondary = AllocateImage(command.secondaryImage);
        DecodeTextureAsyncUpload(command);

        // The main-thread upload of the same texture.
        texture->UploadTexture(false);
        // The recording device keeps the bytes by texture ID, so the scaled and the unscaled image
        // are looked up under the two IDs the command carries. A missing upload makes at() throw
        // and fails the test.
        const RecordingGfxDevice::UploadedTexture& syncMain = device.GetTextures().at(command.textureID);
        const RecordingGfxDevice::UploadedTexture& syncUnscaled = device.GetTextures().at(command.secondTextureID);
        EXPECT_EQ(command.mainImage.width, syncMain.width);
        EXPECT_EQ(command.mainImage.format, syncMain.format);
        // Equal sizes are required first, as the memcmp below would otherwise read past the
        // shorter block.
        ASSERT_EQ(command.mainImage.size, syncMain.bytes.size());
        EXPECT_EQ(0, std::memcmp(main.data(), syncMain.bytes.data(), syncMain.bytes.size()));
        ASSERT_EQ(command.secondaryImage.size, syncUnscaled.bytes.size());
        EXPECT_EQ(0, std::memcmp(secondary.data(), syncUnscaled.bytes.data(), syncUnscaled.bytes.size()));
        EXPECT_EQ(static_cast<int32_t>(command.GetMipCount()), syncMain.mipCount);
    }
}

TEST_F(TextureTest, AsyncDecodeLeavesImagesItCannotFillAlone)
{
    // Created without mip maps, so the file bytes hold a single level and the count of 5 set below
    // cannot be met.
    Texture2D* texture = NewFilledTexture(30, 30, kTexFormatETC1_RGB);
    AsyncUploadCommand command;
    texture->PrepareAsyncUpload(command);
    command.data = texture->GetSharedTextureData()->GetData();
    command.dataMipCount = 5; // more levels than the file bytes hold
    std::vector<uint8_t> main = AllocateImage(command.mainImage);
    DecodeTextureAsyncUpload(command);
    // The first byte still has the fill value from AllocateImage, which shows that the decode gave
    // up before writing the start of the image.
    EXPECT_EQ(main[0], 0xCD);
}

TEST_F(TextureTest, RequestsWithoutConversionUploadTheFileBytes)
{
    Texture2D* texture = NewFilledTexture(64, 32, kTexFormatRGBA32, kTextureCreateMipMaps);
    AsyncUploadCommand command;
    texture->PrepareAsyncUpload(command);
    EXPECT_EQ(command.settings & (kUploadNeedsDecode | kUploadToSecondTexture), 0u);
    // Halving 64 x 32 down to 1 x 1 gives widths 64, 32, 16, 8, 4, 2 and 1: seven levels.
    EXPECT_EQ(command.GetMipCount(), 7u);
    EXPECT_EQ(command.GetDimension(), kUploadDimension2D);
    EXPECT_EQ(command.imageSize, static_cast<uint64_t>(CalculateFullMipChainSize(64, 32, kTexFormatRGBA32)));
    EXPECT_EQ(command.width, 64);

    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGB24, kTextureCreateMipMaps));
    // Written straight into the settings as 0, so that the 1 read at the end can only come from
    // preparing the upload, which changes the cube's stored wrap mode.
    cube->GetSettings().m_WrapMode = 0;
    AsyncUploadCommand cubeCommand;
    cube->PrepareAsyncUpload(cubeCommand);
    EXPECT_EQ(cubeCommand.GetDimension(), kUploadDimensionCube);
    EXPECT_EQ(cubeCommand.imageCount, 1);
    // For a cube the second size is the mip chain of one face, and the image size covers all six
    // faces, while the image count stays 1.
    EXPECT_EQ(cubeCommand.secondSize, static_cast<uint64_t>(CalculateFullMipChainSize(4, 4, kTexFormatRGB24)));
    EXPECT_EQ(cubeCommand.imageSize, cubeCommand.secondSize * 6);
    EXPECT_EQ(cube->GetWrapMode(), 1);
}

TEST_F(TextureTest, TheQueueUploadsThroughTheTexturePaths)
{
    Texture2D* texture = NewFilledTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps);
    TextureAsyncUploadDevice uploads(&device);
    // Stores the limit without a reload, so the upload below is the one that shows it: 16 x 16
    // loses its top level and arrives 8 wide.
    Texture::SetMasterTextureLimit(1, false);
    const SharedTextureData* data = texture->GetSharedTextureData();
    EXPECT_TRUE(uploads.UploadTexture2D(texture->GetTextureID().m_ID, data->GetData(), data->GetDataSize(), 16, 16, 5,
                                        kTexFormatRGBA32, 3, 0, 0));
    EXPECT_EQ(device.GetTextures().at(texture->GetTextureID().m_ID).width, 8) << "the master limit applies";
    device.ClearCalls();
    uploads.SetTextureSamplingParams(texture->GetTextureID().m_ID, texture);
    EXPECT_EQ(device.CountCalls("SetTextureParams"), 1u);
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    // A null texture is accepted and sends nothing to the device, so the count stays at 1.
    uploads.SetTextureSamplingParams(5, nullptr);
    EXPECT_EQ(device.CountCalls("SetTextureParams"), 1u);

    // Six faces of 2 x 2 RGB24 pixels, 2 * 2 * 3 = 12 bytes each, make the 72 bytes passed below.
    std::vector<uint8_t> faces(6 * 12, 7);
    device.ClearCalls();
    EXPECT_TRUE(uploads.UploadTextureCube(44, faces.data(), 72, 12, 1, 2, 1, kTexFormatRGB24, 3, 0));
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"UploadTextureCube(tex44, ptr, 72, 12, 2, 3, 1, 3, 0)"});

    AsyncUploadCommand* none = nullptr;
    int32_t count = 0;
    EXPECT_FALSE(QueryTexturePendingUpload(*texture, none, count));
    EXPECT_TRUE(IsTextureAsyncUploadDone(nullptr));
    EXPECT_EQ(GetTextureAsyncUploadDevice() != nullptr, true);
    // The upload device is available only while a graphics device is set. The fixture's device is
    // put back right after the check.
    SetGfxDevice(nullptr);
    EXPECT_EQ(GetTextureAsyncUploadDevice(), nullptr);
    SetGfxDevice(&device);
}
