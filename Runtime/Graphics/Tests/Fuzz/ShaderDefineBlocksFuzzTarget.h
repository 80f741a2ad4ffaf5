#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Graphics/GpuProgramParameters.h"

// Fuzz entry of the program source splitting (see cmake/TalvoFuzz.cmake): the GLSL text a
// shader asset carries, split into stage blocks.
//
// Input: one byte n, then n % 32 bytes of define name, then the source. The source is
// split on the name with and without the remainder; a uniform name made of the define
// name is checked too.
void ShaderDefineBlocksFuzzInitialize();
int ShaderDefineBlocksFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on one input; true when what was split out and what was left both
// come from the source (they never hold more than it). Shared with the mutation test.
inline bool SplitShaderSourceInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    const size_t nameLength = std::min<size_t>(data[0] % 32, size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    const std::string source(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    std::string rest;
    const std::string block = ExtractDefineBlock(name.c_str(), source, &rest);
    const std::string alone = ExtractDefineBlock(name.c_str(), source, nullptr);
    bool endsWithZero = false;
    IsArrayUniform(name.c_str(), std::strlen(name.c_str()), 1, endsWithZero);
    return block == alone && block.size() + rest.size() <= source.size();
}
