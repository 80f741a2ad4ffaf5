#include "Classes/Talvo/ShellFunctions.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/UIKit/Bundle.h"

namespace
{
// A path kept for the process: written once, then only read.
struct CachedPath
{
    std::atomic<const char*> value{nullptr};
};

std::mutex gPathMutex;

const char* CachePath(CachedPath& slot, std::string (*compute)())
{
    if (const char* known = slot.value.load(std::memory_order_acquire))
        return known;
    std::lock_guard<std::mutex> lock(gPathMutex);
    if (const char* known = slot.value.load(std::memory_order_relaxed))
        return known;
    const std::string path = compute();
    if (path.empty())
        return nullptr;                     // asked again next time
    char* copy = new char[path.size() + 1]; // kept for the process
    std::memcpy(copy, path.c_str(), path.size() + 1);
    slot.value.store(copy, std::memory_order_release);
    return copy;
}

std::string UserDirectory(int64_t directory)
{
    const std::vector<std::string> paths = uikit::SearchPathForDirectoriesInDomains(directory);
    return paths.empty() ? std::string() : paths.front();
}

CachedPath gBundle, gDocuments, gLibrary, gCaches;

const char* kFontFallbacks[] = {
    "Hiragino Kaku Gothic ProN",
    "Heiti TC",
    "Heiti SC",
    "AppleSDGothic Neo",
    "Apple SD Gothic Neo",
    ".Sukhumvit Set UI",
    "AppleGothic",
    "Noto Sans Yi",
    "Helvetica",
    "Helvetica Neue",
    "Arial Hebrew",
    "Kohinoor Devanagari",
    "Kohinoor Bangla",
    "Kohinoor Telugu",
    "Lao Sangam MN",
    ".LastResort",
    nullptr,
};
} // namespace

void TalvoReleaseObject(void* object)
{
    static_cast<uikit::Object*>(object)->Release();
}

void TalvoReleaseObjectIfAny(void* object)
{
    if (object != nullptr)
        TalvoReleaseObject(object);
}

const char* TalvoBundlePath()
{
    return CachePath(
        gBundle, []() { return uikit::Bundle::Main().BundlePath(); });
}

const char* TalvoDocumentsPath()
{
    return CachePath(
        gDocuments, []() { return UserDirectory(9); });
}

const char* TalvoLibraryPath()
{
    return CachePath(
        gLibrary, []() { return UserDirectory(5); });
}

const char* TalvoCachesPath()
{
    return CachePath(
        gCaches, []() { return UserDirectory(13); });
}

const char** TalvoFontFallbackList()
{
    return kFontFallbacks;
}

int32_t TalvoCaptureAuthorization(int32_t kind)
{
    const char* mediaType = nullptr;
    if (kind == 1)
        mediaType = avfoundation::kMediaTypeVideo;
    else if (kind == 2)
        mediaType = avfoundation::kMediaTypeAudio;
    else
        return 2;
    const int64_t status = avfoundation::HasAuthorizationQuery()
                               ? avfoundation::CaptureDevice::AuthorizationStatusForMediaType(mediaType)
                               : avfoundation::kAuthorizationStatusAuthorized;
    if (status == avfoundation::kAuthorizationStatusNotDetermined)
        return 0;
    return status == avfoundation::kAuthorizationStatusAuthorized ? 1 : 2;
}
