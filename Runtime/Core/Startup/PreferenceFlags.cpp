/*
 * Maps booleans to two exact strings in the process-wide preference store, with the caller's
 * default covering whatever the reader does not recognise.
 */
#include "Runtime/Core/Startup/PreferenceFlags.h"

#include <cstring>

#include "Runtime/Core/Startup/LocalPreferenceStore.h"

bool GetPreferenceBool(const char* key, bool defaultValue)
{
    EngineString value;
    // GetString is also false for a value of another type.
    if (!GetLocalPreferenceStore().GetString(key, value))
        return defaultValue;
    if (std::strcmp(value.c_str(), "yes") == 0)
        return true;
    if (std::strcmp(value.c_str(), "no") == 0)
        return false;
    return defaultValue;
}

void SetPreferenceBool(const char* key, bool value)
{
    GetLocalPreferenceStore().SetString(key, value ? "yes" : "no");
}
