// Script components against the runtime and the object model underneath them.
// - Update: one frame of the behaviour manager over 1,000 script components (each from
//   its armed update node: the method, instance and log context its checks settled, one
//   logged invoke made inline by the pass) against invoking the same managed method on
//   the same 1,000 instances directly through the runtime. Our remaining cost per
//   component: the manager's list walk (the next node and the pass's place), the node's
//   line, its activity-count and native-object tests, and the receiver check and
//   exception guard of the invoke.
// - GetComponent by engine type: the scripts' entry (managed type to class ID through the
//   reverse table, then the component's wrapper) against FindComponentOfClass, which
//   answers the native component only. Our remaining cost: the sorted reverse-table
//   lookup of the managed class and the wrapper read.
// Read ratios, not times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <cstdarg>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace TalvoEngine
{
class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    Object() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};

class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}
};

class Behaviour : public Component
{
    AOT_CLASS(Behaviour, Component)
    Behaviour() {}
};

class MonoBehaviour : public Behaviour
{
    AOT_CLASS(MonoBehaviour, Behaviour)
    MonoBehaviour() {}
};

class Transform final : public Component
{
    AOT_CLASS(Transform, Component)
    Transform() {}
};

class GameObject final : public Object
{
    AOT_CLASS(GameObject, Object)
    GameObject() {}
};
} // namespace TalvoEngine
AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}
AOT_DEFINE_CLASS(TalvoEngine::Component, "TalvoEngine", "Component") {}
AOT_DEFINE_CLASS(TalvoEngine::Behaviour, "TalvoEngine", "Behaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::Transform, "TalvoEngine", "Transform") {}
AOT_DEFINE_CLASS(TalvoEngine::GameObject, "TalvoEngine", "GameObject") {}

namespace Game
{
class Spinner final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Spinner, TalvoEngine::MonoBehaviour)
    Spinner() {}
    int32_t m_Turns;
    [[gnu::noinline]] void Update() { ++m_Turns; }
};
} // namespace Game
AOT_DEFINE_CLASS(Game::Spinner, "Game", "Spinner")
{
    AOT_FIELD(m_Turns);
    AOT_METHOD(Update);
}

namespace
{
constexpr int kScriptCount = 1000;

struct ScriptWorld
{
    std::vector<MonoBehaviour*> scripts;
    std::vector<ScriptingObjectRef> instances;
    ScriptingMethodRef update = nullptr;
    ScriptingObjectRef transformType = nullptr;
    GameObject* holder = nullptr;

    ScriptWorld()
    {
        aot::RegisterImage("TalvoEngine.dll",
                           {&TalvoEngine::Object::StaticClass, &TalvoEngine::Component::StaticClass,
                            &TalvoEngine::Behaviour::StaticClass, &TalvoEngine::MonoBehaviour::StaticClass,
                            &TalvoEngine::Transform::StaticClass, &TalvoEngine::GameObject::StaticClass});
        aot::RegisterImage("Game.dll", {&Game::Spinner::StaticClass});
        aot::InitOptions options;
        aot::Initialize(options);
        // The engine assembly here has only what the bench needs: the other lookups of
        // the class caches stay quiet.
        SetConsoleCallback([](int, const char*, va_list) { return 0; });

        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &Transform::RegisterClassAndHooks, nullptr, nullptr, nullptr);
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, &MonoBehaviour::InitializeClass,
                               nullptr, &MonoBehaviour::CleanupClass);
        RegisterClassCallbacks(MonoScript::kClassID, &RegisterClass<MonoScript>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MonoManager::kClassID, &RegisterClass<MonoManager>, nullptr, nullptr, nullptr);
        RegisterDelayedCallManagerClass();
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        SetGameManager(kDelayedCallManagerSlot,
                       static_cast<GameManager*>(
                           CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        MonoManager* manager =
            static_cast<MonoManager*>(CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"TalvoEngine.dll", "Game.dll"});
        manager->AwakeAfterLoad(0);
        SetScriptComponentHooks(MakeScriptComponentHooks());

        const ScriptingClassRef spinner = FindScriptingClass("Game.dll", "Game", "Spinner");
        update = ScriptingClassFindMethod(spinner, "Update", 0, kScriptingSearchThisClassOnly);
        for (int i = 0; i < kScriptCount; ++i)
        {
            GameObject* go = CreateGameObject("Spinner", "Transform", nullptr);
            MonoBehaviour* script =
                static_cast<MonoBehaviour*>(AddComponent(*go, kClassIDMonoBehaviour, spinner, nullptr));
            scripts.push_back(script);
            instances.push_back(script->GetInstance());
        }
        // Start runs before the first Update; the first frame takes it.
        GetBehaviourManager().Update();
        holder = CreateGameObject("Holder", "Transform", nullptr);
        for (int i = 0; i < 6; ++i)
            AddComponent(*holder, kClassIDMonoBehaviour, spinner, nullptr);
        transformType = ScriptingClassGetSystemType(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "Transform"));
    }
};

ScriptWorld& World()
{
    static ScriptWorld world;
    return world;
}

void UpdateThroughBehaviourManager(benchmark::State& state)
{
    World();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}
BENCHMARK(UpdateThroughBehaviourManager);

void UpdateInvokedThroughTheRuntime(benchmark::State& state)
{
    ScriptWorld& world = World();
    for (auto _ : state)
    {
        for (ScriptingObjectRef instance : world.instances)
        {
            System::Exception* exception = nullptr;
            benchmark::DoNotOptimize(aot::MethodInvoke(world.update, instance, nullptr, &exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}
BENCHMARK(UpdateInvokedThroughTheRuntime);

// The transform sits first on the holder: both searches stop at it; the scripts' entry
// also answers the wrapper.
void GetComponentByEngineType(benchmark::State& state)
{
    ScriptWorld& world = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetComponentFastPath(*world.holder, world.transformType));
}
BENCHMARK(GetComponentByEngineType);

void FindComponentOfClassDirect(benchmark::State& state)
{
    ScriptWorld& world = World();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.holder->FindComponentOfClass(Transform::kClassID));
}
BENCHMARK(FindComponentOfClassDirect);
} // namespace

TALVO_BENCHMARK_MAIN();
