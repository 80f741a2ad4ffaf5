#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"

namespace TextRendering
{
// What a tag sets.
enum RichTextTagFlags : int32_t
{
    kRichTextBold = 0x1,
    kRichTextItalic = 0x2,
    kRichTextColor = 0x4,
    kRichTextSize = 0x8,
    kRichTextMaterial = 0x10,
    kRichTextQuad = 0x20,
    kRichTextClosing = 0x8000,
};

// One tag of a text, in text order; the tag's characters stay in the text.
struct RichTextTag
{
    int32_t start = 0;
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    int32_t flags = kRichTextClosing;
};

// The tags of a UTF-16 text; empty when they do not balance (the text is then plain).
std::vector<RichTextTag> ParseRichTextTags(const uint16_t* text, size_t length);
bool AreTagsBalanced(const std::vector<RichTextTag>& tags);

struct TextFormat
{
    int32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
};

// The formats the tags open; the top is the current one.
class TextFormatStack
{
public:
    TextFormatStack(ColorRGBA32 color, int32_t size, int32_t style);
    void Apply(const RichTextTag& tag);
    const TextFormat& Top() const { return m_Formats.back(); }
    size_t Depth() const { return m_Formats.size(); }

private:
    std::vector<TextFormat> m_Formats;
};
} // namespace TextRendering
