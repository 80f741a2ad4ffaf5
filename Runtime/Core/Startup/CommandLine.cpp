/*
 * Keeps a pointer to the process arguments and answers switch queries by scanning them.
 * ParseCommandLine has to run first: until then the count is 0 and lookups find nothing. It also
 * caches three switches as flags and applies the stack trace mode.
 */
#include "Runtime/Core/Startup/CommandLine.h"

#include <cstring>
#include <strings.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
int s_Argc = 0;
// Borrowed, not copied: the caller's array has to outlive the queries.
const char* const* s_Argv = nullptr;
bool s_BatchMode = false;
bool s_Automated = false;
bool s_RunNativeTests = false;

bool IsSwitch(const char* argument, const char* name)
{
    // One dash is skipped: "-batchmode" matches "batchmode", "--batchmode" does not.
    return argument != nullptr && argument[0] == '-' && strcasecmp(argument + 1, name) == 0;
}

int FindSwitch(const char* name)
{
    for (int i = 0; i < s_Argc; ++i)
    {
        if (IsSwitch(s_Argv[i], name))
            return i;
    }
    return -1;
}
}

void ParseCommandLine(int argc, const char* const* argv)
{
    // A null array counts as zero arguments, so the scans do not touch it. Both fields are set
    // before the lookups below, which read them.
    s_Argc = argv != nullptr ? argc : 0;
    s_Argv = argv;
    s_BatchMode = HasCommandLineArgument("batchmode");
    s_Automated = HasCommandLineArgument("automated");
    s_RunNativeTests = HasCommandLineArgument("runNativeTests");
    if (HasCommandLineArgument("stackTraceLogType"))
    {
        EngineString value = GetFirstValueForArgument("stackTraceLogType");
        if (value == "None")
            SetStackTraceMode(kStackTraceNone);
        else if (value == "ScriptOnly")
            SetStackTraceMode(kStackTraceScriptOnly);
        else if (value == "Full")
            SetStackTraceMode(kStackTraceFull);
    }
}

bool HasCommandLineArgument(const char* name)
{
    return FindSwitch(name) >= 0;
}

dynamic_array<EngineString> GetValuesForArgument(const char* name)
{
    dynamic_array<EngineString> values(kMemUtility);
    // With a repeated switch the first occurrence counts.
    int index = FindSwitch(name);
    if (index < 0)
        return values;
    for (int i = index + 1; i < s_Argc; ++i)
    {
        const char* argument = s_Argv[i];
        // A dash ends the list, so a negative number such as -5 cannot be a value.
        if (argument == nullptr || argument[0] == '-')
            break;
        values.emplace_back(argument);
    }
    return values;
}

EngineString GetFirstValueForArgument(const char* name)
{
    dynamic_array<EngineString> values = GetValuesForArgument(name);
    return values.empty() ? EngineString() : values[0];
}

bool IsInteractive()
{
    return !s_BatchMode && !s_Automated;
}

bool IsBatchMode()
{
    return s_BatchMode;
}

bool IsRunningNativeTests()
{
    return s_RunNativeTests;
}

int GetCommandLineArgc()
{
    return s_Argc;
}

const char* const* GetCommandLineArgv()
{
    return s_Argv;
}
