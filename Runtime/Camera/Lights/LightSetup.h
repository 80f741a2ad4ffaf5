#pragma once

// Lights turned into what shaders read: the built-in light values and keywords of one
// light before a per-light pass, a light's scissor rectangle, the eight view-space
// lights of vertex-lit passes, the four vertex lights and main light of the forward base
// pass, and the forward assignment of each object's lights to main, per-pixel,
// per-vertex and SH lighting, with fades where a light changes category.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

class BaseRenderer;
class GfxDevice;
class Light;
class SharedLightData;
struct ActiveLight;
struct ActiveLights;
struct LightIndexImportance;
struct LightRenderData;
struct ShaderPassContext;

// Interns "_LightTexture0"; called once at start-up (the light's class init).
void InitLightTexturePropertyName();

void SetupLight(const SharedLightData& light, ShaderPassContext& context, float fade);
void ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& out);
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context);
void SetLightColorAndTexture(const SharedLightData& light, ShaderPassContext& context, float fade);

// lightRect in fractions of the viewport; flags bit 0: the rectangle is relative to the
// target rather than to the viewport.
void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, int flags, GfxDevice& device);
void RestoreScissorRect(bool wasEnabled, const RectInt& rect, GfxDevice& device);

void SetupVertexLitLights(int count, const ActiveLight* const* lights, ShaderPassContext& context);
// count 0 clears every vertex light.
void SetupVertexLights(int count, const LightRenderData* records, ShaderPassContext& context);
void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderPassContext& context);

// Appends one ForwardLightBlock for the object to blocks. lights is the object's light
// list, most important first; offScreenLights is the node's flag from the same cull.
void AssignForwardLights(dynamic_array<uint8_t>& blocks, const LightIndexImportance* lights, int count,
                         const ActiveLights& active, const BaseRenderer& renderer, const AABB& worldBounds,
                         bool offScreenLights, const ForwardLightParams& params);
// The block at a byte offset of the array.
inline const ForwardLightBlock& GetForwardLightBlock(const dynamic_array<uint8_t>& blocks, size_t offset)
{
    return *reinterpret_cast<const ForwardLightBlock*>(blocks.data() + offset);
}
void AddLightToSH(const AABB& worldBounds, const SharedLightData& light, ForwardLightBlock& block, float weight);

bool IsLightValid(const SharedLightData& light);
bool IsLightValid(const Light& light);
// 1 / (1 + 25 d / r²) for a squared distance d.
float LightAttenuationForRange(float squaredDistance, float range);
// 0 automatic, +1000 important, -1000 not important.
float GetLightImportanceBonus(int renderMode);
