#include "Runtime/Graphics/TexEnv.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

const char* GetTextureDimensionName(int32_t dimension)
{
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : "unknown";
}

void TexEnv::SetTextureInfo(BuiltinTextureParamValue& slot, TextureID texture, TextureDimension dimension,
                            FastPropertyName name)
{
    slot.textureID = texture.m_ID;
    slot.textureDimension = dimension;
    if (texture.m_ID == 0 && dimension == kTexDimNone)
        return;
    if (slot.requiredDimension != kTexDimAny && slot.requiredDimension != dimension)
    {
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                 GetTextureDimensionName(dimension), GetTextureDimensionName(slot.requiredDimension),
                                 FastPropertyName::GetName(name)));
    }
}
