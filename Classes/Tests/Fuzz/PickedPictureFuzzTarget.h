#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the album's pictures at the size they claim (see cmake/TalvoFuzz.cmake): the
// input is the album's only photo. The pick measures it, decodes it when it is larger than
// the game can use (scaled down to fit) or stored turned, and hands over a PNG, which is
// loaded into a texture as the game loads it, on a device whose largest texture is
// kPickedPictureFuzzLargestTexture. No picture handed over may be larger than that, and
// nothing is allocated by the size a header claims.
constexpr int32_t kPickedPictureFuzzLargestTexture = 2048;

void PickedPictureFuzzInitialize();
int PickedPictureFuzzOneInput(const uint8_t* data, size_t size);
