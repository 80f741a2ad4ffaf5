// The application controller's frame loop and the choice of rendering API.
#include <cmath>
#include <optional>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/EAGL/EAGL.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Player/PresentFrameStats.h"

namespace
{
// Stays kTalvoAPINone until SelectRenderingAPI finds a usable candidate; both asserts below
// compare against it.
int32_t gSelectedAPI = kTalvoAPINone;
uikit::Ref<uikit::Bundle> gMetalBundle;
void* gMetalDevice = nullptr;
uikit::Ref<eagl::Context> gSelectionContext;
// Recomputed by CallbackFramerateChange and read at the end of each engine frame.
bool gAcceptInput = false;
// Negative means no frame has taken input yet. It is set once and then kept, so the date given to
// the run loop is never later than the present.
double gFirstFrameDate = -1.0;
// The statistics of the frame being presented, and a copy of the frame's last ones: Metal
// shows the frame when its command buffer is committed, after the present call returned.
const TalvoFrameStats* gPresentingFrameStats = nullptr;
TalvoFrameStats gCommittedFrameStats;
// Tells whether gCommittedFrameStats belongs to the frame in progress; without it a commit could
// be credited with an older frame's numbers.
bool gHaveCommittedFrameStats = false;

const TalvoEngineEntries& RenderingEngine()
{
    return GetTalvoEngineEntries();
}

// Metal is looked up by name, never linked: the framework's bundle, then its
// default-device function in the running program.
bool TryMetal()
{
    gMetalBundle = uikit::Bundle::WithPath(uikit::kMetalFrameworkPath);
    if (!gMetalBundle)
        return false;
    // The load has to come before the lookup, which searches only what the running program already
    // contains.
    gMetalBundle->Load();
    using CreateDeviceFunction = void* (*)();
    auto create =
        reinterpret_cast<CreateDeviceFunction>(uikit::LookUpFrameworkFunction("MTLCreateSystemDefaultDevice"));
    gMetalDevice = create != nullptr ? create() : nullptr;
    if (gMetalDevice == nullptr)
    {
        // A framework without a default device counts as no Metal, and the selection goes on to
        // its next candidate.
        gMetalBundle->Unload();
        return false;
    }
    return true;
}

// The argument is the OpenGL ES version, 2 or 3, not a kTalvoAPI value. Creating the context is
// itself the test: an empty reference means the version can't be had, and a later attempt replaces
// it.
bool TryOpenGLES(int64_t api)
{
    gSelectionContext = eagl::Context::Create(api);
    return static_cast<bool>(gSelectionContext);
}
} // namespace

// Counts display refreshes per frame, from 60 a second and rounded down: 60 gives 1, 30 gives 2,
// and 25 gives 2 (from 2.4), so frames may come faster than asked. A rate of 120 gives 0.5, cut to
// 0 and raised to 1. Rates below 1 return before the division.
int64_t FrameIntervalForRate(int32_t rate)
{
    if (rate < 1)
        return 1;
    const int64_t interval = static_cast<int64_t>(std::trunc(60.0f / static_cast<float>(rate)));
    return interval < 1 ? 1 : interval;
}

bool TalvoAcceptsInputEachFrame()
{
    return gAcceptInput;
}

// Puts the selection back to none so that SelectRenderingAPI can run again without its assert.
// gPresentingFrameStats is not listed because the functions that set it also null it before they
// return.
void ResetTalvoRenderingForTesting()
{
    gSelectedAPI = kTalvoAPINone;
    gMetalBundle = nullptr;
    gMetalDevice = nullptr;
    gSelectionContext = nullptr;
    gAcceptInput = false;
    gFirstFrameDate = -1.0;
    gHaveCommittedFrameStats = false;
}

// Tries the preferred APIs in order and keeps the first that works. If none does, gSelectedAPI
// stays kTalvoAPINone and the later RenderingAPI call is what asserts.
void TalvoAppController::SelectRenderingAPI()
{
    TALVO_SHELL_ASSERT(gSelectedAPI == kTalvoAPINone, "[TalvoAppController selectRenderingApi] called twice");
    // Used as it stands when the engine gives no list: OpenGL ES 2 is then the only candidate.
    int32_t preferred[3] = {kTalvoAPIOpenGLES2, 0, 0};
    int32_t count = 1;
    if (RenderingEngine().preferredRenderingAPIs != nullptr)
        count = RenderingEngine().preferredRenderingAPIs(3, preferred);
    // Only three slots were offered, so a larger answer must not carry the loop past the array. A
    // count of zero tries nothing.
    if (count > 3)
        count = 3;
    const IOSVersionFlags& version = GetIOSVersionFlags();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t api = preferred[i];
        bool usable = false;
        // The system version is tested first, so on an older system no framework is loaded and no
        // context is created. A code that matches no branch leaves usable false and is passed
        // over.
        if (api == kTalvoAPIMetal)
            usable = version.isAtLeast80 && TryMetal();
        else if (api == kTalvoAPIOpenGLES3)
            usable = version.isAtLeast70 && TryOpenGLES(3);
        else if (api == kTalvoAPIOpenGLES2)
            usable = TryOpenGLES(2);
        if (usable)
        {
            gSelectedAPI = api;
            break;
        }
    }
}

int32_t TalvoAppController::RenderingAPI() const
{
    TALVO_SHELL_ASSERT(gSelectedAPI != kTalvoAPINone,
                       "[TalvoAppController renderingAPI] called before [TalvoAppController selectRenderingApi]");
    return gSelectedAPI;
}

void TalvoAppController::CreateDisplayLink()
{
    // A second start must not leave two links driving frames.
    if (m_DisplayLink)
        m_DisplayLink->Invalidate();
    m_DisplayLink = uikit::DisplayLink::Create(this, "repaintDisplayLink");
    // Needs the new link in m_DisplayLink, since that is where the interval goes, and runs before
    // the link joins the run loop so that the first tick already has it. Without an engine entry
    // the rate is 30, an interval of 2.
    CallbackFramerateChange(RenderingEngine().targetFrameRate != nullptr ? RenderingEngine().targetFrameRate() : 30);
    m_DisplayLink->AddToRunLoop(uikit::RunLoop::Current(), uikit::kRunLoopCommonModes);
}

void TalvoAppController::CallbackFramerateChange(int32_t rate)
{
    const int64_t interval = FrameIntervalForRate(rate);
    // Taking input inside the frame is kept for full rate on more than one processor: a rate of 60
    // on two processors turns it on, a rate of 30 turns it off. This is updated even when there is
    // no link yet.
    gAcceptInput = interval == 1 && QueryProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval);
}

void TalvoAppController::RepaintDisplayLink()
{
    // RunEngineFrame can run the run loop in the same common modes the link is attached to. While
    // paused, the link can't start a second frame inside the first.
    if (m_DisplayLink)
        m_DisplayLink->SetPaused(true);
    // An inactive application skips the frame but the link goes on ticking, so drawing resumes by
    // itself once the flag clears.
    if (!GetTalvoShellState().applicationInactive)
        Repaint();
    if (m_DisplayLink)
        m_DisplayLink->SetPaused(false);
}

// Orientation, surface and keyboard work go on while the player is paused; only the engine's frame
// is skipped. A surface rebuild comes first because RunEngineFrame then hands the main display's
// surfaces to the engine.
void TalvoAppController::Repaint()
{
    CheckOrientationRequest();
    if (m_TalvoView)
        m_TalvoView->RecreateGLESSurfaceIfNeeded();
    if (RenderingEngine().showPendingKeyboard != nullptr)
        RenderingEngine().showPendingKeyboard();
    if (!Paused())
        RunEngineFrame();
}

void TalvoAppController::RunEngineFrame()
{
    // Declared first, so it is destroyed last: objects autoreleased while the earlier context is
    // being restored still land in this pool.
    uikit::AutoreleasePool pool;
    DisplayConnection* main = MainDisplay();
    TalvoDisplaySurfaceBase* surface = main != nullptr ? main->Surface() : nullptr;
    // With OpenGL ES the frame draws in the main display's context; whatever was current
    // before comes back at the end. Only the OpenGL ES surfaces' records carry a context.
    std::optional<EAGLContextSetCurrentScope> contextScope;
    // With a render thread the context is that thread's; calls that need it take it over.
    if (surface != nullptr && GetGfxThreadingMode() != kGfxThreadingModeThreaded && (surface->api == kTalvoAPIOpenGLES2 || surface->api == kTalvoAPIOpenGLES3) &&
        &GetDisplaySurfaceVariant(surface->api) == &GetDisplaySurfaceVariantGLES())
        contextScope.emplace(surface);
    if (RenderingEngine().prepareFrameInput != nullptr)
        RenderingEngine().prepareFrameInput();
    // Every frame, not only when the surfaces were rebuilt: with OpenGL ES the displays'
    // frame rendering begins from inside this call.
    if (RenderingEngine().setBackBuffers != nullptr)
        RenderingEngine().setBackBuffers(surface != nullptr ? surface->colorSurface : nullptr,
                                         surface != nullptr ? surface->depthSurface : nullptr);
    if (RenderingEngine().playerLoop != nullptr)
        RenderingEngine().playerLoop();
    // Runs after the player loop, when the engine has drawn, and before the commit below.
    DisplayManager::Instance().EndFrameRendering();
    if (RenderingEngine().commitFrame != nullptr)
    {
        // Set only if TalvoNotifyPresent ran with statistics since the last frame ended;
        // GetPresentingFrameStats then answers with the copy for the length of the commit.
        if (gHaveCommittedFrameStats)
            gPresentingFrameStats = &gCommittedFrameStats;
        RenderingEngine().commitFrame();
        gPresentingFrameStats = nullptr;
    }
    // Cleared even without a commit entry, so the copy serves one frame at most.
    gHaveCommittedFrameStats = false;
    if (gAcceptInput && !uikit::Application::Shared().IsIgnoringInteractionEvents())
    {
        if (gFirstFrameDate < 0)
            gFirstFrameDate = uikit::CurrentTime();
        uikit::RunLoop::Current().AcceptInputForMode(uikit::kRunLoopCommonModes, gFirstFrameDate);
    }
}

// Order matters here: the surfaces learn their API first, then graphicsReady is set, and only then
// is the render delegate attached and told of the main display. The delegate may be handed a null
// surface.
void TalvoAppController::CallbackGfxInited()
{
    // The installed surfaces learn what the API and the driver offer.
    const int32_t api = gSelectedAPI;
    // The API alone is not enough: another surface variant may be installed for it, and that one
    // must not get this variant's setup.
    if ((api == kTalvoAPIOpenGLES2 || api == kTalvoAPIOpenGLES3) &&
        &GetDisplaySurfaceVariant(api) == &GetDisplaySurfaceVariantGLES())
        InitRenderingGLES();
    else if (api == kTalvoAPIMetal && &GetDisplaySurfaceVariant(api) == &GetDisplaySurfaceVariantMTL())
        InitRenderingMTL();
    GetTalvoShellState().graphicsReady = true;
    ShouldAttachRenderDelegate();
    DisplayConnection* main = MainDisplay();
    if (m_RenderDelegate && m_RenderDelegate->RespondsToSelector("mainDisplayInited:"))
        uikit::Send<void(TalvoDisplaySurfaceBase*)>(m_RenderDelegate.Get(),
                                                    "mainDisplayInited:", main != nullptr ? main->Surface() : nullptr);
    if (m_TalvoView)
        m_TalvoView->RecreateGLESSurface();
    if (main != nullptr && main->Surface() != nullptr)
        main->Surface()->allowScreenshot = 1;
}

// The statistics argument is unused because code below this call reads them through
// GetPresentingFrameStats.
void TalvoAppController::CallbackPresent(const TalvoFrameStats*)
{
    const TalvoShellState& state = GetTalvoShellState();
    if (!state.presentSuppressed && !state.applicationInactive)
        DisplayManager::Instance().Present();
}

void TalvoNotifyGfxInited()
{
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->CallbackGfxInited();
}

// The caller's record is lent only for the length of the callback. Its copy is taken for
// RunEngineFrame's commit, which may come after the caller's record is gone.
void TalvoNotifyPresent(const TalvoFrameStats* frameStats)
{
    gPresentingFrameStats = frameStats;
    if (TalvoAppController* controller = TalvoAppController::Current())
        controller->CallbackPresent(frameStats);
    gPresentingFrameStats = nullptr;
    // A present without statistics also withdraws a copy left by an earlier present in the same
    // frame.
    gHaveCommittedFrameStats = frameStats != nullptr;
    if (frameStats != nullptr)
        gCommittedFrameStats = *frameStats;
}

const TalvoFrameStats* GetPresentingFrameStats()
{
    return gPresentingFrameStats;
}

void TalvoInitMainDisplayRendering()
{
    if (TalvoAppController* controller = TalvoAppController::Current())
        if (DisplayConnection* main = controller->MainDisplay())
            main->InitRendering();
}

// Unlike RenderingAPI, this may be asked before the selection and then answers kTalvoAPINone.
int32_t TalvoSelectedRenderingAPI()
{
    return gSelectedAPI;
}

void* TalvoGetMetalBundle()
{
    return gMetalBundle.Get();
}

void* TalvoGetMetalDevice()
{
    return gMetalDevice;
}

// The reference stays with this module; callers get a plain pointer, null if no context was
// created.
void* TalvoGetSelectionContextEAGL()
{
    return gSelectionContext.Get();
}
