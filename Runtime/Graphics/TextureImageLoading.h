#pragma once

#include <cstddef>
#include <cstdint>

class Texture2D;

// PNG or JPEG bytes into a Texture2D (the first byte picks the decoder: 0xFF JPEG into
// RGB24, 0x89 PNG into ARGB32), the texture reshaped to the image. Data that cannot be
// decoded leaves the texture as the 8 x 8 question-mark placeholder and answers false.
// This platform has no DXT compressor: a request to compress is ignored and the pixels
// are stored uncompressed. markNonReadable drops the CPU copy at the next upload.
bool LoadImage(Texture2D& texture, const uint8_t* bytes, size_t size, bool compress, bool markNonReadable);
// LoadImage, then the texture's image update (mips rebuilt and uploaded) whenever it got
// new pixels, the placeholder included.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, bool compress, bool markNonReadable);
