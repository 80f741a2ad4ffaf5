// Dynamic glyphs: rendering through FreeType into the font texture, packing, resets and
// growth, and who is told when the texture is rebuilt.
#include <algorithm>
#include <set>

#include <ft2build.h>
#include FT_BITMAP_H

#include "Runtime/Text/FontGlyphRendering.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/TextRenderingScriptClasses.h"

namespace font_test
{
namespace
{
using TextRendering::Font;
using TextRendering::PackedRect;
using TextRendering::PackPosition;
using TextRendering::RichTextTag;

const std::vector<RichTextTag> kNoTags;
// These records live at namespace scope because the hooks that fill them are lambdas without
// captures.
int gGeneratorReleases = 0;
std::vector<std::string> gScriptNotices;

// Size 0 and style 0 stand for the font's own size and plain style. The result is that of
// RequestCharacters, false when the glyphs cannot be put into a texture.
bool Request(Font& font, const std::string& text, int32_t size = 0, int32_t style = 0, float scale = 1.0f)
{
    const std::vector<uint16_t> units = Units(text);
    return font.RequestCharacters(units.data(), static_cast<int32_t>(units.size()), size, style, kNoTags, scale);
}

class GlyphCacheTest : public FontTest
{
protected:
    // The counters are cleared before the hooks go in, but waking a dynamic font inside a test
    // already adds to them, so tests that count clear them again. The fatal assertion skips the
    // test body when the font is not installed.
    void SetUp() override
    {
        FontTest::SetUp();
        gGeneratorReleases = 0;
        gScriptNotices.clear();
        TextRendering::SetTextMeshGeneratorRelease([] { ++gGeneratorReleases; });
        TextRendering::SetFontTextureRebuiltScriptsHookForTesting(
            [](Font& font) { gScriptNotices.push_back(font.GetName()); });
        regularPath = InstalledFontPath("DejaVu Sans", 0);
        ASSERT_FALSE(regularPath.empty());
    }
    void TearDown() override
    {
        // The hook goes before the base tears down, so a rebuild during teardown would no longer
        // reach gScriptNotices.
        TextRendering::SetFontTextureRebuiltScriptsHookForTesting(nullptr);
        FontTest::TearDown();
    }

    static PackedRect PixelRect(const Font& font, const TextRendering::CharacterInfo& record)
    {
        return GlyphPixelRect(font, record);
    }

    // Records are keyed by code, size and style together: the same letter in bold or at another
    // size has a record of its own, and a glyph not requested in that form gives null.
    static const TextRendering::CharacterInfo* Record(const Font& font, uint32_t code, int32_t size = 0,
                                                      int32_t style = 0)
    {
        return FindGlyphRecord(font, code, size, style);
    }

    std::string regularPath;
};
} // namespace

TEST_F(GlyphCacheTest, WakingClearsTheTextureAndSizesTheBlocks)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    EXPECT_EQ(font->m_TextureWidth, 256u);
    EXPECT_EQ(font->m_TextureHeight, 256u);
    EXPECT_EQ(font->m_BlockSize, 128u);
    const GlyphDevice::Image& image = TextureImage(*font);
    EXPECT_EQ(image.width, 256);
    // Clearing takes a single upload of zeros, which the check of every pixel below confirms.
    EXPECT_EQ(image.subUploads, 1);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p == 0; }));
    // Bitmap fonts need nothing.
    Font* bitmap = NewFont();
    EXPECT_TRUE(Request(*bitmap, "abc"));
}

TEST_F(GlyphCacheTest, GlyphPixelsAreFreeTypesOwn)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    // Padding is set after waking and before the first request, since it takes effect when a glyph
    // is rendered.
    font->m_CharacterPadding = 1;
    ASSERT_TRUE(Request(*font, "Ag"));
    // The reference is rendered straight from the font file at 16 pixels, so it does not depend on
    // the font's own rendering or packing. The width check after it keeps an empty bitmap from
    // matching trivially.
    const FreeTypeGlyph expected = RenderWithFreeType(regularPath, 'g', 16);
    ASSERT_GT(expected.width, 0);
    const TextRendering::CharacterInfo* g = Record(*font, 'g');
    ASSERT_NE(g, nullptr);
    // A glyph that is not wider than tall is stored upright, so its rows can be compared directly.
    // Its rectangle in the texture has the bare bitmap size, without the padding.
    EXPECT_FALSE(g->flipped);
    const PackedRect rect = PixelRect(*font, *g);
    ASSERT_EQ(rect.width, expected.width);
    ASSERT_EQ(rect.height, expected.rows);
    const GlyphDevice::Image& image = TextureImage(*font);
    std::vector<uint8_t> stored;
    // The glyph is a window in a wider image, so each row starts image.width pixels after the one
    // before; the copy is packed tightly like the reference.
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            stored.push_back(image.pixels[static_cast<size_t>(rect.y + y) * image.width + rect.x + x]);
    EXPECT_EQ(stored, expected.pixels);
    // The quad in layout pixels grows by the padding on every side.
    EXPECT_FLOAT_EQ(g->vert.width, static_cast<float>(expected.width + 2));
    // The height is stored negated, which readers of vert must expect: a glyph of 12 rows with a
    // padding of 1 has a height of -14.
    EXPECT_FLOAT_EQ(g->vert.height, -static_cast<float>(expected.rows + 2));
    EXPECT_GT(font->GetAdvance('g', 0, 0), 0.0f);
    // Found again without rendering.
    const size_t uploads = device.CountCalls("UploadTextureSubData2D");
    // The same two glyphs in the other order must both come from the cache, so the number of
    // uploads stays as it was.
    ASSERT_TRUE(Request(*font, "gA"));
    EXPECT_EQ(device.CountCalls("UploadTextureSubData2D"), uploads);
}

TEST_F(GlyphCacheTest, WideGlyphsAreStoredTurned)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    // An em dash is much wider than tall, which is the case that gets turned.
    const uint16_t dash[] = {0x2014};
    ASSERT_TRUE(font->RequestCharacters(dash, 1, 0, 0, kNoTags, 1.0f));
    const FreeTypeGlyph expected = RenderWithFreeType(regularPath, 0x2014, 16);
    // Without this precondition the glyph would be stored upright and the checks below would not
    // concern turning at all.
    ASSERT_GT(expected.width, expected.rows);
    const TextRendering::CharacterInfo* record = Record(*font, 0x2014);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->flipped);
    const PackedRect rect = PixelRect(*font, *record);
    EXPECT_EQ(rect.width, expected.rows);
    EXPECT_EQ(rect.height, expected.width);
    // Source (x, y) is stored at column rows - 1 - y, row width - 1 - x.
    const GlyphDevice::Image& image = TextureImage(*font);
    // For a source of 3 x 2 pixels, (0, 0) lands at column 1, row 2 and (2, 1) at column 0, row 0.
    // The stored width is the source's row count, which is why expected.rows governs the column.
    for (int32_t y = 0; y < expected.rows; ++y)
        for (int32_t x = 0; x < expected.width; ++x)
        {
            const size_t at = static_cast<size_t>(rect.y + expected.width - 1 - x) * image.width + rect.x +
                              (expected.rows - 1 - y);
            // A fatal assertion stops at the first wrong pixel instead of reporting each one.
            ASSERT_EQ(image.pixels[at], expected.pixels[static_cast<size_t>(y) * expected.width + x]);
        }
}

TEST_F(GlyphCacheTest, SpacesAndControlCharacters)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    // Waking uploads the cleared texture, so the count is taken after the font is made.
    const size_t uploads = device.CountCalls("UploadTextureSubData2D");
    ASSERT_TRUE(Request(*font, " \t\n"));
    // The tab and the newline leave no record, yet the request still succeeds.
    ASSERT_EQ(font->m_CharacterRects.size(), 1u); // the space only
    EXPECT_EQ(device.CountCalls("UploadTextureSubData2D"), uploads);
    EXPECT_GT(font->GetAdvance(' ', 0, 0), 0.0f);
    // A space has no ink to upload but still needs a record for its advance, and it takes a single
    // pixel of packing room.
    ASSERT_EQ(font->m_UsedRects.size(), 1u);
    EXPECT_EQ(font->m_UsedRects[0].width, 1);
    EXPECT_EQ(font->m_UsedRects[0].height, 1);
}

TEST_F(GlyphCacheTest, SynthesisedBoldAndItalicWidenTheGlyph)
{
    // The only face under this family name is the regular file, so bold and italic must be derived
    // from its outlines. The entry keeps a pointer into regularPath, a fixture member that lives
    // through the whole test.
    const CTFontTableEntry table[] = {{"Plain Only", "DejaVu Sans", "", "", regularPath.c_str(), 0}};
    SetCTFontTableForTesting(table, 1);
    Font* font = NewDynamicFont({"Plain Only"}, 32);
    ASSERT_TRUE(Request(*font, "l"));
    ASSERT_TRUE(Request(*font, "l", 0, TextRendering::kFontStyleBold));
    ASSERT_TRUE(Request(*font, "l", 0, TextRendering::kFontStyleItalic));
    const TextRendering::CharacterInfo* plain = Record(*font, 'l');
    const TextRendering::CharacterInfo* bold = Record(*font, 'l', 0, TextRendering::kFontStyleBold);
    const TextRendering::CharacterInfo* italic = Record(*font, 'l', 0, TextRendering::kFontStyleItalic);
    ASSERT_TRUE(plain != nullptr && bold != nullptr && italic != nullptr);
    EXPECT_GT(bold->vert.width, plain->vert.width);
    // A stem 24 pixels high leans by 24 x 0.25 = 6 pixels, so a gain of more than 3 leaves room
    // for rounding.
    EXPECT_GT(italic->vert.width, plain->vert.width + 3.0f); // a 0.25 slant over the glyph's height
    // The slant shifts rows sideways only, so the height must match exactly.
    EXPECT_EQ(italic->vert.height, plain->vert.height);
}

TEST_F(GlyphCacheTest, RenderingModes)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 24);
    font->m_FontRenderingMode = 2; // monochrome: converted to 0 and 255
    ASSERT_TRUE(Request(*font, "S"));
    const GlyphDevice::Image& image = TextureImage(*font);
    const PackedRect rect = PixelRect(*font, *Record(*font, 'S'));
    // Collecting the distinct values catches two errors: greys left from smoothing, and one-bit
    // ink stored as 1, which would be all but invisible.
    std::set<uint8_t> values;
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
            values.insert(image.pixels[static_cast<size_t>(rect.y + y) * image.width + rect.x + x]);
    EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));

    // The capture starts after the monochrome request, so the one message belongs to the unknown
    // mode. That mode is reported but not fatal: the glyph is still rendered and recorded.
    LogCapture log;
    font->m_FontRenderingMode = 7;
    ASSERT_TRUE(Request(*font, "T"));
    EXPECT_EQ(LogCapture::Messages(), std::vector<std::string>{"Unknown font rendering mode."});
    EXPECT_NE(Record(*font, 'T'), nullptr);
}

TEST(GlyphBitmaps, UnreadableBitmapsAreMissingGlyphs)
{
    // The bitmap borrows this array, and SpreadGlyphGrays rewrites it in place. With two grey
    // levels the highest is 1, which spreads to 255, while 0 stays 0.
    uint8_t pixels[4] = {0, 1, 1, 0};
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.width = 2;
    bitmap.rows = 2;
    bitmap.pitch = 2;
    bitmap.buffer = pixels;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 2;
    EXPECT_TRUE(TextRendering::IsReadableGlyphBitmap(bitmap));
    ASSERT_TRUE(TextRendering::SpreadGlyphGrays(bitmap));
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{0, 255, 255, 0}));

    bitmap.num_grays = 1; // no levels to spread: never a division by zero
    EXPECT_FALSE(TextRendering::SpreadGlyphGrays(bitmap));
    // Each value is put back before the next one is broken, so every refusal below has exactly one
    // cause.
    bitmap.num_grays = 256;
    bitmap.pitch = -2; // bottom-up rows
    EXPECT_FALSE(TextRendering::IsReadableGlyphBitmap(bitmap));
    bitmap.pitch = 1; // rows shorter than the width
    EXPECT_FALSE(TextRendering::IsReadableGlyphBitmap(bitmap));
    bitmap.pitch = 2;
    // The pitch is valid again here, which leaves the null buffer as the only reason to refuse.
    bitmap.buffer = nullptr;
    EXPECT_FALSE(TextRendering::IsReadableGlyphBitmap(bitmap));
}

TEST_F(GlyphCacheTest, PackingSlidesAndMovesThroughBlocks)
{
    // Packing works on the font's fields alone, so a plain font with a block size set by hand is
    // enough.
    Font* font = NewFont();
    font->m_BlockSize = 64;
    font->ResetPackingBlock();
    // A free corner at (5, 0) with room to its left slides to (1, 0), never to column 0.
    font->m_FreePositions.clear();
    // The cursor has to name a position that is in the set, so both are seeded with the same
    // corner.
    font->m_FreePositions.insert(PackPosition{5, 0});
    font->m_FreePositionCursor = PackPosition{5, 0};
    PackedRect placed{};
    ASSERT_TRUE(font->PackRectangle(4, 4, placed));
    EXPECT_EQ(placed.x, 1);
    EXPECT_EQ(placed.y, 0);
    // The glyph covers columns 1 to 4 and rows 0 to 3. Its new corners are therefore (1 + 4, 0) =
    // (5, 0) on the right, the same corner it started from, and (1, 0 + 4) = (1, 4) below.
    EXPECT_EQ(font->m_FreePositions.count(PackPosition{5, 0}), 1u);
    EXPECT_EQ(font->m_FreePositions.count(PackPosition{1, 4}), 1u);

    // IsRectFree: bounds and overlap (touching edges are free).
    EXPECT_FALSE(font->IsRectFree(PackedRect{-1, 0, 2, 2}));
    // With a block of 64, 60 + 5 = 65 passes the right edge. The next rectangle shares pixel (4,
    // 3) with the placed glyph, while the last two only touch it. Column 0 counts as free here: it
    // is the slide that stays out of it, not this test.
    EXPECT_FALSE(font->IsRectFree(PackedRect{60, 0, 5, 2}));
    EXPECT_FALSE(font->IsRectFree(PackedRect{4, 3, 2, 2}));
    EXPECT_TRUE(font->IsRectFree(PackedRect{5, 0, 2, 2}));
    EXPECT_TRUE(font->IsRectFree(PackedRect{0, 4, 2, 2}));

    // Size 16 gives blocks of 128 in a 256 texture: four blocks of one 100-pixel glyph each.
    Font* dynamicFont = NewDynamicFont({"DejaVu Sans"}, 16);
    std::vector<uint32_t> blocks;
    // Two glyphs of 100 need 200 pixels and a block has 128, so each glyph forces a move to the
    // next block.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(dynamicFont->PackRectangle(100, 100, placed)) << i;
        blocks.push_back(dynamicFont->m_BlockIndex);
    }
    EXPECT_EQ(blocks, (std::vector<uint32_t>{0, 1, 2, 3}));
    // With all four blocks used, packing reports failure and does not grow the texture by itself;
    // growth is a separate step.
    EXPECT_FALSE(dynamicFont->PackRectangle(100, 100, placed));
}

TEST_F(GlyphCacheTest, GrowthAndItsLimit)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    // Growth doubles one side at a time: 256 x 256 becomes 256 x 512 here, and the next call makes
    // it 512 x 512.
    font->GrowTexture(0);
    EXPECT_EQ(font->m_TextureWidth, 256u);
    EXPECT_EQ(font->m_TextureHeight, 512u);
    EXPECT_EQ(font->m_BlockSize, 128u); // size 0 leaves the blocks alone
    font->GrowTexture(40);
    EXPECT_EQ(font->m_TextureWidth, 512u);
    EXPECT_EQ(font->m_BlockSize, 256u); // 4 x 40 rounds up to 256
    // The device's image is looked at only after the reset, which gives it the size that
    // GrowTexture chose.
    ASSERT_TRUE(font->ResetTexture());
    EXPECT_EQ(TextureImage(*font).width, 512);

    LogCapture log;
    font->SetName("Big");
    // Writing the sizes directly reaches the limit without filling a texture that large. From
    // there the reset must fail with one message, and the size must still be 4096 on both sides
    // afterwards.
    font->m_TextureWidth = 4096;
    font->m_TextureHeight = 4096;
    font->GrowTexture(16);
    EXPECT_FALSE(font->ResetTexture());
    EXPECT_EQ(LogCapture::Messages(),
              std::vector<std::string>{"Failed to update dynamic font (Big) texture; all the needed characters do not "
                                       "fit onto a single texture (max size 4096). Try using less text or a smaller "
                                       "font size."});
    EXPECT_EQ(font->m_TextureWidth, 4096u);
    EXPECT_EQ(font->m_TextureHeight, 4096u);
    EXPECT_TRUE(font->m_CharacterRects.empty());
}

TEST_F(GlyphCacheTest, AFullTextureGrowsAndKeepsTheFramesGlyphs)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 100);
    // The font is renamed only after waking, so the notice from waking carries the name "dynamic"
    // and any later one carries "large".
    font->SetName("large");
    // At size 100 one block is the entire 256 x 256 texture.
    EXPECT_EQ(font->m_BlockSize, 256u);
    // Waking told everyone once already.
    EXPECT_EQ(gScriptNotices, std::vector<std::string>{"dynamic"});
    gScriptNotices.clear();
    gGeneratorReleases = 0;
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // These 52 letters cannot fit into 256 x 256 at this size. Growing resets the texture and
    // drops the records, so letters placed before the growth have to be rendered again within the
    // same request; the advances below show that none was lost.
    ASSERT_TRUE(Request(*font, text));
    EXPECT_GT(font->m_TextureWidth * font->m_TextureHeight, 256u * 256u);
    for (char c : text)
        EXPECT_GT(font->GetAdvance(static_cast<uint8_t>(c), 0, 0), 0.0f) << c;
    // One request gives one notice and one release, however many times the texture grew on the
    // way.
    EXPECT_EQ(gScriptNotices, std::vector<std::string>{"large"});
    EXPECT_EQ(gGeneratorReleases, 1);
    // Every placed glyph has its own pixels: no two records overlap in the texture.
    for (size_t i = 0; i < font->m_CharacterRects.size(); ++i)
        for (size_t j = i + 1; j < font->m_CharacterRects.size(); ++j)
        {
            const PackedRect a = PixelRect(*font, font->m_CharacterRects[i]);
            const PackedRect b = PixelRect(*font, font->m_CharacterRects[j]);
            // Edges are half open, so glyphs that touch do not overlap. Rectangles without width
            // own no pixels and are left out.
            const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                 b.y < a.y + a.height && a.width > 0 && b.width > 0;
            EXPECT_FALSE(overlap) << i << " " << j;
        }
}

TEST_F(GlyphCacheTest, ScriptsHearOnceFromTheOutermostRebuild)
{
    Font* outer = NewDynamicFont({"DejaVu Sans"}, 100);
    outer->SetName("outer");
    Font* inner = NewDynamicFont({"DejaVu Sans"}, 100);
    inner->SetName("inner");
    // The release hook takes no captures, so it reaches the inner font and its call count through
    // static locals.
    static Font* s_Inner = nullptr;
    static int s_Depth = 0;
    s_Inner = inner;
    gScriptNotices.clear();
    gGeneratorReleases = 0;
    // The outer rebuild calls this hook, which makes a request on the inner font; that request
    // rebuilds too and calls the hook a second time. Hence two releases, but one script notice,
    // sent for the outer font.
    TextRendering::SetTextMeshGeneratorRelease([] {
        ++gGeneratorReleases;
        // The second call comes from the inner rebuild, where the nesting is no longer 1 and no
        // further request should start.
        if (s_Depth++ > 0)
            return;
        EXPECT_EQ(TextRendering::GetTextureRebuiltNestingForTesting(), 1);
        // A request made while the outer rebuild is being told: it resets too, but only
        // the outermost request tells scripts.
        Request(*s_Inner, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    });
    ASSERT_TRUE(Request(*outer, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(gScriptNotices, std::vector<std::string>{"outer"});
    EXPECT_EQ(gGeneratorReleases, 2);
    // The nesting must come back to zero, or a later rebuild would count as nested and scripts
    // would not hear of it.
    EXPECT_EQ(TextRendering::GetTextureRebuiltNestingForTesting(), 0);
    EXPECT_FALSE(inner->m_CharacterRects.empty());
}

TEST_F(GlyphCacheTest, RichTextSizesAndStylesAreRequestedPerCharacter)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    const std::vector<uint16_t> units = Units("a<size=30>b</size><b>c</b>");
    // Tag starts are indices into the units, so parsing and requesting must use the same array.
    const std::vector<RichTextTag> tags = TextRendering::ParseRichTextTags(units.data(), units.size());
    ASSERT_EQ(tags.size(), 4u);
    ASSERT_TRUE(font->RequestCharacters(units.data(), static_cast<int32_t>(units.size()), 0, 0, tags, 1.0f));
    EXPECT_NE(Record(*font, 'a'), nullptr);
    // The size tag changes the key under which 'b' is stored. By 'c' that tag is closed, so its
    // record is back at size 0 with only bold added.
    EXPECT_NE(Record(*font, 'b', 30), nullptr);
    EXPECT_NE(Record(*font, 'c', 0, TextRendering::kFontStyleBold), nullptr);
    EXPECT_EQ(Record(*font, '<'), nullptr); // tag characters are not requested
    EXPECT_EQ(font->m_CharacterRects.size(), 3u);
}

TEST_F(GlyphCacheTest, CharacterIndexAtOffset)
{
    Font* font = NewFont();
    TextRendering::CharacterInfo glyph;
    glyph.advance = 8.0f;
    for (uint32_t c : {'a', 'b', 'c'})
    {
        glyph.index = c;
        font->m_CharacterRects.push_back(glyph);
    }
    // The records are in place before the font wakes, as they would be for a loaded bitmap font.
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    const std::vector<uint16_t> abc = Units("abc");
    // The glyphs end at 8, 16 and 24. Offset 20 lies within the third, giving index 2; offset 30
    // lies past the end, giving the length, 3.
    EXPECT_EQ(font->GetCharacterIndexAtOffset(abc.data(), 3, 0, 0, 20.0f), 2);
    EXPECT_EQ(font->GetCharacterIndexAtOffset(abc.data(), 3, 0, 0, 30.0f), 3);
    EXPECT_EQ(font->GetCharacterIndexAtOffset(abc.data(), 3, 0, 0, 0.0f), 0);
    const std::vector<uint16_t> abz = Units("abz");
    // The walk needs the advance of 'z', which has no record, so the answer is -1 and not a
    // position.
    EXPECT_EQ(font->GetCharacterIndexAtOffset(abz.data(), 3, 0, 0, 30.0f), -1);
}

TEST_F(GlyphCacheTest, ResettingEveryDynamicFont)
{
    Font* a = NewDynamicFont({"DejaVu Sans"}, 16);
    Font* b = NewDynamicFont({"DejaVu Sans"}, 20);
    ASSERT_TRUE(Request(*a, "xyz"));
    ASSERT_TRUE(Request(*b, "xyz"));
    // Waking and the requests above may already have released generators, so counting starts here;
    // the reset of both fonts together must then release once.
    gGeneratorReleases = 0;
    TextRendering::ResetAllDynamicFontTextures();
    EXPECT_TRUE(a->m_CharacterRects.empty());
    EXPECT_TRUE(b->m_CharacterRects.empty());
    // Asking for the advance of a glyph that is not cached gives 0 and does not render it; a new
    // request is needed, as the last lines show.
    EXPECT_EQ(a->GetAdvance('x', 0, 0), 0.0f);
    EXPECT_EQ(gGeneratorReleases, 1);
    ASSERT_TRUE(Request(*a, "x"));
    EXPECT_GT(a->GetAdvance('x', 0, 0), 0.0f);
}

TEST_F(GlyphCacheTest, WithoutATextureNothingIsRendered)
{
    Font* font = NewDynamicFont({"DejaVu Sans"}, 16);
    Object* texture = static_cast<Texture*>(font->m_Texture);
    // The font still refers to the destroyed texture, and both calls must notice that and return
    // false.
    DestroyObject(texture);
    EXPECT_FALSE(Request(*font, "abc"));
    EXPECT_FALSE(font->ResetTexture());
    // Scales that are no number or beyond any texture render nothing but do not fail.
    Font* other = NewDynamicFont({"DejaVu Sans"}, 16);
    // The outputs start at 1, so the zeros checked below prove that RenderGlyph writes them even
    // when it returns null. A size of 500 at scale 100 asks for 50000 pixels.
    int32_t w = 1, h = 1, p = 1;
    Rectf vert;
    float advance = 1.0f;
    EXPECT_EQ(other->RenderGlyph('a', 16, std::numeric_limits<float>::quiet_NaN(), 0, w, h, p, vert, advance), nullptr);
    EXPECT_EQ(other->RenderGlyph('a', 500, 100.0f, 0, w, h, p, vert, advance), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(advance, 0.0f);
}
} // namespace font_test
