/*
 * Holds the process-wide list of cameras and the scripted authorisation answers, both guarded by
 * one mutex, along with the settings of a single camera, which take no lock. Authorisation reads
 * and writes share one lookup from media type to its status variable, so both treat the same types
 * as known. Frame durations change only between LockForConfiguration and UnlockForConfiguration.
 * Selectors taken away from a camera are kept as exceptions to what its class answers.
 */
#include "Platform/AVFoundation/CaptureDevice.h"

#include <mutex>

namespace avfoundation
{
const char* const kMediaTypeVideo = "vide";
const char* const kMediaTypeAudio = "soun";

namespace
{
std::mutex gMutex;
int64_t gVideoStatus = kAuthorizationStatusAuthorized;
int64_t gAudioStatus = kAuthorizationStatusAuthorized;
bool gQueryAvailable = true;

// The pointer leads into globals guarded by gMutex, so callers take the mutex first and hold it
// for as long as they use the slot.
int64_t* StatusSlot(std::string_view mediaType)
{
    if (mediaType == kMediaTypeVideo)
        return &gVideoStatus;
    if (mediaType == kMediaTypeAudio)
        return &gAudioStatus;
    return nullptr;
}
} // namespace

uikit::Class& CaptureDevice::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "AVCaptureDevice", &uikit::Object::StaticClass(), uikit::FactoryFor<CaptureDevice>(),
        [](uikit::Class::Definition& d) {
            d.Method("activeFormat", &CaptureDevice::ActiveFormat);
            d.Method("setActiveVideoMinFrameDuration:", &CaptureDevice::SetActiveVideoMinFrameDuration);
            d.Method("setActiveVideoMaxFrameDuration:", &CaptureDevice::SetActiveVideoMaxFrameDuration);
        });
    return cls;
}

uikit::Class& FrameRateRange::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVFrameRateRange", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<FrameRateRange>(), nullptr);
    return cls;
}

coremedia::Time FrameRateRange::MinFrameDuration() const
{
    // The highest rate gives the shortest frame: 30 per second becomes 1/30 s, which is 20 ticks
    // of 1/600 s. A rate of zero or less gives the invalid time instead of a division by zero.
    return m_Max > 0 ? coremedia::MakeTimeWithSeconds(1.0 / m_Max, 600) : coremedia::kTimeInvalid;
}

coremedia::Time FrameRateRange::MaxFrameDuration() const
{
    // The lowest rate gives the longest frame: 15 per second becomes 40 ticks.
    return m_Min > 0 ? coremedia::MakeTimeWithSeconds(1.0 / m_Min, 600) : coremedia::kTimeInvalid;
}

uikit::Class& CaptureDeviceFormat::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("AVCaptureDeviceFormat", &uikit::Object::StaticClass(),
                                                    uikit::FactoryFor<CaptureDeviceFormat>(), nullptr);
    return cls;
}

namespace
{
std::vector<uikit::Ref<CaptureDevice>>& DeviceList()
{
    static std::vector<uikit::Ref<CaptureDevice>> devices;
    return devices;
}
} // namespace

std::vector<uikit::Ref<CaptureDevice>> CaptureDevice::Devices()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The list is copied under the lock, so a caller can walk its copy while cameras are added or
    // removed.
    return DeviceList();
}

void CaptureDevice::AddDevice(const uikit::Ref<CaptureDevice>& device)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // A null device is skipped, so users of the list need no null check; a device added twice is
    // listed twice.
    if (device)
        DeviceList().push_back(device);
}

void CaptureDevice::RemoveAllDevices()
{
    std::lock_guard<std::mutex> lock(gMutex);
    DeviceList().clear();
}

bool CaptureDevice::AcceptsPreset(std::string_view preset) const
{
    if (m_Presets.empty())
        return true;
    for (const std::string& p : m_Presets)
        if (p == preset)
            return true;
    return false;
}

bool CaptureDevice::LockForConfiguration(uikit::Ref<uikit::Error>* error)
{
    if (!m_Lockable)
    {
        if (error != nullptr)
            *error = uikit::New<uikit::Error>("AVFoundationErrorDomain", -11852, "Cannot Use Camera");
        return false;
    }
    // Locks do not nest: locking again also succeeds, and one unlock ends them all.
    m_Locked = true;
    return true;
}

void CaptureDevice::SetActiveVideoMinFrameDuration(coremedia::Time duration)
{
    // Without the lock the call does nothing and reports nothing; the earlier duration stays.
    if (m_Locked)
        m_MinDuration = duration;
}

void CaptureDevice::SetActiveVideoMaxFrameDuration(coremedia::Time duration)
{
    if (m_Locked)
        m_MaxDuration = duration;
}

void CaptureDevice::SetAnswersSelector(std::string_view selector, bool answers)
{
    if (answers)
        m_Missing.erase(std::string(selector));
    else
        m_Missing.insert(std::string(selector));
}

bool CaptureDevice::RespondsToSelector(std::string_view selector) const
{
    // A removed selector is refused even though the class defines it; giving it back only restores
    // the base class's answer.
    return m_Missing.find(selector) == m_Missing.end() && uikit::Object::RespondsToSelector(selector);
}

int64_t CaptureDevice::AuthorizationStatusForMediaType(std::string_view mediaType)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const int64_t* slot = StatusSlot(mediaType);
    return slot != nullptr ? *slot : kAuthorizationStatusNotDetermined;
}

bool HasAuthorizationQuery()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gQueryAvailable;
}

void SetAuthorizationStatus(std::string_view mediaType, int64_t status)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // An unknown media type has no slot, so the call changes nothing.
    if (int64_t* slot = StatusSlot(mediaType))
        *slot = status;
}

void SetAuthorizationQueryAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gQueryAvailable = available;
}

void ResetCaptureAuthorization()
{
    // One lock covers all three values, so no reader sees a partly reset state. The camera list is
    // left alone.
    std::lock_guard<std::mutex> lock(gMutex);
    gVideoStatus = kAuthorizationStatusAuthorized;
    gAudioStatus = kAuthorizationStatusAuthorized;
    gQueryAvailable = true;
}
} // namespace avfoundation
