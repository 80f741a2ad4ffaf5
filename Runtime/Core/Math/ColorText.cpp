/*
 * Turns colour text into a ColorRGBA32. A leading '#' commits the text to the hexadecimal branch,
 * which never falls back to names; other text is compared with the name table from top to bottom.
 * The output is written with a parsed colour only once the whole text has been accepted, so a
 * failure leaves the white set at the start.
 */
#include "Runtime/Core/Math/ColorText.h"

#include "Runtime/Core/Strings/StringUtilities.h"

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

// Searched in this order; the first equal name wins.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255},
};

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreAsciiCase(std::string_view a, const char* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
    {
        // Testing for the end of b first keeps a longer text from reading past the name: "redder"
        // stops at index 3 of "red".
        if (b[i] == '\0' || ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    // The name must end here too, or "re" would match "red".
    return b[i] == '\0';
}
} // namespace

bool ParseColorText(std::string_view text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);

    if (!text.empty() && text[0] == '#')
    {
        // Nine characters are '#' and eight digits, the most that digits can hold, so this test
        // must precede the loop that fills it.
        if (text.size() > 9)
            return false;
        int digits[8];
        size_t digitCount = text.size() - 1;
        for (size_t i = 0; i < digitCount; ++i)
        {
            digits[i] = HexDigitValue(text[i + 1]);
            if (digits[i] < 0)
                return false;
        }

        int bytes[4] = {0, 0, 0, 0};
        size_t byteCount;
        if (digitCount == 3 || digitCount == 4)
        {
            // Short forms: each digit stands for itself twice (f -> ff).
            byteCount = digitCount;
            for (size_t i = 0; i < byteCount; ++i)
                bytes[i] = digits[i] * 16 + digits[i];
        }
        else if (digitCount == 6 || digitCount == 8)
        {
            // Two digits make a byte, high digit first: "80" gives 8 * 16 + 0 = 128.
            byteCount = digitCount / 2;
            for (size_t i = 0; i < byteCount; ++i)
                bytes[i] = digits[i * 2] * 16 + digits[i * 2 + 1];
        }
        else
        {
            return false;
        }

        ColorRGBA32 result(static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                           static_cast<uint8_t>(bytes[2]), 255);
        if (byteCount == 4)
            result.a = static_cast<uint8_t>(bytes[3]);
        out = result;
        return true;
    }

    // Empty text also gets here and matches nothing, as no name is empty.
    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoreAsciiCase(text, named.name))
        {
            out = ColorRGBA32(named.r, named.g, named.b, 255);
            return true;
        }
    }
    return false;
}
