#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entries of the procedural readers (see cmake/TalvoFuzz.cmake).
//
// ProceduralMaterialFields: byte 0 picks the reader (even: a ProceduralMaterial's stored
// fields, then its texture setup against a package of a fixed assembly; odd: a
// ProceduralTexture's stored fields, then its format and baked upload to a recording device);
// the rest is the stream.
void ProceduralMaterialFieldsFuzzInitialize();
int ProceduralMaterialFieldsFuzzOneInput(const uint8_t* data, size_t size);

// SubstanceAssembly: the bytes are a package's assembly; its first prototype is linked
// through the linker pass and generated (outputs kept at most 64 x 64).
void SubstanceAssemblyFuzzInitialize();
int SubstanceAssemblyFuzzOneInput(const uint8_t* data, size_t size);

// SubstanceCacheFile: the bytes are an output cache file, decoded as a read of the cache
// decodes it.
void SubstanceCacheFileFuzzInitialize();
int SubstanceCacheFileFuzzOneInput(const uint8_t* data, size_t size);
