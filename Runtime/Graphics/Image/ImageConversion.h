#pragma once

#include "Runtime/Graphics/Image/TextureFormat.h"

#include <cstdint>

// Row conversion between any two per-pixel formats, chosen once per blit.
//
// Integer formats widen channels by bit replication and narrow them by
// truncation; a destination alpha without a source alpha is all ones; Alpha8 as
// a source is black. Float and half formats move channels by name (missing ones
// become 1.0); towards integer formats values are clamped to [0, 1], rounded
// and NaN becomes 0; from integer formats bytes scale by 1/255. Packed16 has no
// converter: only a copy to Packed16 itself works.
class ImageRowConverter
{
public:
    ImageRowConverter(TextureFormat source, TextureFormat destination, int32_t maxWidth);
    ~ImageRowConverter();
    ImageRowConverter(const ImageRowConverter&) = delete;
    ImageRowConverter& operator=(const ImageRowConverter&) = delete;

    // False when the pair has no conversion: Convert then writes nothing.
    bool IsValid() const { return m_Kind != kNone; }
    void Convert(const uint8_t* source, uint8_t* destination, int32_t width) const;

private:
    enum Kind
    {
        kNone,
        kCopy,
        kInteger,       // one direct integer converter
        kFloatToFloat,  // channel move between float and half formats
        kFloatToInt,    // floatish -> ARGB32 -> destination
        kIntToFloat,    // source -> ARGB32 -> floatish
    };
    typedef void (*RowFunction)(const uint8_t* source, uint8_t* destination, int32_t width);

    Kind m_Kind = kNone;
    TextureFormat m_Source;
    TextureFormat m_Destination;
    int32_t m_BytesPerPixel = 0;
    RowFunction m_Integer = nullptr;  // direct integer pair, or the ARGB32 leg of a float path
    uint8_t* m_Temp = nullptr;        // ARGB32 row for the two-step float paths
};

// Mode-0 copy-and-convert of the overlapping region at the origin.
void ConvertImageRegion(const uint8_t* source, int32_t sourceRowBytes, TextureFormat sourceFormat,
                        uint8_t* destination, int32_t destinationRowBytes, TextureFormat destinationFormat,
                        int32_t width, int32_t height);
