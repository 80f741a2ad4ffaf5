#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Graphics/Image/ImageConversion.h"
#include "Runtime/Graphics/Image/ImageResampleInternal.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    // Positions are 16.16 fixed point. They are kept in 64 bits so that images
    // wider than 65535 pixels do not wrap.
    struct Axis
    {
        uint64_t start;
        uint64_t step;
    };

    Axis PointAxis(int32_t s, int32_t d)
    {
        const uint64_t step = (static_cast<uint64_t>(s) << 16) / static_cast<uint64_t>(d);
        return Axis{step >> 1, step};
    }

    Axis BilinearAxis(int32_t s, int32_t d)
    {
        if (d < s)
        {
            const uint64_t step = (static_cast<uint64_t>(s) << 16) / static_cast<uint64_t>(d);
            return Axis{(step >> 1) - 0x8000, step};
        }
        const uint64_t span = (static_cast<uint64_t>(s) << 16) - 0x10000;
        return Axis{0, span / static_cast<uint64_t>(d > 1 ? d - 1 : 1)};
    }

    // ---- Point samplers: whole pixels of 1 to 4 bytes.

    template <int kBytes>
    void PointRow(const uint8_t* src, uint8_t* dst, int32_t dstWidth, Axis x)
    {
        uint64_t pos = x.start;
        for (int32_t j = 0; j < dstWidth; ++j, pos += x.step)
            std::memcpy(dst + j * kBytes, src + (pos >> 16) * kBytes, kBytes);
    }

    typedef void (*PointRowFunction)(const uint8_t*, uint8_t*, int32_t, Axis);

    PointRowFunction GetPointRow(int32_t bytes)
    {
        switch (bytes)
        {
            case 1: return &PointRow<1>;
            case 2: return &PointRow<2>;
            case 3: return &PointRow<3>;
            case 4: return &PointRow<4>;
            default: return nullptr;
        }
    }

    // ---- Bilinear samplers, two channels packed per 32-bit word.

    inline uint32_t LoadPixel(const uint8_t* p, int bytes)
    {
        uint32_t v = 0;
        std::memcpy(&v, p, bytes); // little-endian host
        return v;
    }

    inline void StorePixel(uint8_t* p, uint32_t v, int bytes)
    {
        std::memcpy(p, &v, bytes);
    }

    // 8-bit channels, weight w out of 256.
    inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t w)
    {
        const uint32_t iw = 256 - w;
        const uint32_t lo = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        const uint32_t hi = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        return lo | (hi << 8);
    }

    // 5-6-5: green moved to the upper half, weights out of 32.
    inline uint32_t Spread565(uint32_t v) { return (v | (v << 16)) & 0x07E0F81Fu; }
    inline uint32_t Pack565(uint32_t v) { v &= 0x07E0F81Fu; return (v | (v >> 16)) & 0xFFFFu; }
    inline uint32_t Lerp565(uint32_t a, uint32_t b, uint32_t w)
    {
        return ((a * (32 - w) + b * w) >> 5) & 0x07E0F81Fu;
    }

    // 4-4-4-4: nibbles spread one byte apart, weights out of 16.
    inline uint32_t Spread4444(uint32_t v) { return (v | (v << 12)) & 0x0F0F0F0Fu; }
    inline uint32_t Pack4444(uint32_t v) { return (v & 0x0F0Fu) | ((v >> 12) & 0xF0F0u); }
    inline uint32_t Lerp4444(uint32_t a, uint32_t b, uint32_t w)
    {
        return ((a * (16 - w) + b * w) >> 4) & 0x0F0F0F0Fu;
    }

    struct Rows
    {
        const uint8_t* upper;
        const uint8_t* lower;
        int32_t srcWidth;
        uint32_t yFraction; // 16 bits
    };

    void BilinearRow565(const Rows& rows, uint8_t* dst, int32_t dstWidth, Axis x)
    {
        const uint32_t wy = rows.yFraction >> 11;
        const uint64_t last = static_cast<uint64_t>(rows.srcWidth - 1);
        uint64_t pos = x.start;
        for (int32_t j = 0; j < dstWidth; ++j, pos += x.step)
        {
            const uint64_t x0 = std::min<uint64_t>(pos >> 16, last);
            const uint64_t x1 = std::min<uint64_t>(x0 + 1, last);
            const uint32_t wx = static_cast<uint32_t>(pos >> 11) & 31u;
            const uint32_t top = Lerp565(Spread565(LoadPixel(rows.upper + x0 * 2, 2)),
                                         Spread565(LoadPixel(rows.upper + x1 * 2, 2)), wx);
            const uint32_t bottom = Lerp565(Spread565(LoadPixel(rows.lower + x0 * 2, 2)),
                                            Spread565(LoadPixel(rows.lower + x1 * 2, 2)), wx);
            StorePixel(dst + j * 2, Pack565(Lerp565(top, bottom, wy)), 2);
        }
    }

    void BilinearRow4444(const Rows& rows, uint8_t* dst, int32_t dstWidth, Axis x)
    {
        const uint32_t wy = rows.yFraction >> 12;
        const uint64_t last = static_cast<uint64_t>(rows.srcWidth - 1);
        uint64_t pos = x.start;
        for (int32_t j = 0; j < dstWidth; ++j, pos += x.step)
        {
            const uint64_t x0 = std::min<uint64_t>(pos >> 16, last);
            const uint64_t x1 = std::min<uint64_t>(x0 + 1, last);
            const uint32_t wx = static_cast<uint32_t>(pos >> 12) & 15u;
            const uint32_t top = Lerp4444(Spread4444(LoadPixel(rows.upper + x0 * 2, 2)),
                                          Spread4444(LoadPixel(rows.upper + x1 * 2, 2)), wx);
            const uint32_t bottom = Lerp4444(Spread4444(LoadPixel(rows.lower + x0 * 2, 2)),
                                             Spread4444(LoadPixel(rows.lower + x1 * 2, 2)), wx);
            StorePixel(dst + j * 2, Pack4444(Lerp4444(top, bottom, wy)), 2);
        }
    }

    // The 8-bit bilinear sampler in separable form: source rows are blended
    // horizontally once and kept while the next destination row needs them, then
    // each destination row is one vertical blend over bytes. Per channel this is
    // (a * (256 - w) + b * w) >> 8, horizontally first, then vertically.
    struct Column
    {
        uint32_t x0;
        uint32_t x1;
        uint32_t weight;
    };

    template <int kBytes>
    void HorizontalRow8(const uint8_t* src, const Column* columns, int32_t dstWidth, uint8_t* out)
    {
        for (int32_t j = 0; j < dstWidth; ++j)
        {
            const Column& c = columns[j];
            StorePixel(out + j * kBytes,
                       Lerp8(LoadPixel(src + c.x0 * kBytes, kBytes), LoadPixel(src + c.x1 * kBytes, kBytes), c.weight),
                       kBytes);
        }
    }

    typedef void (*HorizontalRowFunction)(const uint8_t*, const Column*, int32_t, uint8_t*);

    HorizontalRowFunction GetHorizontalRow8(TextureFormat f)
    {
        switch (f)
        {
            case kTexFormatAlpha8: return &HorizontalRow8<1>;
            case kTexFormatRGB24: case kTexFormatBGR24: return &HorizontalRow8<3>;
            case kTexFormatARGB32: case kTexFormatRGBA32: case kTexFormatBGRA32: case kTexFormatABGR32:
                return &HorizontalRow8<4>;
            default: return nullptr;
        }
    }

    inline uint8_t Blend8(uint32_t upper, uint32_t lower, uint32_t w, uint32_t iw)
    {
        return static_cast<uint8_t>((upper * iw + lower * w) >> 8);
    }

#if defined(__SSE2__)
    // a * (256 - w) + b * w is at most 255 * 256 for bytes a and b, so it is exact in an
    // unsigned 16-bit lane: eight channels a multiply pair, with the same truncation.
    inline __m128i Lerp16(__m128i a, __m128i b, __m128i w, __m128i iw)
    {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
    }
#endif

    void VerticalBlend8(const uint8_t* upper, const uint8_t* lower, uint32_t weight, size_t count, uint8_t* out)
    {
        if (weight == 0)
        {
            std::memcpy(out, upper, count);
            return;
        }
        const uint32_t iw = 256 - weight;
        size_t k = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i w16 = _mm_set1_epi16(static_cast<short>(weight));
        const __m128i iw16 = _mm_set1_epi16(static_cast<short>(iw));
        for (; k + 16 <= count; k += 16)
        {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + k));
            const __m128i lo = Lerp16(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(l, zero), w16, iw16);
            const __m128i hi = Lerp16(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(l, zero), w16, iw16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; k < count; ++k)
            out[k] = Blend8(upper[k], lower[k], weight, iw);
    }

#if defined(__SSE2__)
    // The four-channel sampler's columns: besides the plain table, each column's weight and its
    // complement repeated over the pixel's four 16-bit lanes, so that the weights of two
    // neighbouring columns are one 16-byte load. `paired` is the number of leading columns
    // whose right neighbour is the next source pixel (all but those at the right edge, where
    // x1 == x0; they come last as the columns only move right): their two neighbours are one
    // 8-byte load.
    struct Columns4
    {
        const Column* columns;
        const uint16_t* weights;
        const uint16_t* inverse;
        int32_t count;
        int32_t paired;
    };

    // Columns j and j + 1 of a source row blended horizontally: two pixels in 16-bit lanes.
    inline __m128i HorizontalPair4(const uint8_t* row, const Columns4& c, int32_t j)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i n0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t{c.columns[j].x0} * 4));
        const __m128i n1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + size_t{c.columns[j + 1].x0} * 4));
        // (a0, a1, b0, b1): left neighbours in the low half, right neighbours in the high half.
        const __m128i both = _mm_unpacklo_epi32(n0, n1);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.weights + size_t(j) * 4));
        const __m128i iw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.inverse + size_t(j) * 4));
        return Lerp16(_mm_unpacklo_epi8(both, zero), _mm_unpackhi_epi8(both, zero), w, iw);
    }

    inline uint32_t HorizontalPixel4(const uint8_t* row, const Column& c)
    {
        return Lerp8(LoadPixel(row + size_t{c.x0} * 4, 4), LoadPixel(row + size_t{c.x1} * 4, 4), c.weight);
    }

    void HorizontalRow4(const uint8_t* src, const Columns4& c, uint8_t* out)
    {
        int32_t j = 0;
        for (; j + 4 <= c.paired; j += 4)
        {
            const __m128i packed = _mm_packus_epi16(HorizontalPair4(src, c, j), HorizontalPair4(src, c, j + 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(j) * 4), packed);
        }
        for (; j < c.count; ++j)
            StorePixel(out + size_t(j) * 4, HorizontalPixel4(src, c.columns[j]), 4);
    }

    // A destination row whose two source rows are both new: each is blended horizontally and
    // the results go straight into the vertical blend from registers. With kKeep the
    // horizontal rows are also stored, for the next destination row to reuse.
    template <bool kKeep>
    void BlendRows4(const uint8_t* upper, const uint8_t* lower, const Columns4& c, uint32_t wy, uint8_t* out,
                    uint8_t* keptUpper, uint8_t* keptLower)
    {
        const uint32_t iwy = 256 - wy;
        const __m128i w16 = _mm_set1_epi16(static_cast<short>(wy));
        const __m128i iw16 = _mm_set1_epi16(static_cast<short>(iwy));
        int32_t j = 0;
        for (; j + 4 <= c.paired; j += 4)
        {
            const __m128i u01 = HorizontalPair4(upper, c, j), u23 = HorizontalPair4(upper, c, j + 2);
            const __m128i l01 = HorizontalPair4(lower, c, j), l23 = HorizontalPair4(lower, c, j + 2);
            if (kKeep)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(keptUpper + size_t(j) * 4), _mm_packus_epi16(u01, u23));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(keptLower + size_t(j) * 4), _mm_packus_epi16(l01, l23));
            }
            const __m128i packed = _mm_packus_epi16(Lerp16(u01, l01, w16, iw16), Lerp16(u23, l23, w16, iw16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(j) * 4), packed);
        }
        for (; j < c.count; ++j)
        {
            const uint32_t top = HorizontalPixel4(upper, c.columns[j]);
            const uint32_t bottom = HorizontalPixel4(lower, c.columns[j]);
            if (kKeep)
            {
                StorePixel(keptUpper + size_t(j) * 4, top, 4);
                StorePixel(keptLower + size_t(j) * 4, bottom, 4);
            }
            for (int32_t k = 0; k < 4; ++k)
                out[size_t(j) * 4 + k] = Blend8((top >> (8 * k)) & 0xFFu, (bottom >> (8 * k)) & 0xFFu, wy, iwy);
        }
    }
#endif

    typedef void (*BilinearRowFunction)(const Rows&, uint8_t*, int32_t, Axis);

    // The packed layouts blend per pixel; the 8-bit layouts use the separable sampler.
    BilinearRowFunction GetBilinearRow(TextureFormat f)
    {
        switch (f)
        {
            case kTexFormatRGB16: return &BilinearRow565;
            case kTexFormatARGB16: case kTexFormatRGBA16: return &BilinearRow4444;
            default: return nullptr;
        }
    }

    TextureFormat ChooseWorkingFormat(TextureFormat src, TextureFormat dst, int32_t srcWidth, int32_t dstWidth,
                                      int32_t mode)
    {
        TextureFormat e = src;
        if (src != dst)
        {
            if (mode == kImageBlitPoint)
            {
                e = dstWidth < srcWidth ? src : dst;
            }
            else
            {
                static constexpr TextureFormat kOrder[] = {
                    kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatRGB24,
                    kTexFormatBGR24, kTexFormatRGB16, kTexFormatARGB16, kTexFormatRGBA16, kTexFormatAlpha8};
                e = kTexFormatARGB32;
                for (TextureFormat f : kOrder)
                {
                    if (f == src || f == dst)
                    {
                        e = f;
                        break;
                    }
                }
            }
        }
        const bool hasSampler = mode == kImageBlitPoint
                                    ? GetPointRow(GetBytesFromTextureFormat(e)) != nullptr
                                    : (GetBilinearRow(e) != nullptr || GetHorizontalRow8(e) != nullptr);
        return hasSampler ? e : kTexFormatARGB32;
    }

    void ResampleBilinear8(const ImageReference& src, const ImageReference& dst, TextureFormat e,
                           HorizontalRowFunction horizontal)
    {
        const int32_t sw = src.GetWidth(), sh = src.GetHeight();
        const int32_t dw = dst.GetWidth(), dh = dst.GetHeight();
        const size_t bpp = static_cast<size_t>(GetBytesFromTextureFormat(e));
        const bool convertSource = src.GetFormat() != e;
        const bool convertDestination = dst.GetFormat() != e;
        ImageRowConverter toWorking(src.GetFormat(), e, sw);
        ImageRowConverter fromWorking(e, dst.GetFormat(), dw);
        if ((convertSource && !toWorking.IsValid()) || (convertDestination && !fromWorking.IsValid()))
            return;
#if defined(__SSE2__)
        const bool fourChannels = bpp == 4;
#else
        const bool fourChannels = false;
#endif

        // One block: the column table, the four-channel weights (16-byte multiples), the two
        // cached horizontal rows, the destination row and two converted source rows.
        const size_t rowSize = (static_cast<size_t>(dw) + 1) * bpp;
        const size_t sourceSize = convertSource ? (static_cast<size_t>(sw) + 1) * bpp : 0;
        const size_t columnsSize = (static_cast<size_t>(dw) * sizeof(Column) + 15) & ~size_t{15};
        const size_t weightsSize = fourChannels ? (static_cast<size_t>(dw) * 4 * sizeof(uint16_t) + 15) & ~size_t{15} : 0;
        ScopedTempBuffer temp(columnsSize + weightsSize * 2 + rowSize * 3 + sourceSize * 2 + 16);
        uint8_t* block = temp.As<uint8_t>();
        Column* columns = reinterpret_cast<Column*>(block);
        uint16_t* weights = reinterpret_cast<uint16_t*>(block + columnsSize);
        uint16_t* inverse = reinterpret_cast<uint16_t*>(block + columnsSize + weightsSize);
        uint8_t* rows[2] = {block + columnsSize + weightsSize * 2, block + columnsSize + weightsSize * 2 + rowSize};
        uint8_t* blended = rows[1] + rowSize;
        uint8_t* converted[2] = {blended + rowSize, blended + rowSize + sourceSize};
        int32_t cachedRow[2] = {-1, -1};

        const Axis xAxis = BilinearAxis(sw, dw);
        const uint64_t lastX = static_cast<uint64_t>(sw - 1);
        uint64_t xPos = xAxis.start;
        for (int32_t j = 0; j < dw; ++j, xPos += xAxis.step)
        {
            const uint64_t x0 = std::min<uint64_t>(xPos >> 16, lastX);
            const uint32_t weight = static_cast<uint32_t>(xPos >> 8) & 0xFFu;
            columns[j] = Column{static_cast<uint32_t>(x0), static_cast<uint32_t>(std::min<uint64_t>(x0 + 1, lastX)),
                                weight};
            if (fourChannels)
            {
                for (size_t k = 0; k < 4; ++k)
                {
                    weights[size_t(j) * 4 + k] = static_cast<uint16_t>(weight);
                    inverse[size_t(j) * 4 + k] = static_cast<uint16_t>(256 - weight);
                }
            }
        }
#if defined(__SSE2__)
        Columns4 columns4{columns, weights, inverse, dw, dw};
        while (columns4.paired > 0 && columns[columns4.paired - 1].x1 != columns[columns4.paired - 1].x0 + 1)
            --columns4.paired;
#endif

        auto sourceRow = [&](int32_t y, int32_t slot) -> const uint8_t* {
            const uint8_t* source = src.GetRowPtr(y);
            if (!convertSource)
                return source;
            toWorking.Convert(source, converted[slot], sw);
            return converted[slot];
        };
        auto horizontalRow = [&](int32_t y, int32_t keep) -> const uint8_t* {
            for (int32_t i = 0; i < 2; ++i)
                if (cachedRow[i] == y)
                    return rows[i];
            const int32_t slot = cachedRow[0] == keep ? 1 : 0;
            const uint8_t* source = sourceRow(y, 0);
#if defined(__SSE2__)
            if (fourChannels)
                HorizontalRow4(source, columns4, rows[slot]);
            else
#endif
                horizontal(source, columns, dw, rows[slot]);
            cachedRow[slot] = y;
            return rows[slot];
        };

        const Axis yAxis = BilinearAxis(sh, dh);
        const uint64_t lastY = static_cast<uint64_t>(sh - 1);
        const size_t count = static_cast<size_t>(dw) * bpp;
        uint64_t yPos = yAxis.start;
        for (int32_t i = 0; i < dh; ++i, yPos += yAxis.step)
        {
            const int32_t y0 = static_cast<int32_t>(std::min<uint64_t>(yPos >> 16, lastY));
            const int32_t y1 = y0 + 1 < sh ? y0 + 1 : y0;
            const uint32_t wy = static_cast<uint32_t>(yPos & 0xFFFFu) >> 8;
            uint8_t* out = convertDestination ? blended : dst.GetRowPtr(i);
#if defined(__SSE2__)
            const bool bothNew = y0 != y1 && cachedRow[0] != y0 && cachedRow[1] != y0 && cachedRow[0] != y1 &&
                                 cachedRow[1] != y1;
            if (fourChannels && bothNew)
            {
                // Rows only move down: the next destination row needs one of these two when
                // its upper row is not below y1.
                const bool keep = i + 1 < dh && std::min<uint64_t>((yPos + yAxis.step) >> 16, lastY) <= uint64_t(y1);
                const uint8_t* upper = sourceRow(y0, 0);
                const uint8_t* lower = sourceRow(y1, 1);
                if (keep)
                {
                    BlendRows4<true>(upper, lower, columns4, wy, out, rows[0], rows[1]);
                    cachedRow[0] = y0;
                    cachedRow[1] = y1;
                }
                else
                {
                    BlendRows4<false>(upper, lower, columns4, wy, out, nullptr, nullptr);
                }
            }
            else
#endif
            {
                const uint8_t* upper = horizontalRow(y0, y1);
                const uint8_t* lower = horizontalRow(y1, y0);
                VerticalBlend8(upper, lower, wy, count, out);
            }
            if (convertDestination)
                fromWorking.Convert(blended, dst.GetRowPtr(i), dw);
        }
    }

    void ResampleInteger(const ImageReference& src, const ImageReference& dst, int32_t mode)
    {
        if (src.GetFormat() == kTexFormatPacked16 || dst.GetFormat() == kTexFormatPacked16)
            return;
        const int32_t sw = src.GetWidth(), sh = src.GetHeight();
        const int32_t dw = dst.GetWidth(), dh = dst.GetHeight();
        const TextureFormat e = ChooseWorkingFormat(src.GetFormat(), dst.GetFormat(), sw, dw, mode);
        const size_t bpp = static_cast<size_t>(GetBytesFromTextureFormat(e));
        if (mode == kImageBlitBilinear)
        {
            if (HorizontalRowFunction horizontal = GetHorizontalRow8(e))
            {
                ResampleBilinear8(src, dst, e, horizontal);
                return;
            }
        }
        const bool convertSource = src.GetFormat() != e;
        const bool convertDestination = dst.GetFormat() != e;

        ImageRowConverter toWorking(src.GetFormat(), e, sw);
        ImageRowConverter fromWorking(e, dst.GetFormat(), dw);
        if ((convertSource && !toWorking.IsValid()) || (convertDestination && !fromWorking.IsValid()))
            return;

        const size_t sourceSlot = (static_cast<size_t>(sw) + 1) * bpp;
        const size_t slots = convertSource ? (mode == kImageBlitPoint ? 1 : 2) : 0;
        const size_t destinationSlot = convertDestination ? (static_cast<size_t>(dw) + 1) * bpp : 0;
        ScopedTempBuffer temp(std::max<size_t>(1, sourceSlot * slots + destinationSlot));
        uint8_t* sourceBuffers[2] = {temp.As<uint8_t>(), temp.As<uint8_t>() + (slots > 1 ? sourceSlot : 0)};
        int32_t cachedRow[2] = {-1, -1};
        uint8_t* destinationBuffer = temp.As<uint8_t>() + sourceSlot * slots;

        // Returns source row y in format e; converted rows are reused while they are still needed.
        auto sourceRow = [&](int32_t y, int32_t keep) -> const uint8_t* {
            if (!convertSource)
                return src.GetRowPtr(y);
            for (int32_t i = 0; i < static_cast<int32_t>(slots); ++i)
                if (cachedRow[i] == y)
                    return sourceBuffers[i];
            int32_t slot = 0;
            if (slots > 1 && cachedRow[0] == keep)
                slot = 1;
            toWorking.Convert(src.GetRowPtr(y), sourceBuffers[slot], sw);
            cachedRow[slot] = y;
            return sourceBuffers[slot];
        };

        const Axis xAxis = mode == kImageBlitPoint ? PointAxis(sw, dw) : BilinearAxis(sw, dw);
        const Axis yAxis = mode == kImageBlitPoint ? PointAxis(sh, dh) : BilinearAxis(sh, dh);
        const PointRowFunction pointRow = GetPointRow(static_cast<int32_t>(bpp));
        const BilinearRowFunction bilinearRow = GetBilinearRow(e);
        uint64_t yPos = yAxis.start;
        for (int32_t i = 0; i < dh; ++i, yPos += yAxis.step)
        {
            const int32_t y0 = static_cast<int32_t>(std::min<uint64_t>(yPos >> 16, static_cast<uint64_t>(sh - 1)));
            uint8_t* out = convertDestination ? destinationBuffer : dst.GetRowPtr(i);
            if (mode == kImageBlitPoint)
            {
                pointRow(sourceRow(y0, -1), out, dw, xAxis);
            }
            else
            {
                const int32_t y1 = y0 + 1 < sh ? y0 + 1 : y0;
                Rows rows;
                rows.upper = sourceRow(y0, y1);
                rows.lower = sourceRow(y1, y0);
                rows.srcWidth = sw;
                rows.yFraction = static_cast<uint32_t>(yPos & 0xFFFFu);
                bilinearRow(rows, out, dw, xAxis);
            }
            if (convertDestination)
                fromWorking.Convert(destinationBuffer, dst.GetRowPtr(i), dw);
        }
    }

    // Both images in the same 16-byte float format (checked by the caller).
    void BilinearFloatRows(const ImageReference& src, const ImageReference& dst)
    {
        const int32_t sw = src.GetWidth(), sh = src.GetHeight();
        const Axis xAxis = BilinearAxis(sw, dst.GetWidth());
        const Axis yAxis = BilinearAxis(sh, dst.GetHeight());
        const uint64_t lastX = static_cast<uint64_t>(sw - 1);
        uint64_t yPos = yAxis.start;
        for (int32_t i = 0; i < dst.GetHeight(); ++i, yPos += yAxis.step)
        {
            const int32_t y0 = static_cast<int32_t>(std::min<uint64_t>(yPos >> 16, static_cast<uint64_t>(sh - 1)));
            const int32_t y1 = y0 + 1 < sh ? y0 + 1 : y0;
            const float fy = static_cast<float>(yPos & 0xFFFFu) * (1.0f / 65536.0f);
            const float* upper = reinterpret_cast<const float*>(src.GetRowPtr(y0));
            const float* lower = reinterpret_cast<const float*>(src.GetRowPtr(y1));
            float* out = reinterpret_cast<float*>(dst.GetRowPtr(i));
            uint64_t xPos = xAxis.start;
            for (int32_t j = 0; j < dst.GetWidth(); ++j, xPos += xAxis.step)
            {
                const uint64_t x0 = std::min<uint64_t>(xPos >> 16, lastX);
                const uint64_t x1 = std::min<uint64_t>(x0 + 1, lastX);
                const float fx = static_cast<float>(xPos & 0xFFFFu) * (1.0f / 65536.0f);
                for (int c = 0; c < 4; ++c)
                {
                    const float top = upper[x0 * 4 + c] * (1.0f - fx) + upper[x1 * 4 + c] * fx;
                    const float bottom = lower[x0 * 4 + c] * (1.0f - fx) + lower[x1 * 4 + c] * fx;
                    out[j * 4 + c] = top * (1.0f - fy) + bottom * fy;
                }
            }
        }
    }

    // Logs and refuses the pairs the float blitter does not handle.
    bool CanBlitFloatBilinear(TextureFormat src, TextureFormat dst)
    {
        if (src != dst)
        {
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
            return false;
        }
        if (GetBytesFromTextureFormat(src) != 16)
        {
            ErrorString("Bilinear floating-point blitter is only supported for RGBA float formats");
            return false;
        }
        return true;
    }

    void ResampleFloat(const ImageReference& src, const ImageReference& dst)
    {
        const bool sf = IsHalfOrFloatTextureFormat(src.GetFormat());
        const bool df = IsHalfOrFloatTextureFormat(dst.GetFormat());
        if (sf && df)
        {
            if (CanBlitFloatBilinear(src.GetFormat(), dst.GetFormat()))
                BilinearFloatRows(src, dst);
        }
        else if (sf)
        {
            if (!CanBlitFloatBilinear(src.GetFormat(), src.GetFormat()))
                return;
            ImageBuffer scaled(dst.GetWidth(), dst.GetHeight(), src.GetFormat());
            if (!scaled.IsValid())
                return;
            BilinearFloatRows(src, scaled);
            ImageReference(dst).BlitImage(scaled, kImageBlitCopy);
        }
        else
        {
            if (!CanBlitFloatBilinear(dst.GetFormat(), dst.GetFormat()))
                return;
            ImageBuffer converted(src.GetWidth(), src.GetHeight(), dst.GetFormat());
            if (!converted.IsValid())
                return;
            converted.BlitImage(src, kImageBlitCopy);
            BilinearFloatRows(converted, dst);
        }
    }
}

void ImageReference::BlitImage(const ImageReference& source, int32_t mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    if (mode < kImageBlitCopy || mode > kImageBlitFiltered)
        return;
    const bool sameSize = m_Width == source.m_Width && m_Height == source.m_Height;
    if (mode == kImageBlitCopy || (sameSize && mode != kImageBlitFiltered))
    {
        ConvertImageRegion(source.m_Image, source.m_RowBytes, source.m_Format, m_Image, m_RowBytes, m_Format,
                           std::min(m_Width, source.m_Width), std::min(m_Height, source.m_Height));
        return;
    }
    if (mode == kImageBlitFiltered)
    {
        ResizeImageFiltered(source, *this, false);
        return;
    }
    if (IsHalfOrFloatTextureFormat(m_Format) || IsHalfOrFloatTextureFormat(source.m_Format))
        ResampleFloat(source, *this);
    else
        ResampleInteger(source, *this, mode);
}

bool ResizeImageFiltered(const ImageReference& source, const ImageReference& destination, bool srgb)
{
    if (!source.IsValid() || !destination.IsValid())
        return false;
    const TextureFormat sf = source.GetFormat();
    const TextureFormat df = destination.GetFormat();
    static constexpr TextureFormat kOrder[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                               kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                               kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    TextureFormat c = kTexFormatNone;
    for (TextureFormat f : kOrder)
    {
        if (f == sf || f == df)
        {
            c = f;
            break;
        }
    }
    if (c == kTexFormatNone)
    {
        if (sf == kTexFormatARGB16 || df == kTexFormatARGB16)
            c = kTexFormatARGB32;
        else if (sf == kTexFormatRGBA16 || df == kTexFormatRGBA16)
            c = kTexFormatRGBA32;
        else if (sf == kTexFormatRGB16 || df == kTexFormatRGB16)
            c = kTexFormatRGB24;
        else
            return false;
    }

    if (sf == c && df == c)
        return ResizeWithFilters(source, destination, srgb);
    if (sf == c)
    {
        ImageBuffer resized(destination.GetWidth(), destination.GetHeight(), c);
        if (!ResizeWithFilters(source, resized, srgb))
            return false;
        ImageReference(destination).BlitImage(resized, kImageBlitCopy);
        return true;
    }
    ImageBuffer converted(source.GetWidth(), source.GetHeight(), c);
    if (!converted.IsValid())
        return false;
    converted.BlitImage(source, kImageBlitCopy);
    if (df == c)
        return ResizeWithFilters(converted, destination, srgb);
    ImageBuffer resized(destination.GetWidth(), destination.GetHeight(), c);
    if (!ResizeWithFilters(converted, resized, srgb))
        return false;
    ImageReference(destination).BlitImage(resized, kImageBlitCopy);
    return true;
}

void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    CreateMipMapLevels(data, width, height, depth, format, CalculateMipMapCount(width, height, depth));
}

void CreateMipMapLevels(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format,
                        int32_t levelCount)
{
    if (data == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return;
    const int32_t levels = std::min(levelCount, CalculateMipMapCount(width, height, depth));
    if (levels <= 1)
        return;
    const size_t bpp = static_cast<size_t>(GetBytesFromTextureFormat(format));
    // Rows that do not fit the 32-bit row size of an image view are refused.
    if (bpp == 0 || GetRowBytesFromWidthAndFormat(width, format) == 0)
        return;
    int32_t w = width, h = height, d = depth;
    uint8_t* level = data;
    uint8_t* slice = nullptr;
    size_t sliceCapacity = 0;
    for (int32_t i = 1; i < levels; ++i)
    {
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2), nd = std::max(1, d / 2);
        const size_t sliceSize = bpp * static_cast<size_t>(w) * h;
        const size_t nextSliceSize = bpp * static_cast<size_t>(nw) * nh;
        uint8_t* next = level + sliceSize * d;
        const int32_t rowBytes = static_cast<int32_t>(bpp) * w;
        const int32_t nextRowBytes = static_cast<int32_t>(bpp) * nw;
        if (d < 2)
        {
            ImageReference(nw, nh, nextRowBytes, format, next)
                .BlitImage(ImageReference(w, h, rowBytes, format, level), kImageBlitBilinear);
        }
        else
        {
            if (slice == nullptr)
            {
                sliceCapacity = nextSliceSize;
                slice = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, sliceCapacity, 16));
            }
            for (int32_t k = 0; k < nd; ++k)
            {
                uint8_t* out = next + nextSliceSize * k;
                ImageReference(nw, nh, nextRowBytes, format, out)
                    .BlitImage(ImageReference(w, h, rowBytes, format, level + sliceSize * (2 * k)), kImageBlitBilinear);
                ImageReference(nw, nh, nextRowBytes, format, slice)
                    .BlitImage(ImageReference(w, h, rowBytes, format, level + sliceSize * (2 * k + 1)),
                               kImageBlitBilinear);
                for (size_t b = 0; b < nextSliceSize; ++b)
                    out[b] = static_cast<uint8_t>((out[b] + slice[b]) >> 1);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (slice != nullptr)
        TALVO_FREE(kMemTempAlloc, slice);
}
