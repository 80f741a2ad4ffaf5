#pragma once

#include <cstdarg>

#include "Runtime/Core/Strings/EngineString.h"

// printf-style formatting into an engine string.
EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString VFormatString(const char* format, va_list args);
