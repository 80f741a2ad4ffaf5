#pragma once

#include "Runtime/Serialize/Persistent/LocalPPtrIdentifier.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

class Object;
class SerializedFile;

// Sorted (key, value) pairs; lookups are binary searches.
class FileIndexTable
{
public:
    // -1 when absent.
    int32_t Find(int32_t key) const;
    // Inserts key with value unless key is present; answers the stored value's slot.
    int32_t& Insert(int32_t key, int32_t value);
    void Clear() { m_Entries.clear(); }
    size_t size() const { return m_Entries.size(); }

private:
    std::vector<std::pair<int32_t, int32_t>> m_Entries;
};

// Progress of one loading-thread operation over a list of objects.
struct LoadProgress
{
    typedef void (*Callback)(Object* loaded, void* userData);

    LoadProgress() : callbacks(kMemSerialization) {}
    // done = min(done + 1, total); the output gets done * weight / total (1 for total 0).
    void Step();
    void ObjectLoaded(Object* object) const;

    // Written on the loading thread while the main thread reads it.
    std::atomic<float>* progressOutput = nullptr;
    float weight = 0.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<std::pair<Callback, void*>> callbacks;
};

// Owner of every open serialized file and authority on object identity across files;
// also reads objects, on the main thread on demand or on the loading thread, and hands
// them to the object model. Lock order: m_Mutex, m_IntegrationMutex, the instance-ID
// map lock; m_ExternalStreamMutex is taken last and alone.
class PersistentManager
{
public:
    struct StreamRecord
    {
        SerializedFile* file = nullptr;
        dynamic_array<int64_t>* removedObjects = nullptr;
        int32_t loadError = 0;
        // Why the file could not be opened, and where its reading stopped.
        std::string failure;
    };

    struct ThreadedLoadRecord
    {
        int32_t instanceID = 0;
        Object* object = nullptr;
        bool completed = false;
        bool loadRequested = false;
    };

    enum LoadErrorCode : int32_t
    {
        kLoadErrorNone = 0,
        kLoadErrorNewerVersion = 1,
        kLoadErrorFailed = -1,
    };

    PersistentManager();
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Path names and file indices; the concrete manager decides how paths are keyed.
    int32_t PathToFileIndex(const EngineString& path, bool create)
    {
        return PathToFileIndex(std::string(path.c_str()), create);
    }
    virtual int32_t PathToFileIndex(const std::string& path, bool create) = 0;
    virtual std::string FileIndexToPath(int32_t fileIndex) const = 0;
    EngineString FileIndexToPathEngine(int32_t fileIndex) const
    {
        return EngineString(FileIndexToPath(fileIndex).c_str());
    }

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Grows every per-index array by one; called when a new file index is made.
    void AddStreamSlot();
    void ReserveBuiltinInstanceIDs();

    // Files and streams ---------------------------------------------------------------
    // Opens the file of the index when closed; the caller holds m_Mutex.
    StreamRecord* GetSerializedFileForIndex(int32_t fileIndex);
    SerializedFile* GetSerializedFile(const std::string& path);
    bool LoadExternalStream(const std::string& keyPath, const std::string& filePath, int32_t options,
                            uint32_t startOffset, uint32_t endOffset);
    void UnloadStream(const std::string& path, bool freeRemovedList = true);
    bool IsStreamLoaded(const std::string& path);
    bool IsExternalStreamPath(const std::string& path);
    void UnloadUnusedSerializedFiles();
    std::string GetLoadErrorMessage(const std::string& path);
    // The line that follows that message: which file the path is and the first thing that
    // failed in it (for a file that could not be opened, the place its reader stopped at);
    // empty while the file is open.
    std::string GetLoadFailureDetail(const std::string& path);
    void SetPathRemap(const std::string& path, const std::string& absolutePath);
    std::string RemapToAbsolutePath(const std::string& path);

    // Identity ------------------------------------------------------------------------
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out);
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, int32_t& fileIndex, int64_t& localID);
    int32_t SerializedObjectIdentifierToInstanceID(const std::string& path, int64_t localID);
    int32_t GetClassIDOfInstanceID(int32_t instanceID);
    int32_t GetClassIDOfObject(const std::string& path, int64_t localID);
    bool IsObjectAvailableOnDisk(int32_t instanceID);
    void GetLoadableLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs);
    void GetLoadableLocalIDsAndClassIDs(const std::string& path, dynamic_array<int64_t>& localIDs,
                                        dynamic_array<int32_t>& classIDs);
    void GetLoadedInstanceIDsOfFile(const std::string& path, std::set<int32_t>& out);
    bool ForgetFileMappings(const std::string& path);
    int32_t LocalToInstanceID(const LocalPPtrIdentifier& identifier);
    int32_t LocalToInstanceID(int32_t fileIndex, const LocalPPtrIdentifier& identifier);
    LocalPPtrIdentifier InstanceIDToLocal(int32_t instanceID);
    // Mode 1 records the object as removed from its file so that it is not read again.
    void MakeObjectNonPersistent(int32_t instanceID, int32_t mode);

    // Loading -------------------------------------------------------------------------
    Object* LoadObjectOnDemand(int32_t instanceID);
    bool ReloadFromDisk(Object* object);
    void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress& progress);
    // persistent false: read as the objects of a preallocated range are (not persistent).
    Object* LoadObjectLocked(int32_t instanceID, bool persistent = true);
    // 0 on success, 1 when the file has no index, does not open, or cannot be given a
    // preallocated ID range. count -1 loads every loadable object of the file (localIDs
    // and instanceIDs may then be null); otherwise both arrays hold count entries, and
    // instanceIDs receives each object's instance ID (0 for one skipped).
    int32_t LoadFileCompletelyThreaded(const std::string& path, const int64_t* localIDs, int32_t* instanceIDs,
                                       int32_t count, bool preallocate, LoadProgress& progress);
    int32_t LoadFileCompletely(const std::string& path);
    Object* FindOrCreateForRead(int32_t instanceID);
    // Inside a load (the loading thread or an on-demand load): the script asset a script
    // component names, read now when it belongs to the load and has not been read yet, so
    // that the component gets its class and instance before its own fields. Null when the
    // ID names nothing, or an object that is not a stored script asset.
    Object* ReadScriptOfComponent(int32_t scriptID);
    // Entered with m_IntegrationMutex held; releases it.
    Object* IntegrateThreadedObject(int32_t instanceID);
    void IntegrateAllThreadedObjects();
    void IntegratePendingObjects();
    void TakeThreadedObjects(const int32_t* instanceIDs, int32_t count, AwakeFromLoadQueue& queue);
    void CollectThreadedInstanceIDs(dynamic_array<int32_t>& out);
    Object* LookupThreadedObject(int32_t instanceID);
    Object* LookupCompletedThreadedObject(int32_t instanceID);
    size_t GetThreadedObjectCount();
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    // The object model's entry points ----------------------------------------------------
    LocalPPtrIdentifier InstanceIDToLocalPPtrIdentifier(int32_t instanceID);
    int32_t LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier& identifier);
    // The loaded object, else read from its file.
    Object* FindOrLoadObject(int32_t instanceID);
    Object* FindOrLoadObjectLocked(int32_t instanceID);
    Object* FindObjectBeingLoaded(int32_t instanceID);
    bool IsInstanceIDOnDisk(int32_t instanceID);
    void ReserveInstanceIDRanges();
    // The same operations under the names the object model's callers know them by.
    int32_t GetInstanceIDFromPathAndFileID(const std::string& path, int64_t localID)
    {
        return SerializedObjectIdentifierToInstanceID(path, localID);
    }
    void LoadObjects(const int32_t* instanceIDs, int32_t count, LoadProgress& progress)
    {
        LoadObjectsThreaded(instanceIDs, count, progress);
    }
    bool IsStreamRegistered(const std::string& path) { return IsExternalStreamPath(path); }

    // The last persistent instance ID handed out.
    int32_t GetPersistentInstanceIDCounter();
    InstanceIDRemapper& GetRemapper() { return *m_Remapper; }
    int32_t GetActiveReadFileIndex() const { return m_ActiveReadFileIndex; }

protected:
    Mutex& GetMainMutex() { return m_Mutex; }
    // Closes every stream; the concrete manager's destructor calls it while its path
    // table still exists.
    void Shutdown();

private:
    bool GetCheckedFile(int32_t instanceID, int32_t& fileIndex, int64_t& localID, SerializedFile*& file);
    bool IsRemoved(const StreamRecord& record, int64_t localID) const;
    void BuildFileIndexTables(SerializedFile& file, int32_t fileIndex);
    void CloseStream(StreamRecord& record, bool freeRemovedList);
    Object* ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID);
    ThreadedLoadRecord* FindOrProduceThreadedRecord(SerializedFile& file, int32_t fileIndex, int64_t localID,
                                                    int32_t instanceID, bool requestLoad);
    void CompleteThreadedRecord(int32_t instanceID);
    void LoadRequestedObjects();
    void DropPendingAndLoadedIDs(int32_t* instanceIDs, int32_t count);
    void ReadObjectInto(SerializedFile& file, int32_t fileIndex, int64_t localID, bool persistent, Object& object);

    dynamic_array<StreamRecord> m_Streams;
    std::vector<FileIndexTable> m_GlobalToLocal;
    std::vector<FileIndexTable> m_LocalToGlobal;
    InstanceIDRemapper* m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemaps;
    std::set<std::string> m_ExternalStreamPaths;
    int32_t m_ActiveReadFileIndex;
    int32_t m_ActiveWriteFileIndex;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_ExternalStreamMutex;
    // Objects produced but not yet handed to the object model; ordered by instance ID.
    std::map<int32_t, ThreadedLoadRecord> m_ThreadedLoads;
    bool m_ShutDown = false;
};

// Turns path names into file indices: paths that differ only in the case of A to Z
// name the same file, which keeps the case of its first registration.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager() = default;
    ~PathNamePersistentManager() override;

    using PersistentManager::PathToFileIndex;
    int32_t PathToFileIndex(const std::string& path, bool create) override;
    std::string FileIndexToPath(int32_t fileIndex) const override;

private:
    std::vector<std::string> m_Paths;
    std::map<std::string, int32_t> m_Indices;
};

PersistentManager* CreatePathNamePersistentManager();
void DestroyPersistentManager();
// Null while no manager exists.
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();

// Hook for script components read from a file: the scripting bridge prepares the
// behaviour for its script (found, or null) before its fields are read.
typedef void (*PrepareScriptForLoadFunction)(Object& behaviour, int32_t scriptInstanceID, Object* script);
void SetPrepareScriptForLoadFunction(PrepareScriptForLoadFunction function);
PrepareScriptForLoadFunction GetPrepareScriptForLoadFunction();
