#include "Classes/Services/UIServices.h"

#include <cstdint>

#include "Runtime/Camera/CameraRenderHooks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
// Where the immediate-mode GUI runs in the player loop: its queued events before the
// scripts' Update, each display's repaint after that display's cameras.
void InstallIMGUIFrameHooks(void (*processEvents)(), void (*repaintDisplay)(int32_t display))
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.imguiAfterFixedSteps = processEvents;
    hooks.imguiRenderDisplay = repaintDisplay;
}

// Where the canvas module's frame steps run in the player loop.
void InstallCanvasFrameHooks(const UI::CanvasFrameHooks& canvas)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.canvasUpdateTransforms = canvas.updateTransforms;
    hooks.canvasPlaceCameraCanvases = canvas.placeCameraCanvases;
    hooks.canvasWillRender = canvas.willRender;
    hooks.canvasAddWorldCanvases = canvas.addWorldCanvases;
    hooks.canvasAddCameraCanvases = canvas.addCameraCanvases;
    hooks.canvasRenderOverlays = canvas.renderOverlays;
    // A camera rendered on its own (Camera.Render) places and notifies the canvases first,
    // then takes the canvases it draws.
    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.canvasStandalonePrepare = canvas.placeCameraCanvases;
    renderHooks.canvasStandaloneEmit = canvas.willRender;
    SetCameraRenderHooks(renderHooks);
    AddStandaloneCameraRenderCallback(&UI::CanvasHookAddCanvasesToCamera);
}
} // namespace

void InstallUIServices()
{
    // The canvas module's six frame steps go into the loop's canvas hook points.
    UI::SetCanvasFrameHookInstaller(&InstallCanvasFrameHooks);
    // Scripts' OnGUI runs once per queued GUI event and once per display repaint.
    IMGUI::SetIMGUIFrameHookInstaller(&InstallIMGUIFrameHooks);
}

void RemoveUIServices()
{
    UI::SetCanvasFrameHookInstaller(nullptr);
    IMGUI::SetIMGUIFrameHookInstaller(nullptr);
    RemoveStandaloneCameraRenderCallback(&UI::CanvasHookAddCanvasesToCamera);
}
