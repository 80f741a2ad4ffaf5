// 10,000 rays of length 20 through a 100 x 100 field of 1,000 colliders (circles and boxes,
// one fixture each, on the world's ground body). Ours is the engine's Raycast2D as scripts
// and the camera reach it: the layer, depth and trigger filter per reported fixture, the
// start-inside test (the colliders holding each ray's start), one record per collider and
// the hits sorted by fraction. The peer is the library's own world ray cast over the same
// world with a callback that keeps every hit in a reused vector, unfiltered and unsorted.
// The start-inside test rides on the ray's own walk of the broad phase; what remains of our
// cost is the filter's read of each collider's game object, the search for an earlier record
// of the collider and the sort. Read ratios, not times.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Core/Modules/Physics2DRecords.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Queries2D.h"
#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr int kColliderCount = 1000;
constexpr int kRayCount = 10000;
constexpr float kFieldSize = 100.0f;
constexpr float kRayLength = 20.0f;
constexpr int kMaxHits = 64;

struct BenchRay
{
    Vector2f origin;
    Vector2f direction;
};

struct World2D
{
    std::vector<BenchRay> rays;

    World2D()
    {
        using namespace physics2d_test;
        StartPhysics2DObjectModel();
        auto* settings = static_cast<Physics2DSettings*>(
            CreateObjectOfClass(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        SetGameManager(kPhysics2DSettingsManagerSlot, settings);

        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0.0f, kFieldSize);
        std::uniform_real_distribution<float> size(0.2f, 1.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int i = 0; i < kColliderCount; ++i)
        {
            GameObject* go = CreateGameObject("Obstacle", "Transform", nullptr);
            static_cast<Transform*>(go->GetTransform())->SetPosition(Vector3f(where(rng), where(rng), 0.0f));
            TestCollider2D::NextShapes() = {i % 2 == 0 ? TestShape2D::Circle(size(rng))
                                                       : TestShape2D::Box(Vector2f(size(rng), size(rng)))};
            EngineString error;
            AddComponent(*go, TestCollider2D::kClassID, nullptr, &error);
        }
        for (int i = 0; i < kRayCount; ++i)
        {
            const float angle = turn(rng);
            rays.push_back({Vector2f(where(rng), where(rng)), Vector2f(std::cos(angle), std::sin(angle))});
        }
    }
};

World2D& GetBenchWorld()
{
    static World2D world;
    return world;
}

// Keeps every hit the library reports.
class KeepEveryHit : public b2RayCastCallback
{
public:
    struct Hit
    {
        b2Fixture* fixture;
        b2Vec2 point;
        b2Vec2 normal;
        float fraction;
    };
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        hits.push_back({fixture, point, normal, fraction});
        return 1.0f;
    }
    std::vector<Hit> hits;
};

void CastTalvoRays(benchmark::State& state)
{
    World2D& world = GetBenchWorld();
    RaycastHit2DRecord hits[kMaxHits];
    int64_t found = 0;
    for (auto _ : state)
    {
        for (const BenchRay& ray : world.rays)
            found += Raycast2D(ray.origin, ray.direction, ~0u, false, hits, kMaxHits, kRayLength, -INFINITY, INFINITY);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits/ray"] = benchmark::Counter(static_cast<double>(found) / (state.iterations() * kRayCount));
}

void BM_Raycast2D_Talvo(benchmark::State& state)
{
    CastTalvoRays(state);
}
BENCHMARK(BM_Raycast2D_Talvo)->Unit(benchmark::kMillisecond);

// The same without the start-inside test (the settings' switch off): the filter, one
// record per collider and the sort alone.
void BM_Raycast2D_TalvoNoStartInside(benchmark::State& state)
{
    GetBenchWorld();
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(false);
    CastTalvoRays(state);
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(true);
}
BENCHMARK(BM_Raycast2D_TalvoNoStartInside)->Unit(benchmark::kMillisecond);

void BM_Raycast2D_Box2D(benchmark::State& state)
{
    World2D& world = GetBenchWorld();
    b2World* b2world = GetWorld2D();
    KeepEveryHit callback;
    callback.hits.reserve(kMaxHits);
    int64_t found = 0;
    for (auto _ : state)
    {
        for (const BenchRay& ray : world.rays)
        {
            callback.hits.clear();
            const b2Vec2 start(ray.origin.x, ray.origin.y);
            const b2Vec2 end = start + kRayLength * b2Vec2(ray.direction.x, ray.direction.y);
            b2world->RayCast(&callback, start, end);
            found += static_cast<int64_t>(callback.hits.size());
        }
        benchmark::DoNotOptimize(callback.hits.data());
    }
    state.counters["hits/ray"] = benchmark::Counter(static_cast<double>(found) / (state.iterations() * kRayCount));
}
BENCHMARK(BM_Raycast2D_Box2D)->Unit(benchmark::kMillisecond);
} // namespace

TALVO_BENCHMARK_MAIN();
