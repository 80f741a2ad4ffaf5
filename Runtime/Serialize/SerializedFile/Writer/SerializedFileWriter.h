#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

// Writes serialized files in the current format: format version 15, little-endian,
// with type trees unless asked not to. For tools and tests; the player never writes
// serialized files.
class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(bool writeTypeTrees = true);

    void SetVersionString(const char* version) { m_VersionString = version; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }

    // Registers a type record; the tree (may be null) is copied.
    void AddType(int32_t key, const TypeTree* tree, const Hash128& scriptID = Hash128(),
                 const Hash128& typeHash = Hash128());
    bool HasType(int32_t key) const { return m_Types.count(key) != 0; }

    // An object whose bytes are already serialized. A path ID added twice replaces the
    // earlier object.
    void AddObjectData(int64_t pathID, int32_t classID, int32_t typeKey, int16_t scriptTypeIndex, const void* data,
                       size_t size, bool stripped = false);
    // Serializes the object's fields (with the given transfer flags) and registers its
    // class's type, built from the object, on first use. A script component whose script
    // class is known (SetSerializedFileScriptTypeFunction) gets the type record of that
    // class (a negative key with the class's ID hash) and, when its script asset was added
    // to this file before it and no index is given, the script type of that asset. An object whose class declares no
    // field operations has no stored type: it is refused with an error (false), since a
    // file holding it could not be read back.
    bool AddObject(int64_t pathID, Object& object, int32_t transferFlags = kTransferFileReferences,
                   int16_t scriptTypeIndex = -1);

    // The type key and script type index an added object was given (0 and -1 when none).
    int32_t GetTypeKeyOfObject(int64_t pathID) const
    {
        auto it = m_Objects.find(pathID);
        return it != m_Objects.end() ? it->second.typeKey : 0;
    }
    int16_t GetScriptTypeIndexOfObject(int64_t pathID) const
    {
        auto it = m_Objects.find(pathID);
        return it != m_Objects.end() ? it->second.scriptTypeIndex : -1;
    }

    // Answers the index of the script type.
    int16_t AddScriptType(int32_t fileIndex, int64_t pathID);
    // Answers the file ID that refers to the new external file.
    int32_t AddExternal(const FileIdentifier& identifier);

    // The whole file.
    void WriteToBuffer(dynamic_array<uint8_t>& out) const;
    bool WriteToFile(const char* path) const;

private:
    // The key of the script class's type record: the one already registered for the
    // script ID, else the next free negative key.
    int32_t ScriptTypeKey(const Hash128& scriptID) const;
    // The script type of an asset of this file, added on first use.
    int16_t FindOrAddScriptType(int64_t pathID);

    struct TypeRecord
    {
        bool hasTree = false;
        dynamic_array<uint8_t> blob = dynamic_array<uint8_t>(kMemSerialization);
        Hash128 scriptID;
        Hash128 typeHash;
    };
    struct ObjectRecord
    {
        int32_t classID = 0;
        int32_t typeKey = 0;
        int16_t scriptTypeIndex = -1;
        bool stripped = false;
        dynamic_array<uint8_t> data = dynamic_array<uint8_t>(kMemSerialization);
    };

    bool m_WriteTypeTrees;
    EngineString m_VersionString;
    int32_t m_TargetPlatform;
    std::map<int32_t, TypeRecord> m_Types;
    std::map<int64_t, ObjectRecord> m_Objects;
    // Path IDs of the objects added by AddObject, by instance ID.
    std::map<int32_t, int64_t> m_PathIDsByInstanceID;
    std::vector<LocalSerializedObjectIdentifier> m_ScriptTypes;
    std::vector<FileIdentifier> m_Externals;
};
