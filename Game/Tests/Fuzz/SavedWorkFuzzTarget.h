#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the saved work as the game reads it back from disk (see
// cmake/TalvoFuzz.cmake): the bytes go through the game's own serializer (which makes
// only the saved work's classes), then every record is checked the way loading checks
// it. The input is the file's content, nothing else.
// Only a SerializationException (or a root of another type) may come out; a crash, any
// other exception, or a record passed as usable whose lists do not hold up stops the
// process.
void SavedWorkFuzzInitialize();
int SavedWorkFuzzOneInput(const uint8_t* data, size_t size);

// The colour-table size the entry checks levels against.
constexpr int32_t kSavedWorkFuzzColours = 6;
