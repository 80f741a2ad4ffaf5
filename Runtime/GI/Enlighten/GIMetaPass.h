#pragma once

// Albedo and emission of a GI system's surfaces, rendered by the GPU: every renderer of the
// system is drawn with its materials' meta pass into an off-screen target whose
// coordinates are the renderers' realtime lightmap UVs, read back, dilated into empty texels
// and downsampled. Main thread only; the five meta globals stay set afterwards, the
// matrices, sRGB write, wireframe and render target are put back.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector4.h"

struct GIImageBlock;
namespace Talvo
{
class Material;
}

// One renderer of a system: where its realtime lightmap UVs land in the system's texture,
// and a terrain chunk's scale and offset inside the terrain ((1, 1, 0, 0) otherwise).
struct GIMetaObject
{
    int32_t instanceID = 0;
    Vector4f lightmapST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f chunkST{1.0f, 1.0f, 0.0f, 0.0f};
};

enum GIMetaFlags : int32_t
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    // Selects the static-lightmap vertex control (no caller sets it).
    kGIMetaStaticUVs = 8,
};

// The texel layout the meta pass hands out (R, G, B, A).
constexpr int32_t kGIMetaBytesPerTexel = 4;

extern const char* const kGIAlbedoNeedsDeviceError;
extern const char* const kGINoMetaPassMessage;

// Render albedo (flag 1 implied) or emission of the objects at width x height and write
// width >> downsampleCount by height >> downsampleCount RGBA texels into dst. With
// postProcess the image is dilated dilationPasses times (mask, when given and of the
// image's size, keeps texels of other charts out) and downsampled; without, copied.
// RenderAlbedo fails with kGIAlbedoNeedsDeviceError without a device or on the null
// device; both fail without a temporary render texture. dst is untouched on failure.
bool RenderAlbedo(int32_t width, int32_t height, const std::vector<GIMetaObject>& objects, uint8_t* dst,
                  int32_t downsampleCount, int32_t dilationPasses, int32_t flags, bool postProcess,
                  const GIImageBlock* mask);
bool RenderEmission(int32_t width, int32_t height, const std::vector<GIMetaObject>& objects, uint8_t* dst,
                    int32_t downsampleCount, int32_t dilationPasses, int32_t flags, bool postProcess,
                    const GIImageBlock* mask);

// The last pass of the material's active sub-shader whose light mode is meta, or -1.
int32_t FindMetaPass(Talvo::Material& material);

// m_LightmapFlags: bit 0 realtime emissive, bit 1 baked emissive, bit 2 emission is black.
bool IsRealtimeEmissiveMaterial(uint32_t lightmapFlags);
bool IsBakedEmissiveMaterial(uint32_t lightmapFlags);
// Whether an emission render with these meta flags draws a material of these lightmap flags.
bool ShouldDrawEmissionMaterial(int32_t metaFlags, uint32_t lightmapFlags);

// Post-processing of an RGBA image (4 bytes a texel). Dilation: a texel with alpha fills
// nothing; an empty one takes the alpha-weighted mean of its non-empty 3 x 3 neighbours
// (those of the same mask value when a mask of width x height int32 values is given).
void DilateGIImage(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, const int32_t* mask);
// In place, 2 x 2 texels into one (channel sums shifted right by 2); width and height halve
// (an odd last column or row is dropped).
void DownsampleGIImage(uint8_t* image, int32_t& width, int32_t& height);
// The whole post-processing of image into dst (see RenderAlbedo).
void PostProcessGIImage(const uint8_t* image, int32_t width, int32_t height, uint8_t* dst, int32_t downsampleCount,
                        int32_t dilationPasses, const int32_t* mask);
