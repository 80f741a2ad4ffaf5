/*
 * Turns a text element's settings into a mesh, places it at the transform's viewport position and
 * sends it to the device as GUI vertices. Drawing and measuring both start from GetFontAndMaterial
 * and RequestGenerator, so they work from the same font and the same layout request. Both then
 * split on m_PixelCorrect: whole pixels plus a pixel offset, or viewport fractions scaled by the
 * transform and the font. Two file-wide flags, shared by all texts, hold what is known of the
 * default font.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/TextMeshGenerator.h"

using Talvo::Material;

namespace TextRendering
{
namespace
{
bool gDefaultFontChecked = false;
bool gDefaultFontUsable = false;

// The default font with its material, checked (and its failure told) once.
Font* UsableDefaultFont()
{
    Font* font = GetDefaultFont();
    if (!gDefaultFontChecked)
    {
        gDefaultFontChecked = true;
        if (font == nullptr)
            LogMessage("Couldn't load default font!");
        else if (static_cast<Material*>(font->m_DefaultMaterial) == nullptr)
            LogMessage("Couldn't load default font material!");
        else
            gDefaultFontUsable = true;
    }
    // Also runs on later calls, so a default font or material that turns up after the first check
    // is still accepted, without another message. Once set, the flag stays set until the tests'
    // reset.
    if (!gDefaultFontUsable && font != nullptr && static_cast<Material*>(font->m_DefaultMaterial) != nullptr)
        gDefaultFontUsable = true;
    return gDefaultFontUsable ? font : nullptr;
}

// Halves go up, below zero too: 2.5 gives 3 and -2.5 gives -2.
float Round(float v)
{
    return std::floor(v + 0.5f);
}

// Null for a text without a game object; the callers then use position (0, 0, 0) and scale (1, 1,
// 1).
const Transform* TransformOf(const GUIText& text)
{
    GameObject* go = text.GetGameObjectPtr();
    return go != nullptr ? static_cast<const Transform*>(go->GetTransform()) : nullptr;
}

void ScreenSize(float& width, float& height)
{
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    GetScreenPixelSize(screenWidth, screenHeight);
    width = static_cast<float>(screenWidth);
    height = static_cast<float>(screenHeight);
}
} // namespace

// The text, font, material, font size, style, colour and rich text flag are not touched here.
void GUIText::Reset()
{
    Super::Reset();
    m_Anchor = 0;
    m_Alignment = 0;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
}

// Picks in three steps: the text's own settings, then the material of its own font, then the
// default font for whatever is still null. When the default font isn't usable, both results are
// null even if one was found: a font without a material gives a null font too.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial()
{
    Font* font = m_Font;
    Material* material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->m_DefaultMaterial;
    if (font == nullptr || material == nullptr)
    {
        Font* fallback = UsableDefaultFont();
        if (fallback == nullptr)
            return {nullptr, nullptr};
        if (font == nullptr)
            font = fallback;
        if (material == nullptr)
            material = fallback->m_DefaultMaterial;
    }
    return {font, material};
}

void GUIText::SetMaterial(Material* material)
{
    // Null brings back the font's default material.
    m_Material = material;
}

Material* GUIText::GetInstantiatedMaterial()
{
    Material* material = GetMaterial();
    if (material == nullptr && AreBuiltinResourcesInitialized())
        material = GetBuiltinResourceManager().GetResource<Material>("Font.mat");
    if (material == nullptr)
        return nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, *this);
    // Once stored, the instance is what GetFontAndMaterial returns, so the text is drawn with the
    // same material the caller gets and may change.
    if (instance != material)
        m_Material = instance;
    return instance;
}

TextMeshGenerator* GUIText::RequestGenerator(Font& font)
{
    // The request takes its characters from this local, which therefore has to live until Get
    // returns.
    const UTF16String text(m_Text.c_str(), m_Text.size());
    TextMeshRequest request;
    request.text = text.GetText();
    request.length = text.GetLength();
    request.font = &font;
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.richText = m_RichText;
    request.pixelCorrect = m_PixelCorrect;
    request.color = m_Color;
    request.size = m_FontSize;
    request.wrapWidth = 0.0f;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.scale = 1.0f;
    request.style = m_FontStyle;
    return TextMeshGenerator::Get(request);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty() || !HasGfxDevice())
        return;
    const auto [font, material] = GetFontAndMaterial();
    if (font == nullptr || material == nullptr)
        return;
    TextMeshGenerator* generator = RequestGenerator(*font);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetAllTriangles(triangles);
    const uint32_t vertexCount = mesh->GetVertexCount();
    if (triangles.empty() || vertexCount == 0)
        return;

    const Rectf bounds = generator->GetBounds();
    const float w = bounds.width;
    const float h = bounds.height;
    Vector2f o = TextMeshGenerator::GetRectOffset(*generator, Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Alignment 1 moves the text right by half its width, alignment 2 by all of it. In
    // pixel-correct mode the half is rounded so that it adds no half pixel: a width of 25 moves by
    // 13, not 12.5.
    if (m_Alignment == 1)
        o.x += m_PixelCorrect ? Round(w / 2.0f) : w / 2.0f;
    else if (m_Alignment == 2)
        o.x += w;

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    const Transform* transform = TransformOf(*this);
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
        // Rounded after the pixel offset is added: 0.5 of an 801-pixel camera plus an offset of 2
        // is 402.5, which becomes 403.
        const float sx = Round(p.x * cameraRect.width + m_PixelOffset.x);
        const float sy = Round(p.y * cameraRect.height + m_PixelOffset.y);
        Matrix4x4f place, flip, offset;
        place.SetTranslate(Vector3f(sx, sy, 0.0f));
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        offset.SetTranslate(Vector3f(o.x, -o.y, 0.0f));
        // Applies right to left: the offset, the flip from the mesh's downward y to the camera's
        // upward y, then the position. With sx 400, sy 300 and o (-10, 20), a vertex at (3, 5)
        // lands at x 400 - 10 + 3 = 393 and y 300 + 20 - 5 = 315. The offset's y is negated
        // because the flip comes after it.
        view = place * flip * offset;
    }
    else
    {
        Matrix4x4f projection;
        // The visible range is 0 to 1 on both axes, so the transform's position is used without
        // the camera's size.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        Vector3f s = transform != nullptr ? transform->GetWorldScale() : Vector3f(1.0f, 1.0f, 1.0f);
        // Takes mesh units to viewport fractions: a pixel scale of 0.1 gives k = 0.005, so at
        // world scale 1 a text 100 units wide covers half the viewport's width.
        const float k = font->m_PixelScale * 0.05f;
        s.x *= k;
        s.y *= -k;
        s.z = 1.0f;
        Matrix4x4f place, scale;
        // The translation comes after the scale, so the offset has to be scaled by hand. With a
        // positive world scale s.y is negative, and subtracting o.y * s.y moves a positive o.y
        // upwards, as in the pixel branch.
        place.SetTranslate(Vector3f(p.x + o.x * s.x, p.y - o.y * s.y, 0.0f));
        scale.SetScale(s);
        view = place * scale;
    }
    device.SetViewMatrix(view);

    // The mesh's vertices in the GUI layout, every sub-mesh drawn with the one material.
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<float> uvs(kMemTempAlloc);
    mesh->ExtractVertexArray(positions);
    mesh->ExtractColorArray32(colors);
    mesh->ExtractUVArray(0, uvs, 2);
    std::vector<GUIVertex> vertices(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Channels shorter than the vertex count are filled in with the origin, white and texture
        // coordinate (0, 0). The uvs hold two floats per vertex: vertex 3 reads entries 6 and 7,
        // and both must exist.
        vertices[v].position = v < positions.size() ? positions[v] : Vector3f(0.0f, 0.0f, 0.0f);
        vertices[v].color = v < colors.size() ? colors[v] : ColorRGBA32(255, 255, 255, 255);
        vertices[v].uv = 2 * v + 1 < uvs.size() ? Vector2f(uvs[2 * v], uvs[2 * v + 1]) : Vector2f(0.0f, 0.0f);
    }
    std::vector<uint16_t> indices;
    indices.reserve(triangles.size());
    for (uint32_t index : triangles)
    {
        if (index < vertexCount)
            indices.push_back(static_cast<uint16_t>(index));
    }
    DrawGUIGeometry(vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
                    static_cast<int32_t>(indices.size()), *material);
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return Rectf();
    // The font is also null when no material can be found, so a text that can't be drawn for that
    // reason has an empty rectangle.
    Font* font = GetFontAndMaterial().first;
    if (font == nullptr)
        return Rectf();
    TextMeshGenerator* generator = RequestGenerator(*font);
    if (generator == nullptr)
        return Rectf();
    const float w = generator->GetBounds().width;
    const float h = generator->GetBounds().height;
    const Vector2f o = TextMeshGenerator::GetRectOffset(*generator, Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float sw = 0.0f;
    float sh = 0.0f;
    ScreenSize(sw, sh);
    const Transform* transform = TransformOf(*this);
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Rectf rect;
    if (m_PixelCorrect)
    {
        const float sx = Round(sw * p.x + m_PixelOffset.x);
        const float sy = Round(sh * p.y + m_PixelOffset.y);
        rect = Rectf(o.x + sx, o.y + sy, w, -h);
    }
    else
    {
        Vector3f s = transform != nullptr ? transform->GetWorldScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = font->m_PixelScale * 0.05f;
        s.x *= k;
        s.y *= -k;
        rect = Rectf((o.x * s.x + p.x) * sw, (p.y - o.y * s.y) * sh, w * s.x * sw, h * s.y * sh);
    }
    // The text hangs down from its top edge, which makes the height negative; this turns the
    // rectangle so that y is its lower edge: y 300 with height -20 becomes y 280 with height 20.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

template <class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The calls below set the order of the stored fields, so moving one changes the data's layout.
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Text, "m_Text", kMetaIntegerAsBool);
    // The text's length varies, so the fields after it need the alignment restored.
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kMetaIntegerAsBool);
    transfer.Transfer(m_Alignment, "m_Alignment", kMetaIntegerAsBool);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(GUIText)

void ResetGUITextDefaultFontForTesting()
{
    // Both flags go together: with the usable flag left set, a later default font would be
    // returned without a look at its material.
    gDefaultFontChecked = false;
    gDefaultFontUsable = false;
}

void RegisterGUITextClass()
{
    RegisterClass<GUIText>();
}
} // namespace TextRendering
