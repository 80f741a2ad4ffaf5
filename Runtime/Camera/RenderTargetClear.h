#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

struct ShaderPassContext;

// Clears the active render target of the main-thread device: with the device's own clear,
// or, when that clear would reach past a smaller viewport (or the caps always ask for
// it), by drawing the viewport with the built-in clear shader. The quad writes what the
// chosen pass writes; depth and stencil values are not used on that path.
void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil,
                       ShaderPassContext& passContext);

// Draws a full-viewport quad with pass (clearFlags & 7) of the built-in clear shader.
// Nothing happens while the shader is missing or has not exactly one pass per flag set.
void ClearWithShaderQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& passContext);
