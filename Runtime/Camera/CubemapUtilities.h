#pragma once

// GPU operations on cube render textures: drawing one face of a mip level through a pass,
// blending two cube maps, and copying and blurring mip levels between two of them (what
// reflection probes use). Each operation is planned as a list of face draws first, which
// the device then runs with the shaders "Hidden/CubeBlend", "Hidden/CubeCopy" and
// "Hidden/CubeBlur".

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"

class GfxDevice;
class RenderTexture;
class ShaderPropertySheet;
namespace Talvo
{
class Material;
}

// The depth of the first face draw; every later draw lies one step of 1/65536 nearer.
constexpr float kCubemapFirstDrawDepth = 1.0f - 1.0f / 65536.0f;
constexpr float kCubemapDrawDepthStep = 1.0f / 65536.0f;

// The texture coordinate of a face's quad corners: A at (0, 0), B at (1, 0), C at (1, 1),
// D at (0, 1).
void GetCubemapFaceDirections(int32_t face, Vector3f& a, Vector3f& b, Vector3f& c, Vector3f& d);

// One planned face draw: the material (0 blend, 1 copy, 2 blur), the texture read (0 the
// first, 1 the second; the blend reads its two), the texture written, its mip level and
// face, the "_Level" value and the draw's depth; blurs also carry "_Texel".
struct CubemapFaceDraw
{
    int32_t material;
    int32_t source;
    int32_t destination;
    int32_t mip;
    int32_t face;
    float level;
    float texel;
    float z;
};

struct CubemapCopyAndBlurPlan
{
    std::vector<CubemapFaceDraw> draws;
    // Trilinear filtering goes on the second texture before the draw of this index (the
    // first glossy copy back; none when it is the count of draws or more), and on the first
    // when the operation reports success.
    size_t trilinearSecondAt = static_cast<size_t>(-1);
    bool result = false;
};
// size is the first texture's width; distinct says the two textures differ.
CubemapCopyAndBlurPlan PlanCubemapCopyAndBlur(int32_t size, uint32_t options, uint32_t faceMask, int32_t mipCount,
                                              int32_t lastMip, bool blurToGlossy, bool distinct);
// Every face of every mip level of the destination, all at the first depth.
std::vector<CubemapFaceDraw> PlanCubemapBlend(int32_t destinationSize);

// Makes (target, mip, face) active and draws the face's quad at depth z with the material's
// pass, the sheet's values applied over it (the sheet is emptied afterwards).
void CubemapRenderFace(GfxDevice& device, Talvo::Material& material, int32_t pass, ShaderPropertySheet& sheet,
                       RenderTexture* target, int32_t mip, int32_t face, float z);
// Blends a into b by t (clamped to 0..1) into every face and mip of destination; false when
// the blend shader is missing.
bool CubemapBlend(RenderTexture* a, RenderTexture* b, RenderTexture* destination, float t);
// Copies and blurs the mip levels of two cube render textures of one size (see the plan);
// false when either is null or a shader is missing, else the plan's result.
bool CubemapCopyAndBlur(RenderTexture* first, RenderTexture* second, uint32_t options, uint32_t faceMask,
                        int32_t mipCount, int32_t lastMip, bool blurToGlossy);
// Forgets the three materials (engine clean-up).
void CleanupCubemapMaterials();
