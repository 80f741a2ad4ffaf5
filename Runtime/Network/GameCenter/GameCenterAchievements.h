#pragma once

// The achievement half of the Game Center platform: loading the local player's
// achievements, reporting progress against a cache of what was loaded, resetting them,
// the completion-banner choice and the achievement descriptions with their images.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

// The managed GcAchievementData record, filled in place (32 bytes).
struct GcAchievementDataRecord
{
    ScriptingStringRef identifier;
    double percentComplete;
    int32_t isCompleted;
    int32_t isHidden;
    int32_t lastReportedDate; // whole seconds since 1970, truncated
    int32_t padding;
};
static_assert(sizeof(GcAchievementDataRecord) == 32);

// The managed GcAchievementDescriptionData record (48 bytes); the image follows separately.
struct GcAchievementDescriptionDataRecord
{
    ScriptingStringRef identifier;
    ScriptingStringRef title;
    ScriptingObjectRef image;
    ScriptingStringRef achievedDescription;
    ScriptingStringRef unachievedDescription;
    int32_t isHidden;
    int32_t maximumPoints;
};
static_assert(sizeof(GcAchievementDescriptionDataRecord) == 48);

void LoadAchievementDescriptions();
void LoadAchievements();
void ReportAchievementProgress(const char* identifier, double progress);
void ResetAllAchievements();
void SetShowDefaultAchievementBanner(bool show);
// Tests and shutdown: forgets the cache and the banner choice.
void ResetAchievementState();

void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions();
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements();
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringArg identifier, double progress);
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements();
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(int32_t show);
