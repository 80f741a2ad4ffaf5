/*
 * Answers the object model's persistence queries from memory alone. Both find functions look up
 * live objects with kLookupNeverLoad, so an ID without a live object is not loaded.
 */
#include "Runtime/Objects/Stubs/PersistentManager.h"

#include "Runtime/Objects/BaseObject.h"

void PersistentManager::MakeObjectNonPersistent(int32_t, int32_t)
{
    // No serialized files: an ID without a file is left alone.
}

LocalPPtrIdentifier PersistentManager::InstanceIDToLocalPPtrIdentifier(int32_t)
{
    // File 0 and path 0, whatever the ID.
    return LocalPPtrIdentifier();
}

int32_t PersistentManager::LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier&)
{
    return 0;
}

Object* PersistentManager::FindOrLoadObject(int32_t instanceID)
{
    return LookupObjectByInstanceID(instanceID, kLookupNeverLoad);
}

Object* PersistentManager::FindOrLoadObjectLocked(int32_t instanceID)
{
    return LookupObjectByInstanceID(instanceID, kLookupNeverLoad);
}

Object* PersistentManager::FindObjectBeingLoaded(int32_t)
{
    return nullptr;
}

bool PersistentManager::IsInstanceIDOnDisk(int32_t)
{
    return false;
}

void PersistentManager::ReserveInstanceIDRanges()
{
    // The counter is only ever raised: 0 becomes 10000, while 12000 stays, so a repeated call
    // cannot hand back IDs already passed.
    if (m_PersistentInstanceIDCounter <= 9999)
        m_PersistentInstanceIDCounter = 10000;
    ReserveLowRuntimeInstanceIDs();
}

PersistentManager* GetPersistentManagerPtr()
{
    // Built on the first call, so this accessor does not return null.
    static PersistentManager manager;
    return &manager;
}
