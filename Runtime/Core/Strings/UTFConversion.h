#pragma once

#include <cstddef>
#include <cstdint>

// Conversion between UTF-8 and UTF-16 code units.
//
// UTF-8 to UTF-16 produces characters of the Basic Multilingual Plane only:
// code points above U+FFFF become U+FFFD rather than surrogate pairs, because
// the text and GUI code that consumes the UTF-16 form counts one unit per
// character. UTF-16 to UTF-8 does join surrogate pairs into 4-byte sequences.

enum UTFConversionResult
{
    kUTFConversionOK = 0,       // the whole source was converted
    kUTFSourceExhausted = 1,    // a multi-byte sequence runs past the end of the source
    kUTFTargetExhausted = 2,    // the next character does not fit into the target
    kUTFSourceIllegal = 3,      // ill-formed source
};

enum UTFConversionFlags
{
    kUTFStrictConversion = 0,
    kUTFLenientConversion = 1, // unpaired surrogates and out-of-range values are carried over or replaced
};

// Core steps. On return *sourceStart and *targetStart point just past what was
// converted; after results 1, 2 and 3 the source position is at the start of the
// character that stopped the conversion.
UTFConversionResult ConvertUTF8toUTF16Units(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                            uint16_t* targetEnd, UTFConversionFlags flags);
UTFConversionResult ConvertUTF16toUTF8Units(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart,
                                            uint8_t* targetEnd, UTFConversionFlags flags);

// Converts sourceLength bytes leniently into target, which must have room for
// sourceLength code units (one per byte always suffices). Returns true and the
// number of units written, or false and 0 when the source is ill-formed. A
// sequence cut off by the end of the source ends the text: what came before it
// is kept and the call succeeds.
bool ConvertUTF8toUTF16(const char* source, int sourceLength, uint16_t* target, int& targetLength);

// Converts unitCount units leniently into target, which must have room for
// 4 * unitCount bytes. Returns true and the number of bytes written.
bool ConvertUTF16toUTF8(const uint16_t* source, int unitCount, char* target, int& targetLength);
