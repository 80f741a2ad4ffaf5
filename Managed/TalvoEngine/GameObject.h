#pragma once

// Game objects and their components: creation, the component searches, layers, tags,
// the active state and messages to script components.

#include "Managed/TalvoEngine/Object.h"
#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
class GameObject;
class Transform;

// Passed with every message; it does not change what the engine does.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};
AOT_ENUM(SendMessageOptions)

namespace detail
{
// The fast component lookup: a record of two words (the result slot, then a spare one)
// whose spare word's address goes to the engine, which writes the component into the
// word before it. The result is returned as it is, without a further type check.
template <typename T, typename R>
T* FastPathLookup(void (*lookup)(R, System::Type*, void*), R receiver)
{
    struct Record
    {
        System::Object* result;
        void* spare;
    } record{nullptr, nullptr};
    lookup(aot::Checked(receiver), aot::TypeObjectOf<T>(), &record.spare);
    return aot::FromObject<T*>(record.result);
}
} // namespace detail

class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}

    Transform* get_transform();
    GameObject* get_gameObject();

    Component* GetComponent(System::Type* type);
    template <typename T>
    T* GetComponent();
    Component* GetComponent(System::String* typeName);
    Component* GetComponentInChildren(System::Type* type, bool includeInactive);
    Component* GetComponentInChildren(System::Type* type) { return GetComponentInChildren(type, false); }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive)
    {
        return aot::CastClass<T*>(GetComponentInChildren(aot::TypeObjectOf<T>(), includeInactive));
    }
    template <typename T>
    T* GetComponentInChildren()
    {
        return GetComponentInChildren<T>(false);
    }
    Component* GetComponentInParent(System::Type* type);
    template <typename T>
    T* GetComponentInParent()
    {
        return aot::CastClass<T*>(GetComponentInParent(aot::TypeObjectOf<T>()));
    }

    aot::Array<Component*>* GetComponents(System::Type* type);
    void GetComponents(System::Type* type, System::Collections::Generic::List<Component*>* results);
    template <typename T>
    void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        GetComponentsForListInternal(aot::TypeObjectOf<T>(), results);
    }
    template <typename T>
    aot::Array<T*>* GetComponents();
    aot::Array<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    aot::Array<Component*>* GetComponentsInChildren(System::Type* type) { return GetComponentsInChildren(type, false); }
    template <typename T>
    aot::Array<T*>* GetComponentsInChildren(bool includeInactive);
    template <typename T>
    aot::Array<T*>* GetComponentsInChildren()
    {
        return GetComponentsInChildren<T>(false);
    }
    template <typename T>
    void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results);
    aot::Array<Component*>* GetComponentsInParent(System::Type* type, bool includeInactive);
    aot::Array<Component*>* GetComponentsInParent(System::Type* type) { return GetComponentsInParent(type, false); }
    template <typename T>
    aot::Array<T*>* GetComponentsInParent(bool includeInactive);
    template <typename T>
    void GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results);

    System::String* get_tag();
    void set_tag(System::String* value);
    bool CompareTag(System::String* tag);

    void SendMessageUpwards(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessageUpwards(System::String* methodName, System::Object* value) { SendMessageUpwards(methodName, value, SendMessageOptions::RequireReceiver); }
    void SendMessageUpwards(System::String* methodName) { SendMessageUpwards(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void SendMessageUpwards(System::String* methodName, SendMessageOptions options) { SendMessageUpwards(methodName, nullptr, options); }
    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName, System::Object* value) { SendMessage(methodName, value, SendMessageOptions::RequireReceiver); }
    void SendMessage(System::String* methodName) { SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void SendMessage(System::String* methodName, SendMessageOptions options) { SendMessage(methodName, nullptr, options); }
    void BroadcastMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void BroadcastMessage(System::String* methodName, System::Object* value) { BroadcastMessage(methodName, value, SendMessageOptions::RequireReceiver); }
    void BroadcastMessage(System::String* methodName) { BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void BroadcastMessage(System::String* methodName, SendMessageOptions options) { BroadcastMessage(methodName, nullptr, options); }

    void GetComponentsForListInternal(System::Type* searchType, System::Object* resultList);

private:
    // The owning game object for the forwarding members: a component attached to
    // nothing raises System.NullReferenceException here.
    GameObject* OwnerOrRaise() { return aot::Checked(get_gameObject()); }
};

class Behaviour : public Component
{
    AOT_CLASS(Behaviour, Component)
    Behaviour() {}

    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};

class Coroutine;

// Base of every script component: delayed calls by method name, coroutines, and the
// immediate-mode GUI's layout switch. Scripts get their native object from the engine
// when they are added or loaded, never from construction. (MonoBehaviour.cpp)
class MonoBehaviour : public Behaviour
{
    AOT_CLASS(MonoBehaviour, Behaviour)
    MonoBehaviour() {}

    // Calls the named method (of the script or a base) once after the delay in game time;
    // with a repeat rate, again every rate seconds (a rate that is not 0 must exceed 1e-05).
    void Invoke(System::String* methodName, float time);
    void InvokeRepeating(System::String* methodName, float time, float repeatRate);
    void CancelInvoke();
    void CancelInvoke(System::String* methodName);
    bool IsInvoking();
    bool IsInvoking(System::String* methodName);
    void Internal_CancelInvokeAll();
    bool Internal_IsInvokingAll();

    // Runs the coroutine up to its first yield before returning; null (with a logged
    // error) when the game object is inactive.
    Coroutine* StartCoroutine(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine_Auto(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine(System::String* methodName);
    Coroutine* StartCoroutine(System::String* methodName, System::Object* value);
    void StopCoroutine(System::String* methodName);
    void StopCoroutine(System::Collections::IEnumerator* routine);
    void StopCoroutine(Coroutine* routine);
    void StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine);
    void StopCoroutine_Auto(Coroutine* routine);
    void StopAllCoroutines();

    bool get_useGUILayout();
    void set_useGUILayout(bool value);

    // Debug.Log under the name scripts know from the script language.
    static void print(System::Object* message);
};

class GameObject final : public Object
{
    AOT_CLASS(GameObject, Object)
    // Named "New Game Object" by the engine; both forms get a Transform.
    GameObject() { Internal_CreateGameObject(this, nullptr); }
    explicit GameObject(System::String* name) { Internal_CreateGameObject(this, name); }

    static void Internal_CreateGameObject(GameObject* self, System::String* name);

    Component* GetComponent(System::Type* type);
    template <typename T>
    T* GetComponent()
    {
        return detail::FastPathLookup<T>(AOT_ICALL(void (*)(GameObject*, System::Type*, void*), GameObjectCalls::GetComponentFastPath), this);
    }
    Component* GetComponentInChildren(System::Type* type, bool includeInactive);
    template <typename T>
    T* GetComponentInChildren(bool includeInactive)
    {
        return aot::CastClass<T*>(GetComponentInChildren(aot::TypeObjectOf<T>(), includeInactive));
    }
    template <typename T>
    T* GetComponentInChildren()
    {
        return GetComponentInChildren<T>(false);
    }
    Component* GetComponentInParent(System::Type* type);

    aot::Array<Component*>* GetComponents(System::Type* type);
    template <typename T>
    aot::Array<T*>* GetComponents()
    {
        return SearchArray<T>(false, true, false);
    }
    template <typename T>
    void GetComponents(System::Collections::Generic::List<T*>* results)
    {
        SearchList<T>(false, false, true, false, results);
    }
    aot::Array<Component*>* GetComponentsInChildren(System::Type* type, bool includeInactive);
    template <typename T>
    aot::Array<T*>* GetComponentsInChildren(bool includeInactive)
    {
        return SearchArray<T>(true, includeInactive, false);
    }
    template <typename T>
    aot::Array<T*>* GetComponentsInChildren()
    {
        return SearchArray<T>(true, false, false);
    }
    template <typename T>
    void GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        SearchList<T>(true, true, includeInactive, false, results);
    }
    template <typename T>
    void GetComponentsInChildren(System::Collections::Generic::List<T*>* results)
    {
        SearchList<T>(true, true, false, false, results);
    }
    aot::Array<Component*>* GetComponentsInParent(System::Type* type, bool includeInactive);
    template <typename T>
    aot::Array<T*>* GetComponentsInParent(bool includeInactive)
    {
        return SearchArray<T>(true, includeInactive, true);
    }
    template <typename T>
    aot::Array<T*>* GetComponentsInParent()
    {
        return SearchArray<T>(true, false, true);
    }
    template <typename T>
    void GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results)
    {
        SearchList<T>(true, true, includeInactive, true, results);
    }
    // Parameters in the engine's order: type, typed array, recursive, include inactive,
    // upward, result list (null for an array result).
    System::Array* GetComponentsInternal(System::Type* type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive,
                                         bool reverse, System::Object* resultList);

    Component* AddComponent(System::Type* componentType);
    // Null where the engine added nothing or added something that is not a T.
    template <typename T>
    T* AddComponent()
    {
        return aot::As<T*>(AddComponent(aot::TypeObjectOf<T>()));
    }

    Transform* get_transform();
    int32_t get_layer();
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    System::String* get_tag();
    void set_tag(System::String* value);
    static GameObject* FindGameObjectWithTag(System::String* tag);

    void SendMessage(System::String* methodName, System::Object* value, SendMessageOptions options);
    void SendMessage(System::String* methodName) { SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }

private:
    // The generic searches: a typed array of T, or the matches written into a list.
    template <typename T>
    aot::Array<T*>* SearchArray(bool recursive, bool includeInactive, bool upward)
    {
        return aot::CastClass<aot::Array<T*>*>(GetComponentsInternal(aot::TypeObjectOf<T>(), true, recursive, includeInactive, upward, nullptr));
    }
    template <typename T>
    void SearchList(bool typed, bool recursive, bool includeInactive, bool upward, System::Collections::Generic::List<T*>* results)
    {
        GetComponentsInternal(aot::TypeObjectOf<T>(), typed, recursive, includeInactive, upward, results);
    }
};

// ---- Component members that forward to the game object --------------------------------------

template <typename T>
T* Component::GetComponent()
{
    return detail::FastPathLookup<T>(AOT_ICALL(void (*)(Component*, System::Type*, void*), ComponentCalls::GetComponentFastPath), this);
}

template <typename T>
aot::Array<T*>* Component::GetComponents()
{
    return OwnerOrRaise()->template GetComponents<T>();
}

template <typename T>
aot::Array<T*>* Component::GetComponentsInChildren(bool includeInactive)
{
    return OwnerOrRaise()->template GetComponentsInChildren<T>(includeInactive);
}

template <typename T>
void Component::GetComponentsInChildren(bool includeInactive, System::Collections::Generic::List<T*>* results)
{
    OwnerOrRaise()->template GetComponentsInChildren<T>(includeInactive, results);
}

template <typename T>
aot::Array<T*>* Component::GetComponentsInParent(bool includeInactive)
{
    return OwnerOrRaise()->template GetComponentsInParent<T>(includeInactive);
}

template <typename T>
void Component::GetComponentsInParent(bool includeInactive, System::Collections::Generic::List<T*>* results)
{
    OwnerOrRaise()->template GetComponentsInParent<T>(includeInactive, results);
}
} // namespace TalvoEngine

// Every user of game objects reaches their transforms.
#include "Managed/TalvoEngine/Transform.h"
