#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Strings/PathNameUtility.h"

// Small text helpers over zero-terminated byte strings. All are reentrant.

// An empty prefix matches.
bool BeginsWith(const char* text, const char* prefix);
// False when the text is shorter than the suffix; an empty suffix matches.
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithNoCase(const char* text, size_t length, const char* suffix, size_t suffixLength);

// The difference of the first differing bytes as unsigned values; 0 when equal. The
// no-case form maps A-Z to a-z first and leaves every other byte alone.
int CompareStrings(const char* a, const char* b);
int CompareStringsNoCase(const char* a, const char* b);

// Decimal with leading blanks and an optional sign; saturates at the int32 range.
int32_t StringToInt(const char* text);
// Sign, digits, an optional point and fraction digits (no exponent). consumed (may be
// null) receives the characters used, a trailing point included; 0 when there is no number.
float StringToFloat(const char* text, size_t* consumed = nullptr);
EngineString IntToString(int32_t value);

// Bounded printf-style formatting; returns what vsnprintf returns.
int FormatStringV(char* buffer, size_t size, const char* format, va_list args);
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));

EngineString ConcatCStrings(const char* a, const char* b);
EngineString ConcatStringAndCString(std::string_view text, const char* tail);
// first, the separator only when both parts are non-empty, then second.
TempString JoinWithSeparator(std::string_view first, std::string_view separator, std::string_view second);

// The part of text between the first and the last byte not in characters; empty when every
// byte is in characters.
EngineString TrimString(std::string_view text, std::string_view characters);

// Appends the non-empty pieces of text between separators to out. At most maxParts pieces
// are made (0: no limit); the last piece is then the rest of the text after the previous
// separator, separators included. With maxParts 1 the whole text is the one piece.
void SplitString(std::string_view text, char separator, dynamic_array<EngineString>& out, size_t maxParts = 0);

// Two digits per byte, high digit first. Digits past '9' count from 'A' = 10 up to 'Z' and
// from 'a' = 10 above that, unchecked. Stops at the end of the text: returns the number of
// bytes written (a short text leaves the rest of out untouched).
size_t HexStringToBytes(const char* hex, size_t byteCount, uint8_t* out);
// A hexadecimal digit's value (either case), or -1 for any other character.
int HexDigitValue(char c);
// Two lower-case digits per byte, high digit first, no terminator.
void BytesToHexChars(const uint8_t* bytes, size_t count, char* out);
EngineString BytesToHexString(const uint8_t* bytes, size_t count);

// "5.3.5p8" gives 0x0535A008: major tens and units, minor, fix, the release-type bits
// (a 0x4000, b 0x6000, d 0x2000, f 0x8000, p 0xA000, r 0x8000, others 0) and the build
// number's hundreds, tens and units, one nibble each.
uint32_t VersionStringToNumber(std::string_view version);
