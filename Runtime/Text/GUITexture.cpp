/*
 * Draws textures on the screen as plain quads or nine-slice grids, both for direct DrawGUITexture
 * calls and for the GUITexture element. Either way the corners are snapped to whole pixels, the
 * texture is set on a material, and DrawGUIGeometry copies the vertices to the device's dynamic
 * buffer and draws them with the material's passes. One material, made on demand, is shared by the
 * elements and by calls that bring none, so the texture must be set again before each draw. The
 * element also remembers its texture's size and mip offset, to notice when its padding scale is
 * out of date.
 */
#include "Runtime/Text/GUITexture.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

using Talvo::Material;

namespace TextRendering
{
namespace
{
// Held as an instance ID and looked up at each use, so a material that no longer exists gives null
// and is made again.
int32_t gMaterialID = 0;
// Zero means that no test shader is set and the built-in one is used.
int32_t gTestingShaderID = 0;

// Callers snap the two edges of a rectangle, not its width, so rectangles that share an edge still
// meet: 10.5 goes to 11 as the right edge of one and as the left edge of the next.
float Snap(float v)
{
    return std::floor(v + 0.5f);
}

// A power of two has a single bit set, which v & (v - 1) clears: 64 & 63 is 0, but 100 & 99 is 96.
// Zero, one and negative values pass by the first test.
bool IsPowerOfTwoOrZero(int32_t v)
{
    return v <= 1 || (v & (v - 1)) == 0;
}

// The element's sheet is applied to the shared material before each draw.
void ApplyMainTexture(Material& material, Texture* texture, const Vector2f& scale)
{
    const FastPropertyName mainTex = GetPropertyNameID("_MainTex");
    material.SetTexture(mainTex, texture);
    material.SetTextureScaleOffset(mainTex, scale, Vector2f(0.0f, 0.0f));
}
} // namespace

// Row 0 takes ys[0] and vs[0], so the caller decides by the order of its ys whether the rows run
// up or down the screen. The arrays are used as given, without snapping or sorting.
void BuildGUIQuadGrid(const float (&xs)[4], const float (&ys)[4], const float (&us)[4], const float (&vs)[4],
                      ColorRGBA32 color, GUIQuadGrid& grid)
{
    for (int32_t r = 0; r < 4; ++r)
    {
        for (int32_t c = 0; c < 4; ++c)
        {
            GUIVertex& v = grid.vertices[4 * r + c];
            v.position = Vector3f(xs[c], ys[r], 0.0f);
            v.color = color;
            v.uv = Vector2f(us[c], vs[r]);
        }
    }
    uint16_t* out = grid.indices;
    for (int32_t r = 0; r < 3; ++r)
    {
        for (int32_t c = 0; c < 3; ++c)
        {
            // The cell's first corner; a + 1 is the next column and a + 4 the next row. The last
            // cell has r = 2 and c = 2, so a = 10 and its triangles are 10, 14, 11 and 11, 14, 15.
            // Nine cells of six indices fill the 54 entries exactly.
            const uint16_t a = static_cast<uint16_t>(4 * r + c);
            const uint16_t cell[6] = {a, static_cast<uint16_t>(a + 4), static_cast<uint16_t>(a + 1),
                                      static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 4),
                                      static_cast<uint16_t>(a + 5)};
            std::memcpy(out, cell, sizeof(cell));
            out += 6;
        }
    }
}

// Divides the data size by the size on the device: 100 x 60 data in a 128 x 64 texture gives
// (0.78125, 0.9375). The scale is 1 where padding doesn't come into play, such as power-of-two
// data or a texture that can use its own size.
Vector2f GetPaddedTextureScale(Texture& texture, int32_t dataWidth, int32_t dataHeight)
{
    if (texture.GetDimension() != kTexDim2D || (IsPowerOfTwoOrZero(dataWidth) && IsPowerOfTwoOrZero(dataHeight)) ||
        texture.CanUseNonPowerOfTwoSize() || texture.GetLightmapFormat() == 6)
        return Vector2f(1.0f, 1.0f);
    const int32_t mip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // Keeps the shifts below within the range that a 32-bit integer allows.
    if (mip < 0 || mip > 30)
        return Vector2f(1.0f, 1.0f);
    const int32_t gw = texture.GetGLWidth() >> mip;
    const int32_t gh = texture.GetGLHeight() >> mip;
    // Both sizes are shifted before the division because each mip level rounds down: data 101 wide
    // in 128 gives 50 / 64 at mip 1, not 101 / 128. A device size shifted down to zero falls back
    // to 1 instead of dividing by zero.
    const float sx = gw >= 1 ? static_cast<float>(dataWidth >> mip) / static_cast<float>(gw) : 1.0f;
    const float sy = gh >= 1 ? static_cast<float>(dataHeight >> mip) / static_cast<float>(gh) : 1.0f;
    return Vector2f(sx, sy);
}

// Fills one chunk and draws it once per pass. The indices are 16-bit and count from the first
// vertex given.
void DrawGUIGeometry(const GUIVertex* vertices, int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                     Material& material)
{
    if (!HasGfxDevice() || vertexCount <= 0 || indexCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    DynamicVBOChunkHandle chunk;
    if (!vbo->GetChunk(sizeof(GUIVertex), static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount),
                       kPrimitiveTriangles, &chunk))
        return;
    std::memcpy(chunk.vertexData, vertices, sizeof(GUIVertex) * static_cast<size_t>(vertexCount));
    std::memcpy(chunk.indexData, indices, sizeof(uint16_t) * static_cast<size_t>(indexCount));
    // The chunk is handed back with its final counts once both copies are done, and before the
    // first draw uses it.
    vbo->ReleaseChunk(chunk, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount));

    ChannelInfo layout[kVertexChannelCount] = {};
    // The offsets follow GUIVertex: three position floats take bytes 0 to 11, the colour 12 to 15
    // and the texture coordinate 16 to 23. A change to that struct has to be made here too.
    layout[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout[kVertexChannelColor] = ChannelInfo{0, 12, kVertexFormatColor, 4};
    layout[kVertexChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, 2};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    Shader* shader = material.GetShader();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int32_t passes = material.GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // The bindings belong to the pass just set, so they are fetched again for each draw.
        const VertexChannelBindings bindings = material.SetPass(pass, *g_ShaderPassContext, subShader);
        vbo->DrawChunk(chunk, bindings, kGUIVertexChannels, declaration, nullptr, 0);
    }
}

Material* GetGUITextureMaterial()
{
    if (Material* material = PPtr<Material>(gMaterialID))
        return material;
    Shader* shader = PPtr<Shader>(gTestingShaderID);
    if (shader == nullptr && AreBuiltinResourcesInitialized())
        shader = GetBuiltinResourceManager().GetResource<Shader>("Internal-GUITexture.shader");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, 61);
    // A failed creation stores 0, so the next call tries again.
    gMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void SetGUITextureShaderForTesting(Object* shader)
{
    gTestingShaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    // Forgets the current material, or the new shader would have no effect until that material was
    // gone. A null shader brings back the built-in one.
    gMaterialID = 0;
}

// Borders are in pixels, on the screen as well as in the texture, so corners keep their size while
// the middle stretches. The source rectangle is in texture fractions.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                    Material* material)
{
    Material* shared = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const int32_t tw = texture->GetDataWidth();
    const int32_t th = texture->GetDataHeight();
    // A texture without pixels has nothing to sample: its borders would divide by zero.
    if (tw <= 0 || th <= 0)
        return;
    if (material == nullptr)
        material = shared;
    if (material == nullptr)
        return;
    const float x0 = Snap(screenRect.x);
    const float x3 = Snap(screenRect.x + screenRect.width);
    const float ya = Snap(screenRect.y);
    const float yb = Snap(screenRect.y + screenRect.height);
    const float su0 = sourceRect.x;
    const float su3 = sourceRect.x + sourceRect.width;
    const float sv0 = sourceRect.y;
    const float sv3 = sourceRect.y + sourceRect.height;
    material->BuildProperties();
    // Sets the texture on the material itself, the caller's own included, and it stays there after
    // the draw.
    ApplyMainTexture(*material, texture, GetPaddedTextureScale(*texture, tw, th));
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        // The texture's first row lies at the bottom of the rectangle (its y + height).
        const GUIVertex quad[4] = {{Vector3f(x0, yb, 0.0f), color, Vector2f(su0, sv0)},
                                   {Vector3f(x3, yb, 0.0f), color, Vector2f(su3, sv0)},
                                   {Vector3f(x0, ya, 0.0f), color, Vector2f(su0, sv3)},
                                   {Vector3f(x3, ya, 0.0f), color, Vector2f(su3, sv3)}};
        // The same corner order as a grid cell: first row, second row, next column.
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        DrawGUIGeometry(quad, 4, indices, 6, *material);
        return;
    }
    const float l = static_cast<float>(leftBorder);
    const float r = static_cast<float>(rightBorder);
    const float t = static_cast<float>(topBorder);
    const float b = static_cast<float>(bottomBorder);
    // For x 10, width 100, borders of 8 and a texture 64 wide, the columns lie at 10, 18, 102 and
    // 110, and with the full source their u values are 0, 0.125, 0.875 and 1.
    const float xs[4] = {x0, x0 + l, x3 - r, x3};
    // Starts at y + height, where the texture's first row goes, so the bottom border is subtracted
    // and the top border added: y 20, height 50, bottom 5 and top 10 give 70, 65, 30 and 20.
    const float ys[4] = {yb, yb - b, ya + t, ya};
    const float us[4] = {su0, su0 + l / static_cast<float>(tw), su3 - r / static_cast<float>(tw), su3};
    const float vs[4] = {sv0, sv0 + b / static_cast<float>(th), sv3 - t / static_cast<float>(th), sv3};
    GUIQuadGrid grid;
    BuildGUIQuadGrid(xs, ys, us, vs, color, grid);
    DrawGUIGeometry(grid.vertices, 16, grid.indices, 54, *material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material)
{
    // With all borders zero this takes the single-quad path.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                    int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
                   bottomBorder, color, material);
}

// The texture element ---------------------------------------------------------------------

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipOffset(Texture::GetMasterTextureLimit())
{
}

void GUITexture::Reset()
{
    // The texture and the values derived from it stay as they are.
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUITexture::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // The padding scale isn't stored with the object, so it has to be worked out from the loaded
    // texture.
    RefreshTextureSheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RefreshTextureSheet();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
    {
        // Recorded here so that the next RenderGUIElement finds no difference and needn't refresh
        // again. With a null texture the old size and scale remain, and nothing is drawn from
        // them.
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipOffset = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    }
    else
        m_CachedMipOffset = Texture::GetMasterTextureLimit();
    RefreshTextureSheet();
}

// Updates the scale alone; callers keep the cached size and mip offset in step themselves.
void GUITexture::RefreshTextureSheet()
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    m_TextureScale = GetPaddedTextureScale(*texture, texture->GetDataWidth(), texture->GetDataHeight());
}

// The transform's position is the centre and its scale the size, both in viewport fractions; the
// inset then moves the edges in pixels. For position 0.5, scale 0.5 and a camera 800 wide, an
// inset of x 10 and width -20 gives a left edge of 210, a right edge of 590 and a width of 380.
// With scale 0 the inset's width is the whole width.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? static_cast<const Transform*>(go->GetTransform()) : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f s = transform != nullptr ? transform->GetWorldScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float w = cameraRect.width;
    const float h = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    const float x = (p.x - s.x * 0.5f) * w + inset.x;
    const float y = (p.y - s.y * 0.5f) * h + inset.y;
    const float width = ((p.x + s.x * 0.5f) * w + (inset.x + inset.width)) - x;
    const float height = ((p.y + s.y * 0.5f) * h + (inset.y + inset.height)) - y;
    return Rectf(x, y, width, height);
}

void GUITexture::BuildGrid(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, GUIQuadGrid& grid) const
{
    const float x0 = Snap(rect.x);
    const float x3 = Snap(rect.x + rect.width);
    const float y0 = Snap(rect.y);
    const float y3 = Snap(rect.y + rect.height);
    // A size of zero or less counts as 1, so the border fractions below never divide by zero.
    const float tw = textureWidth > 0 ? static_cast<float>(textureWidth) : 1.0f;
    const float th = textureHeight > 0 ? static_cast<float>(textureHeight) : 1.0f;
    const float l = static_cast<float>(m_LeftBorder);
    const float r = static_cast<float>(m_RightBorder);
    const float t = static_cast<float>(m_TopBorder);
    const float b = static_cast<float>(m_BottomBorder);
    const float xs[4] = {x0, x0 + l, x3 - r, x3};
    // Rows run upwards from the lower edge, as y does in the camera's pixel space, so the bottom
    // border comes first; DrawGUITexture lists them the other way. For y 0 to 100, bottom 20, top
    // 10 and a texture 50 high, the rows are 0, 20, 90, 100 and their v values 0, 0.4, 0.8, 1.
    const float ys[4] = {y0, y0 + b, y3 - t, y3};
    const float us[4] = {0.0f, l / tw, 1.0f - r / tw, 1.0f};
    const float vs[4] = {0.0f, b / th, 1.0f - t / th, 1.0f};
    BuildGUIQuadGrid(xs, ys, us, vs, ColorRGBA32(m_Color), grid);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int32_t mip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // The texture can change size, or the global mip limit can move, without a call to SetTexture;
    // each changes the padding scale. After loading, the cached size is still zero, so the first
    // draw of a texture with pixels comes through here as well.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        mip != m_CachedMipOffset)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipOffset = mip;
        RefreshTextureSheet();
    }
    Material* material = GetGUITextureMaterial();
    if (material == nullptr || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    // The camera's own x and y are left out, since GetScreenRect counts from the camera's lower
    // left corner.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    GUIQuadGrid grid;
    BuildGrid(GetScreenRect(cameraRect), m_CachedWidth, m_CachedHeight, grid);
    material->BuildProperties();
    ApplyMainTexture(*material, texture, m_TextureScale);
    DrawGUIGeometry(grid.vertices, 16, grid.indices, 54, *material);
}

void GUITexture::CleanupClass()
{
    // Drops the ID alone; a later GetGUITextureMaterial call makes a new material.
    gMaterialID = 0;
}

template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first, and the order of the calls is the order of the stored
    // data. The scale and cached sizes are left out because they can be derived from the texture.
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", kMetaIntegerAsBool);
    transfer.Transfer(m_Color, "m_Color", kMetaIntegerAsBool);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

void RegisterGUITextureClass()
{
    RegisterClass<GUITexture>();
}
} // namespace TextRendering
