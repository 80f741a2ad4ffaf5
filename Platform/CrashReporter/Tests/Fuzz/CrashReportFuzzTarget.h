#pragma once

#include <cstddef>
#include <cstdint>

// A stored crash report as the next start reads it (a file of the user's folder, which a
// crash of any program may have left half-written): within the limits, formatted as text,
// and written again it reads back the same.
void CrashReportFuzzInitialize();
int CrashReportFuzzOneInput(const uint8_t* data, size_t size);
