#pragma once

// Per-pixel readers and writers of the integer formats, shared by conversion and
// resampling. Pixels are read into 8-bit A, R, G, B by bit replication and
// written back by truncation. Multi-byte pixel words are little-endian.

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

namespace ImageFormatTraits
{
    struct Pixel
    {
        uint8_t a, r, g, b;
    };

    inline uint32_t Load16(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    }
    inline void Store16(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    inline uint8_t Widen4(uint32_t v) { return static_cast<uint8_t>((v & 15) * 17); }
    inline uint8_t Widen5(uint32_t v) { v &= 31; return static_cast<uint8_t>((v << 3) | (v >> 2)); }
    inline uint8_t Widen6(uint32_t v) { v &= 63; return static_cast<uint8_t>((v << 2) | (v >> 4)); }

    // Byte-ordered formats: the position of each channel's byte, -1 when absent.
    template <int kA, int kR, int kG, int kB, int kSize>
    struct ByteFormat
    {
        static constexpr int kBytes = kSize;
        // A missing alpha reads as opaque, missing colour channels as 0.
        static Pixel Read(const uint8_t* p)
        {
            Pixel c{255, 0, 0, 0};
            if constexpr (kA >= 0)
                c.a = p[kA];
            if constexpr (kR >= 0)
                c.r = p[kR];
            if constexpr (kG >= 0)
                c.g = p[kG];
            if constexpr (kB >= 0)
                c.b = p[kB];
            return c;
        }
        static void Write(uint8_t* p, Pixel c)
        {
            if constexpr (kA >= 0)
                p[kA] = c.a;
            if constexpr (kR >= 0)
                p[kR] = c.r;
            if constexpr (kG >= 0)
                p[kG] = c.g;
            if constexpr (kB >= 0)
                p[kB] = c.b;
        }
    };

    typedef ByteFormat<0, -1, -1, -1, 1> Alpha8; // as a source: black with its alpha
    typedef ByteFormat<-1, 0, 1, 2, 3> RGB24;
    typedef ByteFormat<3, 0, 1, 2, 4> RGBA32;
    typedef ByteFormat<0, 1, 2, 3, 4> ARGB32;
    typedef ByteFormat<-1, 2, 1, 0, 3> BGR24;
    typedef ByteFormat<3, 2, 1, 0, 4> BGRA32;
    typedef ByteFormat<0, 3, 2, 1, 4> ABGR32;

    struct ARGB16
    {
        static constexpr int kBytes = 2;
        static Pixel Read(const uint8_t* p)
        {
            const uint32_t w = Load16(p);
            return Pixel{Widen4(w >> 12), Widen4(w >> 8), Widen4(w >> 4), Widen4(w)};
        }
        static void Write(uint8_t* p, Pixel c)
        {
            Store16(p, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
        }
    };

    struct RGBA16
    {
        static constexpr int kBytes = 2;
        static Pixel Read(const uint8_t* p)
        {
            const uint32_t w = Load16(p);
            return Pixel{Widen4(w), Widen4(w >> 12), Widen4(w >> 8), Widen4(w >> 4)};
        }
        static void Write(uint8_t* p, Pixel c)
        {
            Store16(p, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4));
        }
    };

    struct RGB16
    {
        static constexpr int kBytes = 2;
        static Pixel Read(const uint8_t* p)
        {
            const uint32_t w = Load16(p);
            return Pixel{255, Widen5(w >> 11), Widen6(w >> 5), Widen5(w)};
        }
        static void Write(uint8_t* p, Pixel c)
        {
            Store16(p, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        }
    };

    constexpr int32_t kIntegerFormatCount = 10;

    // Index into the tables of integer formats (order: Alpha8, ARGB16, RGB24,
    // RGBA32, ARGB32, RGB16, BGR24, RGBA16, BGRA32, ABGR32); -1 for the others.
    inline int32_t IntegerFormatIndex(TextureFormat f)
    {
        switch (f)
        {
            case kTexFormatAlpha8: return 0;
            case kTexFormatARGB16: return 1;
            case kTexFormatRGB24: return 2;
            case kTexFormatRGBA32: return 3;
            case kTexFormatARGB32: return 4;
            case kTexFormatRGB16: return 5;
            case kTexFormatBGR24: return 6;
            case kTexFormatRGBA16: return 7;
            case kTexFormatBGRA32: return 8;
            case kTexFormatABGR32: return 9;
            default: return -1;
        }
    }
}
