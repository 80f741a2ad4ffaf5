/*
 * Forwards each preference call to the one store returned by GetLocalPreferenceStore, with keys
 * first put into stored form by MapKey. Nothing is cached here, so the store holds all the state.
 * OpenPlayerPrefs chooses the path that the store is opened with.
 */
#include "Runtime/Settings/PlayerPrefs.h"

#include "Runtime/Core/Startup/LocalPreferenceStore.h"

namespace PlayerPrefs
{
EngineString MapKey(const char* key)
{
    // The replacement works on a copy, so the caller's text stays untouched: "user@id" gives
    // "user_id", always of equal length.
    EngineString mapped(key != nullptr ? key : "");
    for (size_t i = 0; i < mapped.size(); ++i)
    {
        if (mapped[i] == '@')
            mapped[i] = '_';
    }
    return mapped;
}

bool SetInt(const char* key, int32_t value)
{
    GetLocalPreferenceStore().SetInt(MapKey(key).c_str(), value);
    return true;
}

bool SetFloat(const char* key, float value)
{
    GetLocalPreferenceStore().SetFloat(MapKey(key).c_str(), value);
    return true;
}

bool SetString(const char* key, const char* value)
{
    GetLocalPreferenceStore().SetString(MapKey(key).c_str(), value != nullptr ? value : "");
    return true;
}

int32_t GetInt(const char* key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    // The store's answer decides, not the value, so a stored 0 comes back as 0 even when the
    // default is 5.
    return GetLocalPreferenceStore().GetInt(MapKey(key).c_str(), value) ? value : defaultValue;
}

float GetFloat(const char* key, float defaultValue)
{
    float value = defaultValue;
    return GetLocalPreferenceStore().GetFloat(MapKey(key).c_str(), value) ? value : defaultValue;
}

EngineString GetString(const char* key, const char* defaultValue)
{
    EngineString value;
    if (GetLocalPreferenceStore().GetString(MapKey(key).c_str(), value))
        return value;
    return EngineString(defaultValue != nullptr ? defaultValue : "");
}

bool HasKey(const char* key)
{
    return GetLocalPreferenceStore().HasKey(MapKey(key).c_str());
}

void DeleteKey(const char* key)
{
    GetLocalPreferenceStore().DeleteKey(MapKey(key).c_str());
}

bool Save()
{
    return GetLocalPreferenceStore().Save();
}
} // namespace PlayerPrefs

bool OpenPlayerPrefs(const char* userDataFolder)
{
    // Must come before the path is built: with an empty string, size() - 1 would wrap around and
    // index far outside the text.
    if (userDataFolder == nullptr || userDataFolder[0] == '\0')
        return GetLocalPreferenceStore().Open("");
    EngineString path(userDataFolder);
    // Both "data" and "data/" lead to "data/prefs".
    if (path[path.size() - 1] != '/')
        path += "/";
    path += kPlayerPrefsFileName;
    return GetLocalPreferenceStore().Open(path.c_str());
}
