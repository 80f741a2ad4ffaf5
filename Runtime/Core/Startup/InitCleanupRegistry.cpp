#include "Runtime/Core/Startup/InitCleanupRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Constant-initialised: registrations from any static initialiser find it ready.
constinit InitCleanupRegistry s_Registry;
}

InitCleanupRegistry& InitCleanupRegistry::Get()
{
    return s_Registry;
}

void InitCleanupRegistry::Add(InitCleanupFunction init, InitCleanupFunction cleanup, int order, void* userData)
{
    s_Registry.AddEntry(init, cleanup, order, userData);
}

void InitCleanupRegistry::RunInits()
{
    s_Registry.RunAllInits();
}

void InitCleanupRegistry::RunCleanups()
{
    s_Registry.RunAllCleanups();
}

void InitCleanupRegistry::AddEntry(InitCleanupFunction init, InitCleanupFunction cleanup, int order, void* userData)
{
    if (m_Count >= kMaxEntries)
    {
        // A build-time limit: the set of sources registers more than the table holds.
        std::fputs("InitCleanupRegistry is full; raise kMaxEntries.\n", stderr);
        std::abort();
    }
    m_Entries[m_Count++] = Entry{order, userData, init, cleanup, false};
}

void InitCleanupRegistry::RunAllInits()
{
    std::sort(m_Entries, m_Entries + m_Count, [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // The count is read again after each call: inits may register further entries.
    for (int i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.init != nullptr && !entry.done)
        {
            entry.done = true;
            entry.init(entry.userData);
        }
    }
}

void InitCleanupRegistry::RunAllCleanups()
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        if (m_Entries[i].cleanup != nullptr)
            m_Entries[i].cleanup(m_Entries[i].userData);
    }
}
