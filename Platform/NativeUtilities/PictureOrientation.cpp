/*
 * Finds how a JPEG is to be turned for viewing and rearranges decoded RGB pixels to match.
 * ReadJpegOrientation walks the file's segments and hands the payload of an Exif one to
 * OrientationInExif, which searches the first TIFF directory through the bounds-checked
 * TiffReader. OrientUpright takes the resulting number together with pixels decoded elsewhere.
 * Nothing is kept between calls, and input that makes no sense ends as "upright" or as an
 * unchanged copy, not as an error.
 */
#include "Platform/NativeUtilities/PictureOrientation.h"

#include <cstring>

namespace nativeutils
{
namespace
{
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Reads the TIFF structure at the start of an EXIF segment's payload; every offset is
// checked against the payload's own length.
class TiffReader
{
public:
    // Only the pointer is kept, so the payload must outlive the reader.
    TiffReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // Must succeed before other values are read, because it sets the byte order that U16 and U32
    // use, including for the magic number checked here.
    bool ReadHeader(uint32_t& firstDirectory)
    {
        if (m_Size < 8)
            return false;
        if (m_Data[0] == 'I' && m_Data[1] == 'I')
            m_BigEndian = false;
        else if (m_Data[0] == 'M' && m_Data[1] == 'M')
            m_BigEndian = true;
        else
            return false;
        uint16_t magic = 0;
        return U16(2, magic) && magic == 42 && U32(4, firstDirectory);
    }

    bool U16(size_t at, uint16_t& value) const
    {
        // Comparing the remaining bytes avoids computing at + 2, which could wrap for a huge
        // offset. With 10 bytes, offset 8 passes and 9 is refused.
        if (at > m_Size || m_Size - at < 2)
            return false;
        const uint8_t* p = m_Data + at;
        value = m_BigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
        return true;
    }

    bool U32(size_t at, uint32_t& value) const
    {
        if (at > m_Size || m_Size - at < 4)
            return false;
        const uint8_t* p = m_Data + at;
        // The casts come before the shifts because a byte promotes to signed int, which a value of
        // 0x80 or more shifted by 24 would overflow.
        value = m_BigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        return true;
    }

    size_t Size() const { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    bool m_BigEndian = false;
};

// The orientation entry of the first directory (the main image's), or 0.
int32_t OrientationInExif(const uint8_t* payload, size_t size)
{
    TiffReader tiff(payload, size);
    uint32_t directory = 0;
    uint16_t entries = 0;
    // An offset below 8 would point back into the header. The successful U16 also proves that
    // directory + 2 is within the payload, so the subtraction below cannot wrap.
    if (!tiff.ReadHeader(directory) || directory < 8 || !tiff.U16(directory, entries))
        return 0;
    // Entries are twelve bytes each; a count the segment cannot hold is cut to what it holds.
    const size_t room = (tiff.Size() - directory - 2) / 12;
    // With 40 bytes and the directory at 8, there is room for (40 - 8 - 2) / 12 = 2 entries,
    // whatever count the file claims.
    const size_t count = entries < room ? entries : room;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t entry = directory + 2 + 12 * i;
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t values = 0;
        if (!tiff.U16(entry, tag) || tag != kOrientationTag)
            continue;
        if (!tiff.U16(entry + 2, type) || !tiff.U32(entry + 4, values) || values == 0)
            return 0;
        uint32_t value = 0;
        // A SHORT sits in the first two bytes of the four-byte value field. Read as a LONG in a
        // big-endian file, orientation 6 would come out as 0x00060000.
        if (type == kTypeShort)
        {
            uint16_t shortValue = 0;
            if (!tiff.U16(entry + 8, shortValue))
                return 0;
            value = shortValue;
        }
        else if (type != kTypeLong || !tiff.U32(entry + 8, value))
            return 0;
        return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 0;
    }
    return 0;
}
} // namespace

int32_t ReadJpegOrientation(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return kOrientationUpright;
    size_t at = 2;
    // Each step passes a marker and its segment, so the walk ends within the file.
    while (at + 4 <= size)
    {
        if (data[at] != 0xFF)
            break;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF)
        {
            // Steps one byte only, since the second FF may itself begin the marker: FF FF E1 is
            // next seen as FF E1.
            ++at; // fill byte
            continue;
        }
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            at += 2;
            continue;
        }
        // The image data or its end: EXIF comes before them.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The length is big-endian whatever the TIFF byte order, and counts its own two bytes but
        // not the marker. A length of 16 thus means 14 bytes of payload and a step of 18.
        const size_t length = static_cast<size_t>(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2)
            break;
        const uint8_t* segment = data + at + 4;
        const size_t segmentSize = length - 2;
        // APP1 also carries other data, such as XMP, so the six-byte signature decides. TIFF
        // offsets count from just after it.
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
        {
            const int32_t orientation = OrientationInExif(segment + 6, segmentSize - 6);
            // Zero means this segment named no valid orientation; the walk goes on, and a later
            // Exif segment may still give one.
            if (orientation != 0)
                return orientation;
        }
        at += 2 + length;
    }
    return kOrientationUpright;
}

PickedPixels OrientUpright(const PickedPixels& stored, int32_t orientation)
{
    const int64_t w = stored.width;
    const int64_t h = stored.height;
    // Unsigned 64-bit arithmetic holds even the largest 32-bit sides times 3, so a wrapped product
    // cannot match the buffer's size by accident and let the loops index outside it.
    if (orientation <= kOrientationUpright || orientation > 8 || w <= 0 || h <= 0 ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3 != stored.rgb.size())
        return stored;
    const bool swapsSides = orientation >= 5;
    PickedPixels upright;
    upright.width = static_cast<int32_t>(swapsSides ? h : w);
    upright.height = static_cast<int32_t>(swapsSides ? w : h);
    upright.rgb.resize(stored.rgb.size());
    // Walks the upright picture and looks up the source of each pixel, so every output pixel is
    // written exactly once.
    for (int64_t v = 0; v < upright.height; ++v)
    {
        for (int64_t u = 0; u < upright.width; ++u)
        {
            // The stored pixel that is seen at (u, v).
            int64_t x = u;
            int64_t y = v;
            // For orientation 6 and a stored 3 x 2 picture, the result is 2 x 3. Its (0, 0) comes
            // from x = 0, y = 2 - 1 - 0 = 1, so the stored bottom-left pixel lands top left: a
            // quarter turn clockwise.
            switch (orientation)
            {
            case 2: x = w - 1 - u; break;
            case 3: x = w - 1 - u, y = h - 1 - v; break;
            case 4: y = h - 1 - v; break;
            case 5: x = v, y = u; break;
            case 6: x = v, y = h - 1 - u; break;
            case 7: x = w - 1 - v, y = h - 1 - u; break;
            case 8: x = w - 1 - v, y = u; break;
            default: break;
            }
            const uint8_t* from = &stored.rgb[static_cast<size_t>((y * w + x) * 3)];
            // Rows here are upright.width long, not w; the two differ when the sides swap.
            uint8_t* to = &upright.rgb[static_cast<size_t>((v * upright.width + u) * 3)];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return upright;
}
} // namespace nativeutils
