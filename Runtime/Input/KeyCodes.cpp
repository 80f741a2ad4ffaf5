#include "Runtime/Input/KeyCodes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// Longest name: "joystick 11 button 19" (21); room for the widest numbers the formats allow.
constexpr int kMaxNameLength = 48;

struct KeyNameTable
{
    char names[kKeyCodeCount][kMaxNameLength];
    // Codes with a name, sorted by name for the reverse lookup.
    KeyCode sorted[kKeyCodeCount];
    int32_t sortedCount;
};

KeyNameTable g_Table;
std::atomic<bool> g_Built{false};
std::mutex g_BuildMutex;

void SetName(KeyCode code, const char* name)
{
    std::snprintf(g_Table.names[code], kMaxNameLength, "%s", name);
}

void FillNames()
{
    std::memset(g_Table.names, 0, sizeof(g_Table.names));
    SetName(8, "backspace");
    SetName(9, "tab");
    SetName(12, "clear");
    SetName(13, "return");
    SetName(19, "pause");
    SetName(27, "escape");
    SetName(32, "space");
    for (KeyCode code = 33; code <= 64; ++code)
    {
        if (code != 37)
            g_Table.names[code][0] = static_cast<char>(code);
    }
    for (KeyCode code = 91; code <= 122; ++code)
    {
        // 97..122 are the lower-case letters, which are their own ASCII characters.
        g_Table.names[code][0] = static_cast<char>(code);
    }
    SetName(127, "delete");
    for (KeyCode code = 160; code <= 255; ++code)
        std::snprintf(g_Table.names[code], kMaxNameLength, "world %d", code - 160);
    for (KeyCode code = 256; code <= 265; ++code)
        std::snprintf(g_Table.names[code], kMaxNameLength, "[%d]", code - 256);
    static const char* const kKeypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]"};
    for (int i = 0; i < 5; ++i)
        SetName(266 + i, kKeypad[i]);
    static const char* const kNavigation[] = {"enter",  "equals", "up",  "down",    "right",    "left",
                                              "insert", "home",   "end", "page up", "page down"};
    for (int i = 0; i < 11; ++i)
        SetName(271 + i, kNavigation[i]);
    for (KeyCode code = 282; code <= 296; ++code)
        std::snprintf(g_Table.names[code], kMaxNameLength, "f%d", code - 281);
    static const char* const kModifiers[] = {"numlock",    "caps lock",    "scroll lock", "right shift", "left shift",
                                             "right ctrl", "left ctrl",    "right alt",   "left alt",    "right cmd",
                                             "left cmd",   "left super",   "right super", "alt gr",      "compose",
                                             "help",       "print screen", "sys req",     "break",       "menu",
                                             "power",      "euro",         "undo"};
    for (int i = 0; i < 23; ++i)
        SetName(300 + i, kModifiers[i]);
    for (int n = 0; n < kMouseButtonCount; ++n)
        std::snprintf(g_Table.names[kKeyMouse0 + n], kMaxNameLength, "mouse %d", n);
    for (int n = 0; n < 20; ++n)
        std::snprintf(g_Table.names[kKeyJoystickButton0 + n], kMaxNameLength, "joystick button %d", n);
    for (int joystick = 1; joystick <= 11; ++joystick)
    {
        for (int n = 0; n < 20; ++n)
            std::snprintf(g_Table.names[kKeyJoystick1Button0 + 20 * (joystick - 1) + n], kMaxNameLength,
                          "joystick %d button %d", joystick, n);
    }
}

void Build()
{
    if (g_Built.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_BuildMutex);
    if (g_Built.load(std::memory_order_relaxed))
        return;
    FillNames();
    g_Table.sortedCount = 0;
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
    {
        if (g_Table.names[code][0] != '\0')
            g_Table.sorted[g_Table.sortedCount++] = code;
    }
    std::sort(g_Table.sorted, g_Table.sorted + g_Table.sortedCount,
              [](KeyCode a, KeyCode b) { return std::strcmp(g_Table.names[a], g_Table.names[b]) < 0; });
    g_Built.store(true, std::memory_order_release);
}
} // namespace

void InitializeKeyNames()
{
    Build();
}

void CleanupKeyNames()
{
    // The table lives in static storage: dropping it only means rebuilding on next use.
    std::lock_guard<std::mutex> lock(g_BuildMutex);
    g_Built.store(false, std::memory_order_release);
}

const char* KeyToString(KeyCode code)
{
    if (!IsValidKeyCode(code))
        return "";
    Build();
    return g_Table.names[code];
}

KeyCode StringToKey(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return kKeyNone;
    Build();
    const KeyCode* begin = g_Table.sorted;
    const KeyCode* end = g_Table.sorted + g_Table.sortedCount;
    const KeyCode* found = std::lower_bound(
        begin, end, name, [](KeyCode code, const char* key) { return std::strcmp(g_Table.names[code], key) < 0; });
    if (found != end && std::strcmp(g_Table.names[*found], name) == 0)
        return *found;
    return kKeyNone;
}
