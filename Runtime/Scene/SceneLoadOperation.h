#pragma once

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/LoadOperation.h"

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

class Object;
class LoadedScene;

// What a scene load asks of the layers above the scene manager. Either member may stay
// null (tests, a player without a shell).
struct SceneLoadingHooks
{
    // Single-scene activation: hides the on-screen keyboard and lets audio prepare for
    // the change of scene.
    void (*prepareSceneChange)() = nullptr;
    // The list of completed scene activations, then the time manager's notice.
    void (*sceneActivationCompleted)() = nullptr;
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

// Loads a scene file with its preload data and shared assets, then activates it into its
// scene record: the record is the one being integrated while its objects wake, takes its
// per-scene managers from them and is marked loaded at the end. Without the scene manager
// (the loading alone) the scene's steps are skipped.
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

// Queues a scene load the way the scene manager does: in single mode an unload of
// unused assets follows it. Answers the scene operation with one reference for the
// caller.
LoadSceneOperation* QueueSceneLoad(LoadedScene* scene, const char* scenePath, const char* sharedAssetsPath,
                                   int32_t mode, bool mustCompleteNextFrame);
