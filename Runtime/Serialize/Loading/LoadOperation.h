#pragma once

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <cstdint>
#include <set>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/Loading/IntegrationFifo.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"

class Object;
struct AsyncUploadCommand;

// Loads a list of objects on the loading thread; the main thread integrates them a few
// at a time. Textures whose data is still being uploaded wait in their own queue.
class LoadOperation : public PreloadManagerOperation
{
public:
    struct AwaitingUpload
    {
        AsyncUploadCommand* command;
        int64_t count;
        int32_t instanceID;
        int32_t padding;
    };

    LoadOperation();

    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }

    void RunOnLoadingThread() override;
    bool IntegrateWithinBudget(int32_t budgetMs) override;
    void FinishOnMainThread() override;

    // The per-object callback of every load: asset classes go to integration early.
    static void QueueLoadedObjectForIntegration(Object* object, void* operation);

    IntegrationFifo& GetObjectsToIntegrate() { return m_ObjectsToIntegrate; }
    IntegrationFifo& GetObjectsAwaitingUpload() { return m_ObjectsAwaitingUpload; }

protected:
    ~LoadOperation() override;
    void PrepareProgress(LoadProgress& progress, float total);
    // Moves every object loaded and not yet integrated into the integration queue.
    void CollectLoadedObjects();
    void FreeQueues();

    dynamic_array<int32_t> m_InstanceIDs;
    IntegrationFifo m_ObjectsToIntegrate;
    IntegrationFifo m_ObjectsAwaitingUpload;
    // Loading thread only: IDs already handed over, so none is queued twice.
    std::set<int32_t> m_Queued;
};

// The assets under one resource path and their dependencies.
class LoadResourceOperation : public LoadOperation
{
public:
    // Null path entries: none; an empty path takes every resource. Answers the
    // operation (one reference for the caller), already done when nothing matched.
    static LoadResourceOperation* Create(std::string_view path);
};

// Closes unused files on the loading thread, then unloads unused objects on the main
// thread; nothing else loads in between.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int32_t includeManagedReferences)
        : m_IncludeManagedReferences(includeManagedReferences)
    {
    }

    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;
    bool LoadingThreadCanContinue() const override { return false; }

private:
    int32_t m_IncludeManagedReferences;
};

// A texture's pending asynchronous upload, answered by the texture class; without it no
// object waits for an upload.
typedef bool (*TexturePendingUploadFunction)(Object& texture, AsyncUploadCommand*& command, int32_t& count);
void SetTexturePendingUploadFunction(TexturePendingUploadFunction function);
