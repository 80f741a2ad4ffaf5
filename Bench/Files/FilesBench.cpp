// Reads one file block by block three ways: plain pread on one descriptor (the peer),
// the read thread with every block requested up front and waited for afterwards, and the
// read thread one block at a time (request, wait). Compare ours with pread per block size.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
// Times reads of a whole scratch file, which a shared Fixture writes on first use and removes at
// program exit. Each benchmark fetches the fixture before its timed loop, takes the block size
// from its argument and reads into a buffer as large as the file, so that a block lands at its own
// offset. The block size has to divide the 32 MiB evenly: 4096 gives 8192 blocks, 1 << 20 gives
// 32.
constexpr size_t kFileSize = 32 * 1024 * 1024;

struct Fixture
{
    Fixture()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/talvo-files-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/blocks.bin";
        std::vector<char> data(kFileSize);
        // The byte is bits 24 to 31 of the product: index 0 gives 0x00, index 1 gives 0x9E, index
        // 2 gives 0x3C.
        for (size_t i = 0; i < kFileSize; ++i)
            data[i] = char(i * 2654435761u >> 24);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        // A failed open returns -1 and makes write fail as well, so this check covers both; a
        // partial write aborts too, since the benchmarks count on the full length.
        if (write(fd, data.data(), data.size()) != ssize_t(data.size()))
            abort();
        close(fd);
        CreateFileSystem();
        manager = std::make_unique<AsyncReadManager>();
    }
    ~Fixture()
    {
        // The manager goes before the file system it was created after, and the file before its
        // folder, because rmdir removes only an empty one.
        manager.reset();
        DestroyFileSystem();
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
    std::unique_ptr<AsyncReadManager> manager;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void PreadBlocks(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const size_t block = size_t(state.range(0));
    std::vector<char> buffer(kFileSize);
    int fd = open(f.path.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < kFileSize; offset += block)
        {
            // With a block size that does not divide the file, the last read would come back short
            // and end up here.
            if (pread(fd, buffer.data() + offset, block, off_t(offset)) != ssize_t(block))
                state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void AsyncBlocksQueued(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const size_t block = size_t(state.range(0));
    const size_t count = kFileSize / block;
    std::vector<char> buffer(kFileSize);
    // Sized once, so the elements keep their addresses while reads are pending; they are refilled
    // in the next iteration only after each has been waited for.
    std::vector<AsyncReadRequest> requests(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            requests[i].path = f.path.c_str();
            requests[i].buffer = buffer.data() + i * block;
            requests[i].size = block;
            requests[i].offset = i * block;
            f.manager->Request(requests[i]);
        }
        for (size_t i = 0; i < count; ++i)
        {
            f.manager->WaitDone(requests[i]);
            if (requests[i].status.load() != kAsyncReadCompleted)
                state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void AsyncBlocksOneByOne(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const size_t block = size_t(state.range(0));
    std::vector<char> buffer(kFileSize);
    // One request serves every block, so its fields change only after WaitDone has returned for
    // the block before.
    AsyncReadRequest request;
    request.path = f.path.c_str();
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < kFileSize; offset += block)
        {
            request.buffer = buffer.data() + offset;
            request.size = block;
            request.offset = offset;
            f.manager->Request(request);
            f.manager->WaitDone(request);
            if (request.status.load() != kAsyncReadCompleted)
                state.SkipWithError("read failed");
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
} // namespace

// Wall time is the measure because the asynchronous variants read on another thread, whose work
// the calling thread's CPU time would leave out.
BENCHMARK(PreadBlocks)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsyncBlocksQueued)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AsyncBlocksOneByOne)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

TALVO_BENCHMARK_MAIN();
