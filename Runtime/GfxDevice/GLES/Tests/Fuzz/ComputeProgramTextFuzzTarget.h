#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Graphics/ComputeProgramResources.h"

// Fuzz entry of compute programs (see cmake/TalvoFuzz.cmake): a compute shader's text, as
// stored with the shader, built by an OpenGL ES device at level 3 over the recording GL; when
// it built, reflected (fresh, then updating the same record), each reflected value set with
// too little, exactly enough and too much data, dispatched, and destroyed. The recording GL's
// reflection answers come from the input too: what a driver says about a program is data the
// device must check like any other.
//
// Input: one flags byte, then (with flags bit 2) the reflection answers, then the source text.
//   flags bit 0 the compile fails, bit 1 the link fails, bit 2 reflection answers follow.
// Reflection answers, little-endian:
//   u8 uniforms, u8 uniform blocks, u8 storage blocks, u8 counter buffers;
//   i32 claimed ACTIVE_UNIFORMS, ACTIVE_UNIFORM_BLOCKS, storage-block count, counter-buffer
//   count, ACTIVE_UNIFORM_MAX_LENGTH, the location of names the driver does not know;
//   per uniform: u8 name length, the name, i32 array size, u8 type (index into the target's
//   type table; past it the byte itself), i32 location, block index, offset, array stride,
//   counter buffer, value, reported name length (-1: the name's own);
//   per block (uniform, storage, counter, in that order): u8 name length, the name, i32 data
//   size, binding, reported name length.
// Past the input's end every field reads as zero.
constexpr size_t kComputeProgramTextFuzzHeaderSize = 1;
constexpr uint8_t kComputeProgramTextFuzzReflects = 4;

inline std::vector<uint8_t> MakeComputeProgramTextFuzzInput(uint8_t flags, const std::string& source)
{
    std::vector<uint8_t> out;
    out.reserve(1 + source.size());
    out.push_back(flags);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

// Builds the reflection answers of an input.
struct ComputeProgramTextFuzzUniform
{
    std::string name;
    int32_t arraySize = 1;
    uint8_t type = 0;
    int32_t location = 0;
    int32_t blockIndex = -1;
    int32_t offset = -1;
    int32_t arrayStride = 0;
    int32_t counterBuffer = -1;
    int32_t value = 0;
    int32_t reportedLength = -1;
};
struct ComputeProgramTextFuzzBlock
{
    std::string name;
    int32_t dataSize = 0;
    int32_t binding = 0;
    int32_t reportedLength = -1;
};
struct ComputeProgramTextFuzzReflection
{
    std::vector<ComputeProgramTextFuzzUniform> uniforms;
    std::vector<ComputeProgramTextFuzzBlock> uniformBlocks;
    std::vector<ComputeProgramTextFuzzBlock> storageBlocks;
    std::vector<ComputeProgramTextFuzzBlock> counterBuffers;
    // -1: the list's own size.
    int32_t claimedUniforms = -1;
    int32_t claimedUniformBlocks = -1;
    int32_t claimedStorageBlocks = -1;
    int32_t claimedCounterBuffers = -1;
    int32_t maxNameLength = -1; // -1: the longest name + 1
    int32_t unknownLocation = -1;
};
std::vector<uint8_t> MakeComputeProgramTextFuzzInput(uint8_t flags, const ComputeProgramTextFuzzReflection& reflection,
                                                     const std::string& source);
// The GL types the type byte indexes.
extern const uint32_t kComputeProgramTextFuzzTypes[];
extern const size_t kComputeProgramTextFuzzTypeCount;

void ComputeProgramTextFuzzInitialize();
int ComputeProgramTextFuzzOneInput(const uint8_t* data, size_t size);

// What one input gave, for the tests: the record after the update, the values reflected by
// both queries, and how many uniforms the device asked the driver about.
struct ComputeProgramTextFuzzOutcome
{
    bool built = false;
    ComputeProgramResources resources;
    std::vector<ComputeConstantBufferLayout> layouts;
    std::vector<ComputeValueParameter> values;
    size_t uniformQueries = 0;
};
void RunComputeProgramTextFuzzInput(const uint8_t* data, size_t size, ComputeProgramTextFuzzOutcome* outcome);
