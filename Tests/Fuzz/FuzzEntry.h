#pragma once

#include <cstddef>
#include <cstdint>

// The two functions every fuzz program calls; the build makes them forward to one
// reader's entry (talvo_fuzz_target in cmake/TalvoFuzz.cmake).

// Makes what the reader needs, once per process; it is never torn down.
void TalvoFuzzInitialize();
// Feeds one input to the reader. Bad data is the normal case: the entry never fails,
// it only must not crash, hang, leak or allocate beyond what the input can hold.
int TalvoFuzzOneInput(const uint8_t* data, size_t size);
