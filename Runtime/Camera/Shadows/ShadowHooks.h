#pragma once

// The shadows' side of the seams of the forward loop and of light culling, as the player
// installs them.

#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

ForwardShadowHooks MakeForwardShadowHooks();
LightShadowCullingHooks MakeLightShadowCullingHooks();
