#include "Classes/Services/SceneModuleServices.h"

#include "Runtime/Shaders/TerrainShaderNames.h"

void InstallTerrainRendererStartup()
{
    // The terrain renderers' property names, node pool and buffer slots register with
    // the start-up registry from their own source; naming its start-up pair keeps that
    // source in the program, which nothing else reaches yet.
    static void (*volatile s_TerrainStartup)(void*) = &InitTerrainRendererStartup;
    (void)s_TerrainStartup;
}
