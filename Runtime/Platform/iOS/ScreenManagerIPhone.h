#pragma once

#include <cstdint>

#include "Runtime/Platform/ScreenManager.h"

// The screen manager of this platform. The engine resizes nothing itself: it records what
// scripts, the launch path and the quality settings request, and the application shell,
// which owns the rendering surface and the view controllers, asks which size and
// orientation to use and reports back what it got (the Shell* queries of
// PlatformShellEntries.h). The screen state is one process-wide record that outlives
// engine restarts; the manager itself adds no fields. Main thread only.
class ScreenManagerIPhone : public ScreenManager
{
public:
    ScreenManagerIPhone() = default;
    ~ScreenManagerIPhone() override = default;

    // The base request, then the requested size fitted to the requested orientation (the
    // current one while automatic rotation is requested).
    void RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate) override;
    // The shell applies sizes: nothing changes here.
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override;
    // (current width, current height, 60).
    Resolution GetDisplayResolution() const override;
    // 15 while the application's idle timer is enabled, -1 while it is disabled.
    int32_t GetSleepTimeout() const override;
    // -1 disables the idle timer, any other value enables it.
    void SetSleepTimeout(int32_t value) override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // The shell's device table; 0 without it.
    float GetDPI() const override;
    void RequestOrientation(int32_t orientation) override;
    int32_t GetScreenOrientation() const override;
    // The platform decides the orientation: this only prints that it must not be called.
    void SetScreenOrientation(int32_t orientation) override;

    // The shell reports its surface size and interface orientation; answers the corrected
    // current orientation, or 0 when the orientation is undetermined (then only the surface
    // size and orientation are stored).
    int32_t UpdateScreenSize(int32_t surfaceWidth, int32_t surfaceHeight, int32_t orientation);
    // The size the shell recreated its surface with; on-screen cameras with the implicit
    // aspect ratio follow it.
    void SetScreenSize(int32_t width, int32_t height);
    // The requested orientation, the current one while automatic rotation is requested.
    int32_t GetOrientationToApply() const;
    bool IsAutoRotationRequested() const;
    // The size the shell renders at: the requested size where positive, else the current.
    void GetRenderingResolution(int32_t& width, int32_t& height) const;
};

// The eight values of the screen state, all 0 at start.
struct IOSScreenState
{
    int32_t surfaceWidth;
    int32_t surfaceHeight;
    int32_t currentWidth;
    int32_t currentHeight;
    int32_t requestedWidth; // <= 0: none
    int32_t requestedHeight;
    int32_t currentOrientation;
    int32_t requestedOrientation; // 5: automatic rotation
};
const IOSScreenState& GetIOSScreenState();
void ResetIOSScreenStateForTesting();

// Engine initialisation creates the one screen manager, clean-up releases it.
void CreateScreenManager();
void ReleaseScreenManager();
// The instance as this platform's type (null before creation and after release).
ScreenManagerIPhone* GetScreenManagerIPhone();

// The camera module's pass over the on-screen cameras that use the implicit aspect ratio,
// run when the screen size changes. Installed by the cameras when they start (the engine
// has none yet); null skips it.
void SetScreenSizeChangedFunction(void (*function)());
