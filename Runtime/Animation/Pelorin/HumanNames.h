#pragma once

// The names of the human description's body bones, body muscles and finger bones and
// muscles: one table of name parts, and the two full lists (92 muscles, 54 bones) that the
// animation start-up composes from it for the muscle-curve names of clips and the pose.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"

namespace pelorin
{
namespace human
{
constexpr int32_t kFingerCount = 5;
constexpr int32_t kFingerBoneCount = 3;   // per finger
constexpr int32_t kFingerMuscleCount = 4; // per finger
constexpr int32_t kBodyBoneCount = 24;
constexpr int32_t kBodyMuscleCount = 52;
constexpr int32_t kHandBoneCount = kFingerCount * kFingerBoneCount;     // 15
constexpr int32_t kHandMuscleCount = kFingerCount * kFingerMuscleCount; // 20
constexpr int32_t kMuscleNameCount = kBodyMuscleCount + 2 * kHandMuscleCount; // 92
constexpr int32_t kBoneNameCount = kBodyBoneCount + 2 * kHandBoneCount;       // 54

// Table entries; callers keep the index in range (0-4, 0-2, 0-3, 0-23, 0-51).
const char* GetFingerName(int32_t finger);
const char* GetFingerBoneName(int32_t bone);
const char* GetFingerMuscleName(int32_t muscle);
const char* GetBoneName(int32_t bone);
const char* GetMuscleName(int32_t muscle);

// "Left " or "Right ", the finger, one blank and the finger's muscle (i in 0-19) or bone
// (i in 0-14).
EngineString ComposeHandMuscleName(int32_t index, bool left);
EngineString ComposeHandBoneName(int32_t index, bool left);

// Made by the animation start-up, freed by its clean-up; null outside that time.
void BuildHumanNameLists();
void FreeHumanNameLists();
const dynamic_array<EngineString>* GetMuscleNameList();
const dynamic_array<EngineString>* GetBoneNameList();
} // namespace human
} // namespace pelorin
