#pragma once

#include <cstdint>

// One frame of the engine. Optional modules hook their per-frame work into fixed points
// of the frame; an empty hook point is skipped. Modules set their entries once when they
// register and never clear them.
struct PlayerLoopHooks
{
    typedef void (*Hook)();
    typedef void (*DisplayHook)(int32_t display);
    typedef void (*TimeHook)(double time);

    Hook textFrameStart = nullptr;
    Hook canvasPreUpdate = nullptr;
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
    Hook canvasUpdate = nullptr;
    Hook canvasWillRender = nullptr;
    Hook physicsAfterAudio = nullptr;
    Hook particlesAfterAudio = nullptr;
    // Procedural materials: results of the worker integrated, animated materials moved on.
    Hook proceduralUpdate = nullptr;
    Hook giUpdate = nullptr;
    Hook directorAfterMessages = nullptr;
    Hook canvasPrepareOverlays = nullptr;
    Hook canvasRenderOverlays = nullptr;
    DisplayHook canvasPerDisplay = nullptr;
    DisplayHook imguiRenderDisplay = nullptr;
};
PlayerLoopHooks& GetPlayerLoopHooks();

// Work of subsystems the engine does not have yet, in the frame's fixed places. Each is
// installed by its subsystem when it lands; null entries are skipped.
struct PlayerLoopServices
{
    // Graphics device: validity, recovery from an invalid state, frames and presentation.
    bool (*deviceIsValid)() = nullptr;
    bool (*deviceHandleInvalidState)() = nullptr;
    bool (*deviceIsInsideFrame)() = nullptr;
    void (*deviceBeginFrame)() = nullptr;
    void (*deviceEndFrame)() = nullptr;
    void (*devicePresent)() = nullptr;
    // The device's sRGB-write state, turned off around the overlays of a frame rendered
    // again for a screen capture.
    bool (*deviceGetSRGBWrite)() = nullptr;
    void (*deviceSetSRGBWrite)(bool enabled) = nullptr;
    // Shaders whose programs turned out unusable switch to the error shader, once a frame
    // before any camera renders.
    void (*processPendingShaderFallbacks)() = nullptr;
    // Cameras of one display (display 0 only on this platform).
    void (*renderCameras)(int32_t display) = nullptr;
    // The renderer scene and render manager's frame steps: renderers that left the view
    // since the last rendered frame are told (frame start), renderers re-evaluate their
    // scene membership (after the canvases and audio), the target-texture cameras render
    // (before the device frame begins) and the frame's intermediate renderers are dropped
    // (after rendering).
    void (*notifyInvisibleRenderers)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*clearIntermediateRenderers)() = nullptr;
    // The shell's display count; 1 when not installed.
    int32_t (*displayCount)() = nullptr;
    // Audio: fixed update, per-frame update and end-of-frame update.
    void (*audioFixedUpdate)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*audioEndOfFrame)() = nullptr;
    // The deferred events of the iOS layer (displays, ads, pause and resume messages).
    void (*dispatchPlatformEvents)() = nullptr;
    // Queued main-thread work items of the core services (RunMainThreadWorkQueue).
    void (*runMainThreadWorkItems)() = nullptr;
    // The managed finalizers that became due, right after the work items: no frame work
    // (scripts, culling, rendering) is running then.
    void (*runScriptingFinalizers)() = nullptr;
    // "SendMouseEvents.DoSendMouseEvents" through the scripting bridge.
    void (*sendMouseEvents)(int32_t argument) = nullptr;
    // Native-to-managed messages through the scripting bridge.
    void (*deliverNativeMessages)() = nullptr;
    // One queued social-platform callback.
    void (*deliverSocialCallback)() = nullptr;
    // The display's refresh rate (<= 0 when unknown). The vertical-sync count comes from
    // the current quality level (0 without quality settings).
    float (*displayRefreshRate)() = nullptr;
    // The screen manager's pending resolution request; true when one was applied.
    bool (*applyPendingResolution)() = nullptr;
    // The end of every frame: returned temporary render textures age by one frame.
    void (*ageTempRenderTextures)() = nullptr;
    // The frame's last step: the device's frame statistics start again from zero, so that
    // each present reports one frame.
    void (*resetFrameStats)() = nullptr;
    // Skinned renderers deform their meshes for the frame, after scripts and animation and
    // before cameras render (while the device is valid).
    void (*updateSkinnedMeshes)() = nullptr;
};
PlayerLoopServices& GetPlayerLoopServices();

// Accumulated platform ticks of one frame's phases, zeroed after each present.
struct FrameTimings
{
    int64_t fixedBehaviourUpdate;
    int64_t physicsStep;
    int64_t behaviourUpdate;
    int64_t delayedCalls;
    int64_t skinning;
    int64_t animation;
    int64_t rendering;
    int32_t fixedStepCount;
};
const FrameTimings& GetFrameTimings();

// The application's target frame rate (initially -1).
void SetApplicationTargetFrameRate(int32_t rate);
int32_t GetApplicationTargetFrameRate();

// The shell passes offScreen false, render true and no worker.
void PlayerLoop(bool offScreen = false, bool render = true, void* worker = nullptr);
// The frame rate the loop paces to (the vertical-sync rule), then the time manager's update.
void UpdateFramePacing();
// The rate computed by frame pacing before it is handed on: exposed for tests.
float ComputeFrameRate(int32_t vSyncCount, float refreshRate, int32_t targetFrameRate);
void RenderFrame(bool presentNow);
void RenderDisplay(int32_t display);
// The main display's frame rendered once more, as the render phase renders it, for a
// super-size screen capture: the canvases' pre-render steps (camera placement, will render,
// camera canvases), the cameras of display 0, the overlays with sRGB writes off, then the
// display's post-render step.
void RenderFrameForCapture();
void PresentFrame();

bool IsInsidePlayerLoop();
bool IsFrameBegun();
bool IsFramePresented();

// The re-entrancy error text.
extern const char* const kPlayerLoopRecursionError;
