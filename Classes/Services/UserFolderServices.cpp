#include "Classes/Services/UserFolderServices.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/PlayerShellRequests.h"
#include "Classes/Services/NativeUtilityServices.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Platform/CrashReporter/CrashSignals.h"
#include "Platform/Foundation/UserFolders.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Platform/iOS/CrashReports.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Beside the report folder, not in it (scripts list every file there as a report): the name
// of the last report a start has told of.
constexpr const char kSeenReportFileName[] = "CrashReports.seen";
constexpr const char kReportNamePrefix[] = "crash-";

std::string SystemText()
{
    struct utsname system;
    if (uname(&system) != 0)
        return "Linux";
    return std::string(system.sysname) + " " + system.release + " (" + system.machine + ")";
}

// The line of the formatted report that begins with the label, without it.
std::string ReportField(const std::string& text, const char* label)
{
    std::istringstream lines(text);
    std::string line;
    const std::string prefix = label;
    while (std::getline(lines, line))
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        size_t start = prefix.size();
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return std::string();
}

// A start after a crash says so once: the newest report of this game, read and formatted as
// the engine reads reports for scripts, is named with what happened and when.
void TellOfTheLastCrash()
{
    const dynamic_array<EngineString> reports = GetCrashReports();
    const EngineString* newest = nullptr;
    for (const EngineString& name : reports) // sorted by name, so by time
        if (name.compare(0, sizeof(kReportNamePrefix) - 1, kReportNamePrefix) == 0)
            newest = &name;
    if (newest == nullptr)
        return;
    const std::string folder = GetCrashReportFolder().c_str();
    const std::string seenPath = std::string(GetCachesDirectoryPath().c_str()) + "/" + kSeenReportFileName;
    std::string seen;
    {
        std::ifstream in(seenPath);
        std::getline(in, seen);
    }
    if (seen == newest->c_str())
        return;
    std::ofstream(seenPath, std::ios::trunc) << newest->c_str() << "\n";
    double time = 0.0;
    EngineString text;
    if (!GetCrashReportData(newest->c_str(), time, text)) // says itself that it cannot
        return;
    const std::string formatted = text.c_str();
    const std::string exception = ReportField(formatted, "Exception Type:");
    const std::string codes = ReportField(formatted, "Exception Codes:");
    char when[64] = "an unknown time";
    const time_t seconds = static_cast<time_t>(time);
    struct tm utc;
    if (std::isfinite(time) && time > 0 && gmtime_r(&seconds, &utc) != nullptr)
        std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S UTC", &utc);
    if (ConsoleTypeShown(kConsoleLog))
        std::printf("talvo-player: the run of %s crashed (%s%s%s); its report: '%s/%s'\n", when,
                    exception.empty() ? "a signal" : exception.c_str(), codes.empty() ? "" : ", ", codes.c_str(),
                    folder.c_str(), newest->c_str());
}

void NameUserFolders()
{
    const PlayerSettings* settings = FindPlayerSettings();
    if (settings != nullptr)
        foundation::SetUserFolderName(settings->companyName.c_str(), settings->productName.c_str());
    else
        foundation::SetUserFolderName("", "");
    // The files the game kept in the engine's folders before are found in its own.
    for (const std::string& problem : foundation::MoveEngineFolderFiles())
        ErrorString(("The game's earlier files stay where they were: " + problem).c_str());
    ConfigureNativeUtilityFolders(PlayerOwnsProcess());
    if (!crashreporter::CrashHandlersInstalled())
        return;
    crashreporter::SetCrashReportFolder(GetCrashReportFolder().c_str());
    if (settings != nullptr)
        crashreporter::SetCrashProcessIdentity(settings->bundleIdentifier.c_str(), settings->bundleVersion.c_str());
    TellOfTheLastCrash();
}

void InstallCrashReporting()
{
    crashreporter::CrashProcessInfo info;
    info.process = "talvo-player";
    const char* model = QueryMachineModel();
    info.model = model != nullptr ? model : "";
    info.os = SystemText();
    // Until the game's settings name its folders, a crash is reported into the engine's.
    const std::string caches = foundation::GameUserFolder(foundation::UserBaseFolder::kCache);
    std::string error;
    if (!crashreporter::InstallCrashHandlers(info, caches.empty() ? std::string() : caches + "/CrashReports", &error))
        ErrorString(("Crash reports are off: " + error).c_str());
}
} // namespace

void InstallUserFolderServices()
{
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.nameUserFolders = &NameUserFolders;
    SetEngineStartupHooks(startup);
    if (PlayerOwnsProcess())
        InstallCrashReporting();
}

void RemoveUserFolderServices()
{
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.nameUserFolders = nullptr;
    SetEngineStartupHooks(startup);
    crashreporter::RemoveCrashHandlers();
}
