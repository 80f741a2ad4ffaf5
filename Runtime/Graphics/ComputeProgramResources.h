#pragma once

#include <cstdint>
#include <vector>

// What a compute program reads, as the device reflected it after the link
// (GfxDevice::QueryComputeProgramResources), and the shape of a value the engine sets on it
// (GfxDevice::SetComputeUniform). Names are property name ids.

// A global value: data type 0 float, 1 int, 2 unsigned, 3 bool; location is the uniform's,
// or its byte offset inside its constant buffer for a buffer member.
struct ComputeValueParameter
{
    int32_t nameID;
    int32_t dataType;
    int32_t location;
    int32_t arraySize;
    int32_t rows;
    int32_t columns;
};
static_assert(sizeof(ComputeValueParameter) == 24, "value parameters are 24-byte records");

// A constant buffer's layout, kept by the compute shader across its kernels; a layout
// without members takes those of the first program that reflects it.
struct ComputeConstantBufferLayout
{
    int32_t nameID;
    int32_t size;
    std::vector<ComputeValueParameter> members;
};

// One bound resource: a constant buffer {name, -1, binding}, a texture or an image
// {name, -1, unit}, or a storage buffer {name, -1, binding, counter binding, counter offset}.
struct ComputeResourceBinding
{
    int32_t nameID;
    int32_t unused = -1;
    int32_t bindPoint;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};
static_assert(sizeof(ComputeResourceBinding) == 20, "resource entries are 20-byte records");

// How a texture is sampled: the mode (4: the texture's own sampler) and the unit.
struct ComputeSamplerSetting
{
    int32_t mode = 4;
    int32_t unit = 0;
};

struct ComputeProgramResources
{
    std::vector<ComputeResourceBinding> constantBuffers;
    std::vector<ComputeResourceBinding> textures;
    std::vector<ComputeSamplerSetting> samplers; // one per texture
    std::vector<ComputeResourceBinding> buffers;
    std::vector<ComputeResourceBinding> images;
};

// Flags of QueryComputeProgramResources: the record already holds the program's resources
// from an earlier kernel of the same shader and is updated in place.
constexpr uint32_t kComputeResourcesUpdate = 1;
