#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace Vantrel
{
// Turns the GLSL text sub-programs of a shader into program blob entries, as player data
// stores them: a text sub-program carries no program type, so the device could not tell
// which GLSL level to compile it for. Every sub-program, for any platform, gets a
// "GpuProgramIndex N" and entry N of the blob (count, then offset and size per entry,
// then the entries) holds its code, bindings, parameters and keywords with the type its
// "#version" line names (300 es: OpenGL ES 3.0, 310 es: 3.1, none: 2.0; empty code keeps
// type 0, as its text would). Metal text (starting "#include <metal_stdlib>") is a Metal
// vertex or fragment program by the block it is in. The code stays in the text too. False
// with a message when the text does not parse or a sub-program could not be matched to
// its entry.
bool BakeShaderPrograms(const char* text, size_t length, std::string& bakedText, dynamic_array<uint8_t>& blob,
                        std::string& error);

// The program type a GLSL source asks for by its "#version" line; none for empty code.
int32_t GlslProgramTypeOf(const char* code, size_t length);
// Whether the code is Metal shader text (its first line includes <metal_stdlib>).
bool IsMetalProgramText(const char* code, size_t length);
} // namespace Vantrel
