#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one input to the archive header and directory readers and reads what they accept.
// Needs the root file system with memory files. Always returns 0 (libFuzzer convention).
int ArchiveFuzzOneInput(const uint8_t* data, size_t size);
