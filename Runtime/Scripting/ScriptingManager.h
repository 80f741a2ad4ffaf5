#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/FieldTraits.h"

class MonoScript;
class MonoScriptCache;

// Pseudo class IDs of the reverse table: the managed parameter types of engine messages.
constexpr int32_t kScriptingPseudoClassIDInt32 = 100000;
constexpr int32_t kScriptingPseudoClassIDBoolean = 100001;
constexpr int32_t kScriptingPseudoClassIDSingle = 100002;
constexpr int32_t kScriptingPseudoClassIDCollision = 100004;
constexpr int32_t kScriptingPseudoClassIDCollision2D = 100007;

// Core-library classes and methods the engine uses, looked up after every assembly
// load (InitCommonScriptingClasses).
struct CommonScriptingClasses
{
    ScriptingImageRef engineImage = nullptr; // the image of TalvoEngine.Object
    ScriptingClassRef systemEnum = nullptr;
    ScriptingClassRef systemIEnumerator = nullptr;
    ScriptingClassRef systemObject = nullptr;
    ScriptingClassRef systemIntPtr = nullptr;
    ScriptingClassRef systemUInt16 = nullptr;
    ScriptingClassRef systemUInt32 = nullptr;
    ScriptingClassRef systemInt16 = nullptr;
    ScriptingClassRef systemInt64 = nullptr;
    ScriptingClassRef systemBoolean = nullptr;
    ScriptingClassRef systemMulticastDelegate = nullptr;
    ScriptingClassRef systemHashtable = nullptr;
    ScriptingClassRef systemArrayList = nullptr;
    ScriptingClassRef systemDateTime = nullptr;
    ScriptingClassRef systemIDictionary = nullptr;
    ScriptingClassRef systemIList = nullptr;
    ScriptingClassRef systemByte = nullptr;
    ScriptingClassRef systemChar = nullptr;
    ScriptingClassRef systemInt32 = nullptr;
    ScriptingClassRef systemString = nullptr;
    ScriptingClassRef systemSingle = nullptr;
    ScriptingClassRef floatArray = nullptr; // one-dimensional System.Single[]
    ScriptingClassRef systemDouble = nullptr;
    ScriptingMethodRef iEnumeratorMoveNext = nullptr;
    ScriptingMethodRef iEnumeratorGetCurrent = nullptr;
    ScriptingMethodRef iDisposableDispose = nullptr;
};

// Runs the class-cache init list, then fills the record from the loaded assemblies; a
// missing class or method is logged with the assembly name "mscorlib.dll".
void InitCommonScriptingClasses(CommonScriptingClasses& common);

// The engine-facing half of the scripting bridge's global state: the script assets, the
// core-library classes, the tables between native class IDs and managed classes, and the
// script caches. Its only instance is the MonoManager in slot 5 of the manager table;
// this class has no class ID of its own.
class ScriptingManager : public GlobalGameManager
{
public:
    template <class T>
    using Allocator = StlAllocator<T, kMemScriptManager>;
    using ScriptSet = std::set<PPtr<MonoScript>, std::less<PPtr<MonoScript>>, Allocator<PPtr<MonoScript>>>;

    ScriptingManager(MemoryLabel label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // Every script asset of the player, in ascending instance ID.
    ScriptSet& GetScripts() { return m_Scripts; }
    const ScriptSet& GetScripts() const { return m_Scripts; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }

    // The managed class that wraps objects of the native class (its nearest ancestor's
    // when it has none); null for an ID that is not a registered class.
    ScriptingClassRef ClassIDToScriptingClass(int32_t classID) const;
    // The native (or pseudo) class ID a managed class stands for; -1 for any other class.
    int32_t ScriptingClassToClassID(ScriptingClassRef klass) const;
    // Both tables from the registered classes and the loaded assemblies.
    virtual void RebuildClassIDToScriptingClass();

    // The script-cache map, keyed by the hash of the key text; entries whose hashes meet
    // are told apart by the text. The main and the loading thread both use it.
    MonoScriptCache* FindMonoScriptCache(const char* key);
    // The mapped cache of the key with one more reference for the caller, taken under the
    // map's lock so that no release can free it in between; null when there is none.
    MonoScriptCache* RetainMonoScriptCache(const char* key);
    // Enters the cache unless a cache of its key is there already.
    void AddMonoScriptCache(MonoScriptCache& cache);
    // Lets go of the cache when it is mapped and nothing else holds it (count at most 1).
    void RemoveMonoScriptCache(MonoScriptCache& cache);

private:
    ScriptSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassRef, Allocator<ScriptingClassRef>> m_ClassIDToClass;
    std::multimap<int32_t, MonoScriptCache*, std::less<int32_t>, Allocator<std::pair<const int32_t, MonoScriptCache*>>>
        m_ScriptCaches;
    Mutex m_ScriptCacheMutex;
    // (class, class ID), sorted by class handle, one pair per class.
    std::vector<std::pair<ScriptingClassRef, int32_t>, Allocator<std::pair<ScriptingClassRef, int32_t>>> m_ClassToClassID;
};

// The manager in slot 5; it must exist.
ScriptingManager& GetScriptingManager();
