/*
 * Carries the scripts' calls on components, behaviours and game objects over to the engine, then
 * describes those classes to the runtime. AOT_ICALL pairs a name constant with a function pointer
 * type, and the receiver travels as an explicit first argument. Component requests take one of two
 * routes: some go straight to an engine entry for components, others through OwnerOrRaise() to the
 * method of the same name on the owner. The array searches on GameObject all meet in
 * GetComponentsInternal, which their flags steer. The methods keep nothing between calls, so a
 * repeated read asks the engine again.
 */
#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
using System::Collections::Generic::List;

// ---- Component --------------------------------------------------------------------------------

Transform* Component::get_transform()
{
    return AOT_ICALL(Transform* (*)(Component*), ComponentCalls::get_transform)(this);
}

GameObject* Component::get_gameObject()
{
    return AOT_ICALL(GameObject* (*)(Component*), ComponentCalls::get_gameObject)(this);
}

Component* Component::GetComponent(System::Type* type)
{
    // A search by type runs on the owner, so OwnerOrRaise() has to yield one before the engine is
    // asked. The overload by name below skips that step and hands the engine the component itself.
    return OwnerOrRaise()->GetComponent(type);
}

Component* Component::GetComponent(System::String* typeName)
{
    return AOT_ICALL(Component* (*)(Component*, System::String*), ComponentCalls::GetComponent)(this, typeName);
}

Component* Component::GetComponentInChildren(System::Type* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(System::Type* type)
{
    return OwnerOrRaise()->GetComponentInParent(type);
}

aot::Array<Component*>* Component::GetComponents(System::Type* type)
{
    return OwnerOrRaise()->GetComponents(type);
}

void Component::GetComponents(System::Type* type, List<Component*>* results)
{
    // Returns nothing: the caller's own list goes along to receive the results, unlike the
    // overload above, which returns an array. The search uses a component entry directly and does
    // not pass through GetComponentsInternal.
    GetComponentsForListInternal(type, results);
}

aot::Array<Component*>* Component::GetComponentsInChildren(System::Type* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentsInChildren(type, includeInactive);
}

aot::Array<Component*>* Component::GetComponentsInParent(System::Type* type, bool includeInactive)
{
    return OwnerOrRaise()->GetComponentsInParent(type, includeInactive);
}

// The list is typed as a plain object here, so the compiler no longer checks its element type. The
// public overload above does, by accepting only a list of components.
void Component::GetComponentsForListInternal(System::Type* searchType, System::Object* resultList)
{
    AOT_ICALL(void (*)(Component*, System::Type*, System::Object*), ComponentCalls::GetComponentsForListInternal)(this, searchType, resultList);
}

System::String* Component::get_tag()
{
    return OwnerOrRaise()->get_tag();
}

void Component::set_tag(System::String* value)
{
    OwnerOrRaise()->set_tag(value);
}

bool Component::CompareTag(System::String* tag)
{
    // Unlike get_tag and set_tag, which go through the owner, the comparison has a component entry
    // of its own. It therefore compares inside the engine without first fetching the tag as a
    // string.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Component*, System::String*), ComponentCalls::CompareTag)(this, tag));
}

void Component::SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    // The three message calls share one signature and differ in the engine entry they name, so a
    // mixed-up constant would still compile. The options value crosses as the enum itself, while a
    // bool would need icall::ToNative.
    AOT_ICALL(void (*)(Component*, System::String*, System::Object*, SendMessageOptions), ComponentCalls::SendMessageUpwards)(this, methodName, value, options);
}

void Component::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    AOT_ICALL(void (*)(Component*, System::String*, System::Object*, SendMessageOptions), ComponentCalls::SendMessage)(this, methodName, value, options);
}

void Component::BroadcastMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    AOT_ICALL(void (*)(Component*, System::String*, System::Object*, SendMessageOptions), ComponentCalls::BroadcastMessage)(this, methodName, value, options);
}

// ---- Behaviour --------------------------------------------------------------------------------

bool Behaviour::get_enabled()
{
    // Truth values cross the boundary as icall::Bool, not as C++ bool. FromNative converts results
    // and ToNative converts arguments, so the pointer type has to say icall::Bool wherever the
    // engine takes or returns a flag.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Behaviour*), BehaviourCalls::get_enabled)(this));
}

void Behaviour::set_enabled(bool value)
{
    AOT_ICALL(void (*)(Behaviour*, icall::Bool), BehaviourCalls::set_enabled)(this, icall::ToNative(value));
}

bool Behaviour::get_isActiveAndEnabled()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Behaviour*), BehaviourCalls::get_isActiveAndEnabled)(this));
}

// ---- GameObject -------------------------------------------------------------------------------

void GameObject::Internal_CreateGameObject(GameObject* self, System::String* name)
{
    // The managed object exists before this call and is passed in as self. The engine call returns
    // nothing, so the caller goes on using the same object.
    AOT_ICALL(void (*)(GameObject*, System::String*), GameObjectCalls::Internal_CreateGameObject)(self, name);
}

Component* GameObject::GetComponent(System::Type* type)
{
    return AOT_ICALL(Component* (*)(GameObject*, System::Type*), GameObjectCalls::GetComponent)(this, type);
}

Component* GameObject::GetComponentInChildren(System::Type* type, bool includeInactive)
{
    return AOT_ICALL(Component* (*)(GameObject*, System::Type*, icall::Bool), GameObjectCalls::GetComponentInChildren)(this, type,
                                                                                                                   icall::ToNative(includeInactive));
}

Component* GameObject::GetComponentInParent(System::Type* type)
{
    return AOT_ICALL(Component* (*)(GameObject*, System::Type*), GameObjectCalls::GetComponentInParent)(this, type);
}

// Shared by the three array searches below. Four flags stand side by side with the same type, so
// swapping two compiles without complaint; their order has to match the Search type and the engine
// entry. The result is a plain System::Array, which the callers cast.
System::Array* GameObject::GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive,
                                                 bool reverse, System::Object* resultList)
{
    using Search = System::Array* (*)(GameObject*, System::Type*, icall::Bool, icall::Bool, icall::Bool, icall::Bool, System::Object*);
    return AOT_ICALL(Search, GameObjectCalls::GetComponentsInternal)(this, type, icall::ToNative(useSearchTypeAsArrayReturnType),
                                                                     icall::ToNative(recursive), icall::ToNative(includeInactive),
                                                                     icall::ToNative(reverse), resultList);
}

aot::Array<Component*>* GameObject::GetComponents(System::Type* type)
{
    // Flags in order: not typed by the search type, not recursive, inactive included, not
    // reversed. The first stays false because the result is cast to an array of Component whatever
    // type was searched for. The null list goes with taking the results from the returned array.
    return aot::CastClass<aot::Array<Component*>*>(GetComponentsInternal(type, false, false, true, false, nullptr));
}

aot::Array<Component*>* GameObject::GetComponentsInChildren(System::Type* type, bool includeInactive)
{
    // Recursive, with the caller deciding on inactive objects: includeInactive = false sends
    // false, true, false, false.
    return aot::CastClass<aot::Array<Component*>*>(GetComponentsInternal(type, false, true, includeInactive, false, nullptr));
}

aot::Array<Component*>* GameObject::GetComponentsInParent(System::Type* type, bool includeInactive)
{
    // The upward search differs from the one for children only in the reverse flag:
    // includeInactive = false sends false, true, false, true.
    return aot::CastClass<aot::Array<Component*>*>(GetComponentsInternal(type, false, true, includeInactive, true, nullptr));
}

Component* GameObject::AddComponent(System::Type* componentType)
{
    // The engine entry has a different name from the method, so look for
    // Internal_AddComponentWithType when tracing this call.
    return AOT_ICALL(Component* (*)(GameObject*, System::Type*), GameObjectCalls::Internal_AddComponentWithType)(this, componentType);
}

Transform* GameObject::get_transform()
{
    return AOT_ICALL(Transform* (*)(GameObject*), GameObjectCalls::get_transform)(this);
}

int32_t GameObject::get_layer()
{
    return AOT_ICALL(int32_t (*)(GameObject*), GameObjectCalls::get_layer)(this);
}

void GameObject::set_layer(int32_t value)
{
    AOT_ICALL(void (*)(GameObject*, int32_t), GameObjectCalls::set_layer)(this, value);
}

void GameObject::SetActive(bool value)
{
    AOT_ICALL(void (*)(GameObject*, icall::Bool), GameObjectCalls::SetActive)(this, icall::ToNative(value));
}

bool GameObject::get_activeSelf()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(GameObject*), GameObjectCalls::get_activeSelf)(this));
}

bool GameObject::get_activeInHierarchy()
{
    // Asked of the engine separately from get_activeSelf; neither answer is worked out from the
    // other here.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(GameObject*), GameObjectCalls::get_activeInHierarchy)(this));
}

System::String* GameObject::get_tag()
{
    return AOT_ICALL(System::String* (*)(GameObject*), GameObjectCalls::get_tag)(this);
}

void GameObject::set_tag(System::String* value)
{
    AOT_ICALL(void (*)(GameObject*, System::String*), GameObjectCalls::set_tag)(this, value);
}

GameObject* GameObject::FindGameObjectWithTag(System::String* tag)
{
    // No receiver is passed: the tag is the first and only argument.
    return AOT_ICALL(GameObject* (*)(System::String*), GameObjectCalls::FindGameObjectWithTag)(tag);
}

void GameObject::SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options)
{
    AOT_ICALL(void (*)(GameObject*, System::String*, System::Object*, SendMessageOptions), GameObjectCalls::SendMessage)(this, methodName, value, options);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

namespace TalvoEngine
{
// Messages send this enum to the engine by value, so the numbers listed here have to agree with
// its declaration.
AOT_DEFINE_ENUM(SendMessageOptions, "TalvoEngine", "SendMessageOptions", {"RequireReceiver", 0}, {"DontRequireReceiver", 1})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(Component, "TalvoEngine", "Component")
{
    AOT_METHOD(get_transform);
    AOT_METHOD(get_gameObject);
    // GetComponent is overloaded, so its name alone does not say which method is meant. The
    // written signature picks one, and each overload needs its own entry.
    AOT_METHOD_SIG(GetComponent, Component* (Self::*)(System::Type*));
    AOT_METHOD_SIG(GetComponent, Component* (Self::*)(System::String*));
    AOT_METHOD(get_tag);
    AOT_METHOD(set_tag);
    AOT_METHOD(CompareTag);
    AOT_METHOD_SIG(SendMessage, void (Self::*)(System::String*, System::Object*, SendMessageOptions));
    AOT_METHOD_SIG(SendMessageUpwards, void (Self::*)(System::String*, System::Object*, SendMessageOptions));
    AOT_METHOD_SIG(BroadcastMessage, void (Self::*)(System::String*, System::Object*, SendMessageOptions));
    // Registers the generic form under the same name, beside the two ordinary overloads above.
    d.GenericMethodDefinition("GetComponent", 0);
}

AOT_DEFINE_CLASS(Behaviour, "TalvoEngine", "Behaviour")
{
    AOT_METHOD(get_enabled);
    AOT_METHOD(set_enabled);
    AOT_METHOD(get_isActiveAndEnabled);
}

// MonoBehaviour is described in MonoBehaviour.cpp with its members, Transform in Transform.cpp.

AOT_DEFINE_CLASS(GameObject, "TalvoEngine", "GameObject")
{
    // Described as sealed, a flag that the Component and Behaviour descriptions do not set.
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD_SIG(GetComponent, Component* (Self::*)(System::Type*));
    AOT_METHOD_SIG(AddComponent, Component* (Self::*)(System::Type*));
    AOT_METHOD(get_transform);
    AOT_METHOD(get_layer);
    AOT_METHOD(set_layer);
    AOT_METHOD(SetActive);
    AOT_METHOD(get_activeSelf);
    AOT_METHOD(get_activeInHierarchy);
    AOT_METHOD(get_tag);
    AOT_METHOD(set_tag);
    // Registered like the instance methods, although its engine call takes no object.
    AOT_METHOD(FindGameObjectWithTag);
    AOT_METHOD_SIG(SendMessage, void (Self::*)(System::String*, System::Object*, SendMessageOptions));
    d.GenericMethodDefinition("GetComponent", 0);
    d.GenericMethodDefinition("AddComponent", 0);
}
