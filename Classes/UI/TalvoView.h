#pragma once

#include <cstdint>

#include "Classes/Talvo/DisplayManager.h"
#include "Platform/UIKit/UIKit.h"

// The view the engine draws into; it also receives the touches. Its base chooses its
// backing layer class at run time for the selected rendering API.
class TalvoRenderingView : public uikit::View
{
    UIKIT_OBJECT_CLASS(TalvoRenderingView)
public:
    TalvoRenderingView() = default;
    explicit TalvoRenderingView(const uikit::Rect& frame) : View(frame) {}
    // Installs the layer class for an API code (2, 3: "CAEAGLLayer"; 4: "CAMetalLayer"
    // from QuartzCore when it exists); until then the class has no layer class of its own.
    static void InitializeForAPI(int32_t api);
};

class TalvoView : public TalvoRenderingView
{
    UIKIT_OBJECT_CLASS(TalvoView)
public:
    TalvoView();
    TalvoView(const uikit::Rect& frame, double scale);
    explicit TalvoView(const uikit::Rect& frame);
    // Main screen bounds at the main screen's scale.
    static uikit::Ref<TalvoView> InitFromMainScreen();

    void OnUpdateSurfaceSize(uikit::Size size);
    void LayoutSubviews() override;
    void WillRotateToOrientation(int64_t to, int64_t from);
    void DidRotate();
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();
    int64_t ContentOrientation() const { return m_CurOrientation; }
    bool NeedsRecreate() const { return m_RecreateView; }
    const uikit::Size& SurfaceSize() const { return m_SurfaceSize; }
    // The pixel size the view last reported to the engine: the engine's screen, which is
    // a render delegate's size when one chose it. Touches and the mouse are measured in it.
    int32_t ReportedPixelWidth() const { return m_ReportedWidth; }
    int32_t ReportedPixelHeight() const { return m_ReportedHeight; }

    void TouchesBegan(const uikit::TouchSet& touches, uikit::Event* event) override;
    void TouchesMoved(const uikit::TouchSet& touches, uikit::Event* event) override;
    void TouchesEnded(const uikit::TouchSet& touches, uikit::Event* event) override;
    void TouchesCancelled(const uikit::TouchSet& touches, uikit::Event* event) override;

private:
    void InitImpl(const uikit::Rect& frame, double scale);

    uikit::Size m_SurfaceSize;
    int64_t m_CurOrientation = 0;
    RenderingSurfaceParams EngineWantedParams() const;
    bool m_RecreateView = false;
    // What the engine wanted at the last rebuild, before a render delegate changed it: the
    // surface then differs from the wish on purpose and is not rebuilt for that.
    RenderingSurfaceParams m_LastWanted{};
    bool m_HaveLastWanted = false;
    // The size a render delegate chose to render at (0 x 0: the engine's own choice); the
    // engine's screen is that size then, so that its cameras fill the smaller surface.
    int32_t m_DelegateWidth = 0;
    int32_t m_DelegateHeight = 0;
    int32_t m_ReportedWidth = 0;
    int32_t m_ReportedHeight = 0;
};

// Accessors for plugins and the platform layer.
uikit::ViewController* TalvoGetRootViewController();
TalvoView* TalvoGetMainView();
int64_t TalvoContentOrientation();
void TalvoAttemptRotation();

// The touch table's platform services over the UIKit layer: touches and views are the
// layer's objects, the main view is the application controller's engine view.
void CreateTalvoTouchTable();
void DestroyTalvoTouchTable();
