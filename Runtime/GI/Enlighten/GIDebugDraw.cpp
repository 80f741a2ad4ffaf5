/*
 * Draws GI inspection graphics straight onto the device: a world-space box around a renderer, and
 * a GI texture as an overlay with the renderer's UV layout in wireframe on top. Each routine
 * fetches a shared debug material, writes its colours and decode values, sets its first pass and
 * issues geometry with the channel bindings that pass returned. The overlay works out its size,
 * then paints the border quad, the texture quad and the UV layout, in that order because each lies
 * over the one before. A guard holds the viewport and matrices meanwhile, so an early return still
 * restores them.
 */
#include "Runtime/GI/Enlighten/GIDebugDraw.h"

#include <algorithm>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/EnlightenSystems.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/RuntimeShader.h"

const float kGIDebugOutlineColor[4] = {0.4901961f, 0.6901961f, 0.9803922f, 0.372549f};
const float kGIDebugBorderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kGIDebugUnscaledBorderColor[4] = {0.9490196f, 0.7215686f, 0.2666667f, 1.0f};

namespace
{
constexpr uint32_t kGIDebugHideFlags = 61;

// A debug material made once from its shader, found again by instance ID; while the shader
// is missing, every use looks again.
class GIDebugMaterial
{
public:
    explicit GIDebugMaterial(const char* shaderName) : m_ShaderName(shaderName) {}
    Talvo::Material* Get()
    {
        // Only the ID is kept, so a material destroyed elsewhere is looked up as null and made
        // anew instead of being used through a stale pointer.
        if (Talvo::Material* material = dynamic_cast<Talvo::Material*>(FindObjectInMap(m_InstanceID)))
            return material;
        m_InstanceID = 0;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(m_ShaderName) : nullptr;
        if (shader == nullptr || shader->GetActiveSubShader() == nullptr)
            return nullptr;
        Talvo::Material* material = Talvo::Material::CreateMaterial(shader, kGIDebugHideFlags);
        if (material != nullptr)
            m_InstanceID = material->GetInstanceID();
        return material;
    }

private:
    const char* m_ShaderName;
    int32_t m_InstanceID = 0;
};

GIDebugMaterial& UnlitColorMaterial()
{
    static GIDebugMaterial material("Unlit/Color");
    return material;
}

GIDebugMaterial& TextureUVMaterial()
{
    static GIDebugMaterial material("Hidden/GIDebug/TextureUV");
    return material;
}

GIDebugMaterial& UVsAsPositionsMaterial()
{
    static GIDebugMaterial material("Hidden/GIDebug/UV1sAsPositions");
    return material;
}

ColorRGBAf ToColor(const float values[4])
{
    return ColorRGBAf(values[0], values[1], values[2], values[3]);
}

// Pass 0 of the material's active sub-shader; null bindings when it has none.
bool SetFirstPass(Talvo::Material& material, VertexChannelBindings& bindings)
{
    Shader* shader = material.GetShader();
    if (shader == nullptr || shader->GetActiveSubShader() == nullptr || shader->GetActiveSubShader()->GetPassCount() == 0)
        return false;
    bindings = material.SetPass(0, *g_ShaderPassContext, shader->GetActiveSubShaderIndex());
    return true;
}

// Writes one transform under both lightmap names, each in two places: the device's built-in
// values, when the name has a number there, and the global property sheet. Nothing puts the old
// values back, so a draw that depends on them has to set its own first.
void SetDebugLightmapST(GfxDevice& device, const Vector4f& st)
{
    InitBuiltinParamNameTables();
    for (const char* name : {"talvo_LightmapST", "talvo_DynamicLightmapST"})
    {
        int number = -1;
        if (FindBuiltinVectorParam(name, number) && number >= 0)
            device.GetBuiltinParamValues().SetVectorParam(number, st);
        g_ShaderPassContext->properties.SetVector(GetPropertyNameID(name), st);
    }
}

// Restores the device's viewport and matrices however the overlay ends.
struct OverlayStateGuard
{
    explicit OverlayStateGuard(GfxDevice& d) : device(d), matrices(d), viewport(d.GetViewport()) {}
    ~OverlayStateGuard() { device.SetViewport(viewport); }
    GfxDevice& device;
    DeviceMVPMatricesState matrices;
    RectInt viewport;
};

// Fills whatever viewport is set, because the overlay's projection maps the unit square onto all
// of it.
void DrawColoredUnitQuad(GfxDevice& device, Talvo::Material& material, const float color[4])
{
    material.SetColor(GetPropertyNameID("_Color"), ToColor(color));
    VertexChannelBindings bindings;
    if (SetFirstPass(material, bindings))
        DrawUnitQuad(device, &bindings, false, 1.0f, 1.0f);
}

// Runs inside the overlay's guard and relies on its viewport and unit projection, so a UV range of
// 0 to 1 lands on the texture just drawn. Renderers other than mesh renderers, and those without a
// cached mesh, get no layout.
void DrawRendererUVLayout(GfxDevice& device, Renderer& renderer, int32_t uvMode)
{
    MeshRenderer* meshRenderer = dynamic_cast<MeshRenderer*>(&renderer);
    Talvo::Material* material = UVsAsPositionsMaterial().Get();
    if (meshRenderer == nullptr || material == nullptr || meshRenderer->GetCachedMesh() == nullptr)
        return;
    // The identity transform stays in force for realtime UVs without a mapping record and for
    // static UVs of a statically batched renderer.
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    if (uvMode == 1)
    {
        LightmapSettings* settings = FindLightmapSettings();
        const EnlightenRendererInformation* record =
            settings != nullptr ? settings->GetEnlightenSceneMapping().FindRendererInformation(renderer.GetInstanceID())
                                : nullptr;
        if (record != nullptr)
            st = ComputeDynamicLightmapST(meshRenderer, *record);
    }
    else if (!meshRenderer->IsStaticBatched())
    {
        st = meshRenderer->m_LightmapTilingOffset;
    }
    SetDebugLightmapST(device, st);
    material->SetColor(GetPropertyNameID("_Color"), ToColor(kGIDebugOutlineColor));
    material->SetFloat(GetPropertyNameID("_StaticUV1"), uvMode == 0 ? 1.0f : 0.0f);
    Mesh& mesh = *meshRenderer->GetCachedMesh();
    const int32_t subMeshes = static_cast<int32_t>(mesh.GetSubMeshCount());
    const bool savedWireframe = device.GetWireframe();
    device.SetWireframe(true);
    for (int32_t subMesh = 0; subMesh < subMeshes; ++subMesh)
    {
        VertexChannelBindings bindings;
        if (SetFirstPass(*material, bindings))
            DrawMesh(bindings, mesh, subMesh);
    }
    device.SetWireframe(savedWireframe);
}
} // namespace

void DrawRendererBounds(const AABB& bounds)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The corners are already in world space, so the world matrix must be identity; the view and
    // projection stay as the camera left them.
    device.SetWorldMatrix(Matrix4x4f());
    Talvo::Material* material = UnlitColorMaterial().Get();
    VertexChannelBindings bindings;
    if (material != nullptr)
    {
        material->SetColor(GetPropertyNameID("_Color"), ToColor(kGIDebugOutlineColor));
        if (SetFirstPass(*material, bindings))
        {
            const Vector3f extent = bounds.GetExtent() * 1.01f;
            const Vector3f& c = bounds.GetCenter();
            Vector3f corners[8];
            // Bits 0, 1 and 2 of the index choose the side in x, y and z: corner 5 (binary 101)
            // lies at +x, -y, +z.
            for (int32_t i = 0; i < 8; ++i)
                corners[i] = Vector3f(c.x + ((i & 1) ? extent.x : -extent.x), c.y + ((i & 2) ? extent.y : -extent.y),
                                      c.z + ((i & 4) ? extent.z : -extent.z));
            // Each edge joins two corners whose indices differ in one bit: the first four run
            // along x, the next four along y and the last four along z.
            static constexpr int32_t kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
            device.ImmediateBegin(kPrimitiveLines, &bindings);
            for (const auto& edge : kEdges)
            {
                for (int32_t end : edge)
                    device.ImmediateVertex(corners[end].x, corners[end].y, corners[end].z);
            }
            device.ImmediateEnd();
        }
    }
    device.SetWorldMatrix(savedWorld);
}

// Settles the height first and derives the width from it, so the aspect holds whichever side is
// the limit. At scale 1 on a 1920 x 1080 screen the limits are 1910 and 1070: a 512 x 256 texture
// has aspect 0.5 and becomes 1910 x 955, while a 256 x 256 one is held by the height and becomes
// 1070 x 1070.
void ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight,
                          float scale, int32_t& width, int32_t& height)
{
    width = textureWidth;
    height = textureHeight;
    // Written as a negation so that a NaN scale also falls back to the texture's own size; the
    // size tests keep the divisions below from meeting zero.
    if (!(scale > 0.0f) || textureWidth <= 0 || textureHeight <= 0)
        return;
    const int32_t a = static_cast<int32_t>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale);
    const int32_t b = static_cast<int32_t>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
    const float aspect = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
    height = std::min(static_cast<int32_t>(static_cast<float>(a) * aspect), b);
    width = static_cast<int32_t>(static_cast<float>(height) / aspect);
}

// Without a screen manager the screen counts as 0 x 0; with a positive scale the fitted size is
// then zero or less, and the overload below draws nothing.
bool DrawGITextureOverlay(Texture2D& texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale)
{
    const ScreenManager* screen = GetScreenManager();
    return DrawGITextureOverlay(texture, uvMode, renderer, type, scale, screen != nullptr ? screen->GetWidth() : 0,
                                screen != nullptr ? screen->GetHeight() : 0);
}

bool DrawGITextureOverlay(Texture2D& texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale,
                          int32_t screenWidth, int32_t screenHeight)
{
    if (!HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    OverlayStateGuard guard(device);
    int32_t width = 0, height = 0;
    ComputeGIOverlaySize(texture.GetDataWidth(), texture.GetDataHeight(), screenWidth, screenHeight, scale, width,
                         height);
    // A very long, thin texture can end here too: 4096 x 1 with a width limit of 1910 gets a
    // height of 0.
    if (width <= 0 || height <= 0)
        return false;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());

    Talvo::Material* border = UnlitColorMaterial().Get();
    if (border == nullptr)
        return false;
    // The border is a filled quad; the texture quad at (5, 5) later covers all of it but the
    // outermost ring of one pixel.
    device.SetViewport(RectInt(4, 4, width + 2, height + 2));
    DrawColoredUnitQuad(device, *border, scale > 0.0f ? kGIDebugBorderColor : kGIDebugUnscaledBorderColor);

    Talvo::Material* textured = TextureUVMaterial().Get();
    if (textured == nullptr)
        return false;
    device.SetViewport(RectInt(5, 5, width, height));
    const bool gamma = GetActiveColorSpace() != 1;
    Vector4f decode(-1.0f, 1.0f, 0.0f, 0.0f);
    float toLinear = 0.0f, staticUV = 0.0f;
    // Types 5 and 6 turn on the static UV switch. The conversion to linear is asked for only with
    // the two named types, and only while the active colour space is not 1. Type 6 and unlisted
    // types keep the default decode vector, whose first component is -1.
    switch (type)
    {
    case kGITextureEmission: decode = Vector4f(97.0f, 1.0f, 0.0f, 0.0f); toLinear = gamma ? 1.0f : 0.0f; break;
    case kGITextureIrradiance: decode = Vector4f(5.0f, 1.0f, 0.0f, 0.0f); toLinear = gamma ? 1.0f : 0.0f; break;
    case 5: decode = Vector4f(5.0f, 1.0f, 0.0f, 0.0f); staticUV = 1.0f; break;
    case 6: staticUV = 1.0f; break;
    default: break;
    }
    textured->SetTexture(GetPropertyNameID("_MainTex"), &texture);
    textured->SetFloat(GetPropertyNameID("_StaticUV1"), staticUV);
    textured->SetColor(GetPropertyNameID("_Decode_HDR"), ColorRGBAf(decode.x, decode.y, decode.z, decode.w));
    textured->SetFloat(GetPropertyNameID("_ConvertToLinearSpace"), toLinear);
    SetDebugLightmapST(device, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    VertexChannelBindings bindings;
    if (!SetFirstPass(*textured, bindings))
        return false;
    DrawUnitQuad(device, &bindings, false, 1.0f, 1.0f);

    if (renderer != nullptr && scale > 0.0f)
        DrawRendererUVLayout(device, *renderer, uvMode);
    return true;
}
