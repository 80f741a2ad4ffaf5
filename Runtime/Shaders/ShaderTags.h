#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Graphics/ShaderLanguage.h"

namespace Vantrel
{
// The value of a pass's LIGHTMODE tag, matched case-insensitively.
enum ShaderLightMode : int32_t
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeDeferred = 10,
    kLightModeMeta = 11,
    kLightModeCount = 12,
};

// The render path a light mode serves. Groups 0 to 4 are render paths a shader picks a
// sub-shader for; group 5 holds the light modes that serve none.
enum RenderPathGroup : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathVertexLitLightmaps = 1,
    kRenderPathForward = 2,
    kRenderPathPrePass = 3,
    kRenderPathDeferred = 4,
    kRenderPathNone = 5,
    kRenderPathCount = 5,
};

// "ALWAYS", "VERTEX", ... "META"; "" outside 0 to 11.
const char* GetLightModeName(int32_t lightMode);
// The group of a light mode; kRenderPathNone outside 0 to 11.
int32_t GetLightModeRenderPath(int32_t lightMode);
// The light mode the text names (any case), or -1.
int32_t FindLightMode(const char* text);

// Render queues by name.
enum RenderQueue : int32_t
{
    kRenderQueueBackground = 1000,
    kRenderQueueGeometry = 2000,
    kRenderQueueAlphaTest = 2450,
    kRenderQueueTransparent = 3000,
    kRenderQueueOverlay = 4000,
};
} // namespace Vantrel

// A queue text: a queue name (any case), optionally followed by a signed offset read as
// strtol reads it ("Geometry+1" is 2001, "transparent-10" 2990). False, queue untouched,
// when the text names no queue or the name is followed by something without a digit.
bool ParseRenderQueue(const std::string& text, int32_t& queue);
