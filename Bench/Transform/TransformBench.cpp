// A 1,000-node hierarchy (random parents, so chains of varied depth). Each iteration
// moves a few random transforms, then asks for the world matrices of many random
// transforms. Ours reads through the per-transform cache; the peers recompute the
// product of local matrices from the root every time, with our matrices and with glm.
// Read ratios, not times.

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <random>
#include <vector>

namespace
{
// Edits are few beside queries, 8 against 200, so a cached read can be reused many times between
// changes to the hierarchy.
constexpr int kNodeCount = 1000;
constexpr int kEditsPerIteration = 8;
constexpr int kQueriesPerIteration = 200;

void RegisterTransformClasses()
{
    Transform::RegisterClassAndHooks();
}

struct Scene
{
    std::vector<Transform*> nodes;
    // Index of each node's parent in nodes, -1 for the root. A parent's index is lower than its
    // child's, so following this array upward ends at -1.
    std::vector<int> parents;
    // edits, queries and positions are drawn in advance with 4096 entries each, which keeps random
    // number generation out of the timed loop.
    std::vector<int> edits;
    std::vector<int> queries;
    std::vector<Vector3f> positions;

    Scene()
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformClasses, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (int i = 0; i < kNodeCount; ++i)
        {
            GameObject* go = CreateGameObject("Node", "Transform", nullptr);
            Transform* t = static_cast<Transform*>(go->GetTransform());
            // Mostly recent parents: long chains as well as wide fans.
            int parent = i == 0 ? -1 : std::uniform_int_distribution<int>(i > 20 ? i - 20 : 0, i - 1)(rng);
            // The parent was created in an earlier pass, so nodes[parent] exists. For i = 5 the
            // draw covers 0 to 4; for i = 100 it covers 80 to 99.
            if (parent >= 0)
                t->SetParent(nodes[parent], false);
            t->SetLocalPosition(Vector3f(value(rng), value(rng), value(rng)));
            t->SetLocalEulerAngles(Vector3f(value(rng) * 40, value(rng) * 40, value(rng) * 40));
            // Every fifth node has a non-uniform scale, so the chains are more than plain
            // rotations and translations.
            t->SetLocalScale(i % 5 == 0 ? Vector3f(1.1f, 0.9f, 1.0f) : Vector3f(1, 1, 1));
            nodes.push_back(t);
            parents.push_back(parent);
        }
        std::uniform_int_distribution<int> pick(0, kNodeCount - 1);
        // The size must remain a power of two and match the mask 4095 in Run.
        for (int i = 0; i < 4096; ++i)
        {
            edits.push_back(pick(rng));
            queries.push_back(pick(rng));
            positions.push_back(Vector3f(value(rng), value(rng), value(rng)));
        }
    }

    // Walks from the node up to the root, putting each parent's matrix on the left. For a chain 0,
    // 3, 7 the result is L0 * L3 * L7, so the cost grows with depth.
    Matrix4x4f OursFromRoot(int index) const
    {
        Matrix4x4f world;
        for (int i = index; i >= 0; i = parents[i])
        {
            const Transform* t = nodes[i];
            Matrix4x4f local;
            local.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
            world = local * world;
        }
        return world;
    }

    glm::mat4 GlmFromRoot(int index) const
    {
        glm::mat4 world(1.0f);
        for (int i = index; i >= 0; i = parents[i])
        {
            const Transform* t = nodes[i];
            const Vector3f& p = t->GetLocalPosition();
            const Quaternionf& q = t->GetLocalRotation();
            const Vector3f& s = t->GetLocalScale();
            // glm's quaternion constructor takes w first. Scaling the first three columns and then
            // setting the fourth gives translation * rotation * scale without two further matrix
            // products.
            glm::mat4 local = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
            local[0] *= s.x;
            local[1] *= s.y;
            local[2] *= s.z;
            local[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
            world = local * world;
        }
        return world;
    }
};

Scene& GetScene()
{
    // Built on the first call and shared by the benchmarks, so positions edited by one remain for
    // the next, while parents, rotations and scales stay as built.
    static Scene scene;
    return scene;
}

// Times the same edits with whichever query is passed in. The scene is fetched before the loop, so
// building it is not timed.
template <class Query>
void Run(benchmark::State& state, Query query)
{
    Scene& scene = GetScene();
    size_t cursor = 0;
    for (auto _ : state)
    {
        for (int e = 0; e < kEditsPerIteration; ++e)
        {
            // The mask wraps the index: cursor 4090 with e = 7 gives 4097, which becomes 1.
            size_t k = (cursor + e) & 4095;
            scene.nodes[scene.edits[k]]->SetLocalPosition(scene.positions[k]);
        }
        for (int q = 0; q < kQueriesPerIteration; ++q)
            query(scene, scene.queries[(cursor + q) & 4095]);
        // A step of 7 is less than the 8 edits, so successive iterations share one edit entry and
        // 193 of their 200 query entries.
        cursor += 7;
    }
    // Only queries count as items, though the time of the edits is included.
    state.SetItemsProcessed(state.iterations() * kQueriesPerIteration);
}

void BM_Ours_CachedWorldMatrix(benchmark::State& state)
{
    Run(state, [](Scene& scene, int index) {
        Matrix4x4f m;
        scene.nodes[index]->CalculateLocalToWorldMatrix(m);
        benchmark::DoNotOptimize(m);
    });
}

void BM_Ours_WorldPositionWalk(benchmark::State& state)
{
    Run(state, [](Scene& scene, int index) {
        Vector3f p = scene.nodes[index]->GetPosition();
        benchmark::DoNotOptimize(p);
    });
}

void BM_Ours_RecomputeFromRoot(benchmark::State& state)
{
    Run(state, [](Scene& scene, int index) {
        Matrix4x4f m = scene.OursFromRoot(index);
        benchmark::DoNotOptimize(m);
    });
}

void BM_Glm_RecomputeFromRoot(benchmark::State& state)
{
    Run(state, [](Scene& scene, int index) {
        glm::mat4 m = scene.GlmFromRoot(index);
        benchmark::DoNotOptimize(m);
    });
}
} // namespace

BENCHMARK(BM_Ours_CachedWorldMatrix);
BENCHMARK(BM_Ours_WorldPositionWalk);
BENCHMARK(BM_Ours_RecomputeFromRoot);
BENCHMARK(BM_Glm_RecomputeFromRoot);

TALVO_BENCHMARK_MAIN();
