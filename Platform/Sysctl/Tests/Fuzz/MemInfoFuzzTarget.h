#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the host memory statistics reader (see cmake/TalvoFuzz.cmake).
//
// Input: the first byte chooses the page size (4096 << (byte % 5)), the rest is the text
// of /proc/meminfo.
void MemInfoFuzzInitialize();
int MemInfoFuzzOneInput(const uint8_t* data, size_t size);
