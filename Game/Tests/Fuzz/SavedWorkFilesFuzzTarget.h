#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the saved work's files as a start chooses between them (see
// cmake/TalvoFuzz.cmake): the save and its backup, each a file of the input's bytes, a FIFO,
// a folder or nothing, in a folder of the process's own. The input's first byte chooses what
// stands at each name, the next two the length of the save's bytes; the backup takes the rest.
// The start must go on with the records a reader of both files would choose (the save's when
// it reads whole, else the backup's, else the longer whole start of the two), keep every
// byte of both files somewhere on disk, never wait on a FIFO, and save what it went on with
// so that it reads back whole, keeping the save it replaced as the backup; anything else
// stops the process.
void SavedWorkFilesFuzzInitialize();
int SavedWorkFilesFuzzOneInput(const uint8_t* data, size_t size);

// What stands at a name: the save's in bits 0-1 of the first byte, the backup's in bits 2-3.
enum SavedWorkFilesFuzzShape : uint8_t
{
    kSavedWorkFilesFuzzFile = 0,
    kSavedWorkFilesFuzzMissing = 1,
    kSavedWorkFilesFuzzFifo = 2,
    kSavedWorkFilesFuzzFolder = 3,
};

// The colour-table size the entry reads records with.
constexpr int32_t kSavedWorkFilesFuzzColours = 4;
