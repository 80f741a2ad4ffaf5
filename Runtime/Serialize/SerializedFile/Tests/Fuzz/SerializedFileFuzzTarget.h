#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entries of the serialized-file reader and the binary GPU program reader (see
// cmake/TalvoFuzz.cmake).

namespace sfile_fuzz
{
// Registers the tests' Sample (Tests/SampleObject.h), TextAsset and PreloadData with
// the object model, between InitializeObjectModel and InitializeEngineClasses.
void RegisterSerializedFileFuzzClasses();
// Opens the bytes as a serialized file named "Data/fuzz.assets" and reads every object
// whose class can be made into a new object, which is destroyed again.
void ReadSerializedFileBytes(const uint8_t* data, size_t size);
} // namespace sfile_fuzz

// The header and metadata of a serialized file (any format version, either byte
// order), then its objects read without the persistent manager.
void SerializedFileFuzzInitialize();
int SerializedFileFuzzOneInput(const uint8_t* data, size_t size);

// A binary GPU program blob.
void GpuProgramFuzzInitialize();
int GpuProgramFuzzOneInput(const uint8_t* data, size_t size);
