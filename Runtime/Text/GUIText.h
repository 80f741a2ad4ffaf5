#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/GUIElement.h"

namespace Talvo
{
class Material;
}

namespace TextRendering
{
class Font;
class TextMeshGenerator;

// A screen-space text: its transform's position is a point in viewport fractions, and the
// text is drawn there by the camera's GUI layer from a cached text mesh.
class GUIText : public GUIElement
{
    TALVO_OBJECT_CLASS(GUIText, GUIElement, 132, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kVersion = 3;

    GUIText(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material the text is drawn with; the default font and its material
    // fill in what is missing. Either may be null.
    std::pair<Font*, Talvo::Material*> GetFontAndMaterial();
    Talvo::Material* GetMaterial() { return GetFontAndMaterial().second; }
    void SetMaterial(Talvo::Material* material);
    // The material scripts see: the text's own instance of it (made on first request).
    Talvo::Material* GetInstantiatedMaterial();

    EngineString m_Text;
    int16_t m_Anchor = 0;
    int16_t m_Alignment = 0;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Talvo::Material> m_Material;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_PixelCorrect = true;
    bool m_RichText = true;

private:
    TextMeshGenerator* RequestGenerator(Font& font);
};

void RegisterGUITextClass();
// The default font is looked at (and its failure told) again.
void ResetGUITextDefaultFontForTesting();
} // namespace TextRendering
