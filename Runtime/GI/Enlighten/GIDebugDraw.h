#pragma once

// Drawing for inspecting real-time GI on the device: a renderer's bounds outlined in the
// scene, and one GI texture of its system as an overlay near the screen's corner with the
// renderer's realtime lightmap UV layout over it. Main thread, immediate drawing; the
// three debug materials are made once from their shaders ("Unlit/Color",
// "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/UV1sAsPositions"); while a shader is
// missing, what needs it is not drawn.

#include <cstdint>

class AABB;
class Renderer;
class Texture2D;

// The outline and UV colour, and the overlay's border with a positive scale and without.
extern const float kGIDebugOutlineColor[4];
extern const float kGIDebugBorderColor[4];
extern const float kGIDebugUnscaledBorderColor[4];

// The box's 12 edges, grown by 1 % of the extent, in world space; the world matrix is put
// back in every case.
void DrawRendererBounds(const AABB& bounds);

// The overlay's size for a texture of width x height on a screen: with scale > 0 fitted
// into the scaled screen (less a margin of 10), keeping the texture's aspect; else the
// texture's own size.
void ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight,
                          float scale, int32_t& width, int32_t& height);

// The texture at (5, 5) inside a border at (4, 4), decoded by GI texture type; with a
// renderer and scale > 0 the renderer's UVs (uvMode 1 realtime, 0 static) drawn over it.
// The device's viewport and matrices are put back. Returns whether the texture was drawn.
bool DrawGITextureOverlay(Texture2D& texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale);
// The same on a screen of the given size (the one above asks the screen manager).
bool DrawGITextureOverlay(Texture2D& texture, int32_t uvMode, Renderer* renderer, int32_t type, float scale,
                          int32_t screenWidth, int32_t screenHeight);
