// Closed-form particles.
//
// Integral: the integral from 0 to t of a four-key curve, for 1024 values of t in (0, 1].
// Ours prepares the curve's segmented integral form once for the batch (as the rotation,
// velocity and force modules do for a system's particles) and evaluates it per t. Peer:
// Boost's 7-point Gauss-Legendre rule over the same curve, evaluated by the curve itself,
// applied between the keys (where it is exact for the cubic pieces), so that both give
// the same values within 1e-5 (checked before timing).
//
// Return from culling: a 5 s looping system of 1,000 particles (500 a second living 2 s,
// from a cone) seen again after 12.5 s away. Ours rebuilds the last lifetime from the
// emission records; the peer is the same return simulated in fixed steps, as a system
// whose settings changed while culled comes back. The engine runs as in the player: the
// memory manager, the object model and the job system.
//
// Read ratios, not times.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <boost/math/quadrature/gauss.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
constexpr int kIntervals = 1024;

struct FourKeyCurve
{
    MinMaxCurve value;
    std::vector<float> ends;
    std::vector<float> keyTimes;

    FourKeyCurve()
    {
        value.minMaxState = kMMCCurve;
        value.scalar = 1.5f;
        value.maxCurve = AnimationCurve();
        value.maxCurve.AddKey(Keyframe(0.0f, 0.2f, 0.0f, 2.0f));
        value.maxCurve.AddKey(Keyframe(0.3f, 1.4f, 1.0f, -1.0f));
        value.maxCurve.AddKey(Keyframe(0.65f, -0.6f, 0.5f, 0.5f));
        value.maxCurve.AddKey(Keyframe(1.0f, 0.9f, 3.0f, 0.0f));
        value.polyReady = value.BuildPolys(); // four keys: no two-piece form
        for (int i = 0; i < value.maxCurve.GetKeyCount(); ++i)
            keyTimes.push_back(value.maxCurve.GetKey(i).time);
        for (int i = 0; i < kIntervals; ++i)
            ends.push_back((static_cast<float>(i) + 0.5f) / static_cast<float>(kIntervals));
    }

    float Ours(const MinMaxCurveIntegral& integral, float t) const { return integral.Evaluate(t, 1.0f); }

    float Peer(float t)
    {
        float sum = 0.0f;
        const auto f = [this](float x) { return value.maxCurve.Evaluate(x) * value.scalar; };
        for (size_t k = 0; k + 1 < keyTimes.size() && keyTimes[k] < t; ++k)
            sum += boost::math::quadrature::gauss<float, 7>::integrate(f, keyTimes[k], std::min(t, keyTimes[k + 1]));
        return sum;
    }
};

FourKeyCurve& Curve()
{
    static FourKeyCurve curve;
    return curve;
}

bool IntegralsAgree(benchmark::State& state)
{
    FourKeyCurve& c = Curve();
    MinMaxCurveIntegral integral;
    integral.Prepare(c.value, false);
    float worst = 0.0f;
    for (float t : c.ends)
        worst = std::max(worst, std::fabs(c.Ours(integral, t) - c.Peer(t)));
    state.counters["max_difference"] = worst;
    if (worst > 1e-5f)
    {
        state.SkipWithError("the two integrals disagree");
        return false;
    }
    return true;
}

void BM_CurveIntegral_Ours(benchmark::State& state)
{
    if (!IntegralsAgree(state))
        return;
    FourKeyCurve& c = Curve();
    for (auto _ : state)
    {
        MinMaxCurveIntegral integral;
        integral.Prepare(c.value, false);
        float sum = 0.0f;
        for (float t : c.ends)
            sum += c.Ours(integral, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIntervals);
}
BENCHMARK(BM_CurveIntegral_Ours);

void BM_CurveIntegral_BoostGauss7(benchmark::State& state)
{
    if (!IntegralsAgree(state))
        return;
    FourKeyCurve& c = Curve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : c.ends)
            sum += c.Peer(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIntervals);
}
BENCHMARK(BM_CurveIntegral_BoostGauss7);

// The particle classes, a renderer scene, a time manager on a fake clock and a job
// system, set up as the particle tests do.
class CullingWorld : public particles_test::ParticleManagerTest
{
public:
    CullingWorld()
    {
        SetUp();
        system = NewEmitter(500.0f, 2.0f, 20261219);
        system->GetSettings().lengthInSec = 5.0f;
        system->GetSettings().looping = true;
        system->GetInitialModule().maxNumParticles = 2000;
        system->Play();
        for (int i = 0; i < 75; ++i)
            Frame(1.0 / 30.0);
        Renderer::ProcessPendingRenderers(true);
    }
    ~CullingWorld() override { TearDown(); }
    void TestBody() override {}

    // Culled 12.5 s ago and seen again now.
    void Return(bool closedForm)
    {
        ParticleSystemRuntimeState& state = system->GetState();
        state.culled = true;
        state.cullTime = time->GetCurTime() - 12.5;
        state.settingsChanged = !closedForm;
        ParticleSystemManager::RemoveFromManager(*system);
        system->OnBecameVisible();
    }

    ParticleSystem* system = nullptr;
};

void CullingReturn(benchmark::State& state, bool closedForm)
{
    CullingWorld world;
    world.Return(closedForm);
    state.counters["particles"] = static_cast<double>(world.system->GetParticleCount());
    state.counters["records"] = static_cast<double>(world.system->GetState().emissionRecords.size());
    for (auto _ : state)
    {
        world.Return(closedForm);
        benchmark::DoNotOptimize(world.system->GetParticles().position.data());
    }
}

void BM_CullingReturn_Rebuilt(benchmark::State& state)
{
    CullingReturn(state, true);
}
BENCHMARK(BM_CullingReturn_Rebuilt)->Unit(benchmark::kMicrosecond);

void BM_CullingReturn_FixedSteps(benchmark::State& state)
{
    CullingReturn(state, false);
}
BENCHMARK(BM_CullingReturn_FixedSteps)->Unit(benchmark::kMicrosecond);
} // namespace

TALVO_BENCHMARK_MAIN();
