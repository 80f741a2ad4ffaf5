#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz entries the replay program can run, by name. The build writes the table
// (talvo_fuzz_replay_program in cmake/TalvoFuzz.cmake) from every talvo_fuzz_target.
struct FuzzReplayEntry
{
    const char* name;
    // Makes what the reader needs, once per process; it is never torn down.
    void (*initialize)();
    // Feeds one input to the reader; it must not crash, hang, leak or over-allocate.
    int (*oneInput)(const uint8_t* data, size_t size);
};

extern const FuzzReplayEntry kFuzzReplayEntries[];
extern const size_t kFuzzReplayEntryCount;
