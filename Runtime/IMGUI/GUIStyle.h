#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"

class Texture;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
}

namespace IMGUI
{
class GUIState;

using ::RectOffset;

inline Rectf RemoveOffset(const RectOffset& o, const Rectf& r)
{
    return Rectf(r.x + static_cast<float>(o.m_Left), r.y + static_cast<float>(o.m_Top),
                 r.width - static_cast<float>(o.m_Left + o.m_Right), r.height - static_cast<float>(o.m_Top + o.m_Bottom));
}

// What a control shows; the texts are borrowed from the caller for the call.
struct GUIContent
{
    const uint16_t* m_Text = nullptr;
    int32_t m_TextLength = 0;
    const uint16_t* m_Tooltip = nullptr;
    int32_t m_TooltipLength = 0;
    int32_t m_Image = 0; // instance ID of a Texture, 0 for none
};

enum ImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

// What a focused text control draws under its text: the cursor and selection (or an
// input-method composition) between two character indices, and the state flags.
struct GUITextSelection
{
    int32_t firstPos = 0;
    int32_t lastPos = 0;
    ColorRGBAf cursorColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf selectionColor{0.5f, 0.5f, 1.0f, 1.0f};
    bool isHover = false;
    bool isActive = false;
    bool on = false;
    bool hasKeyboardFocus = false;
    bool asComposition = false;
};

// How one immediate-mode control looks: its eight state appearances, edge offsets, font
// and text settings, image placement, fixed and stretch sizes (the stored fields), and
// its drawing and measuring. It adds no data to its fields: the script-data serializer
// reaches a wrapper's record as its fields.
class GUIStyle : public GUIStyleFields
{
public:
    // The font drawing and measuring use: the style's own, the default set by scripts, or
    // the built-in one; null when none can be had (texts then count as empty).
    TextRendering::Font* GetCurrentFont() const;
    float GetLineHeight() const;

    // Drawing, on repaint, with the state chosen by the flags.
    void Draw(GUIState& state, const Rectf& position, const GUIContent& content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    void DrawWithControlID(GUIState& state, const Rectf& position, const GUIContent& content, int32_t controlID,
                           bool on) const;

    Vector2f CalcSize(GUIState& state, const GUIContent& content) const;
    // A constraint component of 0 or below means unconstrained.
    Vector2f CalcSizeWithConstraints(GUIState& state, const GUIContent& content, const Vector2f& constraints) const;
    void CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const;
    Vector2f GetCursorPixelPosition(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index) const;
    int32_t GetCursorStringIndex(GUIState& state, const Rectf& rect, const GUIContent& content,
                                 const Vector2f& point) const;
    int32_t GetNumCharactersThatFitWithinWidth(GUIState& state, const GUIContent& content, float width) const;
    // A one-unit-wide cursor of the line height before the character index (GUI enabled only).
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index,
                    const ColorRGBAf& cursorColor) const;
    float CalcHeight(GUIState& state, const GUIContent& content, float width) const;
    // Background, then (with keyboard focus, GUI enabled) the selection or composition and the
    // cursor, then the content over them. Indices are clamped to the text.
    void DrawWithTextSelection(GUIState& state, const Rectf& position, const GUIContent& content,
                               const GUITextSelection& selection) const;

    // The laid-out text of the content in the rectangle; null when there is no text to lay
    // out or no font.
    TextRendering::TextMeshGenerator* GetGenerator(GUIState& state, const Rectf& rect, const GUIContent& content,
                                                   const ColorRGBAf& color) const;

private:
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& chosen) const;
    void DrawContent(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& chosen) const;
    // The clip for cursor, selection and composition; false when nothing of the text shows.
    bool SetSelectionClip(GUIState& state, const Rectf& rect) const;
    void DrawCursorAndSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t cursor,
                                int32_t selectEnd, const ColorRGBAf& cursorColor,
                                const ColorRGBAf& selectionColor) const;
    void DrawCompositionUnderline(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first,
                                  int32_t last, const GUIStyleState& chosen) const;
    const GUIStyleState& ChooseState(const GUIState& state, bool isHover, bool isActive, bool on,
                                     bool hasKeyboardFocus) const;
};
static_assert(sizeof(GUIStyle) == sizeof(GUIStyleFields), "a style is its stored fields");

// The default font scripts set (GUIStyle.SetDefaultFont); 0 for none.
void SetGUIStyleDefaultFont(int32_t fontInstanceID);
int32_t GetGUIStyleDefaultFont();
// Forgets the built-in font looked up on first need.
void ResetGUIStyleBuiltinFont();

// The content's placement in a rectangle by the style's image position and alignment.
struct GUIContentLayout
{
    Rectf imageRect{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf textRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f totalSize{0.0f, 0.0f};
};
GUIContentLayout LayoutGUIContent(const GUIStyle& style, const Rectf& rect, Vector2f imageSize, Vector2f textSize);

// The two controls drawn natively.
void DoLabel(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style);
bool DoButton(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style);
constexpr int32_t kButtonHint = 2001146706;
} // namespace IMGUI
