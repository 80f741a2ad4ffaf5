#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fuzz entry of the GLSL program build (see cmake/TalvoFuzz.cmake): a shader variant's
// combined source, as stored with the shader, split into stages, patched for every GL
// level and GPU flag, and built against the recording GL (attribute binding, compile and
// link checks, reflection, destruction).
//
// Input: one flags byte, then the source text.
//   flags bit 0 compiles fail, bit 1 the link fails, bit 2 Adreno, bit 3 no highp in
//   fragment shaders, bit 4 no vertex textures, bit 5 geometry and tessellation stages,
//   bits 6-7 pick the most vertex attributes (3, 8, 16, 32).
constexpr size_t kGlslProgramFuzzHeaderSize = 1;

inline std::vector<uint8_t> MakeGlslProgramFuzzInput(uint8_t flags, const std::string& source)
{
    std::vector<uint8_t> out;
    out.reserve(1 + source.size());
    out.push_back(flags);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

void GlslProgramFuzzInitialize();
int GlslProgramFuzzOneInput(const uint8_t* data, size_t size);
