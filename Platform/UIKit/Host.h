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
} // namespace uikit
