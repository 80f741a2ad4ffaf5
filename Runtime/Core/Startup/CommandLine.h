#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// The process command line as the platform passed it. Switches are "-" and a name,
// matched without regard to ASCII letter case.
void ParseCommandLine(int argc, const char* const* argv);
bool HasCommandLineArgument(const char* name);
// The arguments after the switch up to the next one starting with '-'.
dynamic_array<EngineString> GetValuesForArgument(const char* name);
EngineString GetFirstValueForArgument(const char* name);
bool IsInteractive();
bool IsBatchMode();
bool IsRunningNativeTests();
int GetCommandLineArgc();
const char* const* GetCommandLineArgv();
