// Transform.position from managed code: the managed getter and setter reach the native
// transform through their internal calls (resolved once, then a call through a cached
// pointer, the receiver unwrapped, the value passed by address). The peer is the same
// Transform::GetPosition / SetPosition called directly from C++. Read ratios
// (managed / direct), not times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Managed/TalvoEngine/Transform.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneBindings/TransformBindings.h"
#include "Runtime/Scene/Transform.h"

namespace
{
void RegisterTransformClasses()
{
    Transform::RegisterClassAndHooks();
}

// A child transform (so the world position is a product) and its managed wrapper, kept
// reachable through a static.
struct World
{
    Transform* native = nullptr;
    TalvoEngine::Transform* wrapper = nullptr;

    World()
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformClasses, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterTalvoEngineImage();
        aot::RegisterInternalCall("TalvoEngine.Transform::INTERNAL_get_position",
                                  aot::NativeCall<&Transform_CUSTOM_INTERNAL_get_position>());
        aot::RegisterInternalCall("TalvoEngine.Transform::INTERNAL_set_position",
                                  aot::NativeCall<&Transform_CUSTOM_INTERNAL_set_position>());
        aot::InitOptions options;
        aot::Initialize(options);

        GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
        GameObject* child = CreateGameObject("Child", "Transform", nullptr);
        native = static_cast<Transform*>(child->GetTransform());
        native->SetParent(static_cast<Transform*>(parent->GetTransform()), false);
        static_cast<Transform*>(parent->GetTransform())->SetLocalEulerAngles(Vector3f(10, 20, 30));
        wrapper = static_cast<TalvoEngine::Transform*>(aot::ObjectNew(TalvoEngine::Transform::StaticClass()));
        wrapper->m_CachedPtr = native;
        s_Wrapper = wrapper;
    }

    static inline TalvoEngine::Transform* s_Wrapper = nullptr;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_Managed_GetPosition(benchmark::State& state)
{
    TalvoEngine::Transform* t = GetWorld().wrapper;
    for (auto _ : state)
    {
        TalvoEngine::Vector3 p = t->get_position();
        benchmark::DoNotOptimize(p);
    }
}

void BM_Direct_GetPosition(benchmark::State& state)
{
    Transform* t = GetWorld().native;
    for (auto _ : state)
    {
        Vector3f p = t->GetPosition();
        benchmark::DoNotOptimize(p);
    }
}

void BM_Managed_SetPosition(benchmark::State& state)
{
    TalvoEngine::Transform* t = GetWorld().wrapper;
    float x = 0.0f;
    for (auto _ : state)
    {
        t->set_position(TalvoEngine::Vector3(x, 1.0f, 2.0f));
        x += 1.0f;
    }
}

void BM_Direct_SetPosition(benchmark::State& state)
{
    Transform* t = GetWorld().native;
    float x = 0.0f;
    for (auto _ : state)
    {
        t->SetPosition(Vector3f(x, 1.0f, 2.0f));
        x += 1.0f;
    }
}
} // namespace

BENCHMARK(BM_Managed_GetPosition);
BENCHMARK(BM_Direct_GetPosition);
BENCHMARK(BM_Managed_SetPosition);
BENCHMARK(BM_Direct_SetPosition);

TALVO_BENCHMARK_MAIN();
