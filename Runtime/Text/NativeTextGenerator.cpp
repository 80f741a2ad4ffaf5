/*
 * Turns a text and its generation settings into vertices, characters and lines in the caller's
 * space. Populate scales the sizes and extents, lays the text out (again and again when best fit
 * searches for a size), then moves the last layout's results by one offset and flips them from y
 * down to y up. The three result arrays belong to the generator and are overwritten by each call,
 * so references taken from its getters show the newest result.
 */
#include "Runtime/Text/NativeTextGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace
{
// Floors the product, so 13 at scale 1.25 (16.25) asks for 16. Only the upper end is limited here;
// a negative product stays negative.
int32_t ScaledSize(float value, float scale)
{
    // A scale that is no number gives size 0 (the font's own).
    return std::min(TruncateToInt32(std::floor(value * scale)), Font::kMaxRequestSize);
}

UIVertex DefaultVertex()
{
    UIVertex v;
    v.position = Vector3f(0.0f, 0.0f, 0.0f);
    v.normal = Vector3f(0.0f, 0.0f, -1.0f);
    v.color = ColorRGBA32(255, 255, 255, 255);
    v.texCoord0 = Vector2f(0.0f, 0.0f);
    v.texCoord1 = Vector2f(0.0f, 0.0f);
    v.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    return v;
}
} // namespace

// Anchors count row by row from the upper left, so 5 is column 2, row 1. Columns share out the
// full width because the layout aligns each line itself, while rows share out only the spare
// height. An anchor outside 0..8 adds nothing, leaving the pivot part alone. With height 50, spare
// 30, anchor 4 and pivotY 0.5, y is 15 - 25 = -10, still y down.
Vector3f GetAnchorPivotOffset(float width, float height, int32_t anchor, float pivotX, float pivotY, bool rounding,
                              float spare)
{
    float x = 0.0f;
    float y = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        const int32_t column = anchor % 3;
        const int32_t row = anchor / 3;
        x = column == 0 ? 0.0f : column == 1 ? width / 2.0f : width;
        y = row == 0 ? 0.0f : row == 1 ? spare / 2.0f : spare;
    }
    // Only the anchor part is rounded; the pivot part below may still leave a fraction.
    if (rounding)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    x -= pivotX * width;
    y -= (1.0f - pivotY) * height;
    return Vector3f(x, y, 0.0f);
}

bool NativeTextGenerator::Populate(const uint16_t* text, int32_t length, const TextGenerationSettings& s)
{
    // Cleared first, so the count getters read 0 unless this call reaches its end.
    m_Valid = false;
    if (s.font == nullptr)
    {
        // Nothing laid out: the results agree with the counts, which read 0.
        m_Vertices.clear();
        m_Characters.clear();
        m_Lines.clear();
        m_VertexCount = 0;
        return false;
    }
    if (text == nullptr)
        length = 0;
    length = std::max(length, 0);
    const int32_t alignment = s.anchor >= 0 && s.anchor <= 8 ? s.anchor % 3 : 0;
    const float scale = s.scaleFactor;
    const float ew = s.width * scale + 0.0001f;
    const float eh = s.height * scale + 0.0001f;
    const float wrapWidth = s.horizontalOverflow == 1 ? std::numeric_limits<float>::max() : ew;
    const float maxHeight = s.verticalOverflow == 1 ? std::numeric_limits<float>::max() : eh;

    const int32_t size = ScaledSize(static_cast<float>(s.fontSize), scale);
    const int32_t minSize = ScaledSize(static_cast<float>(s.minSize), scale);
    const int32_t maxSize = ScaledSize(static_cast<float>(std::max(s.minSize, s.maxSize)), scale);
    // With no limit on either axis every size would fit, so there is nothing to search for.
    const bool bestFit = s.bestFit && !(s.verticalOverflow == 1 && s.horizontalOverflow == 1);
    int32_t base = size;
    // std::clamp requires ordered bounds, and a negative scale turns minSize and maxSize round;
    // the inner max keeps the call defined.
    if (bestFit)
        base = std::clamp(base, minSize, std::max(minSize, maxSize));
    int32_t e = base;
    int32_t lo = minSize;
    int32_t hi = maxSize;

    // A text longer than a mesh holds is cut by the layout: no larger buffer is needed.
    const int32_t characters = std::min(length, kMaxLayoutCharacters);
    std::unique_ptr<TextLayout> layout;
    for (;;)
    {
        // Refilled on each pass because the layout writes into this buffer, and a failed try must
        // not leave its vertices to the next one. The layout keeps working on this memory, so the
        // array must not be resized before its results are read.
        m_Vertices.assign(static_cast<size_t>(characters) * 4 + 4, DefaultVertex());
        TextLayoutSettings settings;
        settings.font = s.font;
        settings.color = s.color;
        settings.size = base;
        settings.wrapWidth = wrapWidth;
        settings.maxHeight = maxHeight;
        settings.richText = s.richText;
        settings.style = s.fontStyle;
        settings.sizeTagScale = scale;
        settings.lineSpacing = s.lineSpacing;
        settings.pixelGrid = 1.0f;
        // The font is always asked for base; the size being tried enters only as this ratio. The
        // test avoids a division by zero.
        settings.sizeRatio = base != 0 ? static_cast<float>(e) / static_cast<float>(base) : 1.0f;
        settings.alignment = alignment;
        settings.tabSize = 4;
        settings.pixelSnapping = true;
        settings.keepOverflow = s.keepOverflowingLines;
        settings.alignByGeometry = s.alignByGeometry;
        layout = std::make_unique<TextLayout>(text, length, settings, m_Vertices.data(),
                                              static_cast<int32_t>(m_Vertices.size()));
        const bool fits = layout->Prepare() && layout->Layout();
        // Binary search for the largest size that fits. With sizes 10..14 and base 12: 12 fits, so
        // lo is 12 and e is 13; 13 fails, so hi is 12 and e is 12; one more pass lays out at 12
        // and leaves the loop. If even the smallest size fails, hi drops below lo and that size is
        // laid out.
        if (bestFit && lo < hi)
        {
            if (fits)
                lo = e;
            else
                hi = e - 1;
            // Rounds up: with lo 12 and hi 13, rounding down would try 12 for ever.
            e = lo + (hi - lo + 1) / 2;
            continue;
        }
        break;
    }
    m_LaidOutSize = layout->GetLayoutSize();

    int32_t anchor = s.anchor;
    // When not even one line fits the height, middle and lower anchors become the upper one of
    // their column (7 becomes 1), so the text starts at the top edge.
    if (maxHeight < layout->GetCurrentLineHeight() && anchor >= 3 && anchor <= 8)
        anchor %= 3;
    const Rectf bounds = layout->GetTextBounds();
    m_ExtentsWidth = s.fitExtentsToText && s.horizontalOverflow == 1 ? bounds.width : ew;
    m_ExtentsHeight = s.fitExtentsToText && s.verticalOverflow == 1 ? bounds.height : eh;
    const Vector3f o = GetAnchorPivotOffset(m_ExtentsWidth, m_ExtentsHeight, anchor, s.pivotX, s.pivotY, true,
                                            m_ExtentsHeight - bounds.height);

    m_VertexCount = std::min(layout->GetVertexCount(), static_cast<int32_t>(m_Vertices.size()));
    m_Vertices.resize(static_cast<size_t>(m_VertexCount));
    for (UIVertex& v : m_Vertices)
    {
        v.position.x += o.x;
        v.position.z += o.z;
        // The offset is in the layout's y-down space and must be added before the sign changes.
        v.position.y = -(v.position.y + o.y);
    }
    // Limits the loop to the cursor positions present; the advances are read with the same index.
    const int32_t kept = std::min(layout->GetKeptCharacterCount(),
                                  static_cast<int32_t>(layout->GetCursorPositions().size()));
    m_Characters.resize(static_cast<size_t>(std::max(kept, 0)));
    for (int32_t i = 0; i < kept; ++i)
    {
        const Vector2f c = layout->GetCursorPositions()[i];
        m_Characters[i].cursorPosition = Vector2f(c.x + o.x, -(c.y + o.y));
        m_Characters[i].advanceWidth = layout->GetAdvances()[i];
    }
    m_Lines = layout->GetLines();
    for (UILineInfo& line : m_Lines)
        line.lineTop = -(line.lineTop + o.y);
    m_Valid = true;
    return true;
}
} // namespace TextRendering
