/*
 * Checks that PropertyNameToID, given scripting strings, returns the same indices as native
 * interning of the same text. The fixture rebuilds the name table around each test, so the first
 * new name gets index 0 and later ones count up; the literal indices expected below depend on
 * that.
 */
#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyNameToID.h"
#include "Runtime/Shaders/Tests/ShaderNamesTestSupport.h"

using namespace ShaderNamesTests;

namespace
{
class PropertyNameToIDTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetPropertyNameTable(); }
    void TearDown() override { ResetPropertyNameTable(); }
};
} // namespace

TEST_F(PropertyNameToIDTest, NullStringGivesMinusOne)
{
    EXPECT_EQ(PropertyNameToID(nullptr), -1);
    EXPECT_EQ(GetPropertyNameID("_First").index, 0) << "nothing was interned for the null string";
}

TEST_F(PropertyNameToIDTest, SameNameGivesSameIndexAsNativeInterning)
{
    const int32_t color = PropertyNameToID(ScriptingStringNew("_Color"));
    EXPECT_EQ(color, 0);
    // Another string object with the same text.
    EXPECT_EQ(PropertyNameToID(ScriptingStringNew("_Color")), color);
    FastPropertyName native;
    FastPropertyName::Init(native, "_Color");
    EXPECT_EQ(native.index, color);

    // Case matters, so this is the second new name and takes 1; the empty name then takes 2.
    EXPECT_EQ(PropertyNameToID(ScriptingStringNew("_color")), 1);
    EXPECT_EQ(PropertyNameToID(ScriptingStringNew("")), 2) << "the empty name is an ordinary name";
    // A built-in name has bit 0x40000000 set over its own number, here 70, instead of taking the
    // next plain index, 3.
    EXPECT_EQ(static_cast<uint32_t>(PropertyNameToID(ScriptingStringNew("_Time"))), 0x40000000u | 70);
}

TEST_F(PropertyNameToIDTest, NamesAreConvertedToUTF8)
{
    // U+00E9 and a character outside the basic plane (a surrogate pair in UTF-16).
    const int32_t id = PropertyNameToID(ScriptingStringNew("_T\xc3\xa9\xf0\x9f\x98\x80"));
    // Stops here on -1, which is no index to look a name up with.
    ASSERT_GE(id, 0);
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName(id)), "_T\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(GetPropertyNameID("_T\xc3\xa9\xf0\x9f\x98\x80").index, id);
}

TEST_F(PropertyNameToIDTest, BeforeTheTableExistsGivesMinusOne)
{
    CleanupPropertyNameTable();
    EXPECT_EQ(PropertyNameToID(ScriptingStringNew("_Early")), -1);
    InitPropertyNameTable();
    EXPECT_EQ(GetPropertyNameID("_Other").index, 0) << "the early call was not queued";
}
