/*
 * Checks the text forms of identifiers and hashes, the CRC-32, the name hash and the memory layout
 * of DateTime, mostly against fixed values. The two 16-byte text forms differ in digit order:
 * identifiers write the low half of each byte first, hashes the high half. Code that mixes them up
 * gets valid-looking but wrong text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include <zlib.h>

#include "Runtime/Core/Containers/Hash128Text.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Startup/DateTime.h"
#include "Runtime/Core/Startup/UniqueIdentifier.h"

namespace
{
TEST(UniqueIdentifierText, WritesLowDigitBeforeHighDigit)
{
    uint8_t id[16] = {};
    // 0x4F becomes "f4" and 0xA1 becomes "1a"; the first and last bytes also show that byte order
    // is kept.
    id[0] = 0x4F;
    id[15] = 0xA1;
    EXPECT_EQ(std::string(UniqueIdentifierToString(id).c_str()), "f400000000000000000000000000001a");
}

TEST(UniqueIdentifierText, RoundTripsFreshIdentifiers)
{
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i)
    {
        uint8_t id[16];
        CreateUniqueIdentifier(id);
        const EngineString text = UniqueIdentifierToString(id);
        ASSERT_EQ(text.size(), 32u);
        for (char c : std::string_view(text))
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text.c_str();

        uint8_t back[16] = {};
        ASSERT_TRUE(UniqueIdentifierFromString(std::string_view(text), back));
        EXPECT_EQ(std::memcmp(id, back, 16), 0);
        // insert reports false when the text is already in the set.
        EXPECT_TRUE(seen.insert(text.c_str()).second) << "identifier repeated";
    }
}

TEST(UniqueIdentifierText, RejectsMalformedText)
{
    uint8_t out[16];
    // The filler shows that refused text leaves the output untouched, even when only a later digit
    // is wrong.
    std::memset(out, 0x77, sizeof(out));
    const char* bad[] = {"", "f4", "f400000000000000000000000000001", // 31 digits
                         "f400000000000000000000000000001a0",         // 33 digits
                         "g400000000000000000000000000001a"};
    for (const char* text : bad)
        EXPECT_FALSE(UniqueIdentifierFromString(text, out)) << text;
    for (uint8_t b : out)
        EXPECT_EQ(b, 0x77);
    // Upper-case digits are accepted on reading, although writing gives lower case.
    EXPECT_TRUE(UniqueIdentifierFromString("F400000000000000000000000000001A", out));
    EXPECT_EQ(out[0], 0x4F);
    EXPECT_EQ(out[15], 0xA1);
}

TEST(Hash128Text, WritesHighDigitFirstAndRoundTrips)
{
    Hash128 hash;
    EXPECT_EQ(std::string(Hash128ToString(hash).c_str()), std::string(32, '0'));
    hash.Bytes()[0] = 0x4F;
    hash.Bytes()[15] = 0xA1;
    EXPECT_EQ(std::string(Hash128ToString(hash).c_str()), "4f0000000000000000000000000000a1");
    EXPECT_EQ(StringToHash128(std::string_view(Hash128ToString(hash))), hash);
    // Text that is too short or holds a bad digit gives an invalid hash as a whole, not a partly
    // filled one.
    EXPECT_FALSE(StringToHash128("4f00").IsValid());
    EXPECT_FALSE(StringToHash128("4f0000000000000000000000000000az").IsValid());
}

TEST(CRC32, MatchesCheckValueAndZlib)
{
    const char* digits = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits.
    EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), digits, 9)), 0xCBF43926u);
    EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), "", 0)), 0u);

    // Every byte value, checksummed whole and in uneven pieces, against zlib.
    uint8_t data[1000];
    // The shifted term keeps the pattern from repeating every 256 bytes.
    for (size_t i = 0; i < sizeof(data); ++i)
        data[i] = uint8_t(i * 7 + (i >> 3));
    const uint32_t expected = uint32_t(crc32(0L, data, sizeof(data)));
    EXPECT_EQ(CRC32End(UpdateCRC32(CRC32Begin(), data, sizeof(data))), expected);
    uint32_t crc = CRC32Begin();
    size_t offset = 0;
    // Pieces of 1, 4, 13, 40, 121 and 364 bytes cover 543; the next, 1093, is cut to the remaining
    // 457. The running value must carry over between calls.
    for (size_t piece = 1; offset < sizeof(data); piece = piece * 3 + 1)
    {
        const size_t n = std::min(piece, sizeof(data) - offset);
        crc = UpdateCRC32(crc, data + offset, n);
        offset += n;
    }
    EXPECT_EQ(CRC32End(crc), expected);
}

TEST(HashNameFNV, KnownValues)
{
    // Values from an independent FNV-1a with the same avalanche steps.
    EXPECT_EQ(HashNameFNV(""), 0x5902879eu);
    EXPECT_EQ(HashNameFNV("Horizontal"), 0xf9ffccc3u);
    // A byte above 0x7F is XORed as a negative (sign-extended) value.
    EXPECT_EQ(HashNameFNV("\xe9"), 0xf0a9d8ecu);
    EXPECT_NE(HashNameFNV("Horizontal"), HashNameFNV("Vertical"));
}

TEST(DateTime, LayoutFromSeconds)
{
    const DateTime zero;
    EXPECT_TRUE(zero.IsZero());

    // The rotated form is 0x56789ABC00001234: the low 32 bits move to the top and the upper ones
    // land in bits 0 to 15.
    const uint64_t seconds = 0x0000123456789ABCull;
    const DateTime stamp = DateTimeFromSeconds(seconds);
    uint8_t bytes[8];
    // Copying the bytes out tests the stored layout itself, whatever the accessors return.
    std::memcpy(bytes, &stamp, sizeof(bytes));
    // The rotated seconds with bits 16 to 31 cleared, as stored in memory.
    const uint64_t rotated = ((seconds << 32) | (seconds >> 32)) & ~0xFFFF0000ull;
    uint8_t expectedBytes[8];
    std::memcpy(expectedBytes, &rotated, sizeof(expectedBytes));
    EXPECT_EQ(std::memcmp(bytes, expectedBytes, 8), 0);
    EXPECT_EQ(stamp.Seconds(), seconds);
    EXPECT_EQ(stamp.fraction, 0);

    // Comparing the raw rotated values would fail here: 100 is stored as 0x6400000000 and
    // 0x100000000 as 1. The order must follow the seconds.
    EXPECT_TRUE(DateTimeFromSeconds(100) < DateTimeFromSeconds(0x100000000ull));
    EXPECT_EQ(DateTimeFromSeconds(5), DateTimeFromSeconds(5));
}
} // namespace
