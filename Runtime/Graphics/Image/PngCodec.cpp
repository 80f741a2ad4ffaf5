// PNG through libpng. Library errors long-jump back to the jump buffer armed in the
// calling function; everything those functions own lives in members or plain locals set
// before the jump buffer, so both paths release it.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

// No local that is live across an armed jump buffer is changed after arming it, so a
// long jump cannot leave one stale; GCC's clobber warning cannot see that.
#pragma GCC diagnostic ignored "-Wclobbered"

namespace
{
// libpng prints warnings to stderr by default; this empty handler keeps them silent, and decoding
// goes on after them.
void IgnorePngWarning(png_structp, png_const_charp)
{
}

// Pulls bytes from the decoder's source; a source that runs dry is a read error.
void ReadPngBytes(png_structp png, png_bytep destination, size_t count)
{
    ImageDecoder* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    // png_error does not return: it long-jumps to the buffer armed in ReadHeader or Decode, so a
    // short read ends the whole decode there.
    if (decoder->ReadBytes(destination, count) != count)
        png_error(png, "Read Error");
}

// Carries the caller's sink and append function through libpng's single I/O pointer. It lives on
// EncodeToPNG's stack, so it must outlast the write struct.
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

// WritePngBytes holds nothing back, so there is nothing to flush. The function still has to exist:
// with a null flush callback libpng would flush the I/O pointer as a stdio FILE.
void FlushPngBytes(png_structp)
{
}
} // namespace

PngDecoder::~PngDecoder()
{
    Release();
}

// Frees whatever a finished or aborted decode left and nulls each pointer, so repeated calls are
// harmless. m_Rows owns only the pointer array; the rows themselves lie in the caller's
// destination or in m_Scratch.
void PngDecoder::Release()
{
    if (m_Rows != nullptr)
    {
        FreeLabelled(m_Rows, kMemTempAlloc);
        m_Rows = nullptr;
    }
    if (m_Scratch != nullptr)
    {
        FreeLabelled(m_Scratch, kMemTempAlloc);
        m_Scratch = nullptr;
    }
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// Opens a fresh reader and parses up to the image data. On success m_Png and m_Info stay alive for
// Decode to continue from; a refused size releases them, and Decode then returns at its null
// check.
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
    // Errors raised by png_read_info or ReadPngBytes land here. The structs are members, so a
    // later Release still finds them.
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
    m_Interlaced = interlace != PNG_INTERLACE_NONE;
    if (!AcceptSize(width, height))
        Release();
}

// Rows are read one at a time, so an image without interlacing scales with a few rows held.
// An interlaced one needs every row of the file at once: it is scaled only when the whole of
// it fits the library's working memory.
bool PngDecoder::ChooseScaledSize(uint32_t width, uint32_t height, int32_t& scaledWidth, int32_t& scaledHeight)
{
    // Widened to 64 bits before multiplying: 40000 x 30000 x 4 is 4.8 billion, more than 32 bits
    // hold.
    if (m_Interlaced && uint64_t(width) * height * 4 > WorkingMemoryLimit())
        return false;
    const uint32_t side = static_cast<uint32_t>(m_MaxSide);
    const uint32_t larger = width > height ? width : height;
    // Rounding up gives the smallest whole factor that brings the larger side within m_MaxSide,
    // which must be positive. For 5000 x 3000 with a limit of 2048, the factor is 7047 / 2048 = 3
    // and the result 1667 x 1000; the last column averages the two texels left over.
    m_Factor = (larger + side - 1) / side;
    scaledWidth = static_cast<int32_t>((width + m_Factor - 1) / m_Factor);
    scaledHeight = static_cast<int32_t>((height + m_Factor - 1) / m_Factor);
    return true;
}

// Shrinks by averaging blocks of m_Factor x m_Factor texels. It runs under the jump buffer Decode
// armed, so png_error here leaves both functions, and it needs the transforms already applied by
// png_read_update_info.
void PngDecoder::DecodeScaled(uint8_t* destination, int32_t rowBytes, bool flipVertically, int passes)
{
    const size_t fileRowBytes = png_get_rowbytes(m_Png, m_Info);
    const size_t storedWidth = static_cast<size_t>(m_StoredWidth);
    // The summing loop steps four bytes a texel, so any other row size would put it out of step
    // with the columns.
    if (fileRowBytes != storedWidth * 4)
        png_error(m_Png, "Row does not fit");
    // The file's rows (one, or all of an interlaced file's, whose size ChooseScaledSize
    // bounded), then the sums of one decoded row: without interlacing the scaling holds a few
    // rows besides the decoded image, whatever the file's height.
    const uint32_t storedHeight = static_cast<uint32_t>(m_StoredHeight);
    const size_t fileRowsBytes = fileRowBytes * (m_Interlaced ? storedHeight : 1u);
    const size_t sumsBytes = static_cast<size_t>(m_Width) * 4 * sizeof(uint32_t);
    m_Scratch = static_cast<uint8_t*>(AllocateLabelled(fileRowsBytes + sumsBytes, 16, kMemTempAlloc,
                                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Scratch == nullptr)
        png_error(m_Png, "Out of memory");
    // The sums stay aligned for uint32_t because the block is 16-byte aligned and the rows before
    // them are a multiple of four bytes.
    uint32_t* sums = reinterpret_cast<uint32_t*>(m_Scratch + fileRowsBytes);
    if (m_Interlaced)
    {
        m_Rows = static_cast<uint8_t**>(AllocateLabelled(sizeof(uint8_t*) * storedHeight, 16, kMemTempAlloc,
                                                         kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (m_Rows == nullptr)
            png_error(m_Png, "Out of memory");
        for (uint32_t i = 0; i < storedHeight; ++i)
            m_Rows[i] = m_Scratch + i * fileRowBytes;
        // Each pass fills in more texels of the same rows, so no row can be averaged until all
        // passes are done.
        for (int pass = 0; pass < passes; ++pass)
            png_read_rows(m_Png, m_Rows, nullptr, storedHeight);
    }
    const uint32_t factor = m_Factor;
    for (int32_t y = 0; y < m_Height; ++y)
    {
        std::memset(sums, 0, sumsBytes);
        const uint32_t firstRow = static_cast<uint32_t>(y) * factor;
        // The last output row may cover fewer file rows: with 10 rows and a factor of 4, y = 2
        // starts at row 8 and takes 2.
        const uint32_t rows = std::min(factor, storedHeight - firstRow);
        for (uint32_t r = 0; r < rows; ++r)
        {
            uint8_t* fileRow = m_Interlaced ? m_Rows[firstRow + r] : m_Scratch;
            // libpng hands out rows strictly in file order. The two loops visit each stored row
            // once, top to bottom, so one row buffer is enough.
            if (!m_Interlaced)
                png_read_row(m_Png, fileRow, nullptr);
            const uint8_t* texel = fileRow;
            size_t x = 0;
            for (int32_t column = 0; column < m_Width; ++column)
            {
                uint32_t* sum = sums + static_cast<size_t>(column) * 4;
                // x and texel run on from one column to the next; only the end is worked out per
                // column, cut at the stored width for a narrower last block.
                for (const size_t end = std::min(x + factor, storedWidth); x < end; ++x, texel += 4)
                {
                    sum[0] += texel[0];
                    sum[1] += texel[1];
                    sum[2] += texel[2];
                    sum[3] += texel[3];
                }
            }
        }
        const size_t row = flipVertically ? static_cast<size_t>(m_Height - 1 - y) : static_cast<size_t>(y);
        uint8_t* out = destination + row * static_cast<size_t>(rowBytes);
        for (int32_t column = 0; column < m_Width; ++column)
        {
            const size_t first = static_cast<size_t>(column) * factor;
            // Must equal the number of texels summed above, partial edge blocks included: 2
            // leftover columns over 4 rows give 8, not 16.
            const uint32_t count = rows * static_cast<uint32_t>(std::min<size_t>(factor, storedWidth - first));
            const uint32_t* sum = sums + static_cast<size_t>(column) * 4;
            // Adding half the count rounds to nearest: a sum of 1018 over 4 texels gives 1020 / 4
            // = 255, where plain division gives 254. The result cannot pass 255.
            for (int c = 0; c < 4; ++c)
                out[column * 4 + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
}

// Continues the reader left by ReadHeader and consumes it. All transforms are registered first,
// then png_read_update_info applies them, then rows go straight into the destination or through
// DecodeScaled.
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
    // Armed again because the buffer set in ReadHeader refers to a call that has returned, and
    // jumping into it would be undefined.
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
        // A file without alpha gets its opaque byte in front of the colour; png_set_swap_alpha
        // moves a file's own alpha from last to first.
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
    // Lets chunks with a bad checksum be used silently instead of ending the decode. It affects
    // only chunks still to be read; those before the image data were handled in ReadHeader.
    if (!m_StrictCRC)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(m_Png);
    // Packing alone only spreads small samples over bytes, so a 1-bit white would stay 1;
    // expansion scales it to 255.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand(m_Png);
    // Turns the transparency chunk into a real alpha channel, which takes the place of the opaque
    // filler.
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS) != 0)
        png_set_expand(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    // Only files that state a gamma are corrected. A file gamma of 0.5 times 2.0 is 1, which
    // leaves the samples as they are.
    if (png_get_gAMA(m_Png, m_Info, &fileGamma) != 0)
        png_set_gamma(m_Png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(m_Png);
    // Has to follow every transform call, since png_get_rowbytes reports the converted row size
    // only after it.
    png_read_update_info(m_Png, m_Info);
    if (IsScaled())
    {
        DecodeScaled(destination, rowBytes, flipVertically, passes);
        // Reads on to the end of the file, where an error still fails the decode. The buffers are
        // freed only afterwards; after a jump Release frees them.
        png_read_end(m_Png, nullptr);
        FreeLabelled(m_Scratch, kMemTempAlloc);
        m_Scratch = nullptr;
        if (m_Rows != nullptr)
            FreeLabelled(m_Rows, kMemTempAlloc);
        m_Rows = nullptr;
        return;
    }
    // Every transform ends at four bytes a texel; anything wider would not fit the rows.
    if (png_get_rowbytes(m_Png, m_Info) > static_cast<size_t>(rowBytes))
        png_error(m_Png, "Row does not fit");
    m_Rows = static_cast<uint8_t**>(AllocateLabelled(sizeof(uint8_t*) * height, 16, kMemTempAlloc,
                                                     kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Rows == nullptr)
        png_error(m_Png, "Out of memory");
    for (png_uint_32 i = 0; i < height; ++i)
    {
        // The flip costs no copy, as libpng writes each row through its pointer: with four rows,
        // file row 0 goes to destination row 3.
        const size_t row = flipVertically ? height - 1 - i : i;
        m_Rows[i] = destination + row * static_cast<size_t>(rowBytes);
    }
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, m_Rows, nullptr, height);
    png_read_end(m_Png, nullptr);
    FreeLabelled(m_Rows, kMemTempAlloc);
    m_Rows = nullptr;
}

// Feeds rows from the last in memory to the first, so the last becomes the top of the PNG. Formats
// other than RGB24 are written as four channels in RGBA order. After a false return the sink may
// already hold part of a file.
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
    // Level 1 is zlib's fastest setting and trades file size for speed.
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
