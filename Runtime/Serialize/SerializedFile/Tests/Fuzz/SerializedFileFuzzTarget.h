#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Fuzz entries of the serialized-file reader and the binary GPU program reader (see
// cmake/TalvoFuzz.cmake).

namespace sfile_fuzz
{
// The tests' own class of the serialized-file tests (class 300, "Sample"), laid out
// alike, so that their files read with the stream reader as well as against a tree.
class Sample : public Object
{
    TALVO_OBJECT_CLASS(Sample, Object, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Sample(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void Reset() override { m_Scale = 1.5f; }

    int32_t m_Value = 0;
    float m_Scale = 0;
    EngineString m_Label;
};

// Registers Sample, TextAsset and PreloadData with the object model, between
// InitializeObjectModel and InitializeEngineClasses.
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
