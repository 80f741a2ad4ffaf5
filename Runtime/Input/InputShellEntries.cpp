/*
 * Carries platform input events into the engine's state. Keys, joysticks and the mouse go to the
 * input manager, touches and acceleration samples to the touch table, and both groups are dropped
 * while their target is null. The other motion readings, location and heading are written straight
 * into the shared platform motion state, where each report replaces the previous one. Mouse
 * movement and scrolling add up instead, until the manager's per-frame clear.
 */
#include "Runtime/Input/InputShellEntries.h"

#include <cmath>

#include "Runtime/Input/InputManager.h"

namespace
{
// Which of the four touch callbacks fired is not passed on; the table receives just the touches
// and their counts.
void ForwardTouches(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all, size_t allCount)
{
    if (TouchTable* table = GetTouchTable())
        table->TouchesEvent(changed, changedCount, all, allCount);
}

// The array reference accepts exactly three floats, so a target of another size fails to compile.
void Set3(float (&target)[3], float x, float y, float z)
{
    target[0] = x;
    target[1] = y;
    target[2] = z;
}
} // namespace

// Mouse buttons arrive here too, as key codes counted from kKeyMouse0. Codes out of range are
// dropped by SetKeyState, whose result is ignored.
void ShellReportKeyState(int keyCode, bool pressed)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(keyCode, pressed);
}

void ShellReportJoystickAxis(int joystick, int axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickPosition(joystick, axis, value);
}

// Needs no input manager, unlike the reporting calls around it.
int ShellKeyCodeForName(const char* name)
{
    return StringToKey(name);
}

void ShellReportMousePosition(float x, float y)
{
    InputManager* input = GetInputManager();
    // One bad coordinate drops the whole report. A stored NaN position would outlive the frame and
    // spoil the next delta as well.
    if (input == nullptr || !std::isfinite(x) || !std::isfinite(y))
        return;
    // Both are copied before the setters run, and the delta needs the old position. Several
    // reports in a frame add up: moving x from 100 to 110 and then to 105 leaves a delta of 10 - 5
    // = 5.
    const Vector2f previous = input->GetMousePosition();
    const Vector2f delta = input->GetMouseDelta();
    input->SetMouseDelta(Vector2f(delta.x + x - previous.x, delta.y + y - previous.y));
    input->SetMousePosition(Vector2f(x, y));
}

void ShellReportMouseScroll(float x, float y)
{
    InputManager* input = GetInputManager();
    if (input == nullptr || !std::isfinite(x) || !std::isfinite(y))
        return;
    // Added rather than assigned, so two wheel events of 1 in one frame give 2.
    const Vector2f scroll = input->GetMouseScrollDelta();
    input->SetMouseScrollDelta(Vector2f(scroll.x + x, scroll.y + y));
}

void ShellTouchesBegan(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount)
{
    ForwardTouches(changed, changedCount, all, allCount);
}

void ShellTouchesMoved(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount)
{
    ForwardTouches(changed, changedCount, all, allCount);
}

void ShellTouchesEnded(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount)
{
    ForwardTouches(changed, changedCount, all, allCount);
}

void ShellTouchesCancelled(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                           size_t allCount)
{
    ForwardTouches(changed, changedCount, all, allCount);
}

void ShellSetViewTouchMode(PlatformViewHandle view, int mode)
{
    if (TouchTable* table = GetTouchTable())
        table->SetViewTouchMode(view, mode);
}

void ShellClearViewTouchMode(PlatformViewHandle view)
{
    if (TouchTable* table = GetTouchTable())
        table->ClearViewTouchMode(view);
}

// Handed over as a timestamped sample, whereas the gyro, gravity and user acceleration reports
// below overwrite a single latest reading.
void ShellReportAcceleration(float x, float y, float z, double timestamp)
{
    if (TouchTable* table = GetTouchTable())
        table->AddAccelerationSample(x, y, z, timestamp);
}

void ShellReportGyroRate(float x, float y, float z)
{
    Set3(GetPlatformMotionState().gyroRate, x, y, z);
}

void ShellReportUnbiasedGyroRate(float x, float y, float z)
{
    Set3(GetPlatformMotionState().gyroUnbiasedRate, x, y, z);
}

void ShellReportUserAcceleration(float x, float y, float z)
{
    Set3(GetPlatformMotionState().userAcceleration, x, y, z);
}

void ShellReportGravity(float x, float y, float z)
{
    Set3(GetPlatformMotionState().gravity, x, y, z);
}

void ShellReportAttitude(float x, float y, float z, float w)
{
    // Four components in the order x, y, z, w, so Set3 does not fit.
    float* attitude = GetPlatformMotionState().attitude;
    attitude[0] = x;
    attitude[1] = y;
    attitude[2] = z;
    attitude[3] = w;
}

void ShellReportLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                         float verticalAccuracy)
{
    // All six fields are replaced together, so position, accuracies and timestamp come from the
    // same report.
    PlatformMotionState& state = GetPlatformMotionState();
    state.locationTimestamp = timestamp;
    state.latitude = latitude;
    state.longitude = longitude;
    state.altitude = altitude;
    state.horizontalAccuracy = horizontalAccuracy;
    state.verticalAccuracy = verticalAccuracy;
}

void ShellReportHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    PlatformMotionState& state = GetPlatformMotionState();
    state.magneticHeading = magneticHeading;
    state.trueHeading = trueHeading;
    Set3(state.headingRaw, x, y, z);
    // Kept apart from locationTimestamp, as headings and locations arrive in separate reports.
    state.headingTimestamp = timestamp;
}
