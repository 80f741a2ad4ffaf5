#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/Hash128.h"

// Constants and plain records of the serialized file format.

// Format versions this reader understands: every one from 2 up to this, except 1.
constexpr uint32_t kCurrentSerializedFileVersion = 15;
// The engine version written into files and expected of files without type trees.
constexpr const char* kEngineVersionString = "5.3.5p8";
// The only build target whose files this player reads.
constexpr int32_t kSerializedFileTargetPlatform = 9;

// The fixed header at the start of every file; always big-endian on disk.
struct SerializedFileHeader
{
    static constexpr uint32_t kSize = 20;

    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t version = 0;
    uint32_t dataOffset = 0;
    uint8_t endianess = 0;
};

// Byte order of the metadata and the object data.
enum SerializedFileEndianess : uint8_t
{
    kSerializedFileLittleEndian = 0,
    kSerializedFileBigEndian = 1,
};

// Results of SerializedFile::InitializeRead.
enum SerializedFileReadResult : int32_t
{
    kSerializedFileReadOK = 0,
    kSerializedFileReadNewerVersion = 1,
    kSerializedFileReadFailed = -1,
};

// One object in the file's object table. Byte start already includes the data offset.
struct SerializedObjectInfo
{
    int64_t localIdentifierInFile = 0;
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    int32_t typeKey = 0;
    int32_t classID = 0;
    int16_t scriptTypeIndex = -1;
    uint8_t stripped = 0;
};

// A reference to a script object: 0 = this file, n = external reference n - 1.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;

    friend bool operator==(const LocalSerializedObjectIdentifier& a, const LocalSerializedObjectIdentifier& b)
    {
        return a.localSerializedFileIndex == b.localSerializedFileIndex &&
               a.localIdentifierInFile == b.localIdentifierInFile;
    }
};

// An external file a serialized file refers to.
struct FileIdentifier
{
    std::string pathName;
    uint32_t guid[4] = {0, 0, 0, 0};
    int32_t type = 0;
};

// Class ID of script components, whose script is found through the script types.
constexpr int32_t kSerializedMonoBehaviourClassID = 114;
// Where a script component whose script is the built-in one is produced.
constexpr int32_t kSerializedBuiltinScriptClassID = 218;
constexpr int64_t kBuiltinScriptPathID = 12000;
constexpr const char* kBuiltinResourcesPath = "library/talvo default resources";

// Memory alignment the writer gives each object's bytes in the data section.
constexpr uint32_t kSerializedObjectAlignment = 8;
