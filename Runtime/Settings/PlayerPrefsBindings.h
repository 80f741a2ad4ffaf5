#pragma once

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.PlayerPrefs's internal calls over the engine's
// preferences (PlayerPrefs.h): keys and texts as UTF-8, a null key as the empty key,
// booleans as 0 or 1. The writes report success.
int32_t PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringRef key, int32_t value);
int32_t PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringRef key, float value);
int32_t PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringRef key, ScriptingStringRef value);
int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringRef key, int32_t defaultValue);
float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringRef key, float defaultValue);
// The stored text, else the default, as a new string (a null default gives "").
ScriptingStringRef PlayerPrefs_CUSTOM_GetString(ScriptingStringRef key, ScriptingStringRef defaultValue);
int32_t PlayerPrefs_CUSTOM_HasKey(ScriptingStringRef key);
void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringRef key);
void PlayerPrefs_CUSTOM_Save();
