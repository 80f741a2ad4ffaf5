#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Text/Font.h"

namespace gui_test
{
// A bitmap font of the printable ASCII range whose glyphs are 10 wide, lines 20 high, with
// the given default material; for the GUI tests and the GUI element fuzz entry.
inline TextRendering::Font* MakeBitmapTestFont(Talvo::Material* material)
{
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->m_Ascent = 12.0f;
    for (uint32_t code = 32; code < 127; ++code)
    {
        TextRendering::CharacterInfo info;
        info.index = code;
        info.vert = code == 32 ? Rectf() : Rectf(0.0f, 12.0f, 10.0f, -16.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.advance = 10.0f;
        font->m_CharacterRects.push_back(info);
    }
    font->RebuildCharacterLookup();
    font->m_DefaultMaterial = material;
    return font;
}
} // namespace gui_test
