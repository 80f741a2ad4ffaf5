#include "Runtime/Camera/Lights/ObjectLighting.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
LightmapRenderHooks g_LightmapRenderHooks;
}

void SetLightmapRenderHooks(const LightmapRenderHooks& hooks)
{
    g_LightmapRenderHooks = hooks;
}

const LightmapRenderHooks& GetLightmapRenderHooks()
{
    return g_LightmapRenderHooks;
}

void SetupObjectLightmaps(uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context)
{
    if (g_LightmapRenderHooks.setupObjectLightmaps != nullptr)
    {
        g_LightmapRenderHooks.setupObjectLightmaps(staticIndex, dynamicIndex, context);
        return;
    }
    ShaderKeywordSet& keywords = context.keywords;
    keywords.Disable(kKeywordDirLightmapCombined);
    keywords.Disable(kKeywordDirLightmapSeparate);
    keywords.Enable(kKeywordDirLightmapOff);
    keywords.Disable(kKeywordLightmapOn);
    keywords.Enable(kKeywordLightmapOff);
    keywords.Disable(kKeywordDynamicLightmapOn);
    keywords.Enable(kKeywordDynamicLightmapOff);
}

void SetLightmapDecodeValues(ShaderPassContext& context)
{
    if (g_LightmapRenderHooks.setLightmapDecodeValues != nullptr)
        g_LightmapRenderHooks.setLightmapDecodeValues(context);
}

void GetRenderNodeSH(const RenderNode& node, const SphericalHarmonicsL2& ambient, bool useProbes,
                     SphericalHarmonicsL2& out)
{
    if (useProbes && node.renderer != nullptr && node.renderer->GetLightProbeSH(node.worldAABB, out))
        return;
    out = ambient;
}

void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

bool GetSoftVegetation()
{
    const QualitySettings* quality = FindQualitySettings();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
