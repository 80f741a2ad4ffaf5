/*
 * Moves operations from a pending list, through the loading thread, to a loading list that the
 * main thread finishes in order. AddToQueue signals m_WorkSemaphore once per operation; the
 * loading thread wakes, takes the highest priority, runs it and marks it loaded. On the main
 * thread IntegrateNextOperation works on the front of the loading list, within a budget, and then
 * completes and releases it. m_Mutex guards both lists, and m_IntegrationSemaphore holds the
 * loading thread back after operations that must finish before anything else loads.
 */
#include "Runtime/Serialize/Loading/PreloadManager.h"

#include <atomic>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"

namespace
{
PreloadManager* g_PreloadManager = nullptr;
PreloadScriptingHooks g_PreloadScriptingHooks;
CallbackArray g_WakeupCallbacks;
// The largest int32_t; as milliseconds it is about 24.8 days, so in practice time never ends an
// integration step.
constexpr int32_t kUnlimitedBudget = 2147483647;
// Loads of scenes, textures, meshes, fonts and audio clips measured 48 KiB deep; no function
// of ours keeps more than 16 KiB on the stack (docs/DEVELOPING.md, "Thread stacks").
constexpr uint32_t kLoadingThreadStack = platform::BuildStackSize(128 * 1024);
constexpr size_t kLoadingThreadTempSize = 256 * 1024;
} // namespace

static PreloadProceduralHooks g_PreloadProceduralHooks;

void SetPreloadProceduralHooks(const PreloadProceduralHooks& hooks)
{
    g_PreloadProceduralHooks = hooks;
}

void NoteProceduralStartedLoad()
{
    if (g_PreloadProceduralHooks.noteStartedLoad != nullptr)
        g_PreloadProceduralHooks.noteStartedLoad();
}

void SetPreloadScriptingHooks(const PreloadScriptingHooks& hooks)
{
    g_PreloadScriptingHooks = hooks;
}

const PreloadScriptingHooks& GetPreloadScriptingHooks()
{
    return g_PreloadScriptingHooks;
}

CallbackArray& GetLoadingThreadWakeupCallbacks()
{
    return g_WakeupCallbacks;
}

PreloadManager::PreloadManager()
    : m_PendingOperations(kMemDynamicArray), m_LoadingOperations(kMemDynamicArray), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("TalvoPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

// Milliseconds per frame. Values without a case of their own get 4.
int32_t PreloadManager::BudgetForPriority(int32_t priority)
{
    switch (priority)
    {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 10;
    case 3:
        return 4;
    case 4:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_Mutex);
    // This reference belongs to the queue and is given back in IntegrateNextOperation after
    // completion, or in Stop if the operation was never taken.
    operation->Retain();
    m_PendingOperations.push_back(operation);
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_PendingOperations.empty() || !m_LoadingOperations.empty();
}

void* PreloadManager::LoadingThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->LoadingThreadLoop();
    return nullptr;
}

void PreloadManager::LoadingThreadLoop()
{
    GetMemoryManager().SetTempAllocatorSize(kLoadingThreadTempSize);
    void* domain = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        // Taken and cleared under the lock, so a domain is used by the one thread start it was
        // stored for.
        domain = m_ScriptingDomain;
        m_ScriptingDomain = nullptr;
    }
    if (domain != nullptr && g_PreloadScriptingHooks.attachThread != nullptr)
        g_PreloadScriptingHooks.attachThread(domain);
    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        g_WakeupCallbacks.Invoke();
        // Checked after each wake, so quitting needs a signal on m_WorkSemaphore too. Operations
        // still pending are left for Stop to release.
        if (m_Thread.IsQuitSignaled())
            break;
        ProcessNextOperation();
    }
    if (domain != nullptr && g_PreloadScriptingHooks.detachThread != nullptr)
        g_PreloadScriptingHooks.detachThread();
}

void PreloadManager::StartThreadIfNeeded(bool flush)
{
    // A flush comes from Stop, which is waiting for the thread to end; starting it again here
    // would undo that.
    if (m_Thread.IsRunning() || flush)
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_PendingOperations.empty())
            return;
        // Read here because the current domain is that of the calling thread; the new thread could
        // not ask for it itself.
        m_ScriptingDomain =
            g_PreloadScriptingHooks.getCurrentDomain != nullptr ? g_PreloadScriptingHooks.getCurrentDomain() : nullptr;
    }
    // A thread that ended (after Stop) is joined before it is started again.
    if (m_Thread.HasThreadHandle())
        m_Thread.WaitForExit();
    m_Thread.Run(&PreloadManager::LoadingThreadEntry, this, kLoadingThreadStack);
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_PendingOperations.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_PendingOperations.size(); ++i)
    {
        // Strictly greater, so equal priorities keep their queue order: with priorities 0, 5, 5
        // the entry at index 1 is taken.
        if (m_PendingOperations[i]->GetPriority() > m_PendingOperations[best]->GetPriority())
            best = i;
    }
    PreloadManagerOperation* operation = m_PendingOperations[best];
    m_PendingOperations.erase(m_PendingOperations.begin() + best);
    // Both lists change under one lock, so HasPendingOperations cannot miss an operation on its
    // way from one to the other.
    m_LoadingOperations.push_back(operation);
    return operation;
}

void PreloadManager::ProcessNextOperation()
{
    PreloadManagerOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->RunOnLoadingThread();
    // Read before the state is set, because the operation may be gone afterwards.
    const bool canContinue = operation->LoadingThreadCanContinue();
    // After this store the main thread may finish and release the operation.
    operation->SetState(PreloadManagerOperation::kStateLoaded);
    // Sleeps until IntegrateNextOperation has run FinishOnMainThread for this operation, so no
    // other load overlaps it.
    if (!canContinue)
        m_IntegrationSemaphore.WaitForSignal();
}

// Works only on the oldest operation taken by the loading thread. One that is unfinished, or not
// allowed to activate, holds up those behind it.
bool PreloadManager::IntegrateNextOperation(int32_t flags, int32_t budgetMs)
{
    const bool flush = (flags & kIntegrateFlush) != 0;
    StartThreadIfNeeded(flush);
    RunAsyncUploads();

    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_LoadingOperations.empty())
            return false;
        operation = m_LoadingOperations[0];
    }
    // The state must be read before integrating. If it was already loaded, no more entries can
    // arrive and drained queues are final; read afterwards, it could turn loaded just after new
    // entries were pushed, and they would be lost when the queues are freed.
    const int32_t state = operation->GetState();
    // Runs even while the operation is still loading, so objects are integrated as they arrive.
    if (!operation->IntegrateWithinBudget(budgetMs))
        return false;
    // Its procedural materials are generated first.
    if (state == PreloadManagerOperation::kStateLoaded && g_PreloadProceduralHooks.isProcessing != nullptr &&
        g_PreloadProceduralHooks.isProcessing())
    {
        if (g_PreloadProceduralHooks.update != nullptr)
            g_PreloadProceduralHooks.update(flush);
        return false;
    }
    const bool allowActivation = operation->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kStateLoaded ||
        !(flush || allowActivation || (flags & kIntegrateBlocking) != 0))
        return false;
    {
        Mutex::AutoLock lock(m_Mutex);
        // Still the same operation although the lock was released in between: the loading thread
        // only appends, and removal happens only here.
        m_LoadingOperations.erase(m_LoadingOperations.begin());
    }
    operation->FinishOnMainThread();
    // Signalled after the main thread's part is complete, and before Release, since the operation
    // is still needed for the question.
    if (!operation->LoadingThreadCanContinue())
        m_IntegrationSemaphore.Signal();
    operation->SetState(PreloadManagerOperation::kStateDone);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    // One urgent operation makes the whole queue complete in this frame. The lock is dropped
    // before waiting, because the integration steps take it themselves.
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_Mutex);
        for (PreloadManagerOperation* operation : m_PendingOperations)
            mustComplete |= operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_LoadingOperations)
            mustComplete |= operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllOperations();
        return;
    }
    // The budget bounds how long the machine spends on integration in a frame: its time, on
    // any run (the loading thread's reads take the machine's time too, so when an
    // asynchronous load ends follows the machine even on a stepped run).
    const int32_t budget = BudgetForPriority(m_Thread.GetPriority());
    const uint64_t start = GetMonotonicTimeNanoseconds();
    for (;;)
    {
        const int32_t elapsed = static_cast<int32_t>((GetMonotonicTimeNanoseconds() - start) / 1000000ull);
        // Elapsed time is cut to whole milliseconds: with a budget of 4 and 1.7 ms spent, 3
        // remain. The loop ends when less than 1 is left or a step finishes nothing.
        const int32_t remaining = budget - elapsed;
        if (remaining < 1)
            break;
        if (!IntegrateNextOperation(0, remaining))
            break;
    }
}

void PreloadManager::WaitForAllOperations()
{
    const int32_t priority = m_Thread.GetPriority();
    // Raised so that the load the main thread is waiting for gets processor time sooner.
    m_Thread.SetPriority(kHighestPriority);
    while (HasPendingOperations())
    {
        IntegrateNextOperation(kIntegrateBlocking, kUnlimitedBudget);
        // Short naps: the loading thread needs the processor, not the main thread.
        Thread::Sleep(0.001);
    }
    // Restoring matters beyond scheduling, since UpdatePreloading derives the frame budget from
    // this priority.
    m_Thread.SetPriority(priority);
}

void PreloadManager::Stop()
{
    // Quit is set before the signal, so the woken thread sees it and leaves its loop instead of
    // taking another operation.
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool loading = false;
        {
            Mutex::AutoLock lock(m_Mutex);
            loading = !m_LoadingOperations.empty();
        }
        if (!m_Thread.IsRunning() && !loading)
            break;
        // Operations already taken are finished normally, with activation forced. This also wakes
        // a loading thread that sleeps on m_IntegrationSemaphore, which otherwise would never
        // reach its quit check.
        IntegrateNextOperation(kIntegrateFlush, kUnlimitedBudget);
        Thread::Sleep(0.001);
    }
    if (m_Thread.HasThreadHandle())
        m_Thread.WaitForExit();
    // Drops signals left by operations that were never taken, so a thread started later does not
    // wake for them.
    m_WorkSemaphore.Reset();
    Mutex::AutoLock lock(m_Mutex);
    for (PreloadManagerOperation* operation : m_PendingOperations)
    {
        // Cancelled before the release, so dropping the last reference cannot report a completion
        // that did not happen.
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_PendingOperations.clear();
    m_PendingOperations.shrink_to_fit();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = TALVO_NEW(PreloadManager, kMemManager)();
    return *g_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return g_PreloadManager;
}

void ReleasePreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    // The destructor calls Stop, so this can block until the operations already being loaded are
    // finished.
    TALVO_DELETE(g_PreloadManager, kMemManager);
    g_PreloadManager = nullptr;
}
