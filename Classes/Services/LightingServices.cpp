/*
 * Gives the render loops two callbacks that write an object's lightmaps and the decode values into
 * a shader pass context; both look up the lightmap settings at the moment of the call, so no
 * settings pointer is kept here.
 */
#include "Classes/Services/LightingServices.h"

#include <cstdint>

#include "Runtime/Camera/Lights/ObjectLighting.h"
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
}

void RemoveLightingServices()
{
    SetLightmapRenderHooks(LightmapRenderHooks());
}
