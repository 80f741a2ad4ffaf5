#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of file addresses loaded through a connection (see cmake/TalvoFuzz.cmake).
//
// Input: a first byte choosing the address's form (no authority, an empty host,
// "localhost" in some case, or another host), then the path below the entry's folder as
// the address spells it (percent-escapes and all) up to the first NUL, then the bytes of
// the folder's file "f". The folder also holds a folder "d", a named pipe "p" and a link
// "s" to "f". Whatever the address names inside the folder, the download ends: with the
// file's exact bytes and its size as the expected length, or with one of the file errors.
void FileURLDownloadFuzzInitialize();
int FileURLDownloadFuzzOneInput(const uint8_t* data, size_t size);
