#pragma once

#include <cstdint>

// The loader's view of the running executable. On the device the executable's identity
// is the 16-byte UUID of its image header; on Linux it is the first 16 bytes of the GNU
// build identifier of the main program (the linker writes one by default).
namespace dyld
{
// Fills uuid with the identity of the main program; false when it has none (no build
// identifier, or one shorter than 16 bytes).
bool GetExecutableUUID(uint8_t uuid[16]);

// Scans ELF note records (as found in a PT_NOTE segment) for the GNU build identifier.
// Every length in the notes is checked against size. Exposed for tests.
bool FindBuildIdInNotes(const uint8_t* notes, uint64_t size, uint8_t uuid[16]);
} // namespace dyld
