#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the shader text reader (see cmake/TalvoFuzz.cmake): the input is shader
// text, scanned and parsed as a shader asset's text is, once with a renderer that keeps
// every sub-program and once with one that filters them; the parse tree is then walked.
void ShaderSourceFuzzInitialize();
int ShaderSourceFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on one input; false when a parse that failed left no message, or a
// parse tree holds what the text cannot have made. Shared with the mutation test.
bool ParseShaderSourceInput(const uint8_t* data, size_t size);
