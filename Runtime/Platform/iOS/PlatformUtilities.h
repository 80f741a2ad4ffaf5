#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Foundation/FoundationString.h"
#include "Runtime/Core/Strings/EngineString.h"

// Small services of the platform layer: conversions between engine strings and platform
// strings, the header dictionary of web requests, the backup file flag, internet
// reachability and the font fallback list. The semaphore the engine's threads use on this
// platform is Core's Semaphore (Runtime/Core/Threads/Semaphore.h).

// The UTF-8 text of a platform string; an absent string gives the empty string.
EngineString NSStringToEngineString(const foundation::StringRef& string);
// The form for strings that are always present.
EngineString NSStringToEngineString(const foundation::String& string);

// A platform string made from UTF-8 text; an absent text, or one that is not well-formed
// UTF-8, gives the empty platform string (never an absent one).
foundation::StringRef EngineStringToNSString(const char* text);
foundation::StringRef EngineStringToNSString(const EngineString& text);

// The header dictionary of one web request.
std::unique_ptr<foundation::MutableDictionary> CreateHeaderDictionary(size_t capacity);
// Stores value under name. A header that could break the request apart (a line break or NUL
// in either text, an empty name, or a name with ':' or white space) is refused: false.
bool AddHeader(foundation::MutableDictionary& headers, const EngineString& name, const EngineString& value);

// What SetFileFlags does with the backup-exclusion mark for a mask and flag values.
enum BackupFlagAction : int32_t
{
    kBackupFlagLeave = 0,
    kBackupFlagExclude = 1,
    kBackupFlagInclude = 2,
};
BackupFlagAction BackupFlagActionFor(int32_t mask, int32_t flags);

// The body of the device's local file-system flag operation: bits 1 and 8
// (kFileFlagExcludeFromBackup, kFileFlagDoNotBackUp) mark the file as excluded from backups
// or remove the mark. True when nothing had to be done or the change succeeded. (The path
// form through the virtual file system is SetFileFlags in Runtime/Files/FileUtilities.h,
// whose local handler applies the same rule.)
bool ApplyBackupFileFlags(const char* path, int32_t mask, int32_t flags);

// Values of Application.internetReachability.
enum NetworkReachability : int32_t
{
    kNotReachable = 0,
    kReachableViaCarrierDataNetwork = 1,
    kReachableViaLocalAreaNetwork = 2,
};

// From the reachability flags of the zero address; haveFlags false when none could be read.
NetworkReachability InternetReachabilityFromFlags(bool haveFlags, uint32_t flags);
NetworkReachability GetInternetReachability();

// The device's physical memory in MB: the system's physical-memory value, or when that
// cannot be read the host's free, active, inactive and wired pages; 0 when neither can be
// read. A known value is kept for later calls; 0 is not, so the next call asks again.
int32_t GetPhysicalMemoryMB();
void ResetPhysicalMemoryForTesting();

// The shell's null-terminated list of fallback font family names, for the font module.
typedef const char* const* (*FontFallbackListQuery)();
// Installed by the shell; without it the list is empty (just the terminating null).
void SetFontFallbackListQuery(FontFallbackListQuery query);
const char* const* GetFontFallbackList();
