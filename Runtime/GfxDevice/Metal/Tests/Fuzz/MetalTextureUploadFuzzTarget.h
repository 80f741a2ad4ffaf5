#pragma once

#include <cstddef>
#include <cstdint>

// The input is the OpenGL ES upload entry's (TextureUploadFuzzHeader, 14 bytes, then the
// pixel data; MakeTextureUploadFuzzInput builds one), so the two devices read the same files.
#include "Runtime/GfxDevice/GLES/Tests/Fuzz/TextureUploadFuzzTarget.h"

// Fuzz entry of the Metal device's texture upload (see cmake/TalvoFuzz.cmake): a whole mip
// chain whose format, sizes and level count come from a texture file, uploaded into the
// Metal layer's texture (conversions and CPU decompression run for real), then level 0
// read back through the native texture pointer and a sub-image written.
void MetalTextureUploadFuzzInitialize();
int MetalTextureUploadFuzzOneInput(const uint8_t* data, size_t size);
