#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Core/Strings/UTFConversion.h"

TEST(UTFConversion, UTF8ToUTF16)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"empty", "", true, {}},
        {"ascii", "abc", true, {'a', 'b', 'c'}},
        {"two-byte", "\xC3\xA9", true, {0x00E9}},
        {"three-byte", "\xE2\x82\xAC", true, {0x20AC}},
        {"last BMP", "\xEF\xBF\xBF", true, {0xFFFF}},
        {"outside the BMP becomes U+FFFD", "a\xF0\x9F\x98\x80z", true, {'a', 0xFFFD, 'z'}},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, {0xFFFD}},
        {"embedded NUL", std::string("a\0b", 3), true, {'a', 0, 'b'}},
        {"cut two-byte sequence keeps the text before", "ab\xC3", true, {'a', 'b'}},
        {"cut four-byte sequence", "a\xF0\x9F\x98", true, {'a'}},
        {"overlong NUL", "\xC0\x80", false, {}},
        {"overlong three-byte", "\xE0\x80\xAF", false, {}},
        {"encoded surrogate", "\xED\xA0\x80", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lone continuation byte", "a\x80z", false, {}},
        {"bad trailing byte", "\xC3\x28", false, {}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}},
        {"F5 lead byte", "\xF5\x80\x80\x80", false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint16_t> target(c.bytes.size() + 1, 0xAAAA);
        int length = -1;
        const bool ok = ConvertUTF8toUTF16(c.bytes.data(), static_cast<int>(c.bytes.size()), target.data(), length);
        EXPECT_EQ(ok, c.ok) << c.name;
        ASSERT_EQ(length, static_cast<int>(c.units.size())) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(target.begin(), target.begin() + length), c.units) << c.name;
    }
}

TEST(UTFConversion, UTF16ToUTF8JoinsSurrogatePairs)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> units;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", {}, ""},
        {"ascii", {'h', 'i'}, "hi"},
        {"two-byte", {0x00E9}, "\xC3\xA9"},
        {"three-byte", {0x20AC}, "\xE2\x82\xAC"},
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"lone low surrogate", {0xDC00}, "\xED\xB0\x80"},
        {"high surrogate at the end", {'a', 0xD83D}, "a\xED\xA0\xBD"},
        {"high surrogate before a letter", {0xD83D, 'A'}, "\xED\xA0\xBD" "A"},
        {"two highs then a low", {0xD800, 0xD83D, 0xDE00}, "\xED\xA0\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
    {
        std::vector<char> target(c.units.size() * 4 + 1, '\x7F');
        int length = -1;
        EXPECT_TRUE(ConvertUTF16toUTF8(c.units.data(), static_cast<int>(c.units.size()), target.data(), length)) << c.name;
        EXPECT_EQ(std::string(target.data(), static_cast<size_t>(length)), c.bytes) << c.name;
    }
}

TEST(UTFConversion, CoreStepsStopAtTheOffendingCharacter)
{
    // Strict UTF-16: an unpaired surrogate is ill-formed; the position stays on it.
    const uint16_t units[] = {'a', 'b', 0xDC00, 'c'};
    const uint16_t* source = units;
    uint8_t bytes[16];
    uint8_t* target = bytes;
    EXPECT_EQ(ConvertUTF16toUTF8Units(&source, units + 4, &target, bytes + sizeof(bytes), kUTFStrictConversion),
              kUTFSourceIllegal);
    EXPECT_EQ(source, units + 2);
    EXPECT_EQ(target, bytes + 2);

    // A target too small for the next character.
    const uint16_t euro[] = {'x', 0x20AC};
    source = euro;
    target = bytes;
    EXPECT_EQ(ConvertUTF16toUTF8Units(&source, euro + 2, &target, bytes + 3, kUTFLenientConversion),
              kUTFTargetExhausted);
    EXPECT_EQ(source, euro + 1);
    EXPECT_EQ(target, bytes + 1);

    // UTF-8 cut off mid-sequence: source exhausted, position on the lead byte.
    const uint8_t cut[] = {'a', 0xE2, 0x82};
    const uint8_t* from = cut;
    uint16_t out[4];
    uint16_t* to = out;
    EXPECT_EQ(ConvertUTF8toUTF16Units(&from, cut + 3, &to, out + 4, kUTFStrictConversion), kUTFSourceExhausted);
    EXPECT_EQ(from, cut + 1);
    EXPECT_EQ(to, out + 1);

    // The target limit is honoured even though the public call never needs it.
    const uint8_t text[] = {'a', 'b', 'c'};
    from = text;
    to = out;
    EXPECT_EQ(ConvertUTF8toUTF16Units(&from, text + 3, &to, out + 2, kUTFStrictConversion), kUTFTargetExhausted);
    EXPECT_EQ(to, out + 2);
    EXPECT_EQ(from, text + 2);
}

TEST(UTF16String, ConvertsAndOwnsItsUnits)
{
    UTF16String empty("");
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_FALSE(empty.OwnsText());
    EXPECT_EQ(empty.GetText(), nullptr);

    UTF16String accented("\xC3\xA9");
    EXPECT_EQ(accented.GetLength(), 1);
    EXPECT_TRUE(accented.OwnsText());
    EXPECT_EQ(accented[0], 0x00E9);

    UTF16String mixed("a\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_EQ(mixed.GetLength(), 3);
    EXPECT_EQ(mixed[1], 0x20AC);
    EXPECT_EQ(mixed[2], 0xFFFD);

    // Ill-formed text: no units, but the buffer was made and is owned (and freed).
    UTF16String broken("ab\xC0\x80");
    EXPECT_EQ(broken.GetLength(), 0);
    EXPECT_TRUE(broken.OwnsText());

    UTF16String fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetLength(), 0);
    EXPECT_FALSE(fromNull.OwnsText());
}

TEST(UTF16String, CopiesAreDeepAndBorrowedUnitsAreNotOwned)
{
    UTF16String original("hello");
    UTF16String copy(original);
    EXPECT_TRUE(copy.OwnsText());
    EXPECT_NE(copy.GetText(), original.GetText());
    EXPECT_EQ(copy, original);

    const UTF16String emptySource;
    UTF16String emptyCopy(emptySource);
    EXPECT_FALSE(emptyCopy.OwnsText());

    const uint16_t managed[] = {'w', 'o', 'r', 'l', 'd'};
    UTF16String view;
    view.AssignBorrowed(managed, 5);
    EXPECT_FALSE(view.OwnsText());
    EXPECT_EQ(view.GetText(), managed);
    EXPECT_EQ(view.GetLength(), 5);

    copy = view; // an owned copy of borrowed units; the old buffer is freed
    EXPECT_TRUE(copy.OwnsText());
    EXPECT_NE(copy.GetText(), managed);
    EXPECT_EQ(copy, view);

    view.AssignBorrowed(nullptr, 3);
    EXPECT_EQ(view.GetLength(), 0);
    EXPECT_FALSE(view.OwnsText());

    UTF16String moved(std::move(copy));
    EXPECT_TRUE(moved.OwnsText());
    EXPECT_EQ(moved.GetLength(), 5);
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_FALSE(copy.OwnsText());
}
