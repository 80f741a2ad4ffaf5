#pragma once

#include <cstddef>

#include "Runtime/Input/TouchInput.h"

// The input entries the platform shell calls, all on the main thread except
// ShellReportAcceleration (any thread). Each forwards to the input manager or the
// touch table and does nothing while that does not exist yet.

void ShellReportKeyState(int keyCode, bool pressed);
// joystick: the row, 1..11 for one joystick (0 is the merged row the engine fills).
void ShellReportJoystickAxis(int joystick, int axis, float value);
int ShellKeyCodeForName(const char* name);
// A desktop's mouse: its position in screen pixels (origin at the bottom left), which also
// adds the move to the frame's mouse delta, and wheel turns added to the frame's scroll delta.
void ShellReportMousePosition(float x, float y);
void ShellReportMouseScroll(float x, float y);

// The four touch callbacks behave alike: the event's changed touches and all its touches.
void ShellTouchesBegan(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount);
void ShellTouchesMoved(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount);
void ShellTouchesEnded(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                       size_t allCount);
void ShellTouchesCancelled(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                           size_t allCount);
void ShellSetViewTouchMode(PlatformViewHandle view, int mode);
void ShellClearViewTouchMode(PlatformViewHandle view);

void ShellReportAcceleration(float x, float y, float z, double timestamp);
void ShellReportGyroRate(float x, float y, float z);
void ShellReportUnbiasedGyroRate(float x, float y, float z);
void ShellReportUserAcceleration(float x, float y, float z);
void ShellReportGravity(float x, float y, float z);
void ShellReportAttitude(float x, float y, float z, float w);
void ShellReportLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                         float verticalAccuracy);
void ShellReportHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);
