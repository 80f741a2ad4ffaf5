/*
 * Engine objects are represented here by wrappers holding an instance ID and a native pointer, and
 * nearly all work on them is handed to the engine through internal calls. What is decided on this
 * side is equality, the null check before copying, the choice of the first search result and the
 * default type of a resource load. An asynchronous request keeps its path and type and obtains its
 * asset through the ordinary load. The last part registers the types, with overloads named by
 * signature and templates by name.
 */
#include "Managed/TalvoEngine/Object.h"

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
// ---- Object -----------------------------------------------------------------------------------

bool Object::CompareObjects(Object* x, Object* y)
{
    // This must come first: HasNativeObject checks its argument for null, so each later branch may
    // only pass it the reference known to be set.
    if (x == nullptr && y == nullptr)
        return true;
    // A wrapper whose native object is gone counts as null.
    if (x == nullptr)
        return !HasNativeObject(y);
    if (y == nullptr)
        return !HasNativeObject(x);
    // With two references the native pointers are not looked at. Wrappers with IDs 5 and 7 whose
    // native objects are both gone each equal null, yet they do not equal each other.
    return x->m_InstanceID == y->m_InstanceID;
}

bool Object::Equals(System::Object* other)
{
    // An argument that is not an engine object becomes null in the cast and then follows the null
    // rule: a live wrapper answers false, one whose native object is gone answers true.
    return CompareObjects(this, aot::As<Object*>(other));
}

System::String* Object::ToString()
{
    // The wrapper itself is passed, not its native pointer; the engine reads that from the wrapper
    // at a fixed offset.
    return AOT_ICALL(System::String* (*)(Object*), ObjectCalls::ToString)(this);
}

System::String* Object::get_name()
{
    return AOT_ICALL(System::String* (*)(Object*), ObjectCalls::get_name)(this);
}

void Object::set_name(System::String* value)
{
    AOT_ICALL(void (*)(Object*, System::String*), ObjectCalls::set_name)(this, value);
}

HideFlags Object::get_hideFlags()
{
    return AOT_ICALL(HideFlags (*)(Object*), ObjectCalls::get_hideFlags)(this);
}

void Object::set_hideFlags(HideFlags value)
{
    // Several flags travel in one value: NotSaved (4) with ReadOnly (8) is passed as 12.
    AOT_ICALL(void (*)(Object*, HideFlags), ObjectCalls::set_hideFlags)(this, value);
}

System::String* Object::InstantiateNullMessage()
{
    // The text is kept in one place because both Instantiate overloads here and the template in
    // the header raise with it.
    return AOT_STRING("The object to instantiate is null.");
}

void Object::EnsureArgumentNotNull(System::Object* argument, System::String* message)
{
    // Only a null reference: a wrapper whose native object is gone passes.
    if (argument == nullptr)
        aot::Raise(aot::New<System::ArgumentException>(message));
}

Object* Object::Instantiate(Object* original)
{
    // The check stops null references only, so a wrapper without a native object goes on to the
    // engine's clone call.
    EnsureArgumentNotNull(original, InstantiateNullMessage());
    return Internal_CloneSingle(original);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    EnsureArgumentNotNull(original, InstantiateNullMessage());
    return Internal_InstantiateSingle(original, position, rotation);
}

// The result is typed as the base class; the Instantiate template casts it back to the type of the
// original.
Object* Object::Internal_CloneSingle(Object* original)
{
    return AOT_ICALL(Object* (*)(Object*), ObjectCalls::Internal_CloneSingle)(original);
}

Object* Object::Internal_InstantiateSingle(Object* original, Vector3 position, Quaternion rotation)
{
    // The internal call takes the position and rotation by address, while this method holds them
    // by value; the helper bridges the two.
    return icall::Call(AOT_ICALL(Object* (*)(Object*, Vector3*, Quaternion*), ObjectCalls::Internal_InstantiateSingle), original, position,
                       rotation);
}

void Object::Destroy(Object* target, float delay)
{
    // The target is not checked for null here and goes to the engine as given. The overload
    // without a delay passes 0.
    AOT_ICALL(void (*)(Object*, float), ObjectCalls::Destroy)(target, delay);
}

void Object::DestroyImmediate(Object* target, bool allowDestroyingAssets)
{
    // The flag is converted to the engine's own boolean type before it crosses. The one-argument
    // overload passes false, so destroying assets has to be asked for explicitly.
    AOT_ICALL(void (*)(Object*, icall::Bool), ObjectCalls::DestroyImmediate)(target, icall::ToNative(allowDestroyingAssets));
}

void Object::DestroyObject(Object* target, float delay)
{
    AOT_ICALL(void (*)(Object*, float), ObjectCalls::DestroyObject)(target, delay);
}

void Object::DontDestroyOnLoad(Object* target)
{
    AOT_ICALL(void (*)(Object*), ObjectCalls::DontDestroyOnLoad)(target);
}

aot::Array<Object*>* Object::FindObjectsOfType(System::Type* type)
{
    // The array can be null when the engine rejects the type. The typed search passes that null on
    // through ConvertObjects, whereas FindObjectOfType raises on it.
    return AOT_ICALL(aot::Array<Object*>* (*)(System::Type*), ObjectCalls::FindObjectsOfType)(type);
}

aot::Array<Object*>* Object::FindSceneObjectsOfType(System::Type* type)
{
    return AOT_ICALL(aot::Array<Object*>* (*)(System::Type*), ObjectCalls::FindSceneObjectsOfType)(type);
}

aot::Array<Object*>* Object::FindObjectsOfTypeIncludingAssets(System::Type* type)
{
    return AOT_ICALL(aot::Array<Object*>* (*)(System::Type*), ObjectCalls::FindObjectsOfTypeIncludingAssets)(type);
}

Object* Object::FindObjectOfType(System::Type* type)
{
    // A rejected type gives a null array: reading it raises System.NullReferenceException.
    aot::Array<Object*>* found = aot::Checked(FindObjectsOfType(type));
    // The full search runs even though one object is wanted: with three matches the first element
    // is returned, with none the result is null. Which one comes first is up to the engine.
    return found->Length() > 0 ? found->Items()[0] : nullptr;
}

bool Object::DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(int32_t), ObjectCalls::DoesObjectWithInstanceIDExist)(instanceID));
}

// ---- ScriptableObject -------------------------------------------------------------------------

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    // The constructor calls this with the object under construction, so the internal call runs
    // before the constructor bodies of derived scripts.
    AOT_ICALL(void (*)(ScriptableObject*), ScriptableObjectCalls::Internal_CreateScriptableObject)(self);
}

ScriptableObject* ScriptableObject::CreateInstance(System::String* className)
{
    return AOT_ICALL(ScriptableObject* (*)(System::String*), ScriptableObjectCalls::CreateInstance)(className);
}

ScriptableObject* ScriptableObject::CreateInstance(System::Type* type)
{
    // Creation by type has an internal call of its own, separate from creation by class name. The
    // CreateInstance template comes through here and casts the result.
    return AOT_ICALL(ScriptableObject* (*)(System::Type*), ScriptableObjectCalls::CreateInstanceFromType)(type);
}

// ---- Resources --------------------------------------------------------------------------------

TalvoEngine::Object* Resources::Load(System::String* path)
{
    // Without a type the base engine type is requested, so both overloads share one internal call.
    return Load(path, aot::TypeObjectOf<TalvoEngine::Object>());
}

TalvoEngine::Object* Resources::Load(System::String* path, System::Type* type)
{
    return AOT_ICALL(TalvoEngine::Object* (*)(System::String*, System::Type*), ResourcesCalls::Load)(path, type);
}

ResourceRequest* Resources::LoadAsync(System::String* path)
{
    return LoadAsync(path, aot::TypeObjectOf<TalvoEngine::Object>());
}

ResourceRequest* Resources::LoadAsync(System::String* path, System::Type* type)
{
    return AOT_ICALL(ResourceRequest* (*)(System::String*, System::Type*), ResourcesCalls::LoadAsync)(path, type);
}

TalvoEngine::Object* ResourceRequest::get_asset()
{
    // The asset is not stored in the request: each read loads again by path and type, and nothing
    // here tests whether the background operation is done.
    return Resources::Load(m_Path, m_Type);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

namespace TalvoEngine
{
// Names and values repeat the enum in the header by hand, so the two must be changed together.
// Each value other than None is a single bit, which lets flags be combined.
AOT_DEFINE_ENUM(HideFlags, "TalvoEngine", "HideFlags", {"None", 0}, {"Hidden", 1}, {"HiddenInInspector", 2}, {"NotSaved", 4}, {"ReadOnly", 8},
                {"NotSavedInBuild", 16}, {"KeptWhenUnused", 32})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedPtr).Flags(aot::kFieldPrivate);
    // The root object's overrides, in the order of their slots.
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(GetInstanceID);
    AOT_METHOD(get_name);
    AOT_METHOD(set_name);
    AOT_METHOD(get_hideFlags);
    AOT_METHOD(set_hideFlags);
    AOT_METHOD(CompareObjects);
    AOT_METHOD(op_Equality);
    AOT_METHOD(op_Inequality);
    AOT_METHOD(op_Implicit);
    // Overloaded methods are registered by signature, since the bare name would not say which one
    // is meant. The overload with the default delay needs its own entry.
    AOT_METHOD_SIG(Destroy, void (*)(TalvoEngine::Object*, float));
    AOT_METHOD_SIG(Destroy, void (*)(TalvoEngine::Object*));
    AOT_METHOD_SIG(Instantiate, TalvoEngine::Object* (*)(TalvoEngine::Object*));
    AOT_METHOD_SIG(Instantiate, TalvoEngine::Object* (*)(TalvoEngine::Object*, Vector3, Quaternion));
    AOT_METHOD(DontDestroyOnLoad);
    AOT_METHOD_SIG(FindObjectOfType, TalvoEngine::Object* (*)(System::Type*));
    AOT_METHOD_SIG(FindObjectsOfType, aot::Array<TalvoEngine::Object*>* (*)(System::Type*));
    // A template has no single address to register, so it is entered by name. The number agrees
    // with the parameters each one takes: one for Instantiate, none for the searches.
    d.GenericMethodDefinition("Instantiate", 1, true);
    d.GenericMethodDefinition("FindObjectOfType", 0, true);
    d.GenericMethodDefinition("FindObjectsOfType", 0, true);
}

AOT_DEFINE_CLASS(ScriptableObject, "TalvoEngine", "ScriptableObject")
{
    AOT_METHOD_SIG(CreateInstance, ScriptableObject* (*)(System::String*));
    AOT_METHOD_SIG(CreateInstance, ScriptableObject* (*)(System::Type*));
    d.GenericMethodDefinition("CreateInstance", 0, true);
}

AOT_DEFINE_CLASS(YieldInstruction, "TalvoEngine", "YieldInstruction") {}

AOT_DEFINE_CLASS(ResourceRequest, "TalvoEngine", "ResourceRequest")
{
    // Both fields are public in C++ but marked private in the metadata, which leaves get_asset as
    // the registered way to the result.
    AOT_FIELD(m_Path).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Type).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_asset);
}

AOT_DEFINE_CLASS(Resources, "TalvoEngine", "Resources")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD_SIG(Load, TalvoEngine::Object* (*)(System::String*));
    AOT_METHOD_SIG(Load, TalvoEngine::Object* (*)(System::String*, System::Type*));
    AOT_METHOD_SIG(LoadAsync, ResourceRequest* (*)(System::String*));
    AOT_METHOD_SIG(LoadAsync, ResourceRequest* (*)(System::String*, System::Type*));
    d.GenericMethodDefinition("ConvertObjects", 1, true);
}
