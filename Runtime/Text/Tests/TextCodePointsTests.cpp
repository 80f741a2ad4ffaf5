// Text by code point: a pair of surrogates draws its character's glyph (from the font, or
// from a fallback font that holds it), a character no font has draws the font's
// missing-glyph box, and a font of one bitmap strike gives its lines their height. The
// fonts are BDF files written here: FreeType reads them as faces of bitmap strikes only.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/TextLayout.h"

namespace font_test
{
namespace
{
using TextRendering::Font;

// One glyph of a strike: its code and its rows of '#' (ink) and '.'.
struct StrikeGlyph
{
    uint32_t code;
    std::vector<std::string> rows;
    int32_t advance;
};

// The characters the tests draw, each of a shape of its own.
const StrikeGlyph kBox{0xE000, {"######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "######"}, 7};
const StrikeGlyph kLetterA{'A', {"..##..", ".#..#.", "#....#", "######", "#....#", "#....#", "#....#", "#....#"}, 7};
// U+2000B, outside the first plane (a CJK ideograph's place): a shape seen nowhere else.
// Glyphs are taller than wide here, so the texture keeps them unturned.
const StrikeGlyph kFarGlyph{0x2000B, {"######", "#.....", "#.###.", "#.#.#.", "#.###.", "#.....", "######", "...#.."}, 9};
const StrikeGlyph kSpace{' ', {}, 4};

// A BDF font of one strike of pixelSize pixels (ascent + descent rows between lines) whose
// missing-glyph box (glyph 0) is the glyph of defaultCode.
std::vector<char> StrikeFont(const std::string& family, int32_t pixelSize, int32_t ascent, int32_t descent,
                             const std::vector<StrikeGlyph>& glyphs, uint32_t defaultCode)
{
    std::ostringstream bdf;
    bdf << "STARTFONT 2.1\nFONT -talvo-" << family << "-medium-r-normal--" << pixelSize << "-" << pixelSize * 10
        << "-72-72-c-80-iso10646-1\nSIZE " << pixelSize << " 72 72\nFONTBOUNDINGBOX 8 " << pixelSize << " 0 " << -descent
        << "\nSTARTPROPERTIES 7\nFAMILY_NAME \"" << family << "\"\nPIXEL_SIZE " << pixelSize << "\nFONT_ASCENT "
        << ascent << "\nFONT_DESCENT " << descent << "\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nDEFAULT_CHAR "
        << defaultCode << "\nENDPROPERTIES\nCHARS " << glyphs.size() << "\n";
    for (const StrikeGlyph& glyph : glyphs)
    {
        const size_t width = glyph.rows.empty() ? 0 : glyph.rows[0].size();
        bdf << "STARTCHAR u" << glyph.code << "\nENCODING " << glyph.code << "\nSWIDTH " << glyph.advance * 1000 / pixelSize
            << " 0\nDWIDTH " << glyph.advance << " 0\nBBX " << width << " " << glyph.rows.size() << " 0 0\nBITMAP\n";
        for (const std::string& row : glyph.rows)
        {
            unsigned bits = 0;
            for (size_t x = 0; x < row.size(); ++x)
                bits |= (row[x] == '#' ? 1u : 0u) << (7 - x);
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%02X", bits);
            bdf << hex << "\n";
        }
        bdf << "ENDCHAR\n";
    }
    bdf << "ENDFONT\n";
    const std::string text = bdf.str();
    return std::vector<char>(text.begin(), text.end());
}

// A dynamic font whose embedded file is the given one.
Font* EmbeddedFont(const char* name, std::vector<char> file, int32_t size)
{
    Font* font = MakeFont(name);
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = size;
    font->m_FontNames.push_back(name);
    font->m_FontData = std::move(file);
    font->m_Texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    return font;
}

std::vector<uint16_t> Utf16(const std::u16string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

struct Laid
{
    std::vector<TextRendering::UIVertex> vertices;
    std::vector<float> advances;
    std::vector<TextRendering::UILineInfo> lines;
};

Laid LayOut(Font& font, const std::vector<uint16_t>& text)
{
    Laid laid;
    laid.vertices.resize(text.size() * 4 + 4);
    TextRendering::TextLayoutSettings settings;
    settings.font = &font;
    settings.maxHeight = 1000.0f;
    TextRendering::TextLayout layout(text.data(), static_cast<int32_t>(text.size()), settings, laid.vertices.data(),
                                     static_cast<int32_t>(laid.vertices.size()));
    EXPECT_TRUE(layout.Prepare());
    EXPECT_TRUE(layout.Layout());
    laid.advances = layout.GetAdvances();
    laid.lines = layout.GetLines();
    return laid;
}

// The glyph's pixels as the font texture holds them, as rows of '#' and '.'.
std::vector<std::string> TexturePixels(const Font& font, const GlyphDevice::Image& image,
                                       const TextRendering::CharacterInfo& record)
{
    const TextRendering::PackedRect rect = GlyphPixelRect(font, record);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < rect.height; ++y)
    {
        std::string row;
        for (int32_t x = 0; x < rect.width; ++x)
            row.push_back(image.pixels[static_cast<size_t>(rect.y + y) * image.width + rect.x + x] > 127 ? '#' : '.');
        rows.push_back(row);
    }
    return rows;
}

class TextCodePoints : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // No device fonts: what is drawn comes from the fonts made here only, whatever
        // this machine has installed.
        SetCTFontTableForTesting(kNoDeviceFonts, 1);
        TextRendering::ResetSystemFontFilesForTesting();
    }

    static constexpr CTFontTableEntry kNoDeviceFonts[1] = {{"None Installed", "None Installed", "", "", nullptr, 0}};
};
} // namespace

// A character outside the first plane draws its own glyph once, at the pair's first unit;
// one no font has, and a surrogate without its partner, draw the box; lines of a font of one
// bitmap strike (asked for at another size) stack by the strike's height.
TEST_F(TextCodePoints, FarCharactersDrawMissingOnesShowTheBoxAndStrikeLinesStack)
{
    Font* font = EmbeddedFont("Talvo Strike", StrikeFont("Talvo Strike", 12, 10, 2, {kBox, kLetterA, kFarGlyph, kSpace}, 0xE000),
                              16);
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_FLOAT_EQ(font->m_Ascent, 10.0f) << "the strike's own ascent";
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 12.0f) << "the strike's own line height";

    // A 𠀋 🔥 (no font has it) and a lone high surrogate, then a second line.
    const std::vector<uint16_t> text = Utf16(u"A\U0002000B\U0001F525\xD800\nA");
    ASSERT_EQ(text.size(), 8u);
    const Laid laid = LayOut(*font, text);
    const GlyphDevice::Image& image = TextureImage(*font);

    const TextRendering::CharacterInfo* far = FindGlyphRecord(*font, 0x2000B);
    ASSERT_NE(far, nullptr) << "the pair is looked up as one code point";
    EXPECT_EQ(TexturePixels(*font, image, *far), kFarGlyph.rows);
    EXPECT_EQ(FindGlyphRecord(*font, 0xD840), nullptr) << "its units are not glyphs of their own";
    EXPECT_EQ(FindGlyphRecord(*font, 0xDC0B), nullptr);
    for (const uint32_t missing : {0x1F525u, 0xD800u})
    {
        const TextRendering::CharacterInfo* box = FindGlyphRecord(*font, missing);
        ASSERT_NE(box, nullptr) << std::hex << missing;
        EXPECT_EQ(TexturePixels(*font, image, *box), kBox.rows) << std::hex << missing;
        EXPECT_FLOAT_EQ(box->advance, 7.0f);
    }

    // Advances: A, the far glyph at its first unit and nothing at its second, the box for
    // each unit pair of the missing character and for the lone surrogate.
    const std::vector<float> expected = {7, 9, 0, 7, 0, 7, 0, 7};
    ASSERT_GE(laid.advances.size(), expected.size());
    EXPECT_EQ(std::vector<float>(laid.advances.begin(), laid.advances.begin() + 8), expected);
    // The far glyph's quad is its 6 x 8 pixels; its second unit's quad has no area.
    const auto& v = laid.vertices;
    EXPECT_FLOAT_EQ(v[4 * 1 + 1].position.x - v[4 * 1].position.x, 6.0f);
    EXPECT_FLOAT_EQ(v[4 * 1 + 3].position.y - v[4 * 1].position.y, 8.0f);
    EXPECT_FLOAT_EQ(v[4 * 2 + 1].position.x, v[4 * 2].position.x);

    // Two lines, the second a strike's line height below the first, its A as far down.
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_FLOAT_EQ(laid.lines[0].lineTop, 0.0f);
    EXPECT_FLOAT_EQ(laid.lines[1].lineTop, 12.0f);
    EXPECT_EQ(laid.lines[1].lineHeight, 12);
    EXPECT_FLOAT_EQ(v[4 * 7].position.y - v[0].position.y, 12.0f);
}

// A fallback font lends the face it holds for a family the font names: its far glyph draws
// in place of the box the font itself would show.
TEST_F(TextCodePoints, AFallbackFontsFaceDrawsTheFarCharacter)
{
    Font* lender = EmbeddedFont("Talvo Strike", StrikeFont("Talvo Strike", 12, 10, 2, {kBox, kFarGlyph}, 0xE000), 12);
    lender->AwakeAfterLoad(kAwakeFromLoadDefault);
    const StrikeGlyph plainBox{0xE000, {"####", "#..#", "#..#", "####"}, 5};
    for (const bool withFallback : {false, true})
    {
        SCOPED_TRACE(withFallback ? "with the fallback" : "alone");
        Font* font = EmbeddedFont("Talvo Plain", StrikeFont("Talvo Plain", 12, 10, 2, {plainBox, kLetterA}, 0xE000), 12);
        font->m_FontNames.push_back("Talvo Strike");
        if (withFallback)
            font->m_FallbackFonts.push_back(PPtr<Font>(lender));
        font->AwakeAfterLoad(kAwakeFromLoadDefault);
        LayOut(*font, Utf16(u"A\U0002000B"));
        const TextRendering::CharacterInfo* far = FindGlyphRecord(*font, 0x2000B);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(TexturePixels(*font, TextureImage(*font), *far), withFallback ? kFarGlyph.rows : plainBox.rows);
    }
}

// A strike larger than the size asked for draws at its own size: blocks grow until its
// glyph fits, instead of the texture growing to its limit without placing it.
TEST_F(TextCodePoints, AStrikeGlyphLargerThanTheBlocksIsPlaced)
{
    const StrikeGlyph tall{'I', std::vector<std::string>(40, "##....##"), 9};
    Font* font =
        EmbeddedFont("Talvo Tall", StrikeFont("Talvo Tall", 40, 36, 4, {kBox, kFarGlyph, tall}, 0xE000), 4);
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 40.0f);
    ASSERT_LT(font->m_BlockSize, 41u) << "the block starts smaller than the glyph";
    LogCapture log;
    // The far character is placed first; the texture's reset keeps it (its whole code point).
    LayOut(*font, Utf16(u"𠀋I"));
    const TextRendering::CharacterInfo* glyph = FindGlyphRecord(*font, 'I');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(TexturePixels(*font, TextureImage(*font), *glyph), tall.rows);
    const TextRendering::CharacterInfo* far = FindGlyphRecord(*font, 0x2000B);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(TexturePixels(*font, TextureImage(*font), *far), kFarGlyph.rows);
    EXPECT_EQ(FindGlyphRecord(*font, 0xD840), nullptr);
    EXPECT_TRUE(log.Take().empty()) << ::testing::PrintToString(log.Take());
}

// A font whose one strike gives no line height would put every line on the first: its file
// is refused with a message, and its text is drawn from other fonts.
TEST_F(TextCodePoints, AFontWithoutLineMetricsIsRefused)
{
    LogCapture log;
    Font* font = EmbeddedFont("Talvo Flat", StrikeFont("Talvo Flat", 12, 0, 0, {kBox, kLetterA}, 0xE000), 12);
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(log.Has("Failed to load font from memory: \"Talvo Flat\" gives no line height at any size (no outlines "
                        "and no bitmap strike with metrics); its text is drawn from other fonts."))
        << ::testing::PrintToString(log.Take());
    EXPECT_TRUE(font->m_FaceCache->Empty());
    EXPECT_FLOAT_EQ(font->m_Ascent, 0.0f) << "no device font here gives metrics either";
}
} // namespace font_test
