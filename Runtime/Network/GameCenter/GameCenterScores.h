#pragma once

// The scores half of the Game Center platform: reporting a score and loading a board's scores
// for a GcLeaderboard or a plain request. The kit answers on its
// threads; the managed records are built on the main thread from the callback queue.

#include <cstdint>
#include <string>
#include <vector>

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


// The non-null strings of a managed string array, in order (nulls are skipped).
std::vector<std::string> GameCenterTextsOf(ScriptingArrayRef array);
// The records of a 64-bit score value: low and high halves.
void SplitScoreValue(int64_t value, int32_t& low, int32_t& high);
// Leaderboard holders alive (tests and leak checks).
size_t GetLiveLeaderboardHolderCount();
// Shutdown: every holder is released (late completions then touch nothing).
void ReleaseLeaderboardHolders();

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringArg leaderboardID);
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg leaderboardID);
void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectRef self, ScriptingStringArg leaderboardID, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope);
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectRef self, ScriptingStringArg leaderboardID,
                                                       int32_t timeScope, ScriptingArrayRef userIDs);
int32_t GcLeaderboard_CUSTOM_Loading(ScriptingObjectRef self);
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectRef self);
