#pragma once

#include <cstdint>

class FunctionTableGLES;
struct GraphicsCaps;

// OpenGL ES capability detection, run once while the device starts, with the context
// current and the entry points loaded.

// Settles the level (a desktop level is lowered to what the GL version allows, written
// back), reads the driver strings and limits, recognises the vendor, turns the extensions
// into the capability flags of caps and its GLES block, logs the driver strings and
// extensions, and decides the texture and random-write formats. "-force-clamped" makes
// the context use only what its level guarantees.
void DetectCapsGLES(FunctionTableGLES& functions, GraphicsCaps& caps, int32_t& level);

// After the translation tables are built: which render-texture formats work, several of
// them by trying a framebuffer.
void DetectRenderTextureFormatsGLES(FunctionTableGLES& functions, GraphicsCaps& caps);

// Whether a 16 x 16 texture of the render-texture format makes a complete framebuffer as
// colour attachment 0. Both objects are deleted again.
bool TestRenderTextureFormat(FunctionTableGLES& functions, int32_t renderTextureFormat);

// The rules detection also uses on their own.
bool HasTextureStorage(FunctionTableGLES& functions, const GraphicsCaps& caps, int32_t level, bool clamped);
bool HasDrawBuffers(FunctionTableGLES& functions, int32_t level);
bool HasRGTextures(FunctionTableGLES& functions, int32_t level, bool clamped);
bool HasS3TC(FunctionTableGLES& functions, bool clamped);
bool HasMultisampleAutoResolve(FunctionTableGLES& functions, bool clamped);
