#pragma once

// The scores half of the Game Center platform: reporting a score, loading a board's scores
// for a GcLeaderboard or a plain request, and loading other users. The kit answers on its
// threads; the managed records are built on the main thread from the callback queue.

#include <cstdint>

#include "Runtime/Scripting/ScriptingBackend.h"

// The managed GcScoreData record (48 bytes): the value in two halves, the date in whole seconds.
struct GcScoreDataRecord
{
    ScriptingStringRef category;
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    int32_t padding0;
    ScriptingStringRef formattedValue;
    ScriptingStringRef playerID;
    int32_t rank;
    int32_t padding1;
};
static_assert(sizeof(GcScoreDataRecord) == 48);

// The managed GcUserProfileData record (32 bytes): a friend only when the flag is 1.
struct GcUserProfileDataRecord
{
    ScriptingStringRef userName;
    ScriptingStringRef userID;
    int32_t isFriend;
    int32_t padding;
    ScriptingObjectRef image;
};
static_assert(sizeof(GcUserProfileDataRecord) == 32);

// The records of a 64-bit score value: low and high halves.
void SplitScoreValue(int64_t value, int32_t& low, int32_t& high);
// Leaderboard holders alive (tests and leak checks).
size_t GetLiveLeaderboardHolderCount();
// Shutdown: every holder is released (late completions then touch nothing).
void ReleaseLeaderboardHolders();

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringArg leaderboardID);
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg leaderboardID);
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayRef userIDs);
void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectRef self, ScriptingStringArg leaderboardID, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope);
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectRef self, ScriptingStringArg leaderboardID,
                                                       int32_t timeScope, ScriptingArrayRef userIDs);
int32_t GcLeaderboard_CUSTOM_Loading(ScriptingObjectRef self);
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectRef self);
