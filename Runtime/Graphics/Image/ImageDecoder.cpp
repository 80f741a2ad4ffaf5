/*
 * Decodes PNG and JPEG data into images and encodes images back into those formats. A decoder
 * takes its side limit first and its source second, because setting the source reads the header at
 * once; the sizes are then known, the image can be allocated, and Decode fills it. The base class
 * keeps the source, the sizes and the error flag that callers test after each step. The encoders
 * first bring an image into a pixel format the file can hold, then gather the output in a byte
 * array through a sink function.
 */
#include "Runtime/Graphics/Image/ImageDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Runtime/Files/FileUtilities.h"

namespace
{
// The bottom row comes first, so the question mark stands on its head here, with its dot on top.
constexpr const char* kPlaceholderRows[kImagePlaceholderSide] = {
    "...XX...", "...XX...", "........", "...XX...", "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX..",
};

constexpr std::array<uint8_t, 192> MakePlaceholder()
{
    std::array<uint8_t, 192> pixels{};
    for (int y = 0; y < kImagePlaceholderSide; ++y)
        for (int x = 0; x < kImagePlaceholderSide; ++x)
        {
            const bool red = kPlaceholderRows[y][x] == 'X';
            // Three bytes per pixel: x = 3, y = 1 starts at (8 + 3) * 3 = 33.
            const int i = (y * kImagePlaceholderSide + x) * 3;
            pixels[i] = 255;
            pixels[i + 1] = red ? 0 : 255;
            pixels[i + 2] = red ? 0 : 255;
        }
    return pixels;
}

constexpr std::array<uint8_t, 192> kPlaceholder = MakePlaceholder();

// Decodes with one decoder into a new image of the target format.
bool DecodeInto(ImageDecoder& decoder, const uint8_t* data, size_t size, TextureFormat format, ImageBuffer& image,
                int32_t maxSide)
{
    // Must precede InitFromMemory: the decoded size is chosen against this limit while the header
    // is read.
    decoder.SetMaxSide(maxSide);
    decoder.InitFromMemory(data, size);
    if (decoder.HasError())
        return false;
    image.ReformatImage(decoder.GetWidth(), decoder.GetHeight(), format, true);
    if (!image.IsValid())
        return false;
    decoder.Decode(image.GetImageData(), image.GetRowBytes(), true, format);
    if (!decoder.HasError())
        return true;
    // The failed decode may have filled some rows already; emptying the image keeps them from
    // being used.
    image.ReformatImage(0, 0, format, true);
    return false;
}
} // namespace

const uint8_t* GetImagePlaceholderRGB24()
{
    return kPlaceholder.data();
}

// Decoder base ------------------------------------------------------------------------------

void ImageDecoder::SetSource(ImageReadFunction read, void* userData)
{
    m_Read = read;
    m_ReadUserData = userData;
    // Only a memory source knows its size; a stream set later must not keep an old bound.
    if (read != &ReadFromMemory)
        m_SourceSize = 0;
    ReadHeader();
}

void ImageDecoder::InitFromMemory(const void* data, size_t size)
{
    if (data == nullptr)
    {
        SetError();
        return;
    }
    // The data is not copied, so it must stay alive until decoding is done.
    m_MemoryData = static_cast<const uint8_t*>(data);
    m_MemoryLeft = size;
    m_SourceSize = size;
    // Comes last, since it reads the header straight away and needs the memory fields in place.
    SetSource(&ReadFromMemory, this);
}

// Static so that it fits ImageReadFunction, with the decoder itself as user data. It delivers
// fewer bytes than asked near the end of the data, and then 0.
size_t ImageDecoder::ReadFromMemory(void* userData, uint8_t* destination, size_t count)
{
    ImageDecoder& self = *static_cast<ImageDecoder*>(userData);
    const size_t n = std::min(count, self.m_MemoryLeft);
    if (n > 0)
        std::memcpy(destination, self.m_MemoryData, n);
    self.m_MemoryData += n;
    self.m_MemoryLeft -= n;
    return n;
}

size_t ImageDecoder::ReadBytes(uint8_t* destination, size_t count)
{
    return m_Read != nullptr ? m_Read(m_ReadUserData, destination, count) : 0;
}

// The stored sides are left alone, so an image refused for its size can still report them.
void ImageDecoder::SetError()
{
    m_Error = true;
    m_Width = 0;
    m_Height = 0;
}


void ImageDecoder::SetMaxSide(int32_t side)
{
    m_MaxSide = std::clamp(side, 1, kMaxDecodedImageSide);
}

bool ImageDecoder::AcceptSize(uint32_t width, uint32_t height)
{
    m_TooLarge = false;
    m_StoredWidth = m_StoredHeight = 0;
    // The product is taken in 64 bits, as 65535 x 65535 x 4 does not fit in 32. A 100-byte file
    // may claim at most 100 * 33024 = 3302400 decoded bytes, or 825600 pixels. A stream has
    // m_SourceSize 0 and skips this test.
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(kMaxStoredImageSide) ||
        height > static_cast<uint32_t>(kMaxStoredImageSide) ||
        (m_SourceSize > 0 && uint64_t(width) * height * 4 > uint64_t(m_SourceSize) * kMaxImageBytesPerFileByte))
    {
        SetError();
        return false;
    }
    m_StoredWidth = static_cast<int32_t>(width);
    m_StoredHeight = static_cast<int32_t>(height);
    const uint32_t maxSide = static_cast<uint32_t>(m_MaxSide);
    if (width <= maxSide && height <= maxSide)
    {
        m_Width = m_StoredWidth;
        m_Height = m_StoredHeight;
        return true;
    }
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
    // The override's answer is checked again, because the image is allocated from these sides.
    if (!ChooseScaledSize(width, height, scaledWidth, scaledHeight) || scaledWidth < 1 || scaledHeight < 1 ||
        scaledWidth > m_MaxSide || scaledHeight > m_MaxSide)
    {
        SetError();
        m_TooLarge = true;
        return false;
    }
    m_Width = scaledWidth;
    m_Height = scaledHeight;
    return true;
}

bool ImageDecoder::ChooseScaledSize(uint32_t, uint32_t, int32_t&, int32_t&)
{
    return false;
}

uint64_t ImageDecoder::WorkingMemoryLimit() const
{
    // At a max side of 2048 the image takes 16 MiB, so the 128 MiB minimum applies; at 16384 the
    // limit is 1 GiB.
    return std::max<uint64_t>(kMinImageDecodeWorkBytes, uint64_t(m_MaxSide) * uint64_t(m_MaxSide) * 4);
}

bool DecodeImageFromMemory(const uint8_t* data, size_t size, ImageBuffer& image, int32_t maxSide)
{
    if (data == nullptr || size == 0)
        return false;
    if (data[0] == 0xFF)
    {
        JpegDecoder jpeg;
        if (DecodeInto(jpeg, data, size, kTexFormatRGB24, image, maxSide))
            return true;
    }
    if (data[0] == 0x89)
    {
        PngDecoder png;
        if (DecodeInto(png, data, size, kTexFormatARGB32, image, maxSide))
            return true;
    }
    return false;
}

bool ReadImageFileSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height)
{
    width = height = 0;
    if (data == nullptr || size == 0)
        return false;
    // Only the header is read: with the largest max side nothing is refused for its size.
    if (data[0] == 0xFF)
    {
        JpegDecoder jpeg;
        // The error flag is not consulted: a header that was refused outright leaves the stored
        // sides at 0, which the final test catches.
        jpeg.InitFromMemory(data, size);
        width = jpeg.GetStoredWidth();
        height = jpeg.GetStoredHeight();
    }
    if (width == 0 && data[0] == 0x89)
    {
        PngDecoder png;
        png.InitFromMemory(data, size);
        width = png.GetStoredWidth();
        height = png.GetStoredHeight();
    }
    return width > 0 && height > 0;
}

// Encoders --------------------------------------------------------------------------------

void AppendToByteArray(dynamic_array<uint8_t>& bytes, const void* data, size_t count)
{
    if (count == 0)
        return;
    const size_t needed = bytes.size() + count;
    // Growing by half keeps many small appends cheap: with 4000 bytes in a capacity of 4096,
    // adding 200 reserves 6144, not 4200. Reserving may move the array, so data must not point
    // into it.
    if (needed > bytes.capacity())
        bytes.reserve(std::max(needed, bytes.capacity() + bytes.capacity() / 2));
    const size_t at = bytes.size();
    bytes.resize_uninitialized(needed);
    std::memcpy(bytes.data() + at, data, count);
}

void AppendToByteArraySink(void* sink, const void* data, size_t count)
{
    AppendToByteArray(*static_cast<dynamic_array<uint8_t>*>(sink), data, count);
}

namespace
{
// The image itself when it is in the format, else a converted copy in converted.
const ImageReference& ImageInFormat(const ImageReference& image, TextureFormat format, ImageBuffer& converted)
{
    if (image.GetFormat() == format)
        return image;
    converted.ReformatImage(image.GetWidth(), image.GetHeight(), format, true);
    converted.BlitImage(image, kImageBlitCopy);
    return converted;
}
} // namespace

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& bytes)
{
    if (!image.IsValid())
        return false;
    const TextureFormat format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    ImageBuffer converted;
    const ImageReference& source = ImageInFormat(image, format, converted);
    if (!source.IsValid())
        return false;
    // Room for the first output, which saves the earliest reallocations; what bytes already holds
    // is kept and the file is appended to it.
    bytes.reserve(bytes.size() + 4096);
    return EncodeToPNG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), format,
                       &bytes, &AppendToByteArraySink) &&
           !bytes.empty();
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& bytes, int32_t quality)
{
    if (!image.IsValid())
        return false;
    // Any alpha is lost here, since the pixels handed to the JPEG encoder are RGB24.
    ImageBuffer converted;
    const ImageReference& source = ImageInFormat(image, kTexFormatRGB24, converted);
    if (!source.IsValid())
        return false;
    return EncodeToJPG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality,
                       &bytes, &AppendToByteArraySink) &&
           !bytes.empty();
}

bool EncodeImageToPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The file is written only after the whole encode succeeded, so a failure here leaves an
    // existing file at path untouched.
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
