#pragma once

#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

// Software decoding of the block-compressed formats a GPU may lack (PVRTC, ETC1, ETC2,
// EAC alpha and ASTC) into RGBA32. The device back ends decode on upload when the caps
// lack a format; CPU reads of compressed textures use the same decoders. Pure functions of
// their inputs: safe on any thread.

// True when the format is compressed and the caps do not list it as supported.
bool IsCompressedFormatUnsupported(TextureFormat format);

// One console line naming the format family that is decoded on the CPU instead.
void PrintDecompressionWarning(TextureFormat format);

// Decodes width x height texels of source blocks into RGBA32 rows destinationWidth x 4
// bytes apart, writing at most destinationWidth x destinationHeight texels. The source
// holds CalculateImageSize(width, height, format) bytes (PVRTC: CalculatePVRTCDataSize);
// for ETC sides that are not multiples of 4 that ends inside the last blocks, and the
// missing bytes read as zero. False, with the destination untouched,
// for formats without a decoder (DXT, crunched, ATC, single- and two-channel EAC,
// uncompressed) and for PVRTC sides that are not powers of two.
bool DecompressNativeTextureFormat(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                                   int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);
// The same; the mip level is not used.
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat format, int32_t width, int32_t height, int32_t mipLevel,
                                               const uint8_t* source, int32_t destinationWidth,
                                               int32_t destinationHeight, uint8_t* destination);

// The decoders one by one (same contract as above).
void DecodeETCImage(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                    int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);
bool DecodePVRTCImage(bool twoBitsPerTexel, int32_t width, int32_t height, const uint8_t* source,
                      int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);
bool DecodeASTCImage(int32_t blockEdge, int32_t width, int32_t height, const uint8_t* source,
                     int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);

// Bytes of PVRTC data for an image: the block grid is at least 2 x 2 blocks.
int64_t CalculatePVRTCDataSize(bool twoBitsPerTexel, int32_t width, int32_t height);
