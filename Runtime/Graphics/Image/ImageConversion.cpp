/*
 * Converts rows of pixels between texture formats, and whole regions row by row. The converter's
 * constructor picks one path for the format pair: a copy, a table function for two integer
 * formats, a channel move between float formats, or a route through ARGB32 when just one side is
 * float. Convert then runs that path without looking at the pair again. The two-step routes share
 * one temporary row owned by the converter, so two threads must not call Convert on the same
 * converter.
 */
#include "Runtime/Graphics/Image/ImageConversion.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/HalfFloat.h"
#include "Runtime/Graphics/Image/ImageFormatTraits.h"

#include <array>
#include <cstring>

namespace
{
    using namespace ImageFormatTraits;

    typedef void (*RowFunction)(const uint8_t*, uint8_t*, int32_t);

    // S::Read returns a pixel value in the form D::Write takes, so a format needs one reader and
    // one writer, not one per partner.
    template <class S, class D>
    void ConvertIntegerRow(const uint8_t* src, uint8_t* dst, int32_t width)
    {
        for (int32_t i = 0; i < width; ++i)
            D::Write(dst + i * D::kBytes, S::Read(src + i * S::kBytes));
    }

    // Every integer pair is converted directly; composing through ARGB32 per
    // pixel gives the same result as a temporary ARGB32 row would.
    template <class S>
    constexpr std::array<RowFunction, kIntegerFormatCount> IntegerRowsFrom()
    {
        // The position in this list is the destination's IntegerFormatIndex. The entries have the
        // same type, so a swapped pair would compile and convert to the wrong format.
        return {&ConvertIntegerRow<S, Alpha8>, &ConvertIntegerRow<S, ARGB16>, &ConvertIntegerRow<S, RGB24>,
                &ConvertIntegerRow<S, RGBA32>, &ConvertIntegerRow<S, ARGB32>, &ConvertIntegerRow<S, RGB16>,
                &ConvertIntegerRow<S, BGR24>, &ConvertIntegerRow<S, RGBA16>, &ConvertIntegerRow<S, BGRA32>,
                &ConvertIntegerRow<S, ABGR32>};
    }

    // Indexed [source][destination]; the rows must follow the same order as the columns in
    // IntegerRowsFrom.
    constexpr std::array<std::array<RowFunction, kIntegerFormatCount>, kIntegerFormatCount> kIntegerRows = {
        IntegerRowsFrom<Alpha8>(), IntegerRowsFrom<ARGB16>(), IntegerRowsFrom<RGB24>(), IntegerRowsFrom<RGBA32>(),
        IntegerRowsFrom<ARGB32>(), IntegerRowsFrom<RGB16>(), IntegerRowsFrom<BGR24>(), IntegerRowsFrom<RGBA16>(),
        IntegerRowsFrom<BGRA32>(), IntegerRowsFrom<ABGR32>()};

    // Component index of red, green, blue and alpha inside a float or half pixel; -1 when absent.
    struct FloatLayout
    {
        int32_t index[4];
        // Components per pixel, including any that no channel uses; times the component size it
        // gives the pixel stride.
        int32_t components;
        bool half;
    };

    // For float and half formats the descriptor's shift is taken as a component index, not a bit
    // count; the load and store helpers multiply it by the component size.
    FloatLayout GetFloatLayout(TextureFormat f)
    {
        const TextureFormatDescriptor& d = GetTextureFormatDescriptor(f);
        FloatLayout l;
        const TextureFormatChannel* ch[4] = {&d.red, &d.green, &d.blue, &d.alpha};
        for (int i = 0; i < 4; ++i)
            l.index[i] = ch[i]->bits ? ch[i]->shift : -1;
        l.half = d.kind == kTexFormatKindHalf;
        // An 8-byte half pixel gives 8 / 2 = 4 components, a 4-byte float pixel 4 / 4 = 1.
        l.components = d.bytesPerPixel / (l.half ? 2 : 4);
        return l;
    }

    // memcpy avoids alignment and aliasing trouble, since a row is only a byte pointer.
    inline float LoadComponent(const uint8_t* pixel, int32_t index, bool half)
    {
        if (half)
        {
            uint16_t h;
            std::memcpy(&h, pixel + index * 2, 2);
            return DecodeHalfFloat(h);
        }
        float f;
        std::memcpy(&f, pixel + index * 4, 4);
        return f;
    }

    inline void StoreComponent(uint8_t* pixel, int32_t index, bool half, float value)
    {
        if (half)
        {
            const uint16_t h = FloatToHalfRounding(value);
            std::memcpy(pixel + index * 2, &h, 2);
        }
        else
        {
            std::memcpy(pixel + index * 4, &value, 4);
        }
    }

    // Channel by name; half to half copies the bits, missing channels become 1.0.
    void ConvertFloatRow(const uint8_t* src, const FloatLayout& s, uint8_t* dst, const FloatLayout& d, int32_t width)
    {
        const int32_t sBytes = s.components * (s.half ? 2 : 4);
        const int32_t dBytes = d.components * (d.half ? 2 : 4);
        for (int32_t i = 0; i < width; ++i)
        {
            const uint8_t* sp = src + i * sBytes;
            uint8_t* dp = dst + i * dBytes;
            for (int c = 0; c < 4; ++c)
            {
                const int32_t di = d.index[c];
                // The destination has no such channel, so the source value is dropped.
                if (di < 0)
                    continue;
                const int32_t si = s.index[c];
                // Copying the bits skips a decode and a second rounding, so half values arrive
                // unchanged.
                if (si >= 0 && s.half && d.half)
                    std::memcpy(dp + di * 2, sp + si * 2, 2);
                else
                    StoreComponent(dp, di, d.half, si >= 0 ? LoadComponent(sp, si, s.half) : 1.0f);
            }
        }
    }

    // Clamped to [0, 1] (NaN gives 0), then trunc(v * 255 + 0.5); written so that
    // the compiler can use min/max instead of branches.
    inline uint8_t FloatToByte(float v)
    {
        // A comparison with NaN is false, so NaN becomes 0 here. The lower clamp has to come
        // first: with the two swapped, NaN would turn into 1 and end as 255. For an ordinary
        // value, 0.5 gives 127.5 + 0.5 = 128.
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        return static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f + 0.5f));
    }

    // kHalf is a template parameter so that the component size is settled at compile time rather
    // than tested for each component; it must agree with s.half.
    template <bool kHalf>
    void FloatRowToARGB32T(const uint8_t* src, const FloatLayout& s, uint8_t* dst, int32_t width)
    {
        const int32_t sBytes = s.components * (kHalf ? 2 : 4);
        // ARGB32 byte order: a, r, g, b. Layout order: r, g, b, a.
        static constexpr int kByteOf[4] = {1, 2, 3, 0};
        for (int32_t i = 0; i < width; ++i)
        {
            const uint8_t* sp = src + i * sBytes;
            uint8_t* dp = dst + i * 4;
            // A missing channel becomes 255, the byte form of the 1.0 that ConvertFloatRow uses.
            for (int c = 0; c < 4; ++c)
                dp[kByteOf[c]] = s.index[c] >= 0 ? FloatToByte(LoadComponent(sp, s.index[c], kHalf)) : 255;
        }
    }

    // RGBAFloat, the common case, with fixed channel places so the loop vectorizes.
    void RGBAFloatRowToARGB32(const uint8_t* src, uint8_t* dst, int32_t width)
    {
        for (int32_t i = 0; i < width; ++i)
        {
            float px[4];
            std::memcpy(px, src + i * 16, 16);
            dst[i * 4 + 0] = FloatToByte(px[3]);
            dst[i * 4 + 1] = FloatToByte(px[0]);
            dst[i * 4 + 2] = FloatToByte(px[1]);
            dst[i * 4 + 3] = FloatToByte(px[2]);
        }
    }

    void FloatRowToARGB32(const uint8_t* src, const FloatLayout& s, uint8_t* dst, int32_t width)
    {
        // The fixed loop assumes 16-byte pixels holding r, g, b, a in that order; any other layout
        // has to go through the index table.
        if (!s.half && s.components == 4 && s.index[0] == 0 && s.index[1] == 1 && s.index[2] == 2 && s.index[3] == 3)
            RGBAFloatRowToARGB32(src, dst, width);
        else if (s.half)
            FloatRowToARGB32T<true>(src, s, dst, width);
        else
            FloatRowToARGB32T<false>(src, s, dst, width);
    }

    // The way back from FloatRowToARGB32. ARGB32 has all four channels, so no default value is
    // needed; channels the destination lacks are skipped. A byte of 51 becomes about 0.2.
    void ARGB32RowToFloat(const uint8_t* src, uint8_t* dst, const FloatLayout& d, int32_t width)
    {
        const int32_t dBytes = d.components * (d.half ? 2 : 4);
        const float kInv255 = 1.0f / 255.0f;
        for (int32_t i = 0; i < width; ++i)
        {
            const uint8_t* sp = src + i * 4;
            uint8_t* dp = dst + i * dBytes;
            static constexpr int kByteOf[4] = {1, 2, 3, 0};
            for (int c = 0; c < 4; ++c)
                if (d.index[c] >= 0)
                    StoreComponent(dp, d.index[c], d.half, sp[kByteOf[c]] * kInv255);
        }
    }
}

// Equal formats are tested first, so they are copied whatever their kind. On the float paths a
// null m_Integer means that ARGB32 is itself the integer end, and Convert then needs no temporary
// row.
ImageRowConverter::ImageRowConverter(TextureFormat source, TextureFormat destination, int32_t maxWidth)
    : m_Source(source), m_Destination(destination)
{
    m_BytesPerPixel = GetBytesFromTextureFormat(source);
    if (source == destination)
    {
        // A format without a pixel size cannot be copied by width, so the converter stays invalid.
        m_Kind = m_BytesPerPixel > 0 ? kCopy : kNone;
        return;
    }
    const int32_t si = IntegerFormatIndex(source);
    const int32_t di = IntegerFormatIndex(destination);
    const bool sf = IsHalfOrFloatTextureFormat(source);
    const bool df = IsHalfOrFloatTextureFormat(destination);
    if (si >= 0 && di >= 0)
    {
        m_Kind = kInteger;
        m_Integer = kIntegerRows[si][di];
        return;
    }
    if (sf && df)
    {
        m_Kind = kFloatToFloat;
        return;
    }
    const int32_t argb = IntegerFormatIndex(kTexFormatARGB32);
    if (sf && di >= 0)
    {
        m_Kind = kFloatToInt;
        if (destination != kTexFormatARGB32)
            m_Integer = kIntegerRows[argb][di];
    }
    else if (si >= 0 && df)
    {
        m_Kind = kIntToFloat;
        if (source != kTexFormatARGB32)
            m_Integer = kIntegerRows[si][argb];
    }
    else
    {
        return; // Packed16 or a format without pixels
    }
    if (m_Integer != nullptr && maxWidth > 0)
    {
        // Four bytes per ARGB32 pixel, with one pixel to spare; widening to size_t first keeps the
        // sum from overflowing. Convert does not check its width against maxWidth, so callers must
        // stay within it.
        m_Temp = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, (static_cast<size_t>(maxWidth) + 1) * 4, 16));
    }
    // Reached with no row when maxWidth is not positive or the allocation failed. Marking the
    // converter invalid keeps Convert from writing through null.
    if (m_Integer != nullptr && m_Temp == nullptr)
        m_Kind = kNone;
}

ImageRowConverter::~ImageRowConverter()
{
    if (m_Temp != nullptr)
        TALVO_FREE(kMemTempAlloc, m_Temp);
}

void ImageRowConverter::Convert(const uint8_t* source, uint8_t* destination, int32_t width) const
{
    switch (m_Kind)
    {
        case kNone:
            break;
        case kCopy:
            // memmove allows the two rows to overlap.
            std::memmove(destination, source, static_cast<size_t>(width) * m_BytesPerPixel);
            break;
        case kInteger:
            m_Integer(source, destination, width);
            break;
        case kFloatToFloat:
            ConvertFloatRow(source, GetFloatLayout(m_Source), destination, GetFloatLayout(m_Destination), width);
            break;
        case kFloatToInt:
            if (m_Integer == nullptr)
            {
                FloatRowToARGB32(source, GetFloatLayout(m_Source), destination, width);
            }
            else
            {
                // Both steps use the same width, and the second reads only what the first has just
                // written.
                FloatRowToARGB32(source, GetFloatLayout(m_Source), m_Temp, width);
                m_Integer(m_Temp, destination, width);
            }
            break;
        case kIntToFloat:
            if (m_Integer == nullptr)
            {
                ARGB32RowToFloat(source, destination, GetFloatLayout(m_Destination), width);
            }
            else
            {
                m_Integer(source, m_Temp, width);
                ARGB32RowToFloat(m_Temp, destination, GetFloatLayout(m_Destination), width);
            }
            break;
    }
}

void ConvertImageRegion(const uint8_t* source, int32_t sourceRowBytes, TextureFormat sourceFormat,
                        uint8_t* destination, int32_t destinationRowBytes, TextureFormat destinationFormat,
                        int32_t width, int32_t height)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    // One converter serves all rows, so the path is chosen and the temporary row allocated once;
    // width is also the longest row it will see.
    ImageRowConverter converter(sourceFormat, destinationFormat, width);
    if (!converter.IsValid())
        return;
    for (int32_t y = 0; y < height; ++y)
    {
        // The offset is computed in ptrdiff_t because it can pass 32 bits: row 40000 at 65536
        // bytes a row starts at 2621440000. The row sizes are separate from width, so rows may
        // carry padding.
        converter.Convert(source + static_cast<ptrdiff_t>(sourceRowBytes) * y,
                          destination + static_cast<ptrdiff_t>(destinationRowBytes) * y, width);
    }
}
