/*
 * Answers small questions from the engine and plug-ins through plain functions. The folder
 * functions share one scheme: each passes its own slot and a compute function to CachePath, which
 * reads a finished record without locking and takes the mutex only to fill or refresh it. Returned
 * path pointers stay valid because records are not freed.
 */
#include "Classes/Talvo/ShellFunctions.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AVFoundation/CaptureDevice.h"
#include "Platform/Foundation/UserFolders.h"
#include "Platform/UIKit/Bundle.h"

namespace
{
// A path kept for the process: written once, then only read. The user's folders are named
// after the game, known once its settings are read: a folder computed before then is
// computed again after (an earlier copy stays, for whoever holds it; the same folder keeps
// its pointer).
struct PathRecord
{
    // Atomic because the lock-free read in CachePath can run while another thread updates it under
    // the mutex.
    std::atomic<uint64_t> generation;
    const std::string path;
};

struct CachedPath
{
    std::atomic<PathRecord*> record{nullptr};
    bool followsGameName = false;
};

std::mutex gPathMutex;

const char* CachePath(CachedPath& slot, std::string (*compute)())
{
    // Read before compute runs: if the name changes meanwhile, the record carries the older
    // generation and the next call computes again.
    const uint64_t generation = slot.followsGameName ? foundation::UserFolderNameGeneration() : 0;
    if (PathRecord* known = slot.record.load(std::memory_order_acquire);
        known != nullptr && known->generation.load(std::memory_order_acquire) == generation)
        return known->path.c_str();
    std::lock_guard<std::mutex> lock(gPathMutex);
    // Another thread may have filled the slot while this one waited; relaxed loads are enough,
    // since writers hold the same mutex.
    PathRecord* known = slot.record.load(std::memory_order_relaxed);
    if (known != nullptr && known->generation.load(std::memory_order_relaxed) == generation)
        return known->path.c_str();
    std::string path = compute();
    if (path.empty())
        return nullptr; // asked again next time
    if (known != nullptr && known->path == path)
    {
        // With a record of generation 0 and a current generation of 1, an unchanged folder only
        // gets its number set to 1, so pointers handed out before remain the current ones.
        known->generation.store(generation, std::memory_order_release);
        return known->path.c_str();
    }
    PathRecord* record = new PathRecord{{generation}, std::move(path)}; // kept for the process
    slot.record.store(record, std::memory_order_release);
    return record->path.c_str();
}

// An empty result makes CachePath answer null and store nothing.
std::string UserDirectory(int64_t directory)
{
    const std::vector<std::string> paths = uikit::SearchPathForDirectoriesInDomains(directory);
    return paths.empty() ? std::string() : paths.front();
}

CachedPath gBundle;
CachedPath gDocuments{{nullptr}, true};
CachedPath gLibrary{{nullptr}, true};
CachedPath gCaches{{nullptr}, true};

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

// The pointer must have been made from a uikit::Object pointer and must not be null: the cast from
// void neither checks nor adjusts it.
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
    // Where the platform has no such query, a known kind counts as authorised, giving 1.
    const int64_t status = avfoundation::HasAuthorizationQuery()
                               ? avfoundation::CaptureDevice::AuthorizationStatusForMediaType(mediaType)
                               : avfoundation::kAuthorizationStatusAuthorized;
    if (status == avfoundation::kAuthorizationStatusNotDetermined)
        return 0;
    return status == avfoundation::kAuthorizationStatusAuthorized ? 1 : 2;
}
