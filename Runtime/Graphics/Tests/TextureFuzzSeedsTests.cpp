// The seed corpus of the texture fuzz entry (Tests/Fuzz/Corpus/Texture; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): each stored texture kind (a render texture too), a Texture2D in
// the swapped byte order, and a PNG and a JPEG file. Every seed reads back whole.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Tests/Fuzz/TextureFuzzTarget.h"
#include "Runtime/Graphics/Tests/Fuzz/TextureStreamDataFuzzTarget.h"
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
    // The largest stored sizes of a volume with mips: its memory account once overflowed.
    RenderTexture* huge = CreateRenderTexture();
    huge->SetName("huge");
    huge->SetWidth(0x7FFFFFFF);
    huge->SetHeight(0x7FFFFFFF);
    huge->SetVolumeDepth(0x7FFFFFFF);
    huge->SetDimension(kTexDim3D);
    huge->SetMipMap(true);
    add("rendertexture-huge-volume", kTextureFuzzRenderTexture, 0, WriteFields(*huge));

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

namespace
{
// A texture's stored fields with its pixels moved out to a resource file: the inline
// bytes dropped and the stream data naming `offset` and the pixels' size in "data.resS".
dynamic_array<uint8_t> StreamedFields(const dynamic_array<uint8_t>& inlineFields, const uint8_t* pixels,
                                      uint32_t pixelBytes, uint32_t offset)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (size_t at = 0; at + 4 + pixelBytes <= inlineFields.size(); ++at)
    {
        uint32_t count = 0;
        std::memcpy(&count, inlineFields.data() + at, 4);
        if (count != pixelBytes || std::memcmp(inlineFields.data() + at + 4, pixels, pixelBytes) != 0)
            continue;
        const auto put = [&](uint32_t value)
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            out.insert(out.end(), bytes, bytes + 4);
        };
        out.assign(inlineFields.begin(), inlineFields.begin() + at);
        put(0);
        put(offset);
        put(pixelBytes);
        const char path[] = "data.resS";
        put(static_cast<uint32_t>(sizeof(path) - 1));
        out.insert(out.end(), path, path + sizeof(path) - 1);
        while (out.size() % 4 != 0)
            out.push_back(0);
        // The inline bytes, their padding and the empty stream data they had.
        const size_t after = at + 4 + ((pixelBytes + 3u) & ~3u) + 12;
        out.insert(out.end(), inlineFields.begin() + std::min(after, inlineFields.size()), inlineFields.end());
        return out;
    }
    return out;
}
} // namespace

// The seed corpus of the texture stream data fuzz entry (Tests/Fuzz/Corpus/
// TextureStreamData; rewritten with TALVO_WRITE_FUZZ_SEEDS): a Texture2D and a Cubemap
// whose pixels lie in the resource file after a few bytes, and a Texture2D whose file
// ends before its pixels do. Every seed's fields read back whole and name their stream.
TEST_F(TextureTest, TextureStreamDataFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Graphics", "TextureStreamData");
    auto add = [&](const char* name, uint8_t options, Texture2D& source, uint32_t offset, size_t fileCut)
    {
        const SharedTextureData& data = *source.GetSharedTextureData();
        const uint32_t pixelBytes = static_cast<uint32_t>(data.GetDataSize());
        const dynamic_array<uint8_t> fields = StreamedFields(WriteFields(source), data.GetData(), pixelBytes, offset);
        ASSERT_FALSE(fields.empty()) << name;
        Texture2D* read = (options & kTextureStreamDataCubemap) != 0
                              ? CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject)
                              : NewTexture2D();
        LogCapture log;
        EXPECT_TRUE(ReadFields(*read, fields)) << name;
        EXPECT_EQ(read->GetStreamData().size, pixelBytes) << name;
        EXPECT_EQ(read->GetStreamData().offset, offset) << name;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{}) << name;
        std::vector<uint8_t> input = {options, static_cast<uint8_t>(fields.size() & 0xFF),
                                      static_cast<uint8_t>(fields.size() >> 8)};
        input.insert(input.end(), fields.begin(), fields.end());
        input.insert(input.end(), offset, 0x5A);
        input.insert(input.end(), data.GetData(), data.GetData() + pixelBytes - std::min<size_t>(fileCut, pixelBytes));
        seeds.Add(name, input);
    };
    add("texture2d-rgba32-mips", 0, *NewFilledTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps), 16, 0);
    add("texture2d-etc2-short-file", 0, *NewFilledTexture(12, 8, kTexFormatETC2_RGBA, kTextureCreateMipMaps), 4, 40);
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGB24, kTextureCreateMipMaps));
    FillPattern(cube->GetSharedTextureData()->GetData(), cube->GetSharedTextureData()->GetDataSize());
    add("cubemap-rgb24-mips", kTextureStreamDataCubemap, *cube, 8, 0);
    EXPECT_TRUE(seeds.WriteIfAsked());
}
