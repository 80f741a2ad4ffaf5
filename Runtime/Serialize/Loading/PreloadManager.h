#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"

// Runs every background load: one queue, one loading thread ("TalvoPreload"), and the
// main thread's integration of finished operations under a per-frame time budget.
class PreloadManager
{
public:
    enum IntegrateFlags : int32_t
    {
        kIntegrateFlush = 1,
        kIntegrateBlocking = 2,
    };

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference. The thread starts at the next integration that finds work.
    void AddToQueue(PreloadManagerOperation* operation);
    // Once per frame (the player loop's load-integration phase).
    void UpdatePreloading();
    // Blocks until both lists are empty; scene activation is forced.
    void WaitForAllOperations();
    bool HasPendingOperations();
    // Stops the thread and releases what never reached it, without its callbacks.
    void Stop();

    // One integration step; answers whether an operation was finished.
    bool IntegrateNextOperation(int32_t flags, int32_t budgetMs);

    // The frame budget for a loading-thread priority.
    static int32_t BudgetForPriority(int32_t priority);

    Thread& GetThread() { return m_Thread; }
    void SetThreadPriority(int32_t priority) { m_Thread.SetPriority(priority); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* LoadingThreadEntry(void* self);
    void LoadingThreadLoop();
    void StartThreadIfNeeded(bool flush);
    PreloadManagerOperation* TakeNextOperation();
    void ProcessNextOperation();

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_Mutex;
    dynamic_array<PreloadManagerOperation*> m_PendingOperations;
    dynamic_array<PreloadManagerOperation*> m_LoadingOperations;
    void* m_ScriptingDomain;
};

PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void ReleasePreloadManager();

// The loading thread's view of the managed runtime: it attaches to the domain the main
// thread was in when it started the thread. Installed by the scripting bridge; without
// it the thread runs unattached.
struct PreloadScriptingHooks
{
    void* (*getCurrentDomain)() = nullptr;
    void (*attachThread)(void* domain) = nullptr;
    void (*detachThread)() = nullptr;
};
void SetPreloadScriptingHooks(const PreloadScriptingHooks& hooks);
const PreloadScriptingHooks& GetPreloadScriptingHooks();

// Procedural materials loaded by an operation are generated before it reports done: while
// the system is busy, integration lets it update (skipping animation when flushing) and
// keeps the operation. Each load also counts its start with the system, on the loading
// thread. Installed by the player's composition root.
struct PreloadProceduralHooks
{
    bool (*isProcessing)() = nullptr;
    void (*update)(bool flush) = nullptr;
    void (*noteStartedLoad)() = nullptr;
};
void SetPreloadProceduralHooks(const PreloadProceduralHooks& hooks);
// What a load operation calls first on the loading thread.
void NoteProceduralStartedLoad();

// Run on the loading thread each time it wakes, before it looks for work.
CallbackArray& GetLoadingThreadWakeupCallbacks();
