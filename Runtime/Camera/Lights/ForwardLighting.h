#pragma once

// The forward render loop's light steps: the light assignment of one object and the light
// set-ups of its passes.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct CullResults;
struct ForwardLightBlock;
struct ForwardLightParams;
struct ShaderPassContext;
struct VisibleRenderer;

// Appends the object's block, from its per-object light list among the cull's visible
// records; a node whose renderer is gone gets the ambient light alone.
void AssignForwardObjectLights(dynamic_array<uint8_t>& blocks, const CullResults& cullResults,
                               const VisibleRenderer& node, const ForwardLightParams& params);
// "VERTEX", "VERTEXLM", "VERTEXLMRGBM" passes: the block's vertex lights.
void SetupForwardVertexLitLights(const ForwardLightBlock& block, ShaderPassContext& context);
// "ALWAYS" passes: no vertex lights.
void ClearForwardVertexLights(ShaderPassContext& context);
// "FORWARDADD", once per additional light: the light with its fade. A light that is not
// directional also sets its scissor rectangle (answering true), which the loop restores
// after the draw.
bool SetupForwardAdditionalLight(const ForwardLightBlock& block, int32_t lightIndex, float fade,
                                 ShaderPassContext& context);
