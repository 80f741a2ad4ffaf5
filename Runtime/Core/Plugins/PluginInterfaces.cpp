/*
 * Maps interface identifiers to pointers in one sorted array and exposes lookup and registration
 * to plugins through a table of function pointers. Start-up creates the array before the graphics
 * interface is registered in it; before that and after clean-up, lookups return null and additions
 * are ignored.
 */
#include "Runtime/Core/Plugins/PluginInterfaces.h"

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterface.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
struct RegistryEntry
{
    PluginInterfaceGUID guid;
    void* ptr;
};

// Sorted by identifier. Written during start-up on the main thread; no lock.
dynamic_array<RegistryEntry>* g_Registry = nullptr;

PluginInterfaces g_PluginInterfaces = {nullptr, nullptr};

void* FindThunk(const PluginInterfaceGUID& guid)
{
    return FindPluginInterface(guid);
}

void AddThunk(const PluginInterfaceGUID& guid, void* ptr)
{
    AddPluginInterface(guid, ptr);
}

// Finds the first entry not below the identifier, which is both the possible match and the
// insertion point. The registry must exist.
RegistryEntry* LowerBound(const PluginInterfaceGUID& guid)
{
    return std::lower_bound(g_Registry->begin(), g_Registry->end(), guid,
                            [](const RegistryEntry& entry, const PluginInterfaceGUID& key)
                            { return entry.guid < key; });
}

void InitRegistry(void*)
{
    InitializePluginInterfaceRegistry();
}

void CleanupRegistry(void*)
{
    CleanupPluginInterfaceRegistry();
}

void InitGraphicsInterface(void*)
{
    RegisterGraphicsPluginInterface();
}

// Order -1 puts the registry before the graphics interface at 0, whose registration would
// otherwise be dropped.
InitCleanupRegistration g_RegistryRegistration(&InitRegistry, &CleanupRegistry, -1);
InitCleanupRegistration g_GraphicsRegistration(&InitGraphicsInterface, nullptr, 0);
} // namespace

PluginInterfaces* GetPluginInterfaces()
{
    return &g_PluginInterfaces;
}

void InitializePluginInterfaceRegistry()
{
    // A repeated call keeps the existing array and its entries.
    if (g_Registry == nullptr)
        g_Registry = TALVO_NEW(dynamic_array<RegistryEntry>, kMemPermanent)(kMemPermanent);
    g_PluginInterfaces.FindPluginInterface = &FindThunk;
    g_PluginInterfaces.AddPluginInterface = &AddThunk;
}

// The table keeps its function pointers, so a late call through it meets the null registry and
// does nothing. The registered objects themselves are not freed.
void CleanupPluginInterfaceRegistry()
{
    if (g_Registry != nullptr)
    {
        TALVO_DELETE(g_Registry, kMemPermanent);
        g_Registry = nullptr;
    }
}

void* FindPluginInterface(const PluginInterfaceGUID& guid)
{
    if (g_Registry == nullptr)
        return nullptr;
    RegistryEntry* it = LowerBound(guid);
    return it != g_Registry->end() && it->guid == guid ? it->ptr : nullptr;
}

void AddPluginInterface(const PluginInterfaceGUID& guid, void* ptr)
{
    if (g_Registry == nullptr)
        return;
    RegistryEntry* it = LowerBound(guid);
    if (it != g_Registry->end() && it->guid == guid)
        return;
    // Inserting at the lower bound keeps the array sorted, which the binary search relies on.
    g_Registry->insert(it, RegistryEntry{guid, ptr});
}
