/*
 * Connects the engine's rendering view to UIKit: it picks the layer class for the graphics API,
 * reports screen size and orientation to the engine, rebuilds the main display's surface and
 * forwards touches. A layout reports the new size and only marks the surface as outdated;
 * DidRotate or RecreateGLESSurfaceIfNeeded later does the rebuild. Touches are copied into plain
 * records for the touch table, which asks back through UIKitTouchPlatform for positions and sizes.
 * InitializeForAPI has to run before the first view is made, because the layer class is read from
 * a global.
 */
#include "Classes/UI/TalvoView.h"

#include "Classes/UI/OrientationSupport.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Sensors.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/TalvoAppController.h"
#include "Classes/TalvoEngineEntries.h"
#include "Platform/EAGL/EAGL.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Host.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Input/InputShellEntries.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace
{
const TalvoEngineEntries& ViewEngine()
{
    return GetTalvoEngineEntries();
}

// A global because layerClass is a class method and has no instance to ask. Null until
// InitializeForAPI runs.
uikit::Class* gRenderingLayerClass = nullptr;

uikit::Class* RenderingLayerClass()
{
    return gRenderingLayerClass;
}

uikit::Class* LayerClassForAPI(int32_t api)
{
    if (api == kTalvoAPIOpenGLES2 || api == kTalvoAPIOpenGLES3)
        return &eagl::EAGLLayer::StaticClass();
    if (api == kTalvoAPIMetal)
    {
        // The Metal layer class is looked up by name at run time, so a framework bundle that can't
        // be opened gives null instead of a class.
        uikit::Ref<uikit::Bundle> quartz = uikit::Bundle::WithPath(uikit::kQuartzCoreFrameworkPath);
        return quartz ? quartz->ClassNamed("CAMetalLayer") : nullptr;
    }
    return nullptr; // no API: the view still gets a plain layer
}

using ShellTouchEntry = void (*)(const PlatformTouch*, size_t, const PlatformTouchHandle*, size_t);

// The changed touches as the touch table reads them, and the event's every touch.
void ForwardTouches(ShellTouchEntry entry, uikit::View* view, const uikit::TouchSet& touches, uikit::Event* event)
{
    std::vector<PlatformTouch> changed;
    changed.reserve(touches.size());
    for (const uikit::Ref<uikit::Touch>& touch : touches)
    {
        PlatformTouch t;
        // The handle is the touch's own address, the same value pushed into the list of all
        // touches below, so the two lists can be matched by handle. No reference is taken here.
        t.handle = touch.Get();
        // A touch that no longer has a view is reported against the view that received the event.
        t.view = touch->GetView() != nullptr ? static_cast<const void*>(touch->GetView()) : view;
        t.phase = static_cast<int32_t>(touch->Phase());
        t.timestamp = touch->Timestamp();
        t.tapCount = static_cast<int32_t>(touch->TapCount());
        t.type = static_cast<int32_t>(touch->Type());
        t.force = static_cast<float>(touch->Force());
        t.maximumPossibleForce = static_cast<float>(touch->MaximumPossibleForce());
        t.majorRadius = static_cast<float>(touch->MajorRadius());
        t.majorRadiusTolerance = static_cast<float>(touch->MajorRadiusTolerance());
        changed.push_back(t);
    }
    std::vector<PlatformTouchHandle> all;
    // With no event the second list stays empty and is passed with a count of 0.
    if (event != nullptr)
        for (const uikit::Ref<uikit::Touch>& touch : event->AllTouches())
            all.push_back(touch.Get());
    // Both arrays end with this call, so the entry must copy whatever it keeps.
    entry(changed.data(), changed.size(), all.data(), all.size());
}

// Runs one engine frame now when the engine runs and the player is not paused.
void RunFrameIfRunning(bool suppressPresent)
{
    TalvoShellState& state = GetTalvoShellState();
    TalvoAppController* controller = TalvoAppController::Current();
    // Before ShowGameUI sets engineStarted this does nothing, so a surface can be rebuilt early
    // without starting the first scene.
    if (controller == nullptr || !state.engineStarted)
        return;
    state.presentSuppressed = suppressPresent;
    if (!controller->Paused())
        controller->RunEngineFrame();
    state.presentSuppressed = false;
}

// The touch table's platform services over the UIKit layer.
class UIKitTouchPlatform : public ITouchPlatform
{
public:
    Vector2f LocationInView(PlatformTouchHandle touch, PlatformViewHandle view, bool previous) override
    {
        const uikit::Touch* t = static_cast<const uikit::Touch*>(touch);
        const uikit::View* v = static_cast<const uikit::View*>(view);
        const uikit::Point p = previous ? t->PreviousLocationInView(v) : t->LocationInView(v);
        return Vector2f(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    // Measured in points, while GetScreenSize is in pixels. A view 320 points wide with 640
    // reported pixels has a ratio of 2 between them. A null view counts as 0 by 0.
    Vector2f ViewSize(PlatformViewHandle view) override
    {
        const uikit::View* v = static_cast<const uikit::View*>(view);
        return v != nullptr ? Vector2f(static_cast<float>(v->Bounds().width), static_cast<float>(v->Bounds().height))
                            : Vector2f(0.0f, 0.0f);
    }
    PlatformViewHandle GetMainView() override { return TalvoGetMainView(); }
    // The engine's screen: at a render delegate's size, a touch lands on the pixel of that
    // size's frame it lies over, not on one of the display's.
    Vector2f GetScreenSize() override
    {
        TalvoView* view = TalvoGetMainView();
        if (view == nullptr)
            return Vector2f(0.0f, 0.0f);
        return Vector2f(static_cast<float>(view->ReportedPixelWidth()), static_cast<float>(view->ReportedPixelHeight()));
    }
    bool IsMousePresent() override { return uikit::HostHasMouse(); }
    bool HasTouchRadius() override { return GetIOSVersionFlags().isAtLeast80; }
    bool HasTouchType() override { return GetIOSVersionFlags().isAtLeast90; }
    // The touch table sees only untyped pointers, so it keeps UIKit objects alive through this
    // pair. Each handle must point to a uikit::Object, and each Retain needs its Release; null is
    // ignored.
    void Retain(const void* object) override
    {
        if (object != nullptr)
            static_cast<const uikit::Object*>(object)->Retain();
    }
    void Release(const void* object) override
    {
        if (object != nullptr)
            static_cast<const uikit::Object*>(object)->Release();
    }
    // The leading :: selects the free function. Without it the method would call itself without
    // end.
    void UpdateGameControllers() override { ::UpdateGameControllers(); }
    void StopOrientationNotifications() override
    {
        uikit::Device::Current().EndGeneratingDeviceOrientationNotifications();
    }
};

// CreateTouchTable receives this object by reference, so it must outlive the touch table.
std::unique_ptr<UIKitTouchPlatform> gTouchPlatform;
} // namespace

// ---- TalvoRenderingView ------------------------------------------------------------------

uikit::Class& TalvoRenderingView::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("TalvoRenderingView", &uikit::View::StaticClass(), uikit::FactoryFor<TalvoRenderingView>(),
                             [](uikit::Class::Definition& d) { d.ClassMethod("layerClass", &RenderingLayerClass); });
    return cls;
}

void TalvoRenderingView::InitializeForAPI(int32_t api)
{
    // Set before any view is made, since UIKit asks for layerClass while creating a view and an
    // existing view keeps the layer it got.
    gRenderingLayerClass = LayerClassForAPI(api);
    StaticClass();
}

// ---- TalvoView ---------------------------------------------------------------------------

uikit::Class& TalvoView::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("TalvoView", &TalvoRenderingView::StaticClass(), uikit::FactoryFor<TalvoView>(),
                             [](uikit::Class::Definition& d)
                             {
                                 // Messages are looked up by these strings, so they must match
                                 // UIKit's selector spelling exactly, colons included.
                                 d.Method("layoutSubviews", &TalvoView::LayoutSubviews);
                                 d.Method("touchesBegan:withEvent:", &TalvoView::TouchesBegan);
                                 d.Method("touchesMoved:withEvent:", &TalvoView::TouchesMoved);
                                 d.Method("touchesEnded:withEvent:", &TalvoView::TouchesEnded);
                                 d.Method("touchesCancelled:withEvent:", &TalvoView::TouchesCancelled);
                                 d.Method("recreateGLESSurfaceIfNeeded", &TalvoView::RecreateGLESSurfaceIfNeeded);
                                 d.Method("recreateGLESSurface", &TalvoView::RecreateGLESSurface);
                                 d.Method("contentOrientation", &TalvoView::ContentOrientation);
                             });
    return cls;
}

// Starts with an empty frame at scale 1, so the reported size is 0 by 0 until a layout brings real
// bounds.
TalvoView::TalvoView()
{
    InitImpl(uikit::Rect{}, 1.0);
}

TalvoView::TalvoView(const uikit::Rect& frame, double scale) : TalvoRenderingView(frame)
{
    InitImpl(frame, scale);
}

TalvoView::TalvoView(const uikit::Rect& frame) : TalvoRenderingView(frame)
{
    InitImpl(frame, 1.0);
}

// The bounds are in points and the scale in pixels per point, which lets the constructor report
// the full pixel size before any layout.
uikit::Ref<TalvoView> TalvoView::InitFromMainScreen()
{
    return uikit::New<TalvoView>(uikit::Screen::Main()->Bounds(), ScreenScale(uikit::Screen::Main()));
}

void TalvoView::InitImpl(const uikit::Rect& frame, double scale)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    // Must precede OnUpdateSurfaceSize, which multiplies the size by the view's scale factor.
    SetContentScaleFactor(scale);
    SetIsAccessibilityElement(true);
    // With this trait VoiceOver passes touches straight to the view instead of treating them as
    // its own gestures.
    SetAccessibilityTraits(kAccessibilityTraitAllowsDirectInteraction);
    OnUpdateSurfaceSize(uikit::Size{frame.width, frame.height});
    // Lets the drawable's texture be read or copied from, not only rendered to. The cast gives
    // null for a layer that isn't Metal, and the step is skipped.
    if (auto* metal = dynamic_cast<mtl::MetalLayer*>(GetLayer()))
        metal->SetFramebufferOnly(false);
}

// Takes a size in points and derives two pixel sizes: the one reported to the engine and the Metal
// layer's drawable size. 375 by 667 points at scale 2 is reported as 750 by 1334, unless a render
// delegate has chosen its own size.
void TalvoView::OnUpdateSurfaceSize(uikit::Size size)
{
    m_SurfaceSize = size;
    // Fractions are cut off, not rounded: 333.5 points at scale 3 make 1000.5 and are reported as
    // 1000.
    int32_t width = static_cast<int32_t>(static_cast<uint32_t>(size.width * ContentScaleFactor()));
    int32_t height = static_cast<int32_t>(static_cast<uint32_t>(size.height * ContentScaleFactor()));
    if (m_DelegateWidth > 0 && m_DelegateHeight > 0)
    {
        width = m_DelegateWidth;
        height = m_DelegateHeight;
    }
    m_ReportedWidth = width;
    m_ReportedHeight = height;
    // The engine takes the current content orientation with the size and returns the one to use
    // from now on.
    if (ViewEngine().updateScreenSize != nullptr)
        m_CurOrientation = ViewEngine().updateScreenSize(width, height, static_cast<int32_t>(m_CurOrientation));
    // The drawable follows the view's own pixels even when the engine was told a delegate's size.
    if (auto* metal = dynamic_cast<mtl::MetalLayer*>(GetLayer()))
        metal->SetDrawableSize(size.width * ContentScaleFactor(), size.height * ContentScaleFactor());
}

void TalvoView::LayoutSubviews()
{
    const uikit::Size bounds{Bounds().width, Bounds().height};
    // Compared before OnUpdateSurfaceSize, which overwrites m_SurfaceSize and would hide the
    // change. Only the mark is set here; nothing is rebuilt during layout.
    if (m_SurfaceSize.width != bounds.width || m_SurfaceSize.height != bounds.height)
        m_RecreateView = true;
    OnUpdateSurfaceSize(bounds);
    // Subviews opt in by answering this selector. They hear of the layout after the new size has
    // been reported.
    for (const uikit::Ref<uikit::View>& subview : Subviews())
        if (subview->RespondsToSelector("onTalvoUpdateViewLayout"))
            uikit::Send<void()>(subview.Get(), "onTalvoUpdateViewLayout");
    uikit::View::LayoutSubviews();
}

// With no earlier orientation (0) the new one is taken as it is. Otherwise the content
// orientation, which may differ from the interface's, is turned by the same rotation that leads
// from the old interface orientation to the new one.
void TalvoView::WillRotateToOrientation(int64_t to, int64_t from)
{
    to = ClampOrientation(to);
    from = ClampOrientation(from);
    if (from == 0)
        m_CurOrientation = to;
    else
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(from, to));
}

// Acts only if a layout saw a different size, so a half turn that keeps the bounds costs no
// rebuild.
void TalvoView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // The rebuild has already run a frame with presentation suppressed; this one runs without
    // suppression.
    RunFrameIfRunning(false);
}

namespace
{
// Gathers what the engine wants from its surface now. An entry the engine lacks leaves its field
// at 0.
RenderingSurfaceParams WantedSurfaceParams()
{
    const TalvoEngineEntries& engine = ViewEngine();
    RenderingSurfaceParams params{};
    if (engine.renderingResolution != nullptr)
        engine.renderingResolution(&params.renderWidth, &params.renderHeight);
    params.sampleCount = engine.qualityAntiAliasing != nullptr ? engine.qualityAntiAliasing(0) : 0;
    params.srgb = engine.isLinearColorSpace != nullptr && engine.isLinearColorSpace() ? 1 : 0;
    params.disableDepthAndStencil = engine.disableDepthAndStencil != nullptr && engine.disableDepthAndStencil() ? 1 : 0;
    params.useTextureCache = 0;
    return params;
}

DisplayConnection* MainDisplayConnection()
{
    TalvoAppController* controller = TalvoAppController::Current();
    return controller != nullptr ? controller->MainDisplay() : nullptr;
}
} // namespace

RenderingSurfaceParams TalvoView::EngineWantedParams() const
{
    RenderingSurfaceParams wanted = WantedSurfaceParams();
    // The engine's screen is a delegate's size only because the view reported it so: the
    // wish is still the size asked for before the delegate changed it.
    if (m_DelegateWidth > 0 && wanted.renderWidth == m_DelegateWidth && wanted.renderHeight == m_DelegateHeight)
    {
        // Say the engine asked for 750 by 1334 and the delegate made it 375 by 667. The engine now
        // reports 375 by 667 as its resolution, and this puts back 750 by 1334, so the delegate's
        // size isn't mistaken for a new wish.
        wanted.renderWidth = m_LastWanted.renderWidth;
        wanted.renderHeight = m_LastWanted.renderHeight;
    }
    return wanted;
}

// Rebuilds when a layout marked the surface, when there is none, or when the wish matches neither
// the surface nor the last wish acted on.
void TalvoView::RecreateGLESSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = EngineWantedParams();
    DisplayConnection* main = MainDisplayConnection();
    const TalvoDisplaySurfaceBase* s = main != nullptr ? main->Surface() : nullptr;
    bool unchanged = !m_RecreateView && s != nullptr;
    if (unchanged)
    {
        const DisplaySurfaceVariant& variant = GetDisplaySurfaceVariant(s->api);
        // Where the API can't multisample, the surface's sample count can't follow the wish, so it
        // is left out of the comparison.
        const bool multisample = variant.multisampleSupported != nullptr && variant.multisampleSupported();
        unchanged = static_cast<int32_t>(s->targetWidth) == wanted.renderWidth &&
                    static_cast<int32_t>(s->targetHeight) == wanted.renderHeight &&
                    s->disableDepthAndStencil == wanted.disableDepthAndStencil &&
                    (!multisample || s->sampleCount == wanted.sampleCount) && s->srgb == wanted.srgb;
        // A surface may differ from the wish for good, for instance after a delegate changed the
        // parameters. If the wish is the same as last time, another rebuild would give nothing
        // new, and without this test one would happen on every call.
        if (!unchanged && m_HaveLastWanted)
            unchanged = std::memcmp(&wanted, &m_LastWanted, sizeof(wanted)) == 0;
    }
    if (!unchanged)
        RecreateGLESSurface();
}

// Rebuilds the main display's surface from the engine's wish, with the render delegate allowed to
// alter the parameters in between. Until graphicsReady is set it only clears the pending mark.
void TalvoView::RecreateGLESSurface()
{
    TalvoShellState& state = GetTalvoShellState();
    if (state.graphicsReady)
    {
        RenderingSurfaceParams params = EngineWantedParams();
        // Stored before the delegate can edit params, so it remains the engine's own wish.
        // EngineWantedParams reads the previous value, so it has to be called first.
        m_LastWanted = params;
        m_HaveLastWanted = true;
        TalvoAppController* controller = TalvoAppController::Current();
        uikit::Object* delegate = controller != nullptr ? controller->RenderDelegate() : nullptr;
        if (delegate != nullptr && delegate->RespondsToSelector("onBeforeMainDisplaySurfaceRecreate:"))
            uikit::Send<void(RenderingSurfaceParams*)>(delegate, "onBeforeMainDisplaySurfaceRecreate:", &params);
        // Any altered field counts, not only the size: a delegate that changes just the sample
        // count also makes the built size the engine's screen.
        const bool delegateChose = std::memcmp(&params, &m_LastWanted, sizeof(params)) != 0;
        if (DisplayConnection* main = MainDisplayConnection())
        {
            main->RecreateSurface(params);
            // A delegate's rendering size is the engine's screen from now on.
            const TalvoDisplaySurfaceBase* built = main->Surface();
            const int32_t oldWidth = m_DelegateWidth, oldHeight = m_DelegateHeight;
            // Uses the size actually built, not the one requested. If the delegate left everything
            // alone this returns to 0, and the view's own pixels are reported again.
            m_DelegateWidth = delegateChose && built != nullptr ? static_cast<int32_t>(built->targetWidth) : 0;
            m_DelegateHeight = delegateChose && built != nullptr ? static_cast<int32_t>(built->targetHeight) : 0;
            if (m_DelegateWidth != oldWidth || m_DelegateHeight != oldHeight)
                OnUpdateSurfaceSize(m_SurfaceSize);
            // The engine learns the new buffers before the plugins hear of the rebuild.
            if (const TalvoDisplaySurfaceBase* s = main->Surface(); s != nullptr && s->colorSurface != nullptr)
            {
                // The size comes from the color surface that was built, so the engine's screen
                // agrees with the buffers handed over next.
                ShellSetScreenSize(s->colorSurface->width, s->colorSurface->height);
                ShellDisplaySurfaceRecreated(s->colorSurface, s->depthSurface);
            }
        }
        if (delegate != nullptr && delegate->RespondsToSelector("onAfterMainDisplaySurfaceRecreate"))
            uikit::Send<void()>(delegate, "onAfterMainDisplaySurfaceRecreate");
        // Runs a frame into the new buffers without presenting it, if the engine has started and
        // isn't paused.
        RunFrameIfRunning(true);
    }
    m_RecreateView = false;
}

// This and the next three handlers differ only in the entry they name; the phase also travels in
// each touch's record.
void TalvoView::TouchesBegan(const uikit::TouchSet& touches, uikit::Event* event)
{
    ForwardTouches(&ShellTouchesBegan, this, touches, event);
}

void TalvoView::TouchesMoved(const uikit::TouchSet& touches, uikit::Event* event)
{
    ForwardTouches(&ShellTouchesMoved, this, touches, event);
}

void TalvoView::TouchesEnded(const uikit::TouchSet& touches, uikit::Event* event)
{
    ForwardTouches(&ShellTouchesEnded, this, touches, event);
}

void TalvoView::TouchesCancelled(const uikit::TouchSet& touches, uikit::Event* event)
{
    ForwardTouches(&ShellTouchesCancelled, this, touches, event);
}

// ---- Accessors ---------------------------------------------------------------------------

uikit::ViewController* TalvoGetRootViewController()
{
    TalvoAppController* controller = TalvoAppController::Current();
    return controller != nullptr ? controller->RootViewController() : nullptr;
}

// Null until the application controller and its view exist, so callers test for it; the touch
// platform then reports a 0 by 0 screen.
TalvoView* TalvoGetMainView()
{
    TalvoAppController* controller = TalvoAppController::Current();
    return controller != nullptr ? controller->GetTalvoView() : nullptr;
}

// 0 stands for no view, as real orientations run from 1 to 4.
int64_t TalvoContentOrientation()
{
    TalvoView* view = TalvoGetMainView();
    return view != nullptr ? view->ContentOrientation() : 0;
}

void TalvoAttemptRotation()
{
    uikit::ViewController::AttemptRotationToDeviceOrientation();
}

// The platform object has to exist before the table that refers to it. A repeated call reuses the
// object already made.
void CreateTalvoTouchTable()
{
    if (!gTouchPlatform)
        gTouchPlatform = std::make_unique<UIKitTouchPlatform>();
    CreateTouchTable(*gTouchPlatform);
    if (TouchTable* table = GetTouchTable())
        table->StartTouches();
}

// The table goes first because it was given a reference to the platform object, which would
// otherwise dangle while the table is torn down.
void DestroyTalvoTouchTable()
{
    DestroyTouchTable();
    gTouchPlatform.reset();
}
