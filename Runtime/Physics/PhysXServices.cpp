#include "Runtime/Physics/PhysXServices.h"

#include <thread>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return TALVO_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void NovodexAllocator::deallocate(void* ptr)
{
    if (ptr != nullptr)
        TALVO_FREE(kMemPhysics, ptr);
}

void ErrorStream::reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line)
{
    switch (code)
    {
        case physx::PxErrorCode::eDEBUG_INFO:
            LogStringOnce(message, kLogFlagsLog);
            break;
        case physx::PxErrorCode::eDEBUG_WARNING:
        case physx::PxErrorCode::ePERF_WARNING:
            break;
        default:
            LogString(message, 0, file != nullptr ? file : "", line, kLogFlagsError);
            break;
    }
}

namespace
{
// Set while this thread steps a scene, running the kit's tasks until the step is over.
thread_local bool t_SteppingScene = false;

void RunKitTask(void* userData)
{
    auto* task = static_cast<physx::PxBaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    if (!JobSystemExists())
    {
        // Without a job system the task runs where it was submitted.
        RunKitTask(&task);
        return;
    }
    JobFence fence;
    // A scene's step is one task and then its completion, one after the other: the thread
    // stepping the scene runs what it submits itself while it waits, so it wakes no worker
    // for them (one that is awake may still take them).
    ScheduleJob(fence, &RunKitTask, &task, t_SteppingScene ? kJobFlagCallerWaits : 0);
    // The fence is dropped at once: the completion task tells when the work is over.
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    return JobSystemExists() ? static_cast<uint32_t>(GetJobQueueThreadCount()) : 0u;
}

void CompletionTask::release()
{
    if (mCont != nullptr)
        mCont->removeReference();
    m_Done.store(true, std::memory_order_release);
}

void CompletionTask::SimulateAndWait(physx::PxScene& scene, float dt)
{
    physx::PxTaskManager* manager = scene.getTaskManager();
    mRefCount.store(1);
    mTm = manager;
    mCont = nullptr;
    m_Scene = &scene;
    m_Done.store(false);
    t_SteppingScene = true;
    scene.simulate(dt, this);
    removeReference();
    while (!m_Done.load(std::memory_order_acquire))
    {
        if (!JobSystemExists() || !ExecuteOneJobIfAvailable())
            std::this_thread::yield();
    }
    t_SteppingScene = false;
    scene.fetchResults(true);
}

NovodexAllocator& GetNovodexAllocator()
{
    static NovodexAllocator allocator;
    return allocator;
}

ErrorStream& GetPhysicsErrorStream()
{
    static ErrorStream stream;
    return stream;
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    static PhysxJobDispatcher dispatcher;
    return dispatcher;
}

CompletionTask& GetMainSceneCompletionTask()
{
    static CompletionTask task;
    return task;
}

CompletionTask& GetClothSceneCompletionTask()
{
    static CompletionTask task;
    return task;
}
