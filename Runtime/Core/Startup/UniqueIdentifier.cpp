/*
 * Makes 16-byte identifiers with libuuid and converts them to 32 hex digits and back. Both
 * directions put the low digit of a byte first, so they must change together.
 */
#include "Runtime/Core/Startup/UniqueIdentifier.h"

#include "Runtime/Core/Strings/StringUtilities.h"

#include <cstring>

#include <uuid/uuid.h>

namespace
{
const char kHexDigits[] = "0123456789abcdef";

} // namespace

void CreateUniqueIdentifier(uint8_t out[16])
{
    uuid_t bytes;
    uuid_generate(bytes);
    std::memcpy(out, bytes, 16);
}

EngineString UniqueIdentifierToString(const uint8_t identifier[16])
{
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        // Byte 0x3A is written as "a3".
        text[i * 2] = kHexDigits[identifier[i] & 0xF];
        text[i * 2 + 1] = kHexDigits[identifier[i] >> 4];
    }
    return EngineString(text, sizeof(text));
}

bool UniqueIdentifierFromString(std::string_view text, uint8_t out[16])
{
    if (text.size() != 32)
        return false;
    // Decoded here first, so that a bad digit near the end leaves out as it was.
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        const int low = HexDigitValue(text[size_t(i) * 2]);
        const int high = HexDigitValue(text[size_t(i) * 2 + 1]);
        if (low < 0 || high < 0)
            return false;
        bytes[i] = uint8_t(low | (high << 4));
    }
    std::memcpy(out, bytes, 16);
    return true;
}
