#pragma once

// Users and friends of the Game Center platform: the local player's friends and other players
// by identifier, each handed to the scripts as a GcUserProfileData record with a placeholder
// image, then its photo, then the load's completion once every photo has arrived.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingBackend.h"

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

void LoadFriends();
void LoadUsers(const std::vector<std::string>& identifiers);

void GameCenterPlatform_CUSTOM_Internal_LoadFriends();
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayRef userIDs);
