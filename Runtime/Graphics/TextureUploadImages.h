#pragma once

#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"

// The images a 2D texture uploads when its data cannot go to the device as it is: the
// main image scaled to the device size (RGBA32 for compressed data) and the unscaled one
// (the data at the top-left of the device size, edges repeated). Shared by the upload on
// the main thread and the asynchronous upload's decode on a job thread.

struct TextureUploadImageDesc
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    uint64_t imageSize = 0; // bytes of one image with its levels
};

// The device size of the data in the image's format, its level count and size.
TextureUploadImageDesc DescribeTextureUploadImage(int32_t dataWidth, int32_t dataHeight, TextureFormat format,
                                                  bool hasMipMaps);

// Fills every image's levels below textureMipCount; the destination holds the images of
// the description one after another. Levels whose source cannot be decoded keep what the
// destination held.
void FillTextureUploadImage(const TextureImagesView& source, int32_t textureMipCount, uint8_t* destination,
                            TextureFormat format, const TextureUploadImageDesc& desc, bool scaled);

// How many levels of a chain from (width, height) fit in imageSize bytes (at most the
// full chain; 0 when not even level 0 fits).
int32_t CountMipLevelsHeld(int32_t width, int32_t height, TextureFormat format, int64_t imageSize);
