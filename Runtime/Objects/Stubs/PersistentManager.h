#pragma once

#include <cstdint>

// Interim persistent-manager surface used by the object model. It knows no serialized
// files: every ID is "not on disk" and nothing is ever loaded. The serialization and
// loading work replaces this file with the real manager under the same names.
class Object;

// A reference as stored in a serialized file: 0 for the same file, else an index into
// the file's external references, and the object's identifier inside that file.
struct LocalPPtrIdentifier
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};

class PersistentManager
{
public:
    // Detaches the ID from its file; mode 1 records the removal in the file first.
    void MakeObjectNonPersistent(int32_t instanceID, int32_t mode);

    LocalPPtrIdentifier InstanceIDToLocalPPtrIdentifier(int32_t instanceID);
    int32_t LocalPPtrIdentifierToInstanceID(const LocalPPtrIdentifier& identifier);

    // The loaded object, else read from its file.
    Object* FindOrLoadObject(int32_t instanceID);
    // Loading-thread form: the ID map under its lock, else the objects loaded so far.
    Object* FindOrLoadObjectLocked(int32_t instanceID);
    // An object the loading thread finished but the main thread has not integrated.
    Object* FindObjectBeingLoaded(int32_t instanceID);
    bool IsInstanceIDOnDisk(int32_t instanceID);

    // Persistent IDs continue from 10000, runtime IDs from -10000 downwards.
    void ReserveInstanceIDRanges();

    int32_t GetPersistentInstanceIDCounter() const { return m_PersistentInstanceIDCounter; }

private:
    int32_t m_PersistentInstanceIDCounter = 0;
};

// Null before the engine has created its persistent manager.
PersistentManager* GetPersistentManagerPtr();
