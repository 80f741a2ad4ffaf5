#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"

class AdvertisingIdService;

// The platform layer's small device services for the engine, the managed API and the
// hardware report. The shell's own facts arrive through ShellCallbacks (ShellCallbacks.h);
// without a shell they answer empty texts and zeros. Main thread only.

// Opens a URL (UTF-8) with the system; nothing is answered. Without a shell nothing opens.
void OpenURL(const char* url);

// "<system name> <system version>" as the shell reports them.
EngineString GetOperatingSystem();
// The local processor architecture's name, or "UNKNOWN" when none is known.
EngineString GetProcessorType();
// The hardware report's "cpufreq": not known on this platform.
int32_t GetProcessorFrequencyMHz();

// The fetcher of the engine's advertising-identifier service: the shell's identifier text
// (empty without advertising services) and its tracking flag; always available at once.
bool GetAdvertisingIdentifier(AdvertisingIdService& service);

// The 16-byte MD5 digest of a byte range; false only when the digest could not be made.
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16]);

// Device facts forwarded from the shell unchanged (0 or "" without one).
int32_t GetDeviceProcessorCount();
const char* GetDeviceModel();
const char* GetDeviceUniqueIdentifier();
const char* GetDeviceSystemName();
const char* GetDeviceSystemVersion();
// The shell's documents folder, as the engine's files read it (Runtime/Files/ShellPaths.h).
EngineString GetDocumentsPath();

// Displays. Only display 0 has its cameras rendered.
bool IsMainDisplay(int32_t displayIndex);
struct DisplayInfo
{
    int32_t renderingWidth = 0;
    int32_t renderingHeight = 0;
};
constexpr int32_t kMaxDisplays = 8;
// For an index 0..7 with a screen: the shell's rendering size for that screen, kept in the
// display's record. Null for other indices, for a missing screen and without the shell's
// display manager.
const DisplayInfo* GetDisplayInfo(int32_t displayIndex);
