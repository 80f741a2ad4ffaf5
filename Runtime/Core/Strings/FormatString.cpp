/*
 * Turns printf-style arguments into an EngineString; the variadic form only wraps its arguments in
 * a va_list and passes them to the other one.
 */
#include "Runtime/Core/Strings/FormatString.h"

#include <cstdio>

EngineString VFormatString(const char* format, va_list args)
{
    // Most texts fit a stack buffer; longer ones are formatted a second time.
    char buffer[512];
    va_list copy;
    // The first pass uses up its va_list, so it gets a copy and args stays fresh for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (n < 0)
        return EngineString();
    if (static_cast<size_t>(n) < sizeof(buffer))
        return EngineString(buffer, static_cast<size_t>(n));
    EngineString result;
    result.resize(static_cast<size_t>(n));
    std::vsnprintf(result.data(), static_cast<size_t>(n) + 1, format, args);
    return result;
}

EngineString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineString result = VFormatString(format, args);
    va_end(args);
    return result;
}
