#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the streamed pixel data of textures (see cmake/TalvoFuzz.cmake): a stored
// Texture2D or Cubemap whose pixels lie in a resource file, read as a file stores it; the
// file it names (its path replaced by the entry's own file, which holds the input's last
// bytes) is read at the stored offset and size by the asynchronous upload queue and
// uploaded to a recording device, and the same file is loaded as a serialized file's
// resource image.
//
// Input: one byte of options (bit 0: byte-swapped stream, bit 1: a Cubemap rather than a
// Texture2D); two bytes, little-endian, giving the length of the field bytes; the field
// bytes; then the resource file's bytes.
void TextureStreamDataFuzzInitialize();
int TextureStreamDataFuzzOneInput(const uint8_t* data, size_t size);

// The input of the entry from its parts.
inline constexpr uint8_t kTextureStreamDataSwapped = 1;
inline constexpr uint8_t kTextureStreamDataCubemap = 2;
