#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"

// Script preferences (and the engine's own flags such as "StatsDone") kept between
// runs. On Linux they live in the process-wide LocalPreferenceStore, bound to a file in
// the user's data folder by OpenPlayerPrefs; until then they are kept in memory only.
//
// Keys: every '@' is stored as '_', so both spellings name the same preference. Values
// keep their kind: an integer is never read as a float nor a float as an integer, and
// only strings read as strings; a read of another kind answers the default.
namespace PlayerPrefs
{
// Always true.
bool SetInt(const char* key, int32_t value);
bool SetFloat(const char* key, float value);
bool SetString(const char* key, const char* value);

int32_t GetInt(const char* key, int32_t defaultValue);
float GetFloat(const char* key, float defaultValue);
EngineString GetString(const char* key, const char* defaultValue);

// True whatever the kind of the stored value.
bool HasKey(const char* key);
// Nothing happens for a missing key.
void DeleteKey(const char* key);
// Writes the preferences to their file now (when one is bound); false on failure.
bool Save();

// The key as stored: '@' replaced by '_' (a null key is the empty key).
EngineString MapKey(const char* key);
} // namespace PlayerPrefs

// The preferences file inside the user's data folder.
constexpr const char* kPlayerPrefsFileName = "prefs";

// Binds the preferences to "<userDataFolder>/prefs" and loads them (a missing file is an
// empty set). An empty or null folder keeps them in memory only. False when the file
// exists but cannot be read or is malformed (the entries before the fault are kept).
bool OpenPlayerPrefs(const char* userDataFolder);
