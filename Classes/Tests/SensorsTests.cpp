// The motion sensors, game controllers and location over the platform layers, with the
// engine's reports recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Sensors.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Platform/CoreLocation/CoreLocation.h"
#include "Platform/CoreMotion/CoreMotion.h"
#include "Platform/GameController/GameController.h"

namespace
{
struct Vec
{
    float x, y, z;
};

// Every report, as the engine would receive it.
struct Recorded
{
    std::mutex mutex; // acceleration comes from the delivery queue's thread
    std::vector<Vec> acceleration;
    std::vector<double> accelerationTimes;
    std::vector<std::string> vectors; // "gyro x y z", ...
    std::vector<float> attitude;
    std::vector<std::string> names; // key code = index into names
    std::vector<std::pair<int, bool>> keys;
    std::vector<std::string> axes; // "joystick axis value"
    std::vector<std::string> locations;
    std::vector<std::string> headings;
    // Tests change this and the orientation below directly. The report callbacks read them at call
    // time, so a new value counts from the engine's next query without reinstalling anything.
    int32_t frequency = 60;
    int64_t orientation = 1;

    // One instance for the whole process, because the callbacks capture nothing and have to find
    // the recorder from any thread. SetUp rebuilds the object in place, so its address never
    // changes.
    static Recorded& Get()
    {
        static Recorded recorded;
        return recorded;
    }
    // Gives a name the same code each time it is asked for. Names are only appended, so a code
    // stays valid until SetUp rebuilds the recorder.
    int Code(const std::string& name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<int>(i);
        names.push_back(name);
        return static_cast<int>(names.size() - 1);
    }
    // The last state reported this frame for a key name (-1: not reported).
    int KeyState(const std::string& name) const
    {
        // The scan does not stop at the first match, so a later report of the same key overrides
        // an earlier one. Keys pile up over updates; a test that checks a second frame clears them
        // first, or it could read the old state.
        int state = -1;
        for (const auto& [code, pressed] : keys)
            if (code >= 0 && static_cast<size_t>(code) < names.size() && names[code] == name)
                state = pressed ? 1 : 0;
        return state;
    }
    // Matches the whole text, number format included, against everything reported since SetUp. No
    // test clears the axes between updates, so a match may come from an earlier frame.
    bool HasAxis(const std::string& entry) const
    {
        for (const std::string& a : axes)
            if (a == entry)
                return true;
        return false;
    }
};

std::string Text(const char* what, float x, float y, float z)
{
    char buffer[128];
    // %g drops trailing zeros but keeps the sign of zero: 0.5 prints as "0.5", 1 as "1" and
    // negative zero as "-0". The expected strings in the tests depend on this.
    std::snprintf(buffer, sizeof(buffer), "%s %g %g %g", what, x, y, z);
    return buffer;
}

SensorReports RecordingReports()
{
    SensorReports r;
    r.acceleration = [](float x, float y, float z, double t)
    {
        // Only this callback locks, since the others are driven by the test's own thread. Tests
        // that read the samples without the lock do so after StopMotionSensors.
        std::lock_guard<std::mutex> lock(Recorded::Get().mutex);
        Recorded::Get().acceleration.push_back({x, y, z});
        Recorded::Get().accelerationTimes.push_back(t);
    };
    r.gyroRate = [](float x, float y, float z) { Recorded::Get().vectors.push_back(Text("gyro", x, y, z)); };
    r.unbiasedGyroRate = [](float x, float y, float z)
    { Recorded::Get().vectors.push_back(Text("unbiased", x, y, z)); };
    r.userAcceleration = [](float x, float y, float z) { Recorded::Get().vectors.push_back(Text("user", x, y, z)); };
    r.gravity = [](float x, float y, float z) { Recorded::Get().vectors.push_back(Text("gravity", x, y, z)); };
    // Overwritten rather than appended, so only the attitude of the latest update can be checked.
    r.attitude = [](float x, float y, float z, float w) { Recorded::Get().attitude = {x, y, z, w}; };
    r.joystickAxis = [](int joystick, int axis, float value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%d %d %g", joystick, axis, value);
        Recorded::Get().axes.push_back(buffer);
    };
    r.keyState = [](int code, bool pressed) { Recorded::Get().keys.emplace_back(code, pressed); };
    r.keyCodeForName = [](const char* name) { return Recorded::Get().Code(name); };
    r.location = [](double t, float lat, float lon, float alt, float h, float v)
    {
        char buffer[160];
        // The time is printed with %.0f because %g keeps six significant digits and would turn
        // 1700000000 into "1.7e+09".
        std::snprintf(buffer, sizeof(buffer), "%.0f %g %g %g %g %g", t, lat, lon, alt, h, v);
        Recorded::Get().locations.push_back(buffer);
    };
    r.heading = [](float magnetic, float trueHeading, float x, float y, float z, double t)
    {
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer), "%g %g %g %g %g %.0f", magnetic, trueHeading, x, y, z, t);
        Recorded::Get().headings.push_back(buffer);
    };
    r.accelerometerFrequency = [] { return Recorded::Get().frequency; };
    r.contentOrientation = [] { return Recorded::Get().orientation; };
    return r;
}

struct SensorsTest : ::testing::Test
{
    void SetUp() override
    {
        // Destroying and rebuilding in place resets every field, the mutex and the default
        // frequency and orientation included. No sensor may be running here, as its thread could
        // hold the mutex; TearDown stops them after each test.
        Recorded::Get().~Recorded();
        new (&Recorded::Get()) Recorded();
        SetSensorReports(RecordingReports());
        coremotion::ResetForTesting();
        corelocation::ResetForTesting();
        ResetGameControllersForTesting();
        uikit::SetAssertionObserver([this](const std::string& text) { assertions.push_back(text); });
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it has to go before the fixture is destroyed.
        // Assertions raised by the rest of the teardown are therefore not collected.
        uikit::SetAssertionObserver(nullptr);
        StopMotionSensors();
        ResetLocationService();
        gamecontroller::Controller::DisconnectAll();
        // The framework switch and the gyroscope feature below outlive a test. Tests that expect
        // them off do not set them, so they rely on this reset.
        uikit::SetFrameworkAvailable(uikit::Framework::kGameController, false);
        ResetGameControllersForTesting();
        SetGyroscopeBuildFeatureForTesting(false);
        coremotion::ResetForTesting();
        corelocation::ResetForTesting();
        // Comes last, so anything the services report while shutting down still reaches the
        // recorder and not the engine's own reports.
        SetSensorReports(DefaultSensorReports());
    }
    std::vector<std::string> assertions;
};
} // namespace

// ---- Motion --------------------------------------------------------------------------------

TEST_F(SensorsTest, AccelerometerFollowsThePlayerFrequency)
{
    StartMotionSensors();
    ASSERT_TRUE(MotionSensorsStarted());
    EXPECT_DOUBLE_EQ(AccelerometerUpdateInterval(), 1.0 / 60);
    coremotion::InjectAcceleration({0, 0, -1}, 3.25);
    // Stopping comes before the unlocked read below: the test counts on the injected sample having
    // been delivered by the time this returns.
    StopMotionSensors();
    ASSERT_EQ(Recorded::Get().acceleration.size(), 1u);
    EXPECT_EQ(Recorded::Get().accelerationTimes[0], 3.25);

    // Frequency 0 starts no accelerometer; neither does a second start with a manager.
    Recorded::Get().frequency = 0;
    // This start creates the manager but no accelerometer, so the sample at time 4 is lost.
    StartMotionSensors();
    coremotion::InjectAcceleration({0, 0, -1}, 4);
    // With a usable rate again, only the existing manager can keep the next start from turning the
    // accelerometer on. The sample at time 5 is lost too and the count stays at 1.
    Recorded::Get().frequency = 60;
    StartMotionSensors();
    coremotion::InjectAcceleration({0, 0, -1}, 5);
    StopMotionSensors();
    EXPECT_EQ(Recorded::Get().acceleration.size(), 1u);
}

TEST_F(SensorsTest, AccelerationTurnsWithTheContentOrientation)
{
    struct Case
    {
        int64_t orientation;
        Vec expected;
    };
    // Orientation 2 negates x and y, 3 gives (-y, x) and 4 gives (y, -x), so (1, 2) becomes (-2,
    // 1) and (2, -1). z never changes, and the unknown value 0 behaves like 1.
    const Case cases[] = {{1, {1, 2, 3}}, {2, {-1, -2, 3}}, {3, {-2, 1, 3}}, {4, {2, -1, 3}}, {0, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        Recorded::Get().orientation = c.orientation;
        // Cleared without the lock, which is allowed only because motion is stopped at this point
        // in each round.
        Recorded::Get().acceleration.clear();
        StartMotionSensors();
        coremotion::InjectAcceleration({1, 2, 3}, 1);
        StopMotionSensors();
        ASSERT_EQ(Recorded::Get().acceleration.size(), 1u) << c.orientation;
        const Vec got = Recorded::Get().acceleration[0];
        EXPECT_EQ(got.x, c.expected.x) << c.orientation;
        EXPECT_EQ(got.y, c.expected.y) << c.orientation;
        EXPECT_EQ(got.z, c.expected.z) << c.orientation;
    }
}

// Samples come from the delivery queue's thread while the main thread polls (a
// Concurrency test: the tsan preset runs these under ThreadSanitizer).
using ConcurrencySensors = SensorsTest;

TEST_F(ConcurrencySensors, SamplesFromTheQueueThreadWhileTheMainThreadPolls)
{
    StartMotionSensors();
    for (int i = 0; i < 200; ++i)
    {
        coremotion::InjectAcceleration({double(i), 0, 0}, i);
        UpdateMotionData();
    }
    StopMotionSensors();
    std::lock_guard<std::mutex> lock(Recorded::Get().mutex);
    // All 200 must be there: none dropped while the main thread polled, and none still queued
    // after the stop.
    ASSERT_EQ(Recorded::Get().acceleration.size(), 200u);
    // In the order they were taken: the engine measures the time between samples.
    for (size_t i = 0; i < 200; ++i)
        EXPECT_EQ(Recorded::Get().accelerationTimes[i], double(i));
}

TEST_F(SensorsTest, NoDeviceMotionReportsZerosAndTheIdentity)
{
    // The build leaves gyroscope and device motion off: readings exist but never start.
    coremotion::InjectRotationRate({1, 2, 3}, 1);
    coremotion::InjectAttitude({0.5, 0.5, 0.5, 0.5}, 1);
    // A turn for orientation 3 would show in the results: x becomes -y, so a zero would print as
    // "-0", and the attitude would no longer be the identity. The plain zeros expected below show
    // that nothing is turned when there is no reading.
    Recorded::Get().orientation = 3;
    UpdateMotionData(); // no manager yet
    StartMotionSensors();
    UpdateMotionData();
    const std::vector<std::string> zeros = {"gyro 0 0 0", "unbiased 0 0 0", "user 0 0 0", "gravity 0 0 0"};
    // Both updates report all four vectors, the one without a manager as well, so eight entries
    // are expected.
    std::vector<std::string> twice = zeros;
    twice.insert(twice.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(Recorded::Get().vectors, twice);
    EXPECT_EQ(Recorded::Get().attitude, (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(SensorsTest, GyroAndDeviceMotionTurnWithTheContent)
{
    // Has to be on before the start; with the feature off, the injected readings would be ignored
    // and zeros reported, as in the test above.
    SetGyroscopeBuildFeatureForTesting(true);
    StartMotionSensors();
    coremotion::InjectRotationRate({1, 2, 3}, 1);
    coremotion::InjectGravity({0, -1, 0}, 1);
    coremotion::InjectUserAcceleration({0.5, 0, 0}, 1);
    coremotion::InjectAttitude({0, 0, 0, 1}, 1);
    Recorded::Get().orientation = 3;
    UpdateMotionData();
    // Each vector (x, y, z) becomes (-y, x, z). Gravity (0, -1, 0) turns into (1, 0, 0), and user
    // acceleration (0.5, 0, 0) into (-0, 0.5, 0), where the first zero keeps its minus sign in the
    // text.
    EXPECT_EQ(Recorded::Get().vectors,
              (std::vector<std::string>{"gyro -2 1 3", "unbiased -2 1 3", "user -0 0.5 0", "gravity 1 0 0"}));
    // The identity times the landscape-right turn is the turn itself.
    const std::vector<float>& a = Recorded::Get().attitude;
    // Stops the test here if no attitude was reported, since the indexing below would run past an
    // empty vector.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_FLOAT_EQ(a[2], 0.70710677f);
    EXPECT_FLOAT_EQ(a[3], -0.70710677f);
}

TEST_F(SensorsTest, AttitudeIsTheHamiltonProductWithTheTurn)
{
    // Stored as x, y, z, w. Four different values make a swapped component or a wrong sign visible
    // in the results.
    const double q[4] = {0.1, 0.2, 0.3, 0.9};
    double out[4];
    AttitudeForContentOrientation(q, 2, out);
    // q x (0, 0, 1, 0): x = qy, y = -qx, z = qw, w = -qz.
    EXPECT_DOUBLE_EQ(out[0], 0.2);
    EXPECT_DOUBLE_EQ(out[1], -0.1);
    EXPECT_DOUBLE_EQ(out[2], 0.9);
    EXPECT_DOUBLE_EQ(out[3], -0.3);
    // Orientation 1 applies no turn, so w keeps its 0.9.
    AttitudeForContentOrientation(q, 1, out);
    EXPECT_DOUBLE_EQ(out[3], 0.9);
    // A unit quaternion stays one.
    AttitudeForContentOrientation(q, 4, out);
    const double n = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
    const double nq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The squares of q add up to 0.95, so the length is compared with the input's and not with 1.
    // The tolerance absorbs the rounding of the square root of one half in the turn.
    EXPECT_NEAR(n, nq, 1e-6);
}

// ---- Game controllers ----------------------------------------------------------------------

namespace
{
// Connects a controller with the default profile, which has an extended gamepad. Callers may drop
// the returned reference: the two-controller test does so with its first one and still expects
// joystick 1 to report.
uikit::Ref<gamecontroller::Controller> ConnectController()
{
    uikit::Ref<gamecontroller::Controller> c = uikit::New<gamecontroller::Controller>();
    gamecontroller::Controller::Connect(c.Get());
    return c;
}
} // namespace

TEST_F(SensorsTest, WithoutTheFrameworkTheAggregatedKeysStillReport)
{
    ConnectController();
    UpdateGameControllers();
    // Seventeen reports are the aggregated buttons 0 to 16 and nothing else. The connected
    // controller adds no keys of its own while the framework is unavailable.
    EXPECT_EQ(Recorded::Get().keys.size(), 17u);
    for (int b = 0; b < 17; ++b)
        EXPECT_EQ(Recorded::Get().KeyState("joystick button " + std::to_string(b)), 0) << b;
    EXPECT_TRUE(Recorded::Get().axes.empty());
}

TEST_F(SensorsTest, ButtonOnTheSecondControllerReportsItsKeyTheAggregateAndTheAxis)
{
    uikit::SetFrameworkAvailable(uikit::Framework::kGameController, true);
    ConnectController();
    uikit::Ref<gamecontroller::Controller> second = ConnectController();
    second->GetExtendedGamepad()->ButtonA()->SetValue(1);
    second->GetExtendedGamepad()->LeftThumbstick()->SetValue(0.5f, 0.25f);
    UpdateGameControllers();
    Recorded& r = Recorded::Get();
    // Button A is number 14, and its value also goes out on the axis of the same number. The first
    // controller reports 0 for both, so the pressed aggregate can only come from the second.
    EXPECT_EQ(r.KeyState("joystick 2 button 14"), 1);
    EXPECT_EQ(r.KeyState("joystick 1 button 14"), 0);
    EXPECT_EQ(r.KeyState("joystick button 14"), 1);
    EXPECT_EQ(r.KeyState("joystick button 13"), 0);
    EXPECT_TRUE(r.HasAxis("2 14 1"));
    EXPECT_TRUE(r.HasAxis("1 14 0"));
    EXPECT_TRUE(r.HasAxis("2 0 0.5"));
    EXPECT_TRUE(r.HasAxis("2 1 -0.25")) << "y points down for the engine";
    EXPECT_TRUE(r.HasAxis("2 10 0")) << "extended pads have triggers";

    // Released: the aggregate clears on the next frame.
    second->GetExtendedGamepad()->ButtonA()->SetValue(0);
    // Without this, the earlier press would still be in the list. The 0 expected below also means
    // that the release is actively reported, as a silent key would give -1.
    r.keys.clear();
    UpdateGameControllers();
    EXPECT_EQ(r.KeyState("joystick button 14"), 0);
}

TEST_F(SensorsTest, BasicPadHasNoTriggersAndMotionGoesToHighAxes)
{
    uikit::SetFrameworkAvailable(uikit::Framework::kGameController, true);
    uikit::Ref<gamecontroller::Controller> c =
        uikit::New<gamecontroller::Controller>(gamecontroller::Controller::kBasic, true);
    gamecontroller::Controller::Connect(c.Get());
    c->GetGamepad()->Dpad()->SetValue(0, 1);
    c->GetMotion()->gravity = {0, 0, -1};
    c->GetMotion()->attitude = {0, 0, 0.6, 0.8};
    UpdateGameControllers();
    Recorded& r = Recorded::Get();
    // The d-pad of a basic pad also drives the stick axes: up is 1 on the pad and becomes -1 on
    // axis 1, while axis 4 and button 4 report the press itself.
    EXPECT_TRUE(r.HasAxis("1 1 -1"));
    EXPECT_TRUE(r.HasAxis("1 4 1")) << "d-pad up";
    EXPECT_EQ(r.KeyState("joystick 1 button 4"), 1);
    // An extended pad reports its resting trigger as 0 on this axis, so the missing entry shows
    // that the axis is not reported at all.
    EXPECT_FALSE(r.HasAxis("1 10 0"));
    // Gravity's z arrives on axis 17, and the attitude's z and w on axes 26 and 27, unchanged in
    // the default orientation.
    EXPECT_TRUE(r.HasAxis("1 17 -1"));
    EXPECT_TRUE(r.HasAxis("1 26 0.6"));
    EXPECT_TRUE(r.HasAxis("1 27 0.8"));
}

TEST_F(SensorsTest, PauseShowsForOneFrameAndOnlyForTheFirstFourControllers)
{
    uikit::SetFrameworkAvailable(uikit::Framework::kGameController, true);
    std::vector<uikit::Ref<gamecontroller::Controller>> controllers;
    for (int i = 0; i < 6; ++i)
        controllers.push_back(ConnectController());
    // Has to run before the first PressPause, as a press without a handler would go unnoticed.
    UpdateGameControllers(); // installs the pause handlers
    Recorded& r = Recorded::Get();
    controllers[0]->PressPause();
    controllers[5]->PressPause();
    r.keys.clear();
    UpdateGameControllers();
    EXPECT_EQ(r.KeyState("joystick 1 button 0"), 1);
    EXPECT_EQ(r.KeyState("joystick button 0"), 1);
    // The sixth controller does report the key, but as released; -1 would mean no report at all.
    EXPECT_EQ(r.KeyState("joystick 6 button 0"), 0);
    r.keys.clear();
    // No new press comes before this update: the previous one used up the pause, so both keys go
    // back to released.
    UpdateGameControllers();
    EXPECT_EQ(r.KeyState("joystick 1 button 0"), 0);
    EXPECT_EQ(r.KeyState("joystick button 0"), 0);

    // Only the sixth presses: nothing shows anywhere.
    controllers[5]->PressPause();
    // The aggregate was pressed earlier because of the first controller. With only the sixth
    // pressing, it has to stay released.
    r.keys.clear();
    UpdateGameControllers();
    EXPECT_EQ(r.KeyState("joystick 6 button 0"), 0);
    EXPECT_EQ(r.KeyState("joystick button 0"), 0);
}

TEST_F(SensorsTest, ButtonPastTheTableReportsItsKeyAndWritesNoEntry)
{
    UpdateGameControllers(); // the table exists
    Recorded& r = Recorded::Get();
    r.keys.clear();
    // The table covers buttons 0 to 16, so 17 is the first number past it and -1 lies before it.
    // Both raise the same assertion, which the observer records, and execution goes on to report
    // the key.
    ReportAggregatedJoystickButton(1, 17, true);
    ReportAggregatedJoystickButton(1, -1, true);
    EXPECT_EQ(assertions, (std::vector<std::string>{"buttonNum < BTN_COUNT", "buttonNum < BTN_COUNT"}));
    EXPECT_EQ(r.KeyState("joystick 1 button 17"), 1);
    // 16 is the last valid number, so the assertion count stays at 2.
    ReportAggregatedJoystickButton(1, 16, true);
    EXPECT_EQ(assertions.size(), 2u);
}

// ---- Location ------------------------------------------------------------------------------

TEST_F(SensorsTest, LocationServiceStatusFollowsTheManager)
{
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceStopped);
    SetLocationDesiredAccuracy(10);
    SetLocationDistanceFilter(25);
    StartLocationService();
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceStarting);
    EXPECT_EQ(corelocation::AuthorizationRequestCount(), 1);

    // The arguments are latitude, longitude, altitude, horizontal and vertical accuracy, then
    // time; the recorded text puts the time first. This first fix moves the status from starting
    // to running.
    corelocation::DeliverLocation(uikit::New<corelocation::Location>(60.5, 24.25, 10, 5, 3, 1.7e9).Get());
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceRunning);
    EXPECT_EQ(Recorded::Get().locations, (std::vector<std::string>{"1700000000 60.5 24.25 10 5 3"}));

    // A start while running does nothing.
    StartLocationService();
    // The number of authorization requests shows whether a start really began anew: it stays at 1
    // here and rises to 2 after the failure below.
    EXPECT_EQ(corelocation::AuthorizationRequestCount(), 1);

    // An error only marks the status; a start after it starts again.
    corelocation::DeliverError(uikit::New<uikit::Error>(corelocation::kLocationErrorDomain, 0, "gone").Get());
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceFailed);
    EXPECT_EQ(Recorded::Get().locations.size(), 1u);
    StartLocationService();
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceStarting);
    EXPECT_EQ(corelocation::AuthorizationRequestCount(), 2);
}

TEST_F(SensorsTest, RefusedLocationStaysFailed)
{
    // The answer has to be set before the start, which makes the request. The status is already
    // failed when the start returns, without any error being delivered.
    corelocation::SetAuthorizationAnswer(false);
    StartLocationService();
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceFailed);
}

TEST_F(SensorsTest, HeadingTurnsWithTheContent)
{
    struct Case
    {
        int64_t orientation;
        double heading, expected;
    };
    // Orientation 4 adds 270 degrees, 3 adds 90 and 2 adds 180, wrapped into one full circle. The
    // last two cases test the wrap: 350 + 270 = 620 gives 260, and 300 + 90 = 390 gives 30.
    const Case cases[] = {{4, 10, 280}, {3, 10, 100}, {2, 10, 190}, {1, 10, 10}, {4, 350, 260}, {3, 300, 30}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(HeadingForContentOrientation(c.heading, c.orientation), c.expected) << c.orientation;

    // Through the location delegate: headings and the magnetometer's x and y turn.
    StartLocationService();
    uikit::Class* delegateClass = uikit::ClassFromString("LocationServiceDelegate");
    ASSERT_NE(delegateClass, nullptr);
    // The messages go to a fresh instance of the delegate class, found by name, with no manager.
    // The handlers therefore have to work without state from the running service and without using
    // the manager argument.
    uikit::Ref<uikit::Object> delegate = delegateClass->CreateInstance();
    Recorded::Get().orientation = 4;
    uikit::Ref<corelocation::Heading> heading = uikit::New<corelocation::Heading>(10, 20, 1, 2, 3, 1.7e9);
    uikit::Send<void(corelocation::LocationManager*, corelocation::Heading*)>(
        delegate.Get(), "locationManager:didUpdateHeading:", nullptr, heading.Get());
    // Both headings gain 270 degrees, 10 to 280 and 20 to 290. The field's (1, 2) becomes (2, -1),
    // the same turn acceleration gets in orientation 4, and z stays 3.
    EXPECT_EQ(Recorded::Get().headings, (std::vector<std::string>{"280 290 2 -1 3 1700000000"}));
    EXPECT_FALSE((uikit::Send<bool(corelocation::LocationManager*)>(
        delegate.Get(), "locationManagerShouldDisplayHeadingCalibration:", nullptr)));
}
