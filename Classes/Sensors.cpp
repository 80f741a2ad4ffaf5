/*
 * Brings motion, game controller and location readings to the engine through a replaceable table
 * of functions, where an empty entry means that report is skipped. Accelerometer samples and
 * location updates are pushed as they arrive, the former on a serial delivery queue; gyroscope,
 * device motion and controllers are polled by their update functions. Motion vectors, attitude and
 * headings are first turned to the orientation the content is drawn in. The motion mutex covers
 * the manager and its queue, not the report table, the controller state or the location state.
 */
#include "Classes/Sensors.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/CoreLocation/CoreLocation.h"
#include "Platform/CoreMotion/CoreMotion.h"
#include "Platform/GameController/GameController.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Input/InputShellEntries.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

namespace
{
// The engine sees every sensor vector in the orientation its content is drawn in.
constexpr bool kSensorsFollowContentOrientation = true;
// Gyroscope and device motion as fast as the platform delivers.
constexpr double kGyroUpdateInterval = 0.0;

// Read without a lock, also by accelerometer samples on the delivery queue, so replace the table
// while the motion sensors are stopped.
SensorReports gReports = DefaultSensorReports();

const SensorReports& Reports()
{
    return gReports;
}

int64_t ContentOrientation()
{
    // 1 is the orientation that the turning functions below leave unchanged.
    return Reports().contentOrientation != nullptr ? Reports().contentOrientation() : 1;
}

// ---- Motion ----------------------------------------------------------------------------

std::mutex gMotionMutex;
// Created together with the manager in StartMotionSensors and taken away in StopMotionSensors,
// both under gMotionMutex.
uikit::Ref<uikit::OperationQueue> gDeliveryQueue;
// Not null means started; MotionSensorsStarted answers from this alone.
uikit::Ref<coremotion::MotionManager> gMotionManager;

// Runs on the delivery queue and does not take gMotionMutex. A call without data is dropped, and
// the error is not passed on.
void ReportAcceleration(const coremotion::AccelerometerData* data, uikit::Error*)
{
    if (data == nullptr)
        return;
    float x = static_cast<float>(data->acceleration.x);
    float y = static_cast<float>(data->acceleration.y);
    const float z = static_cast<float>(data->acceleration.z);
    // The turn is about the axis that points out of the screen, so z stays as it is.
    if (kSensorsFollowContentOrientation)
        RotateToContentOrientation(x, y, ContentOrientation());
    if (Reports().acceleration != nullptr)
        Reports().acceleration(x, y, z, data->timestamp);
}

using VectorReport = void (*)(float, float, float);

// The caller gives the orientation, so that a missing reading can be passed with 1 and stay
// unturned. The values are narrowed to float after the turn.
void ReportVector(VectorReport report, const coremotion::Vector3& v, int64_t orientation)
{
    double x = v.x, y = v.y;
    if (kSensorsFollowContentOrientation)
        RotateToContentOrientation(x, y, orientation);
    if (report != nullptr)
        report(static_cast<float>(x), static_cast<float>(y), static_cast<float>(v.z));
}

// ---- Game controllers --------------------------------------------------------------------

struct ControllerState
{
    // Separate from controllerClass because the lookup may find nothing; it is then not tried
    // again at every update.
    bool initialized = false;
    // Null when the framework or its class was not found. Updates then see no controllers but
    // still report the shared buttons, as released.
    uikit::Class* controllerClass = nullptr;
    // Codes of the names "joystick button N", which stand for that button on any controller. They
    // are looked up once, so a report table set later does not change them until the state is
    // reset.
    int keyCodes[kAggregatedButtonCount] = {};
    // Gathered over all controllers during one update: true when at least one of them holds the
    // button.
    bool pressed[kAggregatedButtonCount] = {};
    // Pause presses waiting for the next update, by position in the controller list; the first
    // four controllers are covered.
    bool paused[4] = {};
};
ControllerState gControllers;

int KeyCodeForName(const char* name)
{
    return Reports().keyCodeForName != nullptr ? Reports().keyCodeForName(name) : 0;
}

void ReportKey(int keyCode, bool pressed)
{
    if (Reports().keyState != nullptr)
        Reports().keyState(keyCode, pressed);
}

void ReportAxis(int joystick, int axis, float value)
{
    if (Reports().joystickAxis != nullptr)
        Reports().joystickAxis(joystick, axis, value);
}

void InitGameControllers()
{
    gControllers.initialized = true;
    gControllers.controllerClass = nullptr;
    // The framework's classes exist once registered; the lookup below still goes by name.
    gamecontroller::Controller::StaticClass();
    uikit::Ref<uikit::Bundle> framework = uikit::Bundle::WithPath(uikit::kGameControllerFrameworkPath);
    if (framework && framework->Load())
    {
        uikit::Class* cls = framework->ClassNamed("GCController");
        // The class is used only if it answers "controllers", because UpdateGameControllers sends
        // that selector without asking again.
        if (cls != nullptr && cls->RespondsToClassSelector("controllers"))
            gControllers.controllerClass = cls;
    }
    for (int button = 0; button < kAggregatedButtonCount; ++button)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "joystick button %d", button);
        gControllers.keyCodes[button] = KeyCodeForName(name);
        gControllers.pressed[button] = false;
    }
}

// Reports one input twice: as a key, and as an axis of the same number. The axis carries 1 or 0
// and not the analog value, so a value of 0.3 is reported as 1. A missing input counts as
// released.
void ReportGamepadButton(int joystick, int button, const gamecontroller::ButtonInput* input)
{
    const bool pressed = input != nullptr && input->IsPressed();
    ReportAggregatedJoystickButton(joystick, button, pressed);
    ReportAxis(joystick, button, input != nullptr && input->Value() != 0.0f ? 1.0f : 0.0f);
}

// Fixes the button numbers: 4 to 7 the directions, 8 and 9 the shoulders, 10 and 11 the triggers,
// 12 to 15 the face buttons. Button 0 is the pause button, reported by UpdateGameControllers.
void ReportGamepadButtons(int joystick, const gamecontroller::Gamepad& pad, bool extended)
{
    const gamecontroller::DirectionPad* dpad = pad.Dpad();
    ReportGamepadButton(joystick, 4, dpad->Up());
    ReportGamepadButton(joystick, 5, dpad->Right());
    ReportGamepadButton(joystick, 6, dpad->Down());
    ReportGamepadButton(joystick, 7, dpad->Left());
    ReportGamepadButton(joystick, 8, pad.LeftShoulder());
    ReportGamepadButton(joystick, 9, pad.RightShoulder());
    if (extended)
    {
        // The cast is valid only because callers pass extended as true just for an
        // ExtendedGamepad. For a basic pad, 10 and 11 are not reported here.
        const auto& ext = static_cast<const gamecontroller::ExtendedGamepad&>(pad);
        ReportGamepadButton(joystick, 10, ext.LeftTrigger());
        ReportGamepadButton(joystick, 11, ext.RightTrigger());
    }
    ReportGamepadButton(joystick, 12, pad.ButtonY());
    ReportGamepadButton(joystick, 13, pad.ButtonB());
    ReportGamepadButton(joystick, 14, pad.ButtonA());
    ReportGamepadButton(joystick, 15, pad.ButtonX());
}

void InstallPauseHandler(gamecontroller::Controller& controller)
{
    // A handler that is already set is kept, so calling this at every update installs it once per
    // controller.
    if (controller.ControllerPausedHandler())
        return;
    controller.SetControllerPausedHandler(
        [](gamecontroller::Controller* pressed)
        {
            // The position is looked up at the moment of the press, not remembered from
            // installation, because a controller's place in the list can change.
            const std::vector<uikit::Ref<gamecontroller::Controller>> list = gamecontroller::Controller::Controllers();
            for (size_t i = 0; i < list.size() && i < 4; ++i)
                if (list[i].Get() == pressed)
                    gControllers.paused[i] = !gControllers.paused[i];
        });
}

// ---- Location ----------------------------------------------------------------------------

class LocationServiceDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(LocationServiceDelegate)
public:
    void DidUpdateLocations(corelocation::LocationManager*,
                            const std::vector<uikit::Ref<corelocation::Location>>& locations);
    void DidUpdateHeading(corelocation::LocationManager*, corelocation::Heading* heading);
    // Answering false keeps the platform from showing its compass calibration panel.
    bool ShouldDisplayHeadingCalibration(corelocation::LocationManager*) { return false; }
    void DidFailWithError(corelocation::LocationManager*, uikit::Error*);
};

// Goes from stopped to starting in StartLocationService, then to running with the first update or
// to failed with an error. An update that follows an error sets it to running again.
int32_t gLocationStatus = kLocationServiceStopped;
float gDesiredAccuracy = static_cast<float>(corelocation::kLocationAccuracyKilometer);
float gDistanceFilter = 500.0f;
uikit::Ref<corelocation::LocationManager> gLocationManager;
// Held as long as the manager; ResetLocationService detaches it before letting go of both.
uikit::Ref<LocationServiceDelegate> gLocationDelegate;

uikit::Class& LocationServiceDelegate::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "LocationServiceDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<LocationServiceDelegate>(),
        [](uikit::Class::Definition& d)
        {
            d.Method("locationManager:didUpdateLocations:", &LocationServiceDelegate::DidUpdateLocations);
            d.Method("locationManager:didUpdateHeading:", &LocationServiceDelegate::DidUpdateHeading);
            d.Method("locationManagerShouldDisplayHeadingCalibration:",
                     &LocationServiceDelegate::ShouldDisplayHeadingCalibration);
            d.Method("locationManager:didFailWithError:", &LocationServiceDelegate::DidFailWithError);
        });
    return cls;
}

void LocationServiceDelegate::DidUpdateLocations(corelocation::LocationManager*,
                                                 const std::vector<uikit::Ref<corelocation::Location>>& locations)
{
    // Set before the list is looked at, so even an update without locations counts as running.
    gLocationStatus = kLocationServiceRunning;
    if (locations.empty() || !locations.back())
        return;
    // The platform orders the list from oldest to newest, so the last entry is the current
    // position.
    const corelocation::Location& last = *locations.back();
    if (Reports().location != nullptr)
        Reports().location(last.Timestamp(), static_cast<float>(last.Latitude()),
                           static_cast<float>(last.Longitude()), static_cast<float>(last.Altitude()),
                           static_cast<float>(last.HorizontalAccuracy()), static_cast<float>(last.VerticalAccuracy()));
}

void LocationServiceDelegate::DidUpdateHeading(corelocation::LocationManager*, corelocation::Heading* heading)
{
    if (heading == nullptr)
        return;
    // Read once, so that the field vector and both headings are turned by the same orientation.
    const int64_t orientation = ContentOrientation();
    double x = heading->X(), y = heading->Y();
    double magnetic = heading->MagneticHeading(), trueHeading = heading->TrueHeading();
    if (kSensorsFollowContentOrientation)
    {
        RotateToContentOrientation(x, y, orientation);
        magnetic = HeadingForContentOrientation(magnetic, orientation);
        trueHeading = HeadingForContentOrientation(trueHeading, orientation);
    }
    if (Reports().heading != nullptr)
        Reports().heading(static_cast<float>(magnetic), static_cast<float>(trueHeading), static_cast<float>(x),
                          static_cast<float>(y), static_cast<float>(heading->Z()), heading->Timestamp());
}

void LocationServiceDelegate::DidFailWithError(corelocation::LocationManager*, uikit::Error*)
{
    gLocationStatus = kLocationServiceFailed;
}

int64_t ViewContentOrientation()
{
    return TalvoContentOrientation();
}
} // namespace

SensorReports DefaultSensorReports()
{
    SensorReports r;
    r.acceleration = &ShellReportAcceleration;
    r.gyroRate = &ShellReportGyroRate;
    r.unbiasedGyroRate = &ShellReportUnbiasedGyroRate;
    r.userAcceleration = &ShellReportUserAcceleration;
    r.gravity = &ShellReportGravity;
    r.attitude = &ShellReportAttitude;
    r.joystickAxis = &ShellReportJoystickAxis;
    r.keyState = &ShellReportKeyState;
    r.keyCodeForName = &ShellKeyCodeForName;
    r.location = &ShellReportLocation;
    r.heading = &ShellReportHeading;
    r.accelerometerFrequency = &ShellAccelerometerFrequency;
    r.contentOrientation = &ViewContentOrientation;
    return r;
}

const SensorReports& GetSensorReports()
{
    return gReports;
}

// The table is copied, so the caller's need not outlive the call. To replace single entries, start
// from GetSensorReports or DefaultSensorReports and change those.
void SetSensorReports(const SensorReports& reports)
{
    gReports = reports;
}

// ---- Orientation rules --------------------------------------------------------------------

void RotateToContentOrientation(double& x, double& y, int64_t orientation)
{
    // Both inputs are saved because x is overwritten before y is computed from it.
    const double ox = x, oy = y;
    // The vector (1, 0) becomes (-1, 0) for 2, (0, 1) for 3 and (0, -1) for 4. The turns for 3 and
    // 4 undo each other, and any other value, 1 included, changes nothing.
    switch (orientation)
    {
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        x = -oy;
        y = ox;
        break;
    case 4:
        x = oy;
        y = -ox;
        break;
    default:
        break;
    }
}

void RotateToContentOrientation(float& x, float& y, int64_t orientation)
{
    // Goes through the double version so that the rule exists once. Swapping and negating lose
    // nothing on the way back to float.
    double dx = x, dy = y;
    RotateToContentOrientation(dx, dy, orientation);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

double HeadingForContentOrientation(double heading, int64_t orientation)
{
    double offset = 0;
    if (orientation == 2)
        offset = -180;
    else if (orientation == 3)
        offset = -270;
    else if (orientation == 4)
        offset = -90;
    // fmod keeps the sign of its first argument, so 360 is added to keep the sum from going
    // negative for headings from 0 up. A heading of 10 in orientation 3 gives 10 + 360 - 270 =
    // 100; 300 in orientation 1 gives 660, which wraps back to 300.
    return std::fmod(heading + 360 + offset, 360);
}

void AttitudeForContentOrientation(const double q[4], int64_t orientation, double out[4])
{
    // Sine and cosine of 45 degrees: a quaternion holds half the angle, so this makes a quarter
    // turn.
    static const double kHalf = 0.70710677;
    double r[4];
    // The turns are about z, in the order x, y, z, w. A quaternion and its negation are the same
    // rotation, so the negative w in cases 3 and 4 is still a plain quarter turn, one in each
    // direction.
    switch (orientation)
    {
    case 2:
        r[0] = 0, r[1] = 0, r[2] = 1, r[3] = 0;
        break;
    case 3:
        r[0] = 0, r[1] = 0, r[2] = kHalf, r[3] = -kHalf;
        break;
    case 4:
        r[0] = 0, r[1] = 0, r[2] = -kHalf, r[3] = -kHalf;
        break;
    default:
        for (int i = 0; i < 4; ++i)
            out[i] = q[i];
        return;
    }
    // The product q * r, in that order; swapping the factors would turn about another frame's
    // axis. The identity (0, 0, 0, 1) yields r itself. The inputs are copied first, so out may be
    // the same array as q.
    const double qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    out[0] = qw * r[0] + qx * r[3] + qy * r[2] - qz * r[1];
    out[1] = qw * r[1] - qx * r[2] + qy * r[3] + qz * r[0];
    out[2] = qw * r[2] + qx * r[1] - qy * r[0] + qz * r[3];
    out[3] = qw * r[3] - qx * r[0] - qy * r[1] - qz * r[2];
}

// ---- Motion ------------------------------------------------------------------------------

void StartMotionSensors()
{
    std::lock_guard<std::mutex> lock(gMotionMutex);
    if (!gDeliveryQueue)
    {
        gDeliveryQueue = uikit::New<uikit::OperationQueue>();
        // One sample at a time: the engine measures the time between samples, which
        // samples handled side by side would make run backwards.
        gDeliveryQueue->SetMaxConcurrentOperationCount(1);
    }
    // Accelerometer updates are started only along with a new manager, so a repeated call does not
    // install the handler twice. Gyroscope and device motion are requested on every call, which
    // lets a later call start them once the build feature is on.
    const bool created = !gMotionManager;
    if (created)
        gMotionManager = uikit::New<coremotion::MotionManager>();
    coremotion::MotionManager& manager = *gMotionManager;
    if (GetGyroscopeBuildFeature())
    {
        if (manager.IsGyroAvailable())
        {
            manager.StartGyroUpdates();
            manager.SetGyroUpdateInterval(kGyroUpdateInterval);
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.StartDeviceMotionUpdates();
            manager.SetDeviceMotionUpdateInterval(kGyroUpdateInterval);
        }
    }
    const int32_t frequency = Reports().accelerometerFrequency != nullptr ? Reports().accelerometerFrequency() : 0;
    // The lower bound of 1 also keeps the division below from dividing by zero. A frequency of 60
    // gives an interval of 1/60 second, and 0, also used when the table has no entry, leaves the
    // accelerometer off.
    if (created && manager.IsAccelerometerAvailable() && frequency >= 1)
    {
        manager.StartAccelerometerUpdatesToQueue(gDeliveryQueue.Get(), &ReportAcceleration);
        manager.SetAccelerometerUpdateInterval(1.0 / frequency);
    }
}

void StopMotionSensors()
{
    // Both are moved out under the lock and stopped after it is released, so a sample still being
    // handled can call functions that take the lock. From that moment MotionSensorsStarted answers
    // false.
    uikit::Ref<coremotion::MotionManager> manager;
    uikit::Ref<uikit::OperationQueue> queue;
    {
        std::lock_guard<std::mutex> lock(gMotionMutex);
        manager = std::move(gMotionManager);
        gMotionManager = nullptr;
        queue = std::move(gDeliveryQueue);
        gDeliveryQueue = nullptr;
    }
    if (manager)
    {
        // Updates are stopped before the wait below, so that no new samples join the queue being
        // drained. Do not call this from an accelerometer report: it would wait for itself.
        manager->StopGyroUpdates();
        manager->StopDeviceMotionUpdates();
        manager->StopAccelerometerUpdates();
    }
    // Samples already queued finish before the queue goes.
    if (queue)
        queue->WaitUntilAllOperationsAreFinished();
}

bool MotionSensorsStarted()
{
    std::lock_guard<std::mutex> lock(gMotionMutex);
    return static_cast<bool>(gMotionManager);
}

double AccelerometerUpdateInterval()
{
    std::lock_guard<std::mutex> lock(gMotionMutex);
    return gMotionManager ? gMotionManager->AccelerometerUpdateInterval() : 0.0;
}

void UpdateMotionData()
{
    coremotion::GyroData gyro;
    coremotion::DeviceMotion motion;
    bool haveGyro = false, haveMotion = false;
    {
        // Readings are copied under the lock and reported after it, so the engine's functions may
        // start or stop the sensors without blocking on it.
        std::lock_guard<std::mutex> lock(gMotionMutex);
        if (gMotionManager)
        {
            haveGyro = gMotionManager->GyroData(gyro);
            haveMotion = gMotionManager->DeviceMotionData(motion);
        }
    }
    // Missing readings are zeros and the identity as they are: turning them would report
    // the turn itself as the device's attitude.
    const int64_t orientation = ContentOrientation();
    // Gyroscope and device motion are judged separately, since either may be missing while the
    // other delivers.
    const int64_t gyroOrientation = haveGyro ? orientation : 1;
    const int64_t motionOrientation = haveMotion ? orientation : 1;
    ReportVector(Reports().gyroRate, gyro.rotationRate, gyroOrientation);
    ReportVector(Reports().unbiasedGyroRate, motion.rotationRate, motionOrientation);
    ReportVector(Reports().userAcceleration, motion.userAcceleration, motionOrientation);
    ReportVector(Reports().gravity, motion.gravity, motionOrientation);
    const double q[4] = {motion.attitude.x, motion.attitude.y, motion.attitude.z, motion.attitude.w};
    double a[4] = {q[0], q[1], q[2], q[3]};
    if (kSensorsFollowContentOrientation)
        AttitudeForContentOrientation(q, motionOrientation, a);
    if (Reports().attitude != nullptr)
        Reports().attitude(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                           static_cast<float>(a[3]));
}

// ---- Game controllers --------------------------------------------------------------------

void ReportAggregatedJoystickButton(int joystick, int button, bool pressed)
{
    char name[64];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    // The key of this one controller is reported at once, while the shared flag below waits for
    // the end of the update. With button 14 held on joystick 1 and not on joystick 2, "joystick 1
    // button 14" is down, "joystick 2 button 14" is up and "joystick button 14" is down.
    ReportKey(KeyCodeForName(name), pressed);
    // A button past the table is a programming error; it must not write past it.
    TALVO_SHELL_ASSERT(button >= 0 && button < kAggregatedButtonCount, "buttonNum < BTN_COUNT");
    if (button < 0 || button >= kAggregatedButtonCount)
        return;
    gControllers.pressed[button] = gControllers.pressed[button] || pressed;
}

void UpdateGameControllers()
{
    if (!gControllers.initialized)
        InitGameControllers();
    // The flags are only ever switched on while controllers are read, so without this a button
    // once pressed would stay down.
    for (bool& pressed : gControllers.pressed)
        pressed = false;

    std::vector<uikit::Ref<gamecontroller::Controller>> controllers;
    // Sent to the class found by name, so nothing is asked when the framework did not load.
    if (gControllers.controllerClass != nullptr)
        controllers = uikit::SendClass<std::vector<uikit::Ref<gamecontroller::Controller>>()>(
            gControllers.controllerClass, "controllers");
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        gamecontroller::Controller* controller = controllers[i].Get();
        if (controller == nullptr)
            continue;
        // Joystick numbers start at 1. An empty entry is skipped but keeps its number, so the
        // controllers after it are not renumbered.
        const int joystick = static_cast<int>(i) + 1;
        InstallPauseHandler(*controller);
        // The extended profile is tried first, because a controller that has it may offer the
        // basic one too, and the basic one would lose the sticks and triggers.
        if (const gamecontroller::ExtendedGamepad* ext = controller->GetExtendedGamepad())
        {
            ReportAxis(joystick, 0, ext->LeftThumbstick()->XAxis()->Value());
            // The y axes are negated: a stick pushed up to 0.8 is reported as -0.8.
            ReportAxis(joystick, 1, -ext->LeftThumbstick()->YAxis()->Value());
            ReportAxis(joystick, 2, ext->RightThumbstick()->XAxis()->Value());
            ReportAxis(joystick, 3, -ext->RightThumbstick()->YAxis()->Value());
            ReportGamepadButtons(joystick, *ext, true);
        }
        else if (const gamecontroller::Gamepad* pad = controller->GetGamepad())
        {
            // A basic pad has no sticks, so its direction pad drives axes 0 and 1 as well as
            // buttons 4 to 7.
            ReportAxis(joystick, 0, pad->Dpad()->XAxis()->Value());
            ReportAxis(joystick, 1, -pad->Dpad()->YAxis()->Value());
            ReportGamepadButtons(joystick, *pad, false);
        }
        if (const gamecontroller::Motion* motion = controller->GetMotion())
        {
            // The order of this table fixes the axis numbers, counted from 15: gravity.x is axis
            // 15, userAcceleration.x axis 18 and attitude.w axis 27.
            const double values[13] = {motion->gravity.x,          motion->gravity.y,          motion->gravity.z,
                                       motion->userAcceleration.x, motion->userAcceleration.y, motion->userAcceleration.z,
                                       motion->rotationRate.x,     motion->rotationRate.y,     motion->rotationRate.z,
                                       motion->attitude.x,         motion->attitude.y,         motion->attitude.z,
                                       motion->attitude.w};
            for (int axis = 0; axis < 13; ++axis)
                ReportAxis(joystick, 15 + axis, static_cast<float>(values[axis]));
        }
        // A pending pause is reported as button 0 and then cleared, so it shows as down for one
        // update. Controllers past the fourth report it as up.
        const bool paused = i < 4 && gControllers.paused[i];
        ReportAggregatedJoystickButton(joystick, 0, paused);
        if (i < 4)
            gControllers.paused[i] = false;
    }
    // Must follow the loop over the controllers, as the flags are complete only then. Released
    // buttons are reported too, which is how the engine learns of a release.
    for (int button = 0; button < kAggregatedButtonCount; ++button)
        ReportKey(gControllers.keyCodes[button], gControllers.pressed[button]);
}

void ResetGameControllersForTesting()
{
    // Clears initialized as well, so the next update looks up the class and key codes again. Pause
    // handlers already on controllers stay and keep working, since they use the global state.
    gControllers = ControllerState();
}

// ---- Location ----------------------------------------------------------------------------

void SetLocationDesiredAccuracy(float metres)
{
    // Only stored here; StartLocationService passes it to the manager.
    gDesiredAccuracy = metres;
}

void SetLocationDistanceFilter(float metres)
{
    gDistanceFilter = metres;
}

void StartLocationService()
{
    // A start while starting or after a failure goes through again, with the current settings and
    // the same manager.
    if (gLocationStatus == kLocationServiceRunning)
        return;
    if (!gLocationManager)
    {
        // The delegate's class is known by name from here on, as the platform's classes are.
        LocationServiceDelegate::StaticClass();
        gLocationManager = uikit::New<corelocation::LocationManager>();
        gLocationDelegate = uikit::New<LocationServiceDelegate>();
        gLocationManager->SetDelegate(gLocationDelegate.Get());
    }
    // Asked by selector because not every platform version has the request.
    if (gLocationManager->RespondsToSelector("requestWhenInUseAuthorization"))
        gLocationManager->RequestWhenInUseAuthorization();
    gLocationManager->SetDesiredAccuracy(gDesiredAccuracy);
    gLocationManager->SetDistanceFilter(gDistanceFilter);
    // Starting may fail at once (a refused user); the status then stays failed.
    gLocationStatus = kLocationServiceStarting;
    gLocationManager->StartUpdatingLocation();
}

int32_t GetLocationServiceStatus()
{
    return gLocationStatus;
}

void ResetLocationService()
{
    if (gLocationManager)
    {
        gLocationManager->StopUpdatingLocation();
        // Detached before the references are dropped, so that the manager cannot call a delegate
        // that is gone.
        gLocationManager->SetDelegate(nullptr);
    }
    gLocationManager = nullptr;
    gLocationDelegate = nullptr;
    gLocationStatus = kLocationServiceStopped;
    // The settings return to their defaults too, so a caller that wants others sets them again
    // before the next start.
    gDesiredAccuracy = static_cast<float>(corelocation::kLocationAccuracyKilometer);
    gDistanceFilter = 500.0f;
}

// ---- The host's readings -------------------------------------------------------------------

void ConnectHostSensors(bool connect)
{
    if (!connect)
    {
        uikit::SetSensorListener(nullptr);
        return;
    }
    uikit::SetSensorListener(
        [](const uikit::SensorEvent& event)
        {
            // Motion is offered the event first; location gets it only when motion does not take
            // it.
            if (!coremotion::DeliverHostSensorEvent(event))
                corelocation::DeliverHostSensorEvent(event);
        });
}
