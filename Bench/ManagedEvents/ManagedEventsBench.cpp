// ScriptEvent<float>.Invoke with 1 and 8 runtime listeners against invoking the same
// handlers as one multicast delegate of the runtime layer (the peer). The event boxes its
// argument once per call and checks it per listener; read ratios (event / delegate).

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"
#include "Managed/TalvoEngine/ScriptEvent.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"

namespace
{
using FloatAction = TalvoEngine::Events::ScriptEventAction<float>;

class Accumulator final : public System::Object
{
    AOT_CLASS(Accumulator, System::Object)
    Accumulator() {}
    void Add(float value) { m_Sum += value; }
    float m_Sum;
};

void EnsureRuntime()
{
    static const bool s_Started = [] {
        RegisterTalvoEngineImage();
        aot::InitOptions options;
        return aot::Initialize(options);
    }();
    (void)s_Started;
}

// The handlers stay reachable from the collector through these statics.
TalvoEngine::Events::ScriptEvent<float>* s_Event = nullptr;
FloatAction* s_Delegate = nullptr;
Accumulator* s_Target = nullptr;

void Build(int listeners)
{
    EnsureRuntime();
    s_Target = aot::New<Accumulator>();
    s_Event = aot::New<TalvoEngine::Events::ScriptEvent<float>>();
    s_Delegate = nullptr;
    for (int i = 0; i < listeners; ++i)
    {
        FloatAction* handler = aot::BindDelegate<FloatAction, &Accumulator::Add>(s_Target);
        s_Event->AddListener(handler);
        s_Delegate = aot::CombineDelegates(s_Delegate, handler);
    }
    s_Event->Invoke(0.0f); // builds the execution list once
}

void ScriptEventInvoke(benchmark::State& state)
{
    Build(static_cast<int>(state.range(0)));
    float value = 1.0f;
    for (auto _ : state)
    {
        s_Event->Invoke(value);
        value += 1.0f;
    }
    benchmark::DoNotOptimize(s_Target->m_Sum);
}

void MulticastDelegateInvoke(benchmark::State& state)
{
    Build(static_cast<int>(state.range(0)));
    float value = 1.0f;
    for (auto _ : state)
    {
        s_Delegate->Invoke(value);
        value += 1.0f;
    }
    benchmark::DoNotOptimize(s_Target->m_Sum);
}
} // namespace

AOT_DEFINE_CLASS(Accumulator, "Bench", "Accumulator")
{
    AOT_METHOD(Add);
}

BENCHMARK(ScriptEventInvoke)->Arg(1)->Arg(8);
BENCHMARK(MulticastDelegateInvoke)->Arg(1)->Arg(8);

TALVO_BENCHMARK_MAIN();
