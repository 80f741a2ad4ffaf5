#include "Runtime/Core/Strings/UTFConversion.h"

namespace
{
constexpr uint32_t kReplacementChar = 0xFFFD;
constexpr uint32_t kMaxBMP = 0xFFFF;
constexpr uint32_t kMaxLegalUTF32 = 0x10FFFF;
constexpr uint32_t kSurrogateHighStart = 0xD800;
constexpr uint32_t kSurrogateHighEnd = 0xDBFF;
constexpr uint32_t kSurrogateLowStart = 0xDC00;
constexpr uint32_t kSurrogateLowEnd = 0xDFFF;

// Trailing bytes implied by a first byte (the historic table, which still knows
// 5- and 6-byte forms so that their length is skipped consistently; the legality
// test rejects them).
inline int TrailingBytesForUTF8(uint8_t first)
{
    if (first < 0xC0)
        return 0;
    if (first < 0xE0)
        return 1;
    if (first < 0xF0)
        return 2;
    if (first < 0xF8)
        return 3;
    if (first < 0xFC)
        return 4;
    return 5;
}

constexpr uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                          0x03C82080u, 0xFA082080u, 0x82082080u};

constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// The standard's well-formedness test for one sequence of the given length.
bool IsLegalUTF8(const uint8_t* source, int length)
{
    if (length > 4)
        return false;
    uint8_t a;
    const uint8_t* srcptr = source + length;
    switch (length)
    {
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        if ((a = (*--srcptr)) > 0xBF)
            return false;
        switch (*source)
        {
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xED:
            if (a > 0x9F)
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        case 0xF4:
            if (a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
            break;
        }
        [[fallthrough]];
    case 1:
        if (*source >= 0x80 && *source < 0xC2)
            return false;
        break;
    default:
        return false;
    }
    return *source <= 0xF4;
}
} // namespace

UTFConversionResult ConvertUTF8toUTF16Units(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                            uint16_t* targetEnd, UTFConversionFlags flags)
{
    UTFConversionResult result = kUTFConversionOK;
    const uint8_t* source = *sourceStart;
    uint16_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const int extraBytes = TrailingBytesForUTF8(*source);
        if (extraBytes >= sourceEnd - source)
        {
            result = kUTFSourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extraBytes + 1))
        {
            result = kUTFSourceIllegal;
            break;
        }
        if (target >= targetEnd)
        {
            result = kUTFTargetExhausted;
            break;
        }

        uint32_t ch = 0;
        for (int i = 0; i < extraBytes; ++i)
        {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= kOffsetsFromUTF8[extraBytes];

        if (ch <= kMaxBMP)
        {
            if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd)
            {
                if (flags == kUTFStrictConversion)
                {
                    source -= extraBytes + 1;
                    result = kUTFSourceIllegal;
                    break;
                }
                *target++ = static_cast<uint16_t>(kReplacementChar);
            }
            else
            {
                *target++ = static_cast<uint16_t>(ch);
            }
        }
        else if (ch > kMaxLegalUTF32)
        {
            if (flags == kUTFStrictConversion)
            {
                source -= extraBytes + 1;
                result = kUTFSourceIllegal;
                break;
            }
            *target++ = static_cast<uint16_t>(kReplacementChar);
        }
        else
        {
            // Outside the Basic Multilingual Plane: one replacement unit in both modes.
            *target++ = static_cast<uint16_t>(kReplacementChar);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

UTFConversionResult ConvertUTF16toUTF8Units(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart,
                                            uint8_t* targetEnd, UTFConversionFlags flags)
{
    UTFConversionResult result = kUTFConversionOK;
    const uint16_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd)
    {
        const uint16_t* oldSource = source;
        uint32_t ch = *source++;

        if (ch >= kSurrogateHighStart && ch <= kSurrogateHighEnd)
        {
            if (source < sourceEnd)
            {
                const uint32_t ch2 = *source;
                if (ch2 >= kSurrogateLowStart && ch2 <= kSurrogateLowEnd)
                {
                    ch = ((ch - kSurrogateHighStart) << 10) + (ch2 - kSurrogateLowStart) + 0x10000;
                    ++source;
                }
                else if (flags == kUTFStrictConversion)
                {
                    source = oldSource;
                    result = kUTFSourceIllegal;
                    break;
                }
            }
            // A high surrogate as the very last unit is carried over by itself.
        }
        else if (ch >= kSurrogateLowStart && ch <= kSurrogateLowEnd && flags == kUTFStrictConversion)
        {
            source = oldSource;
            result = kUTFSourceIllegal;
            break;
        }

        int bytesToWrite;
        if (ch < 0x80)
            bytesToWrite = 1;
        else if (ch < 0x800)
            bytesToWrite = 2;
        else if (ch < 0x10000)
            bytesToWrite = 3;
        else
            bytesToWrite = 4; // a joined pair is at most U+10FFFF

        if (bytesToWrite > targetEnd - target)
        {
            source = oldSource;
            result = kUTFTargetExhausted;
            break;
        }

        target += bytesToWrite;
        uint8_t* out = target;
        switch (bytesToWrite)
        {
        case 4:
            *--out = static_cast<uint8_t>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 3:
            *--out = static_cast<uint8_t>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 2:
            *--out = static_cast<uint8_t>((ch | 0x80) & 0xBF);
            ch >>= 6;
            [[fallthrough]];
        case 1:
            *--out = static_cast<uint8_t>(ch | kFirstByteMark[bytesToWrite]);
            break;
        default:
            break;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUTF8toUTF16(const char* source, int sourceLength, uint16_t* target, int& targetLength)
{
    if (sourceLength <= 0)
    {
        targetLength = 0;
        return true;
    }
    const uint8_t* src = reinterpret_cast<const uint8_t*>(source);
    uint16_t* dst = target;
    // One unit per byte always suffices, so the target limit never stops this.
    const UTFConversionResult result =
        ConvertUTF8toUTF16Units(&src, src + sourceLength, &dst, target + sourceLength, kUTFLenientConversion);
    if (result == kUTFSourceIllegal)
    {
        targetLength = 0;
        return false;
    }
    targetLength = static_cast<int>(dst - target);
    return true;
}

bool ConvertUTF16toUTF8(const uint16_t* source, int unitCount, char* target, int& targetLength)
{
    if (unitCount <= 0)
    {
        targetLength = 0;
        return true;
    }
    const uint16_t* src = source;
    uint8_t* begin = reinterpret_cast<uint8_t*>(target);
    uint8_t* dst = begin;
    const UTFConversionResult result =
        ConvertUTF16toUTF8Units(&src, src + unitCount, &dst, begin + static_cast<size_t>(unitCount) * 4, kUTFLenientConversion);
    if (result == kUTFSourceIllegal)
    {
        targetLength = 0;
        return false;
    }
    targetLength = static_cast<int>(dst - begin);
    return true;
}
