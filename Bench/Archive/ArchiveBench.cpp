// One 16 MiB data stream stored three ways: an archive of 128 KiB LZ4 blocks read through
// ArchiveStorageReader (ours), the same blocks decompressed with liblz4 and the
// uncompressed bytes read with pread (the floor).
//
// Sequential reads: the peer reads the compressed file and decodes every block in one pass.
// Random 4 KiB reads: ours reads the block that holds the bytes and decodes it only as far
// as the read ends. Its peer reads the same block with pread and decodes it with
// LZ4_decompress_safe_partial, which also stops once the read's last byte is out, then
// copies the bytes out; a second peer, for the record, decodes the whole block.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <fcntl.h>
#include <lz4.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"

using namespace ArchiveTest;

namespace
{
constexpr size_t kStreamSize = 16 * 1024 * 1024;
constexpr uint32_t kBlockSize = 128 * 1024;

struct Fixture
{
    Fixture()
    {
        char pattern[] = "/tmp/talvo-archive-bench-XXXXXX";
        folder = mkdtemp(pattern);
        archivePath = folder + "/data.archive";
        rawPath = folder + "/data.raw";
        CreateFileSystem();
        ArchiveLayout layout;
        layout.nodes = {{"data", SampleData(kStreamSize, 3), 0}};
        layout.blockSize = kBlockSize;
        const Bytes archive = BuildArchive(layout);
        if (!WriteAll(archivePath, archive) || !WriteAll(rawPath, layout.nodes[0].data))
            abort();
        reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
        if (reader->Initialize(archivePath.c_str(), 0) != 0)
            abort();
    }
    ~Fixture()
    {
        reader->CloseFile();
        reader->Release(kMemFile);
        DestroyFileSystem();
        unlink(archivePath.c_str());
        unlink(rawPath.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string archivePath;
    std::string rawPath;
    ArchiveStorageReader* reader;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void ArchiveSequential(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<uint8_t> buffer(state.range(0));
    for (auto _ : state)
    {
        for (uint64_t at = 0; at < kStreamSize;)
        {
            uint64_t got = 0;
            f.reader->Read(at, buffer.size(), buffer.data(), &got);
            at += got;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamSize);
}

void ArchiveRandom(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<uint8_t> buffer(state.range(0));
    uint32_t seed = 1;
    for (auto _ : state)
    {
        seed = seed * 1664525u + 1013904223u;
        uint64_t got = 0;
        f.reader->Read(seed % (kStreamSize - buffer.size()), buffer.size(), buffer.data(), &got);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The peer: read the compressed file and decompress every block with liblz4 in one pass.
void Lz4WholeFile(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const dynamic_array<StorageBlock>& blocks = f.reader->GetBlocks();
    const uint64_t dataStart = f.reader->GetHeader().GetDataOffset();
    std::vector<char> output(kStreamSize);
    for (auto _ : state)
    {
        int fd = open(f.archivePath.c_str(), O_RDONLY);
        const off_t size = lseek(fd, 0, SEEK_END);
        std::vector<char> file(size);
        if (pread(fd, file.data(), size, 0) != size)
            abort();
        close(fd);
        uint64_t in = dataStart;
        uint64_t out = 0;
        for (const StorageBlock& block : blocks)
        {
            if (block.compressedSize == block.uncompressedSize)
                memcpy(output.data() + out, file.data() + in, block.uncompressedSize);
            else
                LZ4_decompress_safe(file.data() + in, output.data() + out, int(block.compressedSize),
                                    int(block.uncompressedSize));
            in += block.compressedSize;
            out += block.uncompressedSize;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamSize);
}

// A random read through liblz4: the block that holds the bytes, read with pread and
// decoded, either only as far as the read ends (partial, as ours decodes) or whole, then
// the bytes copied out.
void Lz4BlockRandom(benchmark::State& state, bool partial)
{
    Fixture& f = GetFixture();
    const dynamic_array<StorageBlock>& blocks = f.reader->GetBlocks();
    std::vector<uint64_t> compressedAt(blocks.size() + 1, f.reader->GetHeader().GetDataOffset());
    for (size_t i = 0; i < blocks.size(); ++i)
        compressedAt[i + 1] = compressedAt[i] + blocks[i].compressedSize;
    std::vector<char> buffer(state.range(0));
    std::vector<char> packed(kBlockSize * 2);
    std::vector<char> block(kBlockSize);
    int fd = open(f.archivePath.c_str(), O_RDONLY);
    uint32_t seed = 1;
    for (auto _ : state)
    {
        seed = seed * 1664525u + 1013904223u;
        const uint64_t at = seed % (kStreamSize - buffer.size());
        // Stays inside one block like most reads of ours; a read across two blocks is
        // rare at 4 KiB and left out of the peer.
        const size_t index = at / kBlockSize;
        const StorageBlock& info = blocks[index];
        if (pread(fd, packed.data(), info.compressedSize, off_t(compressedAt[index])) != ssize_t(info.compressedSize))
            abort();
        const size_t offset = at % kBlockSize;
        const size_t length = std::min(buffer.size(), kBlockSize - offset);
        if (info.compressedSize == info.uncompressedSize)
            memcpy(block.data(), packed.data(), info.uncompressedSize);
        else if (partial)
            LZ4_decompress_safe_partial(packed.data(), block.data(), int(info.compressedSize), int(offset + length),
                                        int(info.uncompressedSize));
        else
            LZ4_decompress_safe(packed.data(), block.data(), int(info.compressedSize), int(info.uncompressedSize));
        memcpy(buffer.data(), block.data() + offset, length);
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The fair peer of ArchiveRandom: decodes only as far as the read ends.
void Lz4PartialBlockRandom(benchmark::State& state)
{
    Lz4BlockRandom(state, true);
}

// Decodes the whole block: what a reader without partial decoding pays.
void Lz4OneBlockRandom(benchmark::State& state)
{
    Lz4BlockRandom(state, false);
}

void RawSequential(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<char> buffer(state.range(0));
    int fd = open(f.rawPath.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        for (uint64_t at = 0; at < kStreamSize; at += buffer.size())
            benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), off_t(at)));
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamSize);
}

void RawRandom(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<char> buffer(state.range(0));
    int fd = open(f.rawPath.c_str(), O_RDONLY);
    uint32_t seed = 1;
    for (auto _ : state)
    {
        seed = seed * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), off_t(seed % (kStreamSize - buffer.size()))));
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(ArchiveSequential)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(Lz4WholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSequential)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveRandom)->Arg(4096);
BENCHMARK(Lz4PartialBlockRandom)->Arg(4096);
BENCHMARK(Lz4OneBlockRandom)->Arg(4096);
BENCHMARK(RawRandom)->Arg(4096);

TALVO_BENCHMARK_MAIN();
