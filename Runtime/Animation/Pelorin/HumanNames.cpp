/*
 * Keeps the parts of human bone and muscle names in one static array, cut into five consecutive
 * ranges by base offsets, and builds the full names from it. The single-name getters return
 * pointers into that array, while the hand composers join side, finger and part into a new string.
 * BuildHumanNameLists goes through both to fill two heap lists held in file-level pointers, and
 * FreeHumanNameLists releases them. A list pointer handed out stays valid only until the next
 * build or free.
 */
#include "Runtime/Animation/Pelorin/HumanNames.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace pelorin
{
namespace human
{
namespace
{
// Fingers [0-4], finger bones [5-7], finger muscles [8-11], body bones [12-35], body
// muscles [36-87].
const char* const kNames[] = {
    "Thumb", "Index", "Middle", "Ring", "Little",
    "Proximal", "Intermediate", "Distal",
    "1 Stretched", "Spread", "2 Stretched", "3 Stretched",
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest",
    "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm",
    "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
};
// Checks the count alone (5 + 3 + 4 + 24 + 52). A forgotten comma, which joins two literals into
// one entry, is caught here; two swapped entries are not.
static_assert(std::size(kNames) == 88, "one table of 88 name parts");

// Each base is the previous base plus the length of its range, so a name added to one range shifts
// the bases after it: bones start at 8 + 4 = 12, muscles at 12 + 24 = 36.
constexpr int32_t kFingerBase = 0;
constexpr int32_t kFingerBoneBase = 5;
constexpr int32_t kFingerMuscleBase = 8;
constexpr int32_t kBoneBase = 12;
constexpr int32_t kMuscleBase = 36;

dynamic_array<EngineString>* gMuscleNames = nullptr;
dynamic_array<EngineString>* gBoneNames = nullptr;

EngineString ComposeHandName(bool left, const char* finger, const char* part)
{
    EngineString name(left ? "Left " : "Right ");
    name += finger;
    name += " ";
    name += part;
    return name;
}
} // namespace

const char* GetFingerName(int32_t finger)
{
    return kNames[kFingerBase + finger];
}

const char* GetFingerBoneName(int32_t bone)
{
    return kNames[kFingerBoneBase + bone];
}

const char* GetFingerMuscleName(int32_t muscle)
{
    return kNames[kFingerMuscleBase + muscle];
}

const char* GetBoneName(int32_t bone)
{
    return kNames[kBoneBase + bone];
}

const char* GetMuscleName(int32_t muscle)
{
    return kNames[kMuscleBase + muscle];
}

// The index runs finger by finger, four muscles each: 6 gives finger 6 / 4 = 1 and muscle 6 % 4 =
// 2, "Left Index 2 Stretched" for the left hand.
EngineString ComposeHandMuscleName(int32_t index, bool left)
{
    return ComposeHandName(left, GetFingerName(index / kFingerMuscleCount), GetFingerMuscleName(index % kFingerMuscleCount));
}

// Three bones per finger: 14 gives finger 4 and bone 2, "Right Little Distal" for the right hand.
EngineString ComposeHandBoneName(int32_t index, bool left)
{
    return ComposeHandName(left, GetFingerName(index / kFingerBoneCount), GetFingerBoneName(index % kFingerBoneCount));
}

void BuildHumanNameLists()
{
    // A second build replaces the lists instead of leaking the first pair.
    FreeHumanNameLists();
    gMuscleNames = TALVO_NEW(dynamic_array<EngineString>, kMemAnimation)(kMemAnimation);
    gMuscleNames->reserve(kMuscleNameCount);
    // Body first, then left hand, then right. Position 72 becomes 72 - 52 - 20 = 0, "Right Thumb 1
    // Stretched".
    for (int32_t k = 0; k < kMuscleNameCount; ++k)
    {
        if (k < kBodyMuscleCount)
            gMuscleNames->push_back(EngineString(GetMuscleName(k)));
        else if (k < kBodyMuscleCount + kHandMuscleCount)
            gMuscleNames->push_back(ComposeHandMuscleName(k - kBodyMuscleCount, true));
        else
            gMuscleNames->push_back(ComposeHandMuscleName(k - kBodyMuscleCount - kHandMuscleCount, false));
    }
    gBoneNames = TALVO_NEW(dynamic_array<EngineString>, kMemAnimation)(kMemAnimation);
    gBoneNames->reserve(kBoneNameCount);
    // Same layout with 24 body bones and 15 per hand: 39 becomes 39 - 24 - 15 = 0, "Right Thumb
    // Proximal".
    for (int32_t k = 0; k < kBoneNameCount; ++k)
    {
        if (k < kBodyBoneCount)
            gBoneNames->push_back(EngineString(GetBoneName(k)));
        else if (k < kBodyBoneCount + kHandBoneCount)
            gBoneNames->push_back(ComposeHandBoneName(k - kBodyBoneCount, true));
        else
            gBoneNames->push_back(ComposeHandBoneName(k - kBodyBoneCount - kHandBoneCount, false));
    }
}

void FreeHumanNameLists()
{
    if (gMuscleNames != nullptr)
        TALVO_DELETE(gMuscleNames, kMemAnimation);
    if (gBoneNames != nullptr)
        TALVO_DELETE(gBoneNames, kMemAnimation);
    // Without the reset a second free would delete the lists twice, and the getters would return
    // freed memory.
    gMuscleNames = nullptr;
    gBoneNames = nullptr;
}

const dynamic_array<EngineString>* GetMuscleNameList()
{
    return gMuscleNames;
}

const dynamic_array<EngineString>* GetBoneNameList()
{
    return gBoneNames;
}
} // namespace human
} // namespace pelorin
