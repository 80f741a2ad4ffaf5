#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/StringUtilities.h"

namespace
{
std::string S(const EngineString& s)
{
    return std::string(s.c_str(), s.size());
}

TEST(StringUtilities, PrefixesAndSuffixes)
{
    EXPECT_TRUE(BeginsWith("Assets/x", "Assets/"));
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_FALSE(BeginsWith("ab", "abc"));

    EXPECT_TRUE(EndsWith("file.png", 8, "", 0));
    EXPECT_TRUE(EndsWith("file.png", 8, ".png", 4));
    EXPECT_FALSE(EndsWith("png", 3, ".png", 4));
    EXPECT_FALSE(EndsWith("file.PNG", 8, ".png", 4));
    EXPECT_TRUE(EndsWithNoCase("file.PNG", 8, ".png", 4));
    EXPECT_FALSE(EndsWithNoCase("file.PNX", 8, ".png", 4));
}

TEST(StringUtilities, Comparisons)
{
    EXPECT_EQ(CompareStrings("abc", "abc"), 0);
    EXPECT_LT(CompareStrings("abc", "abd"), 0);
    EXPECT_GT(CompareStrings("abc", "ab"), 0);
    // Bytes compare unsigned: 0xE9 is greater than 'z'.
    EXPECT_GT(CompareStrings("\xe9", "z"), 0);
    EXPECT_EQ(CompareStringsNoCase("HeLLo", "hello"), 0);
    EXPECT_LT(CompareStringsNoCase("Apple", "banana"), 0);
    // Only A-Z fold: '[' (after 'Z') stays itself and compares below 'a'.
    EXPECT_LT(CompareStringsNoCase("[", "a"), 0);
}

TEST(StringUtilities, NumberConversions)
{
    EXPECT_EQ(StringToInt("  -123xyz"), -123);
    EXPECT_EQ(StringToInt("99999999999"), INT32_MAX);
    EXPECT_EQ(StringToInt("x"), 0);
    EXPECT_EQ(S(IntToString(-2147483647 - 1)), "-2147483648");

    struct Case
    {
        const char* text;
        float value;
        size_t consumed;
    };
    const Case cases[] = {
        {"-.5", -0.5f, 3}, {"12.", 12.0f, 3}, {"abc", 0.0f, 0}, {"+3.25e2", 3.25f, 5}, {"7", 7.0f, 1}, {"-", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        size_t consumed = 99;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("1.5", nullptr), 1.5f);
}

int FormatIntoBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = FormatStringV(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(StringUtilities, FormattingAndJoining)
{
    char buffer[8];
    EXPECT_EQ(FormatIntoBuffer(buffer, sizeof(buffer), "%s-%d", "abcdef", 12), 9);
    EXPECT_EQ(std::string(buffer), "abcdef-");
    const TempString formatted = FormatTempString("%d-%s", 42, std::string(300, 'x').c_str());
    EXPECT_EQ(formatted.size(), 303u);
    EXPECT_EQ(std::string(formatted.c_str(), 3), "42-");

    EXPECT_EQ(S(ConcatCStrings("ab", "cd")), "abcd");
    EXPECT_EQ(S(ConcatStringAndCString("ab", "")), "ab");
    EXPECT_EQ(std::string(JoinWithSeparator("a", ", ", "b").c_str()), "a, b");
    EXPECT_EQ(std::string(JoinWithSeparator("", ", ", "b").c_str()), "b");
    EXPECT_EQ(std::string(JoinWithSeparator("a", ", ", "").c_str()), "a");
}

TEST(StringUtilities, Trim)
{
    EXPECT_EQ(S(TrimString("  hi  ", " ")), "hi");
    EXPECT_EQ(S(TrimString("    ", " ")), "");
    EXPECT_EQ(S(TrimString("\t x y\n", " \t\n")), "x y");
    EXPECT_EQ(S(TrimString("", " ")), "");
}

TEST(StringUtilities, SplitWithLimit)
{
    struct Case
    {
        const char* text;
        size_t maxParts;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,,b,c", 1, {"a,,b,c"}},
        {",,a,", 0, {"a"}},
        {",,", 0, {}},
        {"", 0, {}},
        {"abc", 3, {"abc"}},
        {"a,b", 5, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> out;
        SplitString(std::string_view(c.text), ',', out, c.maxParts);
        std::vector<std::string> got;
        for (const EngineString& part : out)
            got.push_back(S(part));
        EXPECT_EQ(got, c.parts) << c.text << " / " << c.maxParts;
    }
}

TEST(StringUtilities, HexConversions)
{
    uint8_t bytes[2] = {};
    EXPECT_EQ(HexStringToBytes("0aFf", 2, bytes), 2u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(S(BytesToHexString(bytes, 2)), "0aff");

    // A short text stops at its end instead of reading past it.
    uint8_t out[3] = {1, 2, 3};
    EXPECT_EQ(HexStringToBytes("10f", 3, out), 1u);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 2);

    char chars[4] = {'x', 'x', 'x', 'x'};
    const uint8_t one = 0x5c;
    BytesToHexChars(&one, 1, chars);
    EXPECT_EQ(std::string(chars, 4), "5cxx");
}

TEST(StringUtilities, VersionStringToNumber)
{
    struct Case
    {
        const char* text;
        uint32_t number;
    };
    const Case cases[] = {
        {"5.3.5p8", 0x0535A008},
        {"5", 0x05008000},
        {"10.2.1a3", 0x10214003},
        {"9.1", 0x09108000},
        {"", 0},
        {"5.6.0b11", 0x05606011},
        {"5.3.", 0x05308000},
        {"5.3.5P8", 0x0535A008},
        {"5.3.5d123", 0x05352123},
        {"5.3.5x9", 0x05350009},
        {"5.3.5c1", 0x05350001},
        {"5.", 0x05008000},
        {"5.3.5f1234", 0x05358123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionStringToNumber(c.text), c.number)
            << c.text << std::hex << " got 0x" << VersionStringToNumber(c.text);
}
} // namespace
