#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class Object;

// A reference-counted handle of background work that scripts poll and coroutines wait
// on. Created with one reference; the last Release deletes it.
class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* target, void* userData);
    typedef void (*CleanupFunction)(void* userData);

    AsyncOperation() = default;
    // Operations live under the serialization label; the last Release deletes them.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t priority) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(); }

    // One callback per operation; all nulls clear it.
    void SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CleanupFunction cleanup);
    bool HasCompletionCallback() const { return m_Callback != nullptr; }
    // Calls the callback when its target (loaded on demand) exists, then the clean-up.
    void InvokeCompletionCallback();
    // The clean-up only.
    void CancelCompletionCallback();

protected:
    virtual ~AsyncOperation() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback m_Callback = nullptr;
    CleanupFunction m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_TargetInstanceID = 0;
};

// The priority a script asks for: a negative value is logged and taken as 0.
int32_t ScriptPriorityOrZero(int32_t priority);

// An operation run by the preload manager: a loading half on the "TalvoPreload" thread,
// then an integration half on the main thread spread over frames.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State : int32_t
    {
        kStateLoading = 0,
        kStateLoaded = 1,
        kStateDone = 2,
    };

    bool IsDone() const override { return GetState() == kStateDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    int32_t GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    virtual void RunOnLoadingThread() = 0;
    // False while integration still has work; must return once the budget is used.
    virtual bool IntegrateWithinBudget(int32_t budgetMs) { return true; }
    virtual void FinishOnMainThread() {}
    virtual bool MustCompleteNextFrame() const { return false; }
    virtual bool LoadingThreadCanContinue() const { return true; }

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    void SetState(int32_t state) { m_State.store(state, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }

protected:
    // Where a loader on the loading thread writes the progress directly.
    std::atomic<float>* GetProgressOutput() { return &m_Progress; }

private:
    std::atomic<int32_t> m_State{kStateLoading};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
