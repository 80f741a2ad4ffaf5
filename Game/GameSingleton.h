#pragma once

// Base of the game's scripts that exist once per scene and are reached from anywhere:
// the first instance to wake up is registered, a later one destroys its game object.

#include "Managed/TalvoEngine/GameObject.h"

namespace Game
{
// "GameSingleton`1", the definition its instances name.
aot::Class* GameSingletonDefinition();

template <typename T>
class GameSingleton : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(GameSingleton, TalvoEngine::MonoBehaviour)
    GameSingleton() {}

    // The registered instance while it lives; otherwise the scene's or a new one.
    static T* get_Instance()
    {
        if (TalvoEngine::Object::op_Implicit(instance))
            return instance;
        return CreateInstance();
    }
    static T* GetInstance() { return get_Instance(); }
    static bool get_HasInstance() { return TalvoEngine::Object::op_Implicit(instance); }

    // Finds the scene's T or makes a game object named after T that carries one, then
    // runs its awake step (registration happens there, not here).
    static T* CreateInstance()
    {
        T* found = aot::As<T*>(TalvoEngine::Object::FindObjectOfType(aot::TypeObjectOf<T>()));
        if (!TalvoEngine::Object::op_Implicit(found))
        {
            auto* holder = aot::New<TalvoEngine::GameObject>(System::String::New(aot::ClassOf<T>()->name.c_str()));
            found = holder->template AddComponent<T>();
        }
        aot::Checked(found)->Awake();
        return found;
    }

    virtual void Awake()
    {
        if (awakeDone)
            return;
        awakeDone = true;
        if (TalvoEngine::Object::op_Implicit(instance) && instance != this)
        {
            TalvoEngine::Object::Destroy(get_gameObject());
            return;
        }
        instance = static_cast<T*>(this);
        OnSingletonAwake();
    }
    virtual void OnDestroy()
    {
        if (instance == this)
        {
            instance = nullptr;
            OnSingletonDestroy();
        }
    }
    virtual void OnSingletonAwake() {}
    virtual void OnSingletonDestroy() {}

    bool awakeDone;

    static inline T* instance = nullptr;

private:
    static void Describe(aot::ClassBuilder<GameSingleton>& d)
    {
        using Self = GameSingleton;
        aot::Class* klass = d.GetClass();
        klass->genericDefinition = GameSingletonDefinition();
        klass->genericArguments.push_back(aot::ClassOf<T>());
        klass->flags |= aot::kTypeAttrAbstract;
        AOT_FIELD(awakeDone).Flags(aot::kFieldPrivate);
        d.AddStaticField("instance", &instance, aot::kFieldPrivate);
        AOT_METHOD(get_Instance);
        AOT_METHOD(get_HasInstance);
        AOT_METHOD(CreateInstance);
        AOT_METHOD(Awake).Virtual();
        AOT_METHOD(OnDestroy).Virtual();
        AOT_METHOD(OnSingletonAwake).Virtual();
        AOT_METHOD(OnSingletonDestroy).Virtual();
    }
};

template <typename T>
aot::Class* GameSingleton<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<GameSingleton<T>>(slot, "", "GameSingleton`1", &GameSingleton<T>::Describe);
}
} // namespace Game
