#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the shader files' program form (see cmake/TalvoFuzz.cmake): the input is a
// shader file as the data builder reads it, checked for agreement and expanded into the
// text a Shader asset stores; that text is parsed as the player parses it.
void ShaderVariantsFuzzInitialize();
int ShaderVariantsFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on one input; false when an expansion failed without a message or
// passed its limit.
bool ExpandShaderVariantsInput(const uint8_t* data, size_t size);
