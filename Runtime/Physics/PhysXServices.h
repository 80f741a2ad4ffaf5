#pragma once

#include <atomic>

#include "Platform/PhysX/PhysX.h"

// What the engine hands the physics kit: its memory, its log, its job system, and a task
// by which the main thread learns that a step has finished.

// Kit memory comes from the engine allocator under the physics label, 16-byte aligned.
class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

// Kit reports become log entries: debug information once as plain log, warnings ignored,
// everything else an error with the kit's own file and line.
class ErrorStream : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;
};

// Kit tasks run as jobs; nobody waits on their fences.
class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override;
    uint32_t getWorkerCount() const override;
};

// Marks a step as done; the main thread runs jobs until it is. The thread that runs the
// task hands it back to the main thread only in release(), the last it touches of it: the
// next step may then set it up again at once.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    void run() override {}
    const char* getName() const override { return "Completion Task"; }
    void release() override;
    bool IsDone() const { return m_Done.load(); }

    // Steps the scene by dt and returns once the step's results are fetched, helping the
    // job system while it waits.
    void SimulateAndWait(physx::PxScene& scene, float dt);

private:
    std::atomic<bool> m_Done{false};
    physx::PxScene* m_Scene = nullptr;
};

NovodexAllocator& GetNovodexAllocator();
ErrorStream& GetPhysicsErrorStream();
PhysxJobDispatcher& GetPhysxJobDispatcher();
// The main scene's and the cloth scene's completion tasks.
CompletionTask& GetMainSceneCompletionTask();
CompletionTask& GetClothSceneCompletionTask();
