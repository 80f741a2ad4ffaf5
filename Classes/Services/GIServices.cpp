#include "Classes/Services/GIServices.h"

#include "Classes/PlayerServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"

namespace
{
void RefreshGIDebugViewAfterRender(Camera&)
{
    RefreshGIDebugViewAfterCameraRender();
}

void InstallGIDebugViewCameraStep(bool install)
{
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.updateRealtimeGI = install ? &RefreshGIDebugViewAfterRender : nullptr;
    SetCameraRenderHooks(hooks);
}
} // namespace

void InstallGIServices()
{
    // Real-time GI solves once a frame after the particles and before skinning; the module
    // puts its step into the loop's GI hook when the start-up registry starts it.
    SetGIFrameHookInstaller([](void (*hook)()) { GetPlayerLoopHooks().giUpdate = hook; });
    // On the stepped clock a frame shows its own solve, however fast the workers are.
    SetGISolvesWithinTheirFrame(IsSteppedPlayerRun());
    // After each camera renders, the GI debug view refreshes (an idle view only compares).
    InstallGIDebugViewCameraStep(true);
}

void RemoveGIServices()
{
    SetGIFrameHookInstaller(nullptr);
    GetPlayerLoopHooks().giUpdate = nullptr;
    SetGISolvesWithinTheirFrame(false);
    InstallGIDebugViewCameraStep(false);
}
