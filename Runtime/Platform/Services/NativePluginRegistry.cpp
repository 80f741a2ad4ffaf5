/*
 * Keeps two process-wide tables, a list of plugin records and a name-to-name map, and passes
 * device and render events on to the listed plugins. Each table sits in a lazy holder, and a null
 * answer from it becomes -1, 0, null or false for the caller. Additions and clearing run under
 * gPluginMutex, but the event loops hold no lock while a plugin runs, so a handler can itself
 * register. Render events also depend on the hooks from SetPluginRenderDeviceHooks; device events
 * do not.
 */
#include "Runtime/Platform/Services/NativePluginRegistry.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Plugins/GraphicsPluginInterface.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
struct PluginList
{
    dynamic_array<NativePluginRecord> records{kMemManager};
};

struct PluginNameMap
{
    // Kept sorted by name.
    dynamic_array<std::pair<EngineString, EngineString>> entries{kMemManager};
};

LazyStaticHolder<PluginList> gPlugins(kMemManager, 16, kLazyStaticCreateAtInit, 0, "Platform", "NativePlugins");
LazyStaticHolder<PluginNameMap> gPluginNames(kMemManager, 16, kLazyStaticCreateAtInit, 0, "Platform", "PluginNames");

// Guards registration against a plugin registering from another thread during start-up.
Mutex gPluginMutex;

PluginRenderDeviceHooks gDeviceHooks;

// The length excludes the terminator: 255 bytes pass, 256 are refused. An empty name passes.
bool IsAcceptableName(const char* name)
{
    return name && std::strlen(name) <= kMaxPluginNameLength;
}

// Binary search for the first entry not less than name; the answer is the size when every entry is
// less. With a, c, e and the name d: step 1 probes c, which is less, so first becomes 2 and count
// 1; then e is not less, count drops to 0 and the answer is 2.
size_t LowerBound(const PluginNameMap& map, const char* name)
{
    size_t first = 0;
    size_t count = map.entries.size();
    while (count > 0)
    {
        const size_t step = count / 2;
        if (std::strcmp(map.entries[first + step].first.c_str(), name) < 0)
        {
            first += step + 1;
            count -= step + 1;
        }
        else
        {
            count = step;
        }
    }
    return first;
}
} // namespace

int32_t RegisterNativePlugin(const NativePluginRecord& record)
{
    Mutex::AutoLock lock(gPluginMutex);
    PluginList* plugins = gPlugins.Get();
    if (!plugins) // after clean-up
        return -1;
    plugins->records.push_back(record);
    // Records are only appended or cleared all together, so an index stays valid until
    // ClearNativePlugins.
    return int32_t(plugins->records.size() - 1);
}

void ClearNativePlugins()
{
    Mutex::AutoLock lock(gPluginMutex);
    if (PluginList* plugins = gPlugins.GetIfCreated())
        plugins->records.clear();
}

void SendPluginDeviceEvent(int32_t rendererKind, int32_t eventType)
{
    // Records the kind on initialise and runs the device-event callback list.
    SendGraphicsDeviceEvent(eventType, rendererKind);
    // Taken after the engine's callbacks have run, so a plugin registered by one of them still
    // gets this event.
    PluginList* plugins = gPlugins.Get();
    if (!plugins)
        return;
    // Index loop: a plugin may register another while handling the event.
    for (size_t i = 0; i < plugins->records.size(); ++i)
    {
        // The pointer is copied out before the call, so it does not matter if a registration
        // inside the handler moves the records.
        if (PluginDeviceEventFunction f = plugins->records[i].deviceEvent)
            f(rendererKind, eventType);
    }
}

int32_t GetPluginRendererKind()
{
    return GetPluginRendererType();
}

void SetPluginRenderDeviceHooks(const PluginRenderDeviceHooks& hooks)
{
    gDeviceHooks = hooks;
}

void RunPluginRenderEvent(int32_t eventId)
{
    // The hook itself is null until the device module installs it, hence the test before the call.
    if (!gDeviceHooks.deviceExists || !gDeviceHooks.deviceExists())
        return;
    PluginList* plugins = gPlugins.Get();
    if (!plugins)
        return;
    for (size_t i = 0; i < plugins->records.size(); ++i)
    {
        PluginRenderEventFunction f = plugins->records[i].renderEvent;
        if (!f)
            continue;
        // Each plugin gets its own begin and end pair, and either hook may be missing. Plugins
        // without a render function are skipped before the pair starts.
        if (gDeviceHooks.beginPluginRendering)
            gDeviceHooks.beginPluginRendering();
        f(eventId);
        if (gDeviceHooks.endPluginRendering)
            gDeviceHooks.endPluginRendering();
    }
}

int32_t GetPluginCount()
{
    PluginList* plugins = gPlugins.Get();
    return plugins ? int32_t(plugins->records.size()) : 0;
}

int32_t GetPluginAudioEffects(int32_t index, PluginAudioEffectDefinition*** definitions)
{
    PluginList* plugins = gPlugins.Get();
    if (!plugins || index < 0 || size_t(index) >= plugins->records.size() || !definitions)
        return 0;
    PluginAudioEffectFunction f = plugins->records[size_t(index)].audioEffects;
    if (!f)
        return 0;
    *definitions = nullptr;
    const int32_t count = f(definitions);
    // A negative count or a missing list would send the audio module off the end.
    if (count <= 0 || !*definitions)
    {
        *definitions = nullptr;
        return 0;
    }
    return count;
}

bool AddPluginNameMapping(const char* name, const char* target)
{
    if (!IsAcceptableName(name) || !IsAcceptableName(target))
        return false;
    Mutex::AutoLock lock(gPluginMutex);
    PluginNameMap* map = gPluginNames.Get();
    if (!map)
        return false;
    const size_t at = LowerBound(*map, name);
    // The search yields either the equal entry or the place to insert, so one lookup serves both.
    // A duplicate is refused and the earlier target stays.
    if (at < map->entries.size() && map->entries[at].first == name)
        return false;
    // Inserting exactly here keeps the order by strcmp that LowerBound relies on.
    map->entries.insert(map->entries.begin() + at, std::make_pair(EngineString(name), EngineString(target)));
    return true;
}

const char* FindPluginNameMapping(const char* name)
{
    if (!IsAcceptableName(name))
        return nullptr;
    PluginNameMap* map = gPluginNames.Get();
    if (!map)
        return nullptr;
    const size_t at = LowerBound(*map, name);
    // The returned text belongs to the map entry, so use or copy it before mappings are added or
    // cleared.
    if (at < map->entries.size() && map->entries[at].first == name)
        return map->entries[at].second.c_str();
    return nullptr;
}

int32_t GetPluginNameMappingCount()
{
    PluginNameMap* map = gPluginNames.Get();
    return map ? int32_t(map->entries.size()) : 0;
}

void ClearPluginNameMappings()
{
    Mutex::AutoLock lock(gPluginMutex);
    // An uncreated map is left uncreated, since there is nothing to empty.
    if (PluginNameMap* map = gPluginNames.GetIfCreated())
        map->entries.clear();
}
