// Colour bitmap fonts (emoji of CBDT or sbix strikes, no outlines) are drawn from their
// strike scaled to the size asked, metrics and glyphs alike, so that an emoji sits on the
// line as the letters around it do. The device's emoji font is Noto Color Emoji (one strike
// of 109 pixels: 136 x 128 glyphs, ascent 101, line height 128).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Text/FontGlyphRendering.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/TextLayout.h"

namespace font_test
{
namespace
{
using TextRendering::Font;

constexpr uint32_t kGrinningFace = 0x1F600;
constexpr float kStrikePixels = 109.0f;

struct EmojiLine
{
    std::vector<TextRendering::UIVertex> vertices;
    std::vector<float> advances;
    std::vector<TextRendering::UILineInfo> lines;
};

EmojiLine LayOutEmojiLine(Font& font, const std::u16string& text)
{
    const std::vector<uint16_t> units(text.begin(), text.end());
    EmojiLine laid;
    laid.vertices.resize(units.size() * 4 + 4);
    TextRendering::TextLayoutSettings settings;
    settings.font = &font;
    settings.maxHeight = 10000.0f;
    TextRendering::TextLayout layout(units.data(), static_cast<int32_t>(units.size()), settings, laid.vertices.data(),
                                     static_cast<int32_t>(laid.vertices.size()));
    EXPECT_TRUE(layout.Prepare());
    EXPECT_TRUE(layout.Layout());
    laid.advances = layout.GetAdvances();
    laid.lines = layout.GetLines();
    return laid;
}

class ColorStrikeTest : public FontTest
{
};
} // namespace

TEST_F(ColorStrikeTest, EmojiAreDrawnAtTheSizeAskedBesideTheLetters)
{
    for (const int32_t size : {12, 32, 200})
    {
        SCOPED_TRACE(size);
        const float scale = static_cast<float>(size) / kStrikePixels;

        // A font of the emoji alone takes its line from the scaled strike.
        Font* emoji = NewDynamicFont({"Noto Color Emoji"}, size);
        EXPECT_NEAR(emoji->m_Ascent, 101.0f * scale, 0.01f);
        EXPECT_NEAR(emoji->m_LineSpacing, 128.0f * scale, 0.01f);

        // Text with an emoji among its letters: the letters give the line, the emoji is as
        // tall as the scaled strike and advances by its scaled width.
        Font* font = NewDynamicFont({"Liberation Sans", "Noto Color Emoji"}, size);
        const EmojiLine laid = LayOutEmojiLine(*font, u"A\U0001F600A");
        const TextRendering::CharacterInfo* record = FindGlyphRecord(*font, kGrinningFace);
        ASSERT_NE(record, nullptr);
        EXPECT_NEAR(-record->vert.height, 128.0f * scale, 1.0f);
        EXPECT_NEAR(record->vert.width, 136.0f * scale, 1.0f);
        EXPECT_NEAR(record->advance, 136.0f * scale, 1.0f);
        EXPECT_NEAR(record->vert.y, 101.0f * scale, 1.0f) << "its top above the baseline";
        EXPECT_NEAR(-record->vert.height, font->m_LineSpacing, std::max(2.0f, 0.1f * font->m_LineSpacing))
            << "about one line of the text around it";
        ASSERT_EQ(laid.lines.size(), 1u);
        ASSERT_GE(laid.advances.size(), 4u);
        EXPECT_FLOAT_EQ(laid.advances[1], record->advance);

        // Its pixels are in the texture at the scaled size (turned or not: the texture may
        // keep a glyph wider than tall on its side).
        const TextRendering::PackedRect rect = GlyphPixelRect(*font, *record);
        EXPECT_NEAR(std::min(rect.width, rect.height), 128.0f * scale, 1.0f);
        EXPECT_NEAR(std::max(rect.width, rect.height), 136.0f * scale, 1.0f);
        const GlyphDevice::Image& image = TextureImage(*font);
        int32_t inked = 0;
        for (int32_t y = 0; y < rect.height; ++y)
            for (int32_t x = 0; x < rect.width; ++x)
                inked += image.pixels[static_cast<size_t>(rect.y + y) * image.width + rect.x + x] > 0 ? 1 : 0;
        EXPECT_GT(inked, rect.width * rect.height / 2) << "a face drawn, not an empty box";
    }
}

TEST(GlyphScaling, ShrinkingAveragesAndGrowingInterpolates)
{
    // 4 x 2, pitch 5 (one byte of padding a row).
    const uint8_t source[] = {0, 255, 0, 255, 9, 255, 0, 255, 0, 9};
    uint8_t half[2];
    TextRendering::ScaleGlyphBitmap(source, 4, 2, 5, 0.5f, 2, 1, half);
    EXPECT_EQ(half[0], 128);
    EXPECT_EQ(half[1], 128);

    const uint8_t ramp[] = {0, 200};
    uint8_t grown[4];
    TextRendering::ScaleGlyphBitmap(ramp, 2, 1, 2, 2.0f, 4, 1, grown);
    EXPECT_EQ(grown[0], 0);
    EXPECT_EQ(grown[1], 50);
    EXPECT_EQ(grown[2], 150);
    EXPECT_EQ(grown[3], 200);

    const uint8_t flat[] = {77, 77, 77, 77, 77, 77, 77, 77, 77};
    uint8_t third[1];
    TextRendering::ScaleGlyphBitmap(flat, 3, 3, 3, 1.0f / 3.0f, 1, 1, third);
    EXPECT_EQ(third[0], 77);
}
} // namespace font_test
