/*
 * Turns UTF-16 text into four vertices per character plus an end quad, index lists per material,
 * and cursors, advances and line records. Prepare adjusts the tags, requests the glyphs and sizes
 * the arrays; Layout then walks the characters once with a pen and calls Prepare itself if needed.
 * Glyphs are written relative to the baseline on the current line. When a line closes, in
 * BreakLine or EndLine, its characters are moved down by the ascent and aligned. The line and word
 * fields shared by these methods must change together, since a break rebuilds the pen from them.
 */
#include "Runtime/Text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
constexpr uint16_t kTab = 9;
constexpr uint16_t kNewline = 10;
constexpr uint16_t kSpace = 32;

// A size of 0 stands for the font's own size.
int32_t FontSizeOr(const Font& font, int32_t size)
{
    return size != 0 ? size : font.m_FontSize;
}
} // namespace

bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Each half carries 10 bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The caller
// must have checked both halves, since the unsigned subtractions would wrap on other values.
uint32_t CodePointOfSurrogates(uint32_t high, uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Converting a float outside the range of int32_t is undefined in C++, so such values are clamped
// and NaN becomes 0. The upper test uses the largest float below 2^31. Values in range lose their
// fraction towards zero: -2.9 gives -2.
int32_t TruncateToInt32(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A null text or a length of 0 or less becomes an empty text, and a null buffer gets a capacity of
// 0, which makes Layout return false. The font is dereferenced here, so the settings must hold
// one.
TextLayout::TextLayout(const uint16_t* text, int32_t length, const TextLayoutSettings& settings, UIVertex* vertices,
                       int32_t vertexCapacity)
    : m_Text(text != nullptr && length > 0 ? text : nullptr, text != nullptr && length > 0 ? text + length : nullptr)
    , m_Settings(settings)
    , m_Font(*settings.font)
    , m_Vertices(vertices)
    , m_VertexCapacity(vertices != nullptr ? std::max(vertexCapacity, 0) : 0)
    , m_Pen(0.0f, 0.0f, 0.0f)
    , m_Formats(settings.color, 0, settings.style)
{
    // Rounds to the nearest whole size: 13 at a ratio of 1.5 is 19.5 and becomes 20. The format
    // stack is built again below because its base size is known only now.
    m_LayoutSize = TruncateToInt32(
        std::floor(static_cast<float>(FontSizeOr(m_Font, settings.size)) * settings.sizeRatio + 0.5f));
    m_Formats = TextFormatStack(settings.color, m_LayoutSize, settings.style);
}

// Rounds to the nearest 1 / pixelGrid: with a grid of 2, 1.3 becomes floor(3.1) / 2 = 1.5. Halves
// go up, so -Snap(7.5) is -8 while Snap(-7.5) is -7; the place of the minus sign matters to
// callers. A grid of 0 would divide by zero and turns snapping off.
float TextLayout::Snap(float v) const
{
    if (!m_Settings.pixelSnapping || m_Settings.pixelGrid == 0.0f)
        return v;
    return std::floor(v * m_Settings.pixelGrid + 0.5f) / m_Settings.pixelGrid;
}

// Scales the line spacing in proportion to the size: spacing 20 at font size 16 gives 40 at size
// 32. Sizes are capped at kMaxRequestSize, and a size of 0 on either side gives the unscaled
// spacing.
float TextLayout::LineHeightOfSize(const Font& font, float size)
{
    if (size != 0.0f && font.m_FontSize != 0)
        return std::min(size, static_cast<float>(Font::kMaxRequestSize)) * font.m_LineSpacing /
               static_cast<float>(font.m_FontSize);
    return font.m_LineSpacing;
}

int32_t TextLayout::FormatSize() const
{
    return m_Formats.Top().size;
}

// Returns whether one line of the default height fits the height limit. Larger sizes set by tags
// are not considered here; BreakLine and EndLine check the real heights.
bool TextLayout::Prepare()
{
    m_Prepared = true;
    const int32_t length = static_cast<int32_t>(m_Text.size());
    if (m_Settings.richText)
        m_Tags = ParseRichTextTags(m_Text.data(), m_Text.size());

    m_MaterialCount = 1;
    for (RichTextTag& tag : m_Tags)
    {
        if ((tag.flags & kRichTextClosing) != 0)
            continue;
        if ((tag.flags & kRichTextSize) != 0)
        {
            // A size given in the tag takes both scales. A size of 0 means the layout size, which
            // already contains sizeRatio, so the ratio must not be applied twice.
            tag.size = tag.size != 0
                           ? TruncateToInt32(static_cast<float>(tag.size) * m_Settings.sizeTagScale *
                                             m_Settings.sizeRatio)
                           : TruncateToInt32(static_cast<float>(m_LayoutSize) * m_Settings.sizeTagScale);
        }
        if ((tag.flags & (kRichTextMaterial | kRichTextQuad)) != 0)
        {
            // The unsigned comparison also catches negative material numbers.
            if (static_cast<uint32_t>(tag.material) >= static_cast<uint32_t>(kMaxLayoutMaterials))
            {
                WarningString(FormatString("Only %d materials are allowed per TextMesh.", kMaxLayoutMaterials));
                tag.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, tag.material + 1);
        }
    }

    // A glyph request may rebuild the font texture and call scripts back: nothing may be
    // destroyed under the layout meanwhile.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    // The space is requested on its own because the tab width is measured from it even when the
    // text contains none.
    const uint16_t space = kSpace;
    m_Font.RequestCharacters(&space, 1, m_LayoutSize, m_Settings.style, std::vector<RichTextTag>(),
                             m_Settings.pixelGrid);
    m_Font.RequestCharacters(m_Text.data(), length, m_LayoutSize, m_Settings.style, m_Tags, m_Settings.pixelGrid);
    // Puts the earlier state back instead of false, so a caller that had already forbidden
    // destruction keeps its protection.
    SetImmediateDestroyForbidden(wasForbidden);

    float spaceAdvance = m_Font.GetAdvance(kSpace, m_LayoutSize, m_Settings.style);
    // A font without a space width would make the tab stops collapse to 0.
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    m_TabWidth = std::trunc(static_cast<float>(m_Settings.tabSize) * spaceAdvance);

    m_DefaultLineHeight = m_CurrentLineHeight = LineHeightOfSize(m_Font, static_cast<float>(m_LayoutSize));
    // The gap beyond the line height: a height of 20 with lineSpacing 1.5 gives 10. It is negative
    // when lineSpacing is below 1.
    m_ExtraLineSpacing = m_DefaultLineHeight * (m_Settings.lineSpacing - 1.0f);
    m_LineHeights.clear();
    m_Pen = Vector3f(0.0f, 0.0f, 0.0f);

    // One quad per character and the end quad, within the caller's buffer and what a
    // mesh holds.
    m_Limit = std::min(m_VertexCapacity >= 4 ? (m_VertexCapacity - 4) / 4 : 0, length);
    if (m_Limit > kMaxLayoutCharacters)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_Limit = kMaxLayoutCharacters;
    }
    // The extra entry is the cursor and advance of the end of the text.
    m_Cursors.assign(static_cast<size_t>(m_Limit) + 1, Vector2f(0.0f, 0.0f));
    m_Advances.assign(static_cast<size_t>(m_Limit) + 1, 0.0f);
    m_LineHeights.reserve(static_cast<size_t>(m_Limit) + 1);
    m_Indices[0].reserve(static_cast<size_t>(m_Limit) * 6);
    m_VertexCount = 0;
    m_KeptCharacters = 0;
    m_Fits = Snap(m_DefaultLineHeight) <= m_Settings.maxHeight;
    return m_Fits;
}

// Returns whether the text fits. The loop includes m_Limit, the position after the last character,
// where the last line is closed and the end quad written.
bool TextLayout::Layout()
{
    if (!m_Prepared)
        Prepare();
    // Without room for the end quad there is nothing to lay out.
    if (m_VertexCapacity < 4)
        return false;
    for (int32_t i = 0; i <= m_Limit; ++i)
    {
        // The index is passed by reference: it comes back past the characters of the tags, at the
        // next one to draw or at m_Limit.
        if (!ApplyTags(i))
            return false;
        // Stored before kerning is applied, so the cursor stays where the previous character
        // ended.
        m_Cursors[i] = Vector2f(m_Pen.x, m_Pen.y);
        m_VertexCount = 4 * (i + 1);
        m_KeptCharacters = i + 1;
        bool ended = true;
        if (i < m_Limit && i == m_PairSecondUnit)
        {
            // The second unit of a character outside the first plane: its glyph was drawn
            // with the first, so it takes no room.
            WriteEmptyQuad(i, m_Pen.x, m_Pen.y);
            m_Advances[i] = 0.0f;
        }
        else if (i < m_Limit)
        {
            const uint16_t c = m_Text[i];
            // Both halves must lie within the limit. A half without its partner, or one cut off
            // from it, is looked up as an ordinary 16-bit character.
            if (IsHighSurrogate(c) && i + 1 < m_Limit && IsLowSurrogate(m_Text[i + 1]))
            {
                m_PairSecondUnit = i + 1;
                if (!InsertGlyph(i, CodePointOfSurrogates(c, m_Text[i + 1])))
                    return false;
            }
            else if (c == kTab)
            {
                if (!InsertTab(i))
                    return false;
            }
            else if (c == kSpace)
                InsertSpace(i);
            else if (c == kNewline)
                ended = EndLine(i);
            else if (!InsertGlyph(i, c))
                return false;
        }
        else
            ended = EndLine(i);
        if (!ended)
        {
            // A last line that was too tall leaves m_Fits as it was; a line refused earlier means
            // that text was left over.
            m_Fits = i == m_Limit ? m_Fits : false;
            return m_Fits;
        }
    }
    return m_Fits;
}

// Heights are kept per character so that BreakLine can measure a line without the word it carries
// down. Gaps are filled with 0, which never raises a maximum.
void TextLayout::SetLineHeight(int32_t i, float height)
{
    if (m_LineHeights.size() <= static_cast<size_t>(i))
        m_LineHeights.resize(static_cast<size_t>(i) + 1, 0.0f);
    m_LineHeights[i] = height;
}

void TextLayout::WriteEmptyQuad(int32_t i, float x, float y)
{
    // No area: a zero texture coordinate keeps the vertex well defined.
    for (int32_t k = 0; k < 4; ++k)
    {
        UIVertex& v = m_Vertices[4 * i + k];
        v.position = Vector3f(x, y, m_Pen.z);
        v.color = m_Formats.Top().color;
        v.texCoord0 = Vector2f(0.0f, 0.0f);
    }
}

// For character 1 the base is 4 and the triangles are 5, 6, 4 and 6, 7, 4. The character limit
// keeps the base within 16 bits.
void TextLayout::AppendQuadIndices(int32_t i, int32_t material)
{
    if (static_cast<uint32_t>(material) >= static_cast<uint32_t>(kMaxLayoutMaterials))
        material = 0;
    std::vector<uint16_t>& list = m_Indices[material];
    const uint16_t base = static_cast<uint16_t>(4 * i);
    const uint16_t quad[6] = {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                              static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3), base};
    list.insert(list.end(), quad, quad + 6);
}

// Applies the tags that start at or before i and skips their characters; adjacent tags are taken
// in one call. Tags must be ordered by start, since m_NextTag only moves forward. False means that
// an image had to wrap and the next line was too tall.
bool TextLayout::ApplyTags(int32_t& i)
{
    // Characters past the limit were cut: their tags are not applied.
    while (m_NextTag < m_Tags.size() && m_Tags[m_NextTag].start <= i && i < m_Limit)
    {
        const RichTextTag& tag = m_Tags[m_NextTag++];
        m_Formats.Apply(tag);
        const int32_t appliedAt = i;
        if ((tag.flags & kRichTextQuad) != 0 && (tag.flags & kRichTextClosing) == 0)
        {
            const TextFormat& format = m_Formats.Top();
            float o = Snap(static_cast<float>(format.size));
            // An image without a size takes the font's size, or the ascent if the font has none.
            if (o == 0.0f)
                o = m_Font.m_FontSize != 0 ? Snap(static_cast<float>(m_Font.m_FontSize)) : Snap(m_Font.m_Ascent);
            // The part below the baseline: font size 16 and ascent 12 give 4, so an image of 16
            // spans -12 to 4 around the pen.
            const float u = Snap(static_cast<float>(m_Font.m_FontSize) - m_Font.m_Ascent);
            // The width follows from the proportions of the texture area; a height of 0 gives no
            // width instead of a division by zero.
            const float c = tag.quadHeight != 0.0f ? Snap(o * tag.quadWidth / tag.quadHeight) : 0.0f;
            const float x = m_Pen.x;
            const float y = m_Pen.y;
            const float z = m_Pen.z;
            UIVertex* v = m_Vertices + 4 * i;
            v[0].position = Vector3f(x, y + u - o, z);
            v[1].position = Vector3f(x + c, y + u - o, z);
            v[2].position = Vector3f(x + c, y + u, z);
            v[3].position = Vector3f(x, y + u, z);
            v[0].texCoord0 = Vector2f(tag.quadX, tag.quadY + tag.quadHeight);
            v[1].texCoord0 = Vector2f(tag.quadX + tag.quadWidth, tag.quadY + tag.quadHeight);
            v[2].texCoord0 = Vector2f(tag.quadX + tag.quadWidth, tag.quadY);
            v[3].texCoord0 = Vector2f(tag.quadX, tag.quadY);
            for (int32_t k = 0; k < 4; ++k)
                v[k].color = format.color;
            AppendQuadIndices(i, format.material);
            const float lineHeight = LineHeightOfSize(m_Font, std::trunc(o));
            if (lineHeight > m_CurrentLineHeight)
                m_CurrentLineHeight = o;
            SetLineHeight(i, lineHeight);
            m_Cursors[i] = Vector2f(x, y);
            m_Advances[i] = c;
            m_VertexCount = 4 * (i + 1);
            m_KeptCharacters = i + 1;
            // The first thing drawn after spaces begins a new word, the unit that a wrap carries
            // down. This must be set before BreakLine reads it.
            if (m_SpacesSinceGlyph != 0)
            {
                m_SpacesSinceGlyph = 0;
                m_WordStart = i;
                m_WordStartX = m_Pen.x;
            }
            if (m_Settings.wrapWidth > 0.0f && m_Pen.x + c > m_Settings.wrapWidth && !BreakLine(i))
                return false;
            m_WordWidth += c;
            m_Pen.x += c;
            m_LineWidth += c;
            // Forgets the glyph before the image, so that it does not kern with the one after it.
            m_PreviousCharacter = 0;
            ++i;
        }
        // The count starts at appliedAt because an image has already used the tag's first
        // character. The others get no width and a height of 0, so they cannot make the line
        // taller.
        while (i < appliedAt + tag.length && i < m_Limit)
        {
            WriteEmptyQuad(i, m_Pen.x, m_Pen.y);
            SetLineHeight(i, 0.0f);
            m_Cursors[i] = Vector2f(m_Pen.x, m_Pen.y);
            m_Advances[i] = 0.0f;
            ++i;
        }
    }
    // The height for the character at i must come after the tags, as they may have changed the
    // size; InsertGlyph reads it.
    SetLineHeight(i, LineHeightOfSize(m_Font, static_cast<float>(FormatSize())));
    return true;
}

// Writes the quad at the pen first and checks the wrap afterwards, so BreakLine can move the
// finished quad with the rest of its word. The pen advances last, on whichever line the glyph
// ended up.
bool TextLayout::InsertGlyph(int32_t i, uint32_t c)
{
    const TextFormat& format = m_Formats.Top();
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(c, format.size, format.style, vert, uv, flipped);
    const float d = Snap(m_Font.GetAdvance(c, format.size, format.style));
    m_Advances[i] = d;
    float w = vert.width;
    float h = vert.height;
    // A glyph without a width gets its advance as the width and no height, so alignment by
    // geometry still finds a right edge.
    if (w == 0.0f)
    {
        w = d;
        h = 0.0f;
    }
    const float left = Snap(vert.x);
    const float right = Snap(vert.x + w);
    // Font y grows upwards and layout y downwards: a glyph from 12 to -4 becomes -12 to 4.
    const float top = Snap(-vert.y);
    const float bottom = Snap(-(vert.y + h));

    // The kerning table pairs 16-bit codes: characters beyond them have no pairs.
    if (m_PreviousCharacter != -1 && !m_Font.m_KerningValues.empty() && m_PreviousCharacter <= 0xFFFF && c <= 0xFFFF)
    {
        auto found = m_Font.m_KerningValues.find(
            std::make_pair(static_cast<uint16_t>(m_PreviousCharacter), static_cast<uint16_t>(c)));
        if (found != m_Font.m_KerningValues.end())
        {
            float k = found->second;
            // The sizes are divided as integers: 24 over 16 scales by 1, and a size below the
            // font's own removes the kerning.
            if (m_LayoutSize != 0)
                k *= m_Font.m_FontSize != 0 ? static_cast<float>(format.size / m_Font.m_FontSize) : 0.0f;
            k = Snap(k);
            m_Pen.x += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    const float px = m_Pen.x;
    const float py = m_Pen.y;
    const float pz = m_Pen.z;
    UIVertex* v = m_Vertices + 4 * i;
    v[0].position = Vector3f(px + left, py + top, pz);
    v[1].position = Vector3f(px + right, py + top, pz);
    v[2].position = Vector3f(px + right, py + bottom, pz);
    v[3].position = Vector3f(px + left, py + bottom, pz);
    v[1].texCoord0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[3].texCoord0 = Vector2f(uv.x, uv.y);
    // A flipped glyph has its axes exchanged in the texture. Corners 0 and 2 swap coordinates
    // while 1 and 3 stay the same.
    if (!flipped)
    {
        v[0].texCoord0 = Vector2f(uv.x, uv.y + uv.height);
        v[2].texCoord0 = Vector2f(uv.x + uv.width, uv.y);
    }
    else
    {
        v[2].texCoord0 = Vector2f(uv.x, uv.y + uv.height);
        v[0].texCoord0 = Vector2f(uv.x + uv.width, uv.y);
    }
    for (int32_t k = 0; k < 4; ++k)
        v[k].color = format.color;
    AppendQuadIndices(i, format.material);

    if (m_LineHeights[i] > m_CurrentLineHeight)
        m_CurrentLineHeight = m_LineHeights[i];
    if (m_SpacesSinceGlyph != 0)
    {
        m_SpacesSinceGlyph = 0;
        m_WordStart = i;
        m_WordStartX = m_Pen.x;
    }
    // A glyph that ends exactly at the wrap width still fits: a pen at 10 plus 10 stays within 20.
    if (m_Settings.wrapWidth > 0.0f && m_Pen.x + d > m_Settings.wrapWidth && !BreakLine(i))
        return false;
    m_WordWidth += d;
    m_Pen.x += d;
    m_LineWidth += d;
    m_PreviousCharacter = static_cast<int32_t>(c);
    return true;
}

// Spaces are not checked against the wrap width, so they may hang over the end of a line. The
// first one of a run records the character before it as the last visible one, which BreakLine
// aligns by.
void TextLayout::InsertSpace(int32_t i)
{
    const TextFormat& format = m_Formats.Top();
    const float d = Snap(m_Font.GetAdvance(kSpace, format.size, format.style));
    WriteEmptyQuad(i, m_Pen.x, m_Pen.y);
    // Widens the empty quad to the advance for alignment by geometry; it has no triangles and is
    // not drawn.
    m_Vertices[4 * i + 1].position.x += d;
    m_Vertices[4 * i + 2].position.x += d;
    m_Advances[i] = d;
    if (++m_SpacesSinceGlyph == 1)
        m_LastVisible = i - 1;
    m_LineWidth += d;
    m_Pen.x += d;
    m_WordWidth = 0.0f;
}

bool TextLayout::InsertTab(int32_t i)
{
    // Unlike a space, a tab counts as visible for alignment, unless spaces came just before it.
    if (++m_SpacesSinceGlyph == 1)
        m_LastVisible = i;
    const float from = m_Pen.x;
    // A tab stop of no width would divide by zero: such tabs return the pen to the line's
    // start.
    float n = 0.0f;
    if (m_TabWidth != 0.0f)
    {
        // A pen already on a stop goes to the next: at 20 with stops every 20 it moves to 40.
        n = std::floor(m_Pen.x / m_TabWidth) + 1.0f;
        m_Pen.x = m_LineWidth = Snap(n * m_TabWidth);
    }
    else
        m_Pen.x = m_LineWidth = 0.0f;
    // The distance moved is the tab's advance: right and centred lines ending in a tab
    // and the script results read it.
    m_Advances[i] = m_Pen.x - from;
    WriteEmptyQuad(i, m_Pen.x, m_Pen.y);
    m_WordWidth = 0.0f;
    if (m_Settings.wrapWidth > 0.0f && n * m_TabWidth > m_Settings.wrapWidth)
        return BreakLine(i);
    return true;
}

// Moves an inclusive range and does nothing when last is below first. The ascent shift leaves the
// cursors out, as they stay at the line top; alignment and wrapping take them along.
void TextLayout::MoveCharacters(int32_t first, int32_t last, float dx, float dy, bool cursors)
{
    for (int32_t c = first; c <= last; ++c)
    {
        for (int32_t k = 0; k < 4; ++k)
        {
            m_Vertices[4 * c + k].position.x += dx;
            m_Vertices[4 * c + k].position.y += dy;
        }
        if (cursors)
        {
            m_Cursors[c].x += dx;
            m_Cursors[c].y += dy;
        }
    }
}

void TextLayout::KeepCharacters(int32_t count)
{
    // The quad of the first dropped character stays as the end quad.
    m_VertexCount = 4 * (count + 1);
    m_KeptCharacters = count;
    if (m_LineHeights.size() > static_cast<size_t>(count))
        m_LineHeights.resize(static_cast<size_t>(count));
}

// The largest height in an inclusive range, cut to the entries that exist, and at least start.
static float MaxLineHeight(const std::vector<float>& heights, int32_t first, int32_t last, float start)
{
    float h = start;
    for (int32_t c = std::max(first, 0); c <= last && c < static_cast<int32_t>(heights.size()); ++c)
        h = std::max(h, heights[c]);
    return h;
}

// Closes the line before the current word and carries the word, up to and including i, to the next
// line. The quad of i must be written and the pen not yet advanced over it. Returns false when the
// next line is too tall and overflow is not kept.
bool TextLayout::BreakLine(int32_t i)
{
    // The word fills the whole line, so it is split in front of i and the text no longer counts as
    // fitting.
    if (m_WordStart == m_LineFirst)
    {
        m_WordStart = i;
        m_WordWidth = 0.0f;
        m_WordStartX = m_Pen.x;
        m_LastVisible = i - 1;
        m_Fits = false;
    }
    // A line of nothing (a first character wider than the wrap width) keeps its own height.
    float h = m_WordStart > m_LineFirst ? MaxLineHeight(m_LineHeights, m_LineFirst, m_WordStart - 1, 0.0f)
                                        : m_CurrentLineHeight;
    // The new line begins with the tallest carried character, but is no lower than the default
    // height.
    const float nextHeight = MaxLineHeight(m_LineHeights, m_WordStart, i, m_DefaultLineHeight);
    // The ascent grows with the line: height 40 at spacing 20 and ascent 12 moves the glyphs down
    // by 24.
    const float ascent = m_Font.m_LineSpacing != 0.0f ? Snap(h / m_Font.m_LineSpacing * m_Font.m_Ascent) : 0.0f;
    MoveCharacters(m_LineFirst, m_WordStart - 1, 0.0f, ascent, false);
    m_Lines.push_back(UILineInfo{m_LineFirst, TruncateToInt32(h), m_Pen.y});
    AlignLine(m_LineFirst, m_LastVisible, m_WordStart - 1);
    m_WidestLine = std::max(m_WidestLine, m_WordStartX);
    const float advance = Snap(h) + Snap(m_ExtraLineSpacing);
    m_Pen.y += advance;
    m_CurrentLineHeight = nextHeight;
    if (m_Pen.y + Snap(nextHeight) > m_Settings.maxHeight)
    {
        m_Fits = false;
        if (!m_Settings.keepOverflow)
        {
            // The whole word is dropped and its first quad becomes the end quad.
            KeepCharacters(m_WordStart);
            return false;
        }
    }
    // The word moves to x = 0 and down by one line. Its ascent shift waits until its own line is
    // closed.
    MoveCharacters(m_WordStart, i, -m_WordStartX, advance, true);
    m_Pen.x -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_LineFirst = m_LastVisible = m_WordStart;
    m_WordStartX = 0.0f;
    return true;
}

// Closes a line at a newline or at the end of the text, and returns false if that line is too
// tall. Its record is added before the height check, so a dropped line still leaves one.
bool TextLayout::EndLine(int32_t i)
{
    WriteEmptyQuad(i, m_Pen.x, m_Pen.y);
    m_Advances[i] = 0.0f;
    AlignLine(m_LineFirst, i - 1, i);
    const float ascent =
        m_Font.m_LineSpacing != 0.0f ? Snap(m_CurrentLineHeight / m_Font.m_LineSpacing * m_Font.m_Ascent) : 0.0f;
    MoveCharacters(m_LineFirst, i, 0.0f, ascent, false);
    m_Lines.push_back(UILineInfo{m_LineFirst, TruncateToInt32(m_CurrentLineHeight), m_Pen.y});
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    if (m_Pen.y + Snap(m_CurrentLineHeight) > m_Settings.maxHeight && !m_Settings.keepOverflow)
    {
        // Drops the line from its first character on, as its full height is known only now.
        KeepCharacters(m_LineFirst);
        return false;
    }
    m_Pen.y += Snap(m_CurrentLineHeight) + Snap(m_ExtraLineSpacing);
    m_Pen.x = m_LineWidth = 0.0f;
    m_SpacesSinceGlyph = 0;
    m_CurrentLineHeight = m_DefaultLineHeight;
    m_LineFirst = m_LastVisible = m_WordStart = i + 1;
    return true;
}

// The right edge comes from last, while everything up to lastMoved is shifted, so trailing spaces
// or a newline move along without being measured. By geometry the quad edges count, otherwise the
// pen positions. An empty line stays where it is.
void TextLayout::AlignLine(int32_t first, int32_t last, int32_t lastMoved)
{
    if (last < first)
        return;
    const float right = m_Settings.alignByGeometry ? m_Vertices[4 * last + 1].position.x
                                                   : m_Cursors[last].x + m_Advances[last];
    const float left = m_Settings.alignByGeometry ? m_Vertices[4 * first].position.x : m_Cursors[first].x;
    float offset = 0.0f;
    switch (m_Settings.alignment)
    {
        case 0: offset = -Snap(left); break;
        case 1: offset = -Snap((left + right) / 2.0f); break;
        case 2: offset = -Snap(right); break;
        // Other alignment values leave the line unmoved.
        default: return;
    }
    MoveCharacters(first, lastMoved, offset, 0.0f, true);
}

// The pen has passed the gap after the last line, so that gap is taken off: two lines of 20 with a
// gap of 10 leave the pen at 60 and give a height of 50. Meaningful only after Layout has run.
Rectf TextLayout::GetTextBounds() const
{
    const float height = m_Pen.y - Snap(m_ExtraLineSpacing);
    const float w = Snap(m_WidestLine);
    switch (m_Settings.alignment)
    {
        case 0: return Rectf(0.0f, 0.0f, w, height);
        case 1: return Rectf(-Snap(m_WidestLine / 2.0f), 0.0f, w, height);
        case 2: return Rectf(-w, 0.0f, std::fabs(w), height);
        default: return Rectf(0.0f, 0.0f, 0.0f, height);
    }
}
} // namespace TextRendering
