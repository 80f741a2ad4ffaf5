#pragma once

#include <cstdint>

// The fixed points of the player loop's frame (Runtime/Player/PlayerLoop.h) where optional
// modules hook their per-frame work; an empty hook point is skipped. Each module sets its
// entries when it starts and clears those still its own when it ends, so a module that is
// not there leaves its points empty. Declared down here so that every module can reach the
// table it fills.
struct PlayerLoopHooks
{
    typedef void (*Hook)();
    typedef void (*DisplayHook)(int32_t display);
    typedef void (*TimeHook)(double time);

    Hook textFrameStart = nullptr;
    Hook canvasUpdateTransforms = nullptr;
    Hook physicsTimeFrozen = nullptr;
    Hook directorPrepareFrame = nullptr;
    Hook directorFixedStep = nullptr;
    Hook physicsFirstFixedStep = nullptr;
    Hook directorFixedUpdate = nullptr;
    Hook animationStep = nullptr;
    Hook physicsFixedStep = nullptr;
    Hook physics2DFixedStep = nullptr;
    Hook directorAfterFixedStep = nullptr;
    Hook physicsAfterFixedSteps = nullptr;
    Hook physics2DAfterFixedSteps = nullptr;
    Hook imguiAfterFixedSteps = nullptr;
    TimeHook windUpdate = nullptr;
    Hook directorUpdate = nullptr;
    Hook directorAnimationBegin = nullptr;
    Hook directorAnimationEnd = nullptr;
    Hook particlesUpdate = nullptr;
    Hook directorLateUpdate = nullptr;
    Hook canvasPlaceCameraCanvases = nullptr;
    Hook canvasWillRender = nullptr;
    Hook physicsAfterAudio = nullptr;
    Hook particlesAfterAudio = nullptr;
    // Procedural materials: results of the worker integrated, animated materials moved on.
    Hook proceduralUpdate = nullptr;
    Hook giUpdate = nullptr;
    Hook directorAfterMessages = nullptr;
    Hook canvasAddWorldCanvases = nullptr;
    Hook canvasAddCameraCanvases = nullptr;
    DisplayHook canvasRenderOverlays = nullptr;
    DisplayHook imguiRenderDisplay = nullptr;
};
PlayerLoopHooks& GetPlayerLoopHooks();
