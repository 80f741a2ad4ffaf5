/*
 * Keeps one process-wide record of the requested, surface and current screen values and answers
 * the engine's and the shell's questions from it. Requests for a size or an orientation only
 * change the requested half. UpdateScreenSize then merges that half with the surface the shell
 * reports, and SetScreenSize overwrites the current size directly. Both can run the installed
 * size-changed function. The manager object holds none of these values, so releasing and creating
 * it again leaves them as they were.
 */
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace
{
IOSScreenState gScreen = {};
ScreenManagerIPhone* gScreenManagerIPhone = nullptr;
void (*gScreenSizeChanged)() = nullptr;

bool IsPortrait(int32_t orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int32_t orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

// A requested size is kept in the orientation's shape: portrait is taller than wide.
void FitRequestedSize(int32_t orientation)
{
    // Both sides must be positive before the shape is judged, so a missing or half-given request
    // stays as it is. A request of 1136 x 640 becomes 640 x 1136 in portrait. Square sizes, and
    // orientations that are neither portrait nor landscape, change nothing.
    const int32_t width = gScreen.requestedWidth;
    const int32_t height = gScreen.requestedHeight;
    if (width < 1 || height < 1)
        return;
    if ((IsPortrait(orientation) && height < width) || (IsLandscape(orientation) && width < height))
    {
        gScreen.requestedWidth = height;
        gScreen.requestedHeight = width;
    }
}

// Automatic rotation has no shape of its own, so the orientation last reported through
// UpdateScreenSize stands in for it.
int32_t OrientationForRequest(int32_t orientation)
{
    return orientation == kAutoRotation ? gScreen.currentOrientation : orientation;
}
} // namespace

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    gScreen.requestedWidth = width;
    gScreen.requestedHeight = height;
    // Runs after both sides are stored, because the fit reads and swaps the stored pair.
    FitRequestedSize(OrientationForRequest(gScreen.requestedOrientation));
}

bool ScreenManagerIPhone::SetResolutionImmediate(int32_t, int32_t, bool, int32_t)
{
    return true;
}

Resolution ScreenManagerIPhone::GetDisplayResolution() const
{
    Resolution resolution;
    resolution.width = gScreen.currentWidth;
    resolution.height = gScreen.currentHeight;
    resolution.refreshRate = 60;
    return resolution;
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    // The platform offers only an on/off timer, so a number of seconds is not kept: after
    // SetSleepTimeout(60) this answers 15.
    return uikit::Application::Shared().IsIdleTimerDisabled() ? -1 : 15;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t value)
{
    uikit::Application::Shared().SetIdleTimerDisabled(value == -1);
}

int32_t ScreenManagerIPhone::GetWidth() const
{
    return gScreen.currentWidth;
}

int32_t ScreenManagerIPhone::GetHeight() const
{
    return gScreen.currentHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    const ShellCallbacks& shell = GetShellCallbacks();
    return shell.queryScreenDpi != nullptr ? shell.queryScreenDpi() : 0.0f;
}

void ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    gScreen.requestedOrientation = orientation;
    // A size requested earlier is turned along with the new orientation, so the order of the two
    // requests does not matter for its shape.
    FitRequestedSize(OrientationForRequest(orientation));
}

int32_t ScreenManagerIPhone::GetScreenOrientation() const
{
    return gScreen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

int32_t ScreenManagerIPhone::UpdateScreenSize(int32_t surfaceWidth, int32_t surfaceHeight, int32_t orientation)
{
    // These three are stored even for an undetermined orientation. The early return below then
    // leaves the current size and the requests untouched and does not run the size-changed
    // function.
    gScreen.surfaceWidth = surfaceWidth;
    gScreen.surfaceHeight = surfaceHeight;
    gScreen.currentOrientation = orientation;
    if (orientation == kScreenOrientationUnknown)
        return 0;

    // The surface's shape wins over an orientation that does not fit it. Sizes compare as
    // unsigned values.
    const uint32_t width = static_cast<uint32_t>(surfaceWidth);
    const uint32_t height = static_cast<uint32_t>(surfaceHeight);
    // A 1024 x 768 surface reported as kPortrait becomes kLandscapeLeft, and a 768 x 1024 one
    // reported as kLandscapeLeft becomes kPortraitUpsideDown. A square surface keeps the reported
    // orientation.
    if (height < width && IsPortrait(orientation))
        gScreen.currentOrientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (width < height && IsLandscape(orientation))
        gScreen.currentOrientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;

    // Must come before the current size is chosen below, which copies the requested sides as they
    // stand.
    FitRequestedSize(gScreen.currentOrientation);
    // A fixed request follows the orientation really in use, so GetOrientationToApply agrees with
    // the surface. Automatic rotation has to survive here, or the first report would end it.
    if (gScreen.requestedOrientation != kAutoRotation)
        gScreen.requestedOrientation = gScreen.currentOrientation;
    const int32_t oldWidth = gScreen.currentWidth;
    const int32_t oldHeight = gScreen.currentHeight;
    // Each side is chosen separately. With no request a 750 x 1334 surface gives 750 x 1334; a
    // request of 640 x 960 wins over it.
    gScreen.currentWidth = gScreen.requestedWidth > 0 ? gScreen.requestedWidth : surfaceWidth;
    gScreen.currentHeight = gScreen.requestedHeight > 0 ? gScreen.requestedHeight : surfaceHeight;
    // A turned or resized view: cameras that take the screen's aspect follow it, or a turn
    // would draw the old shape stretched over the new one.
    if ((gScreen.currentWidth != oldWidth || gScreen.currentHeight != oldHeight) && gScreenSizeChanged != nullptr)
        gScreenSizeChanged();
    return gScreen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenSize(int32_t width, int32_t height)
{
    // Unlike UpdateScreenSize, this runs the function even for an unchanged size. The requested
    // size is not touched, so a later UpdateScreenSize can replace these values.
    gScreen.currentWidth = width;
    gScreen.currentHeight = height;
    if (gScreenSizeChanged != nullptr)
        gScreenSizeChanged();
}

int32_t ScreenManagerIPhone::GetOrientationToApply() const
{
    return OrientationForRequest(gScreen.requestedOrientation);
}

bool ScreenManagerIPhone::IsAutoRotationRequested() const
{
    return gScreen.requestedOrientation == kAutoRotation;
}

void ScreenManagerIPhone::GetRenderingResolution(int32_t& width, int32_t& height) const
{
    width = gScreen.requestedWidth > 0 ? gScreen.requestedWidth : gScreen.currentWidth;
    height = gScreen.requestedHeight > 0 ? gScreen.requestedHeight : gScreen.currentHeight;
}

const IOSScreenState& GetIOSScreenState()
{
    return gScreen;
}

void ResetIOSScreenStateForTesting()
{
    // Clears the record only; the manager and the size-changed function stay installed.
    gScreen = IOSScreenState{};
}

void CreateScreenManager()
{
    // A repeated call keeps the existing manager.
    if (gScreenManagerIPhone != nullptr)
        return;
    gScreenManagerIPhone = TALVO_NEW(ScreenManagerIPhone, kMemManager)();
    SetScreenManagerInstance(gScreenManagerIPhone);
}

void ReleaseScreenManager()
{
    if (gScreenManagerIPhone == nullptr)
        return;
    // Unregistered before deletion, so the engine-wide instance does not point at a destroyed
    // object. Clearing the local pointer afterwards lets CreateScreenManager make a new one.
    SetScreenManagerInstance(nullptr);
    TALVO_DELETE(gScreenManagerIPhone, kMemManager);
    gScreenManagerIPhone = nullptr;
}

ScreenManagerIPhone* GetScreenManagerIPhone()
{
    return gScreenManagerIPhone;
}

void SetScreenSizeChangedFunction(void (*function)())
{
    gScreenSizeChanged = function;
}
