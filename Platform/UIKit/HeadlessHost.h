#pragma once

#include <cstdint>
#include <string>

#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/UIKit.h"

namespace uikit
{
// Makes the main screen of a host for a screen of this size in points. With
// orientationFromSize a size wider than tall is a device held sideways: the screen is made
// in portrait and the device starts turned to landscape, so an application that allows
// landscape launches in it (ApplicationMain) and one that does not launches upright (both
// hosts do this, so a window shows what a headless run of the same size shows).
void SetMainScreenForSize(Size size, double scale, double nativeScale, bool orientationFromSize);

// Hands the script's events from next up to this display refresh (frame) to the
// application, the sensor listener and the desktop input listener, and moves next past them.
void DeliverScriptEvents(const InputScript& script, size_t& next, int64_t frame);

struct HeadlessHostOptions
{
    // The main screen: points in portrait, scale and native scale (NaN allowed).
    Size screenSize{320, 568};
    double scale = 2.0;
    double nativeScale = 2.0;
    // Replace the main screen with the one above when the host is made.
    bool configureScreen = true;
    // A screen wider than tall is a device held sideways: the screen is made in portrait
    // (its sides swapped) and the device starts turned to landscape, so the application
    // launches in the orientation the size implies (when it allows it) instead of a
    // portrait that is wide.
    bool orientationFromSize = false;
    // Display refreshes to run; negative runs until the application terminates.
    int64_t frames = -1;
    // With realTime the layer clock is the system's and refreshes are 1/60 s apart in
    // real time; without, the host installs a manual clock (unless one is installed) and
    // each refresh advances it by clockStep at once, as soon as the last refresh's work is
    // done (tests, fast runs).
    bool realTime = false;
    double clockStep = DisplayLink::kRefreshPeriod;
    // Compose and keep every presented frame as it is presented (tests read the last one
    // after the run). Without, a frame is read back and composed only when
    // LastPresentedFrame() asks for it, during the present (talvo-player, which writes
    // only the frames asked for).
    bool keepFrames = true;
};

// The host of tests and CI: no display. Input comes from a script (InputScript); each
// Vsync() delivers the script's events of that refresh, advances the clock, ticks the
// display links and runs the main run loop until it is idle.
class HeadlessHost : public Host
{
public:
    explicit HeadlessHost(const HeadlessHostOptions& options = HeadlessHostOptions());

    // A script with mouse lines makes the host a desktop with a mouse (SetHostHasMouse).
    void SetScript(InputScript script);
    void Run(Application& application) override;
    void RequestStop() override { m_Stop = true; }
    void LayerPresented(Layer& layer) override;
    bool StepsClock() const override { return !m_Options.realTime; }

    // One display refresh.
    void Vsync();
    int64_t Frame() const { return m_Frame; }
    const HeadlessHostOptions& Options() const { return m_Options; }

    // Frames presented into layers of the main screen's windows, and the last one, with
    // the window's other views that have contents drawn over it (ComposeWindowFrame). A
    // refresh in which nothing presented but those views changed (a movie playing over
    // the paused engine) counts as a frame too, over the last presented contents.
    uint64_t PresentCount() const { return m_PresentCount; }
    const Image& LastPresentedFrame() const;

private:
    HeadlessHostOptions m_Options;
    InputScript m_Script;
    size_t m_NextEvent = 0;
    int64_t m_Frame = 0;
    bool m_Stop = false;
    uint64_t m_PresentCount = 0;
    // Composed into the same storage each time; m_ComposedPresent is the present it shows.
    mutable Image m_LastFrame;
    mutable uint64_t m_ComposedPresent = 0;
    Ref<Layer> m_LastLayer;
    uint64_t m_OverlayStamp = 0;
};
} // namespace uikit
