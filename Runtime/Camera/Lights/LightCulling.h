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
struct ShadowCullData;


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
