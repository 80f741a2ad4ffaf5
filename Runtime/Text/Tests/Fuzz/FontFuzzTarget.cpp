/*
 * Takes one font through reading, wake-up, glyph requests, measuring and writing for each input.
 * The initializer has to run first: it prepares the engine and the device, registers the font
 * class and fills the two type trees and the texture that all inputs share. The font itself is
 * made anew for an input and destroyed at its end.
 */
#include "Runtime/Text/Tests/Fuzz/FontFuzzTarget.h"

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gFontFuzzTree = nullptr;
TypeTree* gFontFuzzGridTree = nullptr;
Texture2D* gFontFuzzTexture = nullptr;
const CTFontTableEntry kFontFuzzNoFonts[] = {{"", "", "", "", nullptr, 0}};

TextRendering::Font* NewFuzzFont()
{
    return static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void FontFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeTextureClassesForTests();
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    GetGraphicsCaps().maxTextureSize = 4096;
    SetCTFontTableForTesting(kFontFuzzNoFonts, 1);
    RegisterClassCallbacks(TextRendering::Font::kClassID, &TextRendering::RegisterFontClass, nullptr, nullptr,
                           nullptr);
    InitializeEngineClasses();
    TextRendering::InitializeFontClass();
    gFontFuzzTexture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    // The tree is built from a live font, so the class must be registered and initialized by now.
    // The font serves just this walk over its fields.
    TextRendering::Font* font = NewFuzzFont();
    gFontFuzzTree = new TypeTree();
    BuildObjectTypeTree(*font, *gFontFuzzTree, 0);
    DestroyObject(font);
    gFontFuzzGridTree = new TypeTree();
    BuildStoredGridFontTree(*gFontFuzzGridTree);
}

int FontFuzzOneInput(const uint8_t* data, size_t size)
{
    // The reader byte must exist. An input of one byte goes on, with no field bytes behind it.
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    TextRendering::Font* font = NewFuzzFont();
    // The higher bit wins: 6 reads with the grid tree although bit 1 is set too, 3 uses the font's
    // own tree, and 8 falls through to the plain stream.
    if ((reader & 4) != 0)
        ReadFieldsWithTree(*font, *gFontFuzzGridTree, bytes);
    else if ((reader & 2) != 0)
        ReadFieldsWithTree(*font, *gFontFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*font, bytes);
    else
        ReadFields<StreamReadTransfer>(*font, bytes);
    // Replaces whatever texture reference the input stored, and does so before the wake-up, which
    // then finds the shared texture.
    font->m_Texture = gFontFuzzTexture;
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    // Holds a tag pair for the parser and 0x141, a character code that does not fit in one byte.
    const uint16_t text[] = {'A', 'g', '<', 'b', '>', 0x141, '<', '/', 'b', '>', ' ', 'W'};
    const size_t length = sizeof(text) / sizeof(text[0]);
    const std::vector<TextRendering::RichTextTag> tags = TextRendering::ParseRichTextTags(text, length);
    font->RequestCharacters(text, static_cast<int32_t>(length), 0, 0, tags, 1.0f);
    font->RequestCharacters(text, static_cast<int32_t>(length), 40, 3, tags, 1.5f);
    font->GetCharacterIndexAtOffset(text, static_cast<int32_t>(length), 0, 0, 30.0f);
    Rectf vert, uv;
    bool flipped = false;
    font->GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    font->HasCharacter('g');
    // The written data is dropped; the point is to walk the fields after the wake-up and the glyph
    // requests have worked on them.
    WriteFields(*font);
    DestroyObject(font);
    return 0;
}
