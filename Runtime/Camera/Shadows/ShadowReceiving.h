#pragma once

// What the receivers of a shadow map need: the "SHADOWS_*" keywords, the cascade values,
// the strength and fade values and the fade sphere; and for the main directional light
// the screen-space mask, the shadow term of every visible pixel collected from the map
// and the camera's depth texture by "Hidden/Internal-PrePassCollectShadows".

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class Camera;
class RenderTexture;
class SharedLightData;
struct ShaderPassContext;

// Light types 0 spot, 1 directional, 2 point; shadow types 0 none, 1 hard, 2 soft.
void SetShadowKeywords(ShaderPassContext& context, int32_t lightType, int32_t shadowType, bool screenSpace,
                       bool softAllowed);
// Clears every shadow keyword and sets "SHADOWS_OFF".
void SetNoShadowKeywords(ShaderPassContext& context);
// The cascade values of a directional map: matrices 1 to 3, split distances, spheres,
// their squared radii and the cascade scales; "SHADOWS_SINGLE_CASCADE" below 2 cascades.
void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], const Vector4f& texelSize, ShaderPassContext& context);
// (1 - strength, far clip / shadow distance, fade scale, fade offset); without a fade
// distance (1 - strength, infinity, 0, 1), which never fades.
void CalculateLightShadowData(Camera& camera, Vector4f& out, float strength, float shadowDistance,
                              float fadeDistance);
// The sphere shadows fade out in: the camera's position and the shadow distance (type 0),
// or with stable fit the shadow cull sphere (type 1). distance is the shadow distance,
// radius the distance receivers fade at.
void GetShadowFadeSphere(Camera& camera, Vector4f& centerAndType, float& distance, float& radius);
// The main directional light's screen-space mask from its shadow map (given back to the
// pool here) and the camera's depth texture; null when the collect shader is missing or
// no texture can be had.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                         int32_t shadowType, ShaderPassContext& context);

// Interns the property names shadows use ("_ShadowMapTexture", the camera's depth
// textures) once at start-up.
void InitShadowPropertyNames();
