/*
 * Both directions go byte by byte through Bytes(), never through the 64-bit words, so text made
 * here parses back to an equal hash.
 */
#include "Runtime/Core/Containers/Hash128Text.h"

#include "Runtime/Core/Strings/StringUtilities.h"

EngineString Hash128ToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    const uint8_t* bytes = hash.Bytes();
    for (int i = 0; i < 16; ++i)
    {
        text[i * 2] = kDigits[bytes[i] >> 4];
        text[i * 2 + 1] = kDigits[bytes[i] & 0xF];
    }
    return EngineString(text, sizeof(text));
}

Hash128 StringToHash128(std::string_view text)
{
    Hash128 result;
    if (text.size() != 32)
        return result;
    // Digits are gathered here first, so that a bad one late in the text still returns the
    // all-zero result and not a half-filled hash.
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = HexDigitValue(text[i * 2]);
        const int low = HexDigitValue(text[i * 2 + 1]);
        if (high < 0 || low < 0)
            return result;
        bytes[i] = uint8_t((high << 4) | low);
    }
    for (size_t i = 0; i < 16; ++i)
        result.Bytes()[i] = bytes[i];
    return result;
}
