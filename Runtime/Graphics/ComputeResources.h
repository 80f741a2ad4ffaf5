#pragma once

#include <cstdint>

#include "Runtime/Graphics/TextureID.h"

// What a compute dispatch binds (GfxDevice::UpdateComputeResources): textures to sample,
// storage buffers, and random-write targets (images or buffers written by the kernel). A
// counter is its atomic-counter binding in the low 32 bits and its byte offset in the high
// 32 bits; a negative binding or offset means none. A record of zeros binds nothing.
struct ComputeTextureResource
{
    TextureID texture;
    int32_t dimension;   // TextureDimension
    int32_t unit;
    int32_t samplerMode; // 0-3 a shared sampler, 4 the texture's own
};

struct ComputeBufferResource
{
    ComputeBufferID buffer;
    int32_t binding;
    uint64_t counter;
};

// binding < 0: the texture as an image at unit (binding with its sign bit cleared);
// otherwise the buffer at that storage binding.
struct ComputeRandomWriteResource
{
    ComputeBufferID buffer;
    TextureID texture;
    int32_t binding;
    uint64_t counter;
};

struct ComputeResources
{
    int32_t textureCount;
    const ComputeTextureResource* textures;
    int32_t bufferCount;
    const ComputeBufferResource* buffers;
    int32_t randomWriteCount;
    const ComputeRandomWriteResource* randomWrites;
};
static_assert(sizeof(ComputeResources) <= 64, "the threaded replay hands the device 64 zero bytes for an empty record");

// The counter information of a resource.
constexpr uint64_t MakeComputeCounter(int32_t binding, int32_t offset)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(binding)) | static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32;
}
constexpr uint64_t kNoComputeCounter = MakeComputeCounter(-1, -1);
