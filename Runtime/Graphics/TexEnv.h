#pragma once

#include <cstdint>

#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Shaders/FastPropertyName.h"

// The value of a texture property: the head every texture slot shares (the texture, its
// dimension, the dimension the slot requires and the default texture's property name;
// the device's built-in slots and the default environments are just this head), then the
// value offsets of the property's three auxiliary vectors in its sheet (-1 absent).
struct TexEnv : BuiltinTextureParamValue
{
    int32_t scaleOffsetOffset = -1;
    int32_t texelSizeOffset = -1;
    int32_t hdrOffset = -1;

    TexEnv() : BuiltinTextureParamValue{0, kTexDimNone, kTexDimAny, -1} {}

    // Stores the texture and its dimension (always); when either is set and the slot
    // requires another dimension than "any" or this one, logs "Error assigning %s texture
    // to %s texture property '%s': Dimensions must match". The texture stays assigned.
    static void SetTextureInfo(BuiltinTextureParamValue& slot, TextureID texture, TextureDimension dimension,
                               FastPropertyName name);
    void SetTextureInfo(TextureID texture, TextureDimension dimension, FastPropertyName name)
    {
        SetTextureInfo(*this, texture, dimension, name);
    }
};
static_assert(sizeof(TexEnv) == 28, "a texture property's value is seven int32");

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside them.
const char* GetTextureDimensionName(int32_t dimension);
