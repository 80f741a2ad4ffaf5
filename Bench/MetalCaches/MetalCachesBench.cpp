// A frame's worth of texture lookups (2,000 over 300 textures) through TextureEntryPool
// entries in TextureIdMap, and of sampler-state lookups through the device's sampler cache,
// each against absl::flat_hash_map keyed the same way; and one frame's writes into 1,000
// dynamic buffers of 4 KB against the same writes into buffers from malloc (no target: the
// layer's storage is plain memory).
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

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

namespace
{
constexpr int kTextures = 300;
constexpr int kLookups = 2000;
constexpr int kBuffers = 1000;
constexpr size_t kBufferBytes = 4096;

struct IdHash
{
    size_t operator()(int32_t id) const { return HashTextureIDKey(static_cast<uint32_t>(id)); }
};

// The device over a layer device of its own, registered as the real device.
struct BenchDevice
{
    uikit::Ref<mtl::Device> layer = uikit::New<mtl::Device>();
    GfxDeviceMetal* device = nullptr;
    BenchDevice()
    {
        static mtl::Device* s_Layer = nullptr;
        s_Layer = layer.Get();
        MetalPlatform platform;
        platform.metalDevice = []() -> void* { return s_Layer; };
        SetMetalPlatform(platform);
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetRealGfxDevice(device);
        SetGfxDevice(device);
    }
    ~BenchDevice()
    {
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
        RegisterMetalTexture(id, nullptr);
        ids.push_back(id.m_ID);
    }
    const std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order)
            benchmark::DoNotOptimize(FindMetalTexture(TextureID(id)));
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
    std::vector<MetalTextureEntry> entries(kTextures);
    std::vector<int32_t> ids;
    for (int i = 0; i < kTextures; ++i)
    {
        ids.push_back(i + 1);
        map[i + 1] = &entries[i];
    }
    const std::vector<int32_t> order = LookupOrder(ids);
    for (auto _ : state)
        for (int32_t id : order)
        {
            const PeerTextureMap& peer = *gPeerTextures;
            auto found = peer.find(id);
            benchmark::DoNotOptimize(found != peer.end() ? found->second : nullptr);
        }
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
        s = {0, 0, 0, 0, static_cast<uint8_t>(random() % 3), static_cast<uint8_t>(random() % 2), 0,
             static_cast<uint8_t>(random() % 2)};
    }
    return settings;
}

// The device's key: the eight bytes as they lie.
uint64_t SamplerKey(const std::array<uint8_t, 8>& s)
{
    uint64_t key = 0;
    std::memcpy(&key, s.data(), sizeof(key));
    return key;
}

void BM_SamplerCache_Ours(benchmark::State& state)
{
    BenchDevice bench;
    const auto settings = SamplerSettings();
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
    uikit::Ref<mtl::Device> layer = uikit::New<mtl::Device>();
    PeerSamplerMap map;
    gPeerSamplers = &map;
    const auto settings = SamplerSettings();
    mtl::SamplerDescriptor descriptor;
    for (auto _ : state)
        for (const auto& s : settings)
        {
            PeerSamplerMap& peer = *gPeerSamplers;
            auto found = peer.find(SamplerKey(s));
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
        bench.device->UpdateBuffer(buffers.back(), 0, 1, kBufferBytes, nullptr, 0);
    }
    for (auto _ : state)
    {
        bench.device->BeginMetalFrame(nullptr, nullptr);
        for (VertexBuffer* buffer : buffers)
        {
            void* bytes = bench.device->BeginBufferWrite(buffer, 0, kBufferBytes);
            std::memset(bytes, 1, kBufferBytes);
            bench.device->EndBufferWrite(buffer, kBufferBytes);
        }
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
            benchmark::DoNotOptimize(bytes);
        }
    for (void* bytes : buffers)
        std::free(bytes);
}
BENCHMARK(BM_DynamicBufferWrites_Malloc);
} // namespace

TALVO_BENCHMARK_MAIN();
