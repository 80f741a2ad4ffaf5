// The Font asset: its stored form in every reader and the older layouts, the glyph tables
// and their lookups, and waking.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/FontTransfer.h"
#include "Runtime/Text/Tests/FontTestSupport.h"

namespace font_test
{
namespace
{
using TextRendering::CharacterInfo;
using TextRendering::Font;

// Makes a record whose rectangles are the same for all glyphs; the tests tell records apart by
// their advance, and read the shared quad width of 8 back from lookups.
CharacterInfo Glyph(uint32_t index, float advance, int32_t size = 0, int32_t style = 0)
{
    CharacterInfo info;
    info.index = index;
    info.uv = Rectf(0.25f, 0.5f, 0.125f, 0.0625f);
    info.vert = Rectf(1.0f, -2.0f, 8.0f, -9.0f);
    info.advance = advance;
    info.size = size;
    info.style = style;
    return info;
}

// A bitmap font of glyphs 'a' (advance 7) and 'b' (advance 9) with kerning and data.
Font* FillBitmapFont(Font& font)
{
    font.m_AsciiStartOffset = 0;
    font.m_LineSpacing = 12.5f;
    font.m_CharacterSpacing = 2;
    font.m_CharacterPadding = 1;
    font.m_CharacterRects = {Glyph('a', 7.0f), Glyph('b', 9.0f)};
    // Only the second glyph is flipped, so the comparison covers both states.
    font.m_CharacterRects[1].flipped = true;
    font.m_KerningValues[{uint16_t('a'), uint16_t('b')}] = -1.5f;
    font.m_PixelScale = 0.25f;
    font.m_FontData = {'x', 'y', 'z'};
    font.m_FontSize = 14;
    font.m_Ascent = 11.0f;
    font.m_DefaultStyle = 1;
    font.m_FontNames = {"One", "Two"};
    font.m_FontRenderingMode = 2;
    return &font;
}

// Compares the fields that FillBitmapFont sets and the readers should restore, with a few members
// standing for each glyph record. The size checks are ASSERTs because the loops index both arrays;
// a failure there leaves this helper but not the calling test.
void ExpectSameFields(const Font& a, const Font& b)
{
    EXPECT_EQ(a.m_LineSpacing, b.m_LineSpacing);
    EXPECT_EQ(a.m_CharacterSpacing, b.m_CharacterSpacing);
    EXPECT_EQ(a.m_CharacterPadding, b.m_CharacterPadding);
    ASSERT_EQ(a.m_CharacterRects.size(), b.m_CharacterRects.size());
    for (size_t i = 0; i < a.m_CharacterRects.size(); ++i)
    {
        EXPECT_EQ(a.m_CharacterRects[i].index, b.m_CharacterRects[i].index);
        EXPECT_EQ(a.m_CharacterRects[i].advance, b.m_CharacterRects[i].advance);
        EXPECT_EQ(a.m_CharacterRects[i].uv.width, b.m_CharacterRects[i].uv.width);
        EXPECT_EQ(a.m_CharacterRects[i].vert.height, b.m_CharacterRects[i].vert.height);
        EXPECT_EQ(a.m_CharacterRects[i].flipped, b.m_CharacterRects[i].flipped);
    }
    EXPECT_EQ(a.m_KerningValues, b.m_KerningValues);
    EXPECT_EQ(a.m_PixelScale, b.m_PixelScale);
    EXPECT_EQ(a.m_FontData, b.m_FontData);
    EXPECT_EQ(a.m_FontSize, b.m_FontSize);
    EXPECT_EQ(a.m_Ascent, b.m_Ascent);
    EXPECT_EQ(a.m_DefaultStyle, b.m_DefaultStyle);
    ASSERT_EQ(a.m_FontNames.size(), b.m_FontNames.size());
    for (size_t i = 0; i < a.m_FontNames.size(); ++i)
        EXPECT_STREQ(a.m_FontNames[i].c_str(), b.m_FontNames[i].c_str());
    EXPECT_EQ(a.m_FontRenderingMode, b.m_FontRenderingMode);
}

// Copies a plain vector into the array type that ReadFields takes.
dynamic_array<uint8_t> ToDynamic(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.assign(bytes.begin(), bytes.end());
    return out;
}
} // namespace

TEST_F(FontTest, StoredFieldsRoundTripThroughEveryReader)
{
    // One font is written once in native order and once with swapped bytes, then read by the plain
    // stream reader, the swapping reader and the reader guided by a type tree. Each result is
    // compared with the original, not with another reader's result.
    Font* original = FillBitmapFont(*NewFont("bitmap"));
    const dynamic_array<uint8_t> bytes = WriteFields(*original);
    TypeTree tree;
    BuildObjectTypeTree(*original, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, Font::kVersion);

    Font* stream = NewFont();
    ASSERT_TRUE(ReadFields(*stream, bytes));
    ExpectSameFields(*original, *stream);

    Font* swapped = NewFont();
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swapped, ToDynamic(serialize_test::WriteSwappedBytes(*original))));
    ExpectSameFields(*original, *swapped);

    Font* typed = NewFont();
    // The tree describes the layout of these very bytes, so no conversion from an older version
    // comes into play.
    ReadFieldsWithTree(*typed, tree, bytes);
    ExpectSameFields(*original, *typed);
}

TEST_F(FontTest, DynamicFontsStoreNoGlyphs)
{
    Font* original = FillBitmapFont(*NewFont("dynamic"));
    // The mark in m_ConvertCase makes the font dynamic, so the two glyph records in memory must
    // not come back after writing and reading.
    original->m_ConvertCase = Font::kDynamicFont;
    Font* read = NewFont();
    read->m_ConvertCase = Font::kDynamicFont;
    ASSERT_TRUE(ReadFields(*read, WriteFields(*original)));
    EXPECT_TRUE(read->m_CharacterRects.empty());
    EXPECT_EQ(read->m_FontSize, 14);
    // A stored dynamic font that does hold records reads them into nothing.
    original->m_ConvertCase = 0;
    dynamic_array<uint8_t> withGlyphs = WriteFields(*original);
    // m_ConvertCase follows the name ("dynamic": 4 + 7 bytes, padded to 12) and five fields.
    const int32_t dynamicMark = Font::kDynamicFont;
    // Starts at 1, so the check for 0 passes only if the copy really read the stored field. Offset
    // 32 is the 12 bytes of the name plus five fields of 4 bytes; if the layout moves, the check
    // stops the test before a wrong field is overwritten.
    int32_t storedCase = 1;
    std::memcpy(&storedCase, withGlyphs.data() + 32, 4);
    ASSERT_EQ(storedCase, 0);
    std::memcpy(withGlyphs.data() + 32, &dynamicMark, 4);
    Font* stored = NewFont();
    ASSERT_TRUE(ReadFields(*stored, withGlyphs));
    EXPECT_TRUE(stored->IsDynamic());
    EXPECT_TRUE(stored->m_CharacterRects.empty());
    // The names are read correctly only if the reader consumed the glyph bytes while dropping the
    // records.
    EXPECT_EQ(stored->m_FontNames.size(), 2u);
}

TEST_F(FontTest, StoredSizesAreTruncatedAndClamped)
{
    struct Case
    {
        float stored;
        int32_t read;
    };
    // Fractions are cut off, not rounded; negative values and NaN give 0, and values above 500,
    // infinity included, give 500.
    const Case cases[] = {{12.9f, 12}, {0.5f, 0}, {-3.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
                          {1e30f, 500}, {std::numeric_limits<float>::infinity(), 500}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Font* original = FillBitmapFont(*NewFont());
        dynamic_array<uint8_t> bytes = WriteFields(*original);
        // m_FontSize sits after the font data: find it by its written value (14.0f).
        const float written = 14.0f;
        // The array's size stands for "not found" and is checked below. The search goes byte by
        // byte and keeps the last match.
        size_t at = bytes.size();
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp(bytes.data() + i, &written, 4) == 0)
                at = i;
        ASSERT_LT(at, bytes.size());
        // The size is stored as a float, so the odd values are put straight into the bytes; the
        // integer member could not hold NaN or infinity.
        std::memcpy(bytes.data() + at, &c.stored, 4);
        Font* read = NewFont();
        ASSERT_TRUE(ReadFields(*read, bytes));
        EXPECT_EQ(read->m_FontSize, c.read);
    }
}

TEST_F(FontTest, OlderLayoutsAreConverted)
{
    // Version 1: a line spacing one less, glyph records whose advance is the quad's width.
    StoredOldFont v1;
    // Version 1 data has no grid fields. The spacing of 10 must be read as 11, and the missing
    // advance is taken from the quad's width of 6.5.
    v1.withGrid = false;
    v1.lineSpacing = 10.0f;
    StoredOldGlyph glyph;
    glyph.index = 'q';
    glyph.vert = Rectf(0, 0, 6.5f, -8.0f);
    v1.glyphs.push_back(glyph);
    TypeTree tree1;
    dynamic_array<uint8_t> bytes1(kMemTempAlloc);
    BuildStoredOldFont(v1, 1, tree1, bytes1);
    Font* read1 = NewFont();
    ReadFieldsWithTree(*read1, tree1, bytes1);
    EXPECT_FLOAT_EQ(read1->m_LineSpacing, 11.0f);
    ASSERT_EQ(read1->m_CharacterRects.size(), 1u);
    EXPECT_FLOAT_EQ(read1->m_CharacterRects[0].advance, 6.5f);

    // Version 3 without a grid: nothing changes.
    StoredOldFont v3 = v1;
    // Copied from the version 1 font, so it has the same spacing and glyph; a spacing that stays
    // 10 shows that the version 1 correction is not applied here.
    v3.withGrid = true;
    TypeTree tree3;
    dynamic_array<uint8_t> bytes3(kMemTempAlloc);
    BuildStoredOldFont(v3, 3, tree3, bytes3);
    Font* read3 = NewFont();
    ReadFieldsWithTree(*read3, tree3, bytes3);
    EXPECT_FLOAT_EQ(read3->m_LineSpacing, 10.0f);
    EXPECT_EQ(read3->m_CharacterRects.size(), 1u);

    // Version 4 data is left alone.
    Font* current = FillBitmapFont(*NewFont());
    TypeTree tree4;
    BuildObjectTypeTree(*current, tree4, 0);
    Font* read4 = NewFont();
    ReadFieldsWithTree(*read4, tree4, WriteFields(*current));
    // 12.5 is the value FillBitmapFont wrote, with nothing added.
    EXPECT_FLOAT_EQ(read4->m_LineSpacing, 12.5f);
}

TEST_F(FontTest, GridFontsBecomeGlyphRecords)
{
    // A grid of 16 by 16 cells with two kerning entries for code 33. The start offset of 32 puts
    // code 33 in cell 1 and code 34 in cell 2.
    StoredOldFont grid;
    grid.gridFont = true;
    grid.columns = 16;
    grid.rows = 16;
    grid.asciiStartOffset = 32;
    grid.lineSpacing = 1.0f;
    grid.kerning = {{33, 0.5f}, {34, 0.75f}, {33, 0.25f}};
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStoredOldFont(grid, 3, tree, bytes);
    Font* font = NewFont("grid");
    ReadFieldsWithTree(*font, tree, bytes);
    ASSERT_EQ(font->m_CharacterRects.size(), 256u);
    // The scale is negative until the font is woken, because the pixel size of a cell depends on
    // the texture.
    EXPECT_EQ(font->m_PixelScale, -16.0f);
    // Cell 17 lies in column 1 of row 1. Rows count from the top while v runs from the bottom, so
    // its lower edge is at 1 - 2/16 = 0.875.
    const CharacterInfo& cell17 = font->m_CharacterRects[17];
    EXPECT_EQ(cell17.index, 17u);
    EXPECT_FLOAT_EQ(cell17.uv.x, 1.0f / 16);
    EXPECT_FLOAT_EQ(cell17.uv.y, 1.0f - 2.0f / 16);
    EXPECT_FLOAT_EQ(cell17.uv.height, 1.0f / 16);
    EXPECT_FLOAT_EQ(font->m_CharacterRects[1].advance, 0.25f); // the last pair for 33 wins
    EXPECT_FLOAT_EQ(font->m_CharacterRects[2].advance, 0.75f);

    // Woken over a 256-pixel texture: 16 / 256 pixels per glyph pixel.
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8));
    // The texture must be set before waking, which reads its size to turn cell units into pixels.
    font->m_Texture = texture;
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_FLOAT_EQ(font->m_PixelScale, 0.0625f);
    // A cell is 256 / 16 = 16 pixels wide. Cell 5 has no kerning entry, so it advances by a full
    // cell, and the line spacing of 1 cell becomes 16.
    EXPECT_FLOAT_EQ(font->m_CharacterRects[5].vert.width, 16.0f);
    EXPECT_FLOAT_EQ(font->m_CharacterRects[5].vert.height, -16.0f);
    EXPECT_FLOAT_EQ(font->m_CharacterRects[5].advance, 16.0f);
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 16.0f);
    // '!' is code 33, hence cell 1: 0.25 of a cell times 16 pixels.
    EXPECT_FLOAT_EQ(font->GetAdvance('!', 0, 0), 4.0f);
}

TEST_F(FontTest, GridsOfNoOrTooManyCellsAreReadWithoutGlyphs)
{
    // A zero on either side, a negative side, a product of 10,000,000,000 that 32 bits cannot
    // hold, and 65537 cells in one column direction.
    const std::pair<int32_t, int32_t> grids[] = {{0, 16}, {16, 0}, {-4, 8}, {100000, 100000}, {65537, 1}};
    for (const auto& [columns, rows] : grids)
    {
        SCOPED_TRACE(columns);
        // A new capture for each grid, since exactly one message is expected per read.
        LogCapture log;
        StoredOldFont grid;
        grid.gridFont = true;
        grid.columns = columns;
        grid.rows = rows;
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildStoredOldFont(grid, 3, tree, bytes);
        Font* font = NewFont("bad grid");
        ReadFieldsWithTree(*font, tree, bytes);
        EXPECT_TRUE(font->m_CharacterRects.empty());
        // The negative scale of a usable grid must not be left behind when the grid is refused.
        EXPECT_GT(font->m_PixelScale, 0.0f);
        ASSERT_EQ(LogCapture::Messages().size(), 1u);
        // The message carries the name stored in the data, not the "bad grid" given to the object
        // before reading.
        EXPECT_EQ(LogCapture::Messages()[0], "Font 'old' stores a glyph grid of " + std::to_string(columns) +
                                                 " x " + std::to_string(rows) + " cells; it is read without glyphs");
        // Waking has to cope with a font that has no glyphs and no texture.
        font->AwakeAfterLoad(kAwakeFromLoadDefault);
    }
}

TEST_F(FontTest, TablesAndLookups)
{
    Font* font = NewFont();
    // Two records without an index, one code beyond ASCII and two equal ASCII codes, so that
    // waking has to fill in indices and serve both lookup tables.
    font->m_CharacterRects = {Glyph(0xFFFFFFFFu, 5.0f), Glyph(0xFFFFFFFFu, 6.0f), Glyph(300, 7.0f),
                              Glyph('x', 1.0f),        Glyph('x', 2.0f)};
    // Tracking multiplies the advance, so every advance expected below is twice the stored one: 6
    // gives 12, 7 gives 14.
    font->m_Tracking = 2.0f;
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    // Records of index -1 take their position.
    EXPECT_EQ(font->m_CharacterRects[0].index, 0u);
    EXPECT_EQ(font->m_CharacterRects[1].index, 1u);
    EXPECT_FLOAT_EQ(font->GetAdvance(1, 0, 0), 12.0f);
    EXPECT_FLOAT_EQ(font->GetAdvance(300, 0, 0), 14.0f);
    // The ASCII table keeps the last of two equal records.
    EXPECT_FLOAT_EQ(font->GetAdvance('x', 0, 0), 4.0f);
    EXPECT_FLOAT_EQ(font->GetAdvance('y', 0, 0), 0.0f);
    EXPECT_TRUE(font->HasCharacter(300));
    EXPECT_FALSE(font->HasCharacter(301));
    Rectf vert, uv;
    // Starts as true, so the check for false shows that the call writes it even for a character
    // the font lacks.
    bool flipped = true;
    font->GetCharacterRenderInfo(301, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_FALSE(flipped);
    font->GetCharacterRenderInfo(300, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert.width, 8.0f);

    // The extra table keeps the first of two equal records, sorted by index, size, style.
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_FontSize = 16;
    // The second record has the same index, size and style as the first and is dropped, so the
    // advance is 3 times 2. The third differs in size and gets its own entry.
    font->StoreCharacterLookup(Glyph(65, 3.0f, 20, 1));
    font->StoreCharacterLookup(Glyph(65, 4.0f, 20, 1));
    font->StoreCharacterLookup(Glyph(65, 5.0f, 12, 0));
    EXPECT_FLOAT_EQ(font->GetAdvance(65, 20, 1), 6.0f);
    EXPECT_FLOAT_EQ(font->GetAdvance(65, 12, 0), 10.0f);
    // Size 12 and size 20 of code 65, then code 300, which waking had put there. The smaller size
    // comes first although it was stored last.
    ASSERT_EQ(font->m_ExtraCharacters.size(), 3u);
    EXPECT_EQ(font->m_ExtraCharacters[0].size, 12);
    EXPECT_EQ(font->m_ExtraCharacters[2].index, 300u);
    // A request at the font's own size is size 0; above 500 it is 500.
    font->StoreCharacterLookup(Glyph(66, 9.0f, 500, 0));
    // 1000 is lowered to 500, which finds the record stored at that size: 9 times 2.
    EXPECT_FLOAT_EQ(font->GetAdvance(66, 1000, 0), 18.0f);
    // Stored with size 0 and asked for at 16, the font's own size, so both mean the same record.
    font->StoreCharacterLookup(Glyph(67, 1.5f));
    EXPECT_FLOAT_EQ(font->GetAdvance(67, 16, 0), 3.0f);
}

TEST_F(FontTest, BitmapFontsServeOnlyTheirOwnSize)
{
    Font* font = NewFont();
    font->m_CharacterRects = {Glyph('a', 7.0f)};
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    // Created after waking, so only the lookup's message is captured.
    LogCapture log;
    // The size and style asked for are ignored with a message, and the glyph's own advance is
    // returned.
    EXPECT_FLOAT_EQ(font->GetAdvance('a', 20, 1), 7.0f);
    EXPECT_EQ(LogCapture::Messages(),
              std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
}

TEST_F(FontTest, CaseFoldingLooksAtSingleByteCodesOnly)
{
    struct Case
    {
        int32_t convertCase;
        uint32_t code;
        int32_t index;
    };
    // The index is the folded code minus the start offset of 32: mode 2 folds to lower case, so
    // 'A' gives 97 - 32 = 65, and mode 1 folds to upper case. 0x141 and 0x161 end in the bytes of
    // 'A' and 'a' and must still stay unfolded. 0xE9 is 233, or -23 as a signed byte, which gives
    // -55.
    const Case cases[] = {
        {2, 'A', 'a' - 32},  {2, 'a', 'a' - 32}, {1, 'a', 'A' - 32}, {1, 'Z', 'Z' - 32},
        {0, 'A', 'A' - 32},  // no folding
        {2, 0x141, 0x141 - 32}, {1, 0x161, 0x161 - 32}, // not folded by their low byte
        {2, 0xE9, -23 - 32}, // a single byte is taken signed
    };
    Font* font = NewFont();
    font->m_AsciiStartOffset = 32;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        font->m_ConvertCase = c.convertCase;
        EXPECT_EQ(font->GetCharacterIndex(c.code), c.index);
    }
    // A stored offset at either end of the range wraps instead of overflowing.
    font->m_AsciiStartOffset = INT32_MIN;
    for (const int32_t convertCase : {0, 1, 2})
    {
        font->m_ConvertCase = convertCase;
        // Subtracting INT32_MIN equals adding it in 32-bit wrapping arithmetic, so the expected
        // value can be written as a sum that does not overflow.
        EXPECT_EQ(font->GetCharacterIndex('A'), convertCase == 2 ? INT32_MIN + 'a' : INT32_MIN + 'A') << convertCase;
    }
    font->m_AsciiStartOffset = INT32_MAX;
    font->m_ConvertCase = 2;
    // The expected value is computed unsigned, where wrapping is defined: -23 - 2147483647 wraps
    // to 2147483626.
    EXPECT_EQ(font->GetCharacterIndex(0xE9), static_cast<int32_t>(static_cast<uint32_t>(-23) - uint32_t(INT32_MAX)));
}

TEST_F(FontTest, TextureOfTheMaterialWhenTheFontHasNone)
{
    Font* font = NewFont();
    // Without any texture the id is 0; once the font has its own, that texture's id is returned.
    EXPECT_EQ(font->GetTextureInstanceID(), 0);
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    font->m_Texture = texture;
    EXPECT_EQ(font->GetTextureInstanceID(), texture->GetInstanceID());
}

TEST_F(FontTest, DynamicFontWithoutNamesUsesArial)
{
    // Must exist before the font is made, as the message is logged while it is being set up.
    LogCapture log;
    Font* font = NewDynamicFont({}, 16);
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(font->m_FontNames.empty());
    EXPECT_STREQ(font->m_FontNames.back().c_str(), "Arial");
    EXPECT_EQ(LogCapture::Messages().front(), "Font does not contain font names!");
    // Arial is found as its installed stand-in, and the metrics come from it.
    EXPECT_GT(font->m_Ascent, 10.0f);
    EXPECT_GT(font->m_LineSpacing, 16.0f);
}
} // namespace font_test
