/*
 * Draws one light at a time into a light buffer and supplies the draw-state and stencil helpers
 * for the object passes that such lighting relies on. On the object side, a compact draw state
 * decides when queued draws must be flushed and a pass applied again, and a stencil reference
 * records what kind of object covers a pixel. On the light side, RenderLightingPathLight sets the
 * light's values, obtains its shadow map, restores the target and matrices, may mark the light's
 * volume in the stencil, and then draws the light. Built-in parameter numbers and property names
 * are looked up once and shared through function-local statics.
 */
#include "Runtime/Camera/RenderLoops/LightingPathLight.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowCasterRendering.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"

using Talvo::Material;

namespace
{
constexpr uint16_t kLightingPathLightmapNone = 0xFFFE;

// Numbers of the built-in shader parameters set here. The name tables are initialised before the
// lookups, and each number starts at -1, which the setters below take as absent. For the shadow
// offsets only the first of four is looked up; the others are reached by adding 1 to 3.
struct LightingPathBuiltinNumbers
{
    LightingPathBuiltinNumbers()
    {
        InitBuiltinParamNameTables();
        FindBuiltinVectorParam("talvo_LightmapFade", lightmapFade);
        FindBuiltinVectorParam("talvo_ShadowFadeCenterAndType", shadowFadeCenter);
        FindBuiltinVectorParam("talvo_Ambient", ambient);
        FindBuiltinMatrixParam("_LightMatrix0", lightMatrix);
        FindBuiltinVectorParam("_LightShadowData", shadowData);
        FindBuiltinMatrixParam("_World2Shadow", worldToShadow);
        FindBuiltinVectorParam("_LightPositionRange", positionRange);
        FindBuiltinVectorParam("_ShadowOffsets0", offsets);
    }
    int lightmapFade = -1, shadowFadeCenter = -1, ambient = -1, lightMatrix = -1, shadowData = -1,
        worldToShadow = -1, positionRange = -1, offsets = -1;
};
// The static is built on the first call rather than at program start, so the lookups run only once
// something needs a number.
const LightingPathBuiltinNumbers& LightingPathBuiltins()
{
    static const LightingPathBuiltinNumbers numbers;
    return numbers;
}

void SetPathBuiltinVector(int number, const Vector4f& value)
{
    if (number >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(number, value);
}

void SetPathBuiltinMatrix(int number, const Matrix4x4f& value)
{
    if (number >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(number, value);
}

struct LightingPathNames
{
    FastPropertyName lightPos = GetPropertyNameID("_LightPos");
    FastPropertyName lightDir = GetPropertyNameID("_LightDir");
    FastPropertyName lightColor = GetPropertyNameID("_LightColor");
    FastPropertyName lightAsQuad = GetPropertyNameID("_LightAsQuad");
    FastPropertyName shadowMapTexture = GetPropertyNameID("_ShadowMapTexture");
    FastPropertyName lightTextureB0 = GetPropertyNameID("_LightTextureB0");
    FastPropertyName srcBlend = GetPropertyNameID("_SrcBlend");
    FastPropertyName dstBlend = GetPropertyNameID("_DstBlend");
};
const LightingPathNames& LightingPathNameIDs()
{
    static const LightingPathNames names;
    return names;
}
} // namespace

// Draw states and stencil --------------------------------------------------------------------

bool PrePassStateEquals(const PrePassDrawState& a, const PrePassDrawState& b)
{
    // The LOD fades are compared through LODFadesAgree, not by ==, so that helper decides which
    // fades may share a batch.
    return a.material == b.material && a.shader == b.shader && a.propertyBlockHash == b.propertyBlockHash &&
           a.subShaderIndex == b.subShaderIndex && a.lightmapIndices == b.lightmapIndices &&
           LODFadesAgree(a.lodFade, b.lodFade);
}

PrePassDrawState MakePrePassDrawState(const RenderObjectData& object, int32_t subShader)
{
    PrePassDrawState state;
    state.material = object.material;
    state.shader = object.shader;
    state.propertyBlockHash = GetRenderObjectPropertyBlockHash(object.node);
    // The mirroring flag comes from the object's own field and the low 15 bits from the resolved
    // sub-shader, so mirrored and unmirrored objects of one material never compare equal. A
    // subShader of -1 is stored as 0x7FFF.
    state.subShaderIndex =
        static_cast<uint16_t>((object.subShaderIndex & kRenderObjectOddNegativeScale) | (subShader & 0x7FFF));
    state.lightmapIndices = object.GetLightmapIndicesWord();
    state.lodFade = object.node != nullptr ? object.node->lodFade : 0.0f;
    return state;
}

// A starting value for the previous state: address 1 is no real material, so the first object
// compared with it counts as a change. The pointer may only be compared, never dereferenced.
PrePassDrawState NoPrePassDrawState()
{
    PrePassDrawState state;
    state.material = reinterpret_cast<const Material*>(uintptr_t(1));
    return state;
}

// Returns false when the object can go on with the state of the one before it. On a change it
// records the new state in pass.previous and applies the parts that belong to the object rather
// than to a shader pass: the LOD fade and the mirroring.
bool BeginGeometryPassObject(GeometryPassState& pass, const RenderObjectData& object, int32_t subShader,
                             BatchRenderer& batch, GfxDevice& device, ShaderPassContext& passContext)
{
    const PrePassDrawState state = MakePrePassDrawState(object, subShader);
    if (PrePassStateEquals(state, pass.previous))
        return false;
    // The queued draws were added under the old fade and mirroring, so they must go out before
    // either changes.
    batch.Flush();
    pass.previous = state;
    ApplyLODFade(device, passContext, state.lodFade);
    ApplyOddNegativeScale(device, object.IsOddNegativeScale());
    return true;
}

// Draws the object once for each pass of the sub-shader that has the wanted light mode. The last
// applied pass, reference and bindings stay in the GeometryPassState, so following objects can
// join the same batch. The object's node, renderer and material must exist.
void DrawGeometryPassObject(GeometryPassState& pass, RenderObjectData& object, const Vantrel::SubShader& sub,
                            int32_t lightMode, uint32_t ref, bool stateChanged, bool objectLightmaps,
                            DeviceStencilState* stencil, BatchRenderer& batch, GfxDevice& device,
                            ShaderPassContext& passContext, MinMaxAABB* receiverBounds)
{
    BaseRenderer& renderer = *object.node->renderer;
    for (int32_t k = 0; k < sub.GetPassCount(); ++k)
    {
        Vantrel::Pass* shaderPass = sub.GetPass(k);
        if (shaderPass->GetLightMode() != lightMode)
            continue;
        // With a single matching pass, equal objects skip this block. With matching passes 0 and
        // 2, k differs from lastPass on every draw, so the pass is applied again for each object
        // and nothing batches across objects.
        if (stateChanged || k != pass.lastPass || ref != pass.lastRef)
        {
            batch.Flush();
            if (objectLightmaps)
                SetupObjectLightmaps(object.lightmapIndices[0], object.lightmapIndices[1], passContext);
            pass.bindings = PassBindings();
            pass.bindings.channels = object.material->SetPassWithShader(*shaderPass, passContext, object.shader, k);
            pass.bindings.flags = kPassFlagCanBatch;
            pass.haveBindings = HasChannelBindings(pass.bindings.channels);
            // The device's global reference bits are merged in here, while lastRef keeps the
            // caller's plain value, so the comparison above stays between like values.
            device.SetStencilState(stencil,
                                   static_cast<int32_t>(ref | static_cast<uint32_t>(device.GetGlobalStencilRefBits())));
            pass.lastPass = k;
            pass.lastRef = ref;
            // One application covers the object's state change; a further matching pass is still
            // applied because its index differs from lastPass.
            stateChanged = false;
        }
        // The bounds grow for a matching pass even if it yields no channel bindings and nothing is
        // drawn.
        if (receiverBounds != nullptr)
            receiverBounds->Encapsulate(MinMaxAABB(object.node->worldAABB));
        if (pass.haveBindings)
            batch.Add(&renderer, *object.node, object.subsetIndex, pass.bindings);
    }
}

// Builds the stencil value for an object's pixels. The dynamic bit is set only for objects neither
// lightmapped nor probe lit, and the beyond-shadows bit only outside the shadow range. A negative
// layerStencilBit adds no layer bit, while 3, for example, adds 8.
uint32_t LightingPathStencilRef(bool lightmappedOrProbeLit, bool withinShadowRange, int32_t layerStencilBit)
{
    uint32_t ref = lightmappedOrProbeLit ? kLightingPathStencilObject
                                         : kLightingPathStencilObject | kLightingPathStencilDynamic;
    if (!withinShadowRange)
        ref |= kLightingPathStencilBeyondShadows;
    if (layerStencilBit >= 0)
        ref |= 1u << layerStencilBit;
    return ref;
}

// Pass mode 0 looks at bit 0x80 alone, the other mode needs both 0x80 and 0x40. Layer bits go into
// the read mask but not the reference, so a pixel carrying one cannot match: with layerBits 0x04
// in mode 0, a stored 0x84 masks to 0x84 against a reference of 0x80, while a stored 0x80 matches.
LightPassStencil GetLightPassStencil(int32_t passMode, uint32_t layerBits, bool volumeMarked)
{
    LightPassStencil stencil;
    stencil.reference = passMode == 0 ? 0x80u : 0xC0u;
    stencil.readMask = (passMode == 0 ? 0x80u : 0xC0u) | layerBits;
    stencil.writeMask = 0xFF;
    stencil.operation = 0;
    // A marked volume adds its bit to both the reference and the mask, so only marked pixels
    // match. Writes are narrowed to that same bit, which keeps the object and layer bits intact
    // for the lights that follow.
    if (volumeMarked)
    {
        stencil.reference |= kLightingPathStencilLightVolume;
        stencil.readMask |= kLightingPathStencilLightVolume;
        stencil.writeMask = kLightingPathStencilLightVolume;
        stencil.operation = 1;
    }
    return stencil;
}

// The sub-shader already chosen for the object wins; otherwise the parsed shader picks one for the
// group. The result is -1 without a parsed shader, which GetObjectSubShader turns into null.
int32_t ResolveRenderPathSubShader(const RenderObjectData& object, int32_t group)
{
    const int32_t chosen = object.GetSubShaderIndex();
    if (chosen >= 0)
        return chosen;
    const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->GetRenderPathSubShader(group) : -1;
}

const Vantrel::SubShader* GetObjectSubShader(const RenderObjectData& object, int32_t index)
{
    const Vantrel::ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || index < 0 || static_cast<size_t>(index) >= parsed->subShaders.size())
        return nullptr;
    return parsed->subShaders[static_cast<size_t>(index)];
}

bool RendererUsesProbesForLightingPath(const BaseRenderer& renderer)
{
    // Tetrahedra are asked about only when the scene has probe data at all.
    const bool data = SceneHasLightProbeData();
    const bool tetrahedra = data && SceneHasLightProbeTetrahedra();
    return renderer.UsesLightProbes(tetrahedra, data ? 1 : 0);
}

// Tests the nearest point of the object's box, not just its centre. m[2], m[6] and m[10] are the
// view-depth row, so the sum is the box's half-size along the view. With a shadow distance of 100,
// a depth of 105 and a half-size of 10, the near side is at 95 and the object counts. Without a
// node only the depth itself is tested.
bool IsWithinShadowRange(const RenderObjectData& object, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    const float* m = worldToCamera.GetPtr();
    const Vector3f ext = object.node != nullptr ? object.node->worldAABB.GetExtent() : Vector3f::zero;
    return object.viewDepth <= shadowDistance ||
           object.viewDepth - (std::fabs(m[2]) * ext.x + std::fabs(m[6]) * ext.y + std::fabs(m[10]) * ext.z) <=
               shadowDistance;
}

bool IsLightmappedObject(const RenderObjectData& object)
{
    // 0xFFFE and 0xFFFF both count as not lightmapped.
    return object.lightmapIndices[0] < kLightingPathLightmapNone;
}

// Front and back faces get the same operations, so the result does not depend on which side of a
// volume is rasterised. Mind the argument order: pass, fail, then depth fail, all plain bytes that
// the compiler cannot tell apart.
DeviceStencilState* MakeLightingPathStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask,
                                            uint8_t comparison, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    GfxStencilState state;
    state.stencilEnable = enabled ? 1 : 0;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.stencilFuncFront = state.stencilFuncBack = comparison;
    state.stencilPassOpFront = state.stencilPassOpBack = pass;
    state.stencilFailOpFront = state.stencilFailOpBack = fail;
    state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
    return device.CreateStencilState(state);
}

// Looks the name up on every call, unlike the cached numbers above; a name that is not found is
// ignored.
void SetLightingPathBuiltinVector(const char* name, const Vector4f& value)
{
    InitBuiltinParamNameTables();
    int number = -1;
    if (FindBuiltinVectorParam(name, number))
        SetPathBuiltinVector(number, value);
}

// Sets the values that hold for the whole scene and returns the shadow data, calculated for a
// strength of 1. A light pass carrying that vector replaces x with the light's own strength term
// and keeps the other three.
Vector4f SetLightingPathSceneValues(Camera& camera, bool ambientFromSky)
{
    Vector4f fadeCenter;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(camera, fadeCenter, shadowDistance, fadeDistance);
    Vector4f shadowData;
    CalculateLightShadowData(camera, shadowData, 1.0f, shadowDistance, fadeDistance);
    SetPathBuiltinVector(LightingPathBuiltins().lightmapFade, shadowData);
    SetPathBuiltinVector(LightingPathBuiltins().shadowFadeCenter, fadeCenter);

    // Without render settings the ambient stays black with an alpha of 1.
    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (const RenderSettings* settings = FindRenderSettings())
        ambient = ambientFromSky ? settings->m_AmbientSkyColor * settings->m_AmbientIntensity
                                 : settings->GetAmbientLight();
    // The conversion comes after the sky intensity has been multiplied in, and leaves alpha alone.
    if (GetActiveColorSpace() == 1)
        ambient = ColorRGBAf(GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g),
                             GammaToLinearSpace(ambient.b), ambient.a);
    SetPathBuiltinVector(LightingPathBuiltins().ambient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return shadowData;
}

// One light ------------------------------------------------------------------------------------

Matrix4x4f CalculateLightingPathLightMatrix(const SharedLightData& light)
{
    const Matrix4x4f& W = light.m_WorldToLocal;
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    // A point light needs no projection; its matrix ends in the light's local space.
    if (light.m_Type == kLightPoint)
        return W;
    if (light.m_Type == kLightDirectional)
    {
        // Maps one cookie tile onto 0 to 1: with a cookie size of 10, local x of -5 gives 0 and 5
        // gives 1. A cookie size of 0 makes the scale 0, so every position lands on 0.5 instead of
        // dividing by zero.
        const float s = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, 0.0f));
        return translate * scale * W;
    }
    // The half offset is applied after the projection but before the divide by w, so it is
    // multiplied by w and comes out as exactly 0.5 once the shader divides.
    Matrix4x4f perspective;
    perspective.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0f, light.m_Range);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
    return translate * perspective * scale * W;
}

void GetDeferredLightBlendFactors(bool hdr, int32_t& source, int32_t& destination)
{
    source = hdr ? 1 : 2;
    destination = hdr ? 1 : 0;
}

// Marking is limited to point and spot volumes lying wholly between the near and far planes, since
// a clipped volume loses faces and the marking draw only reaches pixels its faces cover. Missing
// shared data is treated as directional, so it never marks.
bool LightVolumeNeedsMarking(const ActiveLight& light, int32_t passMode)
{
    const int32_t type = light.sharedData != nullptr ? light.sharedData->m_Type : kLightDirectional;
    return (type == kLightPoint || type == kLightSpot) && passMode == 0 && !light.crossesNearPlane &&
           !light.crossesFarPlane;
}

// Returns without drawing if the light's shared data, the material or the light buffer is missing.
// The order matters: shadow rendering disturbs the targets, matrices and built-in values, so the
// final ones are set after it, and the light's own pass is applied last.
void RenderLightingPathLight(const LightingPathLightPass& pass, const DeferredLightEntry& entry,
                             ShaderPassContext& passContext)
{
    const ActiveLight& active = *entry.light;
    if (active.sharedData == nullptr || pass.material == nullptr || pass.lightBuffer == nullptr)
        return;
    const SharedLightData& light = *active.sharedData;
    Camera& camera = *pass.context->camera;
    GfxDevice& device = GetGfxDevice();
    const LightingPathNames& names = LightingPathNameIDs();
    // Selects the stencil test further down, and a lightmapped light also never marks its volume.
    const int32_t passMode = light.m_ActuallyLightmapped ? 1 : 0;
    RenderSurfaceBase* lightColor = pass.lightBuffer->GetColorSurface();
    // The light buffer is drawn with the scene's own depth surface, so volumes are tested against
    // the depth and stencil already there. No target means the back buffer's.
    RenderSurfaceBase* targetDepth =
        pass.target != nullptr ? pass.target->GetDepthSurface() : device.GetBackBufferDepthSurface();
    RenderTexture* lightBuffer = pass.lightBuffer;

    SetLightKeywords(light, passContext);
    SetPathBuiltinMatrix(LightingPathBuiltins().lightMatrix, CalculateLightingPathLightMatrix(light));
    SetLightCookieTexture(light, *pass.material);

    const bool local = light.m_Type == kLightPoint || light.m_Type == kLightSpot;
    // When the volume crosses both planes, its near faces may be clipped by one and its far faces
    // by the other, so neither can be relied on to cover the lit pixels.
    const bool asQuad = (active.crossesNearPlane && active.crossesFarPlane) || light.m_Type == kLightDirectional;
    ShaderPropertySheet& sheet = passContext.properties;
    sheet.SetFloat(names.lightAsQuad, asQuad ? 1.0f : 0.0f);
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetWorldForward();
    const float range = light.m_Range;
    // w holds the inverse squared range: for a range of 10 it is 0.01, so a squared distance of 50
    // scales to 0.5. A range of 0 gives 0 rather than infinity.
    sheet.SetVector(names.lightPos,
                    Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    sheet.SetVector(names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const ColorRGBAf& colour = light.m_RenderData.color;
    sheet.SetVector(names.lightColor, Vector4f(colour.r, colour.g, colour.b, colour.a));
    pass.material->SetTexture(names.lightTextureB0, GetAttenuationTexture());

    const bool useShadows = (entry.shadowJob != nullptr || entry.cachedShadow != nullptr) && pass.shadowsQuality != 0;
    RenderTexture* shadowTexture = nullptr;
    bool releaseShadow = false;
    if (!useShadows)
        SetNoShadowKeywords(passContext);
    else
    {
        int32_t shadowType = light.m_Shadows.m_Type;
        // A quality of 1 lowers every shadow type other than 0 to type 1; higher qualities keep
        // the light's own type.
        if (pass.shadowsQuality == 1 && shadowType != 0)
            shadowType = 1;
        // The light passes always allow soft shadows.
        SetShadowKeywords(passContext, light.m_Type, shadowType, false, true);
        device.SetViewMatrix(pass.context->worldToCamera);
        // Keeps the stencil state left by earlier draws from affecting the shadow map.
        device.SetStencilState(pass.stencilOff, 0);

        CachedShadowMap data;
        const bool cached = entry.cachedShadow != nullptr;
        if (cached)
            data = *entry.cachedShadow;
        else
        {
            device.ResetActiveTargetsContentState();
            RenderShadowMap(*entry.shadowJob, passContext);
            GetCachedShadowMapData(*entry.shadowJob, data);
        }
        // Here w is the plain inverse range, 0.1 for a range of 10, not the squared form used in
        // _LightPos.
        if (light.m_Type == kLightPoint)
            SetPathBuiltinVector(LightingPathBuiltins().positionRange,
                             Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
        shadowTexture = data.shadowMap;
        if (shadowTexture != nullptr)
        {
            SetPathBuiltinVector(LightingPathBuiltins().shadowData, Vector4f(1.0f - light.m_Shadows.m_Strength, 0.0f, 0.0f, 0.0f));
            if (light.m_Type != kLightPoint)
                SetPathBuiltinMatrix(LightingPathBuiltins().worldToShadow, data.worldToShadow[0]);
            if (light.m_Type == kLightDirectional)
            {
                // This must run before the collection below, because the size has to be that of
                // the cascade map and shadowTexture is replaced by the mask afterwards.
                SetCascadedShadowParams(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres,
                                        Vector4f(static_cast<float>(shadowTexture->GetWidth()),
                                                 static_cast<float>(shadowTexture->GetHeight()), 0.0f, 0.0f),
                                        passContext);
                // A cached entry of a directional light already holds the collected mask, so the
                // collection is skipped.
                if (!cached)
                {
                    // The mask reads the camera's depth through the camera's own matrices.
                    camera.SetupRender(passContext, 0);
                    Vector4f fadeData;
                    float shadowDistance = 0.0f, fadeDistance = 0.0f;
                    Vector4f fadeCenter;
                    GetShadowFadeSphere(camera, fadeCenter, shadowDistance, fadeDistance);
                    // Uses this light's strength, where the scene-wide values use 1. The result
                    // serves the collection only and is overwritten before the light itself is
                    // drawn.
                    CalculateLightShadowData(camera, fadeData, light.m_Shadows.m_Strength, shadowDistance,
                                             fadeDistance);
                    SetPathBuiltinVector(LightingPathBuiltins().shadowData, fadeData);
                    SetLightColorAndTexture(light, passContext, 1.0f);
                    shadowTexture = CollectScreenSpaceShadows(camera, light, shadowTexture, shadowType, passContext);
                    // Storing the mask instead of the cascade map is what lets a later cache hit
                    // use it directly.
                    data.shadowMap = shadowTexture;
                }
                // The light pass reads the mask the collection made.
                SetShadowKeywords(passContext, kLightDirectional, shadowType, true, true);
            }
        }
        // Tested again because the collection may have returned null; in that case the shadow
        // keywords set earlier are replaced by the no-shadow ones.
        if (shadowTexture != nullptr)
        {
            // Half a texel of whichever texture the light will read, which for a directional light
            // is the mask. A width of 1024 gives about 0.000488.
            const float u = shadowTexture->GetWidth() > 0 ? 0.5f / shadowTexture->GetWidth() : 0.0f;
            const float w = shadowTexture->GetHeight() > 0 ? 0.5f / shadowTexture->GetHeight() : 0.0f;
            SetPathBuiltinVector(LightingPathBuiltins().offsets + 0, Vector4f(-u, -w, 0.0f, 0.0f));
            SetPathBuiltinVector(LightingPathBuiltins().offsets + 1, Vector4f(u, -w, 0.0f, 0.0f));
            SetPathBuiltinVector(LightingPathBuiltins().offsets + 2, Vector4f(-u, w, 0.0f, 0.0f));
            SetPathBuiltinVector(LightingPathBuiltins().offsets + 3, Vector4f(u, w, 0.0f, 0.0f));
            pass.material->SetTexture(names.shadowMapTexture, shadowTexture);
            if (!cached)
            {
                const GraphicsSettings* graphics = FindGraphicsSettings();
                const bool screenSpace = graphics != nullptr && graphics->m_ShaderSettings.useScreenSpaceShadows;
                // The map is kept unless no receiver needs it, or the light is directional and
                // screen-space shadows are off, as they are taken to be without graphics settings.
                // A kept map is handed to the cache and must not be released here; any other new
                // one is released at the end. A map that came from the cache is never released by
                // this function.
                const bool keep = !((!screenSpace && light.m_Type == kLightDirectional) || !pass.receiversNeedShadows);
                if (keep && pass.context->shadowMapCache != nullptr)
                    pass.context->shadowMapCache->Insert(data, light.m_Owner);
                else
                    releaseShadow = true;
            }
        }
        else
            SetNoShadowKeywords(passContext);
        // Rendering the shadow map and mask moves the targets and matrices, so they are restored
        // here. The camera planes are updated only after both matrices are back.
        RenderSurfaceBase* color = lightColor;
        RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &lightBuffer, 0, -1, 0);
        device.SetProjectionMatrix(pass.savedProjection);
        device.SetViewMatrix(pass.savedView);
        UpdateDeviceCameraPlanes(device);
        device.SetOddNegativeScale(false);
    }
    // Catches lights without shadows, which skip the block above; when the surfaces are already
    // bound, no rebinding is done.
    if (device.GetActiveRenderColorSurface(0) != lightColor || device.GetActiveRenderDepthSurface() != targetDepth)
    {
        RenderSurfaceBase* color = lightColor;
        RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &lightBuffer, 0, -1, 0);
    }

    const uint32_t layerBits = GetLightLayerStencilBits(static_cast<uint32_t>(active.cullingMask), *pass.layerTable);
    // Only a volume that was really marked makes the light pass test the mark.
    bool mark = LightVolumeNeedsMarking(active, passMode);
    GfxRasterState raster;
    GfxDepthState depthState;
    if (mark)
    {
        // The marking draw needs some pass to supply vertex channels. Without a default material
        // or bindings, mark turns false and the light is drawn without testing for it.
        Material* plain = Material::GetDefaultMaterial();
        const VertexChannelBindings channels =
            plain != nullptr ? plain->SetPass(0, passContext, 0) : VertexChannelBindings();
        mark = HasChannelBindings(channels);
        if (mark)
        {
            GfxBlendState noColour;
            // No colour and no depth is written while marking, so the stencil is all that changes.
            noColour.renderTargetWriteMask = 0;
            noColour.srcBlend = noColour.srcBlendAlpha = 1;
            noColour.dstBlend = noColour.dstBlendAlpha = 0;
            device.SetBlendState(device.CreateBlendState(noColour));
            raster.cullMode = 0;
            device.SetRasterState(device.CreateRasterState(raster));
            depthState.depthWrite = 0;
            depthState.depthFunc = 4;
            device.SetDepthState(device.CreateDepthState(depthState));
            // Only the depth-fail slot gets a non-zero operation, and the write mask confines it
            // to the volume bit.
            DeviceStencilState* marking = MakeLightingPathStencil(device, true, 0xFF, kLightingPathStencilLightVolume,
                                                                  layerBits != 0 ? 6 : 8, 0, 0, 5);
            device.SetStencilState(marking, static_cast<int32_t>(0xC0u | layerBits));
            // If nothing was drawn, no pixel carries the mark, and testing for it would reject the
            // whole light.
            mark = DrawLightShape(camera, active, position, light.m_LocalToWorld, false, channels) != 0;
            GfxBlendState allColour = noColour;
            // Colour writes come back on before the light pass, so its output does not depend on
            // that pass setting a blend state itself.
            allColour.renderTargetWriteMask = 0xF;
            device.SetBlendState(device.CreateBlendState(allColour));
        }
    }

    const Vector4f& v = pass.shadowData;
    SetPathBuiltinVector(LightingPathBuiltins().lightmapFade, Vector4f(v.x, v.y, 0.0f, 0.0f));
    // Replaces whatever the shadow block left in this parameter. A strength of 0.75 gives an x of
    // 0.25.
    SetPathBuiltinVector(LightingPathBuiltins().shadowData, Vector4f(1.0f - light.m_Shadows.m_Strength, v.y, v.z, v.w));
    // The factors go into the material before SetPass, which applies its values; with the flag
    // off, the material keeps its own.
    if (pass.setBlendFactors)
    {
        int32_t source = 0, destination = 0;
        GetDeferredLightBlendFactors(pass.hdr, source, destination);
        pass.material->SetFloat(names.srcBlend, static_cast<float>(source));
        pass.material->SetFloat(names.dstBlend, static_cast<float>(destination));
    }
    Shader* shader = pass.material->GetShader();
    const VertexChannelBindings channels =
        pass.material->SetPass(pass.materialPass, passContext, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    const LightPassStencil stencil = GetLightPassStencil(passMode, layerBits, mark);
    // Stencil, raster and depth states follow SetPass so that they win over any the material's
    // pass applied. The same operation is used for pass, fail and depth fail.
    device.SetStencilState(MakeLightingPathStencil(device, true, static_cast<uint8_t>(stencil.readMask),
                                                   static_cast<uint8_t>(stencil.writeMask), 3, stencil.operation,
                                                   stencil.operation, stencil.operation),
                           static_cast<int32_t>(stencil.reference));
    // When only the near plane cuts the volume, the camera may be inside it and the near faces may
    // be missing, so the other cull mode and depth function are used. Volumes cut by both planes
    // are drawn as quads and do not take this branch.
    const bool inside = local && active.crossesNearPlane && !active.crossesFarPlane;
    raster.cullMode = inside ? 1 : 2;
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    device.SetRasterState(device.CreateRasterState(raster));
    depthState.depthWrite = 0;
    depthState.depthFunc = inside ? 5 : 4;
    device.SetDepthState(device.CreateDepthState(depthState));
    DrawLightShape(camera, active, position, light.m_LocalToWorld, asQuad, channels);

    // Released only after the draw, because the light pass samples this texture.
    if (releaseShadow)
        ReleaseLightingPathTexture(shadowTexture);
}
