// The player from start-up to shutdown over a Data folder written by the serialized-file
// writer. The start-up registry runs once per process, so one test walks the whole life
// and the failing start-ups run in child processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/ShellEntries.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Time/TimeManager.h"

// The collector finds managed references on thread stacks; the address sanitizer's
// fake stacks would hide them.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace player_lifecycle_test
{
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

void Note(const char* what)
{
    Journal().push_back(what);
}

// The probe script's Update asks the input manager to quit when set.
bool gQuitInUpdate = false;

} // namespace player_lifecycle_test

// The player's managed assemblies in these tests: the engine object and script base
// classes of a small "TalvoEngine.dll", and the game's load-time methods and probe script
// in "Game.dll".
namespace TalvoEngine
{
class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    Object() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};

class Component : public Object
{
    AOT_CLASS(Component, Object)
    Component() {}
};

class Behaviour : public Component
{
    AOT_CLASS(Behaviour, Component)
    Behaviour() {}
};

class MonoBehaviour : public Behaviour
{
    AOT_CLASS(MonoBehaviour, Behaviour)
    MonoBehaviour() {}
};

// The mouse-event pass the player loop calls through the engine class cache.
class SendMouseEvents final : public System::Object
{
    AOT_CLASS(SendMouseEvents, System::Object)
    static void DoSendMouseEvents(int32_t skipRenderTextureCameras)
    {
        player_lifecycle_test::Note(skipRenderTextureCameras == 1 ? "SendMouseEvents(1)" : "SendMouseEvents(other)");
    }
    static void SetMouseMoved() {}
};

// The display list and its event, which the platform layer calls.
class Display final : public System::Object
{
    AOT_CLASS(Display, System::Object)
    static void FireDisplaysUpdated() { player_lifecycle_test::Note("FireDisplaysUpdated"); }
    static void RecreateDisplayList(aot::Array<void*>* screens)
    {
        player_lifecycle_test::Note(
            ("RecreateDisplayList(" + std::to_string(screens != nullptr ? screens->Length() : -1) + ")").c_str());
    }
};
} // namespace TalvoEngine

namespace TalvoEngine::iOS
{
// The ad events the platform layer delivers a frame after the shell reports them.
class ADBannerView final : public System::Object
{
    AOT_CLASS(ADBannerView, System::Object)
    static void FireBannerWasClicked() { player_lifecycle_test::Note("FireBannerWasClicked"); }
    static void FireBannerWasLoaded() { player_lifecycle_test::Note("FireBannerWasLoaded"); }
    static void FireBannerFailedToLoad() { player_lifecycle_test::Note("FireBannerFailedToLoad"); }
};

class ADInterstitialAd final : public System::Object
{
    AOT_CLASS(ADInterstitialAd, System::Object)
    static void FireInterstitialWasLoaded() { player_lifecycle_test::Note("FireInterstitialWasLoaded"); }
    static void FireInterstitialWasViewed() { player_lifecycle_test::Note("FireInterstitialWasViewed"); }
};
} // namespace TalvoEngine::iOS
AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}
AOT_DEFINE_CLASS(TalvoEngine::Component, "TalvoEngine", "Component") {}
AOT_DEFINE_CLASS(TalvoEngine::Behaviour, "TalvoEngine", "Behaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour") {}
AOT_DEFINE_CLASS(TalvoEngine::SendMouseEvents, "TalvoEngine", "SendMouseEvents")
{
    AOT_METHOD(DoSendMouseEvents);
    AOT_METHOD(SetMouseMoved);
}
AOT_DEFINE_CLASS(TalvoEngine::Display, "TalvoEngine", "Display")
{
    AOT_METHOD(FireDisplaysUpdated);
    AOT_METHOD(RecreateDisplayList);
}
AOT_DEFINE_CLASS(TalvoEngine::iOS::ADBannerView, "TalvoEngine.iOS", "ADBannerView")
{
    AOT_METHOD(FireBannerWasClicked);
    AOT_METHOD(FireBannerWasLoaded);
    AOT_METHOD(FireBannerFailedToLoad);
}
AOT_DEFINE_CLASS(TalvoEngine::iOS::ADInterstitialAd, "TalvoEngine.iOS", "ADInterstitialAd")
{
    AOT_METHOD(FireInterstitialWasLoaded);
    AOT_METHOD(FireInterstitialWasViewed);
}

namespace Game
{
class Boot final : public System::Object
{
    AOT_CLASS(Boot, System::Object)
    static void BeforeSceneLoad() { player_lifecycle_test::Note("Boot.BeforeSceneLoad"); }
    static void AfterSceneLoad() { player_lifecycle_test::Note("Boot.AfterSceneLoad"); }
};

// A script that notes every per-frame call and the application messages; its Update can
// ask to quit.
class PlayerProbe final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(PlayerProbe, TalvoEngine::MonoBehaviour)
    PlayerProbe() {}
    void Update()
    {
        player_lifecycle_test::Note("Update");
        if (player_lifecycle_test::gQuitInUpdate)
            GetInputManager()->SetShouldQuit(true);
    }
    void FixedUpdate() { player_lifecycle_test::Note("FixedUpdate"); }
    void LateUpdate() { player_lifecycle_test::Note("LateUpdate"); }
    void OnApplicationPause(bool paused)
    {
        player_lifecycle_test::Note(paused ? "OnApplicationPause(true)" : "OnApplicationPause(false)");
    }
    void OnApplicationFocus(bool focused)
    {
        player_lifecycle_test::Note(focused ? "OnApplicationFocus(true)" : "OnApplicationFocus(false)");
    }
    void OnApplicationQuit() { player_lifecycle_test::Note("OnApplicationQuit"); }
};
} // namespace Game
AOT_DEFINE_CLASS(Game::Boot, "Game", "Boot")
{
    AOT_METHOD(BeforeSceneLoad);
    AOT_METHOD(AfterSceneLoad);
}
AOT_DEFINE_CLASS(Game::PlayerProbe, "Game", "PlayerProbe")
{
    AOT_METHOD(Update);
    AOT_METHOD(FixedUpdate);
    AOT_METHOD(LateUpdate);
    AOT_METHOD(OnApplicationPause);
    AOT_METHOD(OnApplicationFocus);
    AOT_METHOD(OnApplicationQuit);
}

namespace player_lifecycle_test
{
// Before the runtime starts, as the program's entry does; once per process.
void RegisterManagedImages()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    aot::RegisterImage("TalvoEngine.dll",
                       {&TalvoEngine::Object::StaticClass, &TalvoEngine::Component::StaticClass,
                        &TalvoEngine::Behaviour::StaticClass, &TalvoEngine::MonoBehaviour::StaticClass,
                        &TalvoEngine::SendMouseEvents::StaticClass, &TalvoEngine::Display::StaticClass,
                        &TalvoEngine::iOS::ADBannerView::StaticClass, &TalvoEngine::iOS::ADInterstitialAd::StaticClass});
    aot::RegisterImage("Game.dll", {&Game::Boot::StaticClass, &Game::PlayerProbe::StaticClass});
}

// The probe script's asset, made at run time as for a class no loaded script describes:
// it enters the scripting manager's script set, where adding a component by name finds it.
bool MakeProbeScript()
{
    return CreateMonoScriptForClass(FindScriptingClass("Game.dll", "Game", "PlayerProbe")) != nullptr;
}

// The console lines of the engine, kept for comparison. The loading thread prints too.
std::mutex& ConsoleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& ConsoleStore()
{
    static std::string text;
    return text;
}

std::string Console()
{
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    return ConsoleStore();
}

void ClearConsole()
{
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    ConsoleStore().clear();
}

int CaptureConsole(int, const char* format, va_list args)
{
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    ConsoleStore() += line;
    return 0;
}

double gClock = 0.0;
int32_t gQuitterID = 0;
double FakeClock()
{
    return gClock;
}

// Runs the function in a child process; answers its exit status (-1 when it did not exit).
template <class Function>
int RunInChild(Function function)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        function();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct DataFolderOptions
{
    bool managers = true;
    bool assets = true;
    bool damagedManagers = false;
    const char* version = "5.3.5p8";
    bool managed = true; // the runtime's metadata in "Managed"
};

// The load-time tables: one method before and one after the first scene's objects wake.
void FillLoadTimeTables(RuntimeInitializeOnLoadManager& loadTime)
{
    AlignedString text;
    text.text = "Game.dll";
    loadTime.m_AssemblyNames.push_back(text);
    text.text = "Game";
    loadTime.m_NamespaceNames.push_back(text);
    RuntimeInitializeOnLoadManager::ClassInfo boot;
    boot.m_ClassName = "Boot";
    boot.m_NumOfMethods = 2;
    loadTime.m_ClassInfos.push_back(boot);
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "BeforeSceneLoad";
    loadTime.m_ClassMethodInfos.push_back(method);
    method.m_MethodName = "AfterSceneLoad";
    loadTime.m_ClassMethodInfos.push_back(method);
    loadTime.m_BeforeMethodExecutionOrders.push_back(0);
    loadTime.m_AfterMethodExecutionOrders.push_back(1);
}

// What talvo-player does before it starts the engine, with this program's test classes.
void InitRuntimeAsThePlayer()
{
    ShellInitRuntime(0, nullptr);
    RegisterManagedImages();
    InstallPlayerScriptingHooks();
}

// Writes a Data folder the way the player-data builder does, from objects made in this
// (child) process: the managers at local identifier slot + 1, the global assets with their
// preload list, the first scene and its shared assets.
void WriteDataFolder(const std::string& data, const DataFolderOptions& options)
{
    std::filesystem::create_directories(data);
    ShellInitRuntime(0, nullptr);
    RegisterManagedImages();
    InitializeEngine();
    if (options.managed)
    {
        std::filesystem::create_directories(data + "/Managed");
        if (!aot::WriteMetadataFile((data + "/Managed/global-metadata.dat").c_str()))
            _exit(8);
    }

    if (options.damagedManagers)
    {
        std::ofstream(data + "/globalgamemanagers", std::ios::binary) << "not a serialized file at all";
    }
    else if (options.managers)
    {
        const std::pair<int32_t, int32_t> slots[] = {{0, 129},
                                                     {1, 13},
                                                     {5, MonoManager::kClassID},
                                                     {6, 30},
                                                     {7, 5},
                                                     {10, 141},
                                                     {11, 47},
                                                     {12, 147},
                                                     {19, RuntimeInitializeOnLoadManager::kClassID}};
        SerializedFileWriter writer;
        for (const auto& [slot, classID] : slots)
        {
            Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
            if (object == nullptr)
                _exit(3);
            if (BuildSettings* build = ObjectCast<BuildSettings>(object))
            {
                SettingsVector<EngineString> scenes;
                scenes.push_back(EngineString("Assets/Workshop.scene"));
                build->SetScenes(scenes);
                build->SetVersion(options.version);
            }
            if (MonoManager* scripting = ObjectCast<MonoManager>(object))
                scripting->SetAssemblyNames({"TalvoEngine.dll", "Game.dll"});
            if (RuntimeInitializeOnLoadManager* loadTime = ObjectCast<RuntimeInitializeOnLoadManager>(object))
                FillLoadTimeTables(*loadTime);
            writer.AddObject(slot + 1, *object);
        }
        if (!writer.WriteToFile((data + "/globalgamemanagers").c_str()))
            _exit(4);
    }
    if (options.assets)
    {
        SerializedFileWriter writer;
        writer.AddObject(1, *CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        if (!writer.WriteToFile((data + "/globalgamemanagers.assets").c_str()))
            _exit(5);
        SerializedFileWriter shared;
        shared.AddObject(1, *CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // A triangle mesh among the shared assets, stored compressed.
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        mesh->SetMeshCompression(1);
        mesh->SetName("Triangle");
        shared.AddObject(2, *mesh);
        if (!shared.WriteToFile((data + "/sharedassets0.assets").c_str()))
            _exit(6);
        SerializedFileWriter level;
        if (!level.WriteToFile((data + "/level0").c_str()))
            _exit(7);
    }
    // The child ends here without shutting down: its objects only served the writers.
}

std::string MakeBundle(const char* name)
{
    const std::string bundle = (std::filesystem::temp_directory_path() /
                                (std::string("talvo-player-") + name + "-" + std::to_string(getpid())))
                                   .string();
    std::filesystem::remove_all(bundle);
    std::filesystem::create_directories(bundle);
    return bundle;
}

// Start-up over a bundle whose Data folder has the given damage; ends the process. The
// adjustment replaces start-up hooks after the player's own are installed.
void StartPlayer(const std::string& bundle, void (*adjust)(EngineStartupHooks& hooks) = nullptr)
{
    setenv("HOME", bundle.c_str(), 1);
    SetConsoleCallback(&CaptureConsole);
    SetPlayerExitFunction(
        [](int status)
        {
            std::fputs(Console().c_str(), stderr);
            std::fflush(nullptr);
            _exit(status);
        });
    InitRuntimeAsThePlayer();
    if (adjust != nullptr)
    {
        EngineStartupHooks hooks = GetEngineStartupHooks();
        adjust(hooks);
        SetEngineStartupHooks(hooks);
    }
    ShellInitEngine(bundle.c_str());
    ShellStartEngine();
    std::fputs("started\n", stderr);
    std::fflush(nullptr);
    _exit(0);
}

TEST(PlayerStartupDeathTest, MissingOrDamagedPlayerDataEndsStartUpWithItsMessage)
{
    struct Case
    {
        const char* name;
        DataFolderOptions options;
        const char* expected;
    };
    const Case cases[] = {
        {"no-managers",
         {false, false, false},
         "No GlobalGameManagers file was found, quitting player!\n   engine intialization failed\n"},
        {"damaged",
         {true, true, true},
         "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings \\(internal index #0\\)"},
        {"no-managed-metadata",
         {true, true, false, "5.3.5p8", false},
         "Could not open the managed metadata file '[^']*/Data/Managed/global-metadata.dat': the player data is "
         "incomplete.*\n   TARNIX intialization failed\n$"},
        {"no-assets",
         {true, false, false},
         "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n   gfx intialization "
         "failed\n"},
    };
    for (const Case& c : cases)
    {
        const std::string bundle = MakeBundle(c.name);
        const DataFolderOptions options = c.options;
        ASSERT_EQ(0, RunInChild([&] { WriteDataFolder(bundle + "/Data", options); })) << c.name;
        EXPECT_EXIT(StartPlayer(bundle), ::testing::ExitedWithCode(1), c.expected) << c.name;
        std::filesystem::remove_all(bundle);
    }
}

TEST(PlayerStartupDeathTest, FailingSubsystemsEndStartUpWithTheirMessage)
{
    const std::string bundle = MakeBundle("subsystems");
    ASSERT_EQ(0, RunInChild([&] { WriteDataFolder(bundle + "/Data", DataFolderOptions()); }));
    struct Case
    {
        void (*install)(EngineStartupHooks& hooks);
        const char* expected;
    };
    const Case cases[] = {
        {[](EngineStartupHooks& h) { h.initializeScriptingRuntime = [](const char*) { return false; }; },
         "^   TARNIX intialization failed\n$"},
        {[](EngineStartupHooks& h) { h.createGraphicsDevice = [] { return false; }; },
         "\n   gfx device intialization failed\n$"},
        {[](EngineStartupHooks& h) { h.gpuNotSupportedReason = [] { return "no shaders"; }; },
         "PlayerInitEngineGraphics: GPU not supported; no shaders\n   gfx intialization failed\n$"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(StartPlayer(bundle, c.install), ::testing::ExitedWithCode(1), c.expected);
    std::filesystem::remove_all(bundle);
}

// Content built by an engine at or below 2.6.1f3 hears no focus changes.
TEST(PlayerStartupDeathTest, FocusReachesScriptsOnlyForContentOfNewerEngines)
{
    const std::pair<const char*, int> cases[] = {{"2.6.1f3", 0}, {"2.6.0", 0}, {"2.6.1f4", 2}, {"5.3.5p8", 2}};
    for (const auto& [version, expected] : cases)
    {
        const std::string bundle = MakeBundle("focus");
        DataFolderOptions options;
        options.version = version;
        ASSERT_EQ(0, RunInChild([&] { WriteDataFolder(bundle + "/Data", options); }));
        const int heard = RunInChild(
            [&]
            {
                setenv("HOME", bundle.c_str(), 1);
                SetConsoleCallback(&CaptureConsole);
                InitRuntimeAsThePlayer();
                ShellInitEngine(bundle.c_str());
                ShellStartEngine();
                ShellLoadFirstLevel();
                Journal().clear(); // the load-time methods noted themselves
                if (!MakeProbeScript() || CreateGameObject("Listener", "Transform", "PlayerProbe", nullptr) == nullptr)
                    _exit(100);
                ShellSetFocus(false);
                ShellSetFocus(true);
                _exit(static_cast<int>(Journal().size()));
            });
        EXPECT_EQ(expected, heard) << version;
        std::filesystem::remove_all(bundle);
    }
}

TEST(PlayerStartupDeathTest, CompleteDataStartsTheEngine)
{
    const std::string bundle = MakeBundle("complete");
    ASSERT_EQ(0, RunInChild([&] { WriteDataFolder(bundle + "/Data", DataFolderOptions()); }));
    EXPECT_EXIT(StartPlayer(bundle), ::testing::ExitedWithCode(0), "started");
    std::filesystem::remove_all(bundle);
}

// A device that notes where the frame begins, ends and is presented (in the journal, not
// in its own record of calls).
class FrameNotingDevice : public RecordingGfxDevice
{
public:
    void BeginFrame() override
    {
        player_lifecycle_test::Note("deviceBeginFrame");
        RecordingGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        player_lifecycle_test::Note("deviceEndFrame");
        RecordingGfxDevice::EndFrame();
    }
    void Present() override
    {
        player_lifecycle_test::Note("devicePresent");
        RecordingGfxDevice::Present();
    }
};

// Notes the hook points and delayed calls of the frame in the order they run.
void InstallFrameProbes()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.textFrameStart = [] { Note("textFrameStart"); };
    hooks.directorPrepareFrame = [] { Note("directorPrepareFrame"); };
    hooks.directorFixedStep = [] { Note("directorFixedStep"); };
    hooks.physicsFirstFixedStep = [] { Note("physicsFirstFixedStep"); };
    hooks.physicsFixedStep = [] { Note("physicsFixedStep"); };
    hooks.physicsAfterFixedSteps = [] { Note("physicsAfterFixedSteps"); };
    hooks.windUpdate = [](double) { Note("windUpdate"); };
    hooks.particlesUpdate = [] { Note("particlesUpdate"); };
    hooks.canvasPlaceCameraCanvases = [] { Note("canvasPlaceCameraCanvases"); };
    hooks.canvasAddCameraCanvases = [] { Note("canvasAddCameraCanvases"); };
    hooks.imguiRenderDisplay = [](int32_t) { Note("imguiRenderDisplay"); };
}

void ScheduleNote(int32_t target, int32_t mode, const char* text)
{
    ASSERT_TRUE(ScheduleDelayedCall([](Object*, void* userData) { Note(static_cast<const char*>(userData)); }, target,
                                    const_cast<char*>(text), nullptr, mode, 0.0f, 0.0f));
}

std::vector<std::string> TakeJournal()
{
    std::vector<std::string> taken;
    taken.swap(Journal());
    return taken;
}

TEST(PlayerLifecycleTest, StartsRunsFramesInOrderAndShutsDownWhenAScriptQuits)
{
    const std::string bundle = MakeBundle("life");
    ASSERT_EQ(0, RunInChild([&] { WriteDataFolder(bundle + "/Data", DataFolderOptions()); }));
    setenv("HOME", bundle.c_str(), 1);
    SetConsoleCallback(&CaptureConsole);
    SetTimeManagerClock(&FakeClock);

    // Start-up, as the shell drives it.
    InitRuntimeAsThePlayer();
    ShellInitEngine(bundle.c_str());
    ASSERT_NE(nullptr, FindGameManager(0));
    ASSERT_NE(nullptr, GetBuildSettingsPtr());
    EXPECT_EQ(nullptr, GetTimeManagerPtr()) << "the second pass loads the rest";
    ShellStartEngine();
    ASSERT_NE(nullptr, GetTimeManagerPtr());
    // The delayed-call manager (slot 8) stores no fields and the writer cannot describe
    // such a class yet, so the fixture leaves it out and the test puts one in its slot.
    ASSERT_EQ(nullptr, GetDelayedCallManagerPtr());
    SetGameManager(8, static_cast<GameManager*>(
                          CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_NE(nullptr, GetDelayedCallManagerPtr());
    EXPECT_NE(std::string::npos, Console().find("Initialize engine version: 5.3.5p8 (4ff20829e874)\n"));
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(Console().find("Initialize engine version"), Console().rfind("Initialize engine version"))
        << "graphics initialise once";
    ASSERT_NE(nullptr, FindMonoManager()) << "the scripting manager came with the global managers";
    const MonoManager& scripting = GetMonoManager();
    EXPECT_EQ(2, scripting.GetAssemblyCount());
    EXPECT_NE(nullptr, scripting.GetAssemblyImage(1));
    EXPECT_EQ(100001, scripting.ScriptingClassToClassID(scripting.GetCommonClasses().systemBoolean));
    EXPECT_TRUE(Journal().empty()) << "load-time methods wait for the first scene";
    ShellLoadFirstLevel();
    EXPECT_EQ((std::vector<std::string>{"Boot.BeforeSceneLoad", "Boot.AfterSceneLoad"}), Journal())
        << "the load-time methods ran around the first scene's awakening";
    Journal().clear();
    LoadedScene* first = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("Assets/Workshop.scene", first->GetPath());
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(1u, GetRuntimeSceneManager().GetSceneCount()) << "the start-up's empty scene made way";

    // Meshes are registered by the start-up lists and load from the player data.
    Mesh* mesh = ObjectCast<Mesh>(
        LoadPersistentObject(GetPersistentManager().GetInstanceIDFromPathAndFileID("sharedassets0.assets", 2)));
    ASSERT_NE(nullptr, mesh);
    EXPECT_STREQ("Triangle", mesh->GetName());
    EXPECT_EQ(3u, mesh->GetVertexCount());
    EXPECT_EQ(6u, mesh->GetIndexBuffer().size());
    EXPECT_NE(0u, mesh->GetMeshHandle()) << "awoken after loading";

    // A probe script in the scene and notes at every observable place of the frame.
    ASSERT_TRUE(MakeProbeScript());
    GameObject* board = CreateGameObject("Board", "Transform", "PlayerProbe", nullptr);
    ASSERT_NE(nullptr, board);
    const int32_t boardID = board->GetInstanceID();
    InstallFrameProbes();
    // The frames below render on a device of their own, gone before the engine shuts down.
    auto device = std::make_unique<FrameNotingDevice>();
    SetGfxDevice(device.get());
    GetEngineEventCallbacks().event13.Register([] { Note("event13"); });
    // After the scene objects went (their destructors may finish on the batch-delete
    // worker, but they have left the object map) and before any manager goes.
    GetEngineEventCallbacks().event14.Register(
        []
        {
            Note(FindObjectInMap(gQuitterID) == nullptr ? "event14: scene objects gone" : "event14: scene alive");
            if (GetTimeManagerPtr() != nullptr && FindGameManager(0) != nullptr)
                Note("event14: managers alive");
        });

    // The first frame after the time reset does not move time and the next steps by
    // 20 ms as after a pause; then a frame 50 ms later needs two or three fixed steps.
    TimeManager& time = *GetTimeManagerPtr();
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        gClock += 0.016;
        ShellPrepareFrameInput();
        ShellPlayerLoop();
    }
    const double fixedBefore = time.GetFixedTime();
    const double timeBefore = time.GetCurTime();
    gClock += 0.05;
    ScheduleNote(boardID, kRunAtTimeAdvance, "delayed:timeAdvance");
    ScheduleNote(boardID, kRunAfterUpdate, "delayed:afterUpdate");
    ScheduleNote(boardID, kRunFixedStep, "delayed:fixedStep");
    ScheduleNote(boardID, kRunAtEndOfFrame, "delayed:endOfFrame");
    TakeJournal();
    ShellPrepareFrameInput();
    ShellPlayerLoop();
    const std::vector<std::string> frame = TakeJournal();
    const long fixedSteps = std::count(frame.begin(), frame.end(), "FixedUpdate");
    EXPECT_GE(fixedSteps, 2);
    EXPECT_NEAR(fixedBefore + 0.02 * static_cast<double>(fixedSteps), time.GetFixedTime(), 1e-6);
    EXPECT_NEAR(timeBefore + 0.05, time.GetCurTime(), 1e-9) << "time advances by the real gap";
    std::vector<std::string> expected = {"textFrameStart", "delayed:timeAdvance",
                                         "directorPrepareFrame",
                                         // the first fixed step
                                         "directorFixedStep", "physicsFirstFixedStep", "FixedUpdate",
                                         "physicsFixedStep", "delayed:fixedStep"};
    // Later steps: no first-step hook, and the one-shot fixed call has run.
    for (long step = 1; step < fixedSteps; ++step)
        expected.insert(expected.end(), {"directorFixedStep", "FixedUpdate", "physicsFixedStep"});
    expected.insert(expected.end(), {"physicsAfterFixedSteps", "SendMouseEvents(1)", "windUpdate", "Update", "delayed:afterUpdate",
                                     "particlesUpdate", "LateUpdate", "canvasPlaceCameraCanvases", "canvasAddCameraCanvases",
                                     "deviceBeginFrame", "imguiRenderDisplay", "delayed:endOfFrame",
                                     "deviceEndFrame", "devicePresent"});
    EXPECT_EQ(expected, frame);
    EXPECT_TRUE(IsFramePresented());
    EXPECT_FALSE(IsInsidePlayerLoop());
    SetGfxDevice(nullptr);
    device.reset();

    // A frame that needs no fixed step runs no FixedUpdate.
    gClock += 0.001;
    ShellPlayerLoop();
    for (const std::string& entry : TakeJournal())
        EXPECT_NE("FixedUpdate", entry);

    // A stalled frame runs fixed steps only up to the maximum allowed timestep.
    {
        const double fixedStart = time.GetFixedTime();
        gClock += 5.0;
        ShellPlayerLoop();
        const std::vector<std::string> stalled = TakeJournal();
        const long steps = std::count(stalled.begin(), stalled.end(), "FixedUpdate");
        EXPECT_GE(steps, 1);
        // Game time moved by the maximum; fixed time catches up with it, carrying at most
        // one step's remainder from the frames before.
        const double bound = time.GetMaximumDeltaTime() + time.GetFixedDeltaTime() + 1e-6;
        EXPECT_LE(static_cast<double>(steps) * time.GetFixedDeltaTime(), bound);
        EXPECT_LE(time.GetFixedTime() - fixedStart, bound);
    }

    // A recursive call is refused with its error and changes nothing.
    static int recursionErrors = 0;
    LogHandler countRecursion = [](const char* message, const char*, LogType, bool)
    { recursionErrors += std::string(message) == kPlayerLoopRecursionError ? 1 : 0; };
    RegisterLogHandler(countRecursion);
    GetPlayerLoopHooks().canvasPlaceCameraCanvases = [] { PlayerLoop(); };
    gClock += 0.001;
    const int32_t framesBefore = time.GetFrameCount();
    ShellPlayerLoop();
    UnregisterLogHandler(countRecursion);
    GetPlayerLoopHooks().canvasPlaceCameraCanvases = [] { Note("canvasPlaceCameraCanvases"); };
    EXPECT_EQ(1, recursionErrors);
    // The refused call paced time before its guard, as the frame's first step does.
    EXPECT_EQ(framesBefore + 2, time.GetFrameCount());
    EXPECT_FALSE(IsInsidePlayerLoop());

    // A single-scene load completes across frames: the world is cleared, the scene awakened.
    // The call's target outlives the load: the board does not.
    ScheduleNote(GetTimeManagerPtr()->GetInstanceID(), kRunAfterSceneLoad, "delayed:afterSceneLoad");
    GetEngineEventCallbacks().event03.Register([] { Note("event03"); });
    GetEngineEventCallbacks().event08.Register([] { Note("event08"); });
    // A kept object with hide flags of its own (1) survives the load.
    GameObject* keeper = CreateGameObject("Keeper", "Transform", nullptr);
    ASSERT_NE(nullptr, keeper);
    keeper->SetHideFlags(1);
    const int32_t keeperID = keeper->GetInstanceID();
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(keeper));
    LoadedScene* next = nullptr;
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync("Assets/Next.scene", "level-next-missing", "", 1,
                                                                       LoadSceneOperation::kModeSingle, false, &next);
    ASSERT_NE(nullptr, load);
    ClearConsole();
    // Frames run until the loading thread has done its part; the wait is bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        gClock += 0.016;
        ShellPlayerLoop();
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the display link's gap
    }
    EXPECT_TRUE(load->IsDone());
    load->Release();
    EXPECT_NE(std::string::npos, Console().find("UnloadTime: ")) << Console();
    EXPECT_EQ(nullptr, FindObjectInMap(boardID)) << "the old scene's game objects went with the single load";
    {
        const std::vector<std::string> loadFrames = TakeJournal();
        auto at = [&](const char* what) { return std::find(loadFrames.begin(), loadFrames.end(), what); };
        ASSERT_NE(loadFrames.end(), at("event03")) << "the world was cleared for the new scene";
        EXPECT_EQ(loadFrames.end(), at("Boot.BeforeSceneLoad")) << "a single load runs no load-time method";
        ASSERT_NE(loadFrames.end(), at("delayed:afterSceneLoad")) << "the scene was awakened";
        EXPECT_LT(at("event03"), at("event08"));
        EXPECT_LT(at("event08"), at("delayed:afterSceneLoad"));
    }
    EXPECT_EQ(next, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(1u, GetRuntimeSceneManager().GetSceneCount()) << "the first scene was unloaded";
    ASSERT_NE(nullptr, FindObjectInMap(keeperID)) << "kept across the single load";
    EXPECT_EQ(1u, FindObjectInMap(keeperID)->GetHideFlags());

    // Pause and focus as the shell reports them. Two pauses without the shell's warning
    // both reach scripts but change the run state once; after ShellWillPause the shell's
    // own pause message is left to the deferred event.
    GameObject* listener = CreateGameObject("Listener", "Transform", "PlayerProbe", nullptr);
    ASSERT_NE(nullptr, listener);
    static int runStateChanges = 0;
    GetEngineEventCallbacks().event20.Register([] { ++runStateChanges; });
    // The shell's deferred pause event, as the player's composition root installs it; the
    // frame delivers the platform layer's deferred events.
    ShellCallbacks pauseShell;
    pauseShell.raiseDeferredPauseEvent = &RaiseDeferredPauseEvent;
    SetShellCallbacks(pauseShell);
    TakeJournal();
    ShellSetPaused(true);
    ShellSetPaused(true);
    EXPECT_TRUE(ShellIsPaused());
    EXPECT_EQ(1, runStateChanges);
    ShellSetPaused(false);
    EXPECT_FALSE(ShellIsPaused());
    ShellSetFocus(false);
    const std::vector<std::string> expectedPause = {"OnApplicationPause(true)", "OnApplicationPause(true)",
                                                    "OnApplicationPause(false)", "OnApplicationFocus(false)"};
    EXPECT_EQ(expectedPause, TakeJournal());
    EXPECT_EQ(2, runStateChanges);

    // The application resigns active: the shell's warning, one more frame that delivers the
    // pause message, then the pause, which sends none of its own. Resuming mirrors it.
    auto countIn = [](const std::vector<std::string>& notes, const char* what)
    { return std::count(notes.begin(), notes.end(), what); };
    ShellWillPause();
    EXPECT_TRUE(TakeJournal().empty()) << "nothing reaches scripts before the frame";
    gClock += 0.016;
    ShellPlayerLoop();
    ShellSetPaused(true);
    std::vector<std::string> notes = TakeJournal();
    EXPECT_EQ(1, countIn(notes, "OnApplicationPause(true)"));
    EXPECT_EQ(0, countIn(notes, "OnApplicationPause(false)"));
    ShellWillResume();
    ShellSetPaused(false);
    EXPECT_TRUE(TakeJournal().empty());
    gClock += 0.016;
    ShellPlayerLoop();
    gClock += 0.016;
    ShellPlayerLoop();
    notes = TakeJournal();
    EXPECT_EQ(1, countIn(notes, "OnApplicationPause(false)")) << "delivered once, in the first frame";
    EXPECT_EQ(0, countIn(notes, "OnApplicationPause(true)"));
    EXPECT_EQ(4, runStateChanges);

    // The shell's display and ad events reach scripts in the next frame, in the relay's
    // order whatever order they came in, each once; the display list is rebuilt at once.
    ShellCallbacks displayShell = pauseShell;
    displayShell.displayAvailable = [](uikit::Screen*) { return true; };
    SetShellCallbacks(displayShell);
    ShellInterstitialActionBegins();
    ShellBannerFailed();
    ShellBannerActionFinished();
    ShellInterstitialLoaded();
    ShellUpdateDisplayList(nullptr);
    ShellBannerLoaded();
    EXPECT_EQ((std::vector<std::string>{"RecreateDisplayList(1)"}), TakeJournal()) << "the main screen";
    for (int frame = 0; frame < 2; ++frame)
    {
        gClock += 0.016;
        ShellPlayerLoop();
    }
    std::vector<std::string> fired;
    for (const std::string& note : TakeJournal())
        if (note.rfind("Fire", 0) == 0)
            fired.push_back(note);
    EXPECT_EQ(
        (std::vector<std::string>{"FireDisplaysUpdated", "FireBannerWasClicked", "FireBannerWasLoaded",
                                  "FireBannerFailedToLoad", "FireInterstitialWasLoaded", "FireInterstitialWasViewed"}),
        fired);
    SetShellCallbacks(pauseShell);
    ShellSetFocus(true);
    DestroyObjectImmediate(listener, true);
    TakeJournal();

    // The renderer kinds the build settings prefer, bounded by the caller's room.
    {
        // Engine containers must go before the engine's allocators do.
        SettingsVector<int32_t> apis;
        apis.push_back(16);
        apis.push_back(8);
        GetBuildSettingsPtr()->SetGraphicsAPIs(apis);
    }
    int32_t kinds[2] = {0, 0};
    EXPECT_EQ(1, ShellPreferredRenderingAPIs(1, kinds));
    EXPECT_EQ(4, kinds[0]);
    EXPECT_EQ(2, ShellPreferredRenderingAPIs(2, kinds));
    EXPECT_EQ(2, kinds[1]);

    // A script quits: the frame completes, then the engine shuts down and the shell quits.
    GameObject* quitter = CreateGameObject("Quitter", "Transform", "PlayerProbe", nullptr);
    ASSERT_NE(nullptr, quitter);
    gQuitterID = quitter->GetInstanceID();
    gQuitInUpdate = true;
    static bool shellQuit = false;
    ShellCallbacks shell;
    shell.quitApplication = [] { shellQuit = true; };
    SetShellCallbacks(shell);
    gClock += 0.016;
    ShellPlayerLoop();
    EXPECT_TRUE(shellQuit);
    EXPECT_TRUE(IsEngineShutDown());
    const std::vector<std::string> last = TakeJournal();
    auto at = [&](const char* what) { return std::find(last.begin(), last.end(), what) - last.begin(); };
    ASSERT_LT(at("LateUpdate"), static_cast<long>(last.size())) << "the quitting frame runs to its end";
    EXPECT_LT(at("LateUpdate"), at("OnApplicationQuit"));
    EXPECT_EQ(1, std::count(last.begin(), last.end(), "OnApplicationQuit"));
    EXPECT_LT(at("OnApplicationQuit"), at("event13"));
    EXPECT_LT(at("event13"), at("event14: scene objects gone")) << "scene objects go first";
    EXPECT_LT(at("event14: scene objects gone"), at("event14: managers alive")) << "while the managers live";
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    EXPECT_EQ(nullptr, FindGameManager(0));
    EXPECT_FALSE(IsPlayerStaticInitialized());

    ShellPlayerLoop(); // after shutdown the shell's late tick does nothing
    SetTimeManagerClock(nullptr);
    SetConsoleCallback(nullptr);
    std::filesystem::remove_all(bundle);
}
} // namespace player_lifecycle_test
