#include "Runtime/Player/PlayerLoop.h"

#include <chrono>
#include <cmath>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/BackgroundJobQueue.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Time/TimeManager.h"

const char* const kPlayerLoopRecursionError =
    "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
    "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.";

namespace
{
PlayerLoopHooks gLoopHooks;
PlayerLoopServices gServices;
FrameTimings gTimings = {};
int32_t gTargetFrameRate = -1;
bool gInsideLoop = false;
bool gFrameBegun = false;
bool gPresented = false;

// The phases' timings are measurements of the machine (frame statistics), never inputs of
// what a frame computes: they read its clock, also on a stepped run.
int64_t Ticks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Adds the ticks of its lifetime to one accumulator.
class PhaseTimer
{
public:
    explicit PhaseTimer(int64_t& accumulator) : m_Accumulator(accumulator), m_Start(Ticks()) {}
    ~PhaseTimer() { m_Accumulator += Ticks() - m_Start; }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    int64_t& m_Accumulator;
    int64_t m_Start;
};

// Clears the re-entrancy flag however the frame ends.
struct LoopGuard
{
    LoopGuard() { gInsideLoop = true; }
    ~LoopGuard() { gInsideLoop = false; }
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;
};

inline void Call(PlayerLoopHooks::Hook hook)
{
    if (hook != nullptr)
        hook();
}

bool DeviceIsValid()
{
    return gServices.deviceIsValid != nullptr && gServices.deviceIsValid();
}

void RunDelayedCalls(int32_t mode)
{
    PhaseTimer timer(gTimings.delayedCalls);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(mode);
}

void RunFixedStep(bool playing, bool first)
{
    if (!playing)
        return;
    Call(gLoopHooks.directorFixedStep);
    if (first)
        Call(gLoopHooks.physicsFirstFixedStep);
    if (gServices.audioFixedUpdate != nullptr)
        gServices.audioFixedUpdate();
    {
        PhaseTimer timer(gTimings.fixedBehaviourUpdate);
        if (FixedBehaviourManager* fixed = GetFixedBehaviourManagerPtr())
            fixed->Update();
        Call(gLoopHooks.directorFixedUpdate);
    }
    {
        PhaseTimer timer(gTimings.animation);
        Call(gLoopHooks.animationStep);
    }
    {
        PhaseTimer timer(gTimings.physicsStep);
        Call(gLoopHooks.physicsFixedStep);
        Call(gLoopHooks.physics2DFixedStep);
    }
    Call(gLoopHooks.directorAfterFixedStep);
    RunDelayedCalls(kRunFixedStep);
}
} // namespace

PlayerLoopHooks& GetPlayerLoopHooks()
{
    return gLoopHooks;
}

PlayerLoopServices& GetPlayerLoopServices()
{
    return gServices;
}

const FrameTimings& GetFrameTimings()
{
    return gTimings;
}

void SetApplicationTargetFrameRate(int32_t rate)
{
    gTargetFrameRate = rate;
}

int32_t GetApplicationTargetFrameRate()
{
    return gTargetFrameRate;
}

bool IsInsidePlayerLoop()
{
    return gInsideLoop;
}

bool IsFrameBegun()
{
    return gFrameBegun;
}

bool IsFramePresented()
{
    return gPresented;
}

float ComputeFrameRate(int32_t vSyncCount, float refreshRate, int32_t targetFrameRate)
{
    float rate;
    if (vSyncCount >= 1)
        rate = (refreshRate > 0.0f ? refreshRate : 60.0f) / static_cast<float>(vSyncCount);
    else
        rate = static_cast<float>(targetFrameRate);
    // Also catches NaN from a broken refresh rate.
    if (!(rate > 0.0f) || rate > 1000.0f)
        rate = 1000.0f;
    return rate;
}

void UpdateFramePacing()
{
    const QualitySettings* quality = FindQualitySettings();
    const int32_t vSync = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    const float refresh = gServices.displayRefreshRate != nullptr ? gServices.displayRefreshRate() : 0.0f;
    const float rate = ComputeFrameRate(vSync, refresh, gTargetFrameRate);
    if (TimeManager* time = GetTimeManagerPtr())
    {
        time->SetFrameRateTarget(vSync > 0 ? static_cast<int32_t>(rate) : 0);
        time->Update();
    }
}

void PlayerLoop(bool offScreen, bool render, void* worker)
{
    (void)offScreen;
    (void)worker;

    // FrameBegin
    UpdateFramePacing();
    RunAsyncUploads();
    if (gInsideLoop)
    {
        ErrorString(kPlayerLoopRecursionError);
        return;
    }
    LoopGuard guard;
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    InputManager* input = GetInputManager();
    if (ScreenManager* screen = GetScreenManager(); screen != nullptr && input != nullptr)
    {
        const Vector2f& mouse = input->GetMousePosition();
        screen->SetCursorInsideWindow(mouse.x >= 0.0f && mouse.y >= 0.0f &&
                                      mouse.x <= static_cast<float>(screen->GetWidth()) &&
                                      mouse.y <= static_cast<float>(screen->GetHeight()));
    }
    const bool playing = IsGameRunning();

    if (render && gServices.notifyInvisibleRenderers != nullptr)
        gServices.notifyInvisibleRenderers();

    // LoadIntegration
    AssetBundleStreamHandler::IntegrateFinishedStreams();
    GetPreloadManager().UpdatePreloading();
    // The renderer scene's pending changes and the render-texture sweep wait for graphics.
    Call(gLoopHooks.textFrameStart);
    Call(gLoopHooks.canvasPreUpdate);

    // InputProcessing
    if (playing && input != nullptr)
        input->ProcessInput();

    // TimeAdvance
    RunDelayedCalls(kRunAtTimeAdvance);
    TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 0.000001f)
        Call(gLoopHooks.physicsTimeFrozen);
    if (gServices.dispatchPlatformEvents != nullptr)
        gServices.dispatchPlatformEvents();
    if (gServices.runMainThreadWorkItems != nullptr)
        gServices.runMainThreadWorkItems();
    if (gServices.runScriptingFinalizers != nullptr)
        gServices.runScriptingFinalizers();
    Call(gLoopHooks.directorPrepareFrame);

    // FixedSteps
    int32_t fixedSteps = 0;
    if (time != nullptr)
    {
        while (time->StepFixedTime())
        {
            RunFixedStep(playing, fixedSteps == 0);
            ++fixedSteps;
        }
    }
    gTimings.fixedStepCount = fixedSteps;
    if (playing)
    {
        Call(gLoopHooks.physicsAfterFixedSteps);
        Call(gLoopHooks.physics2DAfterFixedSteps);
    }

    // MouseEvents
    const bool textFieldInputBefore = input != nullptr && input->GetTextFieldInput();
    Call(gLoopHooks.imguiAfterFixedSteps);
    BuildSettings* build = GetBuildSettingsPtr();
    if (playing && build != nullptr && build->UsesOnMouseEvents() && gServices.sendMouseEvents != nullptr)
        gServices.sendMouseEvents(1);

    // ScriptUpdate
    if (gLoopHooks.windUpdate != nullptr)
        gLoopHooks.windUpdate(time != nullptr ? time->GetCurTime() : 0.0);
    {
        PhaseTimer timer(gTimings.behaviourUpdate);
        if (BehaviourManager* behaviours = GetBehaviourManagerPtr())
            behaviours->Update();
        Call(gLoopHooks.directorUpdate);
    }
    RunDelayedCalls(kRunAfterUpdate);

    // NetworkProcessing
    if (playing)
    {
        {
            PhaseTimer timer(gTimings.animation);
            Call(gLoopHooks.directorAnimationBegin);
            Call(gLoopHooks.animationStep);
            Call(gLoopHooks.directorAnimationEnd);
        }
        UpdateNetworkManagers();
    }

    // ScriptLateUpdate
    Call(gLoopHooks.particlesUpdate);
    {
        PhaseTimer timer(gTimings.behaviourUpdate);
        if (LateBehaviourManager* late = GetLateBehaviourManagerPtr())
            late->Update();
        Call(gLoopHooks.directorLateUpdate);
    }
    RunDelayedCalls(kRunAfterUpdate);

    // CanvasAndAudio
    Call(gLoopHooks.canvasPreUpdate);
    Call(gLoopHooks.canvasUpdate);
    Call(gLoopHooks.canvasWillRender);
    if (gServices.audioUpdate != nullptr)
        gServices.audioUpdate();
    if (DeviceIsValid())
        Call(gLoopHooks.physicsAfterAudio);
    Call(gLoopHooks.particlesAfterAudio);
    Call(gLoopHooks.proceduralUpdate);
    // The animation/renderer frame end waits for its module.
    Call(gLoopHooks.giUpdate);
    if (gServices.updateSkinnedMeshes != nullptr && DeviceIsValid())
    {
        PhaseTimer timer(gTimings.skinning);
        gServices.updateSkinnedMeshes();
    }

    // ScriptMessages
    if (gServices.deliverNativeMessages != nullptr)
        gServices.deliverNativeMessages();
    if (UpdateManager* updates = GetUpdateManagerPtr())
        updates->Update();
    if (DeviceIsValid())
    {
        if (gServices.audioEndOfFrame != nullptr)
            gServices.audioEndOfFrame();
        Call(gLoopHooks.directorAfterMessages);
    }
    Call(gLoopHooks.canvasPrepareOverlays);
    if (JobSystemExists())
        ExecuteMainThreadJob();
    Call(gLoopHooks.canvasRenderOverlays);

    if (gServices.updateAllRenderers != nullptr)
        gServices.updateAllRenderers();

    // Rendering
    {
        PhaseTimer timer(gTimings.rendering);
        RenderFrame(false);
        if (gServices.clearIntermediateRenderers != nullptr)
            gServices.clearIntermediateRenderers();
        RunDelayedCalls(kRunAtEndOfFrame);
        if (gServices.deviceEndFrame != nullptr)
            gServices.deviceEndFrame();
    }
    // Present hands the timings on and zeroes them, so it is outside the rendering timer.
    PresentFrame();
    gPresented = true;

    // FrameEnd
    if (gServices.applyPendingResolution != nullptr && gServices.applyPendingResolution())
    {
        gFrameBegun = false;
        gPresented = false;
    }
    if (input != nullptr)
        input->ClearFrameState();
    if (GUIEventManager* events = GetGUIEventManagerPtr())
        events->Clear();
    if (input != nullptr && !textFieldInputBefore && input->GetTextFieldInput())
        input->ResetInputAxes();
    GetMemoryManager().FrameMaintenance(false);
    if (gServices.deliverSocialCallback != nullptr)
        gServices.deliverSocialCallback();
    if (gServices.ageTempRenderTextures != nullptr)
        gServices.ageTempRenderTextures();
    if (gServices.resetFrameStats != nullptr)
        gServices.resetFrameStats();
}

void RenderFrame(bool presentNow)
{
    if (gServices.deviceIsValid == nullptr)
        return; // no graphics device in this engine yet: nothing to render
    while (!gServices.deviceIsValid())
    {
        if (gServices.deviceHandleInvalidState == nullptr || !gServices.deviceHandleInvalidState())
        {
            LogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    if (gServices.processPendingShaderFallbacks != nullptr)
        gServices.processPendingShaderFallbacks();
    if (gServices.renderOffscreenCameras != nullptr)
        gServices.renderOffscreenCameras();
    if (gServices.deviceIsInsideFrame == nullptr || !gServices.deviceIsInsideFrame())
    {
        if (gServices.deviceBeginFrame != nullptr)
            gServices.deviceBeginFrame();
    }
    ScreenManager* screen = GetScreenManager();
    for (int32_t display = 0; display < (gServices.displayCount != nullptr ? gServices.displayCount() : 1); ++display)
    {
        if (!IsMainDisplay(display))
            continue; // only the main display's cameras are rendered
        if (screen != nullptr)
            screen->SetActiveDisplay(display);
        if (gServices.renderCameras != nullptr)
            gServices.renderCameras(display);
        if (gLoopHooks.canvasPerDisplay != nullptr)
            gLoopHooks.canvasPerDisplay(display);
        RenderDisplay(display);
    }
    gFrameBegun = true;
    if (presentNow)
    {
        if (gServices.deviceEndFrame != nullptr)
            gServices.deviceEndFrame();
        PresentFrame();
    }
    if (screen != nullptr)
        screen->SetActiveDisplay(0);
}

void RenderFrameForCapture()
{
    Call(gLoopHooks.canvasUpdate);
    Call(gLoopHooks.canvasWillRender);
    Call(gLoopHooks.canvasRenderOverlays);
    if (gServices.renderCameras != nullptr)
        gServices.renderCameras(0);
    const bool sRGBWrite = gServices.deviceGetSRGBWrite != nullptr && gServices.deviceGetSRGBWrite();
    if (gServices.deviceSetSRGBWrite != nullptr)
        gServices.deviceSetSRGBWrite(false);
    if (gLoopHooks.canvasPerDisplay != nullptr)
        gLoopHooks.canvasPerDisplay(0);
    if (gServices.deviceSetSRGBWrite != nullptr)
        gServices.deviceSetSRGBWrite(sRGBWrite);
    RenderDisplay(0);
}

void RenderDisplay(int32_t display)
{
    // The sRGB-write state is kept around this once the device exists.
    if (gLoopHooks.imguiRenderDisplay != nullptr)
        gLoopHooks.imguiRenderDisplay(display);
}

void PresentFrame()
{
    if (gServices.devicePresent != nullptr)
        gServices.devicePresent();
    gFrameBegun = false;
    gTimings = FrameTimings{};
}
