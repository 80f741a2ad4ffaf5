#pragma once

#include <cstdint>
#include <string>

// The crash reporter's signal handlers: a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP) writes a report of the stored form ParseCrashReport reads (CrashReporter.h) into
// the report folder, the crashing thread's stack symbolised as far as the program allows
// (the executable's own symbol table, then the dynamic symbols of its libraries; the
// formatter demangles the names), says in one line on standard error where the report
// is, then lets the crash go on as it would have without the handlers (an earlier
// handler, such as a sanitizer's, runs next; else the signal's default action).
//
// The handler allocates nothing and calls only what a signal handler may call, with two
// exceptions that need the loader (the libraries' symbols and the list of images); an
// alarm ends the process should those hang. Reports are written under a temporary name
// and renamed when whole, so a reader never meets half a report.
namespace crashreporter
{
struct CrashProcessInfo
{
    std::string process;    // the program's name, "talvo-player"
    std::string identifier; // the game's bundle identifier (may come later, SetCrashProcessIdentity)
    std::string version;    // the game's version
    std::string model;      // the machine's model
    std::string os;         // the system's name and version
};

// Installs the handlers (once; false with the reason when the system refuses) and an
// alternate signal stack for the calling thread, so that a stack overflow there is still
// reported. Reports go to folder (made with its parents when missing at the crash).
bool InstallCrashHandlers(const CrashProcessInfo& info, const std::string& folder, std::string* error = nullptr);
// Puts the handlers that were there before back.
void RemoveCrashHandlers();
bool CrashHandlersInstalled();

// Where the next report goes, and the identity it names: the game's folders and settings
// are known only once its data is read. Safe while the handlers are installed.
void SetCrashReportFolder(const std::string& folder);
void SetCrashProcessIdentity(const std::string& identifier, const std::string& version);

// The name of a report written at that time by that process: "crash-YYYYMMDD-HHMMSS-PID"
// (UTC), so that names sort by time.
std::string CrashReportFileName(int64_t seconds, uint32_t pid);
} // namespace crashreporter
