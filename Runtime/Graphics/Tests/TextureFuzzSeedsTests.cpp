// The seed corpus of the texture fuzz entry (Tests/Fuzz/Corpus/Texture; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): each stored texture kind (a render texture too), a Texture2D in
// the swapped byte order, and a PNG and a JPEG file. Every seed reads back whole.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Tests/Fuzz/TextureFuzzTarget.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace texture_test;

namespace
{
void FillPattern(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 29 + 7);
}
} // namespace

TEST_F(TextureTest, TextureFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Graphics", "Texture");
    auto add = [&](const char* name, uint8_t kind, uint8_t options, const dynamic_array<uint8_t>& payload)
    { seeds.Add(name, MakeTextureFuzzInput(kind, options, payload.data(), payload.size())); };

    Texture2D* plain = NewFilledTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps);
    add("texture2d-rgba32-mips", kTextureFuzzTexture2D, 0, WriteFields(*plain));
    Texture2D* etc = NewFilledTexture(12, 8, kTexFormatETC2_RGBA, kTextureCreateMipMaps);
    add("texture2d-etc2-swapped-npot", kTextureFuzzTexture2D, kTextureFuzzSwapped | kTextureFuzzRestrictedNonPowerOfTwo,
        WriteFieldsSwapped(*etc));
    Texture2D* wide = NewFilledTexture(6, 3, kTexFormatRGB16);
    add("texture2d-rgb16-npot", kTextureFuzzTexture2D, kTextureFuzzRestrictedNonPowerOfTwo, WriteFields(*wide));

    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGB24, kTextureCreateMipMaps));
    FillPattern(cube->GetSharedTextureData()->GetData(), cube->GetSharedTextureData()->GetDataSize());
    add("cubemap-rgb24-mips", kTextureFuzzCubemap, 0, WriteFields(*cube));

    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(volume->Init(4, 4, 4, kTexFormatAlpha8, true));
    FillPattern(volume->GetData(), volume->GetDataSize());
    add("texture3d-alpha8-mips", kTextureFuzzTexture3D, 0, WriteFields(*volume));

    RenderTexture* target = CreateRenderTexture();
    target->SetName("target");
    target->SetWidth(64);
    target->SetHeight(32);
    target->SetAntiAliasing(4);
    add("rendertexture-msaa", kTextureFuzzRenderTexture, 0, WriteFields(*target));

    ImageBuffer image(5, 3, kTexFormatRGBA32);
    FillPattern(image.GetImageData(), static_cast<size_t>(image.GetRowBytes()) * 3);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(image, png));
    add("image-png", kTextureFuzzImageFile, 0, png);
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(image, jpg, 80));
    add("image-jpeg-nonreadable", kTextureFuzzImageFile, kTextureFuzzNonReadable, jpg);

    // Each seed reads whole through the reader its header names.
    for (const auto& [name, input] : seeds.Get())
    {
        SCOPED_TRACE(name);
        const uint8_t kind = input[0];
        const bool swapped = (input[1] & kTextureFuzzSwapped) != 0;
        dynamic_array<uint8_t> payload(kMemTempAlloc);
        payload.assign(input.begin() + kTextureFuzzHeaderSize, input.end());
        LogCapture log;
        if (kind == kTextureFuzzImageFile)
        {
            EXPECT_TRUE(LoadImage(*NewTexture2D(), payload.data(), payload.size(), false, false));
            continue;
        }
        Object* read = kind == kTextureFuzzTexture3D ? static_cast<Object*>(CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject))
                       : kind == kTextureFuzzCubemap ? static_cast<Object*>(CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject))
                       : kind == kTextureFuzzRenderTexture ? static_cast<Object*>(CreateRenderTexture())
                                                     : NewTexture2D();
        EXPECT_TRUE(swapped ? ReadFields<SwappedStreamReadTransfer>(*read, payload) : ReadFields(*read, payload));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{});
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
