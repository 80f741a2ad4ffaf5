#pragma once

// What the text benchmarks share: texture classes and a recording device for the font
// texture, the font class, and dynamic fonts of one installed family made in code.
#include <cstdint>
#include <string>

#include "Platform/CoreText/CoreText.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Text/Font.h"

class TextBenchFonts
{
public:
    explicit TextBenchFonts(const char* family) : m_Family(family)
    {
        InitializeTextureClassesForTests();
        SetGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npotSupport = 2;
        RegisterClassCallbacks(TextRendering::Font::kClassID, &TextRendering::RegisterFontClass, nullptr, nullptr,
                               nullptr);
        InitializeEngineClasses();
        TextRendering::InitializeFontClass();
        path = TextRendering::FindSystemFontFile(family, false, false).path;
    }

    // A dynamic font of the family at the pixel size, with an empty texture.
    TextRendering::Font* NewFont(int32_t size)
    {
        auto* font = static_cast<TextRendering::Font*>(
            CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->m_ConvertCase = TextRendering::Font::kDynamicFont;
        font->m_FontSize = size;
        font->m_FontNames.push_back(m_Family.c_str());
        font->m_Texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        font->AwakeAfterLoad(kAwakeFromLoadDefault);
        return font;
    }

    RecordingGfxDevice device;
    // The family's font file, empty when it is not installed.
    std::string path;

private:
    std::string m_Family;
};
