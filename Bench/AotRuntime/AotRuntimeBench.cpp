// The runtime layer against plain C++: allocation of small managed objects
// against malloc/free, a call through the metadata invoker against a direct
// call, and an internal call after resolution against a direct call.
//
// The boxed-result pairs: the invoker against a direct call whose result is boxed as
// compiled code boxes it (a new box on the collected heap, aot::Box). A small result (3)
// takes the runtime's shared box and allocates nothing; a large one (300,000) allocates
// its box as the peer does. The call itself adds a few nanoseconds: the frame push and
// pop in an inline per-thread array and the unpacking of the arguments.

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
        aot::RegisterInternalCall("Bench.Native::Add", aot::NativeCall<&NativeAdd>());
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

// Arg: the first operand (the second is 2).
void InvokeBoxedResultThroughInvoker(benchmark::State& state)
{
    Setup();
    aot::Method* add = aot::ClassFindMethod(Point::StaticClass(), "Add", 2, 0);
    int32_t a = static_cast<int32_t>(state.range(0));
    int32_t b = 2;
    void* args[2] = {&a, &b};
    System::Exception* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(aot::MethodInvoke(add, nullptr, args, &exception));
}
BENCHMARK(InvokeBoxedResultThroughInvoker)->Arg(1)->Arg(299998);

void InvokeBoxedResultDirect(benchmark::State& state)
{
    Setup();
    aot::Class* int32Class = aot::ClassOf<int32_t>();
    int32_t a = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        const int32_t result = Point::Add(a, 2);
        benchmark::DoNotOptimize(aot::Box(int32Class, &result));
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(InvokeBoxedResultDirect)->Arg(1)->Arg(299998);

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
