#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entries of the archive readers (see cmake/TalvoFuzz.cmake). The entries need the
// root file system with memory files; the Initialize functions make it for a program
// of their own, tests bring their own.

// The header, blocks-info and directory readers of every archive form, and reads of
// the data stream as far as they are accepted.
void ArchiveFuzzInitialize();
int ArchiveFuzzOneInput(const uint8_t* data, size_t size);

// The input mounted in an archive file system: listing, opening, seeking and reading
// its nodes through the virtual file system.
void ArchiveFileSystemFuzzInitialize();
int ArchiveFileSystemFuzzOneInput(const uint8_t* data, size_t size);

// The input arriving as a download in uneven pieces through the archive converter,
// which copies or re-encodes it into a memory file.
void ArchiveConverterFuzzInitialize();
int ArchiveConverterFuzzOneInput(const uint8_t* data, size_t size);
