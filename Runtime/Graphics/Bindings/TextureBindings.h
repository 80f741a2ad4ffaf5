#pragma once

// The script bindings of textures: sizes, textures made by script code, pixel access
// behind the readability check, image loading and PNG encoding, and reading the current
// render target behind the process-wide screen-read permission.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Set at start-up; cleared for the rest of the run once a script takes a downloaded texture
// whose download was not authorised to be read back.
bool IsScreenReadAllowed();
void SetScreenReadAllowed(bool allowed);

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectRef texture);
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectRef texture);

void Texture2D_CUSTOM_Internal_Create(ScriptingObjectRef self, int32_t width, int32_t height, int32_t format,
                                      int32_t mipmap, int32_t linear, intptr_t nativeTexture);
ScriptingObjectRef Texture2D_CUSTOM_get_whiteTexture();
void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectRef self, float u, float v, ColorRGBAf* result);
void Texture2D_CUSTOM_SetPixels(ScriptingObjectRef self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ScriptingArrayRef colors, int32_t mipLevel);
int32_t Texture2D_CUSTOM_LoadImage(ScriptingObjectRef self, ScriptingArrayRef data, int32_t markNonReadable);
void Texture2D_CUSTOM_Apply(ScriptingObjectRef self, int32_t updateMipmaps, int32_t makeNoLongerReadable);
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectRef self, const Rectf* source, int32_t destX, int32_t destY,
                                               int32_t recalculateMipMaps);
ScriptingArrayRef Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectRef self);

// Render textures: the setters add no check (a render texture refuses changes itself once
// its surfaces exist).
void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectRef self);
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectRef self);
void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectRef self, int32_t width);
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectRef self);
void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectRef self, int32_t height);
void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectRef self, int32_t sRGB);
void RenderTexture_CUSTOM_set_depth(ScriptingObjectRef self, int32_t bits);
void RenderTexture_CUSTOM_set_format(ScriptingObjectRef self, int32_t format);
void RenderTexture_CUSTOM_set_antiAliasing(ScriptingObjectRef self, int32_t samples);
int32_t RenderTexture_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef self);
