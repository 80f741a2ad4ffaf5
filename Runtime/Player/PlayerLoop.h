#pragma once

#include <cstdint>

// One frame of the engine. Optional modules take their places in it through
// PlayerLoopHooks (Runtime/Core/Modules/PlayerLoopHooks.h).

struct TalvoFrameStats;

// What the frame asks of the application shell, which sits above the engine: how many
// displays it has, and its two ends of the present (the requests that name this frame
// stored just before it, the frame's statistics handed over just after it). The shell
// installs them; without them there is one display and nobody to tell.
struct PlayerShellFrameHooks
{
    int32_t (*displayCount)() = nullptr;
    void (*beforePresent)() = nullptr;
    void (*presented)(const TalvoFrameStats* stats) = nullptr;
};
PlayerShellFrameHooks& GetPlayerShellFrameHooks();

// The device's frame statistics run from the first scene on: each present ends them and
// the frame's last step starts them again. They stop counting when the device goes.
void BeginFrameStatistics();
void EndFrameStatistics();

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
