#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of a stored shader variant collection (see cmake/TalvoFuzz.cmake).
//
// Byte 0: bit 0 reads the stream byte-swapped; bit 1 keeps the shader references as read
// (they resolve to nothing or to the wrong class) instead of pointing them at the entry's
// shader. The rest is the collection's stored fields, which are then warmed up twice over
// a recording device with a dynamic vertex buffer and written again.
void ShaderVariantCollectionFieldsFuzzInitialize();
int ShaderVariantCollectionFieldsFuzzOneInput(const uint8_t* data, size_t size);

// The entry's shader: a forward pass with a keyword variant and a shadow-caster pass.
extern const char* const kVariantFuzzShaderText;
