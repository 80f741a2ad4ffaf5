/*
 * Adapts script calls to the PlayerPrefs functions: string references are converted to UTF-8 on
 * the way in, and bool results become 0 or 1 on the way out. No state is kept between calls.
 */
#include "Runtime/Settings/PlayerPrefsBindings.h"

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Settings/PlayerPrefs.h"

int32_t PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringRef key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringToUTF8(key).c_str(), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringRef key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringToUTF8(key).c_str(), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringRef key, ScriptingStringRef value)
{
    // Both converted strings are temporaries that live until the end of this full expression, so
    // the two pointers stay valid for the whole call but must not be kept after it.
    return PlayerPrefs::SetString(ScriptingStringToUTF8(key).c_str(), ScriptingStringToUTF8(value).c_str()) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringRef key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToUTF8(key).c_str(), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringRef key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToUTF8(key).c_str(), defaultValue);
}

ScriptingStringRef PlayerPrefs_CUSTOM_GetString(ScriptingStringRef key, ScriptingStringRef defaultValue)
{
    const EngineString value =
        PlayerPrefs::GetString(ScriptingStringToUTF8(key).c_str(), ScriptingStringToUTF8(defaultValue).c_str());
    // The text is held in a local because its pointer and size must stay valid while the new
    // string is made.
    return ScriptingStringNewWithLength(value.c_str(), value.size());
}

int32_t PlayerPrefs_CUSTOM_HasKey(ScriptingStringRef key)
{
    return PlayerPrefs::HasKey(ScriptingStringToUTF8(key).c_str()) ? 1 : 0;
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringRef key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToUTF8(key).c_str());
}

void PlayerPrefs_CUSTOM_Save()
{
    PlayerPrefs::Save();
}
