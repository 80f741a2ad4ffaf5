#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// Crash reports kept as files in the folder "CrashReports" of the caches directory, for the
// managed CrashReport class. What writes them there is the crash reporter's business.

// <caches>/CrashReports; not created here.
EngineString GetCrashReportFolder();

// The file names in the report folder, sorted by name; empty when the folder is missing.
dynamic_array<EngineString> GetCrashReports();

// Parses the report named name and formats it as crash-log text; time is its time stamp in
// whole seconds since 1970 (0 when it has none). When the report cannot be read or parsed,
// logs "CrashReporter: failed to init crash report\n", leaves both outputs unchanged and
// returns false. A name that is not a plain file name in the folder counts as unreadable.
bool GetCrashReportData(const char* name, double& time, EngineString& text);

// Deletes the report named name; true when a file was removed. Names that are not plain
// file names are refused (false).
bool RemoveCrashReport(const char* name);

// The running executable's identity as 32 lower-case hexadecimal digits; empty when it has
// none.
EngineString GetExecutableBuildIdentifier();

// The formatted text as handed to scripts: when its images section names executableId as
// the first image's identifier (case ignored), every line is ended by a line feed;
// otherwise the text is returned unchanged.
EngineString FinishCrashReportText(const char* text, const char* executableId);
