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

// Image headers are untrusted. A stored side above kMaxStoredImageSide is refused outright;
// the decoded image is at most maxSide a side (SetMaxSide: the device's largest texture, for
// a texture; kMaxDecodedImageSide unless set), a larger file being decoded scaled down to fit
// where the decoder can and refused where it cannot. So what a decode allocates follows the
// side the caller can use, not the size the file claims.
constexpr int32_t kMaxStoredImageSide = 65535;
constexpr int32_t kMaxDecodedImageSide = 16384;
// How many decoded bytes (four per pixel) one byte of a file can stand for at most: a
// deflate stream expands at most 1032 times, and a 1-bit PNG pixel becomes 32 bits; a
// JPEG spends at least two bits on an 8 x 8 block. A file in memory claiming more pixels
// than its size can hold cannot be whole and is refused at its header.
constexpr uint64_t kMaxImageBytesPerFileByte = 1032 * 32;
// The library's own working memory while decoding (a progressive JPEG keeps every block of
// the file): at most the decoded image's bytes, and never less than this.
constexpr uint64_t kMinImageDecodeWorkBytes = 128ull * 1024 * 1024;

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

    // The largest side of the decoded image (1 to kMaxDecodedImageSide); set before the
    // source. A file larger than that is decoded scaled down to fit where the decoder can (a
    // JPEG by eighths, a PNG by a whole factor, each texel the mean of the file's texels it
    // covers; an interlaced PNG only when all of it fits the decoder's working memory, at
    // least 128 MiB); one it cannot scale enough is refused (IsTooLarge).
    void SetMaxSide(int32_t side);
    int32_t GetMaxSide() const { return m_MaxSide; }

    bool HasError() const { return m_Error; }
    // The decoded image's sides (the stored ones unless scaled).
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // The sides the file's header gives, also when the image was refused for its size.
    int32_t GetStoredWidth() const { return m_StoredWidth; }
    int32_t GetStoredHeight() const { return m_StoredHeight; }
    bool IsScaled() const { return !m_Error && (m_Width != m_StoredWidth || m_Height != m_StoredHeight); }
    // The header was read, but the image is larger than the max side and cannot be scaled
    // down to it (the error flag is set too).
    bool IsTooLarge() const { return m_TooLarge; }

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
    // Checks the sides of a header and sets the decoded size; sets the error flag when they
    // are refused.
    bool AcceptSize(uint32_t width, uint32_t height);
    // The decoded size of a file whose sides exceed the max side; false when this decoder
    // cannot scale it so far (the base cannot scale).
    virtual bool ChooseScaledSize(uint32_t width, uint32_t height, int32_t& scaledWidth, int32_t& scaledHeight);
    // What the library may use beside the decoded image.
    uint64_t WorkingMemoryLimit() const;

    bool m_Error = false;
    bool m_TooLarge = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_StoredWidth = 0;
    int32_t m_StoredHeight = 0;
    int32_t m_MaxSide = kMaxDecodedImageSide;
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
    bool ChooseScaledSize(uint32_t width, uint32_t height, int32_t& scaledWidth, int32_t& scaledHeight) override;
    // A scaled decode: each decoded row the mean of m_Factor file rows, read one at a time
    // (an interlaced file's all at once, in its passes).
    void DecodeScaled(uint8_t* destination, int32_t rowBytes, bool flipVertically, int passes);
    struct png_struct_def* m_Png = nullptr;
    struct png_info_def* m_Info = nullptr;
    // Members, so a library error's jump cannot lose them.
    uint8_t** m_Rows = nullptr;
    uint8_t* m_Scratch = nullptr;
    bool m_StrictCRC = false;
    bool m_Interlaced = false;
    uint32_t m_Factor = 1;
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
    bool ChooseScaledSize(uint32_t width, uint32_t height, int32_t& scaledWidth, int32_t& scaledHeight) override;
    struct jpeg_decompress_struct* m_Jpeg = nullptr;
    struct JpegErrorTrap* m_ErrorTrap = nullptr;
};

// What LoadImage does before a texture is involved: picks the decoder by the first byte
// (0xFF JPEG into RGB24, else 0x89 PNG into ARGB32), reads the header, makes the image
// that size and format, and decodes it flipped (files are top-down, images bottom-up), at
// most maxSide a side (scaled down to fit). False, with the image left empty, when the data
// cannot be decoded.
bool DecodeImageFromMemory(const uint8_t* data, size_t size, ImageBuffer& image,
                           int32_t maxSide = kMaxDecodedImageSide);
// The sides a file's header gives (0 when it is no PNG or JPEG the decoders read), without
// decoding it.
bool ReadImageFileSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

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
