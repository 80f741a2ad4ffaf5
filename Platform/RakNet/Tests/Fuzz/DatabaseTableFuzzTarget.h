#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the table service's replies (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of a reply after its message identifier, as a remote table service
// sends them: the table (columns, then rows of cells) read by DeserializeDatabaseTable. A
// table that reads is checked against what the reader promises and written back; the
// written table reads back the same.
void DatabaseTableFuzzInitialize();
int DatabaseTableFuzzOneInput(const uint8_t* data, size_t size);
