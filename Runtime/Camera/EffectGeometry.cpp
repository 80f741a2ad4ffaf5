/*
 * Supplies the shared pieces for drawing effect quads: the device's vertex declaration, vertex
 * colours in the active colour space, and engine materials cached in a pointer the caller owns.
 */
#include "Runtime/Camera/EffectGeometry.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace
{
// Hidden and not saved: the material belongs to the engine.
constexpr uint32_t kBuiltinMaterialHideFlags = 61;
} // namespace

VertexDeclaration* GetEffectVertexDeclaration(GfxDevice& device, int32_t texCoordDimension)
{
    // (stream, offset, format, dimension) per channel; absent channels are all zero.
    uint8_t records[8][4];
    std::memset(records, 0, sizeof(records));
    const uint8_t position[4] = {0, 0, 0, 3};
    const uint8_t color[4] = {0, 12, 2, 4};
    const uint8_t texCoord[4] = {0, 16, 0, static_cast<uint8_t>(texCoordDimension)};
    // The record index is the channel number: 0, 2 and 3 give the bits 1 + 4 + 8 = 13, which is
    // kEffectVertexChannels.
    std::memcpy(records[0], position, 4);
    std::memcpy(records[2], color, 4);
    std::memcpy(records[3], texCoord, 4);
    return device.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(records));
}

ColorRGBA32 ToActiveColorSpace(ColorRGBA32 color)
{
    if (GetActiveColorSpace() != 1)
        return color;
    // A gamma value of 188 is 0.737, decodes to about 0.503 and is stored as 128.
    const ColorRGBAf decoded(GammaToLinearSpace(color.r / 255.0f), GammaToLinearSpace(color.g / 255.0f),
                             GammaToLinearSpace(color.b / 255.0f), color.a / 255.0f);
    ColorRGBA32 result = ColorRGBA32::FromColorRGBAf(decoded);
    // The original byte is put back so that the float round trip cannot alter alpha.
    result.a = color.a;
    return result;
}

Talvo::Material* GetBuiltinEffectMaterial(PPtr<Talvo::Material>& cache, const char* shaderName)
{
    // An empty pointer falls through to the lookup, and a failed lookup leaves the cache unset.
    if (Talvo::Material* material = cache)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Talvo::Material* material = Talvo::Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    cache = material;
    return material;
}
