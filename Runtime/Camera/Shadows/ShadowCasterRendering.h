#pragma once

// Drawing a shadow map: its temporary texture, the device command that sets up each cube
// face, cascade tile or spot view with the light's bias values and billboards facing the
// light, and the sorted drawing of the casters with their materials' shadow-caster passes
// through the batch renderer. The billboard values belong to the mesh code, which the
// camera library links both ways.

#include <cstdint>

#include "Runtime/Camera/Shadows/ShadowMapJob.h"

struct CachedShadowMap;

// One draw of the caster sort: a caster's part with its key (bits 0-13 the caster's
// depth in the camera's view, 16-31 its mesh, 32-62 its material, 63 two-sided).
struct ShadowCasterSortData
{
    uint64_t key;
    int32_t casterIndex;
    uint64_t partIndex;
};

uint64_t MakeShadowCasterSortKey(float depth, int32_t meshID, const void* material, bool twoSided);

// The device command of RenderShadowMap (its argument is the header).
void RenderShadowMapJob(void* header);
// Draws the casters whose split mask has the split's bit, into the current target and
// view.
void RenderShadowCasters(int32_t split, ShadowMapJobHeader& header, ShaderPassContext& context);

// Takes the "Shadowmap" temporary texture, waits for the projection job and has the
// device draw the casters into it. The context is copied into the header for the draw and
// its property sheet back after it. Null when the texture cannot be made.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& context);
// The rendered map as the camera's shadow-map cache keeps it.
void GetCachedShadowMapData(const ShadowMapJobHeader& header, CachedShadowMap& out);
