/*
 * Pins the name tables by index, the way a hand name is put together from side, finger and part,
 * and the combined muscle and bone lists. The tables and composed strings need no setup, but the
 * lists are state shared by the whole process. They are absent until BuildHumanNameLists runs and
 * absent again after FreeHumanNameLists, so the list test walks through that order and ends where
 * it began.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Animation/Pelorin/HumanNames.h"

namespace
{
using namespace pelorin::human;

TEST(HumanNamesTest, TableEntriesAtTheirIndices)
{
    EXPECT_STREQ("Thumb", GetFingerName(0));
    EXPECT_STREQ("Little", GetFingerName(4));
    EXPECT_STREQ("Proximal", GetFingerBoneName(0));
    EXPECT_STREQ("Distal", GetFingerBoneName(2));
    EXPECT_STREQ("1 Stretched", GetFingerMuscleName(0));
    EXPECT_STREQ("3 Stretched", GetFingerMuscleName(3));
    EXPECT_STREQ("Hips", GetBoneName(0));
    EXPECT_STREQ("Jaw", GetBoneName(23));
    EXPECT_STREQ("Spine Front-Back", GetMuscleName(0));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleName(51));
}

TEST(HumanNamesTest, HandNamesCarryTheSidePrefixFingerAndPart)
{
    EXPECT_STREQ("Left Thumb 1 Stretched", ComposeHandMuscleName(0, true).c_str());
    // A hand has four muscles per finger, so 19 = 4 * 4 + 3 is finger 4, part 3. Bones come three
    // per finger: 4 = 1 * 3 + 1 is finger 1, part 1.
    EXPECT_STREQ("Right Little 3 Stretched", ComposeHandMuscleName(19, false).c_str());
    EXPECT_STREQ("Right Index Intermediate", ComposeHandBoneName(4, false).c_str());
    EXPECT_STREQ("Left Ring Spread", ComposeHandMuscleName(13, true).c_str());
}

TEST(HumanNamesTest, ComposedListsHoldBodyThenLeftThenRightHand)
{
    // Holds only if no earlier test in the process left the lists built.
    ASSERT_EQ(nullptr, GetMuscleNameList());
    BuildHumanNameLists();
    const auto* muscles = GetMuscleNameList();
    const auto* bones = GetBoneNameList();
    ASSERT_NE(nullptr, muscles);
    ASSERT_NE(nullptr, bones);
    // 52 body muscles plus 20 per hand make 92; 24 body bones plus 15 per hand make 54.
    ASSERT_EQ(92u, muscles->size());
    ASSERT_EQ(54u, bones->size());
    EXPECT_EQ(92u, muscles->capacity());

    struct Case
    {
        size_t index;
        const char* name;
    };
    const Case muscleCases[] = {{0, "Spine Front-Back"},         {51, "Right Hand In-Out"},
                                {52, "Left Thumb 1 Stretched"},  {71, "Left Little 3 Stretched"},
                                {72, "Right Thumb 1 Stretched"}, {91, "Right Little 3 Stretched"}};
    for (const Case& c : muscleCases)
        EXPECT_STREQ(c.name, (*muscles)[c.index].c_str()) << c.index;
    const Case boneCases[] = {{0, "Hips"},
                              {23, "Jaw"},
                              {24, "Left Thumb Proximal"},
                              {38, "Left Little Distal"},
                              {39, "Right Thumb Proximal"},
                              {53, "Right Little Distal"}};
    for (const Case& c : boneCases)
        EXPECT_STREQ(c.name, (*bones)[c.index].c_str()) << c.index;

    // Every name is told apart from every other: curves are bound by these names' hashes.
    std::set<std::string> distinct;
    for (const EngineString& name : *muscles)
        distinct.insert(name.c_str());
    for (const EngineString& name : *bones)
        distinct.insert(name.c_str());
    // One set takes both lists, so a muscle sharing its name with a bone would also lower the
    // count.
    EXPECT_EQ(92u + 54u, distinct.size());

    BuildHumanNameLists(); // again: the old lists are replaced, not leaked
    FreeHumanNameLists();
    EXPECT_EQ(nullptr, GetMuscleNameList());
    EXPECT_EQ(nullptr, GetBoneNameList());
}
} // namespace
