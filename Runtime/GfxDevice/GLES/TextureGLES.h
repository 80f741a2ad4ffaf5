#pragma once

#include <cstdint>

#include "Runtime/Graphics/Image/TextureFormat.h"

class FunctionTableGLES;

// The device-level texture uploads of the OpenGL ES back end (the texture slots of the
// device call these). Formats the device lacks are converted or decoded on the CPU first.

// The format actually sent to GL for a TextureFormat.
TextureFormat GetUploadFormat(TextureFormat format);

// Converts count images of width x height from one format to the other, one after another.
void ConvertImages(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, int32_t count,
                   const uint8_t* src, uint8_t* dst);

// Uploads a whole mip chain (every face of a cube map, faceStride bytes apart; every slice
// of a 3D texture) on unit 0. data holds dataSize bytes: levels that would read past them
// are not uploaded. Answers the bytes uploaded (in the upload format).
int64_t UploadTextureImage(FunctionTableGLES& gl, uint32_t name, int32_t dimension, TextureFormat format,
                           const uint8_t* data, int64_t dataSize, int64_t faceStride, int32_t width, int32_t height,
                           int32_t depth, int32_t mipCount, bool sRGB);

// Replaces a rectangle of one level of a 2D texture; data holds the rectangle in format
// (nothing is uploaded when its dataSize bytes cannot).
void UploadTextureSubImage(FunctionTableGLES& gl, uint32_t name, TextureFormat format, const uint8_t* data,
                           int64_t dataSize, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                           bool sRGB);
