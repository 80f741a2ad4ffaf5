#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

// Where a resource's data lies inside a file (audio clips locate their samples by it).
struct StreamedResource
{
    EngineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    friend bool operator==(const StreamedResource& a, const StreamedResource& b)
    {
        return a.m_Source == b.m_Source && a.m_Offset == b.m_Offset && a.m_Size == b.m_Size;
    }
    friend bool operator!=(const StreamedResource& a, const StreamedResource& b) { return !(a == b); }
};

// The serialized stream form: int32 length, the characters, zero bytes up to a multiple
// of 4, then m_Offset and m_Size as 64-bit values. swapped stores the other byte order.
void WriteStreamedResource(const StreamedResource& resource, dynamic_array<uint8_t>& out, bool swapped = false);
// Reads one record at data (size bytes available). False, with out untouched, when the
// record is truncated or its length is negative. consumed receives the bytes used.
bool ReadStreamedResource(const uint8_t* data, size_t size, StreamedResource& out, size_t* consumed,
                          bool swapped = false);

// The folder for the player's saved data: the shell's documents folder, created with its
// parents when missing. Empty when there is none or it cannot be created.
EngineString GetPersistentDataPath();
// The name of the shared download-cache folder.
EngineString GetSharedFolderName();
