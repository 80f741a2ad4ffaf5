#pragma once

#include <cstdint>

// The 128-bit identifier of a native plugin interface: two words in memory order, high
// then low; ordered by the high word, then the low word.
struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;

    friend bool operator==(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
    {
        return a.high == b.high && a.low == b.low;
    }
    friend bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

// The table native plugins receive. Its layout is fixed: plugins compile against it.
struct PluginInterfaces
{
    void* (*FindPluginInterface)(const PluginInterfaceGUID& guid);
    void (*AddPluginInterface)(const PluginInterfaceGUID& guid, void* ptr);
};

// The process-wide table; its functions work once the registry is initialised.
PluginInterfaces* GetPluginInterfaces();

// The registered interface, or null. The first registration under an identifier wins;
// later ones are dropped silently, and entries are never replaced or removed.
void* FindPluginInterface(const PluginInterfaceGUID& guid);
void AddPluginInterface(const PluginInterfaceGUID& guid, void* ptr);

// Start-up and clean-up of the registry (the start-up registry calls these: order -1 for
// the registry, 0 for the graphics interface). After clean-up lookups find nothing.
void InitializePluginInterfaceRegistry();
void CleanupPluginInterfaceRegistry();
