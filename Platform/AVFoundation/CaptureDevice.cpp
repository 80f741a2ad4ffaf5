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
    static uikit::Class& cls = uikit::Class::Define("AVCaptureDevice", &uikit::Object::StaticClass(), nullptr, nullptr);
    return cls;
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
    std::lock_guard<std::mutex> lock(gMutex);
    gVideoStatus = kAuthorizationStatusAuthorized;
    gAudioStatus = kAuthorizationStatusAuthorized;
    gQueryAvailable = true;
}
} // namespace avfoundation
