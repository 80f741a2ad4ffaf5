#include "Runtime/Player/EngineStartup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtilities.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalGameManagerLoading.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/HardwareReport.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Bundles/AssetBundleManager.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"
#include "Runtime/Serialize/Loading/BackgroundJobQueue.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/Persistent/BatchDelete.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Time/TimeManager.h"

const char* const kEngineVersionText = "5.3.5p8 (4ff20829e874)";

namespace
{
// Manager-table slots reached here by number.
constexpr int32_t kLastManagerSlot = 26;
constexpr int32_t kPhysicsManagerSlot = 9;
constexpr uint32_t kHideFlagsDontSave = 4;

EngineStartupHooks gStartupHooks;
bool gStaticInitialized = false;
bool gGraphicsInitialized = false;
int32_t gRunState = kPlayerRunning;
std::string gDataFolder;

void DefaultExit(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
PlayerExitFunction gExitFunction = &DefaultExit;

float InputDeltaFromTimeManager()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

std::string JoinPath(const std::string& folder, const char* name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A bit test: objects kept across a single-scene load carry this bit beside their own flags.
bool IsDontSave(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagsDontSave) != 0;
}

void CollectInstanceIDs(int32_t classID, dynamic_array<int32_t>& out)
{
    out.clear();
    FindLoadedInstanceIDsOfClass(classID, out, false);
}

// Destroys the object under each ID that is still alive and passes the filter.
template <class Filter>
void DestroyEach(const dynamic_array<int32_t>& ids, Filter filter, bool immediate)
{
    for (int32_t id : ids)
    {
        Object* object = FindObjectInMap(id);
        if (object == nullptr || !filter(*object))
            continue;
        if (immediate)
            DestroyObjectImmediate(object, true);
        else
            DestroyObject(object);
    }
}

bool IsGameManagerObject(const Object& object)
{
    return IsDerivedFromClassID(object.GetCachedClassID(), GameManager::kClassID);
}

// Graphics start-up loads the graphics settings' always-included shaders (and parses a
// shader whose text waits), so that their first use finds them ready.
void LoadAlwaysIncludedShaders()
{
    const GraphicsSettings* settings = FindGraphicsSettings();
    if (settings == nullptr)
        return;
    for (const ShaderReference& reference : settings->m_AlwaysIncludedShaders)
        EnsureShaderParsed(dynamic_cast<Shader*>(reference.Resolve()));
}
} // namespace

void SetEngineStartupHooks(const EngineStartupHooks& hooks)
{
    gStartupHooks = hooks;
}

const EngineStartupHooks& GetEngineStartupHooks()
{
    return gStartupHooks;
}

void SetPlayerExitFunction(PlayerExitFunction function)
{
    gExitFunction = function != nullptr ? function : &DefaultExit;
}

void PlayerExitProcess(int status)
{
    gExitFunction(status);
}

const char* GetPlayerDataFolder()
{
    return gDataFolder.c_str();
}

// Static initialisation ------------------------------------------------------------------

void PlayerStaticInitialize(int argc, const char* const* argv)
{
    if (!gStaticInitialized)
    {
        CaptureMainThreadID();
        gStaticInitialized = true;
        // The main thread's temporary allocator, then the file-system singleton.
        GetMemoryManager().ThreadInitialize();
        InitializeFileSystemLayer();
        SetStaticModuleRegistration(&RegisterStaticModules);
        GetGlobalCallbacks().RunStaticInitialization();
    }
    ParseCommandLine(argc, argv);
}

bool IsPlayerStaticInitialized()
{
    return gStaticInitialized;
}

void PlayerStaticCleanup()
{
    if (!gStaticInitialized)
        return;
    gStaticInitialized = false;
    // No thread of the shell may allocate or free once the allocators go below; the engine's
    // own threads (jobs, loading, GI, audio, batch delete) stopped with the engine.
    if (gStartupHooks.stopShellWorkers != nullptr)
        gStartupHooks.stopShellWorkers();
    InitCleanupRegistry::RunCleanups();
    CleanupFileSystemLayer();
    gDataFolder.clear();
    ClearLogOnceSet();
    // Last: the allocators go and the fallback heap serves the static destructors.
    GetMemoryManager().FrameMaintenance(true);
    GetMemoryManager().ThreadCleanup();
}

// Start-up without graphics ------------------------------------------------------------

bool InitializeEngine()
{
    CaptureMainThreadID();
    StartBatchDeleteWorker();
    RegisterEngineClasses();
    InitializeEngineClasses();
    CreateAsyncReadManager();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    FillManagerTableClassIDs();
    CreateTempRenderTexturePool();
    GetGlobalCallbacks().RunStaticInitialization();
    GetGlobalCallbacks().initializeEngine.Invoke();
    CreateScreenManager();
    RunClassInitCallbacks();

    // Wiring of the loaded subsystems to one another.
    SetInputDeltaTimeSource(&InputDeltaFromTimeManager);
    PlayerSceneLoadHooks sceneHooks;
    sceneHooks.ClearWorldForSingleSceneLoad = &ClearWorldForSingleSceneLoad;
    sceneHooks.AfterSceneAwake = &AfterSceneAwake;
    SetPlayerSceneLoadHooks(sceneHooks);
    SetCollectPreloadDataFunction(&CollectScenePreloadData);
    return true;
}

bool PlayerInitEngineNoGraphics(const char* dataPath, const char* /*applicationPath*/)
{
    ReadDebuggerAttachFlag();
    gDataFolder = dataPath != nullptr ? dataPath : "";
    // Relative paths (the managers, the scenes) are the data folder's.
    FileSystem::SetCurrentDirectory(gDataFolder.c_str());

    PersistentManager* persistent = CreatePathNamePersistentManager();
    // The built-in resources come from the data folder given, whatever its name: the
    // application folder is only where a folder named "Data" usually sits.
    persistent->SetPathRemap("library/talvo default resources", JoinPath(gDataFolder, "talvo default resources"));
    // The key is the path lower-cased (A to Z only).
    std::string extraKey = "Resources/talvo_builtin_extra";
    for (char& c : extraKey)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    persistent->SetPathRemap(extraKey, "Resources/talvo_builtin_extra");

    if (!InitializeEngine())
    {
        PrintConsoleFailure("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    const std::string archive = JoinPath(gDataFolder, "data.talvo3d");
    if (IsExistingFile(archive.c_str()))
        GetFileSystem()->MountPlayerDataArchive(gDataFolder.c_str(), archive.c_str());

    const std::string managers = JoinPath(gDataFolder, "globalgamemanagers");
    if (!IsExistingFile(managers.c_str()))
    {
        PrintConsoleFailure("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    const EngineString error = LoadGlobalGameManagerSettings("globalgamemanagers");
    if (!error.empty())
    {
        PrintConsoleFailure("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetEngineEventCallbacks().event10.Invoke();
    return true;
}

// Start-up with graphics ---------------------------------------------------------------

bool InitializeEngineGraphics()
{
    if (gGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", kEngineVersionText);
    if (!JobSystemExists())
        CreateJobSystem("Talvo Job System", "Worker Thread");
    // The shader module's global maximum level waits for the shader module.
    RunClassPostInitCallbacks();
    BuildMessageDispatchTable();
    GetBuiltinResourceManager().RegisterBuiltinResources();
    // The error shader every unusable shader falls back to, loaded with the built-in
    // resources and released with them.
    Shader::LoadDefaultShaders();
    LoadAlwaysIncludedShaders();
    // The preloaded variant collections' programs exist before the first frame.
    if (GraphicsSettings* graphics = FindGraphicsSettings())
        graphics->WarmUpPreloadedShaders();
    gGraphicsInitialized = true;
    GetEngineEventCallbacks().event12.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return gGraphicsInitialized;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsoleFailure("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    if (gStartupHooks.gpuNotSupportedReason != nullptr)
    {
        const char* reason = gStartupHooks.gpuNotSupportedReason();
        if (reason != nullptr && reason[0] != '\0')
        {
            PrintConsoleFailure("PlayerInitEngineGraphics: GPU not supported; %s\n", reason);
            return false;
        }
    }
    HardwareInfoReporter::Start();
    const EngineString error =
        LoadGlobalGameManagers("globalgamemanagers", "globalgamemanagers.assets", kAllGlobalGameManagers);
    if (!error.empty())
    {
        PrintConsoleFailure("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // The built-in shader time parameters wait for the shader module.
    return true;
}

// First scene ------------------------------------------------------------------------------

bool PlayerLoadFirstLevel(bool async)
{
    (void)async; // the player always loads its first scene synchronously
    // The runtime scene manager keeps no list of pending scene names.
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // Objects made before the first scene (and the player without scenes) live in an
    // empty scene; the first scene's single load replaces it.
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || build->GetSceneCount() == 0)
        return true;
    // Build index 0: the build settings' first scene, its data file "level0" and its
    // shared assets "sharedassets0.assets".
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("", 0, info))
        return false;
    scenes.ClearDontDestroyOnLoad();
    LoadedScene* scene = scenes.LoadSceneSync(info.scenePath.c_str(), info.dataPath.c_str(),
                                              info.sharedAssetsPath.c_str(), info.buildIndex,
                                              LoadSceneOperation::kModeFirstScene);
    if (scenes.GetActiveScene() == nullptr)
        scenes.CreateAndActivateEmptyScene();
    return scene != nullptr;
}

// Run state ------------------------------------------------------------------------------

void SetPlayerRunState(int32_t state, bool notify)
{
    if (state == gRunState)
        return;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // The player's pause (the application going to the background, or quitting) pauses
    // every sound.
    if (IAudio* audio = GetIAudio())
        audio->SetPause(state != kPlayerRunning);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPauseResumeFlag();
    if (state == kPlayerPaused)
        ReleaseScreenCursor();
    gRunState = state;
    if ((state == kPlayerRunning || state == kPlayerPaused) && notify)
    {
        // Engine event list 20 carries no argument here: its listeners read the run state.
        GetEngineEventCallbacks().event20.Invoke();
    }
}

int32_t GetPlayerRunState()
{
    return gRunState;
}

// Shutdown -----------------------------------------------------------------------------------

void PlayerRequestQuit()
{
    if (FindPlayerSettings() == nullptr)
        return;
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(true);
    MessagePayload none;
    SendMessageToAllActiveGameObjects(kOnApplicationQuit, none);
    if (IAudio* audio = GetIAudio())
        audio->SetPause(true);
    ShutdownNetworkManagersOnQuit();
    ReleaseScreenCursor();
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Stop();
}

void DestroyWorld()
{
    GetEngineEventCallbacks().event13.Invoke();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDs(GameObject::kClassID, ids);
    DestroyEach(
        ids, [](const Object& o) { return !o.IsPersistent() && !IsDontSave(o); }, true);
    CollectInstanceIDs(GameObject::kClassID, ids);
    DestroyEach(
        ids, [](const Object& o) { return !o.IsPersistent(); }, true);
    // The hierarchies' components are destroyed on the batch-delete worker, and their
    // destructors unlink from the assets they use (an animation's states from their clips'
    // lists): they finish before the assets below go on this thread.
    WaitForBatchDeleteWorker();

    // The text meshes, the render-texture pool and the shader state wait for their modules.
    CollectInstanceIDs(Object::kClassID, ids);
    DestroyEach(
        ids, [](const Object& o) { return !IsGameManagerObject(o) && !IsDontSave(o); }, false);

    GetEngineEventCallbacks().event14.Invoke();
    CollectInstanceIDs(Object::kClassID, ids);
    DestroyEach(
        ids, [](const Object& o) { return !IsGameManagerObject(o); }, false);

    // Destructors of batched deletions may still reach their managers (a network view
    // unlinks from its network manager): they finish before any manager goes.
    WaitForBatchDeleteWorker();
    // Slot 0, the player settings, outlives the managers: destroying them may still read it.
    for (int32_t slot = kLastManagerSlot; slot >= 1; --slot)
    {
        GameManager* manager = FindGameManager(slot);
        SetGameManager(slot, nullptr);
        if (manager != nullptr && FindObjectInMap(manager->GetInstanceID()) == manager)
            DestroyObject(manager);
    }
    CollectInstanceIDs(Object::kClassID, ids);
    DestroyEach(
        ids, [](const Object&) { return true; }, false);
    SetGameManager(0, nullptr);
    // Shared material data and the screenshot thread wait for the graphics module.
}

void CleanupEngineGraphics()
{
    if (!gGraphicsInitialized)
        return;
    Shader::CleanupShaders();
    GetBuiltinResourceManager().DestroyBuiltinResources();
    gGraphicsInitialized = false;
}

void CleanupEngine()
{
    if (HasGfxDevice())
        GetGfxDevice().FinishRendering();
    // The pool's textures go while the texture classes and the device are all there.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->ReleaseAll();
    DestroyWorld();
    RunClassCleanupCallbacks();
    GetGlobalCallbacks().shutdownEngine.Invoke();
    // The renderer's cached buffers wait for the renderer module.
    CleanupEngineGraphics();
    StopBatchDeleteWorker();
    GetBackgroundJobQueue().Stop();
    if (JobSystemExists())
        DestroyJobSystem();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    ReleaseScreenManager();
    // The pool goes with the last screen capture's file written.
    DestroyTempRenderTexturePool();
    WaitForScreenshotSave();
    if (gStartupHooks.destroyGraphicsDevice != nullptr)
        gStartupHooks.destroyGraphicsDevice();
}

bool PlayerCleanup()
{
    SetPlayerRunState(kPlayerPaused, true);
    PlayerRequestQuit();
    GetEngineEventCallbacks().event21.Invoke();
    ReleasePreloadManager();
    PlayerPrefs::Save();
    CleanupEngine();
    if (gStartupHooks.shutdownScriptingRuntime != nullptr)
        gStartupHooks.shutdownScriptingRuntime();
    if (TouchTable* touches = GetTouchTable())
        touches->ResetTouches();
    CleanupAssetBundleStreams();
    DestroyPersistentManager(); // also the asynchronous read manager
    HardwareInfoReporter::Shutdown();
    return true;
}

// Scene-load hooks ---------------------------------------------------------------------------

void ClearWorldForSingleSceneLoad()
{
    // The log's unload time is a measurement of the machine: its clock.
    const auto start = std::chrono::steady_clock::now();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDs(GameObject::kClassID, ids);
    size_t kept = 0;
    for (int32_t id : ids)
    {
        Object* object = FindObjectInMap(id);
        if (object != nullptr && !object->IsPersistent() && !IsDontSave(*object))
            ids[kept++] = id;
    }
    ids.resize_uninitialized(kept);
    // Roots first: each takes its children with it.
    DestroyEach(
        ids,
        [](const Object& o)
        {
            const Transform* transform = ObjectCast<Transform>(static_cast<const GameObject&>(o).GetTransform());
            return transform == nullptr || transform->GetParent() == nullptr;
        },
        true);
    DestroyEach(
        ids, [](const Object&) { return true; }, true);
    // Every loaded scene but the one being integrated goes: their roots went above.
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
    {
        const LoadedScene* incoming = scenes->GetLastLoadingScene();
        dynamic_array<LoadedScene*> leaving(kMemTempAlloc);
        for (size_t i = 0; i < scenes->GetSceneCount(); ++i)
        {
            LoadedScene* scene = scenes->GetSceneAt(i);
            if (scene != incoming && scene->IsLoaded())
                leaving.push_back(scene);
        }
        for (LoadedScene* scene : leaving)
        {
            scene->UnlinkAllRootTransforms();
            GetEngineEventCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
            scene->DestroyLevelManagers();
            scenes->RemoveScene(scene);
        }
    }
    GetEngineEventCallbacks().event03.Invoke();
    const int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    const float seconds = static_cast<float>(static_cast<double>(nanoseconds) * 1e-9);
    PrintConsole("UnloadTime: %f ms\n", static_cast<double>(seconds * 1000.0f));
}

void AfterSceneAwake()
{
    GetEngineEventCallbacks().event08.Invoke();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        pool->ReleaseUnusedTemporaryTextures(0);
    if (HasGfxDevice())
        GetGfxDevice().InvalidateState();
    if (gStartupHooks.collectScriptingGarbage != nullptr)
        gStartupHooks.collectScriptingGarbage();
    // The renderers the scene's objects enabled join the scene at once (the animation
    // module keeps no frame state of its own to end).
    Renderer::ProcessPendingRenderers(true);
    if (GameManager* physics = FindGameManager(kPhysicsManagerSlot))
        physics->AwakeAfterLoad(0);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(kRunAfterSceneLoad);
    // The scene may have changed what the level's settings act on: apply the current
    // level again without changing it.
    if (QualitySettings* quality = FindQualitySettings())
        quality->ApplySettings(-1, false);
}
