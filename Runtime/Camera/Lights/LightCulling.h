#pragma once

// Which lights take part in a camera's frame: directional lights always (the brightest
// is the main light), spot and point lights by their bounding spheres against the
// camera's culling planes, tested in jobs. Lights just outside the view become off-screen
// lights with a fade weight, so that per-vertex and SH lighting does not pop.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

class Light;
class SharedLightData;
struct ActiveLight;
struct CullResults;
struct SceneCullingParameters;
struct ShadowCasterCullResults;
struct ShadowCullData;

// Shadow-caster culling of the shadowed lights is the shadows' side; until it installs
// these a cull hands over nothing and every record's caster field stays null.
struct LightShadowCullingHooks
{
    // Appends a zeroed caster record for active light `lightIndex` to the cull's shadowed
    // lights and answers it.
    ShadowCasterCullResults* (*addShadowedLight)(CullResults& results, int32_t lightIndex) = nullptr;
    void (*cullDirectionalShadowCasters)(int32_t shadowedLightCount, SceneCullingParameters& parameters,
                                         CullResults& results) = nullptr;
    // The shadowed lights from `first` to `end` of the cull's list are spot and point lights.
    void (*cullLocalShadowCasters)(int32_t first, int32_t end, CullResults& results) = nullptr;
    // Waits for the caster jobs of every shadowed light (with the cull's other fences).
    void (*syncShadowedLights)(CullResults& results) = nullptr;
    // Waits for them and frees the caster records (the cull's destruction).
    void (*releaseShadowedLights)(CullResults& results) = nullptr;
};
void SetLightShadowCullingHooks(const LightShadowCullingHooks& hooks);
const LightShadowCullingHooks& GetLightShadowCullingHooks();


// Fills the cull's active lights; called at the end of a cull that culls lights.
void CullLights(SceneCullingParameters& parameters, CullResults& results);

// Whether the light can light anything on the given layers.
bool IsLightRenderable(const SharedLightData& light, uint32_t layerMask);
bool IsLightRenderable(const Light& light, uint32_t layerMask);
// The brightest directional light of the light manager (as the main light is chosen);
// with renderableOnly, only lights renderable on all layers. Null when there is none.
Light* FindBrightestDirectionalLight(bool renderableOnly);
// The index of the light with the largest intensity x luminance (x 16 when it casts
// shadows) among those not marked not-important; a later light wins only when strictly
// larger. -1 when none qualifies.
int FindMainLightIndex(const SharedLightData* const* lights, int count);
// The light's screen rectangle as fractions of the viewport; false when it covers
// nothing.
bool CalculateLightScreenRect(const ShadowCullData& cullData, const SharedLightData& light,
                              const Matrix4x4f& localToWorld, Rectf& out);
// m_Intensity x (0.3 r + 0.59 g + 0.11 b).
float GetLightImportanceBase(const SharedLightData& light);
