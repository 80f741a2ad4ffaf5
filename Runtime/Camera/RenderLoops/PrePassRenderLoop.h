#pragma once

// Rendering path 2, the light pre-pass: a base pass writes normals and specular power
// ("Deferred NormalsSpec"), depth and a per-object stencil mark; the lights are added one
// by one into "Light Buffer" through the pre-pass lighting material; a final pass draws
// every object again reading "_LightBuffer". Objects without a pre-pass sub-shader are
// left to the forward loop.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

class Shader;
namespace Talvo
{
class Material;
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

// The pre-pass object order (see the loop); total up to equal draws.
struct PrePassObjectLess
{
    bool frontToBack;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};

// The stencil reference the base pass writes for an object.
enum PrePassStencilBits : uint32_t
{
    kPrePassStencilObject = 0x80,
    kPrePassStencilDynamic = 0x40,     // neither lightmapped nor probe-lit
    kPrePassStencilBeyondShadows = 0x20,
    kPrePassStencilLightVolume = 0x10, // marked by a light, never by the base pass
    kPrePassStencilBaseWriteMask = 0xEF,
};
uint32_t PrePassBaseStencilRef(bool lightmappedOrProbeLit, bool withinShadowRange, int32_t layerStencilBit);

// The light pass's stencil test of a light (pass mode 0 real-time, 1 baked and real-time)
// with the excluded-layer bits and whether its volume was marked.
struct PrePassLightStencil
{
    uint32_t reference;
    uint32_t readMask;
    uint32_t writeMask;
    uint8_t operation; // pass, fail and depth fail
};
PrePassLightStencil GetPrePassLightStencil(int32_t passMode, uint32_t layerBits, bool volumeMarked);

// The lighting material of the graphics settings' light pre-pass shader (2 passes), made
// on first use; null while the settings name no usable shader.
Talvo::Material* GetPrePassLightingMaterial();
// Forgets the material (engine clean-up; the material itself stays with the objects).
void ClearPrePassLightingMaterial();
// Interns the names the pre-pass loop sets (start-up).
void InitPrePassPropertyNames();
