#pragma once

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <cstdint>
#include <set>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/Loading/IntegrationFifo.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

class Object;
class LoadedScene;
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

// The scene manager's side of a scene load. Every member may stay null (tests, a player
// without scenes).
struct SceneLoadingHooks
{
    // Around activation: new root transforms join the scene being integrated; the pop
    // marks the scene loaded and makes it active when none is.
    void (*pushIntegratingScene)(LoadedScene* scene) = nullptr;
    void (*popIntegratingScene)(LoadedScene* scene) = nullptr;
    // Single-scene activation: hides the on-screen keyboard and lets audio prepare for
    // the change of scene.
    void (*prepareSceneChange)() = nullptr;
    // The objects that survive single-scene loads: the kept game objects and every
    // object they reference.
    void (*collectDontDestroyOnLoad)(std::set<int32_t>& out) = nullptr;
    // Picks up the scene's per-scene managers from the first awake list (creating
    // missing ones) and, unless additive, installs them in the manager table.
    void (*extractLevelManagers)(LoadedScene* scene, AwakeFromLoadQueue& queue, bool install) = nullptr;
    // The engine-event lists before and after a scene's objects wake.
    void (*beforeObjectsAwoken)(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode) = nullptr;
    void (*afterObjectsAwoken)(LoadedScene* scene, AwakeFromLoadQueue& queue, int32_t mode) = nullptr;
    // "OnLevelWasLoaded" with the scene's build index to every active game object.
    void (*sendLevelWasLoaded)(LoadedScene* scene) = nullptr;
    // The end of the load's main-thread step, with the objects it loaded.
    void (*sceneLoaded)(LoadedScene* scene, AwakeFromLoadQueue& loadedObjects, int32_t mode) = nullptr;
    // The list of completed scene activations, then the time manager's notice.
    void (*sceneActivationCompleted)() = nullptr;
    // The operation goes away while its scene is still loading.
    void (*abandonScene)(LoadedScene* scene) = nullptr;
};
void SetSceneLoadingHooks(const SceneLoadingHooks& hooks);
const SceneLoadingHooks& GetSceneLoadingHooks();

// The player's two scene-load hooks, installed by engine start-up: emptying the world
// before a single-scene load and tidying up after a scene's objects woke.
struct PlayerSceneLoadHooks
{
    void (*ClearWorldForSingleSceneLoad)() = nullptr;
    void (*AfterSceneAwake)() = nullptr;
};
void SetPlayerSceneLoadHooks(const PlayerSceneLoadHooks& hooks);

// Expands and orders a scene's preload list (asset bundles); without it the list is
// used as stored.
typedef void (*CollectPreloadDataFunction)(dynamic_array<int32_t>& preload, const Object& preloadData);
void SetCollectPreloadDataFunction(CollectPreloadDataFunction function);

// Loads a scene file with its preload data and shared assets, then activates it.
class LoadSceneOperation : public LoadOperation
{
public:
    enum Mode : int32_t
    {
        kModeSingle = 0,
        kModeAdditive = 1,
        kModeFirstScene = 2,
    };

    LoadSceneOperation(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath, int32_t mode,
                       bool mustCompleteNextFrame);

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

    void RunOnLoadingThread() override;
    bool IntegrateWithinBudget(int32_t budgetMs) override;
    void FinishOnMainThread() override;

    LoadedScene* GetScene() const { return m_Scene; }
    const EngineString& GetScenePath() const { return m_ScenePath; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }
    int32_t GetMode() const { return m_Mode; }

protected:
    ~LoadSceneOperation() override;

private:
    void AwakenSceneObjects();
    void ActivateSingle();

    LoadedScene* m_Scene;
    EngineString m_ScenePath;
    EngineString m_SharedAssetsPath;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_Mode;
    bool m_AllowSceneActivation;
    bool m_ActivationDeferred;
    bool m_MustCompleteNextFrame;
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

// Queues a scene load the way the scene manager does: in single mode an unload of
// unused assets follows it. Answers the scene operation with one reference for the
// caller.
LoadSceneOperation* QueueSceneLoad(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath,
                                   int32_t mode, bool mustCompleteNextFrame);
