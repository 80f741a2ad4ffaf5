#include "Classes/Services/ShadowServices.h"

#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/ShadowHooks.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"

void InstallShadowServices()
{
    InitShadowPropertyNames();
    SetForwardShadowHooks(MakeForwardShadowHooks());
}

void RemoveShadowServices()
{
    SetForwardShadowHooks(ForwardShadowHooks());
}
