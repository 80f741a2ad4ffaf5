#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace uikit
{
class Application;
class Layer;

// What stands in for the device around the UIKit layer: it owns the screen, turns its
// input (a script, or a window's mouse, touches and keys) into touches and text, ticks
// the display refresh and shows presented frames. Two hosts exist: the headless one
// (default; tests and CI) and the SDL2 window (Platform/UIKit/WindowHost).
class Host
{
public:
    virtual ~Host() = default;
    // Drives the application until it terminates (or the host ends the run); called by
    // ApplicationMain after launch and the first activation.
    virtual void Run(Application& application) = 0;
    // A layer received a new frame.
    virtual void LayerPresented(Layer& layer) {}
    // The host should end the run (the application terminates).
    virtual void RequestStop() = 0;
    // Whether the host's refreshes step the layer's manual clock (ManualClock) instead of
    // following the system's. Such a host installs that clock when it runs unless it is
    // there already; a program installs it before anything reads the time.
    virtual bool StepsClock() const { return false; }
};

// The host in use (the headless host when none was set); null never.
Host* GetHost();
// Installs a host (null goes back to the default headless host). The caller keeps it alive.
void SetHost(Host* host);

// Sensor readings a host delivers (the headless script's sensor lines, a window host's
// devices) to whoever listens: the motion, location and heading layers.
struct SensorEvent
{
    enum Kind
    {
        kAccelerometer, // x y z, in g
        kGyro,          // x y z, rad/s
        kGravity,       // x y z, in g
        kUserAcceleration,
        kAttitude, // quaternion x y z w
        kLocation, // latitude longitude altitude horizontal-accuracy vertical-accuracy
        kHeading,  // magnetic heading in degrees
    };
    Kind kind = kAccelerometer;
    double values[5] = {};
    int count = 0;
    double timestamp = 0;
};
using SensorListener = std::function<void(const SensorEvent& event)>;
// One listener; null removes it.
void SetSensorListener(SensorListener listener);
void DeliverSensorEvent(const SensorEvent& event);

// A desktop's keyboard and mouse as a host delivers them (a window's keys, buttons and
// wheel, the headless script's mouse lines), beside the touches and text a device has:
// keys and buttons by the engine's key names ("a", "left shift", "mouse 0" for the left
// button, "mouse 1" the right, "mouse 2" the middle), positions in points of the main
// screen from its top left, wheel turns in notches (y positive away from the user).
struct DesktopInputEvent
{
    enum Kind
    {
        kKey,   // name, pressed
        kMove,  // x, y
        kWheel, // x, y: notches
    };
    Kind kind = kKey;
    std::string name;
    bool pressed = false;
    double x = 0;
    double y = 0;
};
using DesktopInputListener = std::function<void(const DesktopInputEvent& event)>;
// One listener (main thread); null removes it.
void SetDesktopInputListener(DesktopInputListener listener);
void DeliverDesktopInputEvent(const DesktopInputEvent& event);
// Whether the device has a mouse and no touch screen: set by the host (the window without
// --touch, a headless script with mouse lines), read by the touch layer's mouse query.
bool HostHasMouse();
void SetHostHasMouse(bool mouse);
} // namespace uikit
