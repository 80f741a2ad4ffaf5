#pragma once

// EXIF segments as cameras write them, made in code for the orientation tests: the payload
// of a JPEG's APP1 segment ("Exif", two zero bytes, then a TIFF header and the main image's
// directory holding the orientation entry).
#include <algorithm>
#include <cstdint>
#include <vector>

namespace exif_test_segments
{
struct ExifSpec
{
    uint16_t orientation = 1;
    bool bigEndian = true;    // "MM", as most cameras write; "II" otherwise
    int entriesBefore = 0;    // other entries (image width and height) ahead of the orientation
    uint16_t type = 3;        // SHORT
};

inline void PutU16(std::vector<uint8_t>& out, uint16_t v, bool bigEndian)
{
    if (bigEndian)
        out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    else
        out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian)
{
    PutU16(out, static_cast<uint16_t>(bigEndian ? v >> 16 : v), bigEndian);
    PutU16(out, static_cast<uint16_t>(bigEndian ? v : v >> 16), bigEndian);
}

inline std::vector<uint8_t> ExifPayload(const ExifSpec& spec)
{
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.push_back(spec.bigEndian ? 'M' : 'I');
    out.push_back(spec.bigEndian ? 'M' : 'I');
    PutU16(out, 42, spec.bigEndian);
    PutU32(out, 8, spec.bigEndian); // the first directory right after the header
    PutU16(out, static_cast<uint16_t>(spec.entriesBefore + 1), spec.bigEndian);
    for (int i = 0; i < spec.entriesBefore; ++i)
    {
        PutU16(out, static_cast<uint16_t>(0x0100 + i), spec.bigEndian); // image width, height
        PutU16(out, 4, spec.bigEndian);
        PutU32(out, 1, spec.bigEndian);
        PutU32(out, 640, spec.bigEndian);
    }
    PutU16(out, 0x0112, spec.bigEndian);
    PutU16(out, spec.type, spec.bigEndian);
    PutU32(out, 1, spec.bigEndian);
    if (spec.type == 4)
        PutU32(out, spec.orientation, spec.bigEndian);
    else
    {
        PutU16(out, spec.orientation, spec.bigEndian); // left in the four bytes of the value
        PutU16(out, 0, spec.bigEndian);
    }
    PutU32(out, 0, spec.bigEndian); // no next directory
    return out;
}

// A marker and its segment: FF, the marker, the length (two bytes, itself included), the payload.
inline std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& payload)
{
    // Sized once and filled in place: GCC 12's bounds check at -O3 takes an insert after a
    // four-byte list for a write past it.
    std::vector<uint8_t> out(payload.size() + 4);
    out[0] = 0xFF;
    out[1] = marker;
    out[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
    out[3] = static_cast<uint8_t>(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}
} // namespace exif_test_segments
