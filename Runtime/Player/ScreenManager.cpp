/*
 * Holds a resolution request until the end of the player loop's frame, and keeps the cursor and
 * orientation state beside it. RequestResolution only stores values; ApplyPendingScreenResolution,
 * which the loop calls after the present, fills the unset fields, passes all four to
 * SetResolutionImmediate and clears the request. The free functions work through one global
 * pointer and accept a null one, so the loop also runs without a manager. The display-facing
 * methods have neutral results here: no resolution change, an empty mode list, zero DPI.
 */
#include "Runtime/Platform/ScreenManager.h"

#include "Runtime/Player/LowerResBlitTexture.h"

#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
ScreenManager* gScreenManager = nullptr;
}

ScreenManager::ScreenManager()
{
    // The blit of the lower-resolution image binds it as "_MainTex". The name table interns
    // it at start-up; a table built later (tools, tests) gets it here.
    if (!kPropertyMainTex.IsValid() && IsPropertyNameTableInitialized())
        FastPropertyName::Init(kPropertyMainTex, "_MainTex");
}

ScreenManager::~ScreenManager() = default;

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate)
{
    // Replaces an earlier request whole instead of merging with it: a -1 here also wipes a value
    // that was still waiting in that field.
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::CompletePendingRequest(int32_t& width, int32_t& height, bool& fullscreen,
                                           int32_t& refreshRate) const
{
    // -1 marks a field the caller left open, which takes its present value. A request of 1280,
    // 720, -1, -1 thus changes the size and keeps the fullscreen state and refresh rate. For
    // fullscreen, a set value other than 1 means false.
    width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : GetFullscreen();
    refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetDisplayResolution().refreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    // One set field is enough to make a request; only four times -1 means there is nothing to do.
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    int32_t refreshRate = 0;
    CompletePendingRequest(width, height, fullscreen, refreshRate);
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    // The request is used up whatever the platform made of it.
    m_RequestedWidth = -1;
    m_RequestedHeight = -1;
    m_RequestedFullscreen = -1;
    m_RequestedRefreshRate = -1;
    // True says that a request was handed over, not that the platform accepted it. PlayerLoop then
    // clears its frame-begun and presented flags.
    return true;
}

void ScreenManager::ReapplyResolution()
{
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    int32_t refreshRate = 0;
    CompletePendingRequest(width, height, fullscreen, refreshRate);
    // Stores a request with no open fields, so the next ApplyPendingResolution calls
    // SetResolutionImmediate even when nothing differs from the present state.
    RequestResolution(width, height, fullscreen ? 1 : 0, refreshRate);
}

bool ScreenManager::SetResolutionImmediate(int32_t, int32_t, bool, int32_t)
{
    return false;
}

void ScreenManager::SetActiveDisplay(int32_t) {}

std::vector<Resolution> ScreenManager::GetResolutions() const
{
    return {};
}

Resolution ScreenManager::GetCurrentResolution() const
{
    return GetDisplayResolution();
}

Resolution ScreenManager::GetDisplayResolution() const
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    resolution.refreshRate = 0;
    return resolution;
}

bool ScreenManager::GetShowCursor() const
{
    return true;
}

void ScreenManager::ApplyCursorVisibility(bool) {}

int32_t ScreenManager::GetCursorLockMode() const
{
    return 0;
}

void ScreenManager::ApplyCursorLock(bool) {}

int32_t ScreenManager::GetSleepTimeout() const
{
    return -1;
}

void ScreenManager::SetSleepTimeout(int32_t) {}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    // Stored first, so the flag is already current while the visibility is applied. Lock mode 1
    // hides the cursor whatever GetShowCursor says.
    m_CursorInsideWindow = inside;
    ApplyCursorVisibility(GetShowCursor() && GetCursorLockMode() != 1);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    // Withdrawing permission drops the lock at once; granting it takes no lock by itself.
    m_AllowCursorLock = allow;
    if (!allow)
        ApplyCursorLock(false);
}

float ScreenManager::GetDPI() const
{
    return 0.0f;
}

bool ScreenManager::IsStereoscopic() const
{
    return false;
}

void ScreenManager::RequestOrientation(int32_t orientation)
{
    m_RequestedOrientation = orientation;
}

int32_t ScreenManager::GetScreenOrientation() const
{
    return m_ScreenOrientation;
}

void ScreenManager::SetScreenOrientation(int32_t orientation)
{
    m_ScreenOrientation = orientation;
}

void ScreenManager::SetAllowedOrientation(int32_t bits, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
    // The shell is asked after each call, even if the mask stayed the same, so
    // InitAllowedOrientations asks it four times.
    if (GetShellCallbacks().attemptRotation != nullptr)
        GetShellCallbacks().attemptRotation();
}

bool ScreenManager::IsOrientationAllowed(int32_t orientation) const
{
    if (orientation < kPortrait || orientation > kLandscapeRight)
        return false;
    // Orientation n owns bit n - 1: 3 tests 1 << 2 = 4, the bit set from the landscape-left
    // setting. The range check above keeps the shift from going negative.
    return (m_AllowedOrientations & (1 << (orientation - 1))) != 0;
}

void ScreenManager::InitAllowedOrientations()
{
    const PlayerSettings* settings = FindPlayerSettings();
    if (settings == nullptr)
        return;
    SetAllowedOrientation(1, settings->allowedAutorotateToPortrait);
    SetAllowedOrientation(2, settings->allowedAutorotateToPortraitUpsideDown);
    SetAllowedOrientation(8, settings->allowedAutorotateToLandscapeRight);
    SetAllowedOrientation(4, settings->allowedAutorotateToLandscapeLeft);
}

void ScreenManager::RequestDefaultOrientation(int32_t defaultOrientation)
{
    // The setting puts landscape right (2) before landscape left (3), the reverse of the mask's
    // bits, so a table translates it instead of arithmetic.
    static const int32_t kRequested[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (defaultOrientation < 0 || defaultOrientation > 3)
        return;
    RequestOrientation(kRequested[defaultOrientation]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    // Made once and kept for the process: the present step may name it any frame.
    if (m_LowerResBlitTexture == nullptr)
    {
        m_LowerResBlitTexture = CreateRuntimeTexture<LowerResBlitTexture>(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        m_LowerResBlitTexture->SetHideFlags(61);
    }
    return m_LowerResBlitTexture;
}

ScreenManager* GetScreenManager()
{
    return gScreenManager;
}

void SetScreenManagerInstance(ScreenManager* manager)
{
    // Takes no ownership: the previous manager is not deleted. After a null, the free functions
    // return zero or false, or do nothing.
    gScreenManager = manager;
}

void GetScreenPixelSize(int32_t& width, int32_t& height)
{
    width = gScreenManager != nullptr ? gScreenManager->GetWidth() : 0;
    height = gScreenManager != nullptr ? gScreenManager->GetHeight() : 0;
}

bool ApplyPendingScreenResolution()
{
    return gScreenManager != nullptr && gScreenManager->ApplyPendingResolution();
}

void ReapplyScreenResolution()
{
    if (gScreenManager != nullptr)
        gScreenManager->ReapplyResolution();
}

void ReleaseScreenCursor()
{
    if (gScreenManager == nullptr)
        return;
    gScreenManager->SetCursorInsideWindow(false);
    gScreenManager->SetAllowCursorLock(false);
}

void InitializeScreenOrientations()
{
    const PlayerSettings* settings = FindPlayerSettings();
    if (gScreenManager == nullptr || settings == nullptr)
        return;
    gScreenManager->InitAllowedOrientations();
    // 4 stands for autorotation and lies outside the table of RequestDefaultOrientation, which
    // ignores values other than 0 to 3.
    if (settings->defaultScreenOrientation == 4)
        gScreenManager->RequestOrientation(kAutoRotation);
    else
        gScreenManager->RequestDefaultOrientation(settings->defaultScreenOrientation);
}

float GetScreenRefreshRate()
{
    // Zero means the rate is unknown, as with the resolution GetDisplayResolution builds here.
    // ComputeFrameRate then assumes 60, so a vSyncCount of 2 paces to 30.
    return gScreenManager != nullptr ? static_cast<float>(gScreenManager->GetCurrentResolution().refreshRate) : 0.0f;
}
