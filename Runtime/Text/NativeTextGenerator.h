#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Text/TextLayout.h"

namespace TextRendering
{
class Font;

// What a script lays a text out with (the managed generation settings).
struct TextGenerationSettings
{
    Font* font = nullptr;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = true;
    bool bestFit = false;
    int32_t minSize = 0;
    int32_t maxSize = 0;
    int32_t verticalOverflow = 0;   // 1: no height limit
    int32_t horizontalOverflow = 0; // 1: no wrapping
    bool fitExtentsToText = false;  // report the text's size on an overflowing axis
    int32_t anchor = 0;
    float width = 0.0f;
    float height = 0.0f;
    float pivotX = 0.5f;
    float pivotY = 0.5f;
    bool keepOverflowingLines = false;
    bool alignByGeometry = false;
};

// The native side of a managed text generator: the last layout's vertices (y up, placed
// in the extents by anchor and pivot), characters and lines. Results stay until the next
// populate; a populate without a font empties them.
class NativeTextGenerator
{
public:
    bool Populate(const uint16_t* text, int32_t length, const TextGenerationSettings& settings);

    const std::vector<UIVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UICharInfo>& GetCharacters() const { return m_Characters; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    bool IsValid() const { return m_Valid; }
    float GetExtentsWidth() const { return m_ExtentsWidth; }
    float GetExtentsHeight() const { return m_ExtentsHeight; }
    int32_t GetVertexCount() const { return m_Valid ? m_VertexCount : 0; }
    int32_t GetCharacterCount() const { return m_Valid ? static_cast<int32_t>(m_Characters.size()) : 0; }
    int32_t GetLineCount() const { return m_Valid ? static_cast<int32_t>(m_Lines.size()) : 0; }
    // The size the last layout ran at (best fit's choice).
    int32_t GetLaidOutSize() const { return m_LaidOutSize; }

private:
    std::vector<UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    std::vector<UILineInfo> m_Lines;
    bool m_Valid = false;
    float m_ExtentsWidth = 0.0f;
    float m_ExtentsHeight = 0.0f;
    int32_t m_VertexCount = 0;
    int32_t m_LaidOutSize = 0;
};

// Where the text's origin goes in extents (w, h) for an anchor (0..8) and a pivot; spare is
// the height the text leaves free.
Vector3f GetAnchorPivotOffset(float width, float height, int32_t anchor, float pivotX, float pivotY, bool rounding,
                              float spare);
} // namespace TextRendering
