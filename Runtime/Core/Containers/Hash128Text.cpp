#include "Runtime/Core/Containers/Hash128Text.h"

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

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
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = HexValue(text[i * 2]);
        const int low = HexValue(text[i * 2 + 1]);
        if (high < 0 || low < 0)
            return result;
        bytes[i] = uint8_t((high << 4) | low);
    }
    for (size_t i = 0; i < 16; ++i)
        result.Bytes()[i] = bytes[i];
    return result;
}
