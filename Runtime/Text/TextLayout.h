#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Text/RichTextTags.h"

namespace TextRendering
{
class Font;

// The records every text caller shares; the managed value types of the same names have
// exactly these layouts.
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f texCoord0;
    Vector2f texCoord1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is 60 bytes");

struct UICharInfo
{
    Vector2f cursorPosition;
    float advanceWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is 12 bytes");

struct UILineInfo
{
    int32_t firstCharIndex;
    int32_t lineHeight;
    float lineTop;
};
static_assert(sizeof(UILineInfo) == 12, "UILineInfo is 12 bytes");

// A text mesh holds at most 65000 vertices: one quad per character and the end quad.
constexpr int32_t kMaxLayoutCharacters = (65000 - 4) / 4;
constexpr int32_t kMaxLayoutMaterials = 8;

// A float from scripts or stored data as an int32, truncated towards zero: out-of-range
// values saturate and a value that is no number gives 0.
int32_t TruncateToInt32(float value);

// UTF-16: a character outside the first plane is a high surrogate followed by a low one. A
// surrogate without its partner stands for itself (and draws as a missing glyph).
bool IsHighSurrogate(uint32_t unit);
bool IsLowSurrogate(uint32_t unit);
uint32_t CodePointOfSurrogates(uint32_t high, uint32_t low);

struct TextLayoutSettings
{
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;         // 0: the font's own size
    float wrapWidth = 0.0f;   // 0 or less: no wrapping
    float maxHeight = 0.0f;
    bool richText = true;
    int32_t style = 0;
    float sizeTagScale = 1.0f;
    float lineSpacing = 1.0f;
    float pixelGrid = 1.0f;
    float sizeRatio = 1.0f;
    int32_t alignment = 0;    // 0 left, 1 centre, 2 right, others unaligned
    int32_t tabSize = 4;
    bool pixelSnapping = true;
    bool keepOverflow = false;
    bool alignByGeometry = false;
};

// One layout run of a UTF-16 text into quads (four vertices per code unit, then the end
// quad), cursor positions, advances, line records and per-material triangle lists. A pair of
// surrogates draws its character's glyph at its first unit; the second unit gets an empty
// quad and no advance, so that every record still matches its unit of the text. Layout
// space: x right, y down, the first line's top at 0; lines are shifted so that their
// alignment point lies at x = 0. The vertex buffer belongs to the caller.
class TextLayout
{
public:
    TextLayout(const uint16_t* text, int32_t length, const TextLayoutSettings& settings, UIVertex* vertices,
               int32_t vertexCapacity);

    // Whether a first line fits in the maximum height.
    bool Prepare();
    // Whether the whole text fits.
    bool Layout();
    Rectf GetTextBounds() const;

    // Results.
    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetCharacterLimit() const { return m_Limit; }
    // Kept characters (the end position included after a complete run).
    int32_t GetKeptCharacterCount() const { return m_KeptCharacters; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursors; }
    const std::vector<float>& GetAdvances() const { return m_Advances; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    const std::vector<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    std::vector<uint16_t>& GetIndices(int32_t material) { return m_Indices[material]; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    float GetCurrentLineHeight() const { return m_CurrentLineHeight; }
    float GetDefaultLineHeight() const { return m_DefaultLineHeight; }
    int32_t GetLayoutSize() const { return m_LayoutSize; }
    bool Fits() const { return m_Fits; }

    // The line height of a pixel size for the font (its own line spacing at size 0).
    static float LineHeightOfSize(const Font& font, float size);

private:
    float Snap(float v) const;
    int32_t FormatSize() const;
    bool ApplyTags(int32_t& i);
    // c is a code point: a pair of surrogates is one glyph at its first unit.
    bool InsertGlyph(int32_t i, uint32_t c);
    void InsertSpace(int32_t i);
    bool InsertTab(int32_t i);
    bool BreakLine(int32_t i);
    bool EndLine(int32_t i);
    void AlignLine(int32_t first, int32_t last, int32_t lastMoved);
    void WriteEmptyQuad(int32_t i, float x, float y);
    void AppendQuadIndices(int32_t i, int32_t material);
    void SetLineHeight(int32_t i, float height);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy, bool cursors);
    void KeepCharacters(int32_t count);

    std::vector<uint16_t> m_Text;
    TextLayoutSettings m_Settings;
    Font& m_Font;
    UIVertex* m_Vertices;
    int32_t m_VertexCapacity;

    int32_t m_LayoutSize = 0;
    float m_TabWidth = 0.0f;
    float m_DefaultLineHeight = 0.0f;
    float m_CurrentLineHeight = 0.0f;
    float m_ExtraLineSpacing = 0.0f;
    Vector3f m_Pen;
    size_t m_NextTag = 0;
    int32_t m_PreviousCharacter = -1;
    int32_t m_PairSecondUnit = -1; // the low surrogate after a glyph drawn from a pair
    int32_t m_LineFirst = 0;
    int32_t m_LastVisible = 0;
    int32_t m_WordStart = 0;
    float m_WordStartX = 0.0f;
    float m_WordWidth = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WidestLine = 0.0f;
    int32_t m_SpacesSinceGlyph = 0;
    bool m_Fits = false;
    bool m_Prepared = false;
    int32_t m_Limit = 0;
    int32_t m_VertexCount = 0;
    int32_t m_KeptCharacters = 0;

    std::vector<Vector2f> m_Cursors;
    std::vector<float> m_Advances;
    std::vector<float> m_LineHeights;
    std::vector<UILineInfo> m_Lines;
    std::vector<uint16_t> m_Indices[kMaxLayoutMaterials];
    int32_t m_MaterialCount = 1;
    std::vector<RichTextTag> m_Tags;
    TextFormatStack m_Formats;
};
} // namespace TextRendering
