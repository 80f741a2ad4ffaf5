/*
 * Checks managed strings against UTF-8 and UTF-16 data: conversion both ways, replacement of
 * malformed bytes, and comparison, hashing and concatenation. The conversion tests run tables of
 * cases through the runtime and compare code units exactly, so a change in how bad input is mapped
 * shows up as a failed row. Strings are created through the runtime's own factories, which relies
 * on the test program having initialized the runtime first.
 */
#include <gtest/gtest.h>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

TEST(AotStrings, UTF16ToUTF8KeepsLoneSurrogatesAsThreeBytes)
{
    struct Case
    {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},                          // a pair becomes one 4-byte sequence
        {std::u16string{char16_t(0xD83D), u'x'}, "\xed\xa0\xbdx"},    // lone high surrogate, then a character
        {std::u16string{char16_t(0xDE00)}, "\xed\xb8\x80"},           // lone low surrogate
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xed\xb8\x80\xed\xa0\xbd"}, // reversed pair
        {std::u16string{u'a', char16_t(0)}, std::string("a\0", 2)},
    };
    for (const Case& c : cases)
    {
        // The length is passed explicitly, so the row with an embedded zero keeps both units
        // instead of ending at the first zero.
        System::String* s = System::String::NewUTF16(c.units.data(), static_cast<int32_t>(c.units.size()));
        EXPECT_EQ(aot::StringToUTF8(s), c.utf8);
        // And back: the conversions round-trip, lone surrogates included.
        System::String* back = System::String::New(c.utf8.data(), c.utf8.size());
        // A wrong length ends the test here, before the next line builds a string from that
        // length.
        ASSERT_EQ(back->Length(), static_cast<int32_t>(c.units.size()));
        EXPECT_EQ(std::u16string(back->Chars(), static_cast<size_t>(back->Length())), c.units);
    }
    EXPECT_EQ(aot::StringToUTF8(nullptr), "");
    EXPECT_EQ(System::String::New(nullptr), nullptr);
}

TEST(AotStrings, InvalidUTF8BecomesReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        std::u16string units;
    };
    // The malformed rows expect one U+FFFD per rejected byte, not one per sequence: F4 90 80 80
    // gives four, and E2 82 before an x gives two, with the x kept.
    const Case cases[] = {
        {"\xff", u"\uFFFD"},
        {"a\xc3", u"a\uFFFD"},            // truncated sequence
        {"\xc0\xaf", u"\uFFFD\uFFFD"},    // overlong
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xe2\x82x", u"\uFFFD\uFFFDx"},
    };
    for (const Case& c : cases)
    {
        System::String* s = System::String::New(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::u16string(s->Chars(), static_cast<size_t>(s->Length())), c.units) << c.bytes;
    }
}

TEST(AotStrings, CompareHashAndConcatenate)
{
    System::String* a = System::String::New("hello ");
    System::String* b = System::String::New("world");
    System::String* joined = System::String::Concat(a, b);
    EXPECT_TRUE(joined->EqualsUTF8("hello world"));
    EXPECT_TRUE(joined->Equals(System::String::New("hello world")));
    // The two strings are built separately, so the hash has to follow from the contents and not
    // from the object's address.
    EXPECT_EQ(joined->GetHashCode(), System::String::New("hello world")->GetHashCode());
    EXPECT_FALSE(joined->Equals(a));
    // A null operand counts as empty, leaving the five units of "world".
    EXPECT_EQ(System::String::Concat(nullptr, b)->Length(), 5);
    EXPECT_EQ(System::String::Empty()->Length(), 0);
    // Compares pointers: a string's ToString returns the same object, not a copy.
    EXPECT_EQ(joined->ToString(), joined);
}
