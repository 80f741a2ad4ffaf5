#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/GUIElement.h"

class Texture;
namespace Talvo
{
class Material;
}

namespace TextRendering
{
// The 24-byte vertex of screen GUI geometry: position, colour, first texture coordinate.
struct GUIVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(GUIVertex) == 24, "GUI vertices are 24 bytes");
constexpr uint32_t kGUIVertexChannels = 13; // position, colour, first texture coordinate

// A nine-slice grid: 16 vertices, row-major from the first row, and 54 indices.
struct GUIQuadGrid
{
    GUIVertex vertices[16];
    uint16_t indices[54];
};
// xs and ys: the four column and row coordinates; us and vs: their texture coordinates.
void BuildGUIQuadGrid(const float (&xs)[4], const float (&ys)[4], const float (&us)[4], const float (&vs)[4],
                      ColorRGBA32 color, GUIQuadGrid& grid);

// The "_MainTex" scale that samples only the data part of a texture the device padded.
Vector2f GetPaddedTextureScale(Texture& texture, int32_t dataWidth, int32_t dataHeight);

// Draws GUI geometry through the device's dynamic vertex buffer with every pass of the
// material; nothing when no chunk can be had.
void DrawGUIGeometry(const GUIVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                     Talvo::Material& material);

// The material GUI textures are drawn with (the built-in "Internal-GUITexture.shader"),
// made on first need; null without that shader.
Talvo::Material* GetGUITextureMaterial();
// Tests give the shader the material is made from.
void SetGUITextureShaderForTesting(Object* shader);

// Draws a texture into a screen rectangle in the current pixel space, nine-sliced when a
// border is set. The material may be null (the GUI texture material).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                    Talvo::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Talvo::Material* material);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Talvo::Material* material);

// A tinted, optionally nine-sliced texture on the screen.
class GUITexture : public GUIElement
{
    TALVO_OBJECT_CLASS(GUITexture, GUIElement, 131, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    GUITexture(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;

    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    // The drawing's grid for a rectangle (snapped to pixels) with the texture's size.
    void BuildGrid(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, GUIQuadGrid& grid) const;
    // The "_MainTex" scale the element samples with.
    const Vector2f& GetTextureScale() const { return m_TextureScale; }

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;

    static void CleanupClass();

private:
    void RefreshTextureSheet();

    Vector2f m_TextureScale{1.0f, 1.0f};
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipOffset = 0;
};

void RegisterGUITextureClass();
} // namespace TextRendering
