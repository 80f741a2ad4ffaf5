#pragma once

// The shadows' side of the seams of the forward loop, as the player installs them.

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

ForwardShadowHooks MakeForwardShadowHooks();
