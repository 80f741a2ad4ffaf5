/*
 * Provides the process-wide host and input listeners, and a host that runs an application without
 * a display. Run repeats Vsync, and each Vsync moves the clock, hands out the script events that
 * are due, ticks the display links and drains the main run loop. Frames come back through
 * LayerPresented, which counts them and remembers the layer, and LastPresentedFrame composes the
 * picture at most once per present. The sensor listener is guarded by a mutex; the host pointer,
 * desktop listener and mouse flag are plain globals without a lock.
 */
#include "Platform/UIKit/HeadlessHost.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace uikit
{
namespace
{
Host* gHost = nullptr;
std::mutex gSensorMutex;
SensorListener gSensorListener;
DesktopInputListener gDesktopInputListener;
bool gHostHasMouse = false;

HeadlessHost& DefaultHost()
{
    // Built on first use. With configureScreen off, merely asking for the host never replaces the
    // main screen.
    static HeadlessHost* host = [] {
        HeadlessHostOptions options;
        options.configureScreen = false;
        return new HeadlessHost(options); // lives for the process
    }();
    return *host;
}
} // namespace

Host* GetHost()
{
    return gHost != nullptr ? gHost : &DefaultHost();
}

void SetHost(Host* host)
{
    gHost = host;
}

void SetSensorListener(SensorListener listener)
{
    std::lock_guard<std::mutex> lock(gSensorMutex);
    gSensorListener = std::move(listener);
}

void DeliverSensorEvent(const SensorEvent& event)
{
    // The listener is copied under the lock and called after it is released, so a listener may
    // call SetSensorListener without deadlocking on the non-recursive mutex.
    SensorListener listener;
    {
        std::lock_guard<std::mutex> lock(gSensorMutex);
        listener = gSensorListener;
    }
    if (listener)
        listener(event);
}

void SetDesktopInputListener(DesktopInputListener listener)
{
    gDesktopInputListener = std::move(listener);
}

void DeliverDesktopInputEvent(const DesktopInputEvent& event)
{
    if (gDesktopInputListener)
        gDesktopInputListener(event);
}

bool HostHasMouse()
{
    return gHostHasMouse;
}

void SetHostHasMouse(bool mouse)
{
    gHostHasMouse = mouse;
}

void SetMainScreenForSize(Size size, double scale, double nativeScale, bool orientationFromSize)
{
    // For example, 568x320 with orientationFromSize makes a 320x568 screen and turns the device to
    // landscape right. A square size counts as upright.
    Size portrait = size;
    const bool sideways = orientationFromSize && portrait.width > portrait.height;
    if (sideways)
        portrait = Size{portrait.height, portrait.width};
    Screen::SetMainScreen(New<Screen>(portrait, scale, nativeScale));
    if (sideways)
        Device::Current().SetOrientation(kOrientationLandscapeRight);
}

HeadlessHost::HeadlessHost(const HeadlessHostOptions& options) : m_Options(options)
{
    if (m_Options.configureScreen)
        SetMainScreenForSize(m_Options.screenSize, m_Options.scale, m_Options.nativeScale, m_Options.orientationFromSize);
}

void HeadlessHost::Run(Application& application)
{
    // A stop requested before this point is forgotten. m_Frame is not reset, so a second Run
    // continues the count towards the same frames limit.
    m_Stop = false;
    if (!m_Options.realTime && !IsClockManual())
        ManualClock::Install();
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(DisplayLink::kRefreshPeriod));
    while (!m_Stop && !application.IsTerminated() && (m_Options.frames < 0 || m_Frame < m_Options.frames))
    {
        if (m_Options.realTime)
        {
            // The deadline advances from the previous deadline, not from now, so sleep overshoot
            // does not add up and a late refresh is caught up by shorter waits.
            next += period;
            std::this_thread::sleep_until(next);
        }
        Vsync();
    }
}

void DeliverScriptEvents(const InputScript& script, size_t& next, int64_t frame)
{
    const std::vector<ScriptEvent>& events = script.Events();
    Application& application = Application::Shared();
    std::vector<TouchInput> touches;
    auto flushTouches = [&] {
        if (!touches.empty())
            application.PostTouches(std::move(touches));
        touches.clear();
    };
    // Stops at the first event of a later refresh, so events must be ordered by frame. Events of
    // refreshes already passed are delivered too.
    while (next < events.size() && events[next].frame <= frame)
    {
        const ScriptEvent& event = events[next++];
        if (event.kind == ScriptEvent::kTouch)
        {
            // Touch lines of one refresh make one event; a finger seen twice starts another.
            for (const TouchInput& pending : touches)
                if (pending.finger == event.touch.finger)
                {
                    flushTouches();
                    break;
                }
            touches.push_back(event.touch);
            continue;
        }
        // Touches gathered so far are posted before any other kind of event, which keeps the
        // script's order.
        flushTouches();
        switch (event.kind)
        {
        case ScriptEvent::kText:
            application.PostText(event.text);
            break;
        case ScriptEvent::kDelete:
            application.PostDeleteBackward();
            break;
        case ScriptEvent::kOrientation:
        {
            const int64_t orientation = event.orientation;
            RunLoop::Main().PostInputEvent([orientation] { Device::Current().SetOrientation(orientation); });
            break;
        }
        case ScriptEvent::kSensor:
        {
            SensorEvent sensor = event.sensor;
            // Stamped on delivery, after Vsync has advanced a manual clock.
            sensor.timestamp = CurrentTime();
            DeliverSensorEvent(sensor);
            break;
        }
        case ScriptEvent::kApp:
        {
            const ScriptEvent::AppEvent app = event.app;
            // The event kind is captured by value because the block may outlive this loop's
            // reference into the script.
            RunLoop::Main().PerformBlock([app, &application] {
                switch (app)
                {
                case ScriptEvent::kResign: application.ResignActive(); break;
                case ScriptEvent::kActivate: application.BecomeActive(); break;
                case ScriptEvent::kBackground: application.EnterBackground(); break;
                case ScriptEvent::kForeground: application.EnterForeground(); break;
                case ScriptEvent::kMemoryWarning: application.ReceiveMemoryWarning(); break;
                case ScriptEvent::kTerminate: application.Terminate(); break;
                }
            });
            break;
        }
        case ScriptEvent::kMouse:
        {
            // A button goes down or up where the mouse is: it moves there first.
            if (event.mouse.kind == DesktopInputEvent::kKey)
            {
                DesktopInputEvent move;
                move.kind = DesktopInputEvent::kMove;
                move.x = event.mouse.x;
                move.y = event.mouse.y;
                DeliverDesktopInputEvent(move);
            }
            DeliverDesktopInputEvent(event.mouse);
            break;
        }
        case ScriptEvent::kTouch:
            break;
        }
    }
    flushTouches();
}

void HeadlessHost::SetScript(InputScript script)
{
    m_Script = std::move(script);
    // The frame count stays, so a script set in mid-run has all its events up to the current
    // refresh delivered at the next one.
    m_NextEvent = 0;
    // Mouse lines stand for a desktop's mouse: the game takes the mouse's way.
    SetHostHasMouse(m_Script.HasMouse());
}

void HeadlessHost::Vsync()
{
    // The clock moves first, so events and display links of this refresh see its new time.
    if (IsClockManual())
        ManualClock::Advance(m_Options.clockStep);
    DeliverScriptEvents(m_Script, m_NextEvent, m_Frame);
    DisplayLink::Vsync();
    const uint64_t presentsBefore = m_PresentCount;
    RunLoop::Main().RunUntilIdle();
    // Nothing was presented, but the views over the last frame changed, so the same layer is
    // counted as presented again.
    if (m_PresentCount == presentsBefore && m_LastLayer && WindowOverlayStamp(*m_LastLayer) != m_OverlayStamp)
    {
        // This reference keeps the layer alive while LayerPresented reassigns m_LastLayer.
        Ref<Layer> layer = m_LastLayer;
        LayerPresented(*layer);
    }
    ++m_Frame;
}

void HeadlessHost::LayerPresented(Layer& layer)
{
    View* view = dynamic_cast<View*>(layer.Delegate());
    Window* window = view != nullptr ? view->GetWindow() : nullptr;
    // Only a window known to be on another screen is ignored; a layer without a view or window
    // still counts.
    if (window != nullptr && window->GetScreen() != Screen::Main())
        return;
    // Must precede LastPresentedFrame below, which takes an unchanged count to mean that its image
    // is current.
    ++m_PresentCount;
    m_LastLayer = Ref<Layer>(&layer);
    m_OverlayStamp = WindowOverlayStamp(layer);
    if (m_Options.keepFrames)
        LastPresentedFrame();
}

const Image& HeadlessHost::LastPresentedFrame() const
{
    // Before the first present both counts are 0 and the image is returned as constructed. A later
    // composition overwrites the same image, so callers that keep a frame must copy it.
    if (m_ComposedPresent != m_PresentCount && m_LastLayer)
    {
        ComposeWindowFrame(*m_LastLayer, m_LastFrame);
        m_ComposedPresent = m_PresentCount;
    }
    return m_LastFrame;
}
} // namespace uikit
