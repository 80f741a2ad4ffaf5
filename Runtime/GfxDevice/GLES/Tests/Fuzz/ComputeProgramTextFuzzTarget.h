#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fuzz entry of compute programs (see cmake/TalvoFuzz.cmake): a compute shader's text, as
// stored with the shader, built by an OpenGL ES device at level 3 over the recording GL,
// dispatched when it built, and destroyed.
//
// Input: one flags byte, then the source text.
//   flags bit 0 the compile fails, bit 1 the link fails.
constexpr size_t kComputeProgramTextFuzzHeaderSize = 1;

inline std::vector<uint8_t> MakeComputeProgramTextFuzzInput(uint8_t flags, const std::string& source)
{
    std::vector<uint8_t> out = {flags};
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

void ComputeProgramTextFuzzInitialize();
int ComputeProgramTextFuzzOneInput(const uint8_t* data, size_t size);
