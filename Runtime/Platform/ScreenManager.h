#pragma once

#include <cstdint>
#include <vector>

// The engine's one owner of the screen: its size, the requested resolution, the orientation
// rules, the cursor state and the sleep time-out. Abstract: the platform layer creates the
// one instance (CreateScreenManager, Runtime/Platform/iOS/ScreenManagerIPhone.h) at engine
// initialisation. Requests are stored when made and applied at the end of the frame; the
// platform reports the real size and orientation back. Main thread only.
//
// Declared here, in the platform layer, which derives it and which every layer may read.
// Its source is Runtime/Player/ScreenManager.cpp: the base also makes the texture of the
// lower-resolution blit and interns its property name, pieces of the Graphics layer.

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
};

// Orientation codes. The allowed-orientation bits are 1 << (code - 1).
enum ScreenOrientation : int32_t
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5, // only as a request
};

// Stands for the rendered image when the engine renders below the display's resolution
// (Runtime/Player/LowerResBlitTexture.h, a texture of the Graphics layer).
class LowerResBlitTexture;

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; -1 leaves a value unrequested.
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate);
    // Once per frame, after rendering: completes the pending request (unrequested values
    // from the current state), passes it to SetResolutionImmediate and forgets it. False
    // when nothing was pending.
    bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate);
    // Before the cameras of each display render, and with 0 after the last.
    virtual void SetActiveDisplay(int32_t displayIndex);
    virtual std::vector<Resolution> GetResolutions() const;
    Resolution GetCurrentResolution() const;
    virtual Resolution GetDisplayResolution() const;

    virtual bool GetShowCursor() const;
    virtual void ApplyCursorVisibility(bool visible);
    // 1 hides the cursor while it is inside the window.
    virtual int32_t GetCursorLockMode() const;
    virtual void ApplyCursorLock(bool locked);

    virtual int32_t GetSleepTimeout() const;
    virtual void SetSleepTimeout(int32_t value);

    bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    void SetCursorInsideWindow(bool inside);
    // Forbidding the lock also releases it.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // Requests the current (or pending) resolution again, so that the next frame end
    // applies it anew; the pending values stay.
    void ReapplyResolution();
    virtual float GetDPI() const;
    bool GetFullscreen() const { return m_Fullscreen; }
    virtual bool IsStereoscopic() const;

    virtual void RequestOrientation(int32_t orientation);
    virtual int32_t GetScreenOrientation() const;
    virtual void SetScreenOrientation(int32_t orientation);
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    // Sets (allowed) or clears the bits, then lets the shell re-evaluate the interface
    // orientation.
    void SetAllowedOrientation(int32_t bits, bool allowed);
    int32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    bool IsOrientationAllowed(int32_t orientation) const;

    // The allowed orientations from the player settings' four rotation flags (nothing
    // without player settings).
    void InitAllowedOrientations();
    // The player settings' default orientation 0..3 as a request (0 -> 1, 1 -> 2, 2 -> 4,
    // 3 -> 3); other values request nothing.
    void RequestDefaultOrientation(int32_t defaultOrientation);

    // Made on first use and kept for the process, hidden and not saved.
    LowerResBlitTexture* GetLowerResBlitTexture();

    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    int32_t GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int32_t GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }

private:
    // The pending request with its unrequested values taken from the current state.
    void CompletePendingRequest(int32_t& width, int32_t& height, bool& fullscreen, int32_t& refreshRate) const;

    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1; // 1 fullscreen, any other value windowed
    int32_t m_RequestedRefreshRate = -1;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_Fullscreen = false;
    int32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = kPortrait;
    int32_t m_RequestedOrientation = kScreenOrientationUnknown;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
};

// The instance (null before creation and after release).
ScreenManager* GetScreenManager();
// Kept by the platform layer's CreateScreenManager / ReleaseScreenManager.
void SetScreenManagerInstance(ScreenManager* manager);
// The screen's size in pixels, what cameras without a target and screen-space layouts
// take; 0 x 0 without a screen manager.
void GetScreenPixelSize(int32_t& width, int32_t& height);

// The screen manager's parts of the player, for the player's composition root; each does
// nothing without a screen manager.
// Frame end: the pending resolution request; true when one was applied.
bool ApplyPendingScreenResolution();
// The quality level's anti-aliasing or vertical sync changed: request the resolution again.
void ReapplyScreenResolution();
// Pause and quit: the cursor leaves the window and may no longer be locked.
void ReleaseScreenCursor();
// Launch, after the player settings are read: the allowed orientations, then the default
// orientation (4 requests automatic rotation).
void InitializeScreenOrientations();
// The display's refresh rate for frame pacing (0 without a screen manager).
float GetScreenRefreshRate();
