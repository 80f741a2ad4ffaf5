// The runtime layer against plain C++: allocation of small managed objects
// against malloc/free, a call through the metadata invoker against a direct
// call, and an internal call after resolution against a direct call.
//
// A boxed result costs what AllocateManaged costs, the collector's thread-local
// allocation of the box (about as much as malloc and free together); the call
// itself adds a few nanoseconds: the frame push and pop in an inline per-thread
// array and the unpacking of the arguments.

#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <cstdlib>

#include "Platform/AotRuntime/AotCorlib.h"

namespace BenchClasses
{
class Point final : public System::Object
{
    AOT_CLASS(Point, System::Object)
    Point() {}
    int32_t m_X;
    int32_t m_Y;
    [[gnu::noinline]] void Move(int32_t dx) { m_X += dx; }
    [[gnu::noinline]] static int32_t Add(int32_t a, int32_t b) { return a + b; }
};
} // namespace BenchClasses

using BenchClasses::Point;

AOT_DEFINE_CLASS(Point, "Bench", "Point")
{
    AOT_FIELD(m_X);
    AOT_FIELD(m_Y);
    AOT_METHOD(Move);
    AOT_METHOD(Add);
}

namespace
{
[[gnu::noinline]] int32_t NativeAdd(int32_t a, int32_t b)
{
    benchmark::ClobberMemory();
    return a + b;
}

int32_t WrappedAdd(int32_t a, int32_t b)
{
    return AOT_ICALL(int32_t (*)(int32_t, int32_t), "Bench.Native::Add(System.Int32,System.Int32)")(a, b);
}

void Setup()
{
    static bool done = [] {
        aot::RegisterImage("Bench.dll", {&Point::StaticClass});
        aot::RegisterInternalCall("Bench.Native::Add", reinterpret_cast<const void*>(&NativeAdd));
        aot::InitOptions options;
        return aot::Initialize(options);
    }();
    (void)done;
}

void AllocateManaged(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(aot::New<Point>());
}
BENCHMARK(AllocateManaged);

void AllocateMalloc(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = std::calloc(1, sizeof(Point));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(AllocateMalloc);

void InvokeVoidThroughInvoker(benchmark::State& state)
{
    Setup();
    Point* point = aot::New<Point>();
    aot::Method* move = aot::ClassFindMethod(Point::StaticClass(), "Move", 1, 0);
    int32_t dx = 1;
    void* args[1] = {&dx};
    System::Exception* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(aot::MethodInvoke(move, point, args, &exception));
}
BENCHMARK(InvokeVoidThroughInvoker);

void InvokeVoidDirect(benchmark::State& state)
{
    Setup();
    Point* point = aot::New<Point>();
    for (auto _ : state)
    {
        point->Move(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(InvokeVoidDirect);

void InvokeBoxedResultThroughInvoker(benchmark::State& state)
{
    Setup();
    aot::Method* add = aot::ClassFindMethod(Point::StaticClass(), "Add", 2, 0);
    int32_t a = 1;
    int32_t b = 2;
    void* args[2] = {&a, &b};
    System::Exception* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(aot::MethodInvoke(add, nullptr, args, &exception));
}
BENCHMARK(InvokeBoxedResultThroughInvoker);

void InvokeResultDirect(benchmark::State& state)
{
    int32_t a = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Point::Add(a, 2));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(InvokeResultDirect);

void InternalCallAfterResolution(benchmark::State& state)
{
    Setup();
    int32_t a = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WrappedAdd(a, 2));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(InternalCallAfterResolution);

void InternalCallDirect(benchmark::State& state)
{
    int32_t a = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(NativeAdd(a, 2));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(InternalCallDirect);
} // namespace

TALVO_BENCHMARK_MAIN();
