/*
 * Keeps the map from instance IDs to live objects and takes objects through registration, lookup,
 * event calls and destruction. IDs come either from the caller or from a counter that runs
 * downwards; a lookup tries the map first and may then ask the persistent manager. Destruction
 * tells the listeners, removes the map entry and detaches the managed wrapper before the
 * destructor runs and the memory is freed. One recursive lock guards the map and the counter. The
 * map is created at start-up or by the first registration, and clean-up deletes it and resets the
 * counter.
 */
#include "Runtime/Objects/BaseObject.h"

#include <atomic>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventPool.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
constexpr int32_t kFirstRuntimeInstanceIDCounter = -10;
constexpr int32_t kLowRuntimeInstanceIDCounter = -10000;

// Created by static initialisation, destroyed at process exit; outlives every map.
Mutex& ObjectMapMutex()
{
    // Has to be recursive: AssignRuntimeInstanceID holds it while TakeRuntimeInstanceID locks it
    // again.
    static Mutex mutex;
    return mutex;
}

InstanceIDMap* gInstanceIDMap = nullptr;
// Written under the map's lock, read without it.
std::atomic<uint32_t> gObjectMapRemovals{0};
int32_t gRuntimeInstanceIDCounter = kFirstRuntimeInstanceIDCounter;
bool gImmediateDestroyForbidden = false;

void EnsureInstanceIDMap()
{
    // The caller holds the object-map lock; otherwise two threads could each create a map.
    if (gInstanceIDMap == nullptr)
        gInstanceIDMap = TALVO_NEW(InstanceIDMap, kMemBaseObject)(kInstanceIDMapInitialBuckets);
}
} // namespace

// Object -------------------------------------------------------------------------------

Object::Object(MemoryLabel label, ObjectCreationMode)
    : m_InstanceID(0), m_EventList(nullptr), m_ScriptingGCHandle(0), m_InvokingEvents(0), m_HasRemovedEvents(0),
      m_ScriptingWrapper(nullptr)
{
    // The class ID bits are written when the object is registered.
    m_Packed = static_cast<uint32_t>(label) & kMemLabelMask;
}

Object::~Object() = default;

void Object::SetHideFlags(uint32_t flags)
{
    // The mask keeps six bits, which fill bits 14 to 19. Without it a larger value would spill
    // into the persistent bit at 20: flags 0x41 are stored as 0x01.
    m_Packed = (m_Packed & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Packed |= kPersistentBit;
    else
        m_Packed &= ~kPersistentBit;
}

void Object::CacheClassID()
{
    // GetClassID is virtual and gives the real class only once the object is fully constructed, so
    // this cannot move into Object's constructor.
    uint32_t classID = static_cast<uint32_t>(GetClassID()) & kClassIDMask;
    m_Packed = (m_Packed & ~(kClassIDMask << kClassIDShift)) | (classID << kClassIDShift);
}

const char* Object::GetClassName() const
{
    return ClassNameFromID(GetCachedClassID());
}

void Object::SetScriptingWrapper(ScriptingObjectRef wrapper)
{
    // Passing the current wrapper again matches neither branch and keeps its handle. Passing null
    // only detaches.
    if (m_ScriptingWrapper != nullptr && m_ScriptingWrapper != wrapper)
    {
        // A replaced wrapper must not keep pointing at us, nor stay pinned.
        ScriptingObjectSetCachedPtr(m_ScriptingWrapper, nullptr);
        ScriptingGCHandleFree(m_ScriptingGCHandle);
        m_ScriptingGCHandle = 0;
        m_ScriptingWrapper = nullptr;
    }
    if (wrapper != nullptr && wrapper != m_ScriptingWrapper)
    {
        m_ScriptingGCHandle = ScriptingGCHandleNew(wrapper);
        m_ScriptingWrapper = wrapper;
    }
}

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = AllocateEventEntry();
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    // New entries go in at the head, so a listener added during InvokeEvent is not called by the
    // walk already under way.
    entry->next = m_EventList;
    m_EventList = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // link is the address of the pointer that leads to entry, so the head and a later node are
    // unlinked the same way.
    EventEntry** link = &m_EventList;
    for (EventEntry* entry = m_EventList; entry != nullptr; link = &entry->next, entry = entry->next)
    {
        if (entry->callback != callback || entry->userData != userData)
            continue;
        if (m_InvokingEvents != 0)
        {
            // The walk in InvokeEvent may hold this node; blank it and unlink later.
            entry->callback = nullptr;
            m_HasRemovedEvents = 1;
        }
        else
        {
            *link = entry->next;
            FreeEventEntry(entry);
        }
        // Only the newest match goes. A pair added twice needs two removals.
        return;
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventEntry* entry = m_EventList; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int32_t kind)
{
    // A listener may invoke another event on this object. The inner call then restores 1, not 0,
    // so only the outermost call sweeps out the blanked nodes.
    uint8_t wasInvoking = m_InvokingEvents;
    m_InvokingEvents = 1;
    for (EventEntry* entry = m_EventList; entry != nullptr;)
    {
        EventEntry* next = entry->next;
        if (entry->callback != nullptr)
            entry->callback(entry->userData, this, kind);
        entry = next;
    }
    m_InvokingEvents = wasInvoking;

    if (m_InvokingEvents == 0 && m_HasRemovedEvents != 0)
    {
        m_HasRemovedEvents = 0;
        EventEntry** link = &m_EventList;
        while (*link != nullptr)
        {
            EventEntry* entry = *link;
            // After an unlink, link stays where it is, because it now leads to the following node.
            // With A, blank B, C the sweep frees B and tests C next through A's pointer.
            if (entry->callback == nullptr)
            {
                *link = entry->next;
                FreeEventEntry(entry);
            }
            else
            {
                link = &entry->next;
            }
        }
    }
}

void Object::ReleaseEventList()
{
    EventEntry* entry = m_EventList;
    m_EventList = nullptr;
    while (entry != nullptr)
    {
        // Read before the entry is given back, since its link may not be used afterwards.
        EventEntry* next = entry->next;
        FreeEventEntry(entry);
        entry = next;
    }
}

Object* Object::AssignRuntimeInstanceID(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Held across both steps, so the ID is taken and entered in the map as one operation.
    Mutex::AutoLock lock(ObjectMapMutex());
    // Must precede the registration, which uses the object's ID as its key.
    object->m_InstanceID = TakeRuntimeInstanceID();
    object->CacheClassID();
    RegisterObjectInMap(object);
    return object;
}

void Object::RegisterWithCachedClassID(Object* object)
{
    if (object == nullptr)
        return;
    object->CacheClassID();
    RegisterObjectInMap(object);
}

void Object::ReleaseForDestroy(Object* object)
{
    if (object->m_EventList != nullptr)
    {
        // Listeners run while the object still has its ID, its map entry and its wrapper.
        object->InvokeEvent(kObjectWillBeDestroyed);
        // The destructor does not free the list, so it is released here.
        object->ReleaseEventList();
    }

    if (gInstanceIDMap != nullptr && object->m_InstanceID != 0)
    {
        // Only this object's own entry leaves the map: an ID registered twice keeps
        // the earlier object.
        if (gInstanceIDMap->Find(object->m_InstanceID) == object)
        {
            gInstanceIDMap->erase(object->m_InstanceID);
            gObjectMapRemovals.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The override can still read the instance ID, but a map lookup no longer finds the object
    // under it.
    object->PrepareForDestroy();
    object->m_InstanceID = 0;

    if (object->m_ScriptingWrapper != nullptr)
    {
        // Comes before the detach, which clears the pointer to the wrapper.
        ScriptingObjectSetInstanceID(object->m_ScriptingWrapper, 0);
        object->SetScriptingWrapper(nullptr);
    }
}

// Instance IDs -------------------------------------------------------------------------

int32_t TakeRuntimeInstanceID()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    // Stepping before returning makes -12 the first ID. Runtime IDs stay negative and even, and
    // LoadPersistentObject turns them away without asking the manager.
    gRuntimeInstanceIDCounter -= 2;
    return gRuntimeInstanceIDCounter;
}

void ReserveLowRuntimeInstanceIDs()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    // A counter at -9999 or above jumps to -10000, so the next ID is -10002. One already at -10000
    // or below stays, as moving it back up would hand out used IDs again.
    if (gRuntimeInstanceIDCounter >= kLowRuntimeInstanceIDCounter + 1)
        gRuntimeInstanceIDCounter = kLowRuntimeInstanceIDCounter;
}

InstanceIDMap* GetInstanceIDMap()
{
    // Takes no lock: the caller holds LockInstanceIDMap for as long as it uses the map.
    return gInstanceIDMap;
}

void LockInstanceIDMap()
{
    ObjectMapMutex().Lock();
}

void UnlockInstanceIDMap()
{
    ObjectMapMutex().Unlock();
}

void RegisterObjectInMap(Object* object)
{
    if (object == nullptr)
        return;
    // Lets an object register before InitializeObjectModel has run.
    EnsureInstanceIDMap();
    gInstanceIDMap->Insert(object->GetInstanceID(), object);
}

void RegisterObjectInMapLocked(Object* object)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    RegisterObjectInMap(object);
}

Object* FindObjectInMap(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Every read takes the lock: the loading thread may insert (and rehash) at any
    // time, so an unlocked probe could walk a bucket array that is being replaced.
    Mutex::AutoLock lock(ObjectMapMutex());
    return gInstanceIDMap != nullptr ? gInstanceIDMap->Find(instanceID) : nullptr;
}

uint32_t GetObjectMapRemovalCount()
{
    return gObjectMapRemovals.load(std::memory_order_relaxed);
}

Object* LookupObjectByInstanceID(int32_t instanceID, int32_t flags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectInMap(instanceID);
    if (object != nullptr)
        return object;
    // Runtime IDs that miss the map end here with null, since LoadPersistentObject accepts only
    // positive ones.
    if ((flags & kLookupNeverLoad) == 0)
        return LoadPersistentObject(instanceID);
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindObjectBeingLoaded(instanceID) : nullptr;
}

bool IsInstanceIDAvailable(int32_t instanceID)
{
    // Answers without loading: the ID is either in the map or known to the manager as being on
    // disk.
    if (FindObjectInMap(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsInstanceIDOnDisk(instanceID);
}

void ClearLoadedInstanceIDs(int32_t* instanceIDs, int32_t count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    // One lock spans the loop, so all entries are judged against the same state of the map.
    Mutex::AutoLock lock(ObjectMapMutex());
    if (gInstanceIDMap == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // What stays non-zero still has no object. With only 5 loaded, the list 5, 0, 7 becomes 0,
        // 0, 7.
        if (instanceIDs[i] != 0 && gInstanceIDMap->Find(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

size_t GetLoadedObjectCount()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    return gInstanceIDMap != nullptr ? gInstanceIDMap->size() : 0;
}

void ForEachLoadedObject(void (*visit)(int32_t instanceID, Object* object, void* userData), void* userData)
{
    Mutex::AutoLock lock(ObjectMapMutex());
    if (gInstanceIDMap == nullptr)
        return;
    // The callback must not register or destroy objects. The recursive lock would let it through
    // on this thread, and the map would change under the iteration.
    for (const InstanceIDMap::value_type& entry : *gInstanceIDMap)
        visit(entry.first, entry.second, userData);
}

// References ---------------------------------------------------------------------------

Object* LoadPersistentObject(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FindOrLoadObject(instanceID) : nullptr;
}

Object* ResolveInstanceIDForRead(int32_t instanceID, bool onLoadingThread)
{
    if (instanceID == 0)
        return nullptr;
    if (onLoadingThread)
    {
        // The loading thread goes straight to the manager; the map is asked here only when there
        // is no manager.
        PersistentManager* manager = GetPersistentManagerPtr();
        return manager != nullptr ? manager->FindOrLoadObjectLocked(instanceID) : FindObjectInMap(instanceID);
    }
    return LookupObjectByInstanceID(instanceID, kLookupMayLoad);
}

LocalPPtrIdentifier InstanceIDToLocalPPtrIdentifier(int32_t instanceID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (instanceID == 0 || manager == nullptr)
        return LocalPPtrIdentifier();
    return manager->InstanceIDToLocalPPtrIdentifier(instanceID);
}

int32_t LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier& identifier)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    // Only both parts being 0 means a null reference. File 0 with a non-zero path is still passed
    // on.
    if (manager == nullptr || (identifier.m_FileID == 0 && identifier.m_PathID == 0))
        return 0;
    return manager->LocalPPtrIdentifierToInstanceID(identifier);
}

// Destruction --------------------------------------------------------------------------

void DeleteUnregisteredObject(Object* object)
{
    if (object == nullptr)
        return;
    // The label sits in the object's packed word, so it is read before the destructor runs.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    TALVO_FREE(label, object);
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    MemoryLabel label = object->GetMemoryLabel();
    // Goes before the destructor because it calls listeners and virtual methods, which need the
    // object whole.
    Object::ReleaseForDestroy(object);
    object->~Object();
    TALVO_FREE(label, object);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    // Held until the memory is freed, so no other thread can look up the object halfway through
    // its destruction.
    Mutex::AutoLock lock(ObjectMapMutex());
    DestroyObjectNow(object);
}

void DestroyObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        // Done first, while the object still has the ID the manager is given; DestroyObjectNow
        // sets it to 0.
        if (manager != nullptr)
            manager->MakeObjectNonPersistent(object->GetInstanceID(), 1);
    }
    DestroyObjectLocked(object);
}

void DestroyObjectByInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    PersistentManager* manager = GetPersistentManagerPtr();
    // Runs even when no object is loaded under the ID.
    if (manager != nullptr)
        manager->MakeObjectNonPersistent(instanceID, 0);

    // Lookup and destruction share one lock, so another thread cannot destroy the object in
    // between.
    Mutex::AutoLock lock(ObjectMapMutex());
    Object* object = gInstanceIDMap != nullptr ? gInstanceIDMap->Find(instanceID) : nullptr;
    if (object != nullptr)
        DestroyObjectNow(object);
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    // The destroy functions above do not test this flag; a caller that has to respect it asks
    // IsImmediateDestroyForbidden.
    gImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return gImmediateDestroyForbidden;
}

// Start-up -----------------------------------------------------------------------------

void InitializeObjectModel()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    CreateClassRegistry();
    // Keeps an existing map, so a repeated start-up does not lose registered objects.
    EnsureInstanceIDMap();
    CreateEventPool();
}

void CleanupObjectModel()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    TALVO_DELETE(gInstanceIDMap, kMemBaseObject);
    // With a null map, lookups find nothing, the count reads 0 and the next registration or
    // start-up builds a new one.
    gInstanceIDMap = nullptr;
    // One step covers all the entries, because callers only compare the count with the value they
    // kept.
    gObjectMapRemovals.fetch_add(1, std::memory_order_relaxed);
    DestroyClassRegistry();
    DestroyEventPool();
    // A later start-up hands out the same IDs again.
    gRuntimeInstanceIDCounter = kFirstRuntimeInstanceIDCounter;
}

bool IsObjectModelInitialized()
{
    Mutex::AutoLock lock(ObjectMapMutex());
    return gInstanceIDMap != nullptr;
}

namespace
{
void InitializeObjectModelCallback(void*)
{
    InitializeObjectModel();
}

void CleanupObjectModelCallback(void*)
{
    CleanupObjectModel();
}

// Constructing this static object hands both callbacks to the start-up registry, so nothing here
// calls them directly.
InitCleanupRegistration gObjectModelRegistration(&InitializeObjectModelCallback, &CleanupObjectModelCallback, 0);
} // namespace
