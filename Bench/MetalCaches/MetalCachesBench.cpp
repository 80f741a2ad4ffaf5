// A frame's worth of texture lookups (2,000 over 300 textures) through TextureEntryPool
// entries in TextureIdMap, and of sampler-state lookups through the device's sampler cache,
// each against absl::flat_hash_map keyed the same way; a frame's worth of pipeline-state
// and depth-stencil lookups (3,000 over 60 states) by zero-filled key in the device's
// ordered maps, against absl::btree_map keyed by the same bytes; and one frame's writes
// into 1,000 dynamic buffers of 4 KB against the same writes into buffers from malloc (no
// target: the layer's storage is plain memory).
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
constexpr int kTextures = 300;
constexpr int kLookups = 2000;
constexpr int kBuffers = 1000;
constexpr size_t kBufferBytes = 4096;

// Gives the peer map the hash function HashTextureIDKey, so that the comparison is between the
// tables and not between two hashes.
struct IdHash
{
    size_t operator()(int32_t id) const { return HashTextureIDKey(static_cast<uint32_t>(id)); }
};

// The device over a layer device of its own, registered as the real device.
struct BenchDevice
{
    // As a member, the layer device is released only after the destructor's body has run, so it
    // outlives the GfxDeviceMetal built over it.
    uikit::Ref<mtl::Device> layer = uikit::New<mtl::Device>();
    GfxDeviceMetal* device = nullptr;
    BenchDevice()
    {
        // The callback below captures nothing, so it can reach the layer only through a variable
        // with static storage. Each construction overwrites it, which means that only one
        // BenchDevice should exist at a time.
        static mtl::Device* s_Layer = nullptr;
        s_Layer = layer.Get();
        MetalPlatform platform;
        platform.metalDevice = []() -> void* { return s_Layer; };
        // Set before the device is created, so that creation can obtain the layer through the
        // callback.
        SetMetalPlatform(platform);
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetRealGfxDevice(device);
        SetGfxDevice(device);
    }
    ~BenchDevice()
    {
        // The device goes first and the identifier map last. Benchmarks must therefore release
        // their textures, buffers and programs before their BenchDevice leaves scope; declaring it
        // first in each function and cleaning up at the end keeps that order.
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        // Each run starts from an empty map, as the peer's does: the identifiers a run
        // unregisters would otherwise stay behind as deleted slots on the next run's probes.
        TextureIdMap::Uninitialize();
    }
};

std::vector<int32_t> LookupOrder(const std::vector<int32_t>& ids)
{
    std::mt19937 random(7);
    std::vector<int32_t> order(kLookups);
    for (int32_t& id : order)
        id = ids[random() % ids.size()];
    return order;
}

void BM_TextureLookup_Ours(benchmark::State& state)
{
    BenchDevice bench;
    std::vector<int32_t> ids;
    for (int i = 0; i < kTextures; ++i)
    {
        const TextureID id = bench.device->CreateTextureID();
        // Registered with a null texture: the benchmark measures finding the entry and never uses
        // what it refers to.
        RegisterMetalTexture(id, nullptr);
        ids.push_back(id.m_ID);
    }
    const std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order)
            benchmark::DoNotOptimize(FindMetalTexture(TextureID(id)));
    // Runs after the timed loop, while the map still exists; the destructor of bench then takes
    // the map down.
    for (int32_t id : ids)
        UnregisterMetalTexture(TextureID(id));
}
BENCHMARK(BM_TextureLookup_Ours);

// The peer in the identifier map's place: one map for the process, reached through a
// global as TextureIdMap's is, so that neither keeps its fields in registers across the
// frame's other work (DoNotOptimize stands for it).
using PeerTextureMap = absl::flat_hash_map<int32_t, MetalTextureEntry*, IdHash>;
PeerTextureMap* gPeerTextures = nullptr;

void BM_TextureLookup_AbslFlatHashMap(benchmark::State& state)
{
    PeerTextureMap map;
    gPeerTextures = &map;
    // Sized once and never grown, so the entry pointers stored in the map stay valid.
    std::vector<MetalTextureEntry> entries(kTextures);
    std::vector<int32_t> ids;
    for (int i = 0; i < kTextures; ++i)
    {
        // Keys run from 1 to 300, leaving zero unused.
        ids.push_back(i + 1);
        map[i + 1] = &entries[i];
    }
    const std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order)
        {
            // The global is read again for each lookup, since DoNotOptimize makes the compiler
            // assume that memory may have changed.
            const PeerTextureMap& peer = *gPeerTextures;
            auto found = peer.find(id);
            benchmark::DoNotOptimize(found != peer.end() ? found->second : nullptr);
        }
    // The map is a local, so the global is cleared before it can point to a destroyed object.
    gPeerTextures = nullptr;
}
BENCHMARK(BM_TextureLookup_AbslFlatHashMap);

// Eight settings (filter, wrap, anisotropy, flag) looked up in a frame's order.
std::vector<std::array<uint8_t, 8>> SamplerSettings()
{
    std::mt19937 random(11);
    std::vector<std::array<uint8_t, 8>> settings(kLookups);
    for (auto& s : settings)
    {
        // Only bytes 4, 5 and 7 vary, with 3, 2 and 2 values, so the 2,000 settings hold at most
        // 12 distinct combinations. The braces evaluate left to right, which keeps the three
        // random draws in a fixed order and gives both benchmarks the same list.
        s = {0, 0, 0, 0, static_cast<uint8_t>(random() % 3), static_cast<uint8_t>(random() % 2), 0,
             static_cast<uint8_t>(random() % 2)};
    }
    return settings;
}

// The device's key: the eight bytes as they lie.
uint64_t SamplerKey(const std::array<uint8_t, 8>& s)
{
    // Copying the bytes avoids reading them through a wrongly typed or misaligned pointer. On a
    // little-endian machine {0, 0, 0, 0, 2, 1, 0, 1} becomes 0x0100010200000000. The numeric value
    // depends on byte order, but that does not matter because keys are only hashed and compared.
    uint64_t key = 0;
    std::memcpy(&key, s.data(), sizeof(key));
    return key;
}

void BM_SamplerCache_Ours(benchmark::State& state)
{
    BenchDevice bench;
    const auto settings = SamplerSettings();
    // Nothing is looked up beforehand, so the first pass over the settings also pays for creating
    // the samplers. The peer fills its map in the same way.
    for (auto _ : state)
        for (const auto& s : settings)
            benchmark::DoNotOptimize(bench.device->GetSamplerState(s.data()));
}
BENCHMARK(BM_SamplerCache_Ours);

// The peer in the device's cache's place: reached through a pointer, as the device's own
// cache is through the device.
using PeerSamplerMap = absl::flat_hash_map<uint64_t, uikit::Ref<mtl::SamplerState>>;
PeerSamplerMap* gPeerSamplers = nullptr;

void BM_SamplerCache_AbslFlatHashMap(benchmark::State& state)
{
    // Declared before the map, so the samplers that the map holds are released before the layer
    // device that made them.
    uikit::Ref<mtl::Device> layer = uikit::New<mtl::Device>();
    PeerSamplerMap map;
    gPeerSamplers = &map;
    const auto settings = SamplerSettings();
    // Every sampler is made from this one default descriptor. The settings serve only as keys
    // here, because the creation cost falls on the few misses of the first pass.
    mtl::SamplerDescriptor descriptor;
    for (auto _ : state)
        for (const auto& s : settings)
        {
            PeerSamplerMap& peer = *gPeerSamplers;
            auto found = peer.find(SamplerKey(s));
            // A miss happens once per distinct key. emplace returns the iterator to the new
            // element, so the read below works the same for a hit and a miss.
            if (found == peer.end())
                found = peer.emplace(SamplerKey(s), layer->NewSamplerState(descriptor)).first;
            benchmark::DoNotOptimize(found->second.Get());
        }
    gPeerSamplers = nullptr;
}
BENCHMARK(BM_SamplerCache_AbslFlatHashMap);

void BM_DynamicBufferWrites_Ours(benchmark::State& state)
{
    BenchDevice bench;
    std::vector<VertexBuffer*> buffers;
    for (int i = 0; i < kBuffers; ++i)
    {
        buffers.push_back(bench.device->CreateVertexBuffer());
        // Gives each buffer its 4,096 bytes with no initial data, before timing starts, so the
        // loop only rewrites buffers that already have a size.
        bench.device->UpdateBuffer(buffers.back(), 0, 1, kBufferBytes, nullptr, 0);
    }
    for (auto _ : state)
    {
        // Each iteration is a whole frame, with the writes between its begin and its end, so the
        // frame's own overhead is part of the figure. One frame writes 1,000 times 4,096 bytes, or
        // 4,096,000 bytes.
        bench.device->BeginMetalFrame(nullptr, nullptr);
        for (VertexBuffer* buffer : buffers)
        {
            void* bytes = bench.device->BeginBufferWrite(buffer, 0, kBufferBytes);
            std::memset(bytes, 1, kBufferBytes);
            bench.device->EndBufferWrite(buffer, kBufferBytes);
        }
        // The result may be null, in which case there is nothing to submit. Otherwise the caller
        // commits the command buffer and then gives up its reference; without the release, each
        // iteration would leave one behind.
        if (mtl::CommandBuffer* frame = bench.device->EndMetalFrame())
        {
            frame->Commit();
            frame->Release();
        }
    }
    for (VertexBuffer* buffer : buffers)
        bench.device->DeleteBuffer(buffer);
}
BENCHMARK(BM_DynamicBufferWrites_Ours);

void BM_DynamicBufferWrites_Malloc(benchmark::State& state)
{
    std::vector<void*> buffers;
    for (int i = 0; i < kBuffers; ++i)
        buffers.push_back(std::malloc(kBufferBytes));
    for (auto _ : state)
        for (void* bytes : buffers)
        {
            std::memset(bytes, 1, kBufferBytes);
            // Lets the pointer escape, so the compiler cannot drop the memset as a write that
            // nobody reads.
            benchmark::DoNotOptimize(bytes);
        }
    for (void* bytes : buffers)
        std::free(bytes);
}
BENCHMARK(BM_DynamicBufferWrites_Malloc);

// ---- Pipeline and depth-stencil states -----------------------------------------------------

constexpr int kStateLookups = 3000;
// Both key builders must reach this count: 10 x 3 x 2 for the pipeline states and 5 x 4 x 3 for
// the depth-stencil states. The benchmarks over the device's own caches check it before timing.
constexpr int kDistinctStates = 60;

// Sixty pipeline keys as a frame's draws make them: ten program pairs, three blend states,
// two vertex layouts, each key zero-filled and built (so cached) by the device.
struct PipelineKeys
{
    // Vertex and fragment programs alternate here, twenty in all. The keys hold plain pointers to
    // them, so whoever receives this struct destroys the programs once the lookups are over.
    std::vector<GpuProgram*> programs;
    std::vector<PipelineStateKey> keys;
    std::vector<PipelineStateKey> order; // the frame's lookups
};

PipelineKeys MakePipelineKeys(GfxDeviceMetal& device)
{
    PipelineKeys made;
    GpuProgramCreateOutput output;
    std::vector<const GpuProgramMetal*> vertex, fragment;
    for (int i = 0; i < 10; ++i)
    {
        // The source text is the same each time, yet the keys differ, because they hold the
        // addresses of the program objects and not their text.
        made.programs.push_back(CreateGpuProgramMetal(kGpuProgramMetalVS, "vertex float4 xlatMtlMain() {}", output));
        vertex.push_back(static_cast<const GpuProgramMetal*>(made.programs.back()));
        made.programs.push_back(CreateGpuProgramMetal(kGpuProgramMetalFS, "fragment half4 xlatMtlMain() {}", output));
        fragment.push_back(static_cast<const GpuProgramMetal*>(made.programs.back()));
    }
    std::vector<const DeviceBlendState*> blends;
    for (uint8_t source : {1, 5, 2})
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask = 15;
        blend.srcBlend = blend.srcBlendAlpha = source;
        // Source factor 1 is paired with destination 0, and factors 5 and 2 with destination 10,
        // which gives three different blend states.
        blend.dstBlend = blend.dstBlendAlpha = source == 1 ? 0 : 10;
        blends.push_back(device.CreateBlendState(blend));
    }
    std::vector<const VertexDeclarationMetal*> declarations;
    // Offset 12 puts the colour right behind the three position floats; offset 24 leaves a gap of
    // 12 bytes. The texture coordinates follow the 4-byte colour, at 16 or 28.
    for (uint8_t colorOffset : {12, 24})
    {
        ChannelInfo channels[kVertexChannelCount] = {};
        channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        channels[kVertexChannelColor] = ChannelInfo{0, colorOffset, kVertexFormatColor, 4};
        channels[kVertexChannelTexCoord0] = ChannelInfo{0, static_cast<uint8_t>(colorOffset + 4), kVertexFormatFloat, 2};
        declarations.push_back(static_cast<const VertexDeclarationMetal*>(device.GetVertexDeclaration(channels)));
    }
    for (int p = 0; p < 10; ++p)
        for (const DeviceBlendState* blend : blends)
            for (const VertexDeclarationMetal* declaration : declarations)
            {
                PipelineStateKey key;
                // Clears the padding as well as the fields. Keys are compared as raw bytes, so
                // leftover padding would make two equal states look different. It must come before
                // the assignments below, which it would otherwise wipe out.
                std::memset(static_cast<void*>(&key), 0, sizeof(key));
                key.vertexProgram = vertex[p];
                key.fragmentProgram = fragment[p];
                key.declaration = declaration;
                key.blend = blend;
                key.bindings.Bind(kVertexChannelPosition, kVertexCompAttrib0);
                key.bindings.Bind(kVertexChannelColor, static_cast<VertexComponent>(kVertexCompAttrib0 + 1));
                key.bindings.Bind(kVertexChannelTexCoord0, static_cast<VertexComponent>(kVertexCompAttrib0 + 2));
                // The stride ends after the two texture coordinate floats: 16 + 8 = 24 for the
                // tight layout and 28 + 8 = 36 for the one with the gap.
                key.streamStrides[0] = static_cast<uint8_t>(declaration->GetChannels()[kVertexChannelTexCoord0].offset + 8);
                key.colorFormats[0] = mtl::kPixelFormatBGRA8Unorm;
                key.depthFormat = mtl::kPixelFormatDepth32Float;
                key.sampleCount = 1;
                key.depthWrite = 1;
                made.keys.push_back(key);
                // Builds the state now, so the timed loops measure lookups of existing states and
                // not their creation.
                device.GetPipelineState(key);
            }
    std::mt19937 random(11);
    // Whole keys are copied, each of the 60 about 50 times on average. The fixed seed gives both
    // pipeline benchmarks the same sequence of positions.
    for (int i = 0; i < kStateLookups; ++i)
        made.order.push_back(made.keys[random() % made.keys.size()]);
    return made;
}

void BM_PipelineStateLookup_Ours(benchmark::State& state)
{
    BenchDevice bench;
    PipelineKeys keys = MakePipelineKeys(*bench.device);
    // The device is new, so its cache holds just the states built above. If two keys fell together
    // the count would drop below 60 and the comparison would be wrong. After SkipWithError the
    // timed loop does not run, but the programs below are still destroyed.
    if (bench.device->GetPipelineCacheSize() != kDistinctStates)
        state.SkipWithError("the keys are not sixty distinct states");
    for (auto _ : state)
        for (const PipelineStateKey& key : keys.order)
            benchmark::DoNotOptimize(bench.device->GetPipelineState(key));
    for (GpuProgram* program : keys.programs)
        bench.device->DestroyGpuProgram(program);
}
BENCHMARK(BM_PipelineStateLookup_Ours);

// The peers keyed by the same bytes, in the device's caches' place: reached through a
// pointer, as the device's own are through the device.
using PipelineBytes = std::array<uint8_t, sizeof(PipelineStateKey)>;
using PeerPipelineMap = absl::btree_map<PipelineBytes, mtl::RenderPipelineState*>;
PeerPipelineMap* gPeerPipelines = nullptr;

void BM_PipelineStateLookup_AbslBtreeMap(benchmark::State& state)
{
    BenchDevice bench;
    PipelineKeys keys = MakePipelineKeys(*bench.device);
    auto bytesOf = [](const PipelineStateKey& key)
    {
        // Takes every byte of the key, padding included, so this relies on the zero fill done when
        // the key was made.
        PipelineBytes bytes;
        std::memcpy(bytes.data(), &key, sizeof(key));
        return bytes;
    };
    PeerPipelineMap map;
    // The values are the device's own state pointers, borrowed without a reference, so the device
    // has to outlive the use of this map.
    for (const PipelineStateKey& key : keys.keys)
        map.emplace(bytesOf(key), bench.device->GetPipelineState(key));
    // The conversion to bytes is done ahead of the timed loop, so that the peer is charged for the
    // search alone.
    std::vector<PipelineBytes> order;
    for (const PipelineStateKey& key : keys.order)
        order.push_back(bytesOf(key));
    gPeerPipelines = &map;
    for (auto _ : state)
        for (const PipelineBytes& key : order)
        {
            const PeerPipelineMap& peer = *gPeerPipelines;
            const auto found = peer.find(key);
            benchmark::DoNotOptimize(found != peer.end() ? found->second : nullptr);
        }
    gPeerPipelines = nullptr;
    for (GpuProgram* program : keys.programs)
        bench.device->DestroyGpuProgram(program);
}
BENCHMARK(BM_PipelineStateLookup_AbslBtreeMap);

// Sixty depth-stencil keys: five depth states, four stencil states, with and without a
// stencil attachment, under the two projections where they differ.
std::vector<DepthStencilKey> MakeDepthStencilKeys(GfxDeviceMetal& device)
{
    std::vector<DepthStencilKey> keys;
    for (uint8_t function = 1; function <= 5; ++function)
        for (uint8_t stencilFunction = 0; stencilFunction < 4; ++stencilFunction)
            for (int variant = 0; variant < 3; ++variant)
            {
                GfxDepthState depth;
                depth.depthFunc = function;
                depth.depthWrite = 1;
                GfxStencilState stencil;
                // Front and back faces use the same function, so the stencil part contributes four
                // states and not sixteen.
                stencil.stencilFuncFront = stencil.stencilFuncBack = stencilFunction;
                stencil.readMask = stencil.writeMask = 255;
                DepthStencilKey key;
                // The same rule as for the pipeline keys: the bytes are the identity of the key,
                // so the padding has to be zero before the fields are set.
                std::memset(static_cast<void*>(&key), 0, sizeof(key));
                key.depth = device.CreateDepthState(depth);
                key.stencil = device.CreateStencilState(stencil);
                key.hasDepth = 1;
                key.hasStencil = variant != 0 ? 1 : 0;
                key.invertProjection = variant == 2 ? 1 : 0;
                keys.push_back(key);
                // Fills the device's cache ahead of timing and lets the caller check the number of
                // distinct states.
                device.GetDepthStencilState(key);
            }
    return keys;
}

// Returns copies of the keys, so the source list may be a temporary. The fixed seed makes the
// device and its peer look up the same sequence; an empty list is not allowed, as its size is the
// divisor.
std::vector<DepthStencilKey> DepthStencilOrder(const std::vector<DepthStencilKey>& keys)
{
    std::mt19937 random(13);
    std::vector<DepthStencilKey> order;
    for (int i = 0; i < kStateLookups; ++i)
        order.push_back(keys[random() % keys.size()]);
    return order;
}

void BM_DepthStencilLookup_Ours(benchmark::State& state)
{
    BenchDevice bench;
    const std::vector<DepthStencilKey> order = DepthStencilOrder(MakeDepthStencilKeys(*bench.device));
    // Checks that all 60 combinations stayed separate in the cache, so that the search depth
    // matches that of the peer's map.
    if (bench.device->GetDepthStencilCacheSize() != kDistinctStates)
        state.SkipWithError("the keys are not sixty distinct states");
    for (auto _ : state)
        for (const DepthStencilKey& key : order)
            benchmark::DoNotOptimize(bench.device->GetDepthStencilState(key));
}
BENCHMARK(BM_DepthStencilLookup_Ours);

using DepthStencilBytes = std::array<uint8_t, sizeof(DepthStencilKey)>;
using PeerDepthStencilMap = absl::btree_map<DepthStencilBytes, mtl::DepthStencilState*>;
PeerDepthStencilMap* gPeerDepthStencil = nullptr;

void BM_DepthStencilLookup_AbslBtreeMap(benchmark::State& state)
{
    BenchDevice bench;
    const std::vector<DepthStencilKey> keys = MakeDepthStencilKeys(*bench.device);
    auto bytesOf = [](const DepthStencilKey& key)
    {
        DepthStencilBytes bytes;
        std::memcpy(bytes.data(), &key, sizeof(key));
        return bytes;
    };
    PeerDepthStencilMap map;
    // Stores the pointers already cached by the device, so both sides return the same states and
    // differ only in how they find them.
    for (const DepthStencilKey& key : keys)
        map.emplace(bytesOf(key), bench.device->GetDepthStencilState(key));
    std::vector<DepthStencilBytes> order;
    for (const DepthStencilKey& key : DepthStencilOrder(keys))
        order.push_back(bytesOf(key));
    gPeerDepthStencil = &map;
    for (auto _ : state)
        for (const DepthStencilBytes& key : order)
        {
            const PeerDepthStencilMap& peer = *gPeerDepthStencil;
            const auto found = peer.find(key);
            benchmark::DoNotOptimize(found != peer.end() ? found->second : nullptr);
        }
    // Cleared while the local map is still alive, so the global never refers to a destroyed one.
    gPeerDepthStencil = nullptr;
}
BENCHMARK(BM_DepthStencilLookup_AbslBtreeMap);
} // namespace

TALVO_BENCHMARK_MAIN();
