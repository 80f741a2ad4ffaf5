// PNG through libpng. Library errors long-jump back to the jump buffer armed in the
// calling function; everything those functions own lives in members or plain locals set
// before the jump buffer, so both paths release it.
#include <png.h>

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

// No local that is live across an armed jump buffer is changed after arming it, so a
// long jump cannot leave one stale; GCC's clobber warning cannot see that.
#pragma GCC diagnostic ignored "-Wclobbered"

namespace
{
void IgnorePngWarning(png_structp, png_const_charp)
{
}

// Pulls bytes from the decoder's source; a source that runs dry is a read error.
void ReadPngBytes(png_structp png, png_bytep destination, size_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->ReadBytes(destination, count) != count)
        png_error(png, "Read Error");
}

struct PngByteSink
{
    void* sink;
    ImageAppendFunction append;
};

void WritePngBytes(png_structp png, png_bytep data, size_t count)
{
    const PngByteSink* sink = static_cast<const PngByteSink*>(png_get_io_ptr(png));
    sink->append(sink->sink, data, count);
}

void FlushPngBytes(png_structp)
{
}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

void PngDecoder::Release()
{
    if (m_Rows != nullptr)
    {
        FreeLabelled(m_Rows, kMemTempAlloc);
        m_Rows = nullptr;
    }
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::ReadHeader()
{
    Release();
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnorePngWarning);
    if (m_Png != nullptr)
        m_Info = png_create_info_struct(m_Png);
    if (m_Png == nullptr || m_Info == nullptr)
    {
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(m_Png)) != 0)
    {
        Fail();
        return;
    }
    png_set_read_fn(m_Png, this, &ReadPngBytes);
    png_read_info(m_Png, m_Info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!AcceptSize(width, height))
        Release();
}

void PngDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Png == nullptr)
        return;
    const bool knownTarget = format == kTexFormatBGRA32 || format == kTexFormatARGB32 || format == kTexFormatRGBA32;
    if (!knownTarget || destination == nullptr || rowBytes < static_cast<int64_t>(m_Width) * 4)
    {
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(m_Png)) != 0)
    {
        Fail();
        return;
    }
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (format == kTexFormatBGRA32)
    {
        png_set_bgr(m_Png);
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (format == kTexFormatARGB32)
    {
        if (!hasAlpha)
            png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(m_Png);
    }
    else if (!hasAlpha)
    {
        png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    if (!m_StrictCRC)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(m_Png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS) != 0)
        png_set_expand(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma) != 0)
        png_set_gamma(m_Png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    // Every transform ends at four bytes a texel; anything wider would not fit the rows.
    if (png_get_rowbytes(m_Png, m_Info) > static_cast<size_t>(rowBytes))
        png_error(m_Png, "Row does not fit");
    m_Rows = static_cast<uint8_t**>(AllocateLabelled(sizeof(uint8_t*) * height, 16, kMemTempAlloc,
                                                     kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Rows == nullptr)
        png_error(m_Png, "Out of memory");
    for (png_uint_32 i = 0; i < height; ++i)
    {
        const size_t row = flipVertically ? height - 1 - i : i;
        m_Rows[i] = destination + row * static_cast<size_t>(rowBytes);
    }
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_Rows, nullptr, height);
    png_read_end(m_Png, nullptr);
    FreeLabelled(m_Rows, kMemTempAlloc);
    m_Rows = nullptr;
}

bool EncodeToPNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format,
                 void* sink, ImageAppendFunction append)
{
    const int32_t channels = format == kTexFormatRGB24 ? 3 : 4;
    if (pixels == nullptr || append == nullptr || width <= 0 || height <= 0 ||
        rowBytes < static_cast<int64_t>(width) * channels)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngByteSink byteSink = {sink, append};
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &byteSink, &WritePngBytes, &FlushPngBytes);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
