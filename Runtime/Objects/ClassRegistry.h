#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Core/Containers/DynamicBitSet.h"

// Class IDs the object model itself refers to.
constexpr int32_t kClassIDObject = 0;
constexpr int32_t kClassIDGameObject = 1;
constexpr int32_t kClassIDComponent = 2;
constexpr int32_t kClassIDEditorExtension = 18;
constexpr int32_t kClassIDMonoBehaviour = 114;
constexpr int32_t kClassIDMonoScript = 115;

// Rows and columns of the derived-from matrix: every class ID the engine knows is below.
constexpr int32_t kClassMatrixSize = 327;

typedef Object* (*ObjectFactoryFunction)(MemoryLabel label, ObjectCreationMode mode);
typedef void (*ClassRegisterFunction)();
typedef void (*ClassCallbackFunction)();

struct ClassInfo
{
    const ClassInfo* parent;
    ObjectFactoryFunction factory;
    int32_t classID;
    const char* name;
    int32_t instanceSize;
    bool isAbstract;
};

// Start-up: records the class's register function and its init, post-init and
// clean-up callbacks. A second registration of one ID logs an error and wins.
void RegisterClassCallbacks(int32_t classID, ClassRegisterFunction registerFunction, ClassCallbackFunction init,
                            ClassCallbackFunction postInit, ClassCallbackFunction cleanup);
// Adds a class; an ID already registered keeps its first record.
void RegisterClassInfo(int32_t classID, int32_t parentClassID, const char* name, int32_t instanceSize,
                       ObjectFactoryFunction factory, bool isAbstract);

// Runs every register function, then builds the derived-from matrix.
void InitializeEngineClasses();
void RunClassInitCallbacks();
void RunClassPostInitCallbacks();
// Runs the clean-up callbacks, then frees the callback table.
void RunClassCleanupCallbacks();

const ClassInfo* FindClassInfo(int32_t classID);
int32_t ClassIDFromName(const char* name);
inline int32_t ClassIDFromName(const EngineString& name)
{
    return ClassIDFromName(name.c_str());
}
const char* ClassNameFromID(int32_t classID);
int32_t GetParentClassID(int32_t classID);
int32_t GetRegisteredClassCount();

// One bit test in the derived-from matrix: true when derived is base or inherits from it.
bool IsDerivedFromClassID(int32_t derived, int32_t base);

// Every registered class that is base or derives from it, in ascending class ID.
void FindDerivedClassIDs(int32_t base, dynamic_array<int32_t>& out, bool onlyNonAbstract);
// Every registered object whose class is or derives from classID (main thread).
void FindLoadedObjectsOfClass(int32_t classID, dynamic_array<Object*>& out, bool sortByInstanceID);
void FindLoadedInstanceIDsOfClass(int32_t classID, dynamic_array<int32_t>& out, bool sortByInstanceID);

// Produces an object with the class's factory and gives it an instance ID (see
// ObjectCreationMode); null for an unregistered or abstract class.
Object* CreateObjectOfClass(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);

// Containers of the registry; part of the object model's start-up and shut-down.
void CreateClassRegistry();
void DestroyClassRegistry();

// Typed helpers ------------------------------------------------------------------------

template <class T>
Object* ProduceObject(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = TALVO_MALLOC_ALIGNED(label, sizeof(T), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label, mode);
}

// The register function of class T: its ancestors first, then T itself.
template <class T>
void RegisterClass()
{
    if constexpr (std::is_same_v<T, Object>)
    {
        RegisterClassInfo(Object::kClassID, -1, Object::GetClassNameStatic(), static_cast<int32_t>(sizeof(Object)),
                          nullptr, true);
    }
    else
    {
        using Parent = typename T::Super;
        if (FindClassInfo(Parent::kClassID) == nullptr)
            RegisterClass<Parent>();
        ObjectFactoryFunction factory = nullptr;
        if constexpr (!T::kIsAbstract)
            factory = &ProduceObject<T>;
        RegisterClassInfo(T::kClassID, Parent::kClassID, T::GetClassNameStatic(), static_cast<int32_t>(sizeof(T)),
                          factory, T::kIsAbstract);
    }
}

// The object when its class is or derives from T, else null (null stays null).
template <class T>
T* ObjectCast(Object* object)
{
    if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), T::kClassID))
        return static_cast<T*>(object);
    return nullptr;
}
