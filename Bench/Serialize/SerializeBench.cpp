// A large array of small structures read three ways: through the stream transfer, and
// by the peers memcpy and fread of the same bytes into the same array. A second pair
// reads an array of floats. Compare ours with the peer of the same input.
//
// The structure promises a field-list Transfer and its stream layout is its memory
// layout, so the transfer reads the array in one piece, as it reads the floats: the
// cost left in memory is one probe of the layout and the resize. From the file the
// head and tail blocks still go through the asynchronous read manager's thread and
// the whole blocks between them in one request straight into the array, where
// fread copies through its own buffer.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace
{
struct Particle
{
    static const char* GetTypeName() { return "Particle"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr bool kTransferIsFieldList = true;
    float x = 0, y = 0, z = 0;
    int32_t id = 0;
    uint8_t alive = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(id, "id");
        transfer.Transfer(alive, "alive");
        transfer.Align();
    }
};
static_assert(sizeof(Particle) == 20, "the stream and the memory layout match, so memcpy is a fair peer");

struct Cloud
{
    static const char* GetTypeName() { return "Cloud"; }
    dynamic_array<Particle> particles;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(particles, "particles");
    }
};

struct Samples
{
    static const char* GetTypeName() { return "Samples"; }
    dynamic_array<float> values;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "values");
    }
};

constexpr size_t kCount = 1 << 20;

template <class T>
std::vector<uint8_t> Write(T& value)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    transfer.Transfer(value, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

struct Data
{
    std::vector<uint8_t> cloudBytes;
    std::vector<uint8_t> sampleBytes;
    std::string path;
    Data()
    {
        Cloud cloud;
        cloud.particles.resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
            cloud.particles[i] = Particle{float(i), float(i) * 0.5f, -float(i), int32_t(i), uint8_t(i & 1)};
        cloudBytes = Write(cloud);
        Samples samples;
        samples.values.resize(kCount * 5);
        for (size_t i = 0; i < samples.values.size(); ++i)
            samples.values[i] = float(i) * 0.25f;
        sampleBytes = Write(samples);

        char pattern[] = "/tmp/talvo-serialize-bench-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0 || write(fd, cloudBytes.data(), cloudBytes.size()) != ssize_t(cloudBytes.size()))
            std::abort();
        close(fd);
        path = pattern;
    }
    ~Data() { std::remove(path.c_str()); }
};

Data& GetData()
{
    static Data data;
    return data;
}

template <class T>
void ReadThroughTransfer(benchmark::State& state, const std::vector<uint8_t>& bytes, uint64_t blockSize)
{
    for (auto _ : state)
    {
        MemoryCacheReader cache(bytes.data(), bytes.size(), blockSize);
        StreamReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
        T value;
        transfer.Transfer(value, "Base");
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

template <class Element>
void ReadThroughMemcpy(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    for (auto _ : state)
    {
        int32_t count;
        std::memcpy(&count, bytes.data(), 4);
        dynamic_array<Element> out(kMemDynamicArray);
        out.resize(size_t(count));
        std::memcpy(out.data(), bytes.data() + 4, size_t(count) * sizeof(Element));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Structs_Transfer(benchmark::State& state)
{
    ReadThroughTransfer<Cloud>(state, GetData().cloudBytes, uint64_t(state.range(0)));
}
void BM_Structs_Memcpy(benchmark::State& state)
{
    ReadThroughMemcpy<Particle>(state, GetData().cloudBytes);
}
void BM_Floats_Transfer(benchmark::State& state)
{
    ReadThroughTransfer<Samples>(state, GetData().sampleBytes, uint64_t(state.range(0)));
}
void BM_Floats_Memcpy(benchmark::State& state)
{
    ReadThroughMemcpy<float>(state, GetData().sampleBytes);
}

// From the file (in the page cache after the first run): the transfer through the
// double-buffered file blocks against one fread of the whole array.
void BM_StructsFile_Transfer(benchmark::State& state)
{
    Data& data = GetData();
    CreateFileSystem();
    CreateAsyncReadManager();
    for (auto _ : state)
    {
        FileCacherRead cache(data.path.c_str(), FileCacherRead::kSerializedFileBlockSize);
        StreamReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, cache.GetFileSize());
        Cloud cloud;
        transfer.Transfer(cloud, "Base");
        transfer.GetCachedReader().End();
        benchmark::DoNotOptimize(cloud);
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.cloudBytes.size()));
}
void BM_StructsFile_Fread(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        FILE* file = std::fopen(data.path.c_str(), "rb");
        int32_t count = 0;
        if (std::fread(&count, 4, 1, file) != 1)
            std::abort();
        dynamic_array<Particle> out(kMemDynamicArray);
        out.resize(size_t(count));
        if (std::fread(out.data(), sizeof(Particle), size_t(count), file) != size_t(count))
            std::abort();
        std::fclose(file);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.cloudBytes.size()));
}
} // namespace

BENCHMARK(BM_Structs_Transfer)->Arg(256)->Arg(7168)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Structs_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floats_Transfer)->Arg(256)->Arg(7168)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floats_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructsFile_Transfer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructsFile_Fread)->Unit(benchmark::kMillisecond);

TALVO_BENCHMARK_MAIN();
