#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Texture;

// What a grab pass needs of the camera being rendered.
struct GrabPassCamera
{
    // The camera's pixel rectangle (its size is the grab size without a render texture)
    // and its viewport rectangle in pixels (the part copied).
    RectT<float> pixelRect;
    RectT<float> viewportRect;
    bool hdr = false;
};

// The few things grab passes take from cameras and render textures, one call each; the
// player installs them. A missing camera (or hook) makes a grab pass do nothing; a
// missing texture hook, or a null answer, means no texture could be had.
struct GrabPassHooks
{
    // False when no camera is rendering.
    bool (*getCurrentCamera)(GrabPassCamera& camera) = nullptr;
    // False when rendering to the screen.
    bool (*getActiveRenderTextureSize)(int32_t& width, int32_t& height) = nullptr;
    // A temporary render texture from the pool: depth format 2 is 24-bit, format the
    // device's default (or default HDR) render texture format.
    Texture* (*getTemporaryTexture)(int32_t width, int32_t height, int32_t depthFormat, int32_t format,
                                    int32_t readWrite, int32_t antiAliasing) = nullptr;
    void (*releaseTemporaryTexture)(Texture* texture) = nullptr;
    // Copies the rectangle (pixels, rounded) of the current render target into the
    // texture, through the device's own rectangle adjustment.
    void (*grabPixels)(Texture* texture, const RectT<int32_t>& rect) = nullptr;
};
void SetGrabPassHooks(const GrabPassHooks& hooks);
const GrabPassHooks& GetGrabPassHooks();

struct ShaderPassContext;

// Copies the screen for a grab pass into the texture published under name (-1: the
// default "_GrabTexture") in the context's sheet.
void GrabScreen(FastPropertyName name, ShaderPassContext& context);
// The frame's grab textures: the default one, and how many named ones.
Texture* GetDefaultGrabTexture();
size_t GetNamedGrabTextureCount();
