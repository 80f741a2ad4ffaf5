#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scene/SceneRootNode.h"

class Object;
class Transform;
class LoadSceneOperation;

// One loaded object as the scene loader reports it, in load order.
struct SceneLoadedObject
{
    int32_t instanceID;
    int32_t classID;
};

// A scene the player knows: its identity, files, load state, the four per-scene
// managers (manager-table slots 23 to 26) and its root transforms.
class LoadedScene
{
public:
    enum LoadingState : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
    };
    static constexpr int32_t kLevelManagerCount = 4;

    explicit LoadedScene(int32_t handle);
    // Unlinks every root transform that is still listed (their scene reference is cleared).
    ~LoadedScene();
    LoadedScene(const LoadedScene&) = delete;
    LoadedScene& operator=(const LoadedScene&) = delete;

    int32_t GetHandle() const { return m_Handle; }
    const EngineString& GetPath() const { return m_Path; }
    const EngineString& GetName() const { return m_Name; }
    const EngineString& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    int32_t GetLoadingState() const { return m_LoadingState; }
    bool IsLoaded() const { return m_LoadingState == kLoaded; }

    // Sets the path and derives the name from its last component without extension.
    void SetPath(const char* path);
    // A scene loaded by name keeps the name the script passed.
    void SetName(const char* name);
    void SetSharedAssetsPath(const char* path);
    void SetBuildIndex(int32_t buildIndex) { m_BuildIndex = buildIndex; }
    void SetLoadingState(int32_t state) { m_LoadingState = state; }

    // Per-scene managers ---------------------------------------------------------------
    // The instance ID held for slot 23 + index (0 when none).
    int32_t GetLevelManagerID(int32_t index) const;
    // Takes the scene's managers from the loaded objects and creates the missing ones.
    static void ExtractLevelGameManagers(LoadedScene& scene, const SceneLoadedObject* objects, size_t count);
    // Puts the scene's existing managers into manager-table slots 23 to 26.
    static void ActivateLevelManagers(LoadedScene& scene);
    // The manager for a table slot from 23 to 26, else null.
    static Object* GetLevelGameManager(const LoadedScene& scene, int32_t slot);
    void DestroyLevelManagers();

    // Root transforms -----------------------------------------------------------------
    // Appends the transform unless it is on a list already; records the scene on it.
    static void AddRootTransform(LoadedScene& scene, Transform& transform);
    // Unlinks the transform when linked; its scene reference stays.
    static void UnlinkRootTransform(Transform& transform);
    // The scene whose list holds the transform, else null.
    static LoadedScene* GetRootTransformScene(const Transform& transform);
    static bool IsRootTransformLinked(const Transform& transform);

    bool HasRootTransforms() const { return m_RootHead.next != &m_RootHead; }
    Transform* GetFirstRootTransform() const;
    size_t GetRootTransformCount() const;
    // The roots in list order.
    void GetRootTransforms(dynamic_array<Transform*>& out) const;
    // Unlinks every root (none is destroyed).
    void UnlinkAllRootTransforms();
    // Moves every root of source, in order, to the end of this scene's list.
    void AppendRootTransformsOf(LoadedScene& source);

private:
    int32_t m_Handle;
    EngineString m_Path;
    EngineString m_Name;
    EngineString m_SharedAssetsPath;
    int32_t m_BuildIndex = -1;
    int32_t m_LoadingState = kNotLoaded;
    int32_t m_LevelManagers[kLevelManagerCount] = {0, 0, 0, 0};
    // Sentinel of the circular root list.
    SceneRootNode m_RootHead;
};

// The scenes the player knows, the active one, the scenes being integrated and the
// game objects kept across single-scene loads. Main thread only.
class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    virtual LoadedScene* FindScene(int32_t handle);
    // Moves the roots of source to destination, then unloads source.
    virtual bool MergeScenes(LoadedScene* source, LoadedScene* destination);

    size_t GetSceneCount() const { return m_Scenes.size(); }
    LoadedScene* GetSceneAt(size_t index) const { return index < m_Scenes.size() ? m_Scenes[index] : nullptr; }
    bool ContainsScene(const LoadedScene* scene) const;
    int32_t GetLoadedSceneCount() const;

    // The active scene; when none is set, the scene integrated last; else null.
    LoadedScene* GetActiveScene() const;
    bool SetActiveScene(LoadedScene* scene);

    // A loaded scene without path, build index -1, with its managers created.
    LoadedScene* CreateEmptyScene();
    LoadedScene* CreateAndActivateEmptyScene();
    // The record a scene load starts from: a new handle, the paths, state 0, appended.
    LoadedScene* CreateScene(const char* scenePath, const char* sharedAssetsPath, int32_t buildIndex);

    // A new scene record in state 1 whose load is queued with the preload manager; the
    // operation comes back with one reference for the caller. The flag goes to the
    // operation unchanged (complete in the next frame).
    LoadSceneOperation* LoadSceneAsync(const char* scenePath, const char* dataFilePath, const char* sharedAssetsPath,
                                       int32_t buildIndex, int32_t loadMode, bool mustCompleteNextFrame,
                                       LoadedScene** outScene);
    // The same, then waits for every queued preload operation. Null when the load did
    // not produce a scene (the record of an abandoned load is gone).
    LoadedScene* LoadSceneSync(const char* scenePath, const char* dataFilePath, const char* sharedAssetsPath,
                               int32_t buildIndex, int32_t loadMode);

    // Around the integration of a scene's objects: new roots join the last pushed scene.
    void PushLoadingScene(LoadedScene* scene);
    void PopLoadingScene();
    LoadedScene* GetLastLoadingScene() const { return m_LoadingStack.empty() ? nullptr : m_LoadingStack.back(); }
    size_t GetLoadingSceneCount() const { return m_LoadingStack.size(); }

    bool UnloadScene(LoadedScene* scene);
    bool UnloadSceneContents(LoadedScene* scene);
    bool RemoveScene(LoadedScene* scene);
    void UnloadAllScenes();

    // Keeps a root game object (or the game object of a component) out of every scene.
    bool DontDestroyOnLoad(Object* object);
    // The kept game objects and what they reference; drops IDs of destroyed objects.
    void CollectDontDestroyOnLoadObjects(std::set<int32_t>& out);
    void ClearDontDestroyOnLoad() { m_DontDestroyOnLoad.clear(); }

    // Registered with the collectSceneRoots event while the manager lives: every scene's
    // managers are roots of the unused-asset collection.
    static void MarkSceneManagerRoots(void* collector);
    const dynamic_array<int32_t>& GetDontDestroyOnLoadList() const { return m_DontDestroyOnLoad; }
    bool IsMarkedDontDestroyOnLoad(int32_t gameObjectID) const;

private:
    LoadedScene* AllocateScene();
    void FreeScene(LoadedScene* scene);

    dynamic_array<LoadedScene*> m_Scenes;
    LoadedScene* m_ActiveScene = nullptr;
    dynamic_array<LoadedScene*> m_LoadingStack;
    dynamic_array<int32_t> m_DontDestroyOnLoad;
};

// The files of a scene to load, from its name (or path) or its build index.
struct LoadSceneInfo
{
    EngineString scenePath;
    // The scene's serialized file: the build settings' "level<n>", or the scene's path
    // inside a loaded asset bundle.
    EngineString dataPath;
    EngineString sharedAssetsPath;
    int32_t buildIndex = -1;
};

// With buildIndex -1 the scene is looked up by name: first among the scenes of loaded
// asset bundles (its shared assets then are "<path>.sharedAssets"), then in the build
// settings. Otherwise buildIndex is the build settings' index; one past the list (or any
// other negative one) answers false without a message. A scene found nowhere logs the
// "couldn't be loaded" error and answers false.
bool GetSceneLoadInfo(const char* name, int32_t buildIndex, LoadSceneInfo& info);

// The one instance; null outside its start-up registration's lifetime.
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
RuntimeSceneManager& GetRuntimeSceneManager();
// Registered with the start-up registry at order 0; tests call them directly.
void CreateRuntimeSceneManager();
void DestroyRuntimeSceneManager();

// How a root is marked in the unused-asset collection (MarkInstanceID of the loading
// library); installed by whoever links the two, since scenes may not depend on loading.
typedef void (*SceneRootMarkFunction)(int32_t instanceID, void* collector);
void SetSceneRootMarkFunction(SceneRootMarkFunction mark);

// For Transform: a root that wakes up joins the last scene being loaded, else the
// active scene; a transform that loses its parent joins the active scene. Neither
// does anything for a persistent transform, one with a parent, one already listed or
// one of a game object kept with DontDestroyOnLoad (which must never slip back into a
// scene whose unloading would destroy it).
void LinkRootTransformToCurrentScene(Transform& transform);
void LinkRootTransformToActiveScene(Transform& transform);
