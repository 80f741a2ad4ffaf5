// Sixteen 512 x 512 RGBA8 outputs of the kit (value noise and rings, one level each)
// through the output cache: written to their folder of the download cache and read back
// (ours), against LZ4_compress_default and LZ4_decompress_safe on the same pixels (the
// peers). The cache adds its header, the folder index and the file work.
//
// Two peers. BM_Peer_Lz4SixteenResults does the work the cache's caller gets: sixteen
// compressed outputs kept, then sixteen decoded results, each in memory of its own from
// malloc, alive together and freed after, as the read gives them (sixteen textures' pixels).
// BM_Peer_Lz4CompressAndDecompress decodes every output into one buffer that stays in the
// core's caches, which no caller of a cache can do: it is the floor of the compression alone.
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <lz4.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Loom/Loom.h"
#include "Platform/Loom/LoomFormat.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Shaders/Procedural/SubstanceCache.h"

namespace
{
// Three things rest on these two numbers: the assembly's size input, the size check that ends
// MakeOutputs, and the byte counts reported. One output is 512 * 512 * 4 = 1,048,576 bytes, so an
// iteration handles 16 MiB of raw pixels.
constexpr uint32_t kOutputs = 16;
constexpr uint32_t kSide = 512;

// Holds the input shared by the three benchmarks. The peers compress the buffers in pixels
// directly; the cache gets the same bytes through results, whose entries point into those buffers,
// so pixels must not change once results is filled.
struct Fixture
{
    Fixture()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal. The string keeps a copy, since the array ends with the
        // constructor.
        char pattern[] = "/tmp/talvo-substance-cache-bench-XXXXXX";
        folder = mkdtemp(pattern);
        CreateFileSystem();
        SetLibraryDirectoryPath(folder.c_str());
        GetDownloadCacheManager();
        // Must come before the loop below, which takes addresses and sizes from pixels.
        MakeOutputs();
        request.m_LoadingBehavior = 4;
        request.m_Hash.Bytes()[0] = 7;
        for (uint32_t i = 0; i < kOutputs; ++i)
        {
            ProceduralOutputDesc output;
            output.textureInstanceID = int32_t(100 + i);
            // Widened before the shift, so the number lands in the upper 32 bits and the lower 32
            // stay zero: output 3 gets 1003 << 32.
            output.substanceTextureUID = uint64_t(1000 + i) << 32;
            request.outputs.push_back(output);
            SubstanceResult result;
            result.pixels = pixels[i].data();
            result.width = kSide;
            result.height = kSide;
            result.format = loom::kFormatRGBA8;
            result.mipCount = 1;
            result.dataSize = pixels[i].size();
            // Keyed by the same instance ID as the request's output (100 to 115), which is what
            // ties the pixels to their description.
            results[output.textureInstanceID] = result;
        }
    }
    ~Fixture()
    {
        // Undoes the constructor in reverse: the manager goes before the file system it was
        // created after, and the folder is removed last, once both are gone.
        DestroyDownloadCacheManager();
        DestroyFileSystem();
        std::filesystem::remove_all(folder);
    }

    // The kit's own patterns, so that they compress as generated outputs do.
    void MakeOutputs()
    {
        loom::Assembly assembly;
        loom::AssemblyPrototype prototype;
        prototype.name = "Bench";
        // The two nines are powers of two: 2^9 = 512, which has to agree with kSide. The check at
        // the end aborts if it does not.
        prototype.inputs = {{1, loom::kInputInteger2, "$outputsize", {9, 9, 0, 0}}};
        for (uint32_t i = 0; i < kOutputs; ++i)
        {
            loom::AssemblyOutput output;
            output.uid = 10 + i;
            output.pattern = i % loom::kPatternCount;
            output.frequency = 2 + i;
            // No byte carries into its neighbour for i up to 15. Output 1 gets 0xFF0F0703 here and
            // 0xFFFCFAF8 below, and the top byte stays 0xFF in both.
            output.colourA = 0xFF000000u | (i * 0x0F0703u);
            output.colourB = 0xFFFFFFFFu - i * 0x030507u;
            prototype.outputs.push_back(output);
        }
        assembly.prototypes.push_back(prototype);
        const std::vector<uint8_t> bytes = loom::WriteAssembly(assembly);
        loom::ContextCallbacks callbacks;
        // Pixel memory comes from malloc here and is released with free in the output callback, so
        // the two must change together. The callback copies the single level before it frees the
        // block.
        callbacks.allocate = [](size_t size, size_t, void*) { return malloc(size); };
        callbacks.output = [](loom::Handle*, uint32_t uid, const loom::OutputResult& result, void* user) {
            auto& made = *static_cast<std::map<uint32_t, std::vector<uint8_t>>*>(user);
            const uint8_t* data = static_cast<const uint8_t*>(result.pixels);
            made[uid].assign(data, data + loom::GetChainSize(result.format, result.width, result.height, 1));
            free(result.pixels);
        };
        // The callbacks capture nothing and reach this map through the user pointer, so it has to
        // outlive the run.
        std::map<uint32_t, std::vector<uint8_t>> made;
        callbacks.user = &made;
        loom::Context* context = nullptr;
        loom::LinkerContext* linkerContext = nullptr;
        loom::Linker* linker = nullptr;
        loom::CreateContext(&context, callbacks);
        loom::CreateLinkerContext(&linkerContext, loom::kLinkerVersion, loom::kLinkerOptions);
        loom::CreateLinker(&linker, linkerContext);
        loom::PushAssembly(linker, bytes.data(), bytes.size());
        std::vector<uint32_t> uids;
        for (uint32_t i = 0; i < kOutputs; ++i)
        {
            loom::ShuffleDescription shuffle{};
            // Channel c of the new output is taken from channel c of output 10 + i, so the order
            // of the channels is kept.
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = loom::ChannelSource{10 + i, c, 0.0f, 1.0f};
            uint32_t uid = 0;
            loom::ShuffleOutput(linker, &uid, loom::kFormatRGBA8, 1, loom::kShuffleOption, shuffle);
            // The uid returned by the shuffle is a second identifier. The selection below uses the
            // original 10 + i, while PushOutputs and the look-up in made use this one.
            uids.push_back(uid);
        }
        loom::SelectOutputs(linker, loom::kSelectClear, 0);
        for (uint32_t i = 0; i < kOutputs; ++i)
            loom::SelectOutputs(linker, loom::kSelectOne, 10 + i);
        const void* linked = nullptr;
        size_t linkedSize = 0;
        loom::Link(linker, &linked, &linkedSize);
        loom::Handle* handle = nullptr;
        loom::CreateHandle(&handle, context, linked, linkedSize, 0);
        loom::PushOutputs(handle, loom::kPushOutputs, uids.data(), uint32_t(uids.size()));
        loom::Run(handle, 0);
        loom::EndRun(handle);
        // Taken in the order of uids, so pixels[i] belongs to prototype output i whatever order
        // the callbacks came in. A uid that was never delivered would give an empty vector here.
        for (uint32_t uid : uids)
            pixels.push_back(made[uid]);
        // The linked data is not freed here; the linker it came from is kept until the handle made
        // from it is released.
        loom::ReleaseHandle(handle);
        loom::ReleaseLinker(linker);
        loom::ReleaseLinkerContext(linkerContext);
        loom::ReleaseContext(context);
        if (pixels.size() != kOutputs || pixels[0].size() != size_t(kSide) * kSide * 4)
            abort();
    }

    std::string folder;
    std::vector<std::vector<uint8_t>> pixels;
    ProceduralMaterialData request;
    std::map<int32_t, SubstanceResult> results;
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so generating the
// outputs is not measured. Destroyed at program exit.
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_Ours_CacheWriteAndRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        // The request is shared by all iterations, so flags left by one pass must not reach the
        // next.
        fixture.request.m_Flags = 0;
        WriteCachedOutputs(fixture.request, fixture.results);
        std::map<int32_t, SubstanceResult> read;
        std::set<uint32_t> cached;
        if (!ReadCachedOutputs(fixture.request, read, cached))
            state.SkipWithError("the cache did not give every output back");
        // Only the results that were read are freed, never fixture.results, whose pixels belong to
        // the fixture's vectors. This stays inside the timing, as the frees in
        // BM_Peer_Lz4SixteenResults do.
        for (auto& [id, result] : read)
            FreeSubstanceResult(result);
        // The next write finds no folder again, as the first generation of a material does;
        // clearing it away is not the cache's work.
        state.PauseTiming();
        DeletePathRecursive(GetSubstanceCacheFolderPath(fixture.request, false).c_str());
        state.ResumeTiming();
    }
    // Counts the raw pixels once, though they are both written and read. All three benchmarks use
    // this formula, so their rates compare directly. Starting from int64_t matters: 128 iterations
    // already make 2^31 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kSide * kSide * 4);
}
BENCHMARK(BM_Ours_CacheWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_Peer_Lz4CompressAndDecompress(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const int raw = int(kSide * kSide * 4);
    // The bound is LZ4's worst case for this input size, so compression cannot run out of room
    // even on pixels that do not shrink.
    std::vector<char> compressed(static_cast<size_t>(LZ4_compressBound(raw)));
    std::vector<char> decompressed(static_cast<size_t>(raw));
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kOutputs; ++i)
        {
            const int size = LZ4_compress_default(reinterpret_cast<const char*>(fixture.pixels[i].data()),
                                                  compressed.data(), raw, int(compressed.size()));
            const int out = LZ4_decompress_safe(compressed.data(), decompressed.data(), size, raw);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kSide * kSide * 4);
}
BENCHMARK(BM_Peer_Lz4CompressAndDecompress)->Unit(benchmark::kMillisecond);

void BM_Peer_Lz4SixteenResults(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const int raw = int(kSide * kSide * 4);
    // The compressed buffers are allocated once, outside the timing; only the memory of the
    // decoded results is paid for in each iteration.
    std::vector<std::vector<char>> compressed(kOutputs, std::vector<char>(static_cast<size_t>(LZ4_compressBound(raw))));
    // An LZ4 block does not record its own compressed length, so each size is kept for the
    // decoding pass.
    std::vector<int> sizes(kOutputs);
    std::vector<void*> results(kOutputs);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kOutputs; ++i)
            sizes[i] = LZ4_compress_default(reinterpret_cast<const char*>(fixture.pixels[i].data()),
                                            compressed[i].data(), raw, int(compressed[i].size()));
        // Starts only after all sixteen are compressed, so an output is not decoded straight after
        // it was written.
        for (uint32_t i = 0; i < kOutputs; ++i)
        {
            results[i] = malloc(size_t(raw));
            // A failed malloc short-circuits the decoding, and any count other than the full
            // 1,048,576 bytes is an error. The loop still goes on, so every slot is set before the
            // frees below; free accepts a null one.
            if (results[i] == nullptr ||
                LZ4_decompress_safe(compressed[i].data(), static_cast<char*>(results[i]), sizes[i], raw) != raw)
                state.SkipWithError("liblz4 did not give an output back");
        }
        benchmark::DoNotOptimize(results.data());
        for (void* result : results)
            free(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kOutputs * kSide * kSide * 4);
}
BENCHMARK(BM_Peer_Lz4SixteenResults)->Unit(benchmark::kMillisecond);
} // namespace

TALVO_BENCHMARK_MAIN();
