#pragma once

#include "Runtime/Core/Strings/EngineString.h"

// The process-wide text of the copy buffer (empty at start, freed at shutdown).
EngineString GetSystemCopyBuffer();
void SetSystemCopyBuffer(const char* text);
