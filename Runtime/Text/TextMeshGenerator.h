#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;

namespace TextRendering
{
class Font;
class TextLayout;
struct UIVertex;

// What a text mesh is laid out for; every field is part of the cache key.
struct TextMeshRequest
{
    const uint16_t* text = nullptr;
    int32_t length = 0;
    Font* font = nullptr;       // none: the default font
    int32_t anchor = 0;         // 0..8; 9 matches any anchor and alignment
    int32_t alignment = 0;      // 0..2; 3 takes the alignment from the anchor's column
    bool richText = true;
    bool pixelCorrect = true;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    float wrapWidth = 0.0f;
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float scale = 1.0f;
    int32_t style = 0;
};

// The laid-out mesh of one text for one set of settings, kept in one process-wide cache
// and deleted when it has not been asked for during more than 5 frames. A generator
// returned by Get is valid until the next collection or release.
class TextMeshGenerator
{
public:
    ~TextMeshGenerator();

    // The cached generator for the request, built on a miss. Null only when the request
    // has no font and the default font cannot be had: callers then draw nothing.
    static TextMeshGenerator* Get(const TextMeshRequest& request);
    static Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index);
    static int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect,
                                            const Vector2f& point);
    // Where the text's origin lies in the rectangle (y down).
    static Vector2f GetRectOffset(const TextMeshGenerator& generator, const Rectf& rect);
    static void ReleaseAll();
    static void CollectStale();
    static size_t GetCacheSize();

    // The text geometry; null once something destroyed it.
    Mesh* GetMesh() const;
    const Rectf& GetBounds() const { return m_Bounds; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }
    bool IsPixelCorrect() const { return m_PixelCorrect; }
    int32_t GetFontInstanceID() const { return m_FontID; }
    int32_t GetSize() const { return m_Size; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_Cursors; }
    int32_t GetTextLength() const { return static_cast<int32_t>(m_Text.size()); }

private:
    TextMeshGenerator() = default;
    bool Matches(const TextMeshRequest& request, int32_t fontID) const;
    void Generate(Font& font);
    void BuildMesh(const UIVertex* vertices, int32_t vertexCount, const TextLayout& layout);

    PPtr<Mesh> m_Mesh;
    int32_t m_FontID = 0;
    Rectf m_Bounds;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = true;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int32_t m_Size = 0;
    float m_Scale = 1.0f;
    int32_t m_Style = 0;
    ColorRGBA32 m_Color;
    std::vector<uint16_t> m_Text;
    std::vector<Vector2f> m_Cursors;
    int32_t m_LastUsedFrame = 0;
};

// The font texts fall back on ("Arial.ttf" of the built-in resources), loaded on first
// need and remembered; null when it cannot be had. Tests may give their own.
Font* GetDefaultFont();
void SetDefaultFontForTesting(Font* font);
} // namespace TextRendering
