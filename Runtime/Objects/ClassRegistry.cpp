/*
 * Keeps a table of engine classes by numeric ID and answers questions about names, parents and
 * derivation, and creates or finds objects by class. Setup has two stages: RegisterClassCallbacks
 * records per-class functions, then InitializeEngineClasses runs the register functions, which can
 * enter classes through RegisterClassInfo, and flattens the parent links into a bit matrix.
 * Derivation tests read that matrix alone, so they reflect the classes known when it was built.
 * Init, post-init and clean-up callbacks run separately, in ascending class ID. The callback table
 * and the registry are separate globals with separate lifetimes.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Class IDs fit the 11 bits of the packed word.
constexpr int32_t kMaxClassIDCount = 2048;

// One slot of the callback table, whose index is the class ID. A slot with four null functions
// counts as free; a class may leave out single phases, as Behaviour does with postInit.
struct ClassCallbacksRecord
{
    ClassRegisterFunction registerFunction;
    ClassCallbackFunction init;
    ClassCallbackFunction postInit;
    ClassCallbackFunction cleanup;
};

// The name is borrowed, not copied, so the string passed at registration must outlive the
// registry.
struct ClassNameEntry
{
    const char* name;
    int32_t classID;
};

// Owns the ClassInfo records. Pointers handed out by FindClassInfo, and the parent links between
// records, are valid until the registry is destroyed.
struct ClassRegistry
{
    ClassRegistry() : registeredClasses(kMemBaseObject), derivedClassMatrix(kMemBaseObject), names(kMemBaseObject)
    {
        // The raw pointer array has no initializer of its own, and a null entry is what marks an
        // ID as unregistered.
        std::memset(classes, 0, sizeof(classes));
    }
    ~ClassRegistry()
    {
        for (ClassInfo*& info : classes)
        {
            // The label has to match the one RegisterClassInfo allocates the record with.
            if (info != nullptr)
                TALVO_FREE(kMemPermanent, info);
            info = nullptr;
        }
    }

    // Indexed by class ID; iterating the array visits the classes in ascending ID.
    ClassInfo* classes[kMaxClassIDCount];
    DynamicBitSet registeredClasses;
    // Square matrix stored row by row: the row is the derived class, the column the base.
    DynamicBitSet derivedClassMatrix;
    // Sorted by byte-wise name order; exact, case-sensitive lookups.
    dynamic_array<ClassNameEntry> names;
    // Side length of the matrix, not a number of classes. It stays 0 until
    // InitializeEngineClasses, which makes every derivation test false before then.
    int32_t classCount = 0;
    int32_t registeredCount = 0;
};

ClassRegistry* gRegistry = nullptr;
dynamic_array<ClassCallbacksRecord>* gClassCallbacks = nullptr;

bool NameLess(const ClassNameEntry& entry, const char* name)
{
    return std::strcmp(entry.name, name) < 0;
}

// The member pointer selects the phase to run. A class that a callback registers under a higher ID
// is still reached by this loop; one under an ID already passed is not.
void RunCallbacks(ClassCallbackFunction ClassCallbacksRecord::*which)
{
    if (gClassCallbacks == nullptr)
        return;
    // Re-read the table each step: a callback may register further classes.
    for (size_t i = 0; i < gClassCallbacks->size(); ++i)
    {
        // Copied out before the call, because a callback that grows the table may move its
        // storage.
        ClassCallbackFunction callback = (*gClassCallbacks)[i].*which;
        if (callback != nullptr)
            callback();
    }
}
} // namespace

void CreateClassRegistry()
{
    if (gRegistry == nullptr)
        gRegistry = TALVO_NEW(ClassRegistry, kMemBaseObject)();
}

void DestroyClassRegistry()
{
    TALVO_DELETE(gRegistry, kMemBaseObject);
    gRegistry = nullptr;
}

void RegisterClassCallbacks(int32_t classID, ClassRegisterFunction registerFunction, ClassCallbackFunction init,
                            ClassCallbackFunction postInit, ClassCallbackFunction cleanup)
{
    if (classID < 0 || classID >= kMaxClassIDCount)
        return;
    if (gClassCallbacks == nullptr)
        gClassCallbacks = TALVO_NEW(dynamic_array<ClassCallbacksRecord>, kMemBaseObject)(kMemPermanent);

    // The table grows to reach the ID, filling gaps with empty records: if the first class
    // registered has ID 8, the size becomes 9 and slots 0 to 7 stay null.
    if (gClassCallbacks->size() < static_cast<size_t>(classID) + 1)
        gClassCallbacks->resize(static_cast<size_t>(classID) + 1,
                                ClassCallbacksRecord{nullptr, nullptr, nullptr, nullptr});

    ClassCallbacksRecord& record = (*gClassCallbacks)[classID];
    if (record.registerFunction != nullptr || record.init != nullptr || record.postInit != nullptr ||
        record.cleanup != nullptr)
    {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "ClassID: %d is already registered. ClassID's have to be unique",
                      classID);
        // Error flags 32785, as the out-of-memory report uses.
        LogString(buffer, 0, "", __LINE__, kLogFlagsOutOfMemory, 0, 0);
    }
    // After a duplicate is logged, the later registration still replaces the earlier one, unlike
    // RegisterClassInfo, where the first stays.
    record = ClassCallbacksRecord{registerFunction, init, postInit, cleanup};
}

// Enters one class. Repeating the call for a registered ID changes nothing. The parent must be
// registered first, since its record is looked up here once and the link is not filled in later.
void RegisterClassInfo(int32_t classID, int32_t parentClassID, const char* name, int32_t instanceSize,
                       ObjectFactoryFunction factory, bool isAbstract)
{
    if (classID < 0 || classID >= kMaxClassIDCount || name == nullptr)
        return;
    CreateClassRegistry();
    if (gRegistry->classes[classID] != nullptr)
        return;

    const ClassInfo* parent = nullptr;
    if (parentClassID >= 0 && parentClassID < kMaxClassIDCount)
        parent = gRegistry->classes[parentClassID];

    ClassInfo* info = static_cast<ClassInfo*>(TALVO_MALLOC_ALIGNED(kMemPermanent, sizeof(ClassInfo), 16));
    *info = ClassInfo{parent, factory, classID, name, instanceSize, isAbstract};
    gRegistry->classes[classID] = info;
    // Counted before the name check, so a class whose name is already taken still counts and can
    // be found by ID, though not by name.
    ++gRegistry->registeredCount;

    dynamic_array<ClassNameEntry>& names = gRegistry->names;
    ClassNameEntry* position = std::lower_bound(names.begin(), names.end(), name, NameLess);
    if (position != names.end() && std::strcmp(position->name, name) == 0)
        return; // two classes of one name: the first keeps it
    // Inserting at the lower bound keeps the array sorted, which the binary search in
    // ClassIDFromName relies on.
    names.insert(position, ClassNameEntry{name, classID});
}

// Must run after the callbacks are recorded and before any derivation test. A class registered
// afterwards can be found by ID and name but has no bits in the matrix until this runs again.
void InitializeEngineClasses()
{
    CreateClassRegistry();
    if (gClassCallbacks != nullptr)
    {
        for (size_t i = 0; i < gClassCallbacks->size(); ++i)
        {
            ClassRegisterFunction registerFunction = (*gClassCallbacks)[i].registerFunction;
            if (registerFunction != nullptr)
                registerFunction();
        }
    }

    ClassRegistry& registry = *gRegistry;
    // The loops below index the class array up to this size, so kClassMatrixSize must not exceed
    // kMaxClassIDCount.
    registry.classCount = kClassMatrixSize;
    registry.derivedClassMatrix.Resize(static_cast<size_t>(kClassMatrixSize) * kClassMatrixSize);
    registry.registeredClasses.Resize(kClassMatrixSize);

    for (int32_t i = 0; i < kClassMatrixSize; ++i)
    {
        const ClassInfo* derived = registry.classes[i];
        registry.registeredClasses.Set(i, derived != nullptr);
        for (int32_t j = 0; j < kClassMatrixSize; ++j)
        {
            bool isDerived = false;
            const ClassInfo* base = registry.classes[j];
            if (derived != nullptr && base != nullptr)
            {
                // The walk starts at the class itself, so a registered class counts as derived
                // from itself.
                for (const ClassInfo* walk = derived; walk != nullptr; walk = walk->parent)
                {
                    if (walk == base)
                    {
                        isDerived = true;
                        break;
                    }
                }
            }
            // With a side of n, the bit for derived 3 and base 2 is at 3 * n + 2;
            // IsDerivedFromClassID computes the same index.
            registry.derivedClassMatrix.Set(static_cast<size_t>(i) * kClassMatrixSize + j, isDerived);
        }
    }
}

void RunClassInitCallbacks()
{
    RunCallbacks(&ClassCallbacksRecord::init);
}

void RunClassPostInitCallbacks()
{
    RunCallbacks(&ClassCallbacksRecord::postInit);
}

// Ends the life of the callback table: clean-up functions run first, then the table goes, and
// later phase runs find nothing to call. The registry itself stays.
void RunClassCleanupCallbacks()
{
    RunCallbacks(&ClassCallbacksRecord::cleanup);
    TALVO_DELETE(gClassCallbacks, kMemBaseObject);
    gClassCallbacks = nullptr;
}

const ClassInfo* FindClassInfo(int32_t classID)
{
    if (gRegistry == nullptr || classID < 0 || classID >= kMaxClassIDCount)
        return nullptr;
    return gRegistry->classes[classID];
}

// Returns -1 for an unknown name, since 0 is a valid class ID.
int32_t ClassIDFromName(const char* name)
{
    if (gRegistry == nullptr || name == nullptr)
        return -1;
    const dynamic_array<ClassNameEntry>& names = gRegistry->names;
    const ClassNameEntry* position = std::lower_bound(names.begin(), names.end(), name, NameLess);
    if (position != names.end() && std::strcmp(position->name, name) == 0)
        return position->classID;
    return -1;
}

const char* ClassNameFromID(int32_t classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr ? info->name : "";
}

// Returns 0 for an unknown class as well as for one without a parent, so the result alone does not
// tell these apart from a parent with ID 0.
int32_t GetParentClassID(int32_t classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    if (info == nullptr || info->parent == nullptr)
        return 0;
    return info->parent->classID;
}

int32_t GetRegisteredClassCount()
{
    return gRegistry != nullptr ? gRegistry->registeredCount : 0;
}

bool IsDerivedFromClassID(int32_t derived, int32_t base)
{
    if (gRegistry == nullptr)
        return false;
    const int32_t count = gRegistry->classCount;
    // Unsigned compare rejects negative IDs too; IDs beyond the matrix are never derived.
    if (static_cast<uint32_t>(derived) >= static_cast<uint32_t>(count) ||
        static_cast<uint32_t>(base) >= static_cast<uint32_t>(count))
        return false;
    return gRegistry->derivedClassMatrix.Test(static_cast<size_t>(derived) * count + base);
}

// Appends to out in ascending ID without clearing it. The base itself is included, unless it is
// abstract and onlyNonAbstract is set.
void FindDerivedClassIDs(int32_t base, dynamic_array<int32_t>& out, bool onlyNonAbstract)
{
    if (gRegistry == nullptr)
        return;
    for (int32_t classID = 0; classID < gRegistry->classCount; ++classID)
    {
        const ClassInfo* info = gRegistry->classes[classID];
        if (info == nullptr || (onlyNonAbstract && info->isAbstract))
            continue;
        if (IsDerivedFromClassID(classID, base))
            out.push_back(classID);
    }
}

namespace
{
struct CollectObjectsContext
{
    int32_t classID;
    dynamic_array<Object*>* objects;
};

// Visitor for ForEachLoadedObject. It tests the cached class ID, so an object must have had
// CacheClassID run to be matched by its class.
void CollectObjectOfClass(int32_t, Object* object, void* userData)
{
    CollectObjectsContext& context = *static_cast<CollectObjectsContext*>(userData);
    if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), context.classID))
        context.objects->push_back(object);
}
} // namespace

void FindLoadedObjectsOfClass(int32_t classID, dynamic_array<Object*>& out, bool sortByInstanceID)
{
    // Kept as an index because push_back may reallocate the array. Only the part appended here is
    // sorted; entries the caller already had stay in place.
    size_t first = out.size();
    CollectObjectsContext context{classID, &out};
    ForEachLoadedObject(&CollectObjectOfClass, &context);
    if (sortByInstanceID)
    {
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

void FindLoadedInstanceIDsOfClass(int32_t classID, dynamic_array<int32_t>& out, bool sortByInstanceID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(classID, objects, sortByInstanceID);
    out.reserve(out.size() + objects.size());
    for (Object* object : objects)
        out.push_back(object->GetInstanceID());
}

// Returns null when the class is unknown, has no factory, or the factory fails. An instanceID of 0
// asks for a new runtime ID.
Object* CreateObjectOfClass(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    const ClassInfo* info = FindClassInfo(classID);
    if (info == nullptr || info->factory == nullptr)
        return nullptr;

    Object* object = info->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        // Both IDs are set before the object enters the map, so whoever finds it there sees them.
        // In a mode other than the two tested below, an object with a given ID is not entered in
        // the map here.
        object->SetInstanceIDNoRegister(instanceID);
        object->CacheClassID();
        if (mode == kCreateObjectDefaultNoLock)
            RegisterObjectInMap(object);
        else if (mode == kCreateObjectDefault)
            RegisterObjectInMapLocked(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        // The no-lock mode does the assignment step by step, so that it can register through the
        // same unlocked call as above.
        object->SetInstanceIDNoRegister(TakeRuntimeInstanceID());
        object->CacheClassID();
        RegisterObjectInMap(object);
    }
    else
    {
        Object::AssignRuntimeInstanceID(object);
    }
    return object;
}
