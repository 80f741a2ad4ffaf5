#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/PPtr.h"

class GfxDevice;
class VertexDeclaration;

// The vertex the skybox cube, halos and flares are built of: position, colour and one
// two-component texture coordinate, 24 bytes (channels position, colour, texture
// coordinate 0).
struct EffectVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);
constexpr uint32_t kEffectVertexChannels = 13;

// The device's declaration of that layout; texCoordDimension 3 for the skybox sphere's
// 28-byte vertices.
VertexDeclaration* GetEffectVertexDeclaration(GfxDevice& device, int32_t texCoordDimension = 2);

// In linear colour space r, g and b are decoded from sRGB; alpha stays.
ColorRGBA32 ToActiveColorSpace(ColorRGBA32 color);

// A built-in effect material: made on first need from the shader of that name, hidden and
// kept for the process. While the shader cannot be found there is none, and the next call
// looks again.
Talvo::Material* GetBuiltinEffectMaterial(PPtr<Talvo::Material>& cache, const char* shaderName);
