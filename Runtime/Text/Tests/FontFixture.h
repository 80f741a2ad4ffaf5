/*
 * Sets up fonts for tests on top of a device that keeps the uploaded pixels. FontTest installs the
 * device, starts the texture and font classes, and afterwards destroys every object before it
 * takes the device away. Fonts are built through MakeFont or MakeDynamicFont, and their glyphs
 * reach the device as partial texture uploads filed under the texture's id. To check a glyph, a
 * test finds its record, turns the record's uv into a pixel rectangle, and compares that part of
 * the texture image with a separate FreeType rendering.
 */
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"

namespace font_test
{
// A recording device that keeps the Alpha8 pixels of every texture as partial uploads
// leave them.
class GlyphDevice : public RecordingGfxDevice
{
public:
    // Pixels are one byte each, row after row with no gap, so the pixel at (x, y) is at y * width
    // + x. The subUploads count runs over the texture's whole life, since a full upload does not
    // reset it.
    struct Image
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> pixels;
        int32_t subUploads = 0;
    };

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t dataSize,
                         int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                         int32_t usageMode, int32_t colorSpace) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                                            uploadFlags, usageMode, colorSpace);
        Image& image = images[texture.m_ID];
        image.width = width;
        image.height = height;
        // A full upload clears the image and does not copy its data, so whatever is non-zero later
        // came from a partial upload. Glyphs uploaded before it are gone from the image.
        image.pixels.assign(static_cast<size_t>(width) * height, 0);
    }

    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override
    {
        RecordingGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                   colorSpace);
        Image& image = images[texture.m_ID];
        ++image.subUploads;
        // Each of these checks returns from the upload when it fails, which keeps the copy below
        // from running with a wrong size. A texture with no full upload yet is 0 by 0, so a glyph
        // sent to it fails here.
        ASSERT_EQ(format, kTexFormatAlpha8);
        ASSERT_EQ(dataSize, static_cast<size_t>(width) * height);
        ASSERT_LE(x + width, image.width);
        ASSERT_LE(y + height, image.height);
        // The source rows are packed at the glyph's width, the target rows at the image's. In an
        // image 8 wide, a glyph at x 2, y 1 has its first row copied to offset 10 and its second
        // to 18.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(image.pixels.data() + static_cast<size_t>(y + row) * image.width + x,
                        data + static_cast<size_t>(row) * width, static_cast<size_t>(width));
    }

    std::map<int32_t, Image> images;
};

// The path of an installed font file, found the way the engine finds fonts.
inline std::string InstalledFontPath(const char* family, uint32_t traits)
{
    // Drops a scripted font table so that the path comes from the installed fonts. A test that
    // wants its own table has to set it after this call.
    SetCTFontTableForTesting(nullptr, 0);
    const TextRendering::SystemFontMatch match = TextRendering::FindSystemFontFile(
        family, (traits & kCTFontBoldTrait) != 0, (traits & kCTFontItalicTrait) != 0);
    return match.path;
}

// Reads the raw bytes through the stream buffer, so whitespace is kept. A file that cannot be
// opened gives an empty vector, which callers should check for.
inline std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Widens each char to one 16-bit unit without decoding, so it suits ASCII text only.
inline std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

struct FreeTypeGlyph
{
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> pixels; // top row first
};

// What FreeType itself renders for the character, unhinted, at the pixel size.
inline FreeTypeGlyph RenderWithFreeType(const std::string& path, uint32_t code, int32_t pixelSize)
{
    // Stays 0 by 0 without pixels if the font cannot be opened or the character cannot be loaded,
    // which looks the same as a blank glyph such as a space.
    FreeTypeGlyph glyph;
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        // The size is in 64ths of a point, and at 72 dpi a point is one pixel: 16 pixels are
        // passed as 1024. The zero width means the same as the height.
        FT_Set_Char_Size(face, 0, pixelSize * 64, 72, 72);
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            glyph.width = static_cast<int32_t>(bitmap.width);
            glyph.rows = static_cast<int32_t>(bitmap.rows);
            // Rows are addressed by pitch, which may exceed the width, and stored without that
            // gap.
            for (int32_t y = 0; y < glyph.rows; ++y)
                for (int32_t x = 0; x < glyph.width; ++x)
                    glyph.pixels.push_back(bitmap.buffer[y * bitmap.pitch + x]);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

// The rectangle of a glyph record's pixels in its font's texture (x, y, width, rows),
// without the padding.
inline TextRendering::PackedRect GlyphPixelRect(const TextRendering::Font& font,
                                                const TextRendering::CharacterInfo& record)
{
    // The uv height is negative and uv.y marks the far edge, so the near edge is found by
    // subtracting. With padding 1, a texture 256 high, uv.y at pixel 40 and a uv height of -12
    // pixels, rows is 10, v is 28 and the returned y is 29.
    const int32_t P = font.m_CharacterPadding;
    const float tw = static_cast<float>(font.m_TextureWidth);
    const float th = static_cast<float>(font.m_TextureHeight);
    const int32_t width = static_cast<int32_t>(std::lround(record.uv.width * tw)) - 2 * P;
    const int32_t rows = static_cast<int32_t>(std::lround(-record.uv.height * th)) - 2 * P;
    const int32_t u = static_cast<int32_t>(std::lround(record.uv.x * tw));
    const int32_t v = static_cast<int32_t>(std::lround(record.uv.y * th)) - rows - 2 * P;
    return TextRendering::PackedRect{u + P, v + P, width, rows};
}

// Size and style must match exactly: the default 0 finds records stored with 0 and is no wildcard.
// The result points into the font's own list, so it holds only while that entry stays in place.
inline const TextRendering::CharacterInfo* FindGlyphRecord(const TextRendering::Font& font, uint32_t code,
                                                            int32_t size = 0, int32_t style = 0)
{
    for (const TextRendering::CharacterInfo& record : font.m_CharacterRects)
        if (record.index == code && record.size == size && record.style == style)
            return &record;
    return nullptr;
}

// The object model's engine classes with fonts (texture classes first), FreeType started.
inline void StartFontClasses()
{
    // The font class has to be registered before the engine classes are initialized, and its own
    // start-up comes after both.
    RegisterClassCallbacks(TextRendering::Font::kClassID, &TextRendering::RegisterFontClass, nullptr, nullptr,
                           nullptr);
    InitializeEngineClasses();
    TextRendering::InitializeFontClass();
}

// Destroys every object and undoes StartFontClasses.
inline void StopFontClasses()
{
    SetCTFontTableForTesting(nullptr, 0);
    TextRendering::SetTextMeshGeneratorRelease(nullptr);
    dynamic_array<Object*> objects(kMemTempAlloc);
    // The objects are gathered first and destroyed from the list, so the search is over before any
    // of them goes. This must precede the class cleanup below.
    FindLoadedObjectsOfClass(kClassIDObject, objects, false);
    for (Object* object : objects)
        DestroyObject(object);
    TextRendering::CleanupFontClass();
    RunClassCleanupCallbacks();
    CleanupObjectModel();
}

// The font is reset to its defaults and named but not woken, so a test can still fill in fields
// before it loads or wakes it. StopFontClasses destroys it if the test has not.
inline TextRendering::Font* MakeFont(const char* name)
{
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetName(name);
    return font;
}

// A dynamic font of the families, with its own texture, woken as loaded.
inline TextRendering::Font* MakeDynamicFont(std::vector<const char*> names, int32_t size)
{
    TextRendering::Font* font = MakeFont("dynamic");
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontSize = size;
    for (const char* name : names)
        font->m_FontNames.push_back(name);
    // The texture and names must be in place before the font is woken on the next line.
    font->m_Texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    return font;
}

// The object model with textures and fonts, FreeType started, a glyph-keeping device.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTextureClassesForTests();
        ResetGraphicsCaps();
        // Fixed limits keep texture sizes independent of the machine that runs the tests.
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
        SetGfxDevice(&device);
        StartFontClasses();
        ASSERT_NE(TextRendering::GetFreeTypeLibrary(), nullptr);
    }

    void TearDown() override
    {
        // Objects are destroyed while the device is still installed, since textures belong to it.
        // The device is a member of the fixture, so the global pointer is cleared before it dies.
        StopFontClasses();
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    static TextRendering::Font* NewFont(const char* name = "font") { return MakeFont(name); }

    static TextRendering::Font* NewDynamicFont(std::vector<const char*> names, int32_t size)
    {
        return MakeDynamicFont(std::move(names), size);
    }

    // The font must have a texture. One that was never uploaded gets an empty 0 by 0 image here,
    // and the reference stays valid and shows later uploads.
    const GlyphDevice::Image& TextureImage(TextRendering::Font& font)
    {
        Texture* texture = font.m_Texture;
        return device.images[texture->GetTextureID().m_ID];
    }

    GlyphDevice device;
};
} // namespace font_test
