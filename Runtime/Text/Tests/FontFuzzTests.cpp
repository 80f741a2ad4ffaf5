// Stored fonts are outside data: the fuzz entry's seeds, and bounded mutations of stored
// fonts read through every reader, woken and asked for glyphs.
#include <random>

#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Text/FontTransfer.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace font_test
{
namespace
{
using TextRendering::Font;

// Puts the reader number in front of the stored bytes, so one seed carries both: reader 2 with 10
// bytes gives 11 bytes starting with 2. The numbers are those that ExerciseStoredFont tests.
std::vector<uint8_t> WithReader(uint8_t reader, const dynamic_array<uint8_t>& bytes)
{
    std::vector<uint8_t> input;
    input.reserve(1 + bytes.size());
    input.push_back(reader);
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

// A bitmap font of a few glyphs and a dynamic font of names only (no embedded file: the
// seeds stay small, and the fuzzer finds FreeType's input through m_FontData anyway).
void BuildSeedFonts(Font& bitmap, Font& dynamicFont)
{
    // One record is reused and only its index changes, so the four glyphs share a rectangle and an
    // advance. The last index, 0xFFFFFFFF, puts the largest 32-bit value among the seeds.
    TextRendering::CharacterInfo glyph;
    glyph.uv = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
    glyph.vert = Rectf(0, 0, 7, -9);
    glyph.advance = 7.0f;
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t(' '), 0xFFFFFFFFu})
    {
        glyph.index = c;
        bitmap.m_CharacterRects.push_back(glyph);
    }
    bitmap.m_KerningValues[{uint16_t('A'), uint16_t('g')}] = -1.0f;
    bitmap.m_ConvertCase = 2;
    dynamicFont.m_ConvertCase = Font::kDynamicFont;
    dynamicFont.m_FontSize = 18;
    dynamicFont.m_FontNames = {"DejaVu Sans", "Arial"};
    dynamicFont.m_CharacterPadding = 2;
}

// Reads the bytes with the chosen reader into a fresh font, wakes it and asks for text.
void ExerciseStoredFont(Font& font, uint8_t reader, const dynamic_array<uint8_t>& bytes, const TypeTree& tree,
                        const TypeTree& gridTree)
{
    // The highest set bit decides: 4 reads with the grid tree, 2 with the current tree, 1 as
    // swapped bytes, and 0 as a plain stream. A value of 6 therefore takes the grid tree.
    if ((reader & 4) != 0)
        ReadFieldsWithTree(font, gridTree, bytes);
    else if ((reader & 2) != 0)
        ReadFieldsWithTree(font, tree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(font, bytes);
    else
        ReadFields<StreamReadTransfer>(font, bytes);
    // Replaces whatever texture reference the bytes produced, so the font always wakes with a real
    // texture of its own.
    font.m_Texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    font.AwakeAfterLoad(kAwakeFromLoadDefault);
    // Mixes plain letters, a bold tag pair and a character beyond Latin-1, so that the requests
    // meet tags as well as text. The tags are parsed once and serve both requests.
    const std::vector<uint16_t> text = {'A', 'g', '<', 'b', '>', 0x141, '<', '/', 'b', '>', ' ', 'W'};
    const std::vector<TextRendering::RichTextTag> tags = TextRendering::ParseRichTextTags(text.data(), text.size());
    font.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 0, 0, tags, 1.0f);
    font.RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 40, 3, tags, 1.5f);
    font.GetCharacterIndexAtOffset(text.data(), static_cast<int32_t>(text.size()), 0, 0, 30.0f);
    // The result is dropped: the point is that a font made from damaged bytes can still be
    // written.
    WriteFields(font);
}
} // namespace

// The seed corpus of the font fuzz entry (Tests/Fuzz/Corpus/Font; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): both fonts through the plain and swapped readers and their
// tree, and an old grid font.
TEST_F(FontTest, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Text", "Font");
    Font* bitmap = NewFont("bitmap");
    Font* dynamicFont = NewFont("dynamic");
    BuildSeedFonts(*bitmap, *dynamicFont);
    // Each font yields three seeds, named after it, such as "bitmap-stream", and with the grid
    // font that makes seven. Only the plain stream is read back here.
    for (Font* font : {bitmap, dynamicFont})
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*font);
        Font* read = NewFont();
        read->m_ConvertCase = font->m_ConvertCase;
        EXPECT_TRUE(ReadFields(*read, bytes));
        seeds.Add(std::string(font->GetName()) + "-stream", WithReader(0, bytes));
        seeds.Add(std::string(font->GetName()) + "-tree", WithReader(2, bytes));
        const serialize_test::Bytes swapped = serialize_test::WriteSwappedBytes(*font);
        dynamic_array<uint8_t> swappedBytes(kMemTempAlloc);
        // The swapped bytes come in another container and are copied because WithReader takes a
        // dynamic_array.
        swappedBytes.assign(swapped.begin(), swapped.end());
        seeds.Add(std::string(font->GetName()) + "-swapped", WithReader(1, swappedBytes));
    }
    StoredOldFont grid;
    grid.gridFont = true;
    grid.columns = 4;
    grid.rows = 4;
    grid.kerning = {{33, 0.5f}};
    TypeTree gridTree;
    dynamic_array<uint8_t> gridBytes(kMemTempAlloc);
    BuildStoredOldFont(grid, 3, gridTree, gridBytes);
    seeds.Add("grid", WithReader(4, gridBytes));
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST_F(FontTest, MutatedStoredFontsNeverCrash)
{
    Font* bitmap = NewFont("bitmap");
    Font* dynamicFont = NewFont("dynamic");
    BuildSeedFonts(*bitmap, *dynamicFont);
    TypeTree tree;
    // One tree serves both fonts, as it describes the fields of the class. It is built from the
    // bitmap font but also reads the dynamic font's bytes below.
    BuildObjectTypeTree(*bitmap, tree, 0);
    TypeTree gridTree;
    BuildStoredGridFontTree(gridTree);
    StoredOldFont grid;
    grid.gridFont = true;
    grid.columns = 4;
    grid.rows = 4;
    // Only the bytes of this call are wanted, because gridTree was built separately above.
    TypeTree unusedTree;
    dynamic_array<uint8_t> gridBytes(kMemTempAlloc);
    BuildStoredOldFont(grid, 3, unusedTree, gridBytes);
    // Each entry pairs bytes with the reader they were written for. The rounds take the four in
    // turn, 25 rounds each.
    const std::vector<std::pair<uint8_t, dynamic_array<uint8_t>>> sources = {
        {0, WriteFields(*bitmap)}, {2, WriteFields(*dynamicFont)}, {1, WriteFields(*bitmap)}, {4, gridBytes}};

    // The fixed seed makes every run apply the same mutations, so a failing round can be repeated.
    std::mt19937 random(81);
    LogCapture quiet;
    for (int round = 0; round < 100; ++round)
    {
        const auto& [reader, original] = sources[static_cast<size_t>(round) % sources.size()];
        dynamic_array<uint8_t> bytes = original;
        const int flips = 1 + static_cast<int>(random() % 6);
        // One to six changes are made per round. A cut at offset 0 empties the bytes, and the loop
        // must then stop, because the next line takes a remainder by their size.
        for (int f = 0; f < flips && !bytes.empty(); ++f)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 3)
            {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes[at] = 0xFF;
                break;
            default:
                // Cuts the data off at the chosen offset: 10 bytes cut at 3 keep the first 3, and
                // later changes fall within those.
                bytes.resize(at);
                break;
            }
        }
        Font* font = NewFont("mutated");
        ExerciseStoredFont(*font, reader, bytes, tree, gridTree);
        // The texture is fetched before the font is destroyed, as m_Texture cannot be read
        // afterwards. Destroying both each round keeps objects from piling up over the 100 rounds.
        Object* texture = static_cast<Texture*>(font->m_Texture);
        DestroyObject(font);
        DestroyObject(texture);
    }
}
} // namespace font_test
