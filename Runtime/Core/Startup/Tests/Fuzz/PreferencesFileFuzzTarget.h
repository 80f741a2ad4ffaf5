#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the preferences file as the store opens it at start (see
// cmake/TalvoFuzz.cmake): the file and its backup, each a file of the input's bytes, a
// FIFO, a folder or nothing, in a folder of the process's own. The input's first byte
// chooses what stands at each name, the next two the length of the file's bytes; the
// backup takes the rest.
// The store must load exactly the entries a reader of both files would keep (the file's
// when it reads whole, else the backup's with the file's whole entries over them), keep
// every byte of both files somewhere on disk, never wait on a FIFO, and read back after a
// save what it held before it; anything else stops the process.
void PreferencesFileFuzzInitialize();
int PreferencesFileFuzzOneInput(const uint8_t* data, size_t size);

// The input's first byte: what stands at the file's name (bits 0-1) and the backup's
// (bits 2-3).
enum PreferencesFuzzShape : uint8_t
{
    kPreferencesFuzzFile = 0,
    kPreferencesFuzzMissing = 1,
    kPreferencesFuzzFifo = 2,
    kPreferencesFuzzFolder = 3,
};
