#pragma once

#include <cstdarg>

#include "Runtime/Core/Logging/LogAssert.h"

// Bad inputs make the readers log, thousands of times a second: keep the console for
// the sanitizers' and the fuzzer's own reports.
inline void SilenceEngineLogForFuzzing()
{
    SetConsoleCallback([](int, const char*, va_list) { return 0; });
}
