#pragma once

// TalvoEngine.Object, the managed face of every native engine object, with the
// searches, copying and destruction that work on any engine object; ScriptableObject;
// loading from the resources folders.

#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/ObjectModelCalls.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
// Six bits kept in the native object's packed word; value 4 keeps an object out of the
// scene searches and the saved scene.
enum class HideFlags : int32_t
{
    None = 0,
    Hidden = 1,
    HiddenInInspector = 2,
    NotSaved = 4,
    ReadOnly = 8,
    NotSavedInBuild = 16,
    KeptWhenUnused = 32,
};
AOT_ENUM(HideFlags)

class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    // Runs only the root constructor: the engine binds the wrapper (or a creating
    // internal call does) and writes the two fields below.
    Object() {}

    // Identity. A wrapper whose native object is gone equals null and converts to false.
    static bool CompareObjects(Object* x, Object* y);
    static bool op_Equality(Object* x, Object* y) { return CompareObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareObjects(x, y); }
    static bool op_Implicit(Object* x) { return x != nullptr && HasNativeObject(x); }
    static bool HasNativeObject(Object* x) { return aot::Checked(x)->m_CachedPtr != nullptr; }
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override { return m_InstanceID; }
    System::String* ToString() override;
    int32_t GetInstanceID() { return m_InstanceID; }
    void* GetNativePointer() { return m_CachedPtr; }

    System::String* get_name();
    void set_name(System::String* value);
    HideFlags get_hideFlags();
    void set_hideFlags(HideFlags value);

    // Copying. A null source raises System.ArgumentException before the engine is asked.
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    template <typename T>
    static T* Instantiate(T* original)
    {
        EnsureArgumentNotNull(original, InstantiateNullMessage());
        return aot::CastClass<T*>(Internal_CloneSingle(original));
    }
    static void EnsureArgumentNotNull(System::Object* argument, System::String* message);
    static Object* Internal_CloneSingle(Object* original);
    static Object* Internal_InstantiateSingle(Object* original, Vector3 position, Quaternion rotation);

    // Destruction: queued after the delay (Destroy, DestroyObject) or at once.
    static void Destroy(Object* target, float delay);
    static void Destroy(Object* target) { Destroy(target, 0.0f); }
    static void DestroyImmediate(Object* target, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* target) { DestroyImmediate(target, false); }
    static void DestroyObject(Object* target, float delay);
    static void DestroyObject(Object* target) { DestroyObject(target, 0.0f); }
    static void DontDestroyOnLoad(Object* target);

    // Searches over the loaded objects.
    static aot::Array<Object*>* FindObjectsOfType(System::Type* type);
    static aot::Array<Object*>* FindSceneObjectsOfType(System::Type* type);
    static aot::Array<Object*>* FindObjectsOfTypeIncludingAssets(System::Type* type);
    static Object* FindObjectOfType(System::Type* type);
    template <typename T>
    static T* FindObjectOfType()
    {
        return aot::CastClass<T*>(FindObjectOfType(aot::TypeObjectOf<T>()));
    }
    template <typename T>
    static aot::Array<T*>* FindObjectsOfType();
    static bool DoesObjectWithInstanceIDExist(int32_t instanceID);

    int32_t m_InstanceID; // written by the engine only
    void* m_CachedPtr;    // the native object; 0 once it is gone

private:
    static System::String* InstantiateNullMessage();
};
static_assert(AOT_OFFSETOF(Object, m_InstanceID) == 16, "the engine reads the instance ID at +16");
static_assert(AOT_OFFSETOF(Object, m_CachedPtr) == 24, "the engine reads the native object at +24");

// A script object that belongs to no game object.
class ScriptableObject : public Object
{
    AOT_CLASS(ScriptableObject, Object)
    // A script that writes `new` gets a native object too (with a warning from the engine);
    // one made through CreateInstance is already bound when this runs.
    ScriptableObject() { Internal_CreateScriptableObject(this); }

    static void Internal_CreateScriptableObject(ScriptableObject* self);
    static ScriptableObject* CreateInstance(System::String* className);
    static ScriptableObject* CreateInstance(System::Type* type);
    template <typename T>
    static T* CreateInstance()
    {
        return aot::CastClass<T*>(CreateInstance(aot::TypeObjectOf<T>()));
    }
};

// A handle class's finalizer: release the native record, then the base finalizer, also
// when the release raised (which is raised again afterwards).
template <typename F>
void ReleaseBeforeBaseFinalizer(System::Object* self, F release)
{
    try
    {
        release();
    }
    catch (...)
    {
        self->System::Object::Finalize();
        throw;
    }
    self->System::Object::Finalize();
}

// What a coroutine may yield.
class YieldInstruction : public System::Object
{
    AOT_CLASS(YieldInstruction, System::Object)
    YieldInstruction() {}
};

// The managed handle of a native asynchronous operation (a scene, resource or bundle
// load), made by the engine. It holds one reference to the operation, released when the
// handle is finalised; a coroutine that yields it resumes when the operation is done.
// Every member is an internal call on the operation. (AsyncOperation.cpp)
class AsyncOperation : public YieldInstruction
{
    AOT_CLASS(AsyncOperation, YieldInstruction)
    AsyncOperation() {}

    bool get_isDone();
    float get_progress();
    int32_t get_priority();
    // A negative priority is logged by the engine and taken as 0.
    void set_priority(int32_t value);
    bool get_allowSceneActivation();
    void set_allowSceneActivation(bool value);

    // Runs in the runtime's finaliser pass on the main thread, never beside the loaders.
    void Finalize() override;
    void InternalDestroy();

    void* m_Ptr; // the native operation, written by the engine
};
static_assert(AOT_OFFSETOF(AsyncOperation, m_Ptr) == 16, "a handle class keeps its native record first");

// A background load from the resources folders. Made by the engine.
class ResourceRequest final : public AsyncOperation
{
    AOT_CLASS(ResourceRequest, AsyncOperation)
    ResourceRequest() {}

    // Loads the requested path on the calling thread.
    TalvoEngine::Object* get_asset();

    System::String* m_Path;
    System::Type* m_Type;
};
// The engine fills a request it makes: the handle, then these two.
static_assert(AOT_OFFSETOF(ResourceRequest, m_Path) == 24 && AOT_OFFSETOF(ResourceRequest, m_Type) == 32,
              "the engine writes the path and type after the handle");

// (Inside classes not derived from TalvoEngine.Object, "Object" names the root class.)
class Resources final : public System::Object
{
    AOT_CLASS(Resources, System::Object)

    static TalvoEngine::Object* Load(System::String* path);
    static TalvoEngine::Object* Load(System::String* path, System::Type* type);
    static ResourceRequest* LoadAsync(System::String* path);
    static ResourceRequest* LoadAsync(System::String* path, System::Type* type);

    // A new T array holding the objects, each cast to T (null stays null); null for null.
    template <typename T>
    static aot::Array<T*>* ConvertObjects(aot::Array<TalvoEngine::Object*>* objects)
    {
        if (objects == nullptr)
            return nullptr;
        aot::Array<T*>* typed = aot::Array<T*>::New(objects->Length());
        for (int32_t i = 0; i < objects->Length(); ++i)
            typed->Items()[i] = aot::CastClass<T*>(objects->Items()[i]);
        return typed;
    }
};

template <typename T>
aot::Array<T*>* Object::FindObjectsOfType()
{
    return Resources::ConvertObjects<T>(FindObjectsOfType(aot::TypeObjectOf<T>()));
}
} // namespace TalvoEngine
