/*
 * Measures, lays out and draws the background, image and text of GUI controls, and builds the
 * label and the button on top of that. A draw snaps the rectangle to whole pixels, picks one style
 * state by its flags, paints the background and then the content inside the padding. Measuring and
 * drawing both get their text from GetGenerator, which applies the same font, size limit and
 * wrapping rules to each. Colours, the enabled flag and the visible rectangle come from the
 * GUIState passed in, while the clip set through SetGUIClipRect stays in force between calls, so
 * the drawing steps set it again before they rely on it.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

using TextRendering::Font;
using TextRendering::TextMeshGenerator;

namespace IMGUI
{
namespace
{
// Fonts are held as instance IDs and looked up on each use, so no pointer to a font is kept here.
// 0 stands for none.
int32_t gDefaultFont = 0;
int32_t gBuiltinFont = 0;
bool gBuiltinFontFetched = false;

// The share of the free space that goes before the content, indexed by alignment 0 to 8 in three
// rows of three. Alignment 5 has x 1.0 and y 0.5: against the right edge, halfway down.
const float kAlignX[9] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
const float kAlignY[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};

// Halves go up for negative values too: 2.5 becomes 3 and -2.5 becomes -2. Moving a layout by
// whole pixels therefore never changes how it rounds.
float Snap(float v)
{
    return std::floor(v + 0.5f);
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

Texture* ResolveTexture(int32_t instanceID)
{
    return instanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(instanceID)) : nullptr;
}

bool HasBackground(const GUIStyleState& s)
{
    return ResolveTexture(s.m_Background) != nullptr;
}

Vector2f ImageSize(const GUIContent& content)
{
    Texture* image = ResolveTexture(content.m_Image);
    if (image == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()));
}

Vector2f TextSize(TextMeshGenerator* generator)
{
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(generator->GetBounds().width, generator->GetBounds().height);
}

bool Intersect(const Rectf& a, const Rectf& b, Rectf& out)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch do not overlap: spans 0 to 10 and 10 to 20 give x0 = x1 = 10. On
    // false, out keeps its old value.
    if (!(x1 > x0) || !(y1 > y0))
        return false;
    out = Rectf(x0, y0, x1 - x0, y1 - y0);
    return true;
}
} // namespace

void SetGUIStyleDefaultFont(int32_t fontInstanceID)
{
    gDefaultFont = fontInstanceID;
}

int32_t GetGUIStyleDefaultFont()
{
    return gDefaultFont;
}

void ResetGUIStyleBuiltinFont()
{
    gBuiltinFont = 0;
    gBuiltinFontFetched = false;
    gDefaultFont = 0;
}

// The style's own font comes first, then the default set by SetGUIStyleDefaultFont, then the
// built-in one. The result can be null, and the callers that read from the font check for that.
Font* GUIStyle::GetCurrentFont() const
{
    if (Font* font = PPtr<Font>(m_Font))
        return font;
    if (Font* font = PPtr<Font>(gDefaultFont))
        return font;
    if (!gBuiltinFontFetched)
    {
        // Set before the fetch, so a missing built-in font is asked for once and not on every call
        // until ResetGUIStyleBuiltinFont.
        gBuiltinFontFetched = true;
        Font* builtin = TextRendering::GetDefaultFont();
        gBuiltinFont = builtin != nullptr ? builtin->GetInstanceID() : 0;
    }
    Font* font = PPtr<Font>(gBuiltinFont);
    if (font == nullptr)
        LogStringOnce("Couldn't load default font or font material!", kLogFlagsLog);
    return font;
}

float GUIStyle::GetLineHeight() const
{
    Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0f;
    // The font's spacing belongs to the font's own size and is scaled to the style's: spacing 18
    // at font size 16 gives 36 for style size 32. If either size is 0 the spacing is used as it
    // is, which also keeps the division away from zero.
    if (m_FontSize != 0 && font->m_FontSize != 0)
        return font->m_LineSpacing * static_cast<float>(std::min(m_FontSize, 500)) /
               static_cast<float>(font->m_FontSize);
    return font->m_LineSpacing;
}

// Takes the full control rectangle and removes the padding itself, so passing an already reduced
// rectangle would take the padding off twice. Null means there is nothing to lay out; TextSize
// turns that into a zero size. The rectangle matters only with word wrap on.
TextMeshGenerator* GUIStyle::GetGenerator(GUIState& state, const Rectf& rect, const GUIContent& content,
                                          const ColorRGBAf& color) const
{
    if (content.m_Text == nullptr || content.m_TextLength <= 0)
        return nullptr;
    if (m_WordWrap && m_ImagePosition == kImageOnly)
        return nullptr;
    Font* font = GetCurrentFont();
    if (font == nullptr)
        return nullptr;
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        wrapWidth = rect.width - static_cast<float>(m_Padding.m_Left + m_Padding.m_Right);
        const Vector2f image = ImageSize(content);
        // Text beside an image wraps in what the shrunken image leaves over. In a 200 x 40
        // rectangle with padding 10 left and right and 4 above and below, a 64 x 64 image scales
        // by 32 / 64 to 32 wide, and the text wraps at 180 - 32 = 148.
        if (m_ImagePosition == kImageLeft && image.x > 0.0f && image.y > 0.0f)
        {
            const float height = rect.height - static_cast<float>(m_Padding.m_Top + m_Padding.m_Bottom);
            const float scale = std::clamp(std::min(wrapWidth / image.x, height / image.y), 0.0f, 1.0f);
            wrapWidth -= std::floor(scale * image.x + 0.5f);
        }
        // Measuring passes an empty rectangle: no room at all means no wrapping, not a
        // column of single characters.
        wrapWidth = std::max(wrapWidth, 0.0f);
    }
    TextRendering::TextMeshRequest request;
    request.text = content.m_Text;
    request.length = content.m_TextLength;
    request.font = font;
    // Alignments outside 0 to 8 count as 0, as in LayoutGUIContent.
    request.anchor = m_Alignment >= 0 && m_Alignment <= 8 ? m_Alignment : 0;
    request.alignment = 3;
    request.richText = m_RichText;
    request.pixelCorrect = true;
    // The colour is part of the request, so the text has to be asked for with the final tint, as
    // DrawContent does. Callers that only measure can pass another one.
    request.color = ColorRGBA32::FromColorRGBAf(color);
    // Sizes beyond 500 lay out as 500, as the line height counts them.
    request.size = std::min(m_FontSize, 500);
    request.wrapWidth = wrapWidth;
    request.tabSize = 16.0f;
    request.lineSpacing = 1.0f;
    request.scale = state.pixelsPerPoint;
    request.style = m_FontStyle;
    return TextMeshGenerator::Get(request);
}

// Places image and text in r, from which the padding has already been taken. For r = (0, 0, 100,
// 20), image 40 x 40, text 70 x 16, kImageLeft and alignment 4, the scale is min(30 / 40, 20 / 40)
// = 0.5. The image becomes 20 x 20, the total 90 x 20, and x is 5. The image lands at (5, 0) and
// the text at (26, 2).
GUIContentLayout LayoutGUIContent(const GUIStyle& style, const Rectf& r, Vector2f image, Vector2f text)
{
    GUIContentLayout out;
    const int32_t p = style.m_ImagePosition;
    if (image.x > 0.0f && image.y > 0.0f)
    {
        // Images shrink to fit but are never enlarged, and one factor for both axes keeps their
        // proportions. Beside or above text, the image gets only the room the text leaves; if
        // there is none, the scale is 0 and the image vanishes.
        float scale = 1.0f;
        if (p == kImageLeft)
            scale = std::clamp(std::min((r.width - text.x) / image.x, r.height / image.y), 0.0f, 1.0f);
        else if (p == kImageAbove)
            scale = std::clamp(std::min(r.width / image.x, (r.height - text.y) / image.y), 0.0f, 1.0f);
        else if (p == kImageOnly)
            scale = std::min(std::min(r.width / image.x, r.height / image.y), 1.0f);
        image = Vector2f(std::floor(scale * image.x + 0.5f), std::floor(scale * image.y + 0.5f));
    }
    switch (p)
    {
        case kImageLeft: out.totalSize = Vector2f(image.x + text.x, std::max(image.y, text.y)); break;
        case kImageAbove: out.totalSize = Vector2f(std::max(image.x, text.x), image.y + text.y); break;
        case kImageOnly: out.totalSize = image; break;
        case kTextOnly: out.totalSize = text; break;
        default: out.totalSize = Vector2f(0.0f, 0.0f); break;
    }
    const bool aligned = style.m_Alignment >= 0 && style.m_Alignment <= 8;
    const float fx = aligned ? kAlignX[style.m_Alignment] : 0.0f;
    const float fy = aligned ? kAlignY[style.m_Alignment] : 0.0f;
    // Content larger than r makes the free space negative: 120 wide in 100 with factor 0.5 starts
    // 10 pixels before r and sticks out on both sides.
    const float x = Snap(style.m_ContentOffset.x + r.x + fx * (r.width - out.totalSize.x));
    const float y = Snap(style.m_ContentOffset.y + r.y + fy * (r.height - out.totalSize.y));
    const Vector2f total = out.totalSize;
    // A part without positive width becomes an all-zero rectangle, so DrawContent can test the
    // width against 0 to skip it.
    auto keep = [](const Rectf& rect) { return rect.width > 0.0f ? rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f); };
    switch (p)
    {
        case kImageLeft:
            out.imageRect = keep(Rectf(x, y + (total.y - image.y) / 2.0f, image.x, image.y));
            // The one-pixel gap after an image is not counted in totalSize.
            out.textRect =
                keep(Rectf(image.x > 0.0f ? x + image.x + 1.0f : x, y + (total.y - text.y) / 2.0f, text.x, text.y));
            break;
        case kImageAbove:
            out.imageRect = keep(Rectf(Snap(x + (total.x - image.x) / 2.0f), y, image.x, image.y));
            out.textRect = keep(Rectf(Snap(x + (total.x - text.x) / 2.0f), y + image.y, text.x, text.y));
            break;
        case kImageOnly: out.imageRect = keep(Rectf(Snap(x + (total.x - image.x) / 2.0f), y, image.x, image.y)); break;
        case kTextOnly: out.textRect = keep(Rectf(x, y, text.x, text.y)); break;
        default: break;
    }
    return out;
}

// Later tests override earlier ones, so active beats focused and focused beats hover, but a state
// only competes if it has a background. A hover state that sets nothing but a text colour is
// therefore never chosen. The last resort is m_Normal, with or without a background.
const GUIStyleState& GUIStyle::ChooseState(const GUIState& state, bool isHover, bool isActive, bool on,
                                           bool hasKeyboardFocus) const
{
    const GUIStyleState* hover = on ? &m_OnHover : &m_Hover;
    const GUIStyleState* focused = on ? &m_OnFocused : &m_Focused;
    const GUIStyleState* active = on ? &m_OnActive : &m_Active;
    const GUIStyleState* normal = on ? &m_OnNormal : &m_Normal;
    const GUIStyleState* candidate = nullptr;
    if (isHover && HasBackground(*hover))
        candidate = hover;
    if (hasKeyboardFocus)
    {
        // Focus without a background of its own borrows the hover look, even when the pointer is
        // elsewhere.
        if (HasBackground(*focused))
            candidate = focused;
        else if (HasBackground(*hover))
            candidate = hover;
    }
    if (isHover && isActive && HasBackground(*active))
        candidate = active;
    // Disabled controls drop hover, focus and active alike.
    if (state.enabled == 0)
        candidate = normal;
    // A control that is on tries its own normal state before falling back to m_Normal, which
    // belongs to the off look.
    if (on && (candidate == nullptr || !HasBackground(*candidate)))
        candidate = normal;
    if (candidate != nullptr && HasBackground(*candidate))
        return *candidate;
    return m_Normal;
}

void GUIStyle::Draw(GUIState& state, const Rectf& position, const GUIContent& content, bool isHover, bool isActive,
                    bool on, bool hasKeyboardFocus) const
{
    // A fixed size other than 0 replaces the one the caller gives.
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : position.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : position.height;
    // The edges are snapped, not the size, so controls that share an edge still meet on the same
    // pixel. With x 10.4 and width 20.3 the edges are 10 and 31, giving a width of 21.
    const float left = Snap(position.x);
    const float top = Snap(position.y);
    const float right = Snap(position.x + width);
    const float bottom = Snap(position.y + height);
    const Rectf rect(left, top, right - left, bottom - top);
    const Rectf& visible = state.clip.GetVisibleRect();
    // Only rows above or below the visible part are skipped; overlap to the left or right is left
    // to the clip.
    if (visible.y > bottom || top > visible.y + visible.height)
        return;
    // With hover switched off the active look goes too, since ChooseState asks for both.
    const bool hover = isHover && state.shared->allowHover != 0;
    const GUIStyleState& chosen = ChooseState(state, hover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, rect, chosen);
    DrawContent(state, rect, content, chosen);
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& chosen) const
{
    SetGUIClipRect(state.clip.GetVisibleRect());
    if (Texture* background = ResolveTexture(chosen.m_Background))
    {
        ColorRGBAf tint = Multiply(state.color, state.backgroundColor);
        // Disabled controls are drawn at half opacity, here and in DrawContent.
        if (state.enabled == 0)
            tint.a *= 0.5f;
        // Overflow lets the background reach beyond the control without changing its layout: x 10
        // and width 50 with overflow 2 left and 3 right are drawn from x 8 with width 55.
        const Rectf grown(rect.x - static_cast<float>(m_Overflow.m_Left), rect.y - static_cast<float>(m_Overflow.m_Top),
                          rect.width + static_cast<float>(m_Overflow.m_Left + m_Overflow.m_Right),
                          rect.height + static_cast<float>(m_Overflow.m_Top + m_Overflow.m_Bottom));
        DrawGUIClippedTexture(grown, background, m_Border.m_Left, m_Border.m_Right, m_Border.m_Top, m_Border.m_Bottom,
                              tint);
    }
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& rect, const GUIContent& content,
                           const GUIStyleState& chosen) const
{
    const Rectf& visible = state.clip.GetVisibleRect();
    const bool disabled = state.enabled == 0;
    ColorRGBAf contentTint = Multiply(state.color, state.contentColor);
    // Text takes the colour of the chosen state on top of the tint, while the image gets the tint
    // alone.
    ColorRGBAf textColor = Multiply(chosen.m_TextColor, contentTint);
    if (disabled)
    {
        contentTint.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    const Rectf contentRect = RemoveOffset(m_Padding, rect);
    TextMeshGenerator* generator = nullptr;
    // Given the unpadded rectangle because GetGenerator takes off the padding itself.
    if (m_ImagePosition != kImageOnly)
        generator = GetGenerator(state, rect, content, textColor);
    const Vector2f textSize = TextSize(generator);
    Texture* image = m_ImagePosition != kTextOnly ? ResolveTexture(content.m_Image) : nullptr;
    const Vector2f imageSize = image != nullptr ? ImageSize(content) : Vector2f(0.0f, 0.0f);
    const GUIContentLayout layout = LayoutGUIContent(*this, contentRect, imageSize, textSize);

    bool clipped = false;
    Rectf clipRect = visible;
    // The narrower clip is used only when the content is larger than its area; content that fits
    // is confined just to the visible rectangle.
    if (m_TextClipping != 0 &&
        (layout.totalSize.x > contentRect.width || layout.totalSize.y > contentRect.height))
    {
        const Rectf moved(contentRect.x + m_ContentOffset.x + m_ClipOffset.x,
                          contentRect.y + m_ContentOffset.y + m_ClipOffset.y, contentRect.width, contentRect.height);
        // The text area lies wholly outside the visible part, so neither text nor image is drawn.
        if (!Intersect(moved, visible, clipRect))
            return;
        clipped = true;
    }
    // Set in every case, because DrawCursorAndSelection may have left its own clip behind.
    SetGUIClipRect(clipRect);
    if (generator != nullptr && layout.textRect.width != 0.0f)
    {
        const Vector2f origin = TextMeshGenerator::GetRectOffset(*generator, layout.textRect);
        DrawGUIText(*generator, GetCurrentFont(), origin.x, origin.y, textColor);
    }
    if (image != nullptr && layout.imageRect.width != 0.0f)
        DrawGUIClippedTexture(layout.imageRect, image, 0, 0, 0, 0, contentTint);
    // Later drawing must not stay confined to this control's text area.
    if (clipped)
        SetGUIClipRect(visible);
}

void GUIStyle::DrawWithControlID(GUIState& state, const Rectf& position, const GUIContent& content, int32_t controlID,
                                 bool on) const
{
    const Vector2f mouse = state.GetEvent().mousePosition;
    // The right and bottom edges are outside: x 10 with width 20 covers 10 up to but not including
    // 30, so adjoining controls do not both claim the pointer.
    const bool mouseIn = mouse.x >= position.x && mouse.x < position.x + position.width && mouse.y >= position.y &&
                         mouse.y < position.y + position.height;
    bool hover = false;
    if (mouseIn && state.clip.IsMouseInside())
    {
        // Recorded even when another control is hot and this one shows no hover.
        state.mouseUsed = 1;
        hover = state.shared->hotControl == 0 || state.shared->hotControl == controlID;
    }
    // Dragging off a pressed control drops its active look, and coming back restores it, since
    // hotControl stays the same meanwhile.
    const bool isActive = state.shared->hotControl == controlID && mouseIn && state.enabled != 0;
    const bool hasFocus = state.keyboardControl == controlID && state.enabled != 0 && state.keyboardFocusActive != 0;
    Draw(state, position, content, hover, isActive, on, hasFocus);
}

Vector2f GUIStyle::CalcSize(GUIState& state, const GUIContent& content) const
{
    return CalcSizeWithConstraints(state, content, Vector2f(0.0f, 0.0f));
}

Vector2f GUIStyle::CalcSizeWithConstraints(GUIState& state, const GUIContent& content,
                                           const Vector2f& constraints) const
{
    // With both sizes fixed the content has no say, so no text is laid out.
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    // The empty rectangle leaves a wrap width of 0, so text is measured unwrapped here. CalcHeight
    // is the one that measures wrapped text.
    if (m_ImagePosition != kImageOnly)
        text = TextSize(GetGenerator(state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content, m_Normal.m_TextColor));
    Vector2f image(0.0f, 0.0f);
    if (m_ImagePosition != kTextOnly)
        image = ImageSize(content);
    const float maxWidth = constraints.x;
    const float maxHeight = constraints.y;
    // A limit of 0 or less means none. Limits apply to the content before padding is added and
    // shrink only the image, never the text.
    const bool widthLimit = maxWidth > 0.0f;
    const bool heightLimit = maxHeight > 0.0f;
    Vector2f size(0.0f, 0.0f);
    switch (m_ImagePosition)
    {
        case kImageLeft:
            // Without an image there is nothing to shrink, and the divisions by its width are
            // avoided.
            if (image.x > 0.0f)
            {
                auto byHeight = [&] { image.x *= maxHeight / image.y; image.y = maxHeight; };
                auto byWidth = [&]
                {
                    // The image gets the width the text leaves: limit 80, text 40 and image 64 x
                    // 32 give 40 x 20. The height is scaled first because the ratio needs the old
                    // width.
                    const float w = maxWidth - text.x;
                    image.y *= w / image.x;
                    image.x = w;
                };
                const bool tooHigh = heightLimit && maxHeight < image.y;
                const bool tooWide = widthLimit && maxWidth < text.x + image.x;
                // If both limits are exceeded, the smaller ratio decides. For a 64 x 64 image with
                // limits 80 x 32 and text 40 wide, 0.5 is less than 1.25, so the image becomes 32
                // x 32.
                if (tooHigh && tooWide)
                    (maxHeight / image.y < maxWidth / image.x) ? byHeight() : byWidth();
                else if (tooHigh)
                    byHeight();
                else if (tooWide)
                    byWidth();
            }
            size = Vector2f(text.x + image.x, std::max(text.y, image.y));
            break;
        case kImageAbove:
            if (image.y > 0.0f)
            {
                auto byHeight = [&]
                {
                    const float h = maxHeight - text.y;
                    image.x *= h / image.y;
                    image.y = h;
                };
                auto byWidth = [&] { image.y *= maxWidth / image.x; image.x = maxWidth; };
                const bool tooHigh = heightLimit && maxHeight < text.y + image.y;
                const bool tooWide = widthLimit && maxWidth < image.x;
                if (tooHigh && tooWide)
                    (maxHeight / image.y < maxWidth / image.x) ? byHeight() : byWidth();
                else if (tooHigh)
                    byHeight();
                else if (tooWide)
                    byWidth();
            }
            size = Vector2f(std::max(text.x, image.x), text.y + image.y);
            break;
        case kImageOnly: size = image; break;
        case kTextOnly: size = text; break;
        default: break;
    }
    const bool hasText = content.m_Text != nullptr && content.m_TextLength > 0;
    // Empty content still takes one line, so an empty text field does not collapse to its padding.
    if (m_ImagePosition != kImageOnly && content.m_Image == 0 && !hasText)
        size.y = GetLineHeight();
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : size.x + static_cast<float>(m_Padding.m_Left + m_Padding.m_Right),
                    m_FixedHeight != 0.0f ? m_FixedHeight
                                          : size.y + static_cast<float>(m_Padding.m_Top + m_Padding.m_Bottom));
}

// The width includes the padding, which GetGenerator removes before wrapping: 200 with padding 8
// on both sides wraps at 184. The image counts with its full height here, not scaled down to the
// width.
float GUIStyle::CalcHeight(GUIState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    const float ih = ImageSize(content).y;
    // The height of 1000 only enters the scaling of an image beside the text, where it leaves
    // ample room so that the width normally sets the limit.
    const float th = TextSize(GetGenerator(state, Rectf(0.0f, 0.0f, width, 1000.0f), content, m_Normal.m_TextColor)).y;
    float h = 0.0f;
    switch (m_ImagePosition)
    {
        case kImageLeft: h = std::max(ih, th); break;
        case kImageAbove: h = ih + th; break;
        case kImageOnly: h = ih; break;
        case kTextOnly: h = th; break;
        default: break;
    }
    return h + static_cast<float>(m_Padding.m_Top + m_Padding.m_Bottom);
}

void GUIStyle::CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    float w = 0.0f;
    if (m_ImagePosition != kImageOnly)
    {
        // Laid out without wrapping: the widest the text can be.
        GUIStyle unwrapped(*this);
        // Changed on a copy, as this style must keep its own wrapping.
        unwrapped.m_WordWrap = false;
        w = TextSize(unwrapped.GetGenerator(state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content,
                                            ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f))).x;
    }
    maxWidth = w;
    // Text that wraps may be squeezed to 32, or to its full width if that is less. Unwrapped text
    // 200 wide gives 32 to 200; with an image 16 wide on the left and padding 4 on both sides,
    // this ends as 56 to 224.
    minWidth = m_WordWrap ? std::min(w, 32.0f) : w;
    const float iw = ImageSize(content).x;
    if (iw > 0.0f)
    {
        switch (m_ImagePosition)
        {
            // The image replaces the text widths here instead of adding to them.
            case kImageOnly: minWidth = maxWidth = iw; break;
            case kImageAbove:
                minWidth = std::max(minWidth, iw);
                maxWidth = std::max(maxWidth, iw);
                break;
            case kImageLeft:
                minWidth += iw;
                maxWidth += iw;
                break;
            default: break;
        }
    }
    const float padding = static_cast<float>(m_Padding.m_Left + m_Padding.m_Right);
    minWidth += padding;
    maxWidth += padding;
}

Vector2f GUIStyle::GetCursorPixelPosition(GUIState& state, const Rectf& rect, const GUIContent& content,
                                          int32_t index) const
{
    TextMeshGenerator* generator = GetGenerator(state, rect, content, m_Normal.m_TextColor);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    // The generator was laid out from the full rectangle, but positions count from inside the
    // padding. The result includes m_ClipOffset, which the drawing methods take off again.
    // GetCursorStringIndex subtracts both offsets from its point, so the two methods mirror each
    // other.
    const Vector2f p = TextMeshGenerator::GetCursorPosition(*generator, RemoveOffset(m_Padding, rect), index);
    return p + m_ContentOffset + m_ClipOffset;
}

int32_t GUIStyle::GetCursorStringIndex(GUIState& state, const Rectf& rect, const GUIContent& content,
                                       const Vector2f& point) const
{
    TextMeshGenerator* generator = GetGenerator(state, rect, content, m_Normal.m_TextColor);
    if (generator == nullptr)
        return 0;
    return TextMeshGenerator::GetCursorIndexAtPosition(*generator, RemoveOffset(m_Padding, rect),
                                                       point - (m_ContentOffset + m_ClipOffset));
}

int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(GUIState& state, const GUIContent& content, float width) const
{
    GUIStyle unwrapped(*this);
    // Without wrapping and aligned to the left, the cursor distances from the first one measure
    // the text itself and not its placement.
    unwrapped.m_WordWrap = false;
    unwrapped.m_Alignment = 0;
    TextMeshGenerator* generator =
        unwrapped.GetGenerator(state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    if (generator == nullptr)
        return 0;
    const float room = width - static_cast<float>(m_Padding.m_Left + m_Padding.m_Right);
    const std::vector<Vector2f>& cursors = generator->GetCursorPositions();
    if (cursors.empty())
        return 0;
    // The cursor after a character marks where it ends.
    int32_t count = 0;
    for (size_t i = 1; i < cursors.size(); ++i)
    {
        // Stops at the first character that ends beyond the room. With cursors at 0, 8, 16, 24,
        // width 28 and padding 4 on both sides, the room is 20 and the count is 2.
        if (cursors[i].x - cursors[0].x > room)
            break;
        count = static_cast<int32_t>(i);
    }
    // Capped so that the count can serve as an index into the caller's text.
    return std::min(count, content.m_TextLength);
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                          const ColorRGBAf& cursorColor) const
{
    if (state.enabled == 0)
        return;
    SetGUIClipRect(state.clip.GetVisibleRect());
    // Without m_ClipOffset only m_ContentOffset remains, the same shift LayoutGUIContent gives the
    // text, so the cursor lines up with it.
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index) - m_ClipOffset;
    DrawGUIClippedTexture(Rectf(p.x, p.y, 1.0f, GetLineHeight()), GetWhiteTexture(), 0, 0, 0, 0,
                          Multiply(cursorColor, state.color));
}

// Leaves the clip in place for the caller's drawing. False means no part of the text area is
// visible, and the callers then draw nothing. Without text clipping the visible rectangle alone
// applies.
bool GUIStyle::SetSelectionClip(GUIState& state, const Rectf& rect) const
{
    const Rectf& visible = state.clip.GetVisibleRect();
    SetGUIClipRect(visible);
    if (m_TextClipping == 0)
        return true;
    Rectf inside;
    if (!Intersect(RemoveOffset(m_Padding, rect), visible, inside))
        return false;
    inside.x += m_ContentOffset.x + m_ClipOffset.x;
    inside.y += m_ContentOffset.y + m_ClipOffset.y;
    SetGUIClipRect(inside);
    return true;
}

void GUIStyle::DrawCursorAndSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t cursor,
                                      int32_t selectEnd, const ColorRGBAf& cursorColor,
                                      const ColorRGBAf& selectionColor) const
{
    if (state.enabled == 0 || !SetSelectionClip(state, rect))
        return;
    const float lineHeight = GetLineHeight();
    Texture* white = GetWhiteTexture();
    // Equal ends mean no selection, only a cursor one pixel wide.
    if (cursor == selectEnd)
    {
        Vector2f p = GetCursorPixelPosition(state, rect, content, cursor) - m_ClipOffset;
        // At the end of text that fills the control, the cursor would fall just outside: with x 10
        // and width 100, a cursor at 110 is drawn at 109.
        if (cursor == content.m_TextLength && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawGUIClippedTexture(Rectf(p.x, p.y, 1.0f, lineHeight), white, 0, 0, 0, 0, Multiply(cursorColor, state.color));
        return;
    }
    const ColorRGBAf tint = Multiply(selectionColor, state.color);
    // Ordered by index, so selecting backwards draws the same as selecting forwards.
    const Vector2f p1 =
        GetCursorPixelPosition(state, rect, content, std::min(cursor, selectEnd)) - m_ClipOffset;
    const Vector2f p2 =
        GetCursorPixelPosition(state, rect, content, std::max(cursor, selectEnd)) - m_ClipOffset;
    if (p1.y == p2.y)
    {
        DrawGUIClippedTexture(Rectf(p1.x, p1.y, p2.x - p1.x + 1.0f, lineHeight), white, 0, 0, 0, 0, tint);
        return;
    }
    const Rectf inside = RemoveOffset(m_Padding, rect);
    const float left = inside.x;
    const float right = inside.x + inside.width;
    // A selection over several lines takes up to three rectangles: the first line from its start
    // to the right edge, a full-width block, and the last line up to its end. With line height 20
    // and ends at y 0 and 60, the block runs from 20 to 60; on adjoining lines its height is 0.
    DrawGUIClippedTexture(Rectf(p1.x, p1.y, right - p1.x, lineHeight), white, 0, 0, 0, 0, tint);
    DrawGUIClippedTexture(Rectf(left, p1.y + lineHeight, inside.width, p2.y - p1.y - lineHeight), white, 0, 0, 0, 0,
                          tint);
    // A selection ending at the left edge covers nothing on its last line.
    if (p2.x != left)
        DrawGUIClippedTexture(Rectf(left, p2.y, p2.x - left + 1.0f, lineHeight), white, 0, 0, 0, 0, tint);
}

void GUIStyle::DrawCompositionUnderline(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first,
                                        int32_t last, const GUIStyleState& chosen) const
{
    if (state.enabled == 0 || !SetSelectionClip(state, rect))
        return;
    const float lineHeight = GetLineHeight();
    const ColorRGBAf tint = Multiply(Multiply(chosen.m_TextColor, state.color), state.contentColor);
    // The underline is 3 percent of the line height but at least one pixel, and its lower edge
    // sits at 95 percent. Line height 100 gives thickness 3 at offset 92; line height 20 gives 1
    // at 18.
    const float thickness = std::max(1.0f, 0.03f * lineHeight);
    const float below = 0.95f * lineHeight - thickness;
    const Vector2f p1 = GetCursorPixelPosition(state, rect, content, std::min(first, last)) - m_ClipOffset;
    const Vector2f p2 = GetCursorPixelPosition(state, rect, content, std::max(first, last)) - m_ClipOffset;
    const Rectf inside = RemoveOffset(m_Padding, rect);
    const float right = inside.x + inside.width;
    // A line height of 0 (no font) still advances, and there are never more lines than
    // characters, so the walk always ends.
    const float step = std::max(1.0f, std::ceil(lineHeight));
    Texture* white = GetWhiteTexture();
    float x = p1.x;
    float y = p1.y;
    // Underlines full lines until the one holding the end. From y 0 to y 40 with step 20, the loop
    // draws at 0 and 20, and the call after it draws the last piece at 40. The 0.01 keeps a tiny
    // rounding difference from adding a line.
    for (int32_t lines = 0; y < p2.y - 0.01f && lines <= content.m_TextLength; ++lines)
    {
        DrawGUIClippedTexture(Rectf(x, y + below, right - x + 1.0f, thickness), white, 0, 0, 0, 0, tint);
        // Only the first line starts at the composition; the following ones start at the left edge
        // of the text area.
        x = inside.x;
        y += step;
    }
    DrawGUIClippedTexture(Rectf(x, y + below, p2.x - x + 1.0f, thickness), white, 0, 0, 0, 0, tint);
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& position, const GUIContent& content,
                                     const GUITextSelection& selection) const
{
    // Snapped component by component; a selection is never culled.
    const Rectf rect(Snap(position.x), Snap(position.y), Snap(m_FixedWidth != 0.0f ? m_FixedWidth : position.width),
                     Snap(m_FixedHeight != 0.0f ? m_FixedHeight : position.height));
    // The flags are used as given; allowHover is not consulted on this path.
    const GUIStyleState& chosen =
        ChooseState(state, selection.isHover, selection.isActive, selection.on, selection.hasKeyboardFocus);
    DrawBackground(state, rect, chosen);
    if (selection.hasKeyboardFocus)
    {
        // std::clamp needs an upper bound no lower than 0, so a negative length counts as empty.
        // Positions beyond the text move to its end: 9 in a text of 5 becomes 5.
        const int32_t length = content.m_TextLength > 0 ? content.m_TextLength : 0;
        const int32_t first = std::clamp(selection.firstPos, 0, length);
        const int32_t last = std::clamp(selection.lastPos, 0, length);
        if (selection.asComposition)
        {
            DrawCompositionUnderline(state, rect, content, first, last, chosen);
            // Passing the same position twice draws only the cursor, as the underline already
            // marks the range.
            DrawCursorAndSelection(state, rect, content, last, last, selection.cursorColor, selection.selectionColor);
        }
        else
            DrawCursorAndSelection(state, rect, content, first, last, selection.cursorColor, selection.selectionColor);
    }
    // Drawn last so that the text lies on top of the selection. This also replaces the clip the
    // selection set.
    DrawContent(state, rect, content, chosen);
}

// Takes no control ID, so adding or removing a label does not disturb the ID sequence of a script.
void DoLabel(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style)
{
    if (state.GetEvent().type == InputEvent::kRepaint)
        style.Draw(state, position, content, false, false, false, false);
}

bool DoButton(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style)
{
    // Asked for on every event, not just those handled below, so that the ID list is walked in the
    // same order each time. Focus type 0 is not focusable for the ID walk, which keeps the button
    // out of Tab order.
    const int32_t id = state.GetControlID(kButtonHint, 0, position);
    InputEvent& event = state.GetEvent();
    const bool inside = position.Contains(event.mousePosition.x, event.mousePosition.y);
    bool clicked = false;
    switch (state.GetEventTypeForControl(id))
    {
        case InputEvent::kMouseDown:
            if (inside)
            {
                // The press claims the pointer, and the click is decided on release. Since event
                // refers to the current record, marking it used shows controls called later that
                // it is taken.
                state.shared->hotControl = id;
                event.type = InputEvent::kUsed;
            }
            break;
        case InputEvent::kMouseUp:
            if (state.shared->hotControl == id)
            {
                // Released wherever the pointer is, or the button would stay hot; only a release
                // inside counts as a click.
                state.shared->hotControl = 0;
                event.type = InputEvent::kUsed;
                clicked = inside;
            }
            break;
        case InputEvent::kMouseDrag:
            if (state.shared->hotControl == id)
                event.type = InputEvent::kUsed;
            break;
        case InputEvent::kKeyDown:
            // Character 32 is the space, which clicks the button holding keyboard focus at once,
            // without a release.
            if (event.character == 32 && state.keyboardControl == id)
            {
                event.type = InputEvent::kUsed;
                clicked = true;
            }
            break;
        case InputEvent::kRepaint: style.DrawWithControlID(state, position, content, id, false); break;
        default: break;
    }
    // Only ever set here; BeginScriptGUI clears it at the start of the next pass.
    if (clicked)
        state.changed = 1;
    return clicked;
}
} // namespace IMGUI
