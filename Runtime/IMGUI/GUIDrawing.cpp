/*
 * Draws clipped GUI textures and text, and prepares the device for each clip entry on repaint.
 * SetUpDeviceForClip, once installed as the clip stack's callback, builds a projection that puts
 * local coordinates at the entry's place on the target, then SetGUIClipRect publishes the visible
 * rectangle as a texture matrix. That matrix lays the clip texture over the rectangle, and the
 * materials used for drawing are given this texture. Materials and texture are created on demand
 * and remembered by instance ID, so drawing relies on the clip state set before it.
 */
#include "Runtime/IMGUI/GUIDrawing.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/TextMeshGenerator.h"

using Talvo::Material;

namespace IMGUI
{
namespace
{
constexpr uint32_t kGUIHideFlags = 61;
constexpr int32_t kGUIClipTextureMatrixIndex = 13; // "_GUIClipTextureMatrix" among the built-in matrices
constexpr int32_t kSkinClassID = 114;

// These hold instance IDs, not pointers. Each use resolves them through PPtr, and an ID that
// resolves to nothing makes GetMaterial or MakeClipTexture create the object again.
int32_t gBlitMaterial = 0;
int32_t gClipMaterial = 0;
int32_t gClipTextMaterial = 0;
int32_t gClipTexture = 0;
int32_t gTestShaders[3] = {0, 0, 0};
int32_t gDefaultSkin = 0;
// Kept apart from the ID so that a lookup that answered 0 is remembered too.
bool gDefaultSkinFetched = false;
Rectf gClipRect(0.0f, 0.0f, 0.0f, 0.0f);

const char* const kShaderNames[3] = {"Internal-GUITextureBlit.shader", "Internal-GUITextureClip.shader",
                                     "Internal-GUITextureClipText.shader"};

// Alpha is 0 on the one-texel border and 255 inside. For 16 x 16 texels that leaves 14 x 14 opaque
// ones, the proportions CalcGUIClipTextureMatrix relies on.
void ClipTexel(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0 : 255;
}

Texture2D* MakeClipTexture()
{
    if (Texture2D* texture = PPtr<Texture2D>(gClipTexture))
        return texture;
    if (!HasGfxDevice())
        return nullptr;
    Texture2D* texture = CreateBuiltinTexture2D("TalvoGUIClip", 16, 16, kTexFormatAlpha8, &ClipTexel, 0, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kGUIHideFlags);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    gClipTexture = texture->GetInstanceID();
    return texture;
}

// Answers the cached material of the slot or creates it. A shader set for testing wins over the
// built-in one of the same index; when neither can be had the slot stays as it is, so a later call
// tries again.
Material* GetMaterial(int32_t& slot, int32_t which)
{
    if (Material* material = PPtr<Material>(slot))
        return material;
    Shader* shader = PPtr<Shader>(gTestShaders[which]);
    if (shader == nullptr && AreBuiltinResourcesInitialized())
        shader = GetBuiltinResourceManager().GetResource<Shader>(kShaderNames[which]);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIHideFlags);
    if (material == nullptr)
        return nullptr;
    slot = material->GetInstanceID();
    // Every GUI material samples the one clip texture.
    if (Texture2D* clip = MakeClipTexture())
        material->SetTexture(GetPropertyNameID("_GUIClipTexture"), clip);
    return material;
}

// The active render texture decides the size, otherwise the screen. Without a screen manager the
// size is (0, 0), on which SetUpDeviceForClip gives up.
Vector2f ActiveTargetSize()
{
    if (RenderTexture* active = RenderTexture::GetActive())
        return Vector2f(static_cast<float>(active->GetWidth()), static_cast<float>(active->GetHeight()));
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

// The device put into the clip entry's space: projection over its local coordinates,
// identity view, the clip texture mapped on its visible part.
void SetUpDeviceForClip(const GUIClipEntry& e, const Matrix4x4f& matrix, const Rectf& visibleRect)
{
    if (!HasGfxDevice())
        return;
    const Vector2f size = ActiveTargetSize();
    if (!(size.x > 0.0f) || !(size.y > 0.0f))
        return;
    GfxDevice& device = GetGfxDevice();
    const Rectf& r = e.physicalRect;
    // The entry's share of the target. The viewport covers the whole target, so this scale undoes
    // the narrower range of the projection below.
    const Vector3f s(std::max(r.width, 0.0f) / size.x, std::max(r.height, 0.0f) / size.y, 1.0f);
    // The entry's corner goes through the GUI matrix because the translation is applied after that
    // matrix in the product below.
    const Vector2f p = TransformGUIPoint(matrix, Vector2f(r.x - e.renderOffset.x, r.y - e.renderOffset.y));
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(s.x * p.x, s.y * p.y, 0.0f));
    Matrix4x4f scale;
    scale.SetScale(s);
    const Matrix4x4f t = translate * scale;
    device.SetViewport(RectInt(0, 0, static_cast<int32_t>(size.x), static_cast<int32_t>(size.y)));
    const Vector2f q = TransformGUIPoint(matrix, Vector2f(-e.scrollOffset.x, -e.scrollOffset.y));
    const float l = s.x * q.x;
    const float top = s.y * q.y;
    // A scale that is not positive counts as 1, which keeps the divisions below defined.
    const float ppp = GetCurrentGUIState().pixelsPerPoint > 0.0f ? GetCurrentGUIState().pixelsPerPoint : 1.0f;
    Matrix4x4f ortho;
    // The range is as wide as the entry, not the target. With an identity matrix, no offsets, one
    // pixel per point, a target 800 wide and an entry at x = 100 of width 200, s.x is 0.25 and the
    // range 0 to 200. Local 0 becomes 0.25 * 100 = 25, and 25 / 200 of 800 is pixel 100; local 200
    // becomes 75, which is pixel 300.
    ortho.SetOrtho(l, l + r.width / ppp, top + r.height / ppp, top, -1.0f, 100.0f);
    Matrix4x4f projection = ortho * t * matrix;
    ApplyHalfTexelOffset(false, projection, RenderTexture::GetActive() == nullptr);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    // The rectangle is in local coordinates, the same space as the vertices drawn afterwards.
    SetGUIClipRect(visibleRect);
}

// The font's own texture comes first; the main texture of its default material is the fallback.
Texture* FontTexture(TextRendering::Font& font)
{
    if (Texture* texture = font.m_Texture)
        return texture;
    if (Material* material = font.m_DefaultMaterial)
        return material->GetTexture(GetPropertyNameID("_MainTex"));
    return nullptr;
}
} // namespace

Material* GetGUIBlitMaterial()
{
    return GetMaterial(gBlitMaterial, 0);
}

Material* GetGUIClipMaterial()
{
    return GetMaterial(gClipMaterial, 1);
}

Material* GetGUIClipTextMaterial()
{
    return GetMaterial(gClipTextMaterial, 2);
}

// Only looks the texture up: null until a material getter has created it.
Texture2D* GetGUIClipTexture()
{
    return PPtr<Texture2D>(gClipTexture);
}

// Maps the rectangle onto the opaque inner texels: 0.0625 is 1/16, the border, and 0.875 is 14/16,
// the inside. For x = 20 and width = 140, sx is 0.00625 and the offset 0.0625 - 0.125 = -0.0625,
// so x = 20 gives 0.0625 and x = 160 gives 0.9375. Points beyond the rectangle fall towards the
// transparent border.
Matrix4x4f CalcGUIClipTextureMatrix(const Rectf& rect)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : inf;
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : inf;
    Matrix4x4f m;
    m.SetZero();
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(0, 3) = 0.0625f - rect.x * sx;
    m.Get(1, 3) = 0.0625f - rect.y * sy;
    // The z row ignores its input and yields 1, so depth has no influence on the lookup.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

// The rectangle is recorded even without a device, so GetGUIClipRect answers the latest one in
// either case.
void SetGUIClipRect(const Rectf& rect)
{
    gClipRect = rect;
    if (HasGfxDevice())
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(kGUIClipTextureMatrixIndex,
                                                              CalcGUIClipTextureMatrix(rect));
}

const Rectf& GetGUIClipRect()
{
    return gClipRect;
}

namespace
{
GUITextureDrawWatcher gGUITextureDrawWatcher = nullptr;
void* gGUITextureDrawWatcherUser = nullptr;
} // namespace

void SetGUITextureDrawWatcherForTesting(GUITextureDrawWatcher watcher, void* user)
{
    gGUITextureDrawWatcher = watcher;
    gGUITextureDrawWatcherUser = user;
}

void DrawGUIClippedTexture(const Rectf& rect, Texture* texture, int32_t left, int32_t right, int32_t top,
                           int32_t bottom, const ColorRGBAf& color)
{
    // Runs before the checks below, so the watcher also sees calls that draw nothing for want of a
    // material or texture.
    if (gGUITextureDrawWatcher != nullptr)
        gGUITextureDrawWatcher(rect, texture, color, gGUITextureDrawWatcherUser);
    Material* material = GetGUIClipMaterial();
    if (material == nullptr || texture == nullptr)
        return;
    TextRendering::DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom,
                                  ColorRGBA32::FromColorRGBAf(color), material);
}

// Draws the generator's mesh moved by the origin. The text material is shared by all calls, so
// colour and font texture are set anew before each draw; without a font the material keeps the
// texture it has.
void DrawGUIText(TextRendering::TextMeshGenerator& generator, TextRendering::Font* font, float originX,
                 float originY, const ColorRGBAf& color)
{
    Material* material = GetGUIClipTextMaterial();
    Mesh* mesh = generator.GetMesh();
    if (material == nullptr || mesh == nullptr || !HasGfxDevice())
        return;
    material->BuildProperties();
    material->SetColor(GetPropertyNameID("_Color"), color);
    if (font != nullptr)
        material->SetTexture(GetPropertyNameID("_MainTex"), FontTexture(*font));

    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetAllTriangles(triangles);
    const uint32_t vertexCount = mesh->GetVertexCount();
    // Indices are narrowed to 16 bits below, so a mesh with more than 65535 vertices is not drawn
    // at all.
    if (triangles.empty() || vertexCount == 0 || vertexCount > 65535)
        return;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<float> uvs(kMemTempAlloc);
    mesh->ExtractVertexArray(positions);
    mesh->ExtractUVArray(0, uvs, 2);
    std::vector<TextRendering::GUIVertex> vertices(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f p = v < positions.size() ? positions[v] : Vector3f(0.0f, 0.0f, 0.0f);
        vertices[v].position = Vector3f(p.x + originX, p.y + originY, 0.0f);
        // White vertices leave the tint to the _Color property set above.
        vertices[v].color = ColorRGBA32(255, 255, 255, 255);
        // Coordinates lie as pairs in a flat array: vertex 3 reads elements 6 and 7. A vertex
        // without a full pair gets (0, 0).
        vertices[v].uv = 2 * v + 1 < uvs.size() ? Vector2f(uvs[2 * v], uvs[2 * v + 1]) : Vector2f(0.0f, 0.0f);
    }
    std::vector<uint16_t> indices;
    indices.reserve(triangles.size());
    for (uint32_t index : triangles)
    {
        if (index < vertexCount)
            indices.push_back(static_cast<uint16_t>(index));
    }
    TextRendering::DrawGUIGeometry(vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(),
                                   static_cast<int32_t>(indices.size()), *material);
}

// Puts (0, 0) at the top left and (width, height) at the bottom right. The clip rectangle stays as
// it was, and the next clip entry applied on repaint may replace this projection.
void LoadGUIPixelMatrix(float width, float height)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, width, height, 0.0f, -1.0f, 100.0f);
    ApplyHalfTexelOffset(false, projection, RenderTexture::GetActive() == nullptr);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

int32_t GetDefaultGUISkinInstanceID()
{
    // Before the built-in resources are ready the answer is 0 and the flag stays clear, so a later
    // call still does the lookup.
    if (!gDefaultSkinFetched && AreBuiltinResourcesInitialized())
    {
        gDefaultSkinFetched = true;
        gDefaultSkin = GetBuiltinResourceManager().GetResourceInstanceID(kSkinClassID, "GameSkin/GameSkin.guiskin");
    }
    return gDefaultSkin;
}

void InstallGUIClipDeviceSetup(bool install)
{
    SetGUIClipDeviceSetup(install ? &SetUpDeviceForClip : nullptr);
}

// A null shader selects the built-in one again. Clearing the material slots is what makes the
// change take effect, since GetMaterial reads the shaders only when it creates a material.
void SetGUIShadersForTesting(Object* blit, Object* clip, Object* clipText)
{
    gTestShaders[0] = blit != nullptr ? blit->GetInstanceID() : 0;
    gTestShaders[1] = clip != nullptr ? clip->GetInstanceID() : 0;
    gTestShaders[2] = clipText != nullptr ? clipText->GetInstanceID() : 0;
    gBlitMaterial = gClipMaterial = gClipTextMaterial = 0;
}

// Forgets the IDs without destroying the objects; the next use creates or looks them up afresh.
// Shaders set for testing stay in force.
void ReleaseGUIDrawingResources()
{
    gBlitMaterial = gClipMaterial = gClipTextMaterial = gClipTexture = 0;
    gDefaultSkin = 0;
    gDefaultSkinFetched = false;
}
} // namespace IMGUI
