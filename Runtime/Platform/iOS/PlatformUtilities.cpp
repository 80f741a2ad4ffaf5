/*
 * Converts strings between Foundation and the engine, builds request headers, applies backup
 * flags, and reports network reachability, fallback fonts and physical memory. The backup and
 * reachability decisions sit in functions of plain values, which ApplyBackupFileFlags and
 * GetInternetReachability combine with the system calls. The font query and the memory figure are
 * shared state, held in atomics so that threads can read and set them without a lock.
 */
#include "Runtime/Platform/iOS/PlatformUtilities.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Platform/Sysctl/Sysctl.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/ShellPaths.h"

EngineString NSStringToEngineString(const foundation::StringRef& string)
{
    if (string == nullptr)
        return EngineString();
    // The length is passed along, so the copy does not stop at a NUL inside the text.
    return EngineString(string->UTF8(), string->UTF8Length());
}

EngineString NSStringToEngineString(const foundation::String& string)
{
    return EngineString(string.UTF8(), string.UTF8Length());
}

foundation::StringRef EngineStringToNSString(const char* text)
{
    foundation::StringRef made = foundation::String::FromUTF8(text);
    // A failed conversion becomes the empty string, so callers need no null test but can't tell
    // failure from empty text.
    return made != nullptr ? made : foundation::String::Empty();
}

foundation::StringRef EngineStringToNSString(const EngineString& text)
{
    // The platform string is made from the C text, so it ends at the first NUL.
    return EngineStringToNSString(text.c_str());
}

std::unique_ptr<foundation::MutableDictionary> CreateHeaderDictionary(size_t capacity)
{
    return std::make_unique<foundation::MutableDictionary>(capacity);
}

namespace
{
// A line break inside a name or value would end the header line early and turn the rest into
// another one.
bool HasLineBreakOrNul(const EngineString& text)
{
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    return false;
}
} // namespace

// False leaves the dictionary untouched, because the checks and both conversions come before
// SetObject. An empty value is accepted, an empty name is not.
bool AddHeader(foundation::MutableDictionary& headers, const EngineString& name, const EngineString& value)
{
    if (name.empty() || HasLineBreakOrNul(name) || HasLineBreakOrNul(value))
        return false;
    // HTTP ends the name at the colon, so these characters are refused in names only; a value such
    // as "text/html; charset=utf-8" may hold them.
    for (char c : name)
        if (c == ':' || c == ' ' || c == '\t')
            return false;
    foundation::StringRef key = foundation::String::FromUTF8(name.c_str(), name.size());
    foundation::StringRef object = foundation::String::FromUTF8(value.c_str(), value.size());
    if (key == nullptr || object == nullptr)
        return false;
    headers.SetObject(object, key);
    return true;
}

// The mask tells which flags are being changed, and flags holds their new values. A mask without a
// backup bit leaves the file alone, whatever flags says.
BackupFlagAction BackupFlagActionFor(int32_t mask, int32_t flags)
{
    const int32_t backupBits = kFileFlagExcludeFromBackup | kFileFlagDoNotBackUp;
    if ((mask & backupBits) == 0)
        return kBackupFlagLeave;
    // Clearing only kFileFlagExcludeFromBackup does not bring a file back into backups. That takes
    // kFileFlagDoNotBackUp in the mask with both bits clear in flags, which gives
    // kBackupFlagInclude below.
    if ((mask & kFileFlagDoNotBackUp) == 0 && (flags & backupBits) == 0)
        return kBackupFlagLeave;
    return (flags & backupBits) != 0 ? kBackupFlagExclude : kBackupFlagInclude;
}

bool ApplyBackupFileFlags(const char* path, int32_t mask, int32_t flags)
{
    const BackupFlagAction action = BackupFlagActionFor(mask, flags);
    // Nothing to change counts as success and is settled before the path is looked at, so a null
    // path fails only when there is work to do.
    if (action == kBackupFlagLeave)
        return true;
    if (path == nullptr)
        return false;
    return SetFileExcludedFromBackup(path, action == kBackupFlagExclude);
}

NetworkReachability InternetReachabilityFromFlags(bool haveFlags, uint32_t flags)
{
    using namespace systemconfiguration;
    if (!haveFlags || (flags & kReachabilityReachable) == 0)
        return kNotReachable;
    // A connection that must first be set up counts as unreachable, except over the carrier
    // network, where it still counts as reachable.
    if ((flags & kReachabilityConnectionRequired) != 0 && (flags & kReachabilityIsWWAN) == 0)
        return kNotReachable;
    if ((flags & kReachabilityIsWWAN) != 0)
        return kReachableViaCarrierDataNetwork;
    return kReachableViaLocalAreaNetwork;
}

NetworkReachability GetInternetReachability()
{
    // The zero address stands for "the internet in general".
    sockaddr_in zero;
    std::memset(&zero, 0, sizeof(zero));
    zero.sin_family = AF_INET;
    std::unique_ptr<systemconfiguration::Reachability> reachability =
        systemconfiguration::Reachability::CreateWithAddress(reinterpret_cast<const sockaddr*>(&zero), sizeof(zero));
    uint32_t flags = 0;
    // Failing to create the object or to read its flags both end as kNotReachable.
    const bool haveFlags = reachability != nullptr && reachability->GetFlags(&flags);
    return InternetReachabilityFromFlags(haveFlags, flags);
}

namespace
{
// Holds just the terminating null, so callers can walk the list without testing the pointer.
const char* const kNoFallbackFonts[] = {nullptr};
std::atomic<FontFallbackListQuery> gFontFallbackQuery{nullptr};
} // namespace

void SetFontFallbackListQuery(FontFallbackListQuery query)
{
    gFontFallbackQuery.store(query);
}

const char* const* GetFontFallbackList()
{
    // Loaded once, so the null test and the call use the same function even if another thread sets
    // a new one in between.
    FontFallbackListQuery query = gFontFallbackQuery.load();
    const char* const* list = query != nullptr ? query() : nullptr;
    return list != nullptr ? list : kNoFallbackFonts;
}

namespace
{
// 0 means not read yet. A failed read stores 0 as well, so the next call tries again.
std::atomic<int32_t> gPhysicalMemoryMB{0};

int32_t MegabytesOf(uint64_t bytes)
{
    // The shift divides by 1048576 and drops the remainder: 3221225472 bytes give 3072.
    const uint64_t megabytes = bytes >> 20;
    return megabytes > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(megabytes);
}

int32_t ReadPhysicalMemoryMB()
{
    uint64_t bytes = 0;
    size_t size = sizeof(bytes);
    // The size goes in as the room available and comes back as the bytes written. A shorter answer
    // would fill only part of the number, so it is refused and the page statistics are used
    // instead.
    if (sysctl::GetValueByName("hw.memsize", &bytes, &size) == 0 && size == sizeof(bytes))
        return MegabytesOf(bytes);
    sysctl::HostMemoryStatistics host;
    if (!sysctl::GetHostMemoryStatistics(host))
        return 0;
    uint64_t pages = 0;
    uint64_t total = 0;
    // The builtins return true on overflow, and the chain stops at the first one. With 65536 pages
    // in all and a page size of 16384, total is 1073741824 bytes, or 1024 megabytes.
    if (__builtin_add_overflow(host.freePages, host.activePages, &pages) ||
        __builtin_add_overflow(pages, host.inactivePages, &pages) ||
        __builtin_add_overflow(pages, host.wiredPages, &pages) || __builtin_mul_overflow(pages, host.pageSize, &total))
        return 0; // statistics that cannot be real
    return MegabytesOf(total);
}
} // namespace

int32_t GetPhysicalMemoryMB()
{
    // Two threads that both see 0 each do the reading and store their result, which costs time but
    // needs no lock.
    int32_t megabytes = gPhysicalMemoryMB.load();
    if (megabytes == 0)
    {
        megabytes = ReadPhysicalMemoryMB();
        gPhysicalMemoryMB.store(megabytes);
    }
    return megabytes;
}

void ResetPhysicalMemoryForTesting()
{
    gPhysicalMemoryMB.store(0);
}
