#pragma once

// The children of the death tests report on standard error, which the tests match whole;
// the engine's own console lines, its errors and warnings among them, go to standard output
// there (where the player sends only its informational lines), so they never mix with the
// report.
#include <cstdarg>
#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"

namespace child_console
{
inline int ToStandardOutput(int, const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
    return 0;
}

// Call in the child before the engine starts.
inline void KeepEngineConsoleOnStandardOutput()
{
    SetConsoleCallback(&ToStandardOutput);
}
} // namespace child_console
