#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Loom/Loom.h"

// The kit's two byte formats, little-endian.
//
// An assembly (what a package stores):
//   header, 32 bytes: "LOOM", uint16 version 1, uint16 header size 32, uint32 total size
//     (the whole buffer), uint32 prototype count, uint32 prototype table offset, uint32
//     string area offset, uint32 string area size, uint32 0
//   prototype, 32 bytes: uint32 name offset (in the string area), uint32 name length,
//     uint32 seed, uint32 input count, uint32 input table offset, uint32 output count,
//     uint32 output table offset, uint32 0
//   input, 32 bytes: uint32 UID, uint32 type (InputType), uint32 name offset, uint32 name
//     length, float default value[4]
//   output, 32 bytes: uint32 UID, uint32 usage, uint32 pattern, uint32 frequency (1..64),
//     uint32 colour A, uint32 colour B (RGBA8, red in the low byte), uint32 format, uint32 0
// Offsets count from the buffer's start; every table and name lies inside the buffer, UIDs
// are not 0 and are unique within the assembly.
//
// A linked graph (what the linker writes and a handle reads) is a sequence: "LMLG", uint32
// version 1, then counted lists of prototypes {seed, name}, inputs {UID, type, prototype,
// constant flag, default[4], constant[4], identifier}, sources {UID, prototype, pattern,
// frequency, colour A, colour B, usage} and outputs {UID, format, mip count, the 68-byte
// shuffle description}; texts are a uint32 length and their bytes.
namespace loom
{
constexpr uint32_t kAssemblyMagic = 0x4D4F4F4C;    // "LOOM"
constexpr uint32_t kLinkedGraphMagic = 0x474C4D4C; // "LMLG"
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kAssemblyHeaderSize = 32;
constexpr uint32_t kAssemblyRecordSize = 32;
constexpr uint32_t kMaxFrequency = 64;

struct AssemblyInput
{
    uint32_t uid = 0;
    uint32_t type = kInputFloat1;
    std::string name;
    float defaultValue[4] = {0, 0, 0, 0};
};

struct AssemblyOutput
{
    uint32_t uid = 0;
    uint32_t usage = 0;
    uint32_t pattern = kPatternNoise;
    uint32_t frequency = 4;
    uint32_t colourA = 0xFF000000;
    uint32_t colourB = 0xFFFFFFFF;
    uint32_t format = kFormatRGBA8;
};

struct AssemblyPrototype
{
    std::string name;
    uint32_t seed = 0;
    std::vector<AssemblyInput> inputs;
    std::vector<AssemblyOutput> outputs;
};

struct Assembly
{
    std::vector<AssemblyPrototype> prototypes;
};

std::vector<uint8_t> WriteAssembly(const Assembly& assembly);
// Reads and checks an assembly; on failure the reason says what is wrong (the first fault).
Error ReadAssembly(const void* bytes, size_t size, Assembly& assembly, std::string* reason = nullptr);

struct LinkedPrototype
{
    uint32_t seed = 0;
    std::string name;
};

struct LinkedInput
{
    uint32_t uid = 0;
    uint32_t type = 0;
    uint32_t prototype = 0;
    uint32_t constant = 0;
    float defaultValue[4] = {0, 0, 0, 0};
    int32_t constantValue[4] = {0, 0, 0, 0};
    std::string identifier;
};

struct LinkedSource
{
    uint32_t uid = 0;
    uint32_t prototype = 0;
    uint32_t pattern = 0;
    uint32_t frequency = 1;
    uint32_t colourA = 0;
    uint32_t colourB = 0;
    uint32_t usage = 0;
};

struct LinkedOutput
{
    uint32_t uid = 0;
    uint32_t format = 0;
    uint32_t mipCount = 0;
    ShuffleDescription shuffle{};
};

struct LinkedGraph
{
    std::vector<LinkedPrototype> prototypes;
    std::vector<LinkedInput> inputs;
    std::vector<LinkedSource> sources;
    std::vector<LinkedOutput> outputs;
};

std::vector<uint8_t> WriteLinkedGraph(const LinkedGraph& graph);
// Checks every count against the bytes left and every reference against the lists.
Error ReadLinkedGraph(const void* bytes, size_t size, LinkedGraph& graph);
} // namespace loom
