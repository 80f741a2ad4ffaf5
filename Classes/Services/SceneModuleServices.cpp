#include "Classes/Services/SceneModuleServices.h"

#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Shaders/TerrainShaderNames.h"
#include "Runtime/Shaders/WindZones.h"

void InstallSceneModuleFrameHooks()
{
    // Tree winds follow the frame's time (the manager is made by the start-up registry).
    GetPlayerLoopHooks().windUpdate = &SpeedTreeWindUpdateHook;
    // Playing particle systems are prepared after Update and simulated on the job workers
    // while LateUpdate and the audio run; the end of the particle phase completes them.
    GetPlayerLoopHooks().particlesUpdate = &ParticleSystemManager::BeginUpdateAll;
    GetPlayerLoopHooks().particlesAfterAudio = &ParticleSystemManager::EndUpdateAll;
    // The terrain renderers' property names, node pool and buffer slots register with
    // the start-up registry from their own source; naming its start-up pair keeps that
    // source in the program, which nothing else reaches yet.
    static void (*volatile s_TerrainStartup)(void*) = &InitTerrainRendererStartup;
    (void)s_TerrainStartup;
}

void RemoveSceneModuleFrameHooks()
{
    GetPlayerLoopHooks().particlesUpdate = nullptr;
    GetPlayerLoopHooks().particlesAfterAudio = nullptr;
}
