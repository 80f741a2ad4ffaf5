#pragma once

#include <cstdint>
#include <string_view>

#include "Runtime/Core/Strings/EngineString.h"

// The hardware report: once per installation the player tells the engine maker's
// statistics service what it runs on, and after a long pause a shorter update report
// follows on resume. Both are form-encoded HTTP POSTs sent through the engine's web
// requests and never read back.

// iOS's platform code: the reports' "platform" field and Application.platform.
int32_t GetPlatformCode();

// The engine version the reports carry.
extern const char* const kHardwareReportEngineVersion;
// The statistics service and the reports' paths on it.
extern const char* const kHardwareReportURL;
extern const char* const kHardwareUpdateReportURL;

// Everything the hardware report says, gathered when it is sent.
struct HardwareReportValues
{
    EngineString operatingSystem; // "<system name> <system version>"
    EngineString processorType;   // or "UNKNOWN"
    EngineString rendererName;
    EngineString vendorName;
    EngineString versionText; // as the graphics driver reports it; cleaned before use
    EngineString driverText;
    int32_t shaderLevel = 0;
    bool hasGraphicsDevice = false;
    int32_t rendererKind = 0;
    uint32_t textureFormats = 0;
    uint32_t renderTextureFormats = 0;
    uint32_t deviceFlags = 0;
    int32_t processorCount = 0;
    int32_t physicalMemoryMB = 0;
    float videoMemoryMB = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    bool hasScreenManager = false;
    float screenDpi = 0;
    uint32_t flags = 0; // low bits; bits 30 and 31 are always added
    EngineString bundleIdentifier;
    EngineString deviceIdentifier;
    EngineString machineModel;
    EngineString buildVersion; // the build settings' "m_Version"
    EngineString cloudProjectId;
};

// Fills what the system itself tells: operating system ("<name> <version>" as the shell
// reports them), processor architecture (or "UNKNOWN"), processor count, physical memory in
// megabytes and the device model. The rest (graphics, screen, settings, identifiers) comes from their owners.
void FillHardwareReportSystemValues(HardwareReportValues& values);

// Form encoding: space becomes '+', control bytes, bytes above 0x7E and
// @&;:<>=?"'/\!#%+ become "%" and two lower-case hexadecimal digits.
EngineString FormEncode(std::string_view value);
// The graphics version with the driver text taken out when it appears at position 2 or
// later, together with the character before it.
EngineString CleanGraphicsVersion(std::string_view version, std::string_view driver);
// 32 lower-case hexadecimal digits: MD5 of salt, device identifier, operating system,
// processor, renderer, vendor and cleaned version.
EngineString ComputeHardwareReportHash(const HardwareReportValues& values);
EngineString BuildHardwareReportBody(const HardwareReportValues& values);
EngineString BuildUpdateReportBody(std::string_view cloudProjectId, std::string_view languageCode,
                                   std::string_view operatingSystem, std::string_view bundleIdentifier,
                                   std::string_view deviceIdentifier);

// What the reporter needs of the rest of the engine. The player's start-up fills these in
// (command line, player settings, preferences, web requests, the engine event list that
// carries pause changes); tests script them. A missing hook counts as "no"/nothing.
struct HardwareReporterHooks
{
    bool (*isBatchOrAutomatedMode)() = nullptr;
    bool (*getSubmitAnalytics)() = nullptr;
    // The preference "StatsDone": read true only for "yes"; stored as "yes".
    EngineString (*getStatsDonePreference)() = nullptr;
    void (*setStatsDonePreference)(const char* value) = nullptr;
    void (*gatherValues)(HardwareReportValues& values) = nullptr;
    // The update report's inputs: project id, operating system, bundle and device ids.
    void (*gatherUpdateValues)(EngineString& cloudProjectId, EngineString& operatingSystem,
                               EngineString& bundleIdentifier, EngineString& deviceIdentifier) = nullptr;
    // Starts a POST with the one header and returns the request, or null.
    void* (*sendRequest)(const char* url, const EngineString& body, const char* headerName,
                         const char* headerValue) = nullptr;
    void (*releaseRequest)(void* request) = nullptr;
    // Seconds since the epoch.
    int64_t (*now)() = nullptr;
    bool (*registerPauseListener)(void (*listener)(bool paused)) = nullptr;
    void (*unregisterPauseListener)(void (*listener)(bool paused)) = nullptr;
};

class HardwareInfoReporter
{
public:
    static void SetHooks(const HardwareReporterHooks& hooks);
    static const HardwareReporterHooks& GetHooks();

    // Graphics start-up: registers the pause listener on the first call; sends the hardware
    // report unless running in batch or automated mode, analytics are off, or it was sent.
    static void Start();
    // Pause listener: on a resume at least 1800 seconds after the previous pause change,
    // sends the update report.
    static void OnPauseChanged(bool paused);
    // Releases both requests and removes the pause listener.
    static void Shutdown();

    // Tests: the moment before which no update report goes out.
    static int64_t GetNextUpdateTime();
    static void ResetForTests();
};
