/*
 * Finds the markup tags of a text and keeps the format that holds while they are applied in order.
 * ParseRichTextTags walks the text once, turning each recognised tag into a record, and drops all
 * records if AreTagsBalanced finds them badly nested. TextFormatStack then takes the surviving
 * records one by one: an opening record pushes a changed copy of the current format, a closing one
 * pops it.
 */
#include "Runtime/Text/RichTextTags.h"

#include <cstdlib>
#include <string>

#include "Runtime/Core/Math/ColorText.h"
#include "Runtime/Core/Strings/StringUtilities.h"

namespace TextRendering
{
namespace
{
// Tag and attribute names, in the order they are tried.
enum RichTextName
{
    kTagBold,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagNameCount,
};
const char* const kRichTextNames[kTagNameCount] = {"b", "i", "color", "size", "material",
                                                   "quad", "x", "y", "width", "height"};

// The names that are only attributes of a quad (x, y, width, height) have no flag and give 0,
// which the caller uses to tell them from real tags.
int32_t KindFlag(int name)
{
    switch (name)
    {
    case kTagBold:
        return kRichTextBold;
    case kTagItalic:
        return kRichTextItalic;
    case kTagColor:
        return kRichTextColor;
    case kTagSize:
        return kRichTextSize;
    case kTagMaterial:
        return kRichTextMaterial;
    case kTagQuad:
        return kRichTextQuad;
    default:
        return 0;
    }
}

struct TagText
{
    const uint16_t* text;
    size_t length;

    // Tags are ASCII: a unit is compared by its low byte.
    unsigned char Low(size_t i) const { return static_cast<unsigned char>(text[i] & 0xFF); }

    // Whether the name's letters stand at p (ASCII case ignored) with text after them.
    bool NameAt(size_t p, const char* name) const
    {
        size_t k = 0;
        for (; name[k] != '\0'; ++k)
        {
            if (p + k >= length)
                return false;
            unsigned char c = Low(p + k);
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + 32);
            if (c != static_cast<unsigned char>(name[k]))
                return false;
        }
        // A name at the very end of the text does not count, so callers may read the unit after it
        // without a bounds check.
        return p + k < length;
    }
};

// The tag name at p ('<' or "</" and a name followed by what may follow it), or -1.
// On success p moves to the unit after the name.
int ParseTagName(const TagText& t, size_t& p, bool& closing)
{
    if (t.text[p] != '<' || p + 1 >= t.length)
        return -1;
    size_t q = p + 1;
    closing = t.text[q] == '/';
    if (closing)
        ++q;
    for (int n = 0; n < kTagNameCount; ++n)
    {
        if (!t.NameAt(q, kRichTextNames[n]))
            continue;
        const size_t after = q + std::char_traits<char>::length(kRichTextNames[n]);
        const uint16_t c = t.text[after];
        // An opening name must be followed by '=' or '>', a closing one by '>', and quad may also
        // be followed by a space before its attributes. This is what keeps "<bold>" from being
        // read as the tag b.
        const bool accepted = (!closing && (c == '=' || c == '>')) || (n == kTagQuad && c == ' ') ||
                              (closing && c == '>');
        if (accepted)
        {
            p = after;
            return n;
        }
    }
    return -1;
}

// An attribute name followed by '=' at p; p moves to the '='.
int ParseAttributeName(const TagText& t, size_t& p)
{
    for (int n = 0; n < kTagNameCount; ++n)
    {
        if (!t.NameAt(p, kRichTextNames[n]))
            continue;
        const size_t after = p + std::char_traits<char>::length(kRichTextNames[n]);
        if (t.text[after] == '=')
        {
            p = after;
            return n;
        }
    }
    return -1;
}

// Reads from the '=' at p up to '>' or the end of the text, and inside a quad also up to a space,
// leaving p on the unit that stopped it. One pair of equal quotes is removed, so 'red' in quotes
// gives red. The length test leaves a bare pair of quotes as it is.
std::string ParseAttributeValue(const TagText& t, size_t& p, bool insideQuad)
{
    std::string value;
    if (p >= t.length || t.text[p] != '=')
        return value;
    ++p;
    while (p < t.length && t.text[p] != '>' && !(insideQuad && t.text[p] == ' '))
    {
        value.push_back(static_cast<char>(t.Low(p)));
        ++p;
    }
    if (value.size() >= 3 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

ColorRGBA32 ParseTagColor(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!ParseColorText(value, color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

// Leaves out unchanged when no number starts the value, which keeps the record's default, such as
// a quad width of 1. Text after the number is ignored: "2x" gives 2.
void ParseTagFloat(const std::string& value, float& out)
{
    const char* begin = value.c_str();
    char* end = nullptr;
    const float parsed = std::strtof(begin, &end);
    if (end != begin)
        out = parsed;
}

// Runs until '>' or the end, leaving p there. Colour, size and material add their flags to the
// quad's, so a quad with a size has flags 0x28; position and extent set only their fields.
void ParseQuadAttributes(const TagText& t, size_t& p, RichTextTag& tag)
{
    while (p < t.length && t.text[p] != '>')
    {
        const int name = ParseAttributeName(t, p);
        if (name < 0)
        {
            // Units that start no attribute are skipped singly, so a name is also found at the end
            // of a longer word: "max=5" sets quadX to 5.
            ++p;
            continue;
        }
        const std::string value = ParseAttributeValue(t, p, true);
        switch (name)
        {
        case kTagColor:
            tag.flags |= kRichTextColor;
            tag.color = ParseTagColor(value);
            break;
        case kTagSize:
            tag.flags |= kRichTextSize;
            tag.size = StringToInt(value.c_str());
            break;
        case kTagMaterial:
            tag.flags |= kRichTextMaterial;
            tag.material = StringToInt(value.c_str());
            break;
        case kTagX:
            ParseTagFloat(value, tag.quadX);
            break;
        case kTagY:
            ParseTagFloat(value, tag.quadY);
            break;
        case kTagWidth:
            ParseTagFloat(value, tag.quadWidth);
            break;
        case kTagHeight:
            ParseTagFloat(value, tag.quadHeight);
            break;
        default:
            break;
        }
    }
}
} // namespace

// In "a<b>c</b>" the records start at 1 and 5 with lengths 3 and 4, brackets included.
std::vector<RichTextTag> ParseRichTextTags(const uint16_t* text, size_t length)
{
    std::vector<RichTextTag> tags;
    const TagText t{text, length};
    size_t p = 0;
    while (p < length)
    {
        bool closing = false;
        const size_t start = p;
        const int name = ParseTagName(t, p, closing);
        if (name < 0)
        {
            ++p;
            continue;
        }
        RichTextTag tag;
        tag.start = static_cast<int32_t>(start);
        if (closing)
        {
            tag.flags = kRichTextClosing | KindFlag(name);
        }
        else
        {
            const int32_t kind = KindFlag(name);
            // An attribute name used as a tag, such as "<width=3>", becomes a closing record
            // without a kind. No open tag can match it, so the balance check turns the whole text
            // plain.
            tag.flags = kind != 0 ? kind : kRichTextClosing;
            if (name == kTagColor)
                tag.color = ParseTagColor(ParseAttributeValue(t, p, false));
            else if (name == kTagSize)
                tag.size = StringToInt(ParseAttributeValue(t, p, false).c_str());
            else if (name == kTagMaterial)
                tag.material = StringToInt(ParseAttributeValue(t, p, false).c_str());
            else if (name == kTagQuad)
                ParseQuadAttributes(t, p, tag);
        }
        // A tag whose value runs to the end of the text without '>' ends at the last unit.
        const size_t last = p < length ? p : length - 1;
        tag.length = static_cast<int32_t>(last - start + 1);
        tags.push_back(tag);
        if (name == kTagQuad && !closing)
        {
            // A quad holds no text, so a closing record of length 0 follows at once with the same
            // flags, attributes included, as the balance check compares them all. A written
            // "</quad>" therefore finds no open quad and makes the text plain.
            RichTextTag closer = tag;
            closer.length = 0;
            closer.flags |= kRichTextClosing;
            tags.push_back(closer);
        }
        p = last + 1;
    }
    if (!AreTagsBalanced(tags))
        tags.clear();
    return tags;
}

// Each closing record must carry exactly the flags of the tag opened last, so "<b><i></b></i>"
// fails at "</b>". A tag left open fails too.
bool AreTagsBalanced(const std::vector<RichTextTag>& tags)
{
    std::vector<int32_t> open;
    for (const RichTextTag& tag : tags)
    {
        if ((tag.flags & kRichTextClosing) == 0)
        {
            open.push_back(tag.flags);
            continue;
        }
        if (open.empty() || (tag.flags & ~kRichTextClosing) != open.back())
            return false;
        open.pop_back();
    }
    return open.empty();
}

TextFormatStack::TextFormatStack(ColorRGBA32 color, int32_t size, int32_t style)
{
    m_Formats.push_back(TextFormat{style, color, size, 0});
}

void TextFormatStack::Apply(const RichTextTag& tag)
{
    if ((tag.flags & kRichTextClosing) != 0)
    {
        // The base format stays: a stray closing record cannot empty the stack.
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    // Starts from a copy of the current format, so nested tags add up: italic inside bold gives
    // style 3, and closing it returns to 1. A quad pushes a format too, since its closing record
    // will pop one.
    TextFormat format = m_Formats.back();
    if ((tag.flags & kRichTextBold) != 0)
        format.style |= 1;
    if ((tag.flags & kRichTextItalic) != 0)
        format.style |= 2;
    if ((tag.flags & kRichTextColor) != 0)
        format.color = tag.color;
    if ((tag.flags & kRichTextSize) != 0)
        format.size = tag.size;
    if ((tag.flags & kRichTextMaterial) != 0)
        format.material = tag.material;
    m_Formats.push_back(format);
}
} // namespace TextRendering
