/*
 * Unpacks ETC1 and ETC2 images to RGBA bytes on the CPU and passes PVRTC and ASTC images on to
 * their own decoders. DecompressNativeTextureFormat checks the arguments and picks a decoder by
 * format. DecodeETCImage then walks the blocks row by row, loads each as one 64-bit number and has
 * it decoded into a 4 x 4 scratch array, from which the part inside the destination is copied. The
 * colour decoder finds the block's mode first, and the alpha decoder must run after it because
 * every colour path also writes alpha. The only shared data are constant tables.
 */
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// ETC1 intensity modifiers (a, b): pixel index 0 adds a, 1 adds b, 2 subtracts a, 3 subtracts b.
const int32_t kEtcIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// ETC2 T and H mode distances.
const int32_t kEtcDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// A block's 4-bit table field picks the row and a texel's 3-bit index the column. Columns 0 to 3
// lower the alpha, columns 4 to 7 raise it or leave it.
const int8_t kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// The first byte ends up in bits 56 to 63, whatever the byte order of the CPU, and p needs no
// alignment. All bit positions below count from this layout.
inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline uint8_t ClampToByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Copies the high bits into the freed low bits so that the full range is reached: 0xA becomes 0xAA
// and 15 becomes 255, where a plain shift would stop at 240. The other Widen functions do the same
// for 5, 6 and 7 bits.
inline int32_t Widen4(uint32_t v)
{
    return static_cast<int32_t>((v << 4) | v);
}
// For example 16 gives 128 | 4 = 132, and 31 gives 248 | 7 = 255. The input must already lie in 0
// to 31.
inline int32_t Widen5(uint32_t v)
{
    return static_cast<int32_t>((v << 3) | (v >> 2));
}
inline int32_t Widen6(uint32_t v)
{
    return static_cast<int32_t>((v << 2) | (v >> 4));
}
inline int32_t Widen7(uint32_t v)
{
    return static_cast<int32_t>((v << 1) | (v >> 6));
}
// Returns count bits starting at lowBit, moved down to bit 0. The count must stay below 64, since
// the mask is built by shifting a 64-bit one.
inline uint32_t Bits(uint64_t v, int lowBit, int count)
{
    return static_cast<uint32_t>((v >> lowBit) & ((uint64_t(1) << count) - 1));
}

// Signed and wider than a byte, so that adding a distance or modifier may leave 0 to 255 until
// WriteTexel clamps it.
struct EtcColor
{
    int32_t r, g, b;
};

// Sixteen texels, index y * 4 + x, as R, G, B, A.
typedef uint8_t EtcTexels[16][4];

// Clamps the colour but not the alpha, so a must already be a byte value; the callers pass 0 or
// 255.
void WriteTexel(EtcTexels& texels, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a)
{
    uint8_t* t = texels[y * 4 + x];
    t[0] = ClampToByte(r);
    t[1] = ClampToByte(g);
    t[2] = ClampToByte(b);
    t[3] = static_cast<uint8_t>(a);
}

// The 2-bit pixel index of texel (x, y): texels run down the columns, most significant
// bits in the high half of the low word.
inline uint32_t EtcPixelIndex(uint64_t block, int32_t x, int32_t y)
{
    // Texel (1, 2) has i = 6, so its high bit is bit 22 and its low bit is bit 6.
    const int32_t i = x * 4 + y;
    return (Bits(block, 16 + i, 1) << 1) | Bits(block, i, 1);
}

// T and H modes: four paint colours chosen by the pixel index.
void DecodeEtcPaintColors(uint64_t block, const EtcColor paint[4], bool transparentIndex2, EtcTexels& texels)
{
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            const uint32_t index = EtcPixelIndex(block, x, y);
            if (transparentIndex2 && index == 2)
                WriteTexel(texels, x, y, 0, 0, 0, 0);
            else
                WriteTexel(texels, x, y, paint[index].r, paint[index].g, paint[index].b, 255);
        }
}

// Two 4-bit colours: the first is painted as it is, the second plain and shifted up and down by
// one distance. Results outside the byte range are left to WriteTexel.
void DecodeEtcTMode(uint64_t block, bool transparentIndex2, EtcTexels& texels)
{
    // The red bits lie on both sides of bit 58, which is not part of the colour.
    const EtcColor c1 = {Widen4((Bits(block, 59, 2) << 2) | Bits(block, 56, 2)), Widen4(Bits(block, 52, 4)),
                         Widen4(Bits(block, 48, 4))};
    const EtcColor c2 = {Widen4(Bits(block, 44, 4)), Widen4(Bits(block, 40, 4)), Widen4(Bits(block, 36, 4))};
    // Bit 33 sits between the two parts of the index and is skipped, as it is the differential or
    // opaque bit. With 2 in bits 34-35 and 1 in bit 32 the index is 5 and the distance 32.
    const int32_t d = kEtcDistance[(Bits(block, 34, 2) << 1) | Bits(block, 32, 1)];
    const EtcColor paint[4] = {c1, {c2.r + d, c2.g + d, c2.b + d}, c2, {c2.r - d, c2.g - d, c2.b - d}};
    DecodeEtcPaintColors(block, paint, transparentIndex2, texels);
}

// Both colours are painted shifted up and down by the distance, and neither appears unshifted.
void DecodeEtcHMode(uint64_t block, bool transparentIndex2, EtcTexels& texels)
{
    const uint32_t r1 = Bits(block, 59, 4);
    const uint32_t g1 = (Bits(block, 56, 3) << 1) | Bits(block, 52, 1);
    const uint32_t b1 = (Bits(block, 51, 1) << 3) | Bits(block, 47, 3);
    const uint32_t r2 = Bits(block, 43, 4);
    const uint32_t g2 = Bits(block, 39, 4);
    const uint32_t b2 = Bits(block, 35, 4);
    // The lowest bit of the distance index is not stored but follows from the order of the two
    // colours. They must be compared as packed 4-bit values: 0xF00 against 0x0F0 gives 1, and with
    // both stored bits clear the distance is then kEtcDistance[1] = 6.
    const uint32_t ordered = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int32_t d = kEtcDistance[(Bits(block, 34, 1) << 2) | (Bits(block, 32, 1) << 1) | ordered];
    const EtcColor c1 = {Widen4(r1), Widen4(g1), Widen4(b1)};
    const EtcColor c2 = {Widen4(r2), Widen4(g2), Widen4(b2)};
    const EtcColor paint[4] = {{c1.r + d, c1.g + d, c1.b + d},
                               {c1.r - d, c1.g - d, c1.b - d},
                               {c2.r + d, c2.g + d, c2.b + d},
                               {c2.r - d, c2.g - d, c2.b - d}};
    DecodeEtcPaintColors(block, paint, transparentIndex2, texels);
}

// Stores no pixel indices: the colour is a plane through the values at the origin (o), four texels
// to the right (h) and four texels down (v). Red and blue have 6 bits, green 7.
void DecodeEtcPlanarMode(uint64_t block, EtcTexels& texels)
{
    const int32_t ro = Widen6(Bits(block, 57, 6));
    const int32_t go = Widen7((Bits(block, 56, 1) << 6) | Bits(block, 49, 6));
    const int32_t bo = Widen6((Bits(block, 48, 1) << 5) | (Bits(block, 43, 2) << 3) | Bits(block, 39, 3));
    const int32_t rh = Widen6((Bits(block, 34, 5) << 1) | Bits(block, 32, 1));
    const int32_t gh = Widen7(Bits(block, 25, 7));
    const int32_t bh = Widen6(Bits(block, 19, 6));
    const int32_t rv = Widen6(Bits(block, 13, 6));
    const int32_t gv = Widen7(Bits(block, 6, 7));
    const int32_t bv = Widen6(Bits(block, 0, 6));
    // Adding 2 before the shift rounds to nearest. With ro = 0 and rh = 255, row 0 gets 0, 64,
    // 128, 191. Far from the origin the plane can leave the byte range, for instance at (3, 3),
    // and WriteTexel clamps it.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            WriteTexel(texels, x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                       (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                       (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2, 255);
}

// One ETC1/ETC2 colour block. With punchThrough the differential bit is the opaque bit:
// the block is always read in differential form, and a clear opaque bit makes pixel
// index 2 transparent black.
void DecodeEtcColorBlock(uint64_t block, bool punchThrough, EtcTexels& texels)
{
    const bool differential = Bits(block, 33, 1) != 0;
    const bool transparent = punchThrough && !differential;
    EtcColor base[2];
    // Individual form: two independent 4-bit colours. Punch-through blocks never come here,
    // because their bit 33 has the other meaning.
    if (!punchThrough && !differential)
    {
        base[0] = {Widen4(Bits(block, 60, 4)), Widen4(Bits(block, 52, 4)), Widen4(Bits(block, 44, 4))};
        base[1] = {Widen4(Bits(block, 56, 4)), Widen4(Bits(block, 48, 4)), Widen4(Bits(block, 40, 4))};
    }
    else
    {
        const int32_t r = static_cast<int32_t>(Bits(block, 59, 5));
        const int32_t g = static_cast<int32_t>(Bits(block, 51, 5));
        const int32_t b = static_cast<int32_t>(Bits(block, 43, 5));
        // Three-bit two's-complement deltas.
        const int32_t dr = static_cast<int32_t>(Bits(block, 56, 3) ^ 4) - 4;
        // Flipping the sign bit and subtracting 4 extends the sign: 7 becomes 3 - 4 = -1, and 3
        // becomes 7 - 4 = 3.
        const int32_t dg = static_cast<int32_t>(Bits(block, 48, 3) ^ 4) - 4;
        const int32_t db = static_cast<int32_t>(Bits(block, 40, 3) ^ 4) - 4;
        // A sum outside 0 to 31 is no colour but the signal for another mode. The order red,
        // green, blue matters: once red overflows the block is T mode, whatever the other two sums
        // are.
        if (r + dr < 0 || r + dr > 31)
            return DecodeEtcTMode(block, transparent, texels);
        if (g + dg < 0 || g + dg > 31)
            return DecodeEtcHMode(block, transparent, texels);
        // Planar blocks take no transparency flag; their texels are opaque even when the opaque
        // bit is clear.
        if (b + db < 0 || b + db > 31)
            return DecodeEtcPlanarMode(block, texels);
        // After the three tests every sum lies in 0 to 31, as Widen5 requires.
        base[0] = {Widen5(r), Widen5(g), Widen5(b)};
        base[1] = {Widen5(r + dr), Widen5(g + dg), Widen5(b + db)};
    }
    const uint32_t tables[2] = {Bits(block, 37, 3), Bits(block, 34, 3)};
    const bool flip = Bits(block, 32, 1) != 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // With flip set the halves lie one above the other (4 x 2 texels each), otherwise side
            // by side (2 x 4). Each half has its own base colour and intensity table.
            const int32_t sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            const uint32_t index = EtcPixelIndex(block, x, y);
            if (transparent && index == 2)
            {
                WriteTexel(texels, x, y, 0, 0, 0, 0);
                continue;
            }
            const int32_t* ab = kEtcIntensity[tables[sub]];
            // The low index bit picks the size and the high bit the sign: index 3 with table 0
            // takes 8 and negates it to -8.
            int32_t modifier = (index & 1) != 0 ? ab[1] : ab[0];
            if ((index & 2) != 0)
                modifier = -modifier;
            // In a block with transparency index 0 means the base colour itself, while indices 1
            // and 3 keep their modifiers.
            if (transparent && index == 0)
                modifier = 0;
            const EtcColor& c = base[sub];
            WriteTexel(texels, x, y, c.r + modifier, c.g + modifier, c.b + modifier, 255);
        }
}

// An EAC block's alpha into the texels' fourth byte.
void DecodeEacAlphaBlock(uint64_t block, EtcTexels& texels)
{
    const int32_t base = static_cast<int32_t>(Bits(block, 56, 8));
    const int32_t multiplier = static_cast<int32_t>(Bits(block, 52, 4));
    const int8_t* modifiers = kEacModifiers[Bits(block, 48, 4)];
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // Indices start at the top of the low 48 bits and run down the columns: texel (0, 0)
            // uses bits 45-47, texel (3, 3) bits 0-2.
            const uint32_t index = Bits(block, 45 - 3 * (4 * x + y), 3);
            // Base 128, table 0, index 3 and multiplier 2 give 128 - 15 * 2 = 98. A multiplier of
            // 0 leaves the base in all texels.
            texels[y * 4 + x][3] = ClampToByte(base + modifiers[index] * multiplier);
        }
}
} // namespace

// Checks neither pointers nor sizes, which DecompressNativeTextureFormat does beforehand. Any
// format other than the two tested below is read as opaque 8-byte colour blocks.
void DecodeETCImage(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                    int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
{
    const int32_t blocksX = (width + 3) / 4;
    const int32_t blocksY = (height + 3) / 4;
    const bool withAlpha = format == kTexFormatETC2_RGBA;
    const bool punchThrough = format == kTexFormatETC2_RGB_A1;
    const size_t blockBytes = withAlpha ? 16 : 8;
    const size_t rowBytes = static_cast<size_t>(destinationWidth) * 4;
    // This can be less than the whole blocks need. A 6 x 6 ETC1 image has 18 bytes but four blocks
    // of 8: the third block finds 2 bytes and the fourth none.
    const size_t available = static_cast<size_t>(CalculateImageSize64(width, height, format));
    // Reused for every block without clearing, which works because each colour mode writes all
    // sixteen texels.
    EtcTexels texels;
    for (int32_t by = 0; by < blocksY; ++by)
    {
        // Clips the block to the destination: with 6 rows, the second block row copies only 2. A
        // destination larger than the image also receives the padding texels of the edge blocks,
        // and what lies beyond the blocks is not written.
        const int32_t rows = std::min(4, destinationHeight - 4 * by);
        if (rows <= 0)
            break;
        for (int32_t bx = 0; bx < blocksX; ++bx)
        {
            const int32_t columns = std::min(4, destinationWidth - 4 * bx);
            if (columns <= 0)
                break;
            const size_t offset = (static_cast<size_t>(by) * blocksX + bx) * blockBytes;
            const uint8_t* block = source + offset;
            uint8_t partial[16] = {};
            if (offset + blockBytes > available)
            {
                // Stored ETC data of sides that are not multiples of 4 ends inside its last
                // blocks; the bytes it lacks read as zero.
                if (offset < available)
                    std::memcpy(partial, block, available - offset);
                block = partial;
            }
            // In a 16-byte block the alpha half comes first and the colour half at byte 8.
            // Decoding alpha second replaces the 255 that the colour decoder wrote.
            DecodeEtcColorBlock(ReadBigEndian64(block + (withAlpha ? 8 : 0)), punchThrough, texels);
            if (withAlpha)
                DecodeEacAlphaBlock(ReadBigEndian64(block), texels);
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(destination + static_cast<size_t>(4 * by + y) * rowBytes + static_cast<size_t>(4 * bx) * 4,
                            texels[y * 4], static_cast<size_t>(columns) * 4);
        }
    }
}

// Also false for uncompressed formats the caps lack, so false does not mean supported. The range
// test guards the array index below.
bool IsCompressedFormatUnsupported(TextureFormat format)
{
    if (!IsCompressedTextureFormat(format) || format < 0 || format >= GraphicsCaps::kTextureFormatCount)
        return false;
    return GetGraphicsCaps().supportsTextureFormat[format] == 0;
}

// The ranges are TextureFormat values and have to follow that enum. A value outside them is
// printed as a number.
void PrintDecompressionWarning(TextureFormat format)
{
    const char* family = nullptr;
    if (format >= 10 && format <= 12)
        family = "DXT";
    else if (format >= 30 && format <= 33)
        family = "PVRTC";
    else if (format == 34)
        family = "ETC";
    else if (format == 35 || format == 36)
        family = "ATC";
    else if (format >= 41 && format <= 44)
        family = "EAC";
    else if (format >= 45 && format <= 47)
        family = "ETC2";
    else if (format >= 48 && format <= 59)
        family = "ASTC";
    else if (format == 28 || format == 29)
        family = "Crunch";
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool DecompressNativeTextureFormat(TextureFormat format, int32_t width, int32_t height, const uint8_t* source,
                                   int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return false;
    switch (format)
    {
    // The RGB and RGBA variants share one decoder call, which is told only the bits per texel.
    case kTexFormatPVRTC2_RGB:
    case kTexFormatPVRTC2_RGBA:
        return DecodePVRTCImage(true, width, height, source, destinationWidth, destinationHeight, destination);
    case kTexFormatPVRTC4_RGB:
    case kTexFormatPVRTC4_RGBA:
        return DecodePVRTCImage(false, width, height, source, destinationWidth, destinationHeight, destination);
    // The ETC decoder has no failure result, so valid arguments mean success here.
    case kTexFormatETC1_RGB:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGB_A1:
    case kTexFormatETC2_RGBA:
        DecodeETCImage(format, width, height, source, destinationWidth, destinationHeight, destination);
        return true;
    default:
        if (IsASTCTextureFormat(format))
            return DecodeASTCImage(GetASTCBlockEdge(format), width, height, source, destinationWidth,
                                   destinationHeight, destination);
        return false;
    }
}

// The level is ignored, so width and height must already be those of the level that source points
// to.
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat format, int32_t width, int32_t height, int32_t,
                                               const uint8_t* source, int32_t destinationWidth,
                                               int32_t destinationHeight, uint8_t* destination)
{
    return DecompressNativeTextureFormat(format, width, height, source, destinationWidth, destinationHeight,
                                         destination);
}
