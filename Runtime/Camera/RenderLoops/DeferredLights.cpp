/*
 * Supplies the lights, light shapes and depth textures that the deferred and light pre-pass loops
 * draw with. A loop turns the layers that lights leave out into a stencil table, fills a light
 * list whose entries point into the cull's active lights, draws the lights as meshes or quads, and
 * then releases the list so that its shadow jobs go back. The meshes, the spot cookie and one
 * effect material are remembered in file-level variables, which a start-up and clean-up hook
 * resets. The depth helpers borrow textures from the temporary pool, publish them in render loop
 * slots and report a shortage with null or false.
 */
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
constexpr int32_t kMeshClassID = 43;
constexpr const char* kLightVolumeNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx",
                                                                  "pyramid.fbx"};
// Instance IDs rather than pointers, so a mesh that is gone is noticed: FindLightVolumeMesh finds
// nothing and LoadLightVolumeMeshes fetches it again. Zero stands for a volume that is not loaded.
int32_t g_LightVolumeIDs[kLightVolumeMeshCount] = {};
FastPropertyName g_LightTexture0;
PPtr<Texture2D> g_SpotCookie;
// Tells a lookup that found no cookie from one not yet made, so a scene without a spot cookie is
// not asked for it again at each light.
bool g_SpotCookieLooked = false;
PPtr<Talvo::Material> g_CombineDepthNormalsMaterial;

Mesh* FindLightVolumeMesh(int32_t which)
{
    return FindMeshObject(g_LightVolumeIDs[which]);
}

int32_t DeferredLightIdentifier(const ActiveLight& light)
{
    return light.sharedData != nullptr ? light.sharedData->m_Owner : 0;
}
// Registered below for both start-up and clean-up. The cookie flag must fall together with the
// cookie: left set, SetLightCookieTexture would go on using the emptied reference without asking
// the settings again.
void ForgetLightVolumes(void*)
{
    InitLightVolumeNames();
    g_SpotCookie = PPtr<Texture2D>();
    g_SpotCookieLooked = false;
    g_CombineDepthNormalsMaterial = PPtr<Talvo::Material>();
}
const InitCleanupRegistration s_LightVolumeRegistration(&ForgetLightVolumes, &ForgetLightVolumes, 0);
} // namespace

// Layers and stencil ----------------------------------------------------------------------------

void BuildLayerStencilTable(uint32_t layerMask, LayerStencilTable& table)
{
    table.values[0] = static_cast<int32_t>(layerMask);
    int32_t count = 0;
    // Four stencil bits are handed out, counting down from 3. For layerMask 0x105 (layers 0, 2 and
    // 8) layer 0 gets bit 3, layer 2 bit 2 and layer 8 bit 1, and the count is 3. Once nextBit has
    // dropped to -1, further layers of the mask keep the -1 written at the top of the loop, though
    // they still add to the count.
    int32_t nextBit = 3;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        table.values[1 + layer] = -1;
        if ((layerMask & (1u << layer)) == 0)
            continue;
        ++count;
        if (nextBit >= 0)
            table.values[1 + layer] = nextBit--;
    }
    table.values[33] = count;
}

// ANDs the culling masks and inverts the result, so a layer is reported as soon as one light
// leaves it out. With the masks 0xFFFFFFFF and 0xFFFFFFFE the AND is 0xFFFFFFFE and the result 1,
// which is layer 0. No manager, no lights or only empty masks give 0.
uint32_t GetLightExcludedLayers()
{
    const LightManager* manager = GetLightManager();
    if (manager == nullptr || manager->GetLightCount() == 0)
        return 0;
    uint32_t lit = 0xFFFFFFFFu;
    for (const Light& light : *manager)
    {
        const uint32_t mask = light.GetLightData().m_CullingMask;
        if (mask != 0)
            lit &= mask;
    }
    return ~lit;
}

// If the table gives layer 0 bit 3, a mask of 0xFFFFFFFE yields 1 << 3 = 8. A left-out layer
// without a bit adds nothing, and the full mask exits early because it leaves no layer out.
uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LayerStencilTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        const int32_t bit = table.values[1 + layer];
        if ((cullingMask & (1u << layer)) == 0 && bit >= 0)
            bits |= 1u << bit;
    }
    return bits;
}

// The light list ------------------------------------------------------------------------------------

void PrepareDeferredLight(DeferredLightEntry& entry, ActiveLight& light, CullResults& cullResults,
                          ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    // The entry keeps a pointer into the active light array, so that array must not be resized or
    // freed while the list is in use.
    entry.light = &light;
    entry.shadowJob = nullptr;
    // A cached map wins over a new job, so an entry holds at most one of the two. The lookup comes
    // before the quality test: a cached map is attached even when the current quality level has
    // shadows switched off.
    entry.cachedShadow = cache != nullptr ? cache->Find(DeferredLightIdentifier(light)) : nullptr;
    if (entry.cachedShadow != nullptr || light.shadowCasters == nullptr)
        return;
    const QualitySettings* quality = FindQualitySettings();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return;
    entry.shadowJob = PrepareShadowMap(cullResults, light, receiverBounds);
}

void PrepareDeferredLights(DeferredLightList& list, ActiveLights& activeLights, CullResults& cullResults,
                           ShadowMapCache* cache, const MinMaxAABB& receiverBounds)
{
    list.entries.clear();
    list.hasMainLight = activeLights.hasMainLight != 0 && !activeLights.lights.empty();
    list.mainLight = DeferredLightEntry();
    // The main light is record 0, so the loop starts at 1 to keep it out of the entries.
    // hasMainLight demands a non-empty array, which keeps size() - first from wrapping below zero
    // in the reserve.
    const size_t first = list.hasMainLight ? 1 : 0;
    list.entries.reserve(activeLights.lights.size() - first);
    for (size_t i = first; i < activeLights.lights.size(); ++i)
    {
        ActiveLight& light = activeLights.lights[i];
        if (light.sharedData == nullptr)
            continue;
        list.entries.push_back(DeferredLightEntry());
        PrepareDeferredLight(list.entries.back(), light, cullResults, cache, receiverBounds);
    }
    if (list.hasMainLight)
        PrepareDeferredLight(list.mainLight, activeLights.lights[0], cullResults, cache, receiverBounds);
}

void ReleaseDeferredLights(DeferredLightList& list)
{
    auto release = [](DeferredLightEntry& entry)
    {
        if (entry.shadowJob != nullptr)
            ReleaseShadowMapJobHeader(entry.shadowJob);
        // Cleared so that releasing the same list again does not hand the job back twice.
        entry.shadowJob = nullptr;
    };
    for (DeferredLightEntry& entry : list.entries)
        release(entry);
    release(list.mainLight);
    list.entries.clear_dealloc();
    list.hasMainLight = false;
}

// Light volumes ---------------------------------------------------------------------------------------

void InitLightVolumeNames()
{
    for (int32_t& id : g_LightVolumeIDs)
        id = 0;
    FastPropertyName::Init(g_LightTexture0, "_LightTexture0");
}

void LoadLightVolumeMeshes()
{
    for (int32_t i = 0; i < kLightVolumeMeshCount; ++i)
    {
        if (FindLightVolumeMesh(i) != nullptr)
            continue;
        Object* mesh = GetBuiltinResourceManager().GetResource(kMeshClassID, kLightVolumeNames[i]);
        // A resource that cannot be found leaves 0, so the next call tries again, and until then
        // DrawLightShape draws nothing for that volume.
        g_LightVolumeIDs[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

int32_t GetLightVolumeMeshID(int32_t which)
{
    return which >= 0 && which < kLightVolumeMeshCount ? g_LightVolumeIDs[which] : 0;
}

int32_t DrawLightShape(Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
                       const Matrix4x4f& localToWorld, bool drawAsQuad, const VertexChannelBindings& bindings)
{
    // Read without a null test: callers must pass an active light that has shared data, as the
    // entries built by PrepareDeferredLights do.
    const SharedLightData& data = *light.sharedData;
    const float range = data.m_Range;
    if (!drawAsQuad && data.m_Type == kLightSpot)
    {
        Mesh* pyramid = FindLightVolumeMesh(kLightVolumePyramid);
        if (pyramid == nullptr)
            return 0;
        // Dividing by the cotangent of the half angle multiplies by its tangent, which gives the
        // cone's half width at full range. With range 10 and a half angle of 45 degrees the side
        // is 10; at 30 degrees it is 10 / 1.732, about 5.77. The scale stands right of
        // localToWorld, so the mesh is stretched in the light's own space before it is turned and
        // moved.
        const float side = range / data.m_CotanHalfSpotAngle;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, range));
        DrawMeshWithMatrix(bindings, *pyramid, localToWorld * scale, -1);
        return 1;
    }
    if (!drawAsQuad && data.m_Type == kLightPoint)
    {
        const bool fine = light.screenRect.height > 0.25f;
        Mesh* sphere = FindLightVolumeMesh(fine ? kLightVolumeIcosphere : kLightVolumeIcosahedron);
        if (sphere == nullptr)
            return 0;
        Matrix4x4f matrix;
        // Built from position and range alone, so the light's rotation and scale have no effect on
        // the sphere; localToWorld is not used for point lights.
        matrix.SetTranslate(lightPosition);
        matrix.Get(0, 0) = range;
        matrix.Get(1, 1) = range;
        matrix.Get(2, 2) = range;
        DrawMeshWithMatrix(bindings, *sphere, matrix, -1);
        return fine ? 2 : 3;
    }
    const Rectf& r = light.screenRect;
    DrawLightScreenQuad(camera, bindings, r.x, r.x + r.width, r.y, r.y + r.height, camera.GetProjectionNear() * 1.001f);
    return 4;
}

void DrawLightScreenQuad(Camera& camera, const VertexChannelBindings& bindings, float x0, float x1, float y0,
                         float y1, float z)
{
    GfxDevice& device = GetGfxDevice();
    {
    // The inner block limits how long the orthographic matrices stay loaded: the saved view and
    // projection come back at its closing brace, and only then are the device's camera planes
    // updated, so that they match the restored matrices.
    DeviceViewProjectionMatricesState saved(device);
    // The corners run around the rectangle, as a quad primitive needs; listed row by row, the quad
    // would cross itself.
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = camera.ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], z));
    LoadUnitOrthoMatrix(1, device, 0.0f, camera.GetProjectionFar());
    device.ImmediateBegin(kPrimitiveQuads, &bindings);
    for (int i = 0; i < 4; ++i)
    {
        // Normal and texture coordinate come before the vertex, since an immediate-mode vertex
        // takes the attributes current when it is issued.
        device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateTexCoordAll(corners[i][0], corners[i][1], 0.0f);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
    }
    UpdateDeviceCameraPlanes(device);
}

void SetLightCookieTexture(const SharedLightData& light, Talvo::Material& material)
{
    Texture* cookie = light.GetCookie();
    if (cookie == nullptr)
    {
        // The flag is set only once render settings were found, so a call made before they exist
        // does not settle the matter and a later light looks again.
        if (!g_SpotCookieLooked)
        {
            const RenderSettings* settings = FindRenderSettings();
            if (settings != nullptr)
            {
                g_SpotCookie = settings->GetSpotCookie();
                g_SpotCookieLooked = true;
            }
        }
        cookie = static_cast<Texture2D*>(g_SpotCookie);
    }
    if (!g_LightTexture0.IsValid())
        FastPropertyName::Init(g_LightTexture0, "_LightTexture0");
    material.SetTexture(g_LightTexture0, cookie);
}

// Depth textures --------------------------------------------------------------------------------------

RenderTexture* GetLightingPathTexture(const char* name, int32_t width, int32_t height, int32_t depthFormat,
                                      int32_t colorFormat, uint32_t flags, int32_t readWrite)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(width, height, depthFormat, colorFormat, flags, readWrite, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    // The pool has lent the texture by now, so a failed Create must give it back, or it would stay
    // lent with nobody holding it.
    if (!texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    return texture;
}

void ReleaseLightingPathTexture(RenderTexture* texture)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    if (texture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(texture);
}

bool ResolveDeferredDepth(GfxDevice& device, RenderLoop& renderLoop, int32_t depthFormat, RenderTexture*& texture,
                          TextureID& textureID, bool& ownDepthBuffer)
{
    // Cleared before the device test, so the caller sees no texture on the early exits.
    // ownDepthBuffer is written only on success and must be set to false beforehand, as
    // DeferredLoop::Run does.
    texture = nullptr;
    textureID = TextureID();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return false;
    RenderTexture* resolved = GetLightingPathTexture("Deferred Depth", -1, -1, depthFormat, kRTFormatDepth,
                                                     kTempBufferDepthSurfaceFlag);
    if (resolved == nullptr)
        return false;
    renderLoop.SetBuiltinRenderTexture(kRenderLoopTextureResolvedDepth, resolved);
    device.ResolveDepthIntoTexture(resolved->GetColorSurface(), resolved->GetDepthSurface());
    texture = resolved;
    textureID = resolved->GetTextureID();
    ownDepthBuffer = true;
    return true;
}

RenderTexture* RenderBasePassDepth(RenderLoopContext& context, RenderObjectDataList& objects,
                                   const dynamic_array<int32_t>& sortedIndices, ShaderPassContext& passContext)
{
    RenderTexture* depth =
        GetLightingPathTexture("Deferred BasePassDepth", -1, -1, kDepthFormat24, kRTFormatDepth, 0);
    if (depth == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(depth);
    context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTextureBaseDepth, depth);
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    for (const int32_t index : sortedIndices)
    {
        RenderObjectData& object = objects[static_cast<size_t>(index)];
        const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
        // A null shader gives a null parsed shader and so the index -1. The test below therefore
        // also guarantees that parsed can be dereferenced further down.
        const int32_t subShader = parsed != nullptr ? parsed->GetRenderPathSubShader(Vantrel::kRenderPathPrePass) : -1;
        if (subShader < 0 || object.node == nullptr || object.node->renderer == nullptr || object.material == nullptr)
            continue;
        // Fade and winding are set for each object before its passes are applied; otherwise the
        // state of the object drawn before it would carry over.
        ApplyLODFade(device, passContext, object.node->lodFade);
        ApplyOddNegativeScale(device, (object.node->transformType & kTransformTypeOddNegativeScale) != 0);
        const Vantrel::SubShader& sub = *parsed->subShaders[static_cast<size_t>(subShader)];
        for (int32_t j = 0; j < sub.GetPassCount(); ++j)
        {
            Vantrel::Pass* pass = sub.GetPass(j);
            if (pass->GetLightMode() != Vantrel::kLightModePrePassBase)
                continue;
            const VertexChannelBindings channels =
                object.material->SetPassWithShader(*pass, passContext, object.shader, j);
            if (channels.boundComponents == 0 && channels.usedChannels == 0)
                continue;
            device.SetWorldMatrixAndType(object.node->worldMatrix, object.node->transformType);
            object.node->renderer->Render(object.subsetIndex, channels);
        }
    }
    return depth;
}

void RenderLeftoverDepth(RenderLoopContext& context, RenderTexture* target, RenderObjectDataList& leftovers,
                         RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, int32_t /*width*/,
                         int32_t /*height*/, bool depthTextureRequested)
{
    if (leftovers.empty())
        return;
    // Holds the chosen objects in temporary memory. The pointer below selects either this list or
    // the whole leftover list, so nothing is copied when all of them are wanted.
    RenderObjectDataList receivers(kMemTempAlloc);
    RenderObjectDataList* drawn = &leftovers;
    if (!depthTextureRequested)
    {
        for (const RenderObjectData& object : leftovers)
        {
            const Vantrel::ParsedShader* parsed =
                object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
            const bool forward =
                parsed != nullptr && parsed->GetRenderPathSubShader(Vantrel::kRenderPathForward) >= 0;
            if (forward && object.node != nullptr && object.node->renderer != nullptr &&
                object.node->renderer->GetReceiveShadows())
                receivers.push_back(object);
        }
        if (receivers.empty())
            return;
        drawn = &receivers;
    }
    RenderTexture* textures[1] = {target};
    // Their caster passes draw the true depth: no light's bias may push them. The forward
    // loop draws the same objects again over this depth with other vertex programs, whose
    // positions differ in the last bits: one unit of depth bias lets those draws win the
    // depth test instead of fighting it.
    RenderTexture::SetActiveSurfaces(1, &colorSurface, depthSurface, textures, 0, -1, 0);
    // Looked up once and remembered; -1 means that the name has no built-in vector, and the reset
    // is then skipped.
    static const int casterBias = []
    {
        InitBuiltinParamNameTables();
        int number = -1;
        FindBuiltinVectorParam("talvo_LightShadowBias", number);
        return number;
    }();
    if (casterBias >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(casterBias, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    GfxDevice& device = GetGfxDevice();
    device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderObjectsDepth(context, *drawn);
    // The global bias outlives this function, so it has to return to zero or later draws would be
    // pushed back too.
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* RenderCombinedDepthNormals(RenderLoopContext& context)
{
    // Fetched before the texture, so a missing shader leaves no borrowed texture behind.
    Talvo::Material* material =
        GetBuiltinEffectMaterial(g_CombineDepthNormalsMaterial, "Hidden/Internal-CombineDepthNormals");
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = GetLightingPathTexture("Camera DepthNormals", -1, -1, kDepthFormatNone, kRTFormatARGB32, 0);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(1, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    Graphics::Blit(nullptr, texture, material, 0, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    context.renderLoop->SetBuiltinRenderTexture(kRenderLoopTextureDepthNormals, texture);
    static const FastPropertyName depthNormals = GetPropertyNameID("_CameraDepthNormalsTexture");
    static const FastPropertyName lastDepthNormals = GetPropertyNameID("_LastCameraDepthNormalsTexture");
    // Both names get the same texture, so shaders reading either one see this render's result. The
    // texture stays lent and passes to the caller.
    g_ShaderPassContext->properties.SetTexture(depthNormals, texture);
    g_ShaderPassContext->properties.SetTexture(lastDepthNormals, texture);
    return texture;
}
