/*
 * Checks that KeyToString and StringToKey are exact inverses over the named key codes. Fixed pairs
 * pin the first and last codes of the main ranges, two tests cover codes and names that must not
 * resolve, and a full sweep proves that names are unique. The functions need no input manager, so
 * these are plain tests without a fixture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Input/KeyCodes.h"

TEST(KeyCodes, NamesOfTheTable)
{
    struct Case
    {
        KeyCode code;
        const char* name;
    };
    const Case cases[] = {
        {8, "backspace"},
        {13, "return"},
        {27, "escape"},
        {32, "space"},
        {33, "!"},
        {48, "0"},
        {64, "@"},
        {91, "["},
        {92, "\\"},
        {96, "`"},
        {97, "a"},
        {122, "z"},
        {127, "delete"},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {265, "[9]"},
        {266, "[.]"},
        {270, "[+]"},
        {271, "enter"},
        {280, "page up"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {300, "numlock"},
        {304, "left shift"},
        {306, "left ctrl"},
        {308, "left alt"},
        {313, "alt gr"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {369, "joystick 1 button 19"},
        {370, "joystick 2 button 0"},
        {569, "joystick 11 button 19"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.name, KeyToString(c.code)) << c.code;
        EXPECT_EQ(c.code, StringToKey(c.name)) << c.name;
    }
}

TEST(KeyCodes, CodesWithoutNameAndOutOfRange)
{
    // Gaps between ranges, such as 297 and 299 between f15 and numlock, and codes outside the
    // table must give an empty string, not null: EXPECT_STREQ tells the two apart.
    for (KeyCode code :
         {0, 7, 10, 11, 14, 18, 20, 26, 28, 31, 37, 65, 90, 123, 126, 128, 159, 297, 299, -1, 570, 100000})
        EXPECT_STREQ("", KeyToString(code)) << code;
}

TEST(KeyCodes, UnknownNamesGiveNone)
{
    // Lookup is exact and case-sensitive; no message is logged for an unknown name.
    for (const char* name : {"", "Space", "SPACE", " space", "space ", "mouse 7", "joystick 12 button 0",
                             "joystick button 20", "world 96", "f16", "%", "A", "Z", "nonsense"})
        EXPECT_EQ(kKeyNone, StringToKey(name)) << name;
    EXPECT_EQ(kKeyNone, StringToKey(nullptr));
    EXPECT_EQ(32, StringToKey("space"));
}

TEST(KeyCodes, EveryNamedCodeRoundTripsAndNamesAreUnique)
{
    std::set<std::string> seen;
    int named = 0;
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        // A name used twice would make the insert fail here, and StringToKey could return only one
        // of its two codes.
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(code, StringToKey(name.c_str())) << name;
    }
    // 6 + 1 + 31 + 32 + 1 + 96 + 15 + 11 + 15 + 23 + 7 + 20 + 220
    EXPECT_EQ(478, named);
    // Lookup must work again after the cleanup. The name asked for is the last joystick code: 350
    // + 10 * 20 + 19 = 569.
    CleanupKeyNames();
    EXPECT_EQ(569, StringToKey("joystick 11 button 19"));
}
