#pragma once

// The stored form of Font; included where Font::Transfer is instantiated.
#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Text/Font.h"

namespace TextRendering
{
namespace font_transfer
{
// Rectangles inside glyph records are stored as version 2 nodes.
struct StoredGlyphRect
{
    static const char* GetTypeName() { return "Rectf"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    Rectf& rect;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

// The per-character advances of an old grid font.
struct GridKerning
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;
    int32_t first = 0;
    float second = 0.0f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

} // namespace font_transfer

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    font_transfer::StoredGlyphRect storedUV{uv};
    transfer.Transfer(storedUV, "uv");
    font_transfer::StoredGlyphRect storedVert{vert};
    transfer.Transfer(storedVert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Records older than version 2 kept the advance as the quad's width.
        if (!transfer.IsStoredVersion(2))
            advance = vert.width;
    }
}

template <class TransferFunction>
void Font::TransferGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    std::vector<font_transfer::GridKerning> kerning;
    transfer.Transfer(kerning, "m_PerCharacterKerning");
    // The grid's cells are made here, not read: a grid of no cells, or of more cells than
    // any texture has, is stored wrong and is read without glyphs.
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > kMaxGridCells)
    {
        ErrorString(FormatString("Font '%s' stores a glyph grid of %i x %i cells; it is read without glyphs",
                                 GetName(), columns, rows));
        return;
    }
    m_PixelScale = -static_cast<float>(columns);
    const int32_t cells = columns * rows;
    const float cx = 1.0f / static_cast<float>(columns);
    const float cy = 1.0f / static_cast<float>(rows);
    m_CharacterRects.clear();
    m_CharacterRects.reserve(static_cast<size_t>(cells));
    for (int32_t i = 0; i < cells; ++i)
    {
        CharacterInfo info;
        info.index = static_cast<uint32_t>(i);
        const int16_t c = static_cast<int16_t>(i % columns);
        const int16_t r = static_cast<int16_t>(i / columns);
        info.uv.x = c * cx;
        const float top = 1.0f - r * cy;
        info.uv.y = top - cy;
        info.uv.width = (cx + info.uv.x) - info.uv.x;
        info.uv.height = top - info.uv.y;
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = 1.0f;
        for (const font_transfer::GridKerning& pair : kerning)
        {
            // Both numbers come from the file: compared as the wrapping difference.
            if (static_cast<uint32_t>(pair.first) - static_cast<uint32_t>(m_AsciiStartOffset) == static_cast<uint32_t>(i))
                info.advance = pair.second;
        }
        m_CharacterRects.push_back(info);
    }
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Tracking, "m_Tracking");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if (IsDynamic() && (TransferFunction::IsReading() || TransferFunction::IsWriting()))
    {
        // A dynamic font's glyphs belong to its texture of this run: never stored.
        std::vector<CharacterInfo> discarded;
        transfer.Transfer(discarded, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture", kMetaHidden);
    transfer.Transfer(m_KerningValues, "m_KerningValues", kMetaHidden);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersion(1))
            m_LineSpacing += 1.0f;
    }
    transfer.Transfer(m_PixelScale, "m_PixelScale", kMetaHidden);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersionAtMost(3))
            TransferGridFont(transfer);
    }
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kMetaHidden);
    transfer.Align();
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kMetaHidden);
    if constexpr (TransferFunction::IsReading())
    {
        // Truncated to whole pixels; a stored size that is no number or beyond what a
        // request may ask is clamped.
        if (!(fontSize > 0.0f))
            m_FontSize = 0;
        else
            m_FontSize = static_cast<int32_t>(std::min(fontSize, static_cast<float>(kMaxRequestSize)));
    }
    transfer.Transfer(m_Ascent, "m_Ascent", kMetaHidden);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaHidden);
    transfer.Transfer(m_FontNames, "m_FontNames", kMetaHidden);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaHidden);
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (TransferFunction::IsReading())
        CheckStoredValues();
}

} // namespace TextRendering
