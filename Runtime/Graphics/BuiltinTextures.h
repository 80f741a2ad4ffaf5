#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureID.h"

class Cubemap;
class Texture2D;

// The textures that exist without any asset: plain colours, a flat normal map, lookup
// tables (attenuation, halo, specular), a random-rotation table, dither masks and a
// default texture per dimension. Created once when graphics start (after the device and
// its caps exist), registered as the device's built-in texture parameters and as the
// default texture environment of each dimension. Main thread.

// Visits texels row by row from row 0; the texel address advances by the format's bytes
// per pixel.
typedef void (*BuiltinTextureGenerator)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);

// A runtime Texture2D with hide flags 61, initialised with one image and automatic mips,
// the colour-space flag, the name and anisotropy 0, filled by the generator and uploaded
// (through the image update when creationFlags has mip maps). Null when initialisation
// is refused. The immediate-mode GUI makes its own built-ins with it.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format,
                                  BuiltinTextureGenerator generator, int32_t colorSpace, uint32_t creationFlags);

// Creates every built-in texture; later calls return at once.
void CreateBuiltinTextures();
bool AreBuiltinTexturesCreated();
// Destroys the ones still alive and forgets them, so that a later CreateBuiltinTextures
// makes them again (graphics shutdown, tests).
void DestroyBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// A built-in by its name ("TalvoWhite", "TalvoDitherMask3D", ...); null when it does not
// exist.
Texture2D* FindBuiltinTexture2D(const char* name);
int32_t FindBuiltinTextureInstanceID(const char* name);

// Slot 2 and 5: "TalvoDefault2D"; 3: "TalvoDefault3D" (0 without 3D textures); 4:
// "TalvoDefaultCube"; 0, 1 and dimensions outside the range: 0.
TextureID GetDefaultTextureIDForDimension(int32_t dimension);
// The default texture environment of a dimension; null outside 0 to 5.
const BuiltinTextureParamValue* GetDefaultTexEnvForDimension(int32_t dimension);

// The decode vector a renderer stores in a texture's "<name>_HDR" property: by usage mode
// (the texture's m_LightmapFormat); linearDecode when rendering linear and the texture's
// colour-space flag asks for it.
Vector4f GetTextureHDRDecodeValues(int32_t usageMode, bool linearDecode);
Vector4f GetTextureHDRDecodeValuesScaled(int32_t usageMode, bool linearDecode, float intensity);

// The generators' value-to-texel rule: 0 below 0, the maximum above 1, else
// trunc(v x max + 0.5).
uint8_t BuiltinTextureByte(float value);
uint16_t BuiltinTextureWord(float value);
