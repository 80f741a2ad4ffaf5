// The texture base: sampler settings, the global policies (master texture limit,
// anisotropy) and the one 2D upload path, seen through the recording device.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>

using namespace texture_test;

namespace
{
// The arguments of one recorded upload: texture, width, height, mip count and size.
struct RecordedUpload
{
    int32_t width;
    int32_t height;
    int32_t mipCount;
    size_t dataSize;
    int32_t format;
};

// Reads what the device holds for the ID, so the size is that of the bytes it received and not of
// the caller's block. The values are listed in the field order of RecordedUpload and must stay in
// step with it.
RecordedUpload LastUpload(const RecordingGfxDevice& device, int32_t textureID)
{
    const RecordingGfxDevice::UploadedTexture& t = device.GetTextures().at(textureID);
    return RecordedUpload{t.width, t.height, t.mipCount, t.bytes.size(), t.format};
}
} // namespace

TEST_F(TextureTest, MasterTextureLimitDropsTopLevelsByPointer)
{
    struct Case
    {
        const char* what;
        int32_t size;
        int32_t mipCount;
        int32_t limit;
        int32_t expectedSize;
        int32_t expectedMips;
    };
    // A level is dropped only while both sides stay at 8 or more and a smaller level exists. With
    // limit 2, 64 goes to 32 and then 16, leaving 7 - 2 = 5 levels; 16 stops at 8, because the
    // next step would be 4. With limit 9, 32 also stops at 8, after two levels.
    const Case cases[] = {
        {"64 with 7 levels, limit 2", 64, 7, 2, 16, 5},
        {"16 with 5 levels: only one level keeps sides of 8", 16, 5, 2, 8, 4},
        {"no mip maps: nothing dropped", 64, 1, 2, 64, 1},
        {"limit 0", 64, 7, 0, 64, 7},
        {"limit above the chain", 32, 6, 9, 8, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Sized for exactly the levels of the case, so the one without mip maps has just its top
        // level.
        const int32_t chain = CalculateMipChainSize(c.size, c.size, kTexFormatRGBA32, c.mipCount);
        std::vector<uint8_t> data(static_cast<size_t>(chain));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i);
        device.ClearCalls();
        EXPECT_TRUE(UploadTexture2DData(TextureID(900), data.data(), data.size(), c.size, c.size, c.mipCount,
                                        kTexFormatRGBA32, 3, 0, 0, c.limit, device));
        const RecordedUpload upload = LastUpload(device, 900);
        EXPECT_EQ(upload.width, c.expectedSize);
        EXPECT_EQ(upload.height, c.expectedSize);
        EXPECT_EQ(upload.mipCount, c.expectedMips);
        // The bytes left out at the front must be exactly the dropped levels. For 64 with limit 2
        // that is 64 * 64 * 4 + 32 * 32 * 4 = 20480 bytes.
        const size_t skipped = data.size() - upload.dataSize;
        EXPECT_EQ(static_cast<int32_t>(skipped),
                  CalculateMipChainSize(c.size, c.size, kTexFormatRGBA32, c.mipCount - c.expectedMips));
        // The data handed over starts at the first kept level of the caller's block.
        EXPECT_EQ(0, std::memcmp(device.GetTextures().at(900).bytes.data(), data.data() + skipped, upload.dataSize));
    }
}

TEST_F(TextureTest, TexturesTooLargeForTheDeviceDropLevelsOrBecomeThePlaceholder)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    const int32_t chain = CalculateFullMipChainSize(4096, 4096, kTexFormatAlpha8);
    std::vector<uint8_t> data(static_cast<size_t>(chain), 0x11);
    // The master limit passed here is 0, so the drop comes from the device's maximum alone: the
    // 4096 level goes, and 12 of 13 levels remain. Alpha8 takes one byte per pixel, hence the 4096
    // * 4096 bytes missing from the upload.
    UploadTexture2DData(TextureID(901), data.data(), data.size(), 4096, 4096, 13, kTexFormatAlpha8, 3, 0, 0, 0, device);
    RecordedUpload upload = LastUpload(device, 901);
    EXPECT_EQ(upload.width, 2048);
    EXPECT_EQ(upload.mipCount, 12);
    EXPECT_EQ(upload.dataSize, data.size() - 4096u * 4096u);

    // With a single level there is nothing smaller to fall back to, so the device gets a 1 x 1
    // ARGB32 pixel in place of the caller's data and format.
    UploadTexture2DData(TextureID(902), data.data(), 4096u * 4096u, 4096, 4096, 1, kTexFormatAlpha8, 3, 0, 0, 0,
                        device);
    upload = LastUpload(device, 902);
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.height, 1);
    EXPECT_EQ(upload.format, kTexFormatARGB32);
    EXPECT_EQ(device.GetTextures().at(902).bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
}

TEST_F(TextureTest, EffectiveAnisotropyFollowsTheFilteringMode)
{
    struct Case
    {
        int32_t mode;
        int32_t filter;
        int32_t aniso;
        int32_t expected;
    };
    // Mode 0 gives 1 whatever the texture asks for. Mode 1 takes the texture's level, held between
    // 1 and 16, so 0 becomes 1 and 32 becomes 16. Mode 2 also raises it to at least 9, so 4
    // becomes 9 while 12 stays. Filter mode 0 gives 1 even in mode 2.
    const Case cases[] = {
        {1, 0, 8, 1}, {1, 1, 0, 1}, {2, 1, 4, 9},   {1, 1, 32, 16},
        {1, 2, 4, 4}, {0, 1, 8, 1}, {2, 1, 12, 12}, {2, 0, 12, 1},
    };
    for (const Case& c : cases)
    {
        // The mode is global to all textures, so it has to be set before the settings work out
        // their level.
        Texture::SetAnisotropicFilteringMode(c.mode, true);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(settings.GetEffectiveAniso(), c.expected) << c.mode << " " << c.filter << " " << c.aniso;
    }
}

TEST_F(TextureTest, FilteringModeChangesReapplyEveryTextureOnce)
{
    Texture2D* texture = NewTexture2D();
    device.ClearCalls();
    Texture::SetAnisotropicFilteringMode(2, false);
    // Repeating the same mode sends nothing. The call with true below reapplies the settings
    // although the mode is unchanged.
    Texture::SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(Calls("SetTextureParams").size(), 1u);
    Texture::SetAnisotropicFilteringMode(2, true);
    EXPECT_EQ(Calls("SetTextureParams").size(), 2u);
    int32_t minimum = 0;
    int32_t maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    // Mode 2 moves the lower limit to 9, the value that lifts a level of 4 in the anisotropy cases
    // above.
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    EXPECT_NE(texture, nullptr);
}

TEST_F(TextureTest, AnisotropyLimitsAreStoredEvenWhenReportedOutOfRange)
{
    LogCapture log;
    // Both values miss the range by one, and each side reports its own error. They are stored as
    // given, not clamped.
    Texture::SetAnisoLimits(0, 17);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}));
    int32_t minimum = -1;
    int32_t maximum = -1;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
}

TEST_F(TextureTest, NonPowerOfTwoTexturesClampOnRestrictedDevices)
{
    GLTextureSettings settings;
    settings.m_WrapMode = 0;
    struct Case
    {
        int32_t npotSupport;
        bool nonPowerOfTwo;
        TextureDimension dimension;
        int32_t expectedWrap;
    };
    // Wrap mode 0 turns into 1 only when all three conditions meet: support below 2, sides that
    // are no powers of two, and a 2D texture. Each case that keeps 0 breaks one of them.
    const Case cases[] = {
        {1, true, kTexDim2D, 1}, {2, true, kTexDim2D, 0},   {1, false, kTexDim2D, 0},
        {0, true, kTexDim2D, 1}, {1, true, kTexDimCube, 0},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npotSupport;
        device.ClearCalls();
        settings.Apply(device, TextureID(5), c.dimension, false, 0, 2, c.nonPowerOfTwo);
        const std::string expected = "SetTextureParams(tex5, " + std::to_string(c.dimension) + ", 1, " +
                                     std::to_string(c.expectedWrap) + ", 1, 0, false, 0, 2)";
        EXPECT_EQ(device.Calls(), std::vector<std::string>{expected});
    }
    // The clamp affects only the value sent to the device. The stored setting stays 0, which also
    // lets every case start from the same wrap mode.
    EXPECT_EQ(settings.m_WrapMode, 0);
}

TEST_F(TextureTest, ConsistencyClampsFilterAndWrapOnly)
{
    Texture2D* texture = NewTexture2D();
    // Written directly into the settings, past the setters, to get out-of-range values in place
    // for CheckConsistency.
    texture->GetSettings().m_FilterMode = 5;
    texture->GetSettings().m_WrapMode = -3;
    texture->GetSettings().m_Aniso = 99;
    texture->GetSettings().m_MipBias = -7.5f;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    // An anisotropy level out of range may stay stored, because GetEffectiveAniso limits it when
    // it is used.
    EXPECT_EQ(texture->GetSettings().m_Aniso, 99);
    EXPECT_EQ(texture->GetSettings().m_MipBias, -7.5f);
}

TEST_F(TextureTest, SettersReapplyOnlyOnChange)
{
    Texture2D* texture = NewTexture2D();
    device.ClearCalls();
    // A new texture already has these two values, so neither call reaches the device.
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    EXPECT_TRUE(Calls("SetTextureParams").empty());
    texture->SetFilterMode(0);
    texture->SetAnisoLevel(4);
    texture->SetWrapMode(1);
    texture->SetLightmapFormat(2);
    texture->SetStoredColorSpace(1);
    // Changes the colour space back without touching the device, so the five calls counted below
    // come from the five setters before it.
    texture->SetStoredColorSpaceNoApply(0);
    EXPECT_EQ(Calls("SetTextureParams").size(), 5u);
}

TEST_F(TextureTest, RegistryMapsDeviceIDsUntilTheTextureGoes)
{
    Texture2D* texture = NewFilledTexture(4, 4, kTexFormatRGBA32);
    texture->UploadTexture(false);
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(Texture::FindTextureByID(id), texture);
    // A second entry for a present ID keeps the first.
    Texture2D* other = NewTexture2D();
    Texture::RegisterTextureID(id, other);
    EXPECT_EQ(Texture::FindTextureByID(id), texture);
    device.ClearCalls();
    DestroyObject(texture);
    // Destroying the texture removes its registry entry, so a lookup cannot return a dangling
    // pointer. The rejected second entry does not take its place.
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1u);
    EXPECT_EQ(device.CountCalls("FreeTextureID"), 2u);
}

namespace
{
// The reload hooks below capture nothing and reach the running test's log through this pointer. It
// does not own the log.
std::vector<std::string>* gReloadLog = nullptr;
} // namespace

TEST_F(TextureTest, ReloadsUnloadAndUploadThenRunTheAfterReloadHooks)
{
    std::vector<std::string> log;
    gReloadLog = &log;
    TextureReloadHooks hooks;
    // The two digits are the unload and upload flags, so "materials 11" means both were set.
    hooks.reloadProceduralMaterials = [](bool unload, bool upload)
    { gReloadLog->push_back(std::string("materials ") + (unload ? "1" : "0") + (upload ? "1" : "0")); };
    hooks.markAllSpritesForUVUpdate = [] { gReloadLog->push_back("sprites"); };
    SetTextureReloadHooks(hooks);

    Texture2D* a = NewFilledTexture(8, 8, kTexFormatRGBA32);
    Texture2D* b = NewFilledTexture(4, 4, kTexFormatRGBA32);
    // Both textures are uploaded first, so that the reload has a device texture to delete for
    // each.
    a->UploadTexture(false);
    b->UploadTexture(false);
    device.ClearCalls();
    Texture::ReloadAll(true, true, false);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 2u);
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 2u);
    // The order is part of the check: the materials reload before the sprites are marked.
    EXPECT_EQ(log, (std::vector<std::string>{"materials 11", "sprites"}));

    // The limit reloads only when it changes and when asked to.
    log.clear();
    device.ClearCalls();
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(device.Calls().empty());
    // The limit is already 1 from the call before, so even a call that asks for a reload does
    // nothing.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(device.Calls().empty());
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(device.CountCalls("UploadTexture2D"), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"materials 11", "sprites"}));
    // The log is local to this test, so the pointer is cleared before the log goes.
    gReloadLog = nullptr;
}

TEST_F(TextureTest, CameraFramesNameTheirNativeTexture)
{
    // The record starts zeroed, so the native texture and the frame flag checked below must come
    // from the call.
    CameraCaptureRecord record{};
    record.textureID = 77;
    CameraCaptureFrameReady(0x1234, &record);
    EXPECT_EQ(record.nativeTexture, 0x1234);
    EXPECT_EQ(record.frameAvailable, 1);
    // The device records the handle in decimal: 0x1234 is 4660.
    EXPECT_EQ(device.Calls(), std::vector<std::string>{"RegisterNativeTexture(tex77, 4660, 2)"});
}
