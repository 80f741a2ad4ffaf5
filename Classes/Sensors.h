#pragma once

#include <cstdint>

// The device's motion sensors, game controllers and location, fed to the engine's input
// state. The accelerometer pushes samples from its delivery queue's thread; gyroscope,
// device motion and controllers are polled once a frame; location fixes and headings come
// from the location manager's delegate. Everything but the accelerometer's samples runs on
// the main thread.

// The engine's entries the sensors report to. The defaults are the platform layer's
// Shell* functions; tests record them. A null member drops the report (or answers 0).
struct SensorReports
{
    void (*acceleration)(float x, float y, float z, double timestamp) = nullptr; // any thread
    void (*gyroRate)(float x, float y, float z) = nullptr;
    void (*unbiasedGyroRate)(float x, float y, float z) = nullptr;
    void (*userAcceleration)(float x, float y, float z) = nullptr;
    void (*gravity)(float x, float y, float z) = nullptr;
    void (*attitude)(float x, float y, float z, float w) = nullptr;
    void (*joystickAxis)(int joystick, int axis, float value) = nullptr;
    void (*keyState)(int keyCode, bool pressed) = nullptr;
    int (*keyCodeForName)(const char* name) = nullptr;
    void (*location)(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy) = nullptr;
    void (*heading)(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp) = nullptr;
    int32_t (*accelerometerFrequency)() = nullptr; // Hz
    // The engine view's content orientation (1-4).
    int64_t (*contentOrientation)() = nullptr;
};
SensorReports DefaultSensorReports();
const SensorReports& GetSensorReports();
void SetSensorReports(const SensorReports& reports);

// ---- Motion --------------------------------------------------------------------------

// Once the engine has started: the accelerometer at the player's frequency (none at 0),
// gyroscope and device motion when the build enables them.
void StartMotionSensors();
void StopMotionSensors();
// Once a frame: gyro rate, unbiased rate, user acceleration, gravity and attitude.
void UpdateMotionData();
// Whether a motion manager exists, and its accelerometer interval in seconds (tests).
bool MotionSensorsStarted();
double AccelerometerUpdateInterval();

// A planar vector turned into the content orientation (z never changes).
void RotateToContentOrientation(float& x, float& y, int64_t orientation);
void RotateToContentOrientation(double& x, double& y, int64_t orientation);
// A compass heading in degrees turned into the content orientation.
double HeadingForContentOrientation(double heading, int64_t orientation);
// The attitude quaternion (x, y, z, w) turned into the content orientation.
void AttitudeForContentOrientation(const double in[4], int64_t orientation, double out[4]);

// ---- Game controllers ------------------------------------------------------------------

constexpr int kAggregatedButtonCount = 17;
// Once a frame: every controller's axes and buttons, then the 17 aggregated keys.
void UpdateGameControllers();
// The key of that joystick's button, and the aggregated key of the button number.
void ReportAggregatedJoystickButton(int joystick, int button, bool pressed);
// The lookup and key table are made again on the next update (tests).
void ResetGameControllersForTesting();

// ---- Location ------------------------------------------------------------------------

enum LocationServiceStatus : int32_t
{
    kLocationServiceStopped = 0,
    kLocationServiceStarting = 1,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3,
};
void SetLocationDesiredAccuracy(float metres);
void SetLocationDistanceFilter(float metres);
void StartLocationService();
int32_t GetLocationServiceStatus();
// Drops the manager and its delegate, status stopped, the defaults again.
void ResetLocationService();

// ---- The host's readings ----------------------------------------------------------------

// The host's sensor readings (the headless script, the window host) reach the motion and
// location layers; false disconnects them.
void ConnectHostSensors(bool connect);
