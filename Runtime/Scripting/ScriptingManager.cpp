/*
 * Fills the table of common managed classes, maps native class IDs to managed classes and back,
 * and keeps the shared script caches. RebuildClassIDToScriptingClass produces both maps: a vector
 * indexed by ID, and a list of pairs sorted by class handle for binary search. It reads the common
 * classes, so those must be filled first. The script caches sit in a multimap keyed by hash,
 * guarded by one mutex, and each entry owns one reference.
 */
#include "Runtime/Scripting/ScriptingManager.h"

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
constexpr const char kEngineAssemblyName[] = "TalvoEngine.dll";
constexpr const char kCoreLibraryName[] = "mscorlib.dll";

// Engine classes live in these namespaces of the engine assembly, searched in this order.
ScriptingClassRef FindEngineScriptingClassByName(const char* className)
{
    static const char* const kNamespaces[] = {"TalvoEngine", "TalvoEngine.Audio", "TalvoEngine.Experimental.Director"};
    for (const char* nameSpace : kNamespaces)
    {
        // The first namespace that has the name wins, so a class in TalvoEngine hides one of the
        // same name in TalvoEngine.Audio.
        if (ScriptingClassRef klass = FindScriptingClass(kEngineAssemblyName, nameSpace, className))
            return klass;
    }
    return nullptr;
}

// The managed class of that name in the engine assembly, when it is an engine object class.
ScriptingClassRef FindEngineObjectClassForClassID(int32_t classID, ScriptingClassRef objectClass)
{
    const char* name = ClassNameFromID(classID);
    if (name == nullptr || name[0] == '\0' || objectClass == nullptr)
        return nullptr;
    ScriptingClassRef klass = FindEngineScriptingClassByName(name);
    // The subclass test rejects a managed class that merely shares its name with a native one.
    return klass != nullptr && ScriptingClassIsSubclassOf(klass, objectClass) ? klass : nullptr;
}

// Orders by handle alone and ignores the ID, which lets the stable sort keep pairs of one class in
// the order they were appended. std::less gives a total order even for unrelated pointers, which a
// plain < does not promise.
bool ByClassHandle(const std::pair<ScriptingClassRef, int32_t>& a, const std::pair<ScriptingClassRef, int32_t>& b)
{
    return std::less<ScriptingClassRef>()(a.first, b.first);
}
} // namespace

// CommonScriptingClasses ------------------------------------------------------------------

void InitCommonScriptingClasses(CommonScriptingClasses& common)
{
    RunScriptingClassCacheInitCallbacks();
    // The first build of the engine class cache happens here (and registers its rebuild).
    const EngineScriptingClasses& engine = GetEngineScriptingClasses();
    common.engineImage = engine.object != nullptr ? ScriptingClassGetImage(engine.object) : nullptr;

    // Pairs a member pointer with a managed name, so that one loop can fill the fields.
    struct ClassEntry
    {
        ScriptingClassRef CommonScriptingClasses::*field;
        const char* nameSpace;
        const char* name;
    };
    static const ClassEntry kClasses[] = {
        {&CommonScriptingClasses::systemIEnumerator, "System.Collections", "IEnumerator"},
        {&CommonScriptingClasses::systemObject, "System", "Object"},
        {&CommonScriptingClasses::systemString, "System", "String"},
        {&CommonScriptingClasses::systemInt32, "System", "Int32"},
        {&CommonScriptingClasses::systemSingle, "System", "Single"},
        {&CommonScriptingClasses::systemDouble, "System", "Double"},
        {&CommonScriptingClasses::systemByte, "System", "Byte"},
        {&CommonScriptingClasses::systemChar, "System", "Char"},
        {&CommonScriptingClasses::systemIntPtr, "System", "IntPtr"},
        {&CommonScriptingClasses::systemUInt16, "System", "UInt16"},
        {&CommonScriptingClasses::systemUInt32, "System", "UInt32"},
        {&CommonScriptingClasses::systemInt16, "System", "Int16"},
        {&CommonScriptingClasses::systemInt64, "System", "Int64"},
        {&CommonScriptingClasses::systemBoolean, "System", "Boolean"},
        {&CommonScriptingClasses::systemMulticastDelegate, "System", "MulticastDelegate"},
        {&CommonScriptingClasses::systemHashtable, "System.Collections", "Hashtable"},
        {&CommonScriptingClasses::systemArrayList, "System.Collections", "ArrayList"},
        {&CommonScriptingClasses::systemIList, "System.Collections", "IList"},
        {&CommonScriptingClasses::systemIDictionary, "System.Collections", "IDictionary"},
        {&CommonScriptingClasses::systemDateTime, "System", "DateTime"},
    };
    // A class that is absent is logged and leaves its field null; the remaining entries are still
    // looked up.
    for (const ClassEntry& entry : kClasses)
        common.*entry.field = RequireScriptingClass(kCoreLibraryName, entry.nameSpace, entry.name);

    common.iEnumeratorMoveNext = RequireScriptingMethod(kCoreLibraryName, "System.Collections", "IEnumerator", "MoveNext");
    common.iEnumeratorGetCurrent = RequireScriptingMethod(kCoreLibraryName, "System.Collections", "IEnumerator", "get_Current");
    common.iDisposableDispose = RequireScriptingMethod(kCoreLibraryName, "System", "IDisposable", "Dispose");
    common.systemEnum = RequireScriptingClass(kCoreLibraryName, "System", "Enum");
    common.floatArray = common.systemSingle != nullptr ? ScriptingArrayClassOf(common.systemSingle, 1) : nullptr;
}

// ScriptingManager ----------------------------------------------------------------------------

ScriptingManager::ScriptingManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

ScriptingManager::~ScriptingManager()
{
    // The map's references go with it; caches that scripts still hold live on with them.
    std::vector<MonoScriptCache*> held;
    {
        Mutex::AutoLock lock(m_ScriptCacheMutex);
        for (const auto& entry : m_ScriptCaches)
            held.push_back(entry.second);
        m_ScriptCaches.clear();
    }
    // Released after the map is emptied and the lock dropped: a release that leads back into
    // RemoveMonoScriptCache then finds no entry, and cannot change the map while it is being
    // walked.
    for (MonoScriptCache* cache : held)
        cache->Release();
}

ScriptingClassRef ScriptingManager::ClassIDToScriptingClass(int32_t classID) const
{
    // IDs outside the table answer null, as does every ID before the first rebuild.
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDToClass.size())
        return nullptr;
    return m_ClassIDToClass[static_cast<size_t>(classID)];
}

int32_t ScriptingManager::ScriptingClassToClassID(ScriptingClassRef klass) const
{
    // The 0 is filler, since ByClassHandle compares only the class.
    const std::pair<ScriptingClassRef, int32_t> key(klass, 0);
    auto it = std::lower_bound(m_ClassToClassID.begin(), m_ClassToClassID.end(), key, &ByClassHandle);
    // Only the exact class matches: lower_bound may stop at the next higher handle, and a managed
    // subclass without a pair of its own gives -1 rather than its base's ID.
    return it != m_ClassToClassID.end() && it->first == klass ? it->second : -1;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    FindDerivedClassIDs(Object::kClassID, classIDs, false);
    // Relies on the IDs being in ascending order, so that the last one is the largest. IDs 0, 1
    // and 4 give a table of 5 entries, in which 2 and 3 stay null.
    const size_t tableSize = classIDs.empty() ? 1 : static_cast<size_t>(classIDs.back()) + 1;
    m_ClassIDToClass.clear();
    m_ClassIDToClass.resize(tableSize, nullptr);
    m_ClassToClassID.clear();

    const ScriptingClassRef objectClass = FindScriptingClass(kEngineAssemblyName, "TalvoEngine", "Object");
    for (int32_t classID : classIDs)
    {
        const ScriptingClassRef own = FindEngineObjectClassForClassID(classID, objectClass);
        ScriptingClassRef entry = own;
        // Without a class of its own, the nearest native ancestor's; the walk ends with
        // class 0 (whose parent answers 0 again).
        for (int32_t ancestor = classID, depth = 0; entry == nullptr && ancestor != Object::kClassID && depth < kClassMatrixSize;
             ++depth)
        {
            // If class 4 has no managed class but its parent 2 has one, entry 4 gets the class of
            // 2. The depth limit ends the walk even if the parent links never reach class 0.
            ancestor = GetParentClassID(ancestor);
            entry = FindEngineObjectClassForClassID(ancestor, objectClass);
        }
        m_ClassIDToClass[static_cast<size_t>(classID)] = entry;
        // Inherited classes are left out of the reverse map; otherwise the class of 2 in the case
        // above would be claimed by ID 4 as well.
        if (own != nullptr)
            m_ClassToClassID.emplace_back(own, classID);
    }

    const std::pair<ScriptingClassRef, int32_t> pseudo[] = {
        {FindEngineScriptingClassByName("Collision"), kScriptingPseudoClassIDCollision},
        {FindEngineScriptingClassByName("Collision2D"), kScriptingPseudoClassIDCollision2D},
        {m_CommonClasses.systemBoolean, kScriptingPseudoClassIDBoolean},
        {m_CommonClasses.systemInt32, kScriptingPseudoClassIDInt32},
        {m_CommonClasses.systemSingle, kScriptingPseudoClassIDSingle},
    };
    for (const auto& entry : pseudo)
    {
        // Classes that were not found are skipped, so a null handle never enters the reverse map.
        if (entry.first != nullptr)
            m_ClassToClassID.push_back(entry);
    }
    // The first pair appended for a class wins: a native ID beats a pseudo ID, a lower
    // ID a higher one.
    std::stable_sort(m_ClassToClassID.begin(), m_ClassToClassID.end(), &ByClassHandle);
    // std::unique keeps the first of each run of equal classes, which is why the sort before it
    // has to be stable: pairs (C, 5) and (C, 9), appended in that order, leave (C, 5).
    m_ClassToClassID.erase(std::unique(m_ClassToClassID.begin(), m_ClassToClassID.end(),
                                       [](const auto& a, const auto& b) { return a.first == b.first; }),
                           m_ClassToClassID.end());
}

// The hash only narrows the search; the key comparison decides, because different keys can share a
// hash. The returned pointer carries no new reference, so a caller that keeps it should use
// RetainMonoScriptCache.
MonoScriptCache* ScriptingManager::FindMonoScriptCache(const char* key)
{
    const int32_t hash = HashScriptCacheKey(key);
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    auto [first, last] = m_ScriptCaches.equal_range(hash);
    for (auto it = first; it != last; ++it)
    {
        if (it->second->GetKey() == key)
            return it->second;
    }
    return nullptr;
}

MonoScriptCache* ScriptingManager::RetainMonoScriptCache(const char* key)
{
    // Held across both the search and the Retain, so RemoveMonoScriptCache cannot drop the entry
    // in between. FindMonoScriptCache locks the same mutex again, so it must allow its owner to
    // re-enter.
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    MonoScriptCache* cache = FindMonoScriptCache(key);
    if (cache != nullptr)
        cache->Retain();
    return cache;
}

void ScriptingManager::AddMonoScriptCache(MonoScriptCache& cache)
{
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    // Nothing is retained here, yet removal and the destructor release one reference per entry, so
    // a stored cache brings its reference with it. When the key is already present the map stays
    // unchanged and takes no reference.
    if (FindMonoScriptCache(cache.GetKey().c_str()) == nullptr)
        m_ScriptCaches.emplace(cache.GetKeyHash(), &cache);
}

void ScriptingManager::RemoveMonoScriptCache(MonoScriptCache& cache)
{
    {
        Mutex::AutoLock lock(m_ScriptCacheMutex);
        auto [first, last] = m_ScriptCaches.equal_range(cache.GetKeyHash());
        auto it = first;
        // Compares addresses, not keys, so a cache that was refused as a duplicate does not remove
        // the stored one with the same key.
        while (it != last && it->second != &cache)
            ++it;
        // A count of 1 is the map's own reference, so the entry can go; at 2 somebody else still
        // uses the cache and it stays findable. Testing under the lock keeps RetainMonoScriptCache
        // from adding a user between the test and the erase.
        if (it == last || cache.GetRefCount() > 1)
            return;
        m_ScriptCaches.erase(it);
    }
    // Outside the lock: the release may come back here (another thread retained meanwhile).
    cache.Release();
}

ScriptingManager& GetScriptingManager()
{
    // The cast is unchecked and relies on this slot holding a ScriptingManager.
    return static_cast<ScriptingManager&>(GetGameManager(kMonoManagerManagerSlot));
}
