#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CoreMedia/CoreMedia.h"
#include "Platform/UIKit/FoundationObjects.h"

// Capture devices in place of the platform's. For now: the user's authorisation of each
// media type, which tests (and the headless host) script. The class "AVCaptureDevice"
// answers "authorizationStatusForMediaType:" unless a test models a system without it.
namespace avfoundation
{
// Media types (the platform's four-character names).
extern const char* const kMediaTypeVideo; // "vide"
extern const char* const kMediaTypeAudio; // "soun"

enum AuthorizationStatus : int64_t
{
    kAuthorizationStatusNotDetermined = 0,
    kAuthorizationStatusRestricted = 1,
    kAuthorizationStatusDenied = 2,
    kAuthorizationStatusAuthorized = 3,
};

// A range of frame rates a camera format supports ("AVFrameRateRange"); the frame
// durations are 1 / rate.
class FrameRateRange : public uikit::Object
{
    UIKIT_OBJECT_CLASS(FrameRateRange)
public:
    FrameRateRange() = default;
    FrameRateRange(double minRate, double maxRate) : m_Min(minRate), m_Max(maxRate) {}
    double MinFrameRate() const { return m_Min; }
    double MaxFrameRate() const { return m_Max; }
    // 1 / the maximum rate, and 1 / the minimum rate (in 1/600 s ticks).
    coremedia::Time MinFrameDuration() const;
    coremedia::Time MaxFrameDuration() const;

private:
    double m_Min = 0;
    double m_Max = 0;
};

// A camera format ("AVCaptureDeviceFormat"): its size and frame-rate ranges, in order.
class CaptureDeviceFormat : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureDeviceFormat)
public:
    CaptureDeviceFormat() = default;
    CaptureDeviceFormat(int32_t width, int32_t height, std::vector<uikit::Ref<FrameRateRange>> ranges)
        : m_Width(width), m_Height(height), m_Ranges(std::move(ranges))
    {
    }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    const std::vector<uikit::Ref<FrameRateRange>>& VideoSupportedFrameRateRanges() const { return m_Ranges; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uikit::Ref<FrameRateRange>> m_Ranges;
};

// A camera. There are none until tests (or the host) add them, each with its formats, the
// session presets it accepts and the settings it answers.
class CaptureDevice : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CaptureDevice)
public:
    CaptureDevice() = default;
    // authorizationStatusForMediaType: — the scripted status; authorised until scripted
    // otherwise; an unknown media type is not determined.
    static int64_t AuthorizationStatusForMediaType(std::string_view mediaType);

    // The cameras added so far, in order.
    static std::vector<uikit::Ref<CaptureDevice>> Devices();
    static void AddDevice(const uikit::Ref<CaptureDevice>& device);
    static void RemoveAllDevices();

    const std::string& UniqueID() const { return m_UniqueID; }
    void SetUniqueID(std::string id) { m_UniqueID = std::move(id); }
    // The camera's Video4Linux device (VideoForLinux.h); empty for a synthetic camera.
    const std::string& VideoForLinuxPath() const { return m_VideoForLinuxPath; }
    void SetVideoForLinuxPath(std::string path) { m_VideoForLinuxPath = std::move(path); }
    const std::vector<uikit::Ref<CaptureDeviceFormat>>& Formats() const { return m_Formats; }
    void SetFormats(std::vector<uikit::Ref<CaptureDeviceFormat>> formats) { m_Formats = std::move(formats); }
    CaptureDeviceFormat* ActiveFormat() const { return m_ActiveFormat.Get(); }
    void SetActiveFormat(CaptureDeviceFormat* format) { m_ActiveFormat = uikit::Ref<CaptureDeviceFormat>(format); }
    // Session presets this camera can deliver; all when the list is empty.
    const std::vector<std::string>& AcceptedPresets() const { return m_Presets; }
    void SetAcceptedPresets(std::vector<std::string> presets) { m_Presets = std::move(presets); }
    bool AcceptsPreset(std::string_view preset) const;
    // Whether a device input can be made for it (a camera another application holds cannot).
    bool ProvidesInput() const { return m_ProvidesInput; }
    void SetProvidesInput(bool provides) { m_ProvidesInput = provides; }

    // Configuration: the frame durations are set only while locked.
    bool LockForConfiguration(uikit::Ref<uikit::Error>* error);
    void UnlockForConfiguration() { m_Locked = false; }
    bool IsLockedForConfiguration() const { return m_Locked; }
    void SetLockable(bool lockable) { m_Lockable = lockable; }
    const coremedia::Time& ActiveVideoMinFrameDuration() const { return m_MinDuration; }
    void SetActiveVideoMinFrameDuration(coremedia::Time duration);
    const coremedia::Time& ActiveVideoMaxFrameDuration() const { return m_MaxDuration; }
    void SetActiveVideoMaxFrameDuration(coremedia::Time duration);

    // Older systems lack some settings ("activeFormat", "setActiveVideoMinFrameDuration:",
    // "setActiveVideoMaxFrameDuration:"): tests take them away.
    void SetAnswersSelector(std::string_view selector, bool answers);
    bool RespondsToSelector(std::string_view selector) const override;

private:
    std::string m_UniqueID;
    std::string m_VideoForLinuxPath;
    std::vector<uikit::Ref<CaptureDeviceFormat>> m_Formats;
    uikit::Ref<CaptureDeviceFormat> m_ActiveFormat;
    std::vector<std::string> m_Presets;
    bool m_ProvidesInput = true;
    bool m_Lockable = true;
    bool m_Locked = false;
    coremedia::Time m_MinDuration;
    coremedia::Time m_MaxDuration;
    std::set<std::string, std::less<>> m_Missing;
};

// Whether the class answers "authorizationStatusForMediaType:" (systems before the query
// existed do not).
bool HasAuthorizationQuery();

// Scripting for tests and the host.
void SetAuthorizationStatus(std::string_view mediaType, int64_t status);
void SetAuthorizationQueryAvailable(bool available);
// Everything back to authorised with the query available.
void ResetCaptureAuthorization();
} // namespace avfoundation
