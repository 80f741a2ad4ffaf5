/*
 * Loads objects on the loading thread and hands their instance IDs to the main thread through two
 * FIFOs, one for objects ready to integrate and one for textures whose upload is still running.
 * RunOnLoadingThread fills them, partly through a callback during the load and then by a final
 * sweep, with m_Queued filtering repeated IDs. IntegrateWithinBudget drains them in slices on the
 * main thread, and FinishOnMainThread frees them. The operations for resource paths and for
 * unloading unused assets plug into the same preload queue.
 */
#include "Runtime/Serialize/Loading/LoadOperation.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"

namespace
{
constexpr int32_t kLoadTextureClassID = 27;
constexpr int32_t kTexture2DClassID = 28;
constexpr int32_t kMeshClassID = 43;
constexpr int32_t kAnimationClipClassID = 74;
constexpr float kLoadingWeight = 0.9f;

TexturePendingUploadFunction g_TexturePendingUpload = nullptr;

// Integration budgets bound the machine's time a frame spends: its clock.
double MillisecondsSince(uint64_t startNs)
{
    // Keeps fractions of a millisecond: 2500000 ns gives 2.5.
    return static_cast<double>(GetMonotonicTimeNanoseconds() - startNs) * 1e-6;
}
} // namespace

void SetTexturePendingUploadFunction(TexturePendingUploadFunction function)
{
    g_TexturePendingUpload = function;
}

// LoadOperation ---------------------------------------------------------------------------

LoadOperation::LoadOperation()
    : m_InstanceIDs(kMemThread), m_ObjectsToIntegrate(sizeof(int32_t), 4096),
      m_ObjectsAwaitingUpload(sizeof(AwaitingUpload), 32768)
{
}

LoadOperation::~LoadOperation() = default;

void LoadOperation::QueueLoadedObjectForIntegration(Object* object, void* userData)
{
    // userData is the operation that PrepareProgress paired with this function, which is static so
    // that it fits a plain callback.
    LoadOperation& operation = *static_cast<LoadOperation*>(userData);
    if (object == nullptr)
        return;
    // Not yet registered: the class comes from the object itself.
    const int32_t classID = object->GetClassID();
    const int32_t instanceID = object->GetInstanceID();
    // Without the hook, or when it reports no pending upload, a texture falls through to the class
    // test below and can be integrated like other assets.
    if (IsDerivedFromClassID(classID, kTexture2DClassID) && g_TexturePendingUpload != nullptr)
    {
        AsyncUploadCommand* command = nullptr;
        int32_t count = 0;
        if (g_TexturePendingUpload(*object, command, count) && command != nullptr)
        {
            // The command and count travel with the ID so that the main thread can poll the upload
            // without asking the texture again.
            const AwaitingUpload entry{command, count, instanceID, 0};
            operation.m_ObjectsAwaitingUpload.Push(&entry);
            operation.m_Queued.insert(instanceID);
            return;
        }
    }
    // Objects of other classes are not queued while the load runs; CollectLoadedObjects picks them
    // up at the end.
    if (IsDerivedFromClassID(classID, kAnimationClipClassID) || IsDerivedFromClassID(classID, kLoadTextureClassID) ||
        IsDerivedFromClassID(classID, kMeshClassID))
    {
        if (operation.m_Queued.insert(instanceID).second)
            PushIntegrationQueue(operation.m_ObjectsToIntegrate, instanceID);
    }
}

void LoadOperation::PrepareProgress(LoadProgress& progress, float total)
{
    // The loader writes the operation's own (atomic) progress as it goes.
    progress.progressOutput = GetProgressOutput();
    progress.weight = kLoadingWeight;
    progress.total = total;
    progress.done = 0.0f;
    progress.callbacks.push_back(
        std::make_pair(&LoadOperation::QueueLoadedObjectForIntegration, static_cast<void*>(this)));
}

void LoadOperation::CollectLoadedObjects()
{
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    GetPersistentManager().CollectThreadedInstanceIDs(loaded);
    for (int32_t instanceID : loaded)
    {
        // insert reports false for an ID already handed over by the callback, including one in the
        // upload queue, so the sweep does not queue it a second time.
        if (m_Queued.insert(instanceID).second)
            PushIntegrationQueue(m_ObjectsToIntegrate, instanceID);
    }
}

void LoadOperation::RunOnLoadingThread()
{
    NoteProceduralStartedLoad();
    LoadProgress progress;
    PrepareProgress(progress, static_cast<float>(m_InstanceIDs.size()));
    GetPersistentManager().LoadObjectsThreaded(m_InstanceIDs.data(), static_cast<int32_t>(m_InstanceIDs.size()),
                                               progress);
    // Must come after the load and before this function returns: ProcessNextOperation then marks
    // the operation loaded, and from there on the main thread takes empty queues to mean that
    // nothing is left.
    CollectLoadedObjects();
    // The list has been consumed; shrinking gives its memory back while the operation may still
    // wait for integration.
    m_InstanceIDs.clear();
    m_InstanceIDs.shrink_to_fit();
    SetProgress(1.0f);
}

// True means both queues were found empty; false means try again in a later step, because time ran
// out, an upload is unfinished or the mutex is busy. True alone does not mean the load is over, as
// the loading thread may still add entries.
bool LoadOperation::IntegrateWithinBudget(int32_t budgetMs)
{
    if (!m_ObjectsToIntegrate.IsEmpty() || !m_ObjectsAwaitingUpload.IsEmpty())
    {
        const uint64_t start = GetMonotonicTimeNanoseconds();
        const double budget = static_cast<double>(budgetMs);
        PersistentManager& manager = GetPersistentManager();
        Mutex& integrationMutex = manager.GetIntegrationMutex();
        int32_t instanceID = 0;
        // Peek leaves the ID queued until Consume, so returning early on a busy mutex loses
        // nothing. Time is checked before each object, so one slow object can overrun the budget.
        while (MillisecondsSince(start) < budget && m_ObjectsToIntegrate.Peek(&instanceID))
        {
            // The loading thread may hold it for a while: never wait for it here.
            if (!integrationMutex.TryLock())
                return false;
            manager.IntegrateThreadedObject(instanceID);
            m_ObjectsToIntegrate.Consume();
        }
        AwaitingUpload entry{};
        while (MillisecondsSince(start) < budget && m_ObjectsAwaitingUpload.Peek(&entry))
        {
            // Uploads are taken strictly in queue order: an unfinished one at the front holds back
            // those behind it, even if they are complete.
            if (!AsyncUploadManager::IsUploadComplete(entry.command, static_cast<int32_t>(entry.count)))
                return false;
            if (!integrationMutex.TryLock())
                return false;
            manager.IntegrateThreadedObject(entry.instanceID);
            m_ObjectsAwaitingUpload.Consume();
        }
        if (!m_ObjectsToIntegrate.IsEmpty() || !m_ObjectsAwaitingUpload.IsEmpty())
            return false;
    }
    return true;
}

void LoadOperation::FreeQueues()
{
    m_ObjectsToIntegrate.FreeChunks();
    m_ObjectsAwaitingUpload.FreeChunks();
}

void LoadOperation::FinishOnMainThread()
{
    // By now the operation was seen as loaded and its queues were drained, so neither side is
    // using the chunks.
    FreeQueues();
}

// LoadResourceOperation ---------------------------------------------------------------------

LoadResourceOperation* LoadResourceOperation::Create(std::string_view path)
{
    LoadResourceOperation* operation = new LoadResourceOperation();
    std::string slashed(path);
    // Makes both separators equal for the lookup: Art\Rocks is searched as Art/Rocks.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (const ResourceManager* resources = GetResourceManagerPtr())
    {
        const ResourceManager::Range range =
            slashed.empty() ? resources->GetAllResources() : resources->FindResourcesByPath(slashed);
        for (auto it = range.first; it != range.second; ++it)
            resources->CollectDependencies(it->second.GetInstanceID(), operation->m_InstanceIDs);
    }
    // Also the path taken when there is no resource manager. The operation never enters the queue,
    // so its progress and states are set here and the caller finds it done at once.
    if (operation->m_InstanceIDs.empty())
    {
        operation->SetProgress(1.0f);
        operation->SetState(kStateLoaded);
        operation->SetState(kStateDone);
        return operation;
    }
    // The queue takes its own reference, so the one from creation stays with the caller.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// UnloadUnusedAssetsOperation --------------------------------------------------------------

void UnloadUnusedAssetsOperation::RunOnLoadingThread()
{
    // LoadingThreadCanContinue is false for this class, so after this call the loading thread
    // sleeps until FinishOnMainThread has run.
    GetPersistentManager().UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    UnloadUnusedAssets(m_IncludeManagedReferences != 0);
    SetProgress(1.0f);
}
