#pragma once

#include <cstdint>

typedef void (*InitCleanupFunction)(void* userData);

// Start-up work of engine sources, registered during static initialisation (without
// allocating) and run once the memory manager is ready: inits in ascending order,
// clean-ups in the reverse of that order at shutdown.
class InitCleanupRegistry
{
public:
    static constexpr int kMaxEntries = 350;

    struct Entry
    {
        int32_t order;
        void* userData;
        InitCleanupFunction init;
        InitCleanupFunction cleanup;
        bool done;
    };

    constexpr InitCleanupRegistry() : m_Entries{}, m_Count(0) {}

    // The process-wide registry.
    static void Add(InitCleanupFunction init, InitCleanupFunction cleanup, int order, void* userData = nullptr);
    static void RunInits();
    static void RunCleanups();
    static InitCleanupRegistry& Get();

    // The same operations on one registry object (tests use their own).
    void AddEntry(InitCleanupFunction init, InitCleanupFunction cleanup, int order, void* userData);
    void RunAllInits();
    void RunAllCleanups();
    int GetCount() const { return m_Count; }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    Entry m_Entries[kMaxEntries];
    int m_Count;
};

// A static object whose construction registers one entry with the process-wide registry.
class InitCleanupRegistration
{
public:
    InitCleanupRegistration(InitCleanupFunction init, InitCleanupFunction cleanup, int order = 0, void* userData = nullptr)
    {
        InitCleanupRegistry::Add(init, cleanup, order, userData);
    }
};
