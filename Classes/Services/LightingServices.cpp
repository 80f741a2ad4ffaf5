#include "Classes/Services/LightingServices.h"

#include <cstdint>

#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Lights/ObjectLighting.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightmapSetup.h"

void InstallLightingServices()
{
    LightmapRenderHooks lightmaps;
    lightmaps.setupObjectLightmaps = [](uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context)
    { SetupObjectLightmaps(FindLightmapSettings(), staticIndex, dynamicIndex, context); };
    lightmaps.setLightmapDecodeValues = [](ShaderPassContext& context)
    { SetLightmapDecodeValues(FindLightmapSettings(), context); };
    SetLightmapRenderHooks(lightmaps);

    LightProbeHooks probes;
    probes.hasTetrahedra = []
    {
        const LightmapSettings* settings = FindLightmapSettings();
        return settings != nullptr && settings->HasLightProbeTetrahedra();
    };
    probes.hasProbeData = []
    {
        const LightmapSettings* settings = FindLightmapSettings();
        return settings != nullptr && settings->HasLightProbeData();
    };
    probes.interpolateLightProbes = [](const Vector3f& position, int32_t& hint, SphericalHarmonicsL2& out)
    {
        if (const LightmapSettings* settings = FindLightmapSettings())
            settings->InterpolateLightProbes(position, hint, out);
    };
    probes.getLightProbeSH = [](int32_t probeIndex, SphericalHarmonicsL2& out)
    {
        if (const LightmapSettings* settings = FindLightmapSettings())
            settings->GetLightProbeSH(probeIndex, out);
    };
    SetLightProbeHooks(probes);
}

void RemoveLightingServices()
{
    SetLightProbeHooks(LightProbeHooks());
    SetLightmapRenderHooks(LightmapRenderHooks());
}
