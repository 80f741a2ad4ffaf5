/*
 * Checks the rich text parser and the format stack that consumes its records. A string is widened
 * to 16-bit units and parsed into a flat list of opening and closing records, which are compared
 * by position, flags and values. The stack tests then apply such records in text order: an opening
 * one pushes a format derived from the top, a closing one pops it. Parsing is all or nothing in
 * these cases, so badly nested or unclosed markup leaves an empty list and the text stays literal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Text/RichTextTags.h"

namespace
{
using TextRendering::ParseRichTextTags;
using TextRendering::RichTextTag;

// Each char becomes one unit, which suits the plain ASCII strings used here; units beyond that are
// written out by hand in the test that needs them.
std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

std::vector<RichTextTag> Tags(const std::string& text)
{
    const std::vector<uint16_t> units = Units(text);
    return ParseRichTextTags(units.data(), units.size());
}

struct TagCase
{
    const char* text;
    std::vector<std::vector<int32_t>> records; // start, length, flags
};
} // namespace

TEST(RichTextTags, RecordsStartLengthAndFlags)
{
    // In "a<b>c</b>d" the opening tag starts at 1 with length 3 and the closing one at 5 with
    // length 4; a closing record repeats the flag with 0x8000 added. A quad has no closing tag, so
    // it gets a second record of length 0. Its flags add up: 0x20 for the quad, 0x10 with a
    // material and 0x8 with a size. A quad cut off by the end of the text still counts, with all
    // 13 characters as its length.
    const TagCase cases[] = {
        {"a<b>c</b>d", {{1, 3, 0x1}, {5, 4, 0x8001}}},
        {"<B>x</B>", {{0, 3, 0x1}, {4, 4, 0x8001}}},
        {"<Color=red>x</color>", {{0, 11, 0x4}, {12, 8, 0x8004}}},
        {"<big>x</big>", {}},
        {"<bold>x</bold>", {}},
        {"<b><i>x</i></b>", {{0, 3, 0x1}, {3, 3, 0x2}, {7, 4, 0x8002}, {11, 4, 0x8001}}},
        {"<b><i>x</b></i>", {}},
        {"<size=20>x</size>", {{0, 9, 0x8}, {10, 7, 0x8008}}},
        {"<material=2>x</material>", {{0, 12, 0x10}, {13, 11, 0x8010}}},
        {"<quad material=1 size=20 x=0.1 y=0.1 width=0.5 height=0.5>",
         {{0, 58, 0x38}, {0, 0, 0x8038}}},
        {"<quad size=12", {{0, 13, 0x28}, {0, 0, 0x8028}}},
        {"x</quad>", {}},
        {"<b>x</b></quad>", {}},
        {"<x=1>", {}},
        {"<width>a", {}},
        {"<b", {}},
        {"<b>x", {}},
        {"plain <unknown> text", {}},
    };
    for (const TagCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::vector<RichTextTag> tags = Tags(c.text);
        ASSERT_EQ(tags.size(), c.records.size());
        for (size_t i = 0; i < tags.size(); ++i)
        {
            EXPECT_EQ(tags[i].start, c.records[i][0]) << i;
            EXPECT_EQ(tags[i].length, c.records[i][1]) << i;
            EXPECT_EQ(tags[i].flags, c.records[i][2]) << i;
        }
    }
}

TEST(RichTextTags, ValuesOfColoursSizesAndQuads)
{
    struct ColorCase
    {
        const char* text;
        ColorRGBA32 color;
    };
    // Six hex digits get full alpha, eight carry their own (80 is 128), and quotation marks around
    // a value are dropped. A value that is no colour gives white, but the tag still counts.
    const ColorCase colors[] = {
        {"<color=#ff0000>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {"<color=nonsense>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {"<color=\"#00ff0080\">x</color>", ColorRGBA32(0, 255, 0, 128)},
        {"<color='blue'>x</color>", ColorRGBA32(0, 0, 255, 255)},
        // Two quotation marks alone are kept, and are no colour.
        {"<color=\"\">x</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const ColorCase& c : colors)
    {
        SCOPED_TRACE(c.text);
        const std::vector<RichTextTag> tags = Tags(c.text);
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].color.r, c.color.r);
        EXPECT_EQ(tags[0].color.g, c.color.g);
        EXPECT_EQ(tags[0].color.b, c.color.b);
        EXPECT_EQ(tags[0].color.a, c.color.a);
    }

    // Leading blanks and trailing letters around a number are ignored; a value without digits
    // gives 0.
    EXPECT_EQ(Tags("<size= 24px>x</size>")[0].size, 24);
    EXPECT_EQ(Tags("<size=big>x</size>")[0].size, 0);

    const std::vector<RichTextTag> quad = Tags("<quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=oops>");
    ASSERT_EQ(quad.size(), 2u);
    EXPECT_EQ(quad[0].material, 1);
    EXPECT_EQ(quad[0].size, 20);
    EXPECT_FLOAT_EQ(quad[0].quadX, 0.1f);
    EXPECT_FLOAT_EQ(quad[0].quadY, 0.2f);
    EXPECT_FLOAT_EQ(quad[0].quadWidth, 0.5f);
    EXPECT_FLOAT_EQ(quad[0].quadHeight, 1.0f); // not a number: the default stays
    // The closing record of a quad carries its values too.
    EXPECT_EQ(quad[1].material, 1);
}

TEST(RichTextTags, HighCodeUnitsAreNotTagLetters)
{
    // Only the low byte of a unit is compared: U+0162 reads as 'b'.
    const std::vector<uint16_t> units = {'<', 0x0162, '>', 'x', '<', '/', 'b', '>'};
    EXPECT_EQ(ParseRichTextTags(units.data(), units.size()).size(), 2u);
    // The low byte here is 0x2D, a hyphen, which matches no tag.
    const std::vector<uint16_t> other = {'<', 0x4E2D, '>', 'x'};
    EXPECT_TRUE(ParseRichTextTags(other.data(), other.size()).empty());
}

TEST(RichTextTags, FormatStackAppliesAndPops)
{
    const std::vector<RichTextTag> tags = Tags("<b><color=#0000ff><size=30>x</size></color></b>");
    ASSERT_EQ(tags.size(), 6u);
    // The base style is italic (2), so bold (1) must combine with it to 3 instead of replacing it.
    TextRendering::TextFormatStack stack(ColorRGBA32(1, 2, 3, 4), 12, 2);
    stack.Apply(tags[0]);
    EXPECT_EQ(stack.Top().style, 3);
    stack.Apply(tags[1]);
    stack.Apply(tags[2]);
    EXPECT_EQ(stack.Top().size, 30);
    EXPECT_EQ(stack.Top().color.b, 255);
    // Each closing record uncovers the format below it: size 12 returns here, and after the last
    // one only the base is left.
    stack.Apply(tags[3]);
    EXPECT_EQ(stack.Top().size, 12);
    stack.Apply(tags[4]);
    stack.Apply(tags[5]);
    EXPECT_EQ(stack.Top().style, 2);
    EXPECT_EQ(stack.Top().color.r, 1);
    EXPECT_EQ(stack.Depth(), 1u);
    // A stray closing record keeps the base format.
    stack.Apply(tags[5]);
    EXPECT_EQ(stack.Depth(), 1u);

    const std::vector<RichTextTag> quad = Tags("<quad size=40 material=3>");
    stack.Apply(quad[0]);
    EXPECT_EQ(stack.Top().size, 40);
    EXPECT_EQ(stack.Top().material, 3);
    // The quad's empty closing record pops what its first record pushed, so its size does not leak
    // into the text that follows.
    stack.Apply(quad[1]);
    EXPECT_EQ(stack.Top().size, 12);
}
