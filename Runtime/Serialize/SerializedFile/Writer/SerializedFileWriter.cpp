#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

namespace
{
template <class T>
void Append(dynamic_array<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    if (size > 0)
        std::memcpy(out.data() + at, data, size);
}

void AppendText(dynamic_array<uint8_t>& out, const char* text)
{
    AppendBytes(out, text, std::strlen(text) + 1);
}

// Zero padding up to a multiple of alignment, counted from base.
void Pad(dynamic_array<uint8_t>& out, size_t base, size_t alignment)
{
    while ((out.size() - base) % alignment != 0)
        out.push_back(0);
}

void PutBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}
} // namespace

SerializedFileWriter::SerializedFileWriter(bool writeTypeTrees)
    : m_WriteTypeTrees(writeTypeTrees), m_VersionString(kEngineVersionString),
      m_TargetPlatform(kSerializedFileTargetPlatform)
{
}

void SerializedFileWriter::AddType(int32_t key, const TypeTree* tree, const Hash128& scriptID, const Hash128& typeHash)
{
    TypeRecord& record = m_Types[key];
    record.scriptID = scriptID;
    record.typeHash = typeHash;
    record.blob.clear();
    record.hasTree = tree != nullptr;
    if (tree != nullptr)
        tree->WriteBlob(record.blob);
}

void SerializedFileWriter::AddObjectData(int64_t pathID, int32_t classID, int32_t typeKey, int16_t scriptTypeIndex,
                                         const void* data, size_t size, bool stripped)
{
    ObjectRecord& record = m_Objects[pathID];
    record.classID = classID;
    record.typeKey = typeKey;
    record.scriptTypeIndex = scriptTypeIndex;
    record.stripped = stripped;
    record.data.clear();
    AppendBytes(record.data, data, size);
}

int32_t SerializedFileWriter::ScriptTypeKey(const Hash128& scriptID) const
{
    int32_t lowest = 0;
    for (const auto& [key, type] : m_Types)
    {
        if (key < 0 && type.scriptID == scriptID)
            return key;
        lowest = key < lowest ? key : lowest;
    }
    return lowest - 1;
}

bool SerializedFileWriter::AddObject(int64_t pathID, Object& object, int32_t transferFlags, int16_t scriptTypeIndex)
{
    const int32_t classID = object.GetClassID();
    int32_t typeKey = classID;
    Hash128 scriptID;
    int32_t scriptInstanceID = 0;
    ScriptTypeFunction describeScript = GetSerializedFileScriptTypeFunction();
    if (classID == kSerializedMonoBehaviourClassID && describeScript != nullptr &&
        describeScript(object, scriptID, scriptInstanceID))
    {
        // Components of different script classes have different layouts.
        typeKey = ScriptTypeKey(scriptID);
        auto script = m_PathIDsByInstanceID.find(scriptInstanceID);
        if (scriptTypeIndex < 0 && scriptInstanceID != 0 && script != m_PathIDsByInstanceID.end())
            scriptTypeIndex = FindOrAddScriptType(script->second);
    }
    if (!HasType(typeKey))
    {
        TypeTree tree(kMemTypeTree);
        BuildObjectTypeTree(object, tree, transferFlags);
        // A class without field operations leaves the root unnamed.
        if (*tree.Root().Type() == '\0')
        {
            ErrorString(FormatString("Cannot write an object of class '%s': the class stores no fields",
                                     object.GetClassName()));
            return false;
        }
        AddType(typeKey, &tree, scriptID);
    }
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(object, writer, transferFlags);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    AddObjectData(pathID, classID, typeKey, scriptTypeIndex, bytes.data(), bytes.size());
    m_PathIDsByInstanceID[object.GetInstanceID()] = pathID;
    return true;
}

int16_t SerializedFileWriter::FindOrAddScriptType(int64_t pathID)
{
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        if (m_ScriptTypes[i].localSerializedFileIndex == 0 && m_ScriptTypes[i].localIdentifierInFile == pathID)
            return static_cast<int16_t>(i);
    }
    return AddScriptType(0, pathID);
}

int16_t SerializedFileWriter::AddScriptType(int32_t fileIndex, int64_t pathID)
{
    LocalSerializedObjectIdentifier script;
    script.localSerializedFileIndex = fileIndex;
    script.localIdentifierInFile = pathID;
    m_ScriptTypes.push_back(script);
    return static_cast<int16_t>(m_ScriptTypes.size() - 1);
}

int32_t SerializedFileWriter::AddExternal(const FileIdentifier& identifier)
{
    m_Externals.push_back(identifier);
    return static_cast<int32_t>(m_Externals.size());
}

void SerializedFileWriter::WriteToBuffer(dynamic_array<uint8_t>& out) const
{
    out.clear();
    out.resize(SerializedFileHeader::kSize, 0);
    const size_t metadataStart = out.size();

    AppendText(out, m_VersionString.c_str());
    Append(out, m_TargetPlatform);
    Append(out, static_cast<uint8_t>(m_WriteTypeTrees ? 1 : 0));
    Append(out, static_cast<int32_t>(m_Types.size()));
    for (const auto& [key, type] : m_Types)
    {
        Append(out, key);
        if (key < 0)
            AppendBytes(out, type.scriptID.Bytes(), 16);
        AppendBytes(out, type.typeHash.Bytes(), 16);
        if (m_WriteTypeTrees)
        {
            if (type.hasTree)
            {
                AppendBytes(out, type.blob.data(), type.blob.size());
            }
            else
            {
                TypeTree empty(kMemTempAlloc);
                dynamic_array<uint8_t> blob(kMemTempAlloc);
                empty.WriteBlob(blob);
                AppendBytes(out, blob.data(), blob.size());
            }
        }
    }

    // Object positions are relative to the data section, laid out in table order.
    Append(out, static_cast<int32_t>(m_Objects.size()));
    uint64_t dataCursor = 0;
    for (const auto& [pathID, object] : m_Objects)
    {
        Pad(out, metadataStart, 4);
        Append(out, pathID);
        dataCursor = (dataCursor + kSerializedObjectAlignment - 1) & ~uint64_t(kSerializedObjectAlignment - 1);
        Append(out, static_cast<uint32_t>(dataCursor));
        Append(out, static_cast<uint32_t>(object.data.size()));
        Append(out, object.typeKey);
        Append(out, static_cast<uint16_t>(object.classID));
        Append(out, object.scriptTypeIndex);
        Append(out, static_cast<uint8_t>(object.stripped ? 1 : 0));
        dataCursor += object.data.size();
    }

    Append(out, static_cast<int32_t>(m_ScriptTypes.size()));
    for (const LocalSerializedObjectIdentifier& script : m_ScriptTypes)
    {
        Append(out, script.localSerializedFileIndex);
        Pad(out, metadataStart, 4);
        Append(out, script.localIdentifierInFile);
    }

    Append(out, static_cast<int32_t>(m_Externals.size()));
    for (const FileIdentifier& external : m_Externals)
    {
        AppendText(out, "");
        AppendBytes(out, external.guid, sizeof(external.guid));
        Append(out, external.type);
        AppendText(out, external.pathName.c_str());
    }
    AppendText(out, "");

    const uint32_t metadataSize = static_cast<uint32_t>(out.size() - metadataStart);
    Pad(out, 0, 16);
    const uint32_t dataOffset = static_cast<uint32_t>(out.size());
    for (const auto& [pathID, object] : m_Objects)
    {
        Pad(out, dataOffset, kSerializedObjectAlignment);
        AppendBytes(out, object.data.data(), object.data.size());
    }

    uint8_t* header = out.data();
    PutBigEndian32(header, metadataSize);
    PutBigEndian32(header + 4, static_cast<uint32_t>(out.size()));
    PutBigEndian32(header + 8, kCurrentSerializedFileVersion);
    PutBigEndian32(header + 12, dataOffset);
    header[16] = kSerializedFileLittleEndian;
}

bool SerializedFileWriter::WriteToFile(const char* path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteToBuffer(bytes);
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
