#pragma once

// The object table of a stored file of the game's data, read by the engine's own reader,
// and the small edits the damaged-data tests make to the objects' bytes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

namespace stored_objects
{
using Bytes = std::vector<uint8_t>;

// Little-endian fields of the stored objects.
inline int64_t ReadInt64At(const Bytes& bytes, size_t offset)
{
    int64_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

inline int32_t ReadInt32At(const Bytes& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

inline void WriteReferenceAt(Bytes& bytes, size_t offset, int64_t localID)
{
    const int32_t fileID = 0;
    std::memcpy(bytes.data() + offset, &fileID, sizeof(fileID));
    std::memcpy(bytes.data() + offset + 4, &localID, sizeof(localID));
}

// The object table of a stored scene, read by the engine's own reader.
struct StoredObject
{
    int64_t localID;
    uint32_t start;
    uint32_t size;
    int32_t classID;
};

inline std::vector<StoredObject> ObjectTable(const Bytes& bytes)
{
    std::vector<StoredObject> objects;
    SerializedFile* file = CreateSerializedFile();
    CacheReaderBase* cache = TALVO_NEW(MemoryCacheReader, kMemFile)(bytes.data(), bytes.size());
    if (file->InitializeReadFromCache(cache, ResourceImageGroup(), 0) == 0)
    {
        for (const SerializedObjectInfo& info : file->GetObjects())
            objects.push_back({info.localIdentifierInFile, info.byteStart, info.byteSize, info.classID});
    }
    file->Release();
    return objects;
}

inline const StoredObject* FindStored(const std::vector<StoredObject>& objects, int64_t localID)
{
    for (const StoredObject& object : objects)
    {
        if (object.localID == localID)
            return &object;
    }
    return nullptr;
}

// The local identifier a reference names after one of its eight identifier bytes is set to
// `value`.
inline int64_t WithByte(int64_t localID, int byte, uint8_t value)
{
    uint64_t bits = static_cast<uint64_t>(localID);
    bits &= ~(uint64_t(0xFF) << (8 * byte));
    bits |= uint64_t(value) << (8 * byte);
    return static_cast<int64_t>(bits);
}

// Changes one byte of the identifier of the reference stored at `offset` so that it names
// an object `accept` takes (or, with a null `accept`, no object of the file at all).
inline bool ChangeOneReferenceByte(Bytes& bytes, const std::vector<StoredObject>& objects, size_t offset,
                                   const std::function<bool(const StoredObject&)>& accept)
{
    const int64_t localID = ReadInt64At(bytes, offset + 4);
    for (int byte = 0; byte < 8; ++byte)
    {
        for (int value = 0; value < 256; ++value)
        {
            const int64_t changed = WithByte(localID, byte, static_cast<uint8_t>(value));
            if (changed == localID || changed <= 0)
                continue;
            const StoredObject* named = FindStored(objects, changed);
            if (accept ? (named == nullptr || !accept(*named)) : named != nullptr)
                continue;
            bytes[offset + 4 + byte] = static_cast<uint8_t>(value);
            return true;
        }
    }
    return false;
}
} // namespace stored_objects
