#pragma once

// Boolean flags kept in the player's preferences as the strings "yes" and "no" (the
// hardware report's "StatsDone" is one). Any other stored value, including another
// letter case, or a missing key, gives the default.
bool GetPreferenceBool(const char* key, bool defaultValue);
void SetPreferenceBool(const char* key, bool value);
