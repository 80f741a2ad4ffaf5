/*
 * Turns an object's static and dynamic lightmap indices into shader keywords and texture bindings
 * for its draw. Keywords and decode vectors go into the ShaderPassContext, while textures are
 * written straight into the graphics device's built-in parameters. The static and dynamic halves
 * are decided separately, but they share one directionality keyword chosen from the settings'
 * lightmap mode. The overloads without settings look up the active scene's manager and pass it on,
 * null included.
 */
#include "Runtime/Lighting/LightmapSetup.h"

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Lighting/LightmapSettings.h"

namespace
{
// The device's built-in texture slots of lightmaps.
constexpr int32_t kLightmapSlot = 10;
constexpr int32_t kLightmapIndSlot = 11;
constexpr int32_t kDynamicLightmapSlot = 12;
constexpr int32_t kDynamicDirectionalitySlot = 13;
constexpr int32_t kDynamicNormalSlot = 14;

struct LightmapPropertyNames
{
    FastPropertyName lightmap, lightmapInd, dynamicLightmap, dynamicDirectionality, dynamicNormal;
    FastPropertyName lightmapHDR, dynamicLightmapHDR;
    LightmapPropertyNames()
    {
        FastPropertyName::Init(lightmap, "talvo_Lightmap");
        FastPropertyName::Init(lightmapInd, "talvo_LightmapInd");
        FastPropertyName::Init(dynamicLightmap, "talvo_DynamicLightmap");
        FastPropertyName::Init(dynamicDirectionality, "talvo_DynamicDirectionality");
        FastPropertyName::Init(dynamicNormal, "talvo_DynamicNormal");
        FastPropertyName::Init(lightmapHDR, "talvo_Lightmap_HDR");
        FastPropertyName::Init(dynamicLightmapHDR, "talvo_DynamicLightmap_HDR");
    }
};

// The names are built on the first call and kept for the rest of the run, so later draws don't
// initialise them again.
const LightmapPropertyNames& Names()
{
    static const LightmapPropertyNames names;
    return names;
}

void SetSlot(int32_t slot, TextureID texture, FastPropertyName name)
{
    TexEnv::SetTextureInfo(GetGfxDevice().GetBuiltinParamValues().GetWritableTextureParam(slot), texture, kTexDim2D,
                           name);
}
} // namespace

void SetupObjectLightmaps(const LightmapSettings* settings, uint16_t staticIndex, uint16_t dynamicIndex,
                          ShaderPassContext& context)
{
    ShaderKeywordSet& keywords = context.keywords;
    const int32_t mode = settings != nullptr ? settings->GetLightmapsMode() : 0;
    // The two tests differ: 0xFFFE counts as no lightmap for the static index, but as a dynamic
    // index it goes on to the real-time table lookup.
    const bool noStatic = staticIndex >= LightmapSettings::kNoLightmapA;
    const bool noDynamic = dynamicIndex == LightmapSettings::kNoLightmapB;

    // Turning the three off first leaves exactly one on afterwards, whatever the context held
    // before. An object with either kind of lightmap takes the mode's keyword: static index 3 with
    // dynamic index 0xFFFF in mode 1 gives Combined. Null settings, or a mode other than 1 and 2,
    // give Off even for a lightmapped object.
    keywords.Disable(kKeywordDirLightmapOff);
    keywords.Disable(kKeywordDirLightmapCombined);
    keywords.Disable(kKeywordDirLightmapSeparate);
    if (noStatic && noDynamic)
        keywords.Enable(kKeywordDirLightmapOff);
    else
        keywords.Enable(mode == 2 ? kKeywordDirLightmapSeparate
                                  : (mode == 1 ? kKeywordDirLightmapCombined : kKeywordDirLightmapOff));

    const LightmapPropertyNames& names = Names();
    if (noStatic)
    {
        keywords.Enable(kKeywordLightmapOff);
        keywords.Disable(kKeywordLightmapOn);
    }
    else
    {
        keywords.Enable(kKeywordLightmapOn);
        keywords.Disable(kKeywordLightmapOff);
        // With null settings the lightmap keyword stays on and default-constructed texture IDs are
        // bound, replacing whatever the slots held.
        const LightmapTextureIDPair pair =
            settings != nullptr ? settings->GetLightmapTextureIDs(staticIndex) : LightmapTextureIDPair{};
        SetSlot(kLightmapSlot, pair.lightmap, names.lightmap);
        SetSlot(kLightmapIndSlot, pair.indirectLightmap, names.lightmapInd);
    }

    if (noDynamic)
    {
        keywords.Enable(kKeywordDynamicLightmapOff);
        keywords.Disable(kKeywordDynamicLightmapOn);
        return;
    }
    keywords.Enable(kKeywordDynamicLightmapOn);
    keywords.Disable(kKeywordDynamicLightmapOff);
    const LightmapTextureIDTriple triple =
        settings != nullptr ? settings->GetRealtimeLightmapTextureIDs(dynamicIndex) : LightmapTextureIDTriple{};
    SetSlot(kDynamicLightmapSlot, triple.ids[0], names.dynamicLightmap);
    // Mode 0 writes slot 12 alone, mode 1 adds slot 13 and mode 2 adds 13 and 14. A slot that is
    // not written keeps its earlier texture.
    if (mode != 0)
        SetSlot(kDynamicDirectionalitySlot, triple.ids[1], names.dynamicDirectionality);
    if (mode == 2)
        SetSlot(kDynamicNormalSlot, triple.ids[2], names.dynamicNormal);
}

void SetupObjectLightmaps(uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context)
{
    SetupObjectLightmaps(FindLightmapSettings(), staticIndex, dynamicIndex, context);
}

void SetLightmapDecodeValues(ShaderPassContext& context)
{
    SetLightmapDecodeValues(FindLightmapSettings(), context);
}

void SetLightmapDecodeValues(const LightmapSettings* settings, ShaderPassContext& context)
{
    const LightmapPropertyNames& names = Names();
    // Both vectors are set even without settings; the dynamic one does not depend on them.
    context.properties.SetVector(names.lightmapHDR, settings != nullptr ? settings->GetLightmapDecodeValues()
                                                                        : GetTextureHDRDecodeValues(0, false));
    context.properties.SetVector(names.dynamicLightmapHDR, GetDynamicLightmapDecodeValues());
}
