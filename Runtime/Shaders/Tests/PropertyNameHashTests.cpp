#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/ShaderNamesTestSupport.h"

using namespace ShaderNamesTests;

namespace
{
uint32_t ZlibLow28(const std::string& text)
{
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return static_cast<uint32_t>(crc) & 0x0FFFFFFFu;
}

class PropertyNameHashTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPropertyNameTable(); }
    void TearDown() override { ResetPropertyNameTable(); }
};
} // namespace

TEST(PropertyNameHash, IsZlibCrc32MaskedTo28Bits)
{
    EXPECT_EQ(GetPropertyNameHash("123456789"), 0xCBF43926u & 0x0FFFFFFFu);
    EXPECT_EQ(GetPropertyNameHash(""), 0u);
    const char* names[] = {"_MainTex",         "_Color", "_Time", "a", "_Glossiness", "\xc3\xa9\xe2\x82\xac",
                           "_MetallicGlossMap"};
    for (const char* name : names)
    {
        EXPECT_EQ(GetPropertyNameHash(name), ZlibLow28(name)) << name;
        EXPECT_LE(GetPropertyNameHash(name), 0x0FFFFFFFu) << name;
    }
    // Only the bytes up to the terminating zero count.
    EXPECT_EQ(GetPropertyNameHash(std::string("_Color\0_Tail", 12).c_str()), GetPropertyNameHash("_Color"));
}

TEST_F(PropertyNameHashTest, FindsInternedNamesOfEveryKind)
{
    const char* names[] = {"_MainTex", "_BumpMap", "_Time", "talvo_MatrixVP", "white", "talvo_World2Shadow2"};
    for (const char* name : names)
    {
        const FastPropertyName interned = GetPropertyNameID(name);
        FastPropertyName found(12345);
        FindPropertyNameByHash(found, GetPropertyNameHash(name));
        EXPECT_EQ(found, interned) << name;
    }
}

TEST_F(PropertyNameHashTest, UnknownHashesAndAMissingTableGiveMinusOne)
{
    GetPropertyNameID("_MainTex");
    FastPropertyName id(3);
    // Names that were never interned (built-in ones included) are not found.
    FindPropertyNameByHash(id, GetPropertyNameHash("_NeverInterned"));
    EXPECT_EQ(id.index, -1);
    id = FastPropertyName(3);
    FindPropertyNameByHash(id, GetPropertyNameHash("_Time"));
    EXPECT_EQ(id.index, -1);
    // No name hashes above 28 bits.
    id = FastPropertyName(3);
    FindPropertyNameByHash(id, GetPropertyNameHash("_MainTex") | 0x10000000u);
    EXPECT_EQ(id.index, -1);

    CleanupPropertyNameTable();
    id = FastPropertyName(3);
    FindPropertyNameByHash(id, GetPropertyNameHash("_MainTex"));
    EXPECT_EQ(id.index, -1);
}

// Two names with the same 28-bit hash: the one later in byte order wins, whatever the
// order they were interned in.
TEST_F(PropertyNameHashTest, OnACollisionTheLastNameInByteOrderWins)
{
    // Names that differ only in a short run of bytes never collide (a CRC catches every
    // burst shorter than its width), so the candidates are pseudo-random letter strings.
    std::unordered_map<uint32_t, std::string> seen;
    std::string low, high;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000 && low.empty(); ++i)
    {
        std::string name = "_";
        for (int k = 0; k < 12; ++k)
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            name += static_cast<char>('a' + state % 26);
        }
        const uint32_t hash = GetPropertyNameHash(name.c_str());
        auto [it, inserted] = seen.emplace(hash, name);
        if (!inserted && it->second != name)
        {
            low = std::min(it->second, name);
            high = std::max(it->second, name);
        }
    }
    ASSERT_FALSE(low.empty()) << "no 28-bit collision found among the generated names";
    ASSERT_EQ(GetPropertyNameHash(low.c_str()), GetPropertyNameHash(high.c_str()));

    const FastPropertyName highId = GetPropertyNameID(high.c_str());
    const FastPropertyName lowId = GetPropertyNameID(low.c_str());
    ASSERT_NE(highId, lowId);
    FastPropertyName found;
    FindPropertyNameByHash(found, GetPropertyNameHash(low.c_str()));
    EXPECT_EQ(found, highId) << low << " / " << high;
}
