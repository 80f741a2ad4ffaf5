/*
 * Loads objects out of serialized files and translates between instance IDs and places in those
 * files. A path gets a file index, which selects a StreamRecord and two reference tables; the
 * remapper ties each (file index, local ID) pair to an instance ID. Loading produces an empty
 * object, records it in m_ThreadedLoads, reads it, then reads whatever it referred to; integration
 * later registers the objects in the map and wakes them. m_Mutex guards files, tables and
 * remapper, m_IntegrationMutex guards the pending records, and a thread needing both takes m_Mutex
 * first.
 */
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>
#include <climits>
#include <strings.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
// Class ID a stored object must have before it is accepted as the script of a component.
constexpr int32_t kClassMonoScript = 115;
constexpr int32_t kAwakeFromLoadFromFile = 3;
// Passed to InitializeRead only for the two built-in resource paths recognised in
// GetSerializedFileForIndex.
constexpr int32_t kBuiltinResourcesOption = 0x1000000;
constexpr uint64_t kStreamBlockSize = 7168;

// Set by the constructor and cleared by the destructor, so it is null before creation and after
// destruction.
PersistentManager* gPersistentManager = nullptr;
// Optional hook, null until set; ProduceObject calls it for script components before their data is
// read.
PrepareScriptForLoadFunction gPrepareScriptForLoad = nullptr;

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Ordering of m_PathRemaps. Insertion and lookup must both use it, or the binary searches would
// miss entries that differ only in case.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}
} // namespace

// FileIndexTable ------------------------------------------------------------------------

int32_t FileIndexTable::Find(int32_t key) const
{
    // Entries are kept sorted by key, so this is a binary search for the first key not below the
    // wanted one. With entries (0,5) and (3,7), Find(3) gives 7, while Find(2) lands on key 3,
    // sees the mismatch and gives -1.
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    return it != m_Entries.end() && it->first == key ? it->second : -1;
}

// Adds the pair at its sorted place, or leaves an existing value untouched, and returns a
// reference to the stored value. Callers that must overwrite therefore assign through the result,
// as in Insert(k, v) = v. The reference is good only until the next insertion, which may move the
// entries.
int32_t& FileIndexTable::Insert(int32_t key, int32_t value)
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (it == m_Entries.end() || it->first != key)
        it = m_Entries.insert(it, std::make_pair(key, value));
    return it->second;
}

// LoadProgress --------------------------------------------------------------------------

void LoadProgress::Step()
{
    // Clamped so that surplus steps cannot push progress past the end. With total 4 and weight
    // 0.5, the first step publishes 1 * 0.5 / 4 = 0.125 and the fourth 0.5; a total of 0 publishes
    // 1 instead of dividing by zero.
    done = std::min(done + 1.0f, total);
    if (progressOutput != nullptr)
        progressOutput->store(total == 0.0f ? 1.0f : done * weight / total, std::memory_order_release);
}

// Runs on the thread doing the load, before the object has been integrated, so a callback must not
// expect to find it in the instance ID map.
void LoadProgress::ObjectLoaded(Object* object) const
{
    for (const std::pair<Callback, void*>& callback : callbacks)
        callback.first(object, callback.second);
}

// Construction ---------------------------------------------------------------------------

PersistentManager::PersistentManager()
    : m_Streams(kMemDynamicArray), m_Remapper(TALVO_NEW(InstanceIDRemapper, kMemSerialization)()),
      m_ActiveReadFileIndex(-1), m_ActiveWriteFileIndex(-1)
{
    gPersistentManager = this;
    // Shutdown undoes this registration with ClearConversionFunctions.
    RegisterBasicTypeConversions();
}

// A derived manager that has already called Shutdown makes the call here a no-op through
// m_ShutDown.
PersistentManager::~PersistentManager()
{
    Shutdown();
    if (gPersistentManager == this)
        gPersistentManager = nullptr;
}

// The file side is torn down under m_Mutex and the pending objects under m_IntegrationMutex, one
// after the other. The remapper is gone afterwards, so no identity lookup may follow.
void PersistentManager::Shutdown()
{
    if (m_ShutDown)
        return;
    // Set first, so that the second call, from the base destructor, neither closes streams twice
    // nor deletes the remapper again.
    m_ShutDown = true;
    {
        Mutex::AutoLock lock(m_Mutex);
        for (StreamRecord& record : m_Streams)
            CloseStream(record, true);
        TALVO_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
        ClearConversionFunctions();
    }
    // Objects read but never integrated are not reachable by anyone else.
    Mutex::AutoLock lock(m_IntegrationMutex);
    for (auto& entry : m_ThreadedLoads)
        DeleteUnregisteredObject(entry.second.object);
    m_ThreadedLoads.clear();
}

// Grows the records and both reference tables together, because one file index addresses all
// three. Growth may move the records, so a StreamRecord reference held across a call that can add
// a path must be fetched again.
void PersistentManager::AddStreamSlot()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Streams.push_back(StreamRecord());
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

void PersistentManager::ReserveBuiltinInstanceIDs()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Only raises the counter: a highest ID of 500 becomes 10000, while 12000 stays as it is.
        if (m_Remapper->GetHighestInstanceID() <= 9999)
            m_Remapper->SetHighestInstanceID(10000);
    }
    ReserveLowRuntimeInstanceIDs();
}

// Files and streams -------------------------------------------------------------------------

PersistentManager::StreamRecord* PersistentManager::GetSerializedFileForIndex(int32_t fileIndex)
{
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Streams.size())
        return nullptr;
    StreamRecord& record = m_Streams[fileIndex];
    if (record.file != nullptr)
        return &record;

    const std::string path = FileIndexToPath(fileIndex);
    if (path.empty())
        return &record;
    // The remap decides which file on disk is opened, while the built-in resource test below still
    // goes by the original path.
    const std::string absolute = RemapToAbsolutePath(path);
    if (!IsExistingFile(absolute.c_str()))
        return &record;

    int32_t options = 0;
    if (EqualsIgnoringCase(path, "library/talvo default resources") ||
        EqualsIgnoringCase(path, "library/talvo editor resources"))
        options = kBuiltinResourcesOption;

    // Companion resource files in slots 0 and 1, read whole; the streamed-resource
    // companion ("resS", slot 2) is read through its own reader, never here.
    ResourceImageGroup images;
    static const char* const kResourceImageExtensions[2] = {"resG", "res"};
    for (int slot = 0; slot < 2; ++slot)
    {
        // The extension is appended to the full name, not swapped in: "level0.assets" looks for
        // "level0.assets.resG" and "level0.assets.res". A companion that does not exist leaves its
        // slot as it was.
        const std::string companion = absolute + "." + kResourceImageExtensions[slot];
        if (IsExistingFile(companion.c_str()))
            images.images[slot] = LoadResourceImage(companion.c_str());
    }
    SerializedFile* file = CreateSerializedFile();
    record.file = file;
    // Kept from the previous attempt, because the next assignment overwrites it and the error
    // report below depends on it.
    const int32_t previousError = record.loadError;
    record.loadError =
        file->InitializeRead(absolute.c_str(), images, kStreamBlockSize, options, 0, SerializedFile::kUseFileLength);
    if (record.loadError != kLoadErrorNone)
    {
        // A damaged file names itself once, not at every lookup that tries it again.
        if (previousError == kLoadErrorNone && !file->GetErrorText().empty())
            ErrorString(file->GetErrorText());
        // Replaced at each failed attempt, even when nothing is logged, so GetLoadFailureDetail
        // has the latest reason.
        record.failure = FormatString("'%s' could not be read: %s.", absolute.c_str(),
                                      file->GetFailureDetail().empty() ? "the reader gave no reason"
                                                                       : file->GetFailureDetail().c_str())
                             .c_str();
        // The reader is dropped and the pointer cleared, which keeps the rule that a non-null file
        // is one that opened successfully.
        file->Release();
        record.file = nullptr;
        return &record;
    }
    record.failure.clear();
    // New file indices made for the references may move the records.
    BuildFileIndexTables(*file, fileIndex);
    // Indexed afresh instead of returning the earlier reference, which may now point into memory
    // the array has left.
    return &m_Streams[fileIndex];
}

// Registers the path if it is new, even when no file exists there; the result is then null.
SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    return record != nullptr ? record->file : nullptr;
}

// Fills both directions between a file's own reference numbers and global file indices. For file 5
// whose external references resolve to 2 and 7, local to global becomes 0:5, 1:2, 2:7 and global
// to local becomes 2:1, 5:0, 7:2.
void PersistentManager::BuildFileIndexTables(SerializedFile& file, int32_t fileIndex)
{
    // The tables may be reallocated by PathToFileIndex below, so they are addressed by
    // index each time.
    int32_t number = 1;
    for (const FileIdentifier& external : file.GetExternalReferences())
    {
        const int32_t global = PathToFileIndex(external.pathName, true);
        if (global >= 0)
        {
            // If two references resolve to the same file, the later number wins in this direction,
            // while both numbers stay readable in the other table.
            m_GlobalToLocal[fileIndex].Insert(global, number) = number;
            m_LocalToGlobal[fileIndex].Insert(number, global) = global;
        }
        // Advances even when a reference could not be resolved, since the numbers stored in the
        // file count positions in its list; skipping one would shift those after it.
        ++number;
    }
    // Written last, so that a file listing itself as an external reference still maps to number 0.
    m_GlobalToLocal[fileIndex].Insert(fileIndex, 0) = 0;
    m_LocalToGlobal[fileIndex].Insert(0, fileIndex) = fileIndex;
}

// Closes the file and leaves the slot in place, since file indices stay valid. With
// freeRemovedList false the removed IDs survive, and those objects stay hidden when the file is
// opened again.
void PersistentManager::CloseStream(StreamRecord& record, bool freeRemovedList)
{
    if (freeRemovedList && record.removedObjects != nullptr)
    {
        TALVO_DELETE(record.removedObjects, kMemSerialization);
        record.removedObjects = nullptr;
    }
    if (record.file != nullptr)
    {
        // Gives up the record's reference only; a load that called Retain can go on using the file
        // until its own Release.
        record.file->Release();
        record.file = nullptr;
    }
}

// Opens filePath, or the part of it between the offsets, under the identity of keyPath, so lookups
// of keyPath find this file. Fails if keyPath already has an open file. No companion resource
// files are looked for, and the image group passed on is empty.
bool PersistentManager::LoadExternalStream(const std::string& keyPath, const std::string& filePath, int32_t options,
                                           uint32_t startOffset, uint32_t endOffset)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t fileIndex = PathToFileIndex(keyPath, true);
    if (fileIndex == -1)
        return false;
    StreamRecord& record = m_Streams[fileIndex];
    if (record.file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsExistingFile(filePath.c_str()))
        return false;
    ResourceImageGroup images;
    SerializedFile* file = CreateSerializedFile();
    record.loadError =
        file->InitializeRead(filePath.c_str(), images, kStreamBlockSize, options, startOffset, endOffset);
    if (record.loadError != kLoadErrorNone)
    {
        file->Release();
        return false;
    }
    // Stored only after a successful open. On failure the slot stays empty, and a later lookup
    // falls back to opening keyPath in the usual way.
    record.file = file;
    // The mark keeps UnloadUnusedSerializedFiles from closing the file. A normal lookup could not
    // bring it back, because it knows neither filePath nor the offsets.
    file->SetIsExternalStream(true);
    BuildFileIndexTables(*file, fileIndex);
    // Nested inside m_Mutex. IsExternalStreamPath takes only this lock, so asking about a path
    // need not wait for a running load.
    Mutex::AutoLock streamLock(m_ExternalStreamMutex);
    m_ExternalStreamPaths.insert(keyPath);
    return true;
}

void PersistentManager::UnloadStream(const std::string& path, bool freeRemovedList)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t fileIndex = PathToFileIndex(path, false);
    if (fileIndex == -1 || m_Streams[fileIndex].file == nullptr)
        return;
    CloseStream(m_Streams[fileIndex], freeRemovedList);
    // Both tables belong to the file that was open and are built again at the next open; stale
    // numbers could otherwise point into the wrong files.
    m_GlobalToLocal[fileIndex].Clear();
    m_LocalToGlobal[fileIndex].Clear();
    Mutex::AutoLock streamLock(m_ExternalStreamMutex);
    m_ExternalStreamPaths.erase(path);
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t fileIndex = PathToFileIndex(path, false);
    return fileIndex != -1 && m_Streams[fileIndex].file != nullptr;
}

bool PersistentManager::IsExternalStreamPath(const std::string& path)
{
    Mutex::AutoLock lock(m_ExternalStreamMutex);
    return m_ExternalStreamPaths.count(path) != 0;
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_Mutex);
    int32_t loaded = 0;
    int32_t unloaded = 0;
    for (size_t index = 0; index < m_Streams.size(); ++index)
    {
        StreamRecord& record = m_Streams[index];
        if (record.file == nullptr)
            continue;
        // Files with removed objects stay open, because closing them here also frees the list, and
        // a reopened file would offer those objects again.
        if (record.file->IsExternalStream() || (record.removedObjects != nullptr && !record.removedObjects->empty()))
        {
            ++loaded;
            continue;
        }
        CloseStream(record, true);
        m_GlobalToLocal[index].Clear();
        m_LocalToGlobal[index].Clear();
        ++unloaded;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

// Tries to open the file if it is not open, so the answer reflects a fresh attempt. An empty
// string means success; a file from a newer version gets its own text and the rest share a general
// one.
std::string PersistentManager::GetLoadErrorMessage(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    // Only an open file has no error: a missing file keeps load error 0 (no attempt was
    // made), and a scene load of it must still report something.
    if (record != nullptr && record->file != nullptr)
        return std::string();
    if (record != nullptr && record->loadError == kLoadErrorNewerVersion)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this "
                            "version of Talvo supports.",
                            path.c_str())
            .c_str();
    return FormatString("Unknown error occurred while loading '%s'.", path.c_str()).c_str();
}

// Answers in order of precision: empty for an open file, then the reason recorded by the last
// failed open, then a missing file with its resolved path, and last a general text.
std::string PersistentManager::GetLoadFailureDetail(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    if (record != nullptr && record->file != nullptr)
        return std::string();
    if (record != nullptr && !record->failure.empty())
        return record->failure;
    const std::string absolute = RemapToAbsolutePath(path);
    if (!IsExistingFile(absolute.c_str()))
        return FormatString("'%s' is not there: no file '%s'.", path.c_str(), absolute.c_str()).c_str();
    return FormatString("'%s' could not be read.", absolute.c_str()).c_str();
}

// Redirects a path to another file on disk; an empty absolutePath removes the redirection. An open
// file is not affected, since the remap is consulted only when a file is opened or its failure
// described.
void PersistentManager::SetPathRemap(const std::string& path, const std::string& absolutePath)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                               [](const std::pair<std::string, std::string>& entry, const std::string& key)
                               { return LessIgnoringCase(entry.first, key); });
    const bool present = it != m_PathRemaps.end() && strcasecmp(it->first.c_str(), path.c_str()) == 0;
    if (absolutePath.empty())
    {
        if (present)
            m_PathRemaps.erase(it);
        return;
    }
    if (!present)
        m_PathRemaps.insert(it, std::make_pair(path, absolutePath));
}

// Matches without regard to case, as the table is sorted; a path without a remap goes through
// MakeAbsolutePath.
std::string PersistentManager::RemapToAbsolutePath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                               [](const std::pair<std::string, std::string>& entry, const std::string& key)
                               { return LessIgnoringCase(entry.first, key); });
    if (it != m_PathRemaps.end() && strcasecmp(it->first.c_str(), path.c_str()) == 0)
        return it->second;
    return MakeAbsolutePath(path.c_str()).c_str();
}

// Identity ------------------------------------------------------------------------------------

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, out);
}

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, int32_t& fileIndex, int64_t& localID)
{
    SerializedObjectIdentifier identifier;
    // Both outputs are written whatever the result, so callers must go by the return value and not
    // by the numbers.
    const bool found = InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
    fileIndex = identifier.serializedFileIndex;
    localID = identifier.localIdentifierInFile;
    return found;
}

// Registers the path if needed but does not open the file, so an ID from here is no proof that the
// object exists.
int32_t PersistentManager::SerializedObjectIdentifierToInstanceID(const std::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = PathToFileIndex(path, true);
    identifier.localIdentifierInFile = localID;
    return m_Remapper->SerializedObjectIdentifierToInstanceID(identifier);
}

// A missing list means nothing was removed. The search is linear, once per object asked about.
bool PersistentManager::IsRemoved(const StreamRecord& record, int64_t localID) const
{
    if (record.removedObjects == nullptr)
        return false;
    return std::find(record.removedObjects->begin(), record.removedObjects->end(), localID) !=
           record.removedObjects->end();
}

// The common gate before a read: the ID must be mapped, its file must open, the object must be in
// it, and it must not have been removed. Needs m_Mutex held. The file index and local ID may be
// set even on failure, but file is set only on success.
bool PersistentManager::GetCheckedFile(int32_t instanceID, int32_t& fileIndex, int64_t& localID, SerializedFile*& file)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    fileIndex = identifier.serializedFileIndex;
    localID = identifier.localIdentifierInFile;
    StreamRecord* record = GetSerializedFileForIndex(fileIndex);
    if (record == nullptr || record->file == nullptr || !record->file->HasObject(localID) ||
        IsRemoved(*record, localID))
        return false;
    file = record->file;
    return true;
}

// Answers from the file's object table without creating the object; -1 means the ID is unmapped,
// its file did not open or the object is not in it.
int32_t PersistentManager::GetClassIDOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return -1;
    StreamRecord* record = GetSerializedFileForIndex(identifier.serializedFileIndex);
    if (record == nullptr || record->file == nullptr || !record->file->HasObject(identifier.localIdentifierInFile))
        return -1;
    return record->file->GetClassIDOfObject(identifier.localIdentifierInFile);
}

int32_t PersistentManager::GetClassIDOfObject(const std::string& path, int64_t localID)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    if (record == nullptr || record->file == nullptr || !record->file->HasObject(localID))
        return -1;
    return record->file->GetClassIDOfObject(localID);
}

bool PersistentManager::IsObjectAvailableOnDisk(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    StreamRecord* record = GetSerializedFileForIndex(identifier.serializedFileIndex);
    if (record == nullptr || record->file == nullptr || !record->file->HasObject(identifier.localIdentifierInFile))
        return false;
    // Being in the file is not enough: the class must also be registered and not abstract,
    // otherwise no object of it could be created.
    const ClassInfo* info = FindClassInfo(record->file->GetClassIDOfObject(identifier.localIdentifierInFile));
    return info != nullptr && !info->isAbstract;
}

// Appends to localIDs without clearing it, and leaves it unchanged when the file cannot be opened.
void PersistentManager::GetLoadableLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    if (record == nullptr || record->file == nullptr)
        return;
    dynamic_array<int64_t> listed(kMemTempAlloc);
    record->file->ListObjectsWithFactory(listed);
    for (int64_t localID : listed)
    {
        if (!IsRemoved(*record, localID))
            localIDs.push_back(localID);
    }
}

void PersistentManager::GetLoadableLocalIDsAndClassIDs(const std::string& path, dynamic_array<int64_t>& localIDs,
                                                       dynamic_array<int32_t>& classIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    StreamRecord* record = GetSerializedFileForIndex(PathToFileIndex(path, true));
    if (record == nullptr || record->file == nullptr)
        return;
    // The full object count is an upper bound, since objects without a factory and removed ones
    // are left out below.
    localIDs.reserve(record->file->GetObjects().size());
    classIDs.reserve(record->file->GetObjects().size());
    dynamic_array<int64_t> listed(kMemTempAlloc);
    record->file->ListObjectsWithFactory(listed);
    for (int64_t localID : listed)
    {
        if (IsRemoved(*record, localID))
            continue;
        // Both arrays grow in the same step, so entry i of one describes entry i of the other,
        // provided they came in with equal lengths.
        localIDs.push_back(localID);
        classIDs.push_back(record->file->GetClassIDOfObject(localID));
    }
}

void PersistentManager::GetLoadedInstanceIDsOfFile(const std::string& path, std::set<int32_t>& out)
{
    Mutex::AutoLock lock(m_Mutex);
    // Looked up without creating, so that a mere question does not give an unknown path a slot.
    const int32_t fileIndex = PathToFileIndex(path, false);
    if (fileIndex != -1)
        m_Remapper->GetLoadedInstanceIDsOfFileIndex(fileIndex, out);
}

// Drops the remapper's entries for the file but keeps its index, path and stream slot. False means
// only that the path was never registered.
bool PersistentManager::ForgetFileMappings(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t fileIndex = PathToFileIndex(path, false);
    if (fileIndex == -1)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper->RemoveCompleteFileIndex(fileIndex, removed);
    return true;
}

int32_t PersistentManager::LocalToInstanceID(const LocalPPtrIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    // Resolves against the file being read on behalf of the current load. Outside a read the index
    // is -1 and the result is 0.
    return LocalToInstanceID(m_ActiveReadFileIndex, identifier);
}

// Turns a stored reference into an instance ID; 0 stands for a null or unresolvable reference.
// With the table 0:5, 1:2, 2:7 of file 5, a reference with m_FileID 2 and m_PathID 40 becomes the
// instance ID of object 40 in file 7. The target file is neither opened nor checked for the
// object.
int32_t PersistentManager::LocalToInstanceID(int32_t fileIndex, const LocalPPtrIdentifier& identifier)
{
    Mutex::AutoLock lock(m_Mutex);
    if (identifier.m_PathID == 0 || fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_LocalToGlobal.size())
        return 0;
    int32_t global = fileIndex;
    if (identifier.m_FileID != 0)
    {
        global = m_LocalToGlobal[fileIndex].Find(identifier.m_FileID);
        if (global == -1)
            return 0;
    }
    SerializedObjectIdentifier target;
    target.serializedFileIndex = global;
    target.localIdentifierInFile = identifier.m_PathID;
    return m_Remapper->SerializedObjectIdentifierToInstanceID(target);
}

// The reverse direction, numbered for the file in m_ActiveWriteFileIndex. A target file not yet
// referenced is added to that file's external references on the spot. A null or unmapped ID gives
// the default identifier, both parts 0.
LocalPPtrIdentifier PersistentManager::InstanceIDToLocal(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    LocalPPtrIdentifier result;
    SerializedObjectIdentifier identifier;
    // Without a file being written there is no table to number the reference in.
    if (instanceID == 0 || m_ActiveWriteFileIndex < 0 ||
        static_cast<size_t>(m_ActiveWriteFileIndex) >= m_GlobalToLocal.size() ||
        !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return result;
    const int32_t writeIndex = m_ActiveWriteFileIndex;
    int32_t local = m_GlobalToLocal[writeIndex].Find(identifier.serializedFileIndex);
    if (local == -1)
    {
        StreamRecord& record = m_Streams[writeIndex];
        if (record.file == nullptr)
            return result;
        local = record.file->AddExternalReference(FileIndexToPath(identifier.serializedFileIndex).c_str());
        // Both tables get the new number, so later references to the same file reuse it and
        // reading it back finds the same target.
        m_GlobalToLocal[writeIndex].Insert(identifier.serializedFileIndex, local) = local;
        m_LocalToGlobal[writeIndex].Insert(local, identifier.serializedFileIndex) = identifier.serializedFileIndex;
    }
    result.m_FileID = local;
    result.m_PathID = identifier.localIdentifierInFile;
    return result;
}

// Cuts the tie between an instance ID and its stored object. Mode 1 also lists the object as
// removed, so the file no longer offers it for loading. An ID without a live object still loses
// its mapping.
void PersistentManager::MakeObjectNonPersistent(int32_t instanceID, int32_t mode)
{
    Object* object = FindObjectInMap(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (mode == 1)
    {
        // The identifier is fetched before Remove below, which deletes the very mapping it comes
        // from.
        SerializedObjectIdentifier identifier;
        if (m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        {
            StreamRecord* record = GetSerializedFileForIndex(identifier.serializedFileIndex);
            if (record != nullptr && record->file != nullptr)
            {
                if (record->removedObjects == nullptr)
                    record->removedObjects = TALVO_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
                record->removedObjects->push_back(identifier.localIdentifierInFile);
            }
        }
    }
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

// The object model's entry points -----------------------------------------------------------

LocalPPtrIdentifier PersistentManager::InstanceIDToLocalPPtrIdentifier(int32_t instanceID)
{
    return InstanceIDToLocal(instanceID);
}

int32_t PersistentManager::LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier& identifier)
{
    return LocalToInstanceID(identifier);
}

Object* PersistentManager::FindOrLoadObject(int32_t instanceID)
{
    // The common case costs one map lookup and takes neither manager lock here; only a miss goes
    // on to load.
    if (Object* object = FindObjectInMap(instanceID))
        return object;
    return LoadObjectOnDemand(instanceID);
}

Object* PersistentManager::FindOrLoadObjectLocked(int32_t instanceID)
{
    // The object returned may still be empty: during a load a reference needs only its address,
    // and LoadRequestedObjects reads the contents later.
    return FindOrCreateForRead(instanceID);
}

Object* PersistentManager::FindObjectBeingLoaded(int32_t instanceID)
{
    // Gives only objects whose read is finished, never one still being filled in.
    return LookupCompletedThreadedObject(instanceID);
}

bool PersistentManager::IsInstanceIDOnDisk(int32_t instanceID)
{
    return IsObjectAvailableOnDisk(instanceID);
}

void PersistentManager::ReserveInstanceIDRanges()
{
    ReserveBuiltinInstanceIDs();
}

int32_t PersistentManager::GetPersistentInstanceIDCounter()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper->GetHighestInstanceID();
}

// Loading -------------------------------------------------------------------------------------

void SetPrepareScriptForLoadFunction(PrepareScriptForLoadFunction function)
{
    gPrepareScriptForLoad = function;
}

PrepareScriptForLoadFunction GetPrepareScriptForLoadFunction()
{
    return gPrepareScriptForLoad;
}

// Creates the object without reading its data; the caller reads it afterwards. For a component
// with a script, the script is fetched and handed to the hook first, so the hook has run by the
// time the data is read. Null means the file gave no data for the ID or the class could not be
// created.
Object* PersistentManager::ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID)
{
    int32_t classID = 0;
    LocalSerializedObjectIdentifier script;
    MemoryLabel label = kMemBaseObject;
    if (!file.GetProduceData(localID, classID, script, label))
        return nullptr;
    Object* object = CreateObjectOfClass(classID, instanceID, label, kCreateObjectFromNonMainThread);
    if (object == nullptr)
    {
        ErrorString(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped "
                                 "from the build even though it is needed. Try disabling 'Strip Engine Code' in "
                                 "Player Settings.",
                                 classID));
        return nullptr;
    }
    if (script.localIdentifierInFile != 0 && IsDerivedFromClassID(classID, kClassIDMonoBehaviour))
    {
        LocalPPtrIdentifier reference;
        reference.m_FileID = script.localSerializedFileIndex;
        reference.m_PathID = script.localIdentifierInFile;
        // Uses the file index passed in, because m_ActiveReadFileIndex is not yet switched to this
        // file when LoadObjectLocked produces an object.
        const int32_t scriptID = LocalToInstanceID(fileIndex, reference);
        Object* scriptObject = ReadScriptOfComponent(scriptID);
        // An object already in memory can be of another class, so the class is tested again here;
        // the hook still runs, with a null script.
        if (scriptObject != nullptr && scriptObject->GetClassID() != kClassMonoScript)
            scriptObject = nullptr;
        if (gPrepareScriptForLoad != nullptr)
            gPrepareScriptForLoad(*object, scriptID, scriptObject);
    }
    return object;
}

// A script of this load (of any file) that has not been read yet is read now, on this
// thread, nested in whatever read produced its component (the file's block cache keeps the
// blocks outer reads hold). Only a stored script asset is read; a reference naming another
// class gives nothing.
Object* PersistentManager::ReadScriptOfComponent(int32_t scriptID)
{
    if (scriptID == 0)
        return nullptr;
    // Both are recursive and already held inside a load; the order is the manager's own.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    if (Object* loaded = FindObjectInMap(scriptID))
        return loaded;
    auto found = m_ThreadedLoads.find(scriptID);
    // Read already, or being read further up this thread's stack.
    if (found != m_ThreadedLoads.end() && (found->second.completed || found->second.loadRequested))
        return found->second.object;
    int32_t fileIndex = -1;
    int64_t localID = 0;
    SerializedFile* file = nullptr;
    if (!GetCheckedFile(scriptID, fileIndex, localID, file))
        return nullptr;
    if (file->GetClassIDOfObject(localID) != kClassMonoScript)
        return nullptr;
    // Objects of a preallocated range are read as the whole-file loader reads them: not
    // persistent.
    const bool preallocated = m_Remapper->HasPreallocatedRange() && scriptID >= m_Remapper->GetRangeStart() &&
                              scriptID <= m_Remapper->GetRangeEnd();
    return LoadObjectLocked(scriptID, !preallocated);
}

// Finds or creates the pending record of an instance ID. With requestLoad true the caller promises
// to read the object now; with false a new record stays marked as unread, which is how
// LoadRequestedObjects finds it. Asking with false never withdraws an earlier request.
PersistentManager::ThreadedLoadRecord*
PersistentManager::FindOrProduceThreadedRecord(SerializedFile& file, int32_t fileIndex, int64_t localID,
                                               int32_t instanceID, bool requestLoad)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    auto found = m_ThreadedLoads.find(instanceID);
    if (found == m_ThreadedLoads.end())
    {
        // May itself load a script and so add other records. The map is therefore not touched
        // through the earlier search result; the new record goes in by a fresh emplace.
        Object* object = ProduceObject(file, fileIndex, localID, instanceID);
        if (object == nullptr)
            return nullptr;
        ThreadedLoadRecord record;
        record.instanceID = instanceID;
        record.object = object;
        record.loadRequested = requestLoad;
        found = m_ThreadedLoads.emplace(instanceID, record).first;
    }
    else if (requestLoad)
    {
        found->second.loadRequested = true;
    }
    return &found->second;
}

void PersistentManager::CompleteThreadedRecord(int32_t instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    auto found = m_ThreadedLoads.find(instanceID);
    if (found == m_ThreadedLoads.end())
        return;
    // Runs before the flag is set and under the lock, so another thread that sees completed also
    // sees the finished loading-thread step.
    found->second.object->AwakeAfterLoadOnLoadingThread();
    found->second.completed = true;
}

// Makes fileIndex the file that references resolve against for the duration of the read. Reads
// nest: if an object of file 5 causes a script in file 2 to be read, the index goes 5, 2, 5.
// Resetting to -1 instead would turn the outer object's remaining references into 0.
void PersistentManager::ReadObjectInto(SerializedFile& file, int32_t fileIndex, int64_t localID, bool persistent,
                                       Object& object)
{
    const int32_t previous = m_ActiveReadFileIndex;
    m_ActiveReadFileIndex = fileIndex;
    file.ReadObject(localID, true, persistent, object);
    m_ActiveReadFileIndex = previous;
}

// Produces and reads one object without registering or waking it; it stays in m_ThreadedLoads
// until integrated.
Object* PersistentManager::LoadObjectLocked(int32_t instanceID, bool persistent)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        auto found = m_ThreadedLoads.find(instanceID);
        // Also true for an object being read further up the stack, which is what ends reference
        // cycles. Such an object is returned as it is, perhaps half read.
        if (found != m_ThreadedLoads.end() && found->second.loadRequested)
            return found->second.object;
    }
    int32_t fileIndex = -1;
    int64_t localID = 0;
    SerializedFile* file = nullptr;
    if (!GetCheckedFile(instanceID, fileIndex, localID, file))
        return nullptr;
    // Marks the record as requested before the read starts, so that a nested request for the same
    // ID takes the early return above.
    ThreadedLoadRecord* record = FindOrProduceThreadedRecord(*file, fileIndex, localID, instanceID, true);
    if (record == nullptr)
        return nullptr;
    // Copied out before the read, since reading can add further records through
    // FindOrCreateForRead.
    Object* object = record->object;
    ReadObjectInto(*file, fileIndex, localID, persistent, *object);
    CompleteThreadedRecord(instanceID);
    return object;
}

// Resolves a reference met during a read, without reading its target: first a live object, then a
// pending one, else a new empty object left for LoadRequestedObjects. This keeps long reference
// chains from becoming deep recursion.
Object* PersistentManager::FindOrCreateForRead(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    if (Object* object = FindObjectInMap(instanceID))
        return object;
    auto found = m_ThreadedLoads.find(instanceID);
    if (found != m_ThreadedLoads.end())
        return found->second.object;
    // Only reached inside a load, whose thread already holds m_Mutex.
    Mutex::AutoLock lock(m_Mutex);
    int32_t fileIndex = -1;
    int64_t localID = 0;
    SerializedFile* file = nullptr;
    if (!GetCheckedFile(instanceID, fileIndex, localID, file))
        return nullptr;
    ThreadedLoadRecord* record = FindOrProduceThreadedRecord(*file, fileIndex, localID, instanceID, false);
    return record != nullptr ? record->object : nullptr;
}

// Reads the objects that were only referred to, round by round, until none is left unread. If A,
// already read, refers to B and B to C, the first round reads B, which adds C, the second reads C,
// and the third finds nothing and returns.
void PersistentManager::LoadRequestedObjects()
{
    dynamic_array<int32_t> pending(kMemTempAlloc);
    pending.reserve(100);
    for (;;)
    {
        pending.clear();
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            // The IDs are copied out first, because the reads below add records to the map being
            // walked.
            for (const auto& entry : m_ThreadedLoads)
            {
                if (!entry.second.loadRequested)
                    pending.push_back(entry.first);
            }
        }
        if (pending.empty())
            return;
        const size_t before = GetThreadedObjectCount();
        bool progressed = false;
        // The compound assignment evaluates the call for every ID; a short-circuiting form would
        // stop loading after the first success.
        for (int32_t instanceID : pending)
            progressed |= LoadObjectLocked(instanceID) != nullptr;
        // A record whose object can no longer be read (its file went away) would be
        // collected forever: mark it requested so that the loop ends.
        if (!progressed && GetThreadedObjectCount() == before)
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            for (int32_t instanceID : pending)
            {
                auto found = m_ThreadedLoads.find(instanceID);
                if (found != m_ThreadedLoads.end())
                    found->second.loadRequested = true;
            }
        }
    }
}

// Loads one object for immediate use and returns it registered and awake. An object another load
// has finished is just integrated; otherwise it is read here with all it refers to.
Object* PersistentManager::LoadObjectOnDemand(int32_t instanceID)
{
    // Locked by hand, because IntegrateThreadedObject releases it on both of its paths. It is
    // therefore free again before m_Mutex is taken, which keeps the lock order.
    m_IntegrationMutex.Lock();
    if (Object* object = IntegrateThreadedObject(instanceID))
        return object;

    Mutex::AutoLock lock(m_Mutex);
    // The mutex is recursive, so a load started from inside a read gets this far on the same
    // thread. It is refused here, since integrating now would wake objects that are only partly
    // read.
    if (m_ActiveReadFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                    "(Constructors of C# classes may not load objects either eg. EditorGUIUtility.TextContent "
                    "should be moved to OnEnable. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObjectLocked(instanceID);
    // Registers and wakes this object along with those its read brought in.
    if (object != nullptr)
        IntegratePendingObjects();
    return object;
}

// Must be entered with m_IntegrationMutex held and returns with it released, found or not.
// Unfinished records are left alone, as their objects may still be being read.
Object* PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    auto found = m_ThreadedLoads.find(instanceID);
    if (found == m_ThreadedLoads.end() || !found->second.completed)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = found->second.object;
    m_ThreadedLoads.erase(found);
    {
        InstanceIDMapAutoLock mapLock;
        // Done under the same lock as the erase above, so a thread holding that lock finds the
        // object either among the records or in the map, without a gap between.
        Object::RegisterWithCachedClassID(object);
    }
    m_IntegrationMutex.Unlock();
    // Damaged references are repaired before the object wakes.
    object->CheckConsistency();
    object->AwakeAfterLoad(kAwakeFromLoadFromFile);
    return object;
}

// Empties the records, finished or not, so LoadRequestedObjects has to run first if objects may
// still be unread.
void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        queue.Reserve(m_ThreadedLoads.size());
        for (auto& entry : m_ThreadedLoads)
        {
            if (entry.second.object != nullptr)
                queue.Add(*entry.second.object);
        }
        m_ThreadedLoads.clear();
    }
    // All objects enter the map before the first one wakes, so a waking object can look up the
    // others by ID whatever their order.
    queue.RegisterObjectsInMap();
    queue.AwakeInInstanceIDOrder(kAwakeFromLoadFromFile, true);
}

// Repeats because waking objects may bring in new records. The two callers already hold m_Mutex,
// which the reads inside take again; entering without it would reverse the lock order.
void PersistentManager::IntegratePendingObjects()
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    while (!m_ThreadedLoads.empty())
    {
        LoadRequestedObjects();
        IntegrateAllThreadedObjects();
    }
}

// Moves the listed records into the caller's queue, in list order, and forgets them here;
// registering and waking are then up to whoever owns the queue. IDs without a record are passed
// over.
void PersistentManager::TakeThreadedObjects(const int32_t* instanceIDs, int32_t count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    if (count <= 0)
        return;
    queue.Reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        auto found = m_ThreadedLoads.find(instanceIDs[i]);
        if (found == m_ThreadedLoads.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(*found->second.object);
        m_ThreadedLoads.erase(found);
    }
}

void PersistentManager::CollectThreadedInstanceIDs(dynamic_array<int32_t>& out)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    for (const auto& entry : m_ThreadedLoads)
        out.push_back(entry.first);
}

Object* PersistentManager::LookupThreadedObject(int32_t instanceID)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    auto found = m_ThreadedLoads.find(instanceID);
    return found != m_ThreadedLoads.end() ? found->second.object : nullptr;
}

Object* PersistentManager::LookupCompletedThreadedObject(int32_t instanceID)
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    auto found = m_ThreadedLoads.find(instanceID);
    return found != m_ThreadedLoads.end() && found->second.completed ? found->second.object : nullptr;
}

size_t PersistentManager::GetThreadedObjectCount()
{
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    return m_ThreadedLoads.size();
}

// Sets entries to 0 instead of erasing them, so the list keeps its length and entry i still
// matches localIDs[i] in LoadFileCompletelyThreaded.
void PersistentManager::DropPendingAndLoadedIDs(int32_t* instanceIDs, int32_t count)
{
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        for (int32_t i = 0; i < count; ++i)
        {
            if (instanceIDs[i] != 0 && m_ThreadedLoads.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
        }
    }
    ClearLoadedInstanceIDs(instanceIDs, count);
}

// Reads the listed objects and all they refer to, leaving them pending for a later integration.
// Only listed objects count as progress steps and reach the callbacks; referenced ones are read at
// the end without either.
void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress& progress)
{
    Mutex::AutoLock lock(m_Mutex);
    if (count <= 0 || instanceIDs == nullptr)
        return;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Works on a copy, because dropped IDs are zeroed in place and the caller's list is const.
    ids.assign(instanceIDs, instanceIDs + count);
    DropPendingAndLoadedIDs(ids.data(), count);
    for (int32_t instanceID : ids)
    {
        // Counted before any skip, so IDs that are already loaded or cannot be read still move the
        // progress on.
        progress.Step();
        if (instanceID == 0)
            continue;
        int32_t fileIndex = -1;
        int64_t localID = 0;
        SerializedFile* file = nullptr;
        if (!GetCheckedFile(instanceID, fileIndex, localID, file))
            continue;
        ThreadedLoadRecord* record = FindOrProduceThreadedRecord(*file, fileIndex, localID, instanceID, true);
        // A list naming an object twice reads it once.
        if (record == nullptr || record->completed)
            continue;
        Object* object = record->object;
        ReadObjectInto(*file, fileIndex, localID, true, *object);
        CompleteThreadedRecord(instanceID);
        progress.ObjectLoaded(object);
    }
    LoadRequestedObjects();
}

// Loads a whole file when count is -1, otherwise the listed local IDs, and writes the instance ID
// used for each into instanceIDs. Returns 0 on success and 1 for bad arguments, a file that cannot
// be opened or IDs that do not fit. The objects stay pending until integrated. An object that
// cannot be produced is skipped without failing the load.
int32_t PersistentManager::LoadFileCompletelyThreaded(const std::string& path, const int64_t* localIDs,
                                                      int32_t* instanceIDs, int32_t count, bool preallocate,
                                                      LoadProgress& progress)
{
    Mutex::AutoLock lock(m_Mutex);
    if (count < -1 || (count > 0 && (localIDs == nullptr || instanceIDs == nullptr)))
        return 1;
    const int32_t fileIndex = PathToFileIndex(path, true);
    StreamRecord* record = GetSerializedFileForIndex(fileIndex);
    if (record == nullptr || record->file == nullptr)
        return 1;
    SerializedFile* file = record->file;
    // Holds the file for the whole load, so closing its stream in a nested call cannot pull it
    // away; every exit after this point must release it.
    file->Retain();

    dynamic_array<int64_t> listedIDs(kMemTempAlloc);
    dynamic_array<int32_t> listedInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetLoadableLocalIDs(path, listedIDs);
        count = static_cast<int32_t>(listedIDs.size());
        // The number of objects is known only now, so the caller's total could not include them.
        progress.total += static_cast<float>(count);
        listedInstanceIDs.resize(listedIDs.size(), 0);
        localIDs = listedIDs.data();
        instanceIDs = listedInstanceIDs.data();
    }

    if (preallocate)
    {
        int64_t largest = 0;
        bool fits = true;
        for (int32_t i = 0; i < count; ++i)
        {
            // Every ID must be start + 2 * local ID inside the range: no negative local
            // IDs and no range past the largest persistent instance ID.
            fits &= localIDs[i] >= 0;
            largest = std::max(largest, localIDs[i]);
        }
        // With start 20000 and local IDs 1, 3 and 8, the largest is 8 and the instance IDs become
        // 20002, 20006 and 20016.
        int32_t start = 0;
        if (!fits || !m_Remapper->PreallocateRange(fileIndex, largest, start))
        {
            ErrorString(FormatString("Could not load '%s': its object identifiers do not fit the instance ID range.",
                                     path.c_str()));
            file->Release();
            return 1;
        }
        for (int32_t i = 0; i < count; ++i)
            instanceIDs[i] = static_cast<int32_t>(start + 2 * localIDs[i]);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = localIDs[i];
            instanceIDs[i] = m_Remapper->SerializedObjectIdentifierToInstanceID(identifier);
        }
        DropPendingAndLoadedIDs(instanceIDs, count);
    }

    if (!(preallocate && count == 0))
    {
        // All objects of this loop lie in one file, so the index is set once around it; nested
        // reads put it back to this file when they finish.
        const int32_t previous = m_ActiveReadFileIndex;
        m_ActiveReadFileIndex = fileIndex;
        for (int32_t i = 0; i < count; ++i)
        {
            progress.Step();
            if (instanceIDs[i] == 0)
                continue;
            ThreadedLoadRecord* threaded =
                FindOrProduceThreadedRecord(*file, fileIndex, localIDs[i], instanceIDs[i], true);
            if (threaded == nullptr)
                continue;
            Object* object = threaded->object;
            // A script read early for a component listed before it is not read twice.
            if (!threaded->completed)
            {
                // Objects in a preallocated range are read as not persistent, the same choice
                // ReadScriptOfComponent makes for their scripts.
                file->ReadObject(localIDs[i], true, !preallocate, *object);
                CompleteThreadedRecord(instanceIDs[i]);
            }
            // Called also for an object read early, so each listed object that was produced is
            // reported.
            progress.ObjectLoaded(object);
        }
        m_ActiveReadFileIndex = previous;
    }
    LoadRequestedObjects();
    if (preallocate)
        m_Remapper->ClearPreallocatedRange();
    file->Release();
    return 0;
}

// The blocking form: loads and integrates in one call, without callbacks. Integration runs even
// when the load returns 1, and takes in whatever else was pending.
int32_t PersistentManager::LoadFileCompletely(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    LoadProgress progress;
    const int32_t result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllThreadedObjects();
    return result;
}

// Reads the stored data again into an existing object, so pointers to it stay valid. The object
// must be mapped to a file that still contains it.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    // GetCheckedFile repeats this lookup; doing it first serves to tell "never stored" from
    // "stored but not found" in the message.
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(object->GetInstanceID(), identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object->GetInstanceID());
        return false;
    }
    int32_t fileIndex = -1;
    int64_t localID = 0;
    SerializedFile* file = nullptr;
    if (!GetCheckedFile(object->GetInstanceID(), fileIndex, localID, file))
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", object->GetInstanceID());
        return false;
    }
    m_ActiveReadFileIndex = fileIndex;
    file->ReadObject(localID, true, true, *object);
    // Called directly because this object has no pending record for CompleteThreadedRecord to work
    // on.
    object->AwakeAfterLoadOnLoadingThread();
    m_ActiveReadFileIndex = -1;
    // What was read again is checked as any load is, before it wakes.
    object->CheckConsistency();
    object->AwakeAfterLoad(kAwakeFromLoadFromFile);
    // The new data may refer to objects that are not loaded; the read left them as pending
    // records, which are read and woken here.
    IntegratePendingObjects();
    return true;
}

// Path-name manager -----------------------------------------------------------------------

PathNamePersistentManager::~PathNamePersistentManager()
{
    Shutdown();
}

// Gives each distinct path a lasting index, ignoring the case of ASCII letters. "Data/Level0" and
// "data/level0" share one index, and FileIndexToPath returns the spelling that came first. Without
// create, an unknown path gives -1.
int32_t PathNamePersistentManager::PathToFileIndex(const std::string& path, bool create)
{
    Mutex::AutoLock lock(GetMainMutex());
    std::string key = path;
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    auto found = m_Indices.find(key);
    if (found != m_Indices.end())
        return found->second;
    if (!create)
        return -1;
    // The index is the next position in m_Paths. The path and the stream slot are appended
    // together under the lock, so the same number addresses both.
    const int32_t index = static_cast<int32_t>(m_Paths.size());
    m_Indices.emplace(key, index);
    m_Paths.push_back(path);
    AddStreamSlot();
    return index;
}

std::string PathNamePersistentManager::FileIndexToPath(int32_t fileIndex) const
{
    // The loading thread may add paths meanwhile.
    Mutex::AutoLock lock(const_cast<PathNamePersistentManager*>(this)->GetMainMutex());
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Paths.size())
        return std::string();
    // Returned by value, since a reference could be left dangling when another thread adds a path.
    return m_Paths[fileIndex];
}

PersistentManager* CreatePathNamePersistentManager()
{
    // Memory and construction are separate steps, so destruction must mirror them: an explicit
    // destructor call, then TALVO_FREE with the same label, as DestroyPersistentManager does.
    void* memory = TALVO_MALLOC_ALIGNED(kMemManager, sizeof(PathNamePersistentManager), 16);
    return new (memory) PathNamePersistentManager();
}

void DestroyPersistentManager()
{
    // Copied first, because the destructor sets the global to null and the memory still has to be
    // freed afterwards.
    PersistentManager* manager = gPersistentManager;
    if (manager == nullptr)
        return;
    manager->~PersistentManager();
    TALVO_FREE(kMemManager, manager);
    gPersistentManager = nullptr;
    // The files are closed: no read of theirs is left in flight.
    DestroyAsyncReadManager();
}

// For callers that may run before the manager exists or after it is destroyed: the result is then
// null.
PersistentManager* GetPersistentManagerPtr()
{
    return gPersistentManager;
}

PersistentManager& GetPersistentManager()
{
    // Dereferenced without a check, so this may be called only while a manager exists.
    return *gPersistentManager;
}
