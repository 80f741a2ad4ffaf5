#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

// Reading PNG and JPEG files into images, and writing images as PNG and JPEG, over
// libpng and libjpeg-turbo. Everything runs on the calling thread; library errors never
// leave these functions (they set the decoder's error flag or make the encoder answer
// false).

// Image headers are untrusted: a side above this (the largest texture) or a size whose
// bytes do not fit is refused before anything is allocated.
constexpr int32_t kMaxDecodedImageSide = 16384;
// How many decoded bytes (four per pixel) one byte of a file can stand for at most: a
// deflate stream expands at most 1032 times, and a 1-bit PNG pixel becomes 32 bits; a
// JPEG spends at least two bits on an 8 x 8 block. A file in memory claiming more pixels
// than its size can hold is refused at its header, before the caller allocates them.
constexpr uint64_t kMaxImageBytesPerFileByte = 1032 * 32;

// Delivers up to count bytes into destination; returns how many it delivered.
typedef size_t (*ImageReadFunction)(void* userData, uint8_t* destination, size_t count);

class ImageDecoder
{
public:
    ImageDecoder() = default;
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the byte source and reads the header.
    virtual void SetSource(ImageReadFunction read, void* userData);
    // Reads the header: width and height, or the error flag (size 0).
    virtual void ReadHeader() = 0;
    // Decodes the whole image into rows of rowBytes bytes in the target format, the file's
    // first row last when flipping. Nothing happens when the error flag is set; a target
    // the decoder cannot produce, rows too short for it, or a library error set it.
    virtual void Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) = 0;

    // Reads from memory; a null pointer sets the error flag.
    void InitFromMemory(const void* data, size_t size);

    bool HasError() const { return m_Error; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

    // Up to count bytes from the source; the library glue reads through it.
    size_t ReadBytes(uint8_t* destination, size_t count);

protected:
    void SetError();
    // Sets the error flag and releases the library's state.
    void Fail()
    {
        SetError();
        Release();
    }
    virtual void Release() = 0;
    // Checks the sides of a header; sets the error flag when they are refused.
    bool AcceptSize(uint32_t width, uint32_t height);

    bool m_Error = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    ImageReadFunction m_Read = nullptr;
    void* m_ReadUserData = nullptr;
    const uint8_t* m_MemoryData = nullptr;
    size_t m_MemoryLeft = 0;
    // The whole file's size when it is read from memory; 0 for a stream of unknown length.
    size_t m_SourceSize = 0;

private:
    static size_t ReadFromMemory(void* userData, uint8_t* destination, size_t count);
};

class PngDecoder : public ImageDecoder
{
public:
    PngDecoder() = default;
    ~PngDecoder() override;

    void ReadHeader() override;
    // Targets: BGRA32, ARGB32, RGBA32.
    void Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) override;

    // CRC errors are ignored unless this is set; nothing in the engine sets it.
    void SetStrictCRC(bool strict) { m_StrictCRC = strict; }

private:
    void Release() override;
    struct png_struct_def* m_Png = nullptr;
    struct png_info_def* m_Info = nullptr;
    uint8_t** m_Rows = nullptr; // a member, so a library error's jump cannot lose it
    bool m_StrictCRC = false;
};

class JpegDecoder : public ImageDecoder
{
public:
    JpegDecoder() = default;
    ~JpegDecoder() override;

    void ReadHeader() override;
    // Targets: RGB24, RGBA32, ARGB32, BGR24, BGRA32.
    void Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void Release() override;
    struct jpeg_decompress_struct* m_Jpeg = nullptr;
    struct JpegErrorTrap* m_ErrorTrap = nullptr;
};

// What LoadImage does before a texture is involved: picks the decoder by the first byte
// (0xFF JPEG into RGB24, else 0x89 PNG into ARGB32), reads the header, makes the image
// that size and format, and decodes it flipped (files are top-down, images bottom-up).
// False, with the image left empty, when the data cannot be decoded.
bool DecodeImageFromMemory(const uint8_t* data, size_t size, ImageBuffer& image);

// The 8 x 8 RGB24 placeholder shown for data that cannot be decoded: white with a red
// question mark. 192 bytes, bottom row first.
constexpr int32_t kImagePlaceholderSide = 8;
const uint8_t* GetImagePlaceholderRGB24();

// Encoders --------------------------------------------------------------------------------

// The byte sink of the encoders: appends to the array, growing its capacity to
// max(needed, capacity x 1.5).
void AppendToByteArray(dynamic_array<uint8_t>& bytes, const void* data, size_t count);
typedef void (*ImageAppendFunction)(void* sink, const void* data, size_t count);
// An append function over dynamic_array<uint8_t>.
void AppendToByteArraySink(void* sink, const void* data, size_t count);

// Rows are written from the last to the first, so a bottom-up image becomes a top-down
// file. PNG: RGB for RGB24 pixels, RGB with alpha for RGBA32, compression level 1.
// JPEG: RGB24 pixels. False when the library fails or nothing was written.
bool EncodeToPNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format,
                 void* sink, ImageAppendFunction append);
bool EncodeToJPG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
                 void* sink, ImageAppendFunction append);

// An image in any format: PNG with alpha when the format has alpha, else without; JPEG
// from RGB24. The image is converted first when its format is not the file's.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& bytes);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& bytes, int32_t quality);
// Encodes to PNG and writes the file through the file layer.
bool EncodeImageToPNGFile(const ImageReference& image, const char* path);
