// JPEG through libjpeg-turbo. The library's fatal-error exit would end the process; it is
// replaced by one that prints the message and long-jumps back to the calling function.
// CMYK and YCCK files (which the library only gives as CMYK) are turned into RGB here.
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"

// No local that is live across an armed jump buffer is changed after arming it, so a
// long jump cannot leave one stale; GCC's clobber warning cannot see that.
#pragma GCC diagnostic ignored "-Wclobbered"

struct JpegErrorTrap
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

namespace
{
constexpr size_t kJpegInputBufferSize = 65536;
constexpr size_t kJpegOutputBufferSize = 65535;

void TrapJpegError(j_common_ptr info)
{
    info->err->output_message(info);
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

void InitJpegErrorTrap(JpegErrorTrap& trap, jpeg_error_mgr*& err)
{
    err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = &TrapJpegError;
}

// The source manager with the decoder's byte source and its buffer (room for the end
// marker that stands in for missing data).
struct JpegByteSource
{
    jpeg_source_mgr manager;
    ImageDecoder* decoder;
    JOCTET buffer[kJpegInputBufferSize + 2];
};

void InitJpegSource(j_decompress_ptr)
{
}

void TermJpegSource(j_decompress_ptr)
{
}

// Refills the buffer. Data that ends early reads as if it ended with an end-of-image
// marker, so a truncated file decodes as far as it goes.
boolean FillJpegInput(j_decompress_ptr info)
{
    JpegByteSource* source = reinterpret_cast<JpegByteSource*>(info->src);
    size_t count = source->decoder->ReadBytes(source->buffer, kJpegInputBufferSize);
    if (count < kJpegInputBufferSize)
    {
        source->buffer[count++] = 0xFF;
        source->buffer[count++] = JPEG_EOI;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

// Every refill delivers at least the two marker bytes, so the loop always advances.
void SkipJpegInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* manager = info->src;
    while (static_cast<size_t>(count) > manager->bytes_in_buffer)
    {
        count -= static_cast<long>(manager->bytes_in_buffer);
        FillJpegInput(info);
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= static_cast<size_t>(count);
}

struct JpegByteDestination
{
    jpeg_destination_mgr manager;
    void* sink;
    ImageAppendFunction append;
    JOCTET* buffer;
    size_t pending;
};

void InitJpegDestination(j_compress_ptr info)
{
    JpegByteDestination* destination = reinterpret_cast<JpegByteDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegOutputBufferSize;
}

boolean EmptyJpegOutput(j_compress_ptr info)
{
    JpegByteDestination* destination = reinterpret_cast<JpegByteDestination*>(info->dest);
    destination->append(destination->sink, destination->buffer, kJpegOutputBufferSize);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kJpegOutputBufferSize;
    return TRUE;
}

void TermJpegDestination(j_compress_ptr info)
{
    JpegByteDestination* destination = reinterpret_cast<JpegByteDestination*>(info->dest);
    destination->pending = kJpegOutputBufferSize - destination->manager.free_in_buffer;
}

// libjpeg-turbo gives CMYK (and YCCK turned into CMYK) only as CMYK: the pixels are turned
// into the target's colour here. Files with Adobe's marker (print software, scanners) store
// the inks inverted, 255 meaning none; others store them plainly.
uint8_t InkTimesInk(uint32_t a, uint32_t b)
{
    return static_cast<uint8_t>((a * b + 127) / 255);
}

void ConvertCmykRow(const JSAMPLE* cmyk, uint8_t* row, JDIMENSION width, TextureFormat format, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4)
    {
        // With the inks inverted each channel is already what is left of white.
        const uint32_t c = inverted ? cmyk[0] : 255u - cmyk[0];
        const uint32_t m = inverted ? cmyk[1] : 255u - cmyk[1];
        const uint32_t y = inverted ? cmyk[2] : 255u - cmyk[2];
        const uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
        const uint8_t r = InkTimesInk(c, k);
        const uint8_t g = InkTimesInk(m, k);
        const uint8_t b = InkTimesInk(y, k);
        switch (format)
        {
        case kTexFormatRGB24:
            *row++ = r, *row++ = g, *row++ = b;
            break;
        case kTexFormatRGBA32:
            *row++ = r, *row++ = g, *row++ = b, *row++ = 255;
            break;
        case kTexFormatARGB32:
            *row++ = 255, *row++ = r, *row++ = g, *row++ = b;
            break;
        case kTexFormatBGR24:
            *row++ = b, *row++ = g, *row++ = r;
            break;
        default: // BGRA32
            *row++ = b, *row++ = g, *row++ = r, *row++ = 255;
            break;
        }
    }
}
} // namespace

JpegDecoder::~JpegDecoder()
{
    Release();
}

void JpegDecoder::Release()
{
    if (m_Jpeg != nullptr)
    {
        jpeg_destroy_decompress(m_Jpeg);
        FreeLabelled(m_Jpeg, kMemDefault);
        m_Jpeg = nullptr;
    }
    if (m_ErrorTrap != nullptr)
    {
        FreeLabelled(m_ErrorTrap, kMemDefault);
        m_ErrorTrap = nullptr;
    }
}

void JpegDecoder::ReadHeader()
{
    Release();
    m_Jpeg = static_cast<jpeg_decompress_struct*>(TALVO_MALLOC(kMemDefault, sizeof(jpeg_decompress_struct)));
    m_ErrorTrap = static_cast<JpegErrorTrap*>(TALVO_MALLOC(kMemDefault, sizeof(JpegErrorTrap)));
    std::memset(static_cast<void*>(m_Jpeg), 0, sizeof(jpeg_decompress_struct));
    std::memset(static_cast<void*>(m_ErrorTrap), 0, sizeof(JpegErrorTrap));
    InitJpegErrorTrap(*m_ErrorTrap, m_Jpeg->err);
    if (setjmp(m_ErrorTrap->jump) != 0)
    {
        Fail();
        return;
    }
    jpeg_create_decompress(m_Jpeg);
    // A progressive file keeps every block of the image while it decodes: beyond the limit
    // the library stops with an error rather than allocate by what the header claims.
    m_Jpeg->mem->max_memory_to_use = static_cast<long>(WorkingMemoryLimit());
    JpegByteSource* source = static_cast<JpegByteSource*>(
        (*m_Jpeg->mem->alloc_small)(reinterpret_cast<j_common_ptr>(m_Jpeg), JPOOL_PERMANENT, sizeof(JpegByteSource)));
    source->manager.init_source = &InitJpegSource;
    source->manager.fill_input_buffer = &FillJpegInput;
    source->manager.skip_input_data = &SkipJpegInput;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &TermJpegSource;
    source->decoder = this;
    m_Jpeg->src = &source->manager;
    FillJpegInput(m_Jpeg);
    if (jpeg_read_header(m_Jpeg, TRUE) != JPEG_HEADER_OK || m_Jpeg->image_height == 0 ||
        !AcceptSize(m_Jpeg->image_width, m_Jpeg->image_height))
    {
        Fail();
    }
}

// The library decodes at M/8 of the stored size (1 <= M <= 7, its sides rounded up): the
// largest that fits.
bool JpegDecoder::ChooseScaledSize(uint32_t width, uint32_t height, int32_t& scaledWidth, int32_t& scaledHeight)
{
    for (unsigned int eighths = 7; eighths >= 1; --eighths)
    {
        m_Jpeg->scale_num = eighths;
        m_Jpeg->scale_denom = 8;
        jpeg_calc_output_dimensions(m_Jpeg);
        if (m_Jpeg->output_width <= static_cast<JDIMENSION>(m_MaxSide) &&
            m_Jpeg->output_height <= static_cast<JDIMENSION>(m_MaxSide))
        {
            scaledWidth = static_cast<int32_t>(m_Jpeg->output_width);
            scaledHeight = static_cast<int32_t>(m_Jpeg->output_height);
            return true;
        }
    }
    (void)width;
    (void)height;
    m_Jpeg->scale_num = 1;
    m_Jpeg->scale_denom = 1;
    return false;
}

void JpegDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Jpeg == nullptr)
        return;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int32_t bytesPerPixel = 0;
    switch (format)
    {
    case kTexFormatRGB24:
        space = JCS_RGB, bytesPerPixel = 3;
        break;
    case kTexFormatRGBA32:
        space = JCS_EXT_RGBA, bytesPerPixel = 4;
        break;
    case kTexFormatARGB32:
        space = JCS_EXT_ARGB, bytesPerPixel = 4;
        break;
    case kTexFormatBGR24:
        space = JCS_EXT_BGR, bytesPerPixel = 3;
        break;
    case kTexFormatBGRA32:
        space = JCS_EXT_BGRA, bytesPerPixel = 4;
        break;
    default:
        break;
    }
    if (bytesPerPixel == 0 || destination == nullptr || rowBytes < static_cast<int64_t>(m_Width) * bytesPerPixel)
    {
        Fail();
        return;
    }
    if (setjmp(m_ErrorTrap->jump) != 0)
    {
        Fail();
        return;
    }
    // Print files in CMYK or YCCK come out as CMYK and are turned into the target's colours
    // row by row; the library converts every other colour space itself.
    const bool cmyk = m_Jpeg->jpeg_color_space == JCS_CMYK || m_Jpeg->jpeg_color_space == JCS_YCCK;
    const bool invertedInks = cmyk && m_Jpeg->saw_Adobe_marker;
    m_Jpeg->out_color_space = cmyk ? JCS_CMYK : space;
    jpeg_start_decompress(m_Jpeg);
    // The output is the size the header chose (scaled or not); rows are written only inside it.
    if (m_Jpeg->output_width != static_cast<JDIMENSION>(m_Width) ||
        m_Jpeg->output_height != static_cast<JDIMENSION>(m_Height) ||
        m_Jpeg->output_components != (cmyk ? 4 : bytesPerPixel))
        ERREXIT1(m_Jpeg, JERR_IMAGE_TOO_BIG, static_cast<unsigned int>(kMaxDecodedImageSide));
    // From the library's image pool: released with the decompression object, also when an
    // error jumps out.
    JSAMPARRAY cmykRow = cmyk ? (*m_Jpeg->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(m_Jpeg), JPOOL_IMAGE,
                                                             m_Jpeg->output_width * 4, 1)
                              : nullptr;
    while (m_Jpeg->output_scanline < m_Jpeg->output_height)
    {
        const size_t row = flipVertically ? m_Jpeg->output_height - 1 - m_Jpeg->output_scanline : m_Jpeg->output_scanline;
        JSAMPROW rowPointer = destination + row * static_cast<size_t>(rowBytes);
        if (jpeg_read_scanlines(m_Jpeg, cmyk ? cmykRow : &rowPointer, 1) != 1)
            ERREXIT(m_Jpeg, JERR_INPUT_EOF);
        if (cmyk)
            ConvertCmykRow(cmykRow[0], rowPointer, m_Jpeg->output_width, format, invertedInks);
    }
    jpeg_finish_decompress(m_Jpeg);
    Release();
}

bool EncodeToJPG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
                 void* sink, ImageAppendFunction append)
{
    if (pixels == nullptr || append == nullptr || width <= 0 || height <= 0 ||
        rowBytes < static_cast<int64_t>(width) * 3)
        return false;
    jpeg_compress_struct info;
    JpegErrorTrap trap;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    InitJpegErrorTrap(trap, info.err);
    JpegByteDestination destination = {};
    destination.sink = sink;
    destination.append = append;
    destination.buffer = static_cast<JOCTET*>(TALVO_MALLOC(kMemTempAlloc, kJpegOutputBufferSize));
    if (setjmp(trap.jump) != 0)
    {
        jpeg_destroy_compress(&info);
        FreeLabelled(destination.buffer, kMemTempAlloc);
        return false;
    }
    jpeg_create_compress(&info);
    destination.manager.init_destination = &InitJpegDestination;
    destination.manager.empty_output_buffer = &EmptyJpegOutput;
    destination.manager.term_destination = &TermJpegDestination;
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, FALSE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    if (destination.pending > 0)
        append(sink, destination.buffer, destination.pending);
    jpeg_destroy_compress(&info);
    FreeLabelled(destination.buffer, kMemTempAlloc);
    return true;
}
