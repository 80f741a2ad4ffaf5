#include "Classes/Services/ShadowServices.h"

#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/ShadowHooks.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"

void InstallShadowServices()
{
    InitShadowPropertyNames();
    SetForwardShadowHooks(MakeForwardShadowHooks());
    SetLightShadowCullingHooks(MakeLightShadowCullingHooks());
}

void RemoveShadowServices()
{
    SetLightShadowCullingHooks(LightShadowCullingHooks());
    SetForwardShadowHooks(ForwardShadowHooks());
}
