#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

class Object;

// The type record of one type key: the stored layout, when the file carries one, and
// whether it equals the layout the running engine builds (decided on first use).
class SerializedType
{
public:
    enum EqualState : int32_t
    {
        kNotCompared = -1,
        kEqual = 0,
        kDifferent = 1,
    };

    SerializedType() = default;
    ~SerializedType();
    SerializedType(const SerializedType&) = delete;
    SerializedType& operator=(const SerializedType&) = delete;

    // Reads one type entry of the metadata (after its key). Fails when the block ends
    // early or the stored tree is malformed.
    template <bool kSwap>
    bool ReadMetadata(uint32_t formatVersion, bool typeTreeFlag, int32_t key, const uint8_t*& cursor,
                      const uint8_t* end);

    int32_t m_ClassID = 0;
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    // Owned, label TypeTree; null when the file stores no tree for this type.
    TypeTree* m_OldType = nullptr;
    int32_t m_EqualState = kNotCompared;
};

// Describes how a script component names its script, for layout-mismatch messages.
// Answers false when the script is unknown or not loaded.
typedef bool (*ScriptClassNameFunction)(Object& behaviour, EngineString& fullClassName);
void SetSerializedFileScriptClassNameFunction(ScriptClassNameFunction function);
ScriptClassNameFunction GetSerializedFileScriptClassNameFunction();

// Describes the script class of a script component: the ID hash of the class (what a
// script type record carries) and the instance ID of its script asset. Answers false
// while the component has no script class. Script type records are compared with the
// current layout only once this answers true; the writer keys script components by it.
typedef bool (*ScriptTypeFunction)(Object& behaviour, Hash128& scriptID, int32_t& scriptInstanceID);
void SetSerializedFileScriptTypeFunction(ScriptTypeFunction function);
ScriptTypeFunction GetSerializedFileScriptTypeFunction();

// One open serialized file: its metadata tables and the reader over its bytes. It is
// reference-counted; every holder calls Release. Create with CreateSerializedFile.
class SerializedFile
{
public:
    static constexpr uint32_t kDefaultBlockSize = 7168;
    // End offset meaning "the underlying file's length".
    static constexpr uint32_t kUseFileLength = 0xFFFFFFFFu;
    // Options bit of a built-in resource file.
    static constexpr int32_t kBuiltinResourcesFileOption = 0x1000000;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the file when the last holder releases it.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Opens path (a file of its own, or the range [start, end) of a larger file) and
    // reads its header and metadata. 0 = read, 1 = format version newer than this
    // engine reads, -1 = any other failure. The reason, naming the file, is kept in
    // GetErrorText; only the build-target, engine-version, damaged-type-tree and
    // script-extraction refusals log a message of their own.
    int32_t InitializeRead(const char* path, const ResourceImageGroup& resourceImages, uint64_t blockSize,
                           int32_t options, uint32_t startOffset = 0, uint32_t endOffset = kUseFileLength);
    // The same over a cache the caller made; the file takes ownership of the cache
    // (allocated with TALVO_NEW under kMemFile). Both take ownership of the resource images
    // (made by LoadResourceImage), which live until the file is destroyed.
    int32_t InitializeReadFromCache(CacheReaderBase* cache, const ResourceImageGroup& resourceImages, int32_t options,
                                    uint32_t startOffset = 0, uint32_t endOffset = kUseFileLength);

    // Parses a metadata block already in memory (the native or byte-swapping reader).
    template <bool kSwap>
    bool ReadMetadata(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata, size_t size,
                      uint32_t objectBound);

    SerializedType& GetType(int32_t key);
    const SerializedType* FindType(int32_t key) const;
    // Every type record by key (negative keys are script types).
    const std::map<int32_t, SerializedType>& GetTypes() const { return m_Types; }

    // Object table queries.
    bool HasObject(int64_t localID) const { return FindObject(localID) != nullptr; }
    int32_t GetClassIDOfObject(int64_t localID) const;
    bool GetProduceData(int64_t localID, int32_t& classID, LocalSerializedObjectIdentifier& script,
                        MemoryLabel& label) const;
    void ListObjectsWithFactory(dynamic_array<int64_t>& localIDs) const;
    const SerializedObjectInfo* FindObject(int64_t localID) const;
    const dynamic_array<SerializedObjectInfo>& GetObjects() const { return m_Objects; }

    // Reads the stored fields of localID into object, choosing the transfer kind by the
    // file's byte order and whether the stored layout matches the current one.
    void ReadObject(int64_t localID, bool onLoadingThread, bool persistent, Object& object);
    void ReportSerializationLayoutMismatch(int32_t classID, int64_t expectedSize, int64_t readSize, Object& object);

    // External references; AddExternalReference answers the new count, which is the
    // caller's file ID for that reference.
    int32_t AddExternalReference(const char* path);
    const std::deque<FileIdentifier>& GetExternalReferences() const { return m_Externals; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }

    const EngineString& GetVersionString() const { return m_VersionString; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsSwapped() const { return m_Swap; }
    int32_t GetOptions() const { return m_Options; }
    uint32_t GetStartOffset() const { return m_StartOffset; }
    uint32_t GetEndOffset() const { return m_EndOffset; }
    const EngineString& GetPath() const { return m_Path; }
    const EngineString& GetErrorText() const { return m_ErrorText; }
    // Why the last read failed and where it stopped, for one line a user can act on: the
    // reason, then the place ("the header", a byte of the metadata, or inside the object
    // table the object, its class and the byte of its entry). Empty after a good read.
    const EngineString& GetFailureDetail() const { return m_FailureDetail; }
    MemoryLabel GetObjectMemoryLabel() const { return m_ObjectMemoryLabel; }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }
    bool IsExternalStream() const { return m_IsExternalStream; }
    void SetIsExternalStream(bool value) { m_IsExternalStream = value; }

private:
    int32_t ReadHeaderAndMetadata();
    int32_t Fail(const char* reason);
    bool ExtractScriptTypes();
    void SubstituteClassIDs();
    bool IsBuiltinScript(const LocalSerializedObjectIdentifier& script) const;
    bool ReadBytes(void* destination, uint64_t position, uint64_t size);
    void ClearTables();
    void ReleaseResourceImages();

    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<SerializedObjectInfo> m_Objects;
    std::map<int32_t, SerializedType> m_Types;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    // A deque so that references stay where they are while others are added.
    std::deque<FileIdentifier> m_Externals;
    EngineString m_VersionString;
    EngineString m_Path;
    EngineString m_ErrorText;
    // Why the metadata parse failed, and where it stopped.
    EngineString m_FailReason;
    EngineString m_FailPlace;
    EngineString m_FailureDetail;
    // Where the metadata block starts in the file, for the places named in failures.
    uint64_t m_MetadataPosition = 0;
    int32_t m_TargetPlatform = 0;
    uint32_t m_FormatVersion = 0;
    uint32_t m_StartOffset = 0;
    uint32_t m_EndOffset = 0;
    bool m_Swap = false;
    bool m_HasTypeTrees = false;
    bool m_IsExternalStream = false;
    int32_t m_Options = 0;
    MemoryLabel m_ObjectMemoryLabel = kMemBaseObject;
    CacheReaderBase* m_Reader = nullptr;
    ResourceImageGroup m_ResourceImages;
};

// A new file with one reference, allocated under kMemSerialization.
SerializedFile* CreateSerializedFile();
