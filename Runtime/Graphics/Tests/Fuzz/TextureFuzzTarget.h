#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of the texture readers (see cmake/TalvoFuzz.cmake): the stored forms of
// Texture2D, Cubemap, Texture3D and RenderTexture as the serialized-file readers hand them
// over, and PNG or JPEG bytes loaded into a Texture2D. Each read texture is then woken
// (uploaded to, or for a render texture created on, a recording device), used through its
// operations, and stored again.
//
// Input: a 2-byte header, then the payload.
//   kind (u8, modulo 5): 0 Texture2D, 1 Cubemap, 2 Texture3D (their stored fields), 3
//   image file bytes for LoadImageIntoTexture, 4 RenderTexture (its stored fields);
//   options (u8): bit 0 the byte-swapped stream reader, bit 1 a device with restricted
//   non-power-of-two support, bit 2 the transfer flag that keeps pixels of non-readable
//   textures, bit 3 mark the loaded image non-readable.
enum TextureFuzzKind : uint8_t
{
    kTextureFuzzTexture2D = 0,
    kTextureFuzzCubemap = 1,
    kTextureFuzzTexture3D = 2,
    kTextureFuzzImageFile = 3,
    kTextureFuzzRenderTexture = 4,
};
enum TextureFuzzOption : uint8_t
{
    kTextureFuzzSwapped = 1,
    kTextureFuzzRestrictedNonPowerOfTwo = 2,
    kTextureFuzzKeepPixels = 4,
    kTextureFuzzNonReadable = 8,
};
constexpr size_t kTextureFuzzHeaderSize = 2;

// The input for a kind, its options and its payload (for seeds).
inline std::vector<uint8_t> MakeTextureFuzzInput(uint8_t kind, uint8_t options, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> out = {kind, options};
    out.insert(out.end(), payload, payload + size);
    return out;
}

void TextureFuzzInitialize();
int TextureFuzzOneInput(const uint8_t* data, size_t size);
