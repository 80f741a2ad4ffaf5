#include "Classes/Services/ShadowServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/ShadowHooks.h"
#include "Runtime/Camera/Shadows/ShadowReceiving.h"

void InstallShadowServices()
{
    InitShadowPropertyNames();
    SetForwardShadowHooks(MakeForwardShadowHooks());
    SetLightShadowCullingHooks(MakeLightShadowCullingHooks());
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.renderDepthTextures = &Camera::RenderDepthTextures;
    SetCameraRenderHooks(renderHooks);
}

void RemoveShadowServices()
{
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.renderDepthTextures = nullptr;
    SetCameraRenderHooks(renderHooks);
    SetLightShadowCullingHooks(LightShadowCullingHooks());
    SetForwardShadowHooks(ForwardShadowHooks());
}
