#pragma once

// Per-object lighting values the render loops set besides the lights: the object's
// lightmap keywords and textures, the lightmap decode values, the object's ambient SH and
// its world matrix.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"

struct RenderNode;
struct ShaderPassContext;

// The lightmap settings live on the lighting side, which installs these. Without them
// every object renders without lightmaps.
struct LightmapRenderHooks
{
    void (*setupObjectLightmaps)(uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context) = nullptr;
    void (*setLightmapDecodeValues)(ShaderPassContext& context) = nullptr;
};
void SetLightmapRenderHooks(const LightmapRenderHooks& hooks);
const LightmapRenderHooks& GetLightmapRenderHooks();

// Static index 0xFFFE or above and dynamic index 0xFFFF mean "no lightmap".
void SetupObjectLightmaps(uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context);
// Once per loop run.
void SetLightmapDecodeValues(ShaderPassContext& context);

// The node's probe lighting when useProbes is set and its renderer has some, else the
// ambient SH.
void GetRenderNodeSH(const RenderNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                     SphericalHarmonicsL2& out);

// The current device's world matrix, with the front face flipped for an odd negative scale.
void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
// The current quality level's soft-vegetation switch.
bool GetSoftVegetation();
