#include "Runtime/Player/PlayerLoop.h"

#include <chrono>
#include <cmath>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/MainThreadWorkQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/PresentFrameStats.h"
#include "Runtime/Scripting/ScriptMessageQueue.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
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
// The modules' table, which lives beside its declaration in Core so that they can fill it.
PlayerLoopHooks& gLoopHooks = GetPlayerLoopHooks();
PlayerShellFrameHooks gShellFrame;
FrameTimings gTimings = {};
int32_t gTargetFrameRate = -1;
bool gInsideLoop = false;
bool gFrameBegun = false;
bool gPresented = false;
bool gFrameStatsBegun = false;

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
    return HasGfxDevice() && GetGfxDevice().IsValidState();
}

int32_t DisplayCount()
{
    return gShellFrame.displayCount != nullptr ? gShellFrame.displayCount() : 1;
}

// The device presents the finished frame: a pending screen capture reads the back buffer
// first, and the shell gets the frame's statistics after it.
void PresentOnDevice()
{
    if (gShellFrame.beforePresent != nullptr)
        gShellFrame.beforePresent();
    if (IsScreenshotPending())
    {
        RenderTexture::SetActive(nullptr, 0, -1, kRTActivateKeepViewport);
        CaptureScreenshotAtEndOfFrame();
    }
    GfxDevice& device = GetGfxDevice();
    // The frame's rendering time ends with its present (it began after the previous
    // frame's statistics were reset).
    if (gFrameStatsBegun)
        device.EndFrameStats();
    device.Present();
    // Chunks of the dynamic vertex buffer live for one frame; the next one reuses it.
    const uint32_t finishedFrame = DynamicVBO::AdvanceFrame();
    if (device.HasDynamicVBO())
        device.AdvanceDynamicVBOFrame(finishedFrame);
    TalvoFrameStats stats;
    // With a render thread the shell's present is GL work of this thread: the device is
    // taken over for it, and the counters are then the finished frame's.
    GfxDeviceThreadOwnershipScope ownership;
    // A device client counts on the real device; its copy is brought up to date here.
    device.SynchronizeStats();
    stats.device = device.GetFrameStats();
    stats.timings = gTimings;
    if (gShellFrame.presented != nullptr)
        gShellFrame.presented(&stats);
}

// The frame's last step: the device's statistics start again from zero, so that each
// present reports one frame.
void ResetFrameStatistics()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.ResetFrameStats();
    if (gFrameStatsBegun)
        device.BeginFrameStats();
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
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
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

PlayerShellFrameHooks& GetPlayerShellFrameHooks()
{
    return gShellFrame;
}

void BeginFrameStatistics()
{
    if (!HasGfxDevice())
        return;
    GetGfxDevice().BeginFrameStats();
    gFrameStatsBegun = true;
}

void EndFrameStatistics()
{
    gFrameStatsBegun = false;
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
    const float rate = ComputeFrameRate(vSync, GetScreenRefreshRate(), gTargetFrameRate);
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

    // Renderers that left the view since the last rendered frame are told.
    if (render)
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->NotifyInvisible();
    }

    // LoadIntegration
    AssetBundleStreamHandler::IntegrateFinishedStreams();
    GetPreloadManager().UpdatePreloading();
    // The renderer scene's pending changes and the render-texture sweep wait for graphics.
    Call(gLoopHooks.textFrameStart);
    Call(gLoopHooks.canvasUpdateTransforms);

    // InputProcessing
    if (playing && input != nullptr)
        input->ProcessInput();

    // TimeAdvance
    RunDelayedCalls(kRunAtTimeAdvance);
    TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 0.000001f)
        Call(gLoopHooks.physicsTimeFrozen);
    // The iOS layer's deferred events (displays, ads, pause and resume messages), the work
    // other threads queued for the main thread, then the managed finalizers that became
    // due: no frame work (scripts, culling, rendering) is running then.
    DeliverPendingEvents();
    RunMainThreadWorkQueue();
    RunScriptingFinalizers();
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
    if (playing && build != nullptr && build->UsesOnMouseEvents())
        SendMouseEventsToScripts(1);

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
    Call(gLoopHooks.canvasUpdateTransforms);
    Call(gLoopHooks.canvasPlaceCameraCanvases);
    Call(gLoopHooks.canvasWillRender);
    if (IAudio* audio = GetIAudio())
        audio->Update();
    if (DeviceIsValid())
        Call(gLoopHooks.physicsAfterAudio);
    Call(gLoopHooks.particlesAfterAudio);
    Call(gLoopHooks.proceduralUpdate);
    // The animation/renderer frame end waits for its module.
    Call(gLoopHooks.giUpdate);
    // Skinned renderers deform their meshes for the frame, after scripts and animation and
    // before cameras render (while the device is valid); those with cloth are not among
    // them.
    if (DeviceIsValid())
    {
        PhaseTimer timer(gTimings.skinning);
        SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    }

    // ScriptMessages
    DeliverScriptMessages();
    if (UpdateManager* updates = GetUpdateManagerPtr())
        updates->Update();
    if (DeviceIsValid())
    {
        if (IAudio* audio = GetIAudio())
            audio->EndOfFrameUpdate();
        Call(gLoopHooks.directorAfterMessages);
    }
    Call(gLoopHooks.canvasAddWorldCanvases);
    if (JobSystemExists())
        ExecuteMainThreadJob();
    Call(gLoopHooks.canvasAddCameraCanvases);

    // Renderers re-evaluate their scene membership.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->UpdateAllRenderers();

    // Rendering
    {
        PhaseTimer timer(gTimings.rendering);
        RenderFrame(false);
        // The frame's intermediate renderers are dropped.
        if (RendererScene* scene = GetRendererScenePtr())
            scene->ClearIntermediateRenderers();
        RunDelayedCalls(kRunAtEndOfFrame);
        if (HasGfxDevice())
            GetGfxDevice().EndFrame();
    }
    // Present hands the timings on and zeroes them, so it is outside the rendering timer.
    PresentFrame();
    gPresented = true;

    // FrameEnd
    if (ApplyPendingScreenResolution())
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
    // One queued social-platform answer reaches the scripts.
    DeliverGameCenterCallback();
    // Returned temporary render textures age by one frame.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->AgeTempBuffers(15);
    ResetFrameStatistics();
}

void RenderFrame(bool presentNow)
{
    if (!HasGfxDevice())
        return; // a player without graphics renders nothing
    GfxDevice& device = GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    // Shaders whose programs turned out unusable switch to the error shader, once a frame
    // before any camera renders; then the target-texture cameras render, before the
    // device's frame begins.
    Shader::ProcessPendingFallbacks();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->RenderOffscreenCameras();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    ScreenManager* screen = GetScreenManager();
    // The shell is asked again after each display: one may come or go meanwhile.
    for (int32_t display = 0; display < DisplayCount(); ++display)
    {
        if (!IsMainDisplay(display))
            continue; // only the main display's cameras are rendered
        if (screen != nullptr)
            screen->SetActiveDisplay(display);
        if (manager != nullptr)
            manager->RenderCameras(display);
        if (gLoopHooks.canvasRenderOverlays != nullptr)
            gLoopHooks.canvasRenderOverlays(display);
        RenderDisplay(display);
    }
    gFrameBegun = true;
    if (presentNow)
    {
        device.EndFrame();
        PresentFrame();
    }
    if (screen != nullptr)
        screen->SetActiveDisplay(0);
}

void RenderFrameForCapture()
{
    Call(gLoopHooks.canvasPlaceCameraCanvases);
    Call(gLoopHooks.canvasWillRender);
    Call(gLoopHooks.canvasAddCameraCanvases);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras(0);
    GfxDevice* device = PeekGfxDevice();
    const bool sRGBWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    if (gLoopHooks.canvasRenderOverlays != nullptr)
        gLoopHooks.canvasRenderOverlays(0);
    if (device != nullptr)
        device->SetSRGBWrite(sRGBWrite);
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
    if (HasGfxDevice())
        PresentOnDevice();
    gFrameBegun = false;
    gTimings = FrameTimings{};
}
