#pragma once

// What the light pre-pass and the deferred shading loops share around their passes: the
// per-object draw state and stencil reference of the geometry pass, the scene values both
// set before it, and the drawing of one light of the light list into the light buffer with
// its values, shadows, volume marking and stencil test.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class BaseRenderer;
class GfxDevice;
struct DeviceStencilState;
namespace Vantrel
{
class SubShader;
}

// The draw state consecutive objects of a pass share.
struct PrePassDrawState
{
    const Talvo::Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t propertyBlockHash = 0;
    uint16_t subShaderIndex = 0xFFFF;
    uint32_t lightmapIndices = 0xFFFFFFFFu;
    float lodFade = -1.0f;
};
bool PrePassStateEquals(const PrePassDrawState& a, const PrePassDrawState& b);
// The object's state with the sub-shader the pass resolved (the odd-negative-scale bit kept).
PrePassDrawState MakePrePassDrawState(const RenderObjectData& object, int32_t subShader);
// A state equal to no object's, for the start of a pass.
PrePassDrawState NoPrePassDrawState();

// The running state of one geometry pass (the pre-pass base pass or the G-buffer pass): the
// draw state, pass and stencil reference applied last.
struct GeometryPassState
{
    PrePassDrawState previous = NoPrePassDrawState();
    int32_t lastPass = -1;
    uint32_t lastRef = 0xFFFFFFFFu;
    PassBindings bindings;
    bool haveBindings = false;
};
// Flushes the batch and applies the object's LOD fade and winding when its draw state
// differs from the last one; true when it did.
bool BeginGeometryPassObject(GeometryPassState& pass, const RenderObjectData& object, int32_t subShader,
                             BatchRenderer& batch, GfxDevice& device, ShaderPassContext& passContext);
// Adds the object's draws of every pass of the light mode, applying the pass again (and the
// stencil reference ref over the device's global bits) when the state, the pass or the
// reference changed; with objectLightmaps the object's lightmaps are set up with each
// applied pass. A receiver's bounds grow receiverBounds (null when it is no receiver).
void DrawGeometryPassObject(GeometryPassState& pass, RenderObjectData& object, const Vantrel::SubShader& sub,
                            int32_t lightMode, uint32_t ref, bool stateChanged, bool objectLightmaps,
                            DeviceStencilState* stencil, BatchRenderer& batch, GfxDevice& device,
                            ShaderPassContext& passContext, MinMaxAABB* receiverBounds);

// The stencil reference the geometry pass writes for an object (both lighting paths).
enum LightingPathStencilBits : uint32_t
{
    kLightingPathStencilObject = 0x80,
    kLightingPathStencilDynamic = 0x40,     // neither lightmapped nor probe-lit
    kLightingPathStencilBeyondShadows = 0x20,
    kLightingPathStencilLightVolume = 0x10, // marked by a light, never by the geometry pass
    kLightingPathStencilGeometryWriteMask = 0xEF,
};
uint32_t LightingPathStencilRef(bool lightmappedOrProbeLit, bool withinShadowRange, int32_t layerStencilBit);

// A light pass's stencil test (pass mode 0 real-time, 1 baked and real-time) with the
// excluded-layer bits and whether its volume was marked.
struct LightPassStencil
{
    uint32_t reference;
    uint32_t readMask;
    uint32_t writeMask;
    uint8_t operation; // pass, fail and depth fail
};
LightPassStencil GetLightPassStencil(int32_t passMode, uint32_t layerBits, bool volumeMarked);

// The object's sub-shader for the render path group (Vantrel's numbering), the stored one
// when the cull chose one; -1 when the shader has none.
int32_t ResolveRenderPathSubShader(const RenderObjectData& object, int32_t group);
const Vantrel::SubShader* GetObjectSubShader(const RenderObjectData& object, int32_t index);
// Whether light probes light the renderer, asked with the loaded lightmap settings' probes.
bool RendererUsesProbesForLightingPath(const BaseRenderer& renderer);
// Whether the object's nearest point lies within the shadow distance.
bool IsWithinShadowRange(const RenderObjectData& object, const Matrix4x4f& worldToCamera, float shadowDistance);
bool IsLightmappedObject(const RenderObjectData& object);

DeviceStencilState* MakeLightingPathStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask,
                                            uint8_t comparison, uint8_t pass, uint8_t fail, uint8_t depthFail);
void SetLightingPathBuiltinVector(const char* name, const Vector4f& value);

// Before the geometry pass: the shadow fade ("talvo_ShadowFadeCenterAndType", and
// "talvo_LightmapFade" = the light shadow data, which is returned) and "talvo_Ambient"
// (the scene's ambient, made linear in linear colour space; ambientFromSky takes the sky
// colour times the intensity instead of the ambient light).
Vector4f SetLightingPathSceneValues(Camera& camera, bool ambientFromSky);

// One light of the list drawn into the light buffer with the material's pass.
struct LightingPathLightPass
{
    RenderLoopContext* context = nullptr;
    Talvo::Material* material = nullptr;
    int32_t materialPass = 0;
    // The deferred shading material takes its blend factors from "_SrcBlend" and "_DstBlend":
    // added with HDR, multiplied without.
    bool setBlendFactors = false;
    bool hdr = false;
    int32_t shadowsQuality = 0;
    RenderTexture* lightBuffer = nullptr;
    RenderTexture* target = nullptr;
    DeviceStencilState* stencilOff = nullptr;
    Matrix4x4f savedView;
    Matrix4x4f savedProjection;
    Vector4f shadowData;
    const LayerStencilTable* layerTable = nullptr;
    bool receiversNeedShadows = false;
};
void RenderLightingPathLight(const LightingPathLightPass& pass, const DeferredLightEntry& entry,
                             ShaderPassContext& passContext);
// The light's "_LightMatrix0": point W, directional T · scale(1 / cookie size) · W, spot
// T · perspective · scale(-0.5, -0.5, 1) · W (T the half translation, W world-to-light).
Matrix4x4f CalculateLightingPathLightMatrix(const SharedLightData& light);
// (source, destination) blend factors of the deferred light pass.
void GetDeferredLightBlendFactors(bool hdr, int32_t& source, int32_t& destination);
// Whether the light's volume is marked in stencil before its pass.
bool LightVolumeNeedsMarking(const ActiveLight& light, int32_t passMode);
