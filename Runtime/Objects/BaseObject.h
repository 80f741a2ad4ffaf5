#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialize/Persistent/LocalPPtrIdentifier.h"
#include "Runtime/Scripting/ScriptingBackend.h"

// Transfer kinds that serialize objects; the serialization code defines them.
class StreamWriteTransfer;
class StreamReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class SwappedStreamReadTransfer;
class TypeTreeReadTransfer;

class Object;

// How a factory's caller wants the new object registered in the instance-ID map.
enum ObjectCreationMode : int32_t
{
    kCreateObjectDefault = 0,           // the registry takes the object-map lock
    kCreateObjectFromNonMainThread = 1, // made on the loading thread; registered later
    kCreateObjectDefaultNoLock = 2,     // the caller already holds the object-map lock
};

// Values of AwakeAfterLoad's mode that the object model itself passes.
enum AwakeFromLoadMode : int32_t
{
    kAwakeFromLoadDefault = 0, // component added to an inactive game object
    kAwakeFromLoadCreatedFromCode = 4,
    kAwakeFromLoadActivated = 8, // component activated with its game object
};

enum ObjectEventKind : int32_t
{
    kRendererBecameVisible = 0,
    kRendererBecameInvisible = 1,
    kObjectWillBeDestroyed = 2,
    kAnimatorEvent = 3,
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int32_t kind);

struct EventEntry
{
    void* userData;
    EventEntry* next;
    ObjectEventCallback callback;
};

// Flags of LookupObjectByInstanceID.
enum LookupObjectFlags : int32_t
{
    kLookupMayLoad = 0,
    kLookupNeverLoad = 1,
};

// Declares the class constants that the class registry and PPtr need. Use inside the
// class body of every engine object class:
//     TALVO_OBJECT_CLASS(Texture, NamedObject, 27, true)
#define TALVO_OBJECT_CLASS(TYPE, PARENT, CLASS_ID, IS_ABSTRACT)                                                        \
public:                                                                                                                \
    using Super = PARENT;                                                                                              \
    static constexpr int32_t kClassID = CLASS_ID;                                                                      \
    static constexpr bool kIsAbstract = IS_ABSTRACT;                                                                   \
    static const char* GetClassNameStatic()                                                                            \
    {                                                                                                                  \
        return #TYPE;                                                                                                  \
    }                                                                                                                  \
    int32_t GetClassID() const override                                                                                \
    {                                                                                                                  \
        return CLASS_ID;                                                                                               \
    }                                                                                                                  \
                                                                                                                       \
private:

// The base of every engine object. Besides the vtable it holds its instance ID, one
// packed word (memory label, hide flags, persistent bit, cached class ID), the head of
// its event listeners and its managed wrapper.
class Object
{
public:
    static constexpr int32_t kClassID = 0;
    static constexpr bool kIsAbstract = true;
    static const char* GetClassNameStatic() { return "Object"; }

    // Packed word layout.
    static constexpr uint32_t kMemLabelBits = 12;
    static constexpr uint32_t kMemLabelMask = (1u << kMemLabelBits) - 1u;
    static constexpr uint32_t kHideFlagsShift = 14;
    static constexpr uint32_t kHideFlagsMask = 0x3Fu;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kClassIDShift = 21;
    static constexpr uint32_t kClassIDMask = 0x7FFu;

    explicit Object(MemoryLabel label, ObjectCreationMode mode = kCreateObjectDefault);

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The operations every class may override, in this order.
    virtual ~Object();
    // Runs during destruction after the object has left the instance-ID map.
    virtual void PrepareForDestroy() {}
    virtual void AwakeAfterLoad(int32_t mode) {}
    // Runs on the thread that read the object's fields, before AwakeAfterLoad.
    virtual void AwakeAfterLoadOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetAfterCreation() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) {}
    virtual bool IgnoresGarbageDependencies() const { return false; }
    virtual void SetHideFlags(uint32_t flags);
    virtual int64_t GetMemoryUsage() const { return 0; }
    virtual int32_t GetClassID() const { return kClassID; }
    virtual void SetScriptingWrapper(ScriptingObjectRef wrapper);
    virtual bool IsScriptComponent() const { return false; }
    // Field transfer. Object has no serialized fields; subclasses transfer their
    // parent's fields first.
    virtual void WriteFields(StreamWriteTransfer& transfer) {}
    virtual void ReadFields(StreamReadTransfer& transfer) {}
    virtual void RemapPPtrs(PPtrRemapTransfer& transfer) {}
    virtual void BuildTypeTree(TypeTreeBuildTransfer& transfer) {}
    virtual void ReadFieldsSwapped(SwappedStreamReadTransfer& transfer) {}
    virtual void ReadFieldsWithTypeTree(TypeTreeReadTransfer& transfer) {}
    // Keeps the table's last slot; nothing overrides it.
    virtual void ReservedVirtualSlot() {}

    // The field description every serialized class builds on: a class's Transfer calls
    // Super::Transfer(transfer) first, then transfers its own fields. Object itself
    // stores nothing. TALVO_IMPLEMENT_OBJECT_SERIALIZE (Runtime/Serialize/ObjectSerialize.h)
    // runs a class's Transfer from the six field operations above.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    // For the class registry and the persistent manager, which choose IDs themselves.
    void SetInstanceIDNoRegister(int32_t instanceID) { m_InstanceID = instanceID; }

    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Packed & kMemLabelMask); }
    uint32_t GetHideFlags() const { return (m_Packed >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Packed & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // The class ID cached at registration; every class test reads this one.
    int32_t GetCachedClassID() const { return static_cast<int32_t>(m_Packed >> kClassIDShift); }
    void CacheClassID();
    // Name of the cached class ID, or "" when that class is not registered.
    const char* GetClassName() const;

    ScriptingObjectRef GetScriptingWrapper() const { return m_ScriptingWrapper; }
    uint32_t GetScriptingGCHandle() const { return m_ScriptingGCHandle; }

    // Listeners: the newest is called first.
    void AddEvent(ObjectEventCallback callback, void* userData);
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    void InvokeEvent(int32_t kind);

    // Takes the next runtime ID, caches the class ID and enters the object in the map.
    static Object* AssignRuntimeInstanceID(Object* object);
    // Caches the class ID, then RegisterObjectInMap; the caller holds the lock.
    static void RegisterWithCachedClassID(Object* object);
    // First half of destruction: listeners told, out of the map, PrepareForDestroy,
    // ID 0, wrapper detached. The caller holds the object-map lock.
    static void ReleaseForDestroy(Object* object);

private:
    void ReleaseEventList();

    int32_t m_InstanceID;
    uint32_t m_Packed;
    EventEntry* m_EventList;
    uint32_t m_ScriptingGCHandle;
    // Set while InvokeEvent walks the list: removals then only blank a node, so a
    // listener may remove any node, not just its own, without breaking the walk.
    uint8_t m_InvokingEvents;
    uint8_t m_HasRemovedEvents;
    ScriptingObjectRef m_ScriptingWrapper;
};

// Instance IDs -------------------------------------------------------------------------

// Under the object-map lock: the runtime counter minus 2 (-12, -14, ...).
int32_t TakeRuntimeInstanceID();
// Moves the runtime counter to -10000 unless it has already passed it.
void ReserveLowRuntimeInstanceIDs();

// The object-map lock: one recursive mutex guarding the map, object creation and
// destruction, and every read of the map.
void LockInstanceIDMap();
void UnlockInstanceIDMap();

class InstanceIDMapAutoLock
{
public:
    InstanceIDMapAutoLock() { LockInstanceIDMap(); }
    ~InstanceIDMapAutoLock() { UnlockInstanceIDMap(); }
    InstanceIDMapAutoLock(const InstanceIDMapAutoLock&) = delete;
    InstanceIDMapAutoLock& operator=(const InstanceIDMapAutoLock&) = delete;
};

// Enters (instance ID, object); an ID already present keeps its earlier object. The
// caller holds the lock. RegisterObjectInMapLocked takes it itself.
void RegisterObjectInMap(Object* object);
void RegisterObjectInMapLocked(Object* object);

// The object registered under the ID, under the lock; null for 0 or an unknown ID.
Object* FindObjectInMap(int32_t instanceID);

// Counts the entries that have left the map (and the map's own end). While it reads the
// same as when FindObjectInMap found an object, the ID still names that object: a caller
// that keeps IDs of many objects checks them again only after it moved.
uint32_t GetObjectMapRemovalCount();

// kLookupMayLoad: a reference dereference (the map, else load from disk).
// kLookupNeverLoad: the map, else an object the loading thread finished but has not
// yet handed over; never reads a file.
Object* LookupObjectByInstanceID(int32_t instanceID, int32_t flags);

bool IsInstanceIDAvailable(int32_t instanceID);
// Sets to 0 every entry whose ID has an object in the map.
void ClearLoadedInstanceIDs(int32_t* instanceIDs, int32_t count);

// Number of objects in the map.
size_t GetLoadedObjectCount();
// Calls visit(instanceID, object) for every registered object, under the lock.
void ForEachLoadedObject(void (*visit)(int32_t instanceID, Object* object, void* userData), void* userData);

// References ---------------------------------------------------------------------------

// Null for IDs of 0 or below; otherwise asks the persistent manager, which may read
// the object from its file.
Object* LoadPersistentObject(int32_t instanceID);
// For transfers that read a reference into a direct pointer.
Object* ResolveInstanceIDForRead(int32_t instanceID, bool onLoadingThread);
LocalPPtrIdentifier InstanceIDToLocalPPtrIdentifier(int32_t instanceID);
int32_t LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier& identifier);

// Destruction --------------------------------------------------------------------------

// ReleaseForDestroy, destructor, free under the object's label; the caller holds the lock.
void DestroyObjectNow(Object* object);
void DestroyObjectLocked(Object* object);
// A persistent object first leaves its file (which records the removal).
void DestroyObject(Object* object);
void DestroyObjectByInstanceID(int32_t instanceID);
// Destructor and free for an object that never entered the map (or already left it).
void DeleteUnregisteredObject(Object* object);

void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();

// Start-up and shut-down of the object model: the instance-ID map, the class
// registry's containers and the event pool. Registered with the start-up registry at
// order 0; safe to call again (a second init does nothing).
void InitializeObjectModel();
void CleanupObjectModel();
bool IsObjectModelInitialized();
