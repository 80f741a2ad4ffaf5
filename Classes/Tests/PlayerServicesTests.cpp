// The program talvo-player from start-up to shutdown over a Data folder written in code,
// through the same calls as Classes/main.cpp and with no hook installed by the test: every
// service of the composition root must be live on the real path, and gone after it. The
// start-up registry runs once per process, so one fixture starts the program once and its
// cases, one an area, walk the whole life; the data is written in a child process.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <atomic>
#include <cstring>
#include <vector>

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Runtime/UI/CanvasBindings.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include "Classes/ManagedImages.h"
#include "Classes/PlayerProgram.h"
#include "Classes/PlayerServices.h"
#include "Classes/Talvo/AdViews.h"
#include "Classes/Sensors.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Classes/TalvoAppController.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerScriptServicesProbe.h"
#include "Classes/UI/TalvoView.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCoroutine.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Platform/GameController/GameController.h"
#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKitNotifications/LocalNotification.h"
#include "Platform/URLLoading/URLLoading.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderCallbacks.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/MainThreadWorkQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputShellEntries.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Platform/Services/WebViewController.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystem.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/HardwareReport.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ShellEntries.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/ScriptMessageQueue.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/TerrainShaderNames.h"
#include "Runtime/Shaders/WindZones.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Time/TimeManager.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

// A script of the game's own assembly whose objects the second scene stores.
namespace Game
{
class Workbench final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Workbench, TalvoEngine::MonoBehaviour)
    Workbench() {}
    int32_t burns;
    System::String* label;
    aot::Array<float>* depths;
    TalvoEngine::Object* partner;
};
AOT_DEFINE_CLASS(Workbench, "Game", "Workbench")
{
    AOT_FIELD(burns);
    AOT_FIELD(label);
    AOT_FIELD(depths);
    AOT_FIELD(partner);
}

// The same fields, in a scene that stores its components before its script asset; Start
// tells what was read.
class LoadOrderBench final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(LoadOrderBench, TalvoEngine::MonoBehaviour)
    LoadOrderBench() {}
    int32_t burns;
    System::String* label;
    aot::Array<float>* depths;
    TalvoEngine::Object* partner;
    void Start()
    {
        std::string depthText;
        for (int32_t i = 0; depths != nullptr && i < depths->Length(); ++i)
            depthText += (i > 0 ? "," : "") + std::to_string(depths->Items()[i]).substr(0, 3);
        const bool bench = partner != nullptr && ScriptingObjectGetClass(partner) == aot::ClassOf<LoadOrderBench>();
        const std::string other = bench ? aot::StringToUTF8(static_cast<LoadOrderBench*>(partner)->label) : "none";
        LogMessage(FormatString("Bench %s: burns %d, depths [%s], partner %s", aot::StringToUTF8(label).c_str(), burns,
                                depthText.c_str(), other.c_str()));
    }
};
AOT_DEFINE_CLASS(LoadOrderBench, "Game", "LoadOrderBench")
{
    AOT_FIELD(burns);
    AOT_FIELD(label);
    AOT_FIELD(depths);
    AOT_FIELD(partner);
    AOT_METHOD(Start);
}

// A managed object the old scene made and left reachable from nothing: counts its
// finalisations, which the collection after the next scene's awakening brings.
class Leftover final : public System::Object
{
    AOT_CLASS(Leftover, System::Object)
    Leftover() {}
    void Finalize() override { ++finalized; }
    static inline int finalized = 0;
};
AOT_DEFINE_CLASS(Leftover, "Game", "Leftover")
{
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}
} // namespace Game

namespace player_services_test
{
// A component of the test's own class that writes down every build index it is told of.
class LevelListener : public Component
{
    TALVO_OBJECT_CLASS(LevelListener, Component, 326, false)
public:
    LevelListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass()
    {
        RegisterMessageHandler(kClassID, kOnLevelWasLoaded, &OnLevelWasLoaded, kMessageParameterInt);
    }
    static void OnLevelWasLoaded(Object*, int32_t, MessagePayload& payload) { Heard().push_back(payload.GetInt()); }
    static std::vector<int32_t>& Heard()
    {
        static std::vector<int32_t> heard;
        return heard;
    }
};

// Runs inside the start-up registry's inits (ShellInitRuntime), like any engine source's
// registration, so the engine's own start-up registers the classes.
void RegisterTestClasses(void*)
{
    RegisterClassCallbacks(LevelListener::kClassID, &RegisterClass<LevelListener>, &LevelListener::InitializeClass,
                           nullptr, nullptr);
}

constexpr const char* kGameAssembly = "WorkshopGame.dll";

void RegisterGameImage()
{
    aot::RegisterImage(kGameAssembly, {&Game::Workbench::StaticClass, &Game::LoadOrderBench::StaticClass,
                                       &Game::Leftover::StaticClass, &player_script_probe::ProbeQuadClass});
}

// A log shown by a mesh filter and a mesh renderer, two units along x, and its mesh: a
// quad from (0, 0, 0) to (1, 2, 0).
constexpr int64_t kLogMesh = 7;
constexpr int64_t kLogObject = 8;
constexpr int64_t kLogTransform = 9;
constexpr int64_t kLogFilter = 10;
constexpr int64_t kLogRenderer = 11;

void WriteLogObject(SerializedFileWriter& scene)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("log");
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};
    mesh->SetVertices(positions, 4);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    if (!scene.AddObject(kLogMesh, *mesh))
        _exit(21);

    StoredBytes owner;
    owner.Put<int32_t>(3);
    owner.Put<int32_t>(Transform::kClassID).Reference(kLogTransform);
    owner.Put<int32_t>(MeshFilter::kClassID).Reference(kLogFilter);
    owner.Put<int32_t>(MeshRenderer::kClassID).Reference(kLogRenderer);
    owner.Put<uint32_t>(0).Text("Log").Put<uint16_t>(0).Put<uint8_t>(1);
    scene.AddObjectData(kLogObject, GameObject::kClassID, GameObject::kClassID, -1, owner.Bytes().data(),
                        owner.Bytes().size());
    StoredBytes transform;
    transform.Reference(kLogObject).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
    for (float value : {2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        transform.Put(value);
    transform.Put<int32_t>(0).Reference(0);
    scene.AddObjectData(kLogTransform, Transform::kClassID, Transform::kClassID, -1, transform.Bytes().data(),
                        transform.Bytes().size());
    StoredBytes filter;
    filter.Reference(kLogObject).Reference(kLogMesh);
    scene.AddObjectData(kLogFilter, MeshFilter::kClassID, MeshFilter::kClassID, -1, filter.Bytes().data(),
                        filter.Bytes().size());

    // The renderer's fields as this build stores them, its game object put in first.
    Object* renderer = CreateObjectOfClass(MeshRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    renderer->Reset();
    if (!scene.AddObject(kLogRenderer, *renderer))
        _exit(22);
    BlockMemoryCacheWriter block(kMemTempAlloc);
    WriteObjectToMemory(*renderer, block, kTransferFileReferences);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    block.CopyTo(bytes);
    const int32_t fileID = 0;
    std::memcpy(bytes.data(), &fileID, 4);
    std::memcpy(bytes.data() + 4, &kLogObject, 8);
    scene.AddObjectData(kLogRenderer, MeshRenderer::kClassID, MeshRenderer::kClassID, -1, bytes.data(), bytes.size());
}

// A game object with a transform and two script components of one class that name each
// other, and their script asset, stored before or after them.
struct StoredBench
{
    int64_t pathID;
    int32_t burns;
    const char* label;
    std::vector<float> depths;
    int64_t partner;
};
struct BenchSceneLayout
{
    const char* className;
    const char* objectName;
    int64_t script, object, transform;
    StoredBench benches[2];
    bool scriptLast;
};

void WriteBenches(SerializedFileWriter& scene, const BenchSceneLayout& layout)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    script->SetClassIdentity(kGameAssembly, "Game", layout.className);
    if (!layout.scriptLast && !scene.AddObject(layout.script, *script))
        _exit(20);
    const int16_t scriptType = scene.AddScriptType(0, layout.script);

    StoredBytes owner;
    owner.Put<int32_t>(3);
    owner.Put<int32_t>(Transform::kClassID).Reference(layout.transform);
    for (const StoredBench& bench : layout.benches)
        owner.Put<int32_t>(MonoBehaviour::kClassID).Reference(bench.pathID);
    owner.Put<uint32_t>(0).Text(layout.objectName).Put<uint16_t>(0).Put<uint8_t>(1);
    scene.AddObjectData(layout.object, GameObject::kClassID, GameObject::kClassID, -1, owner.Bytes().data(),
                        owner.Bytes().size());
    StoredBytes transform;
    transform.Reference(layout.object).Put(0.0f).Put(0.0f).Put(0.0f).Put(1.0f);
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        transform.Put(value);
    transform.Put<int32_t>(0).Reference(0);
    scene.AddObjectData(layout.transform, Transform::kClassID, Transform::kClassID, -1, transform.Bytes().data(),
                        transform.Bytes().size());
    for (const StoredBench& bench : layout.benches)
    {
        StoredBytes bytes;
        bytes.Reference(layout.object).Put<uint8_t>(1).Align().Reference(layout.script).Text("");
        bytes.Put(bench.burns).Text(bench.label).Put(static_cast<int32_t>(bench.depths.size()));
        for (float depth : bench.depths)
            bytes.Put(depth);
        bytes.Reference(bench.partner);
        scene.AddObjectData(bench.pathID, MonoBehaviour::kClassID, MonoBehaviour::kClassID, scriptType,
                            bytes.Bytes().data(), bytes.Bytes().size());
    }
    if (layout.scriptLast && !scene.AddObject(layout.script, *script))
        _exit(20);
}

// The second scene: the Workbench script asset and a game object with a transform and
// two workbenches that name each other; the log.
constexpr int64_t kWorkbenchScript = 2;
constexpr int64_t kBenchA = 3;
constexpr int64_t kBenchB = 4;
void WriteWorkbenchScene(SerializedFileWriter& scene)
{
    WriteBenches(scene, {"Workbench", "Workbench", kWorkbenchScript, 5, 6,
                         {{kBenchA, 12, "oak", {0.5f, 1.5f}, kBenchB}, {kBenchB, 3, "pine", {}, kBenchA}}, false});
    WriteLogObject(scene);
}

// The first scene of the load-order test: the same, with the benches stored before the
// script asset they use.
void WriteLoadOrderScene(SerializedFileWriter& scene)
{
    WriteBenches(scene, {"LoadOrderBench", "Benches", 12, 5, 6,
                         {{3, 42, "walnut", {0.5f, 1.5f}, 4}, {4, 7, "ash", {2.5f}, 3}}, true});
}

// The workbenches among the loaded objects, by their burns.
Game::Workbench* FindLoadedBench(int32_t burns)
{
    struct Search
    {
        int32_t burns;
        Game::Workbench* found;
    } search{burns, nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData) {
            Search& wanted = *static_cast<Search*>(userData);
            MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(object);
            ScriptingObjectRef instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
            if (instance != nullptr && ScriptingObjectGetClass(instance) == Game::Workbench::StaticClass() &&
                static_cast<Game::Workbench*>(instance)->burns == wanted.burns)
                wanted.found = static_cast<Game::Workbench*>(instance);
        },
        &search);
    return search.found;
}

bool Logged(const LogCapture& log, const std::string& part)
{
    for (const std::string& message : log.Messages())
    {
        if (message.find(part) != std::string::npos)
            return true;
    }
    return false;
}

int gActivations = 0;
void CountActivation()
{
    ++gActivations;
}

// A pooled temporary texture returned before a scene load: whether it was still pooled when
// the new scene had woken, and the pool's frame then.
int32_t gPooledTextureID = 0;
bool gPooledAtAwake = false;
int32_t gPoolFrameAtAwake = -1;
void NotePooledTextureAtAwake()
{
    gPooledAtAwake = FindObjectInMap(gPooledTextureID) != nullptr;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr())
        gPoolFrameAtAwake = pool->GetFrameNumber();
}

// The shell's keyboard, as far as scene loads reach it.
int gKeyboardHides = 0;
void CountKeyboardHide()
{
    ++gKeyboardHides;
}

class AdvertisingAnswer : public IAdsIdListener
{
public:
    void AdvertisingIdentifierReceived(const char* identifier, bool trackingEnabled, const char*) override
    {
        text = identifier != nullptr ? identifier : "<null>";
        tracking = trackingEnabled;
        ++answers;
    }
    std::string text;
    bool tracking = false;
    int answers = 0;
};

// A script's coroutine: one step per resumption.
int gCoroutineSteps = 0;
aot::Enumerator StepAcrossFrames()
{
    ++gCoroutineSteps;
    co_yield nullptr;
    ++gCoroutineSteps;
    co_yield aot::New<TalvoEngine::WaitForEndOfFrame>();
    ++gCoroutineSteps;
    co_yield nullptr;
    ++gCoroutineSteps;
}

std::string TextOf(const char* text)
{
    return text != nullptr ? text : "";
}

// What the platform case presents while the player runs, and the shutdown case again after it.
uikit::LocalNotification VarnishIsDry()
{
    uikit::LocalNotification notification;
    notification.alertBody = "The varnish is dry";
    return notification;
}

// The shell's keyboard entry over the player's own: a scene load hides the keyboard through
// it, and what the shell installed stays after shutdown.
void InstallShellKeyboard()
{
    ShellCallbacks shell = GetShellCallbacks();
    shell.keyboardHide = &CountKeyboardHide;
    SetShellCallbacks(shell);
}

// The program is started once for the suite, in this process (the start-up registry runs
// once per process), and each case checks one area of it, so a failure names the area.
// GoogleTest runs a suite's cases in the order they are defined here; a case that reads what
// an earlier one left says so. The shutdown case removes every service and stays last; the
// suite's tear-down ends the program itself when a filtered run leaves that case out.
class PlayerServicesAreas : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_Root = std::filesystem::temp_directory_path() / ("talvo-services-" + std::to_string(getpid()));
        const std::filesystem::path& root = s_Root;
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        const std::string data = (root / "Data").string();
        s_BundlePath = (root / "forest.bundle").string();
        const std::string& bundlePath = s_BundlePath;
        InitCleanupRegistry::Add(&RegisterTestClasses, nullptr, 1);
        PlayerDataExtras extras;
        extras.assembly = kGameAssembly;
        extras.secondScene = &WriteWorkbenchScene;
        ASSERT_EQ(0, RunInChild([&] {
            RegisterGameImage();
            WritePlayerData(data, bundlePath, extras);
        }));
        RegisterGameImage();
        // The preferences live in the user's data folder.
        setenv("HOME", root.c_str(), 1);
        // The game's photo album and share outbox.
        setenv("TALVO_PHOTO_ALBUM", (root / "album").c_str(), 1);
        setenv("TALVO_SHARE_OUTBOX", (root / "outbox").c_str(), 1);

        s_Log = std::make_unique<LogCapture>();
        ASSERT_FALSE(ArePlayerServicesInstalled());
        s_PauseListenersBefore = GetEngineEventCallbacks().event20.Count();
        // Checked by the colour space case: there is none before the engine starts.
        s_ColorSpaceBeforeStart = GetActiveColorSpace();
        // The engine reads its command line for the whole life, past this function.
        static const char* arguments[] = {"talvo-player"};
        StartPlayerProgram(1, arguments, data.c_str());
        s_Running = true;
        ASSERT_TRUE(ArePlayerServicesInstalled());
    }

    static void TearDownTestSuite()
    {
        if (s_Running)
        {
            StopPlayerProgram();
            s_Running = false;
        }
        s_Log.reset();
        std::filesystem::remove_all(s_Root);
    }

protected:
    static inline std::filesystem::path s_Root;
    static inline std::string s_BundlePath;
    // From before the start to the end of the life, as the area cases read it.
    static inline std::unique_ptr<LogCapture> s_Log;
    static inline uint32_t s_PauseListenersBefore = 0;
    static inline int32_t s_ColorSpaceBeforeStart = 0;
    static inline bool s_Running = false;
    // Set by the scene load case once the second scene is in; the cases reading it check it.
    static inline bool s_SecondSceneLoaded = false;
};

TEST_F(PlayerServicesAreas, TheGraphicsDeviceAndDisplaySurfacesAreTheShells)
{
    // The graphics device is the OpenGL ES one.
    EXPECT_NE(nullptr, dynamic_cast<GfxDeviceGLES*>(PeekGfxDevice()));
    // The displays' surfaces: the shell's OpenGL ES and Metal work is installed, and the
    // engine's surface entries reach the device: a GL renderbuffer of the device's context
    // becomes a render surface and goes again.
    EXPECT_EQ(&GetDisplaySurfaceVariant(kTalvoAPIOpenGLES3), &GetDisplaySurfaceVariantGLES());
    EXPECT_EQ(&GetDisplaySurfaceVariant(kTalvoAPIMetal), &GetDisplaySurfaceVariantMTL());
    EXPECT_EQ(GetShellSurfaceDevice(), &GetShellSurfaceDeviceGLES());
    EXPECT_TRUE(ShellHasGLExtension("GL_EXT_discard_framebuffer"));
    {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 4);
        RenderSurfaceBase* surface =
            ShellCreateGLESRenderSurface(nullptr, 1, 0, renderbuffer, GL_RGBA8, ShellSurfaceSize{8, 4, 1});
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ(renderbuffer, static_cast<RenderSurfaceGLES*>(surface)->renderbuffer);
        EXPECT_EQ(8, surface->width);
        EXPECT_EQ(nullptr, ShellCreateGLESRenderSurface(nullptr, 1, 5, renderbuffer, GL_RGBA8,
                                                        ShellSurfaceSize{8, 4, 1}))
            << "a texture and a renderbuffer at once name no storage";
        ShellDestroyRenderSurface(surface);
        glDeleteRenderbuffers(1, &renderbuffer);
    }
}

TEST_F(PlayerServicesAreas, TheFoldersAreTheShellsAndTheEnvironments)
{
    const std::filesystem::path& root = s_Root;
    // The engine's folders are the shell's, and so is the text module's fallback list.
    ASSERT_NE(nullptr, GetShellCallbacks().documentsPath);
    EXPECT_EQ(TalvoDocumentsPath(), GetShellCallbacks().documentsPath());
    EXPECT_STREQ(TalvoDocumentsPath(), GetDocumentsDirectoryPath().c_str());
    EXPECT_STREQ(TalvoDocumentsPath(), GetDocumentsPath().c_str());
    EXPECT_STREQ(TalvoLibraryPath(), GetLibraryDirectoryPath().c_str());
    EXPECT_STREQ(TalvoCachesPath(), GetCachesDirectoryPath().c_str());
    EXPECT_STREQ(TalvoBundlePath(), GetBundlePath().c_str());
    EXPECT_EQ(static_cast<const char* const*>(TalvoFontFallbackList()), GetFontFallbackList());

    // The game's picker and share sheet use the folders the environment names.
    EXPECT_EQ((root / "album").string(), nativeutils::GetConfig().photoAlbumFolder);
    EXPECT_EQ((root / "outbox").string(), nativeutils::GetConfig().shareOutbox);
}

TEST_F(PlayerServicesAreas, EngineStartUpRunsTheManagedRuntimeOverTheData)
{
    // Engine start-up: the managed runtime runs over Data/Managed; "res:" is served.
    const EngineStartupHooks& startup = GetEngineStartupHooks();
    EXPECT_NE(nullptr, startup.initializeScriptingRuntime);
    EXPECT_NE(nullptr, startup.shutdownScriptingRuntime);
    EXPECT_TRUE(aot::IsInitialized());
    EXPECT_NE(nullptr, GetAssetCatalogFileSystem());
}

TEST_F(PlayerServicesAreas, TheScriptingBridgeAnswersTheObjectModelTheLoaderAndTheBackend)
{
    // The scripting bridge answers the object model, the loader, the unloading of assets
    // and the backend.
    EXPECT_NE(nullptr, GetScriptComponentHooks().copyScript);
    EXPECT_NE(nullptr, GetScriptComponentHooks().setScriptClass);
    EXPECT_NE(nullptr, GetScriptComponentHooks().findScriptClassByName);
    EXPECT_NE(nullptr, GetScriptingWrapperProvider());
    EXPECT_NE(nullptr, GetPreloadScriptingHooks().attachThread);
    EXPECT_NE(nullptr, GetUnloadScriptingHooks().livenessBegin);
    EXPECT_NE(nullptr, GetUnloadScriptingHooks().willUnloadScriptInstance);
    EXPECT_NE(nullptr, GetPrepareScriptForLoadFunction());
    EXPECT_NE(nullptr, GetScriptExecutionOrderFunction());
    EXPECT_NE(nullptr, GetSerializedFileScriptClassNameFunction());
    EXPECT_EQ(&ReleaseScriptCommandLists, MonoScriptCache::GetCommandListsRelease());
}

TEST_F(PlayerServicesAreas, TextRunsThroughTheModuleAndFreeType)
{
    // Text: the module is the text interface and the loop's text hook; FreeType runs for
    // the font class.
    EXPECT_NE(nullptr, GetITextRendering());
    EXPECT_EQ(&TextRendering::TextRenderingFrameStart, GetPlayerLoopHooks().textFrameStart);
    EXPECT_NE(nullptr, TextRendering::GetFreeTypeLibrary());
    EXPECT_NE(nullptr, FindClassInfo(128));
    // The screen GUI classes are registered and their element registry exists.
    for (int32_t classID : {92, 131, 132, 133})
        EXPECT_NE(nullptr, FindClassInfo(classID)) << classID;
    EXPECT_NE(nullptr, TextRendering::GetGUIElementRegistry());
}

TEST_F(PlayerServicesAreas, TreeWindAndTheTerrainsStartUpDataAreMade)
{
    // Tree wind: the start-up registry made the zone list and the manager; the loop's wind
    // hook advances it. The terrain renderers' start-up data exists.
    EXPECT_EQ(&SpeedTreeWindUpdateHook, GetPlayerLoopHooks().windUpdate);
    EXPECT_NE(nullptr, GetWindZoneList());
    EXPECT_NE(nullptr, GetSpeedTreeWindManager());
    EXPECT_NE(0u, GetSpeedTreeWindFullLayoutHash());
    EXPECT_NE(nullptr, GetQuadTreeNodeRendererPool());
    EXPECT_STREQ("_TreeBillboardDistances",
                 FastPropertyName::GetName(GetTerrainTreePropertyNames().billboardDistances));
}

TEST_F(PlayerServicesAreas, TheUICanvasStepsAreTheLoopsHooksAndCanvasGroupsTheEnginesClass)
{
    // UI canvas: the classes are registered, the manager exists and its six frame steps
    // are the loop's canvas hooks.
    EXPECT_NE(nullptr, FindClassInfo(222));
    EXPECT_NE(nullptr, FindClassInfo(223));
    EXPECT_NE(nullptr, UI::GetCanvasManagerPtr());
    EXPECT_EQ(&UI::CanvasHookUpdateTransforms, GetPlayerLoopHooks().canvasUpdateTransforms);
    EXPECT_EQ(&UI::CanvasHookPlaceCameraCanvases, GetPlayerLoopHooks().canvasPlaceCameraCanvases);
    EXPECT_EQ(&UI::CanvasHookWillRender, GetPlayerLoopHooks().canvasWillRender);
    EXPECT_EQ(&UI::CanvasHookAddWorldCanvases, GetPlayerLoopHooks().canvasAddWorldCanvases);
    EXPECT_EQ(&UI::CanvasHookAddCameraCanvases, GetPlayerLoopHooks().canvasAddCameraCanvases);
    EXPECT_EQ(&UI::CanvasHookRenderOverlays, GetPlayerLoopHooks().canvasRenderOverlays);
    // Canvas groups are the engine's own class, and scripts reach their values.
    Object* group = CreateObjectOfClass(225, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, dynamic_cast<UI::CanvasGroup*>(group));
    DestroyObjectByInstanceID(group->GetInstanceID());
    EXPECT_EQ(aot::NativeCall<&CanvasGroup_Set_alpha>().address,
              aot::LookupInternalCall("TalvoEngine.CanvasGroup::set_alpha"));
}

TEST_F(PlayerServicesAreas, SpriteAndSkinnedRenderersAreTheEnginesOwnClasses)
{
    // Sprite renderers (the game's burn dots) are the engine's own class, which takes its
    // default material once graphics are up, and scripts can tint them.
    Object* spriteRenderer = CreateObjectOfClass(SpriteRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, dynamic_cast<SpriteRenderer*>(spriteRenderer));
    DestroyObjectByInstanceID(spriteRenderer->GetInstanceID());
    EXPECT_TRUE(GetEngineEventCallbacks().event12.IsRegistered(&SpriteRenderer::LoadDefaultMaterial));
    // Skinned renderers (a class beyond the fixed list) load and deform once a frame.
    EXPECT_NE(nullptr, FindClassInfo(SkinnedMeshRenderer::kClassID));
}

TEST_F(PlayerServicesAreas, SceneLoadingHasAProviderForEveryActivationStep)
{
    // Scene loading: the activation steps from above the scene manager have their provider.
    const SceneLoadingHooks& loading = GetSceneLoadingHooks();
    EXPECT_NE(nullptr, loading.sceneActivationCompleted);
}

TEST_F(PlayerServicesAreas, SceneLightingFollowsTheScenes)
{
    // The scene lighting follows scenes as they load, unload and become active.
    EXPECT_TRUE(GetEngineEventCallbacks().sceneLoaded.IsRegistered(&LightmapSettings::OnSceneLoaded));
    EXPECT_TRUE(GetEngineEventCallbacks().sceneUnloaded.IsRegistered(&LightmapSettings::OnSceneUnloaded));
    EXPECT_TRUE(GetEngineEventCallbacks().activeSceneChanged.IsRegistered(&LightmapSettings::OnActiveSceneChanged));
}

TEST_F(PlayerServicesAreas, CamerasReachScriptsFiltersTheRenderSettingsAndTheirManagers)
{
    // Scripts' image filters go to their camera, render objects to the render manager.
    EXPECT_NE(nullptr, GetScriptingCameraHooks().addImageFilter);
    EXPECT_NE(nullptr, GetScriptingCameraHooks().removeImageFilter);
    EXPECT_NE(nullptr, GetScriptingCameraHooks().addRenderObjectReceiver);
    // Render settings: their class made the light manager and the reflection probes and
    // follows the active scene; the halo manager came with the render manager; lights reach
    // the halo and flare managers.
    EXPECT_NE(nullptr, FindClassInfo(RenderSettings::kClassID));
    EXPECT_NE(nullptr, FindClassInfo(FlareLayer::kClassID));
    EXPECT_NE(nullptr, GetLightManager());
    EXPECT_NE(nullptr, GetReflectionProbes());
    EXPECT_TRUE(GetEngineEventCallbacks().activeSceneChanged.IsRegistered(&RenderSettings::OnActiveSceneChanged));
    ASSERT_NE(nullptr, GetHaloManager());
    bool haloRegistered = false;
    GetRenderManager().ForEachRenderable([&](int32_t queue, Renderable* renderable)
                                         { haloRegistered |= queue == 3000 && renderable == GetHaloManager(); });
    EXPECT_TRUE(haloRegistered);
}

TEST_F(PlayerServicesAreas, TheColourSpaceIsThePlayerSettings)
{
    // The colour space is the player settings' (gamma while no device offers the choice).
    EXPECT_EQ(-1, s_ColorSpaceBeforeStart);
    ASSERT_NE(nullptr, FindPlayerSettings());
    EXPECT_EQ(GetPlayerSettings().GetColorSpace(), GetActiveColorSpace());
    EXPECT_EQ(0, GetActiveColorSpace());
}

TEST_F(PlayerServicesAreas, ShadersKeywordsProgramsAndTextsAreServed)
{
    // Shaders: the keyword registry and the global pass context were made at start-up,
    // and GPU programs read from data resolve their keywords through the registry.
    ASSERT_TRUE(IsShaderKeywordRegistryCreated());
    EXPECT_EQ(kKeywordFogExp2, GetShaderKeywordIndex("FOG_EXP2"));
    ShaderPassContext* passContext = g_ShaderPassContext.GetIfCreated();
    ASSERT_NE(nullptr, passContext);
    EXPECT_EQ(1, passContext->flag);
    EXPECT_TRUE(passContext->keywords.IsEmpty());
    {
        std::vector<uint8_t> blob;
        auto word = [&](uint32_t value) {
            blob.resize(blob.size() + 4);
            std::memcpy(blob.data() + blob.size() - 4, &value, 4);
        };
        for (uint32_t value : {kGpuProgramDataMagic, 5u, 0u, 0u, 0u, 1u, 8u})
            word(value);
        blob.insert(blob.end(), {'F', 'O', 'G', '_', 'E', 'X', 'P', '2'});
        for (int i = 0; i < 12; ++i)
            word(0);
        ParsedGpuProgram* program = ReadGpuProgramData(blob.data(), blob.data() + blob.size());
        ASSERT_NE(nullptr, program);
        EXPECT_TRUE(program->HasKeyword(kKeywordFogExp2));
        DestroyParsedGpuProgram(program);
    }

    // The program factory reaches the OpenGL ES device's GLSL programs.
    EXPECT_EQ(&CreateGlslGpuProgramGLES, GetGpuProgramBackEnds().createGlsl);
    // Shader texts are parsed and built by the shader language, which serves the rest.
    EXPECT_EQ(&ParseShaderForAsset, GetShaderLanguageServices().parseShader);
    EXPECT_NE(nullptr, GetShaderLanguageServices().destroyParsedShader);
}

TEST_F(PlayerServicesAreas, TextureUploadsTakeTheirBudgetFromTheQualityLevel)
{
    // Texture uploads take their budget from the quality level.
    ASSERT_NE(nullptr, GetAsyncUploadSettingsSource().getQualitySettings);
    int32_t timeSlice = 0;
    int32_t bufferSize = 0;
    EXPECT_TRUE(GetAsyncUploadSettingsSource().getQualitySettings(timeSlice, bufferSize));
    EXPECT_GT(timeSlice, 0);
    EXPECT_GT(bufferSize, 0);
    EXPECT_NE(nullptr, GetAsyncUploadSettingsSource().getDevice);
    EXPECT_NE(nullptr, GetQualitySettingsHooks().setMasterTextureLimit);
}

TEST_F(PlayerServicesAreas, SpritesHearATextureReload)
{
    // Sprites are registered by the start-up lists and hear a texture reload: a change of
    // the texture size limit flags a live sprite for new texture coordinates.
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, sprite);
    sprite->GetRenderData().SetUVUpdatePending(false);
    Texture::SetMasterTextureLimit(1, true);
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(sprite->GetRenderData().IsUVUpdatePending());
    DestroyObject(sprite);
}

TEST_F(PlayerServicesAreas, TheHardwareReportSendsNothingUnnamedAndItsPauseReleasesTheCursor)
{
    const LogCapture& log = *s_Log;
    const uint32_t pauseListenersBefore = s_PauseListenersBefore;
    // The hardware report's reporter is started at graphics start-up and its pause listener
    // hears the run state. No statistics service is named (TALVO_STATS_URL), so nothing is
    // sent or said, the installation is not marked as reported, and pause changes schedule
    // no update report.
    const HardwareReporterHooks& reporter = HardwareInfoReporter::GetHooks();
    EXPECT_NE(nullptr, reporter.gatherValues);
    EXPECT_NE(nullptr, reporter.sendRequest);
    EXPECT_NE(nullptr, reporter.registerPauseListener);
    EXPECT_FALSE(Logged(log, "Hardware report"));
    EXPECT_FALSE(Logged(log, "TALVO_STATS_URL"));
    EXPECT_EQ("", PlayerPrefs::GetString("StatsDone", ""));
    EXPECT_EQ(pauseListenersBefore + 1, GetEngineEventCallbacks().event20.Count());
    ShellSetPaused(true);
    ShellSetPaused(false);
    EXPECT_EQ(0, HardwareInfoReporter::GetNextUpdateTime());
    // The pause released the cursor.
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    ASSERT_NE(nullptr, screen);
    EXPECT_FALSE(screen->GetAllowCursorLock());
    EXPECT_FALSE(screen->GetCursorInsideWindow());
}

TEST_F(PlayerServicesAreas, PlatformServicesComeFromTheShellAndThePlayer)
{
    // The platform layer's services from the shell and the player.
    EXPECT_EQ(&SetPlayerRunState, GetWebViewPlayerRunStateFunction());
    EXPECT_EQ(&QueryPreferredLanguage, GetPreferredLanguageQuery());
    const int32_t notificationsBefore = GetReceivedLocalNotificationCount();
    const uikit::LocalNotification notification = VarnishIsDry();
    uikit::GetLocalNotificationScheduler().PresentNow(notification);
    EXPECT_EQ(notificationsBefore + 1, GetReceivedLocalNotificationCount());
}

TEST_F(PlayerServicesAreas, WebRequestsFindTheirConnectionClasses)
{
    // Web requests: the connection classes the build settings name can be found, and the
    // URL connection answers the platform layer's class method.
    EXPECT_NE(nullptr, uikit::ClassFromString("TalvoWWWConnectionDelegate"));
    EXPECT_NE(nullptr, uikit::ClassFromString("TalvoWWWRequestDefaultProvider"));
    EXPECT_TRUE(uikit::URLConnection::StaticClass().RespondsToClassSelector(
        "customSendAsynchronousRequest:queue:completionHandler:"));
}

TEST_F(PlayerServicesAreas, TheShellsMediaAndAdsAreFoundAndAdEventsReachThePlatform)
{
    // The shell's media and ads: their classes can be found by name and ad events reach the
    // platform layer's pending script events.
    for (const char* name : {"TalvoADBanner", "TalvoInterstitialAd", "ADBannerView", "MPVideoPlayback",
                             "CancelOnTouchView", "AVKitVideoPlayback", "VideoPlayer", "VideoPlayerView"})
        EXPECT_NE(nullptr, uikit::ClassFromString(name)) << name;
    EXPECT_EQ(&ShellBannerLoaded, GetTalvoAdEvents().bannerLoaded);
    EXPECT_EQ(&ShellInterstitialActionBegins, GetTalvoAdEvents().interstitialActionBegins);
}

TEST_F(PlayerServicesAreas, ABundleOpensFromItsFile)
{
    const std::string& bundlePath = s_BundlePath;
    // A bundle opens: its object is produced from its file and passes its checks.
    {
        AssetBundleLoadFromAsyncOperation* open = LoadAssetBundleFromFileNow(bundlePath.c_str(), 0);
        ASSERT_NE(nullptr, open);
        EXPECT_EQ(0, open->GetResult()) << open->GetErrorMessage();
        AssetBundle* bundle = ObjectCast<AssetBundle>(FindObjectInMap(open->GetAssetBundleInstanceID()));
        ASSERT_NE(nullptr, bundle);
        EXPECT_STREQ("forest", bundle->m_AssetBundleName.c_str());
        open->Release();
        UnloadAssetBundle(bundle, true);
    }
}

// The cursor the screen manager released at a pause is checked with the pause, in the
// hardware report's case.
TEST_F(PlayerServicesAreas, TheScreenManagerHasThePlayerSettingsAndTakesResolutionRequests)
{
    // The screen manager exists from engine initialisation; the launch path gave it the
    // player settings' orientations (automatic rotation, portrait not allowed).
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(screen, GetScreenManager());
    EXPECT_TRUE(ShellIsAutorotating());
    EXPECT_FALSE(ShellIsOrientationEnabled(1));
    for (int32_t orientation : {2, 3, 4})
        EXPECT_TRUE(ShellIsOrientationEnabled(orientation)) << orientation;

    // The shell reports its surface; a request reaches the platform at the frame's end, and
    // the quality settings' hook requests the current resolution again.
    EXPECT_EQ(3, ShellUpdateScreenSize(1136, 640, 1));
    screen->RequestResolution(-1, 600, -1, -1);
    EXPECT_EQ(600, screen->GetRequestedHeight());
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_EQ(-1, screen->GetRequestedHeight()) << "applied and forgotten at the frame's end";
    ASSERT_NE(nullptr, GetQualitySettingsHooks().requestCurrentResolutionAgain);
    GetQualitySettingsHooks().requestCurrentResolutionAgain();
    EXPECT_EQ(1136, screen->GetRequestedWidth());
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_EQ(-1, screen->GetRequestedWidth());
    EXPECT_EQ(60.0f, GetScreenRefreshRate());
}

TEST_F(PlayerServicesAreas, SensorsControllersLocationAndTheKeyboardAreLive)
{
    // Sensors, controllers, location and the keyboard are live: graphics start-up started the
    // motion sensors, the frame polls them and the controllers, a script's location request
    // starts the location manager, and the engine's keyboard opens the shell's.
    const EngineStartupHooks& startup = GetEngineStartupHooks();
    EXPECT_EQ(&StartMotionSensors, startup.startMotionSensors);
    EXPECT_TRUE(MotionSensorsStarted());
    EXPECT_EQ(&UpdateMotionData, GetShellCallbacks().updateMotionData);
    {
        // The controller class is looked up once; the frames before had no framework.
        uikit::SetFrameworkAvailable(uikit::Framework::kGameController, true);
        ResetGameControllersForTesting();
        uikit::Ref<gamecontroller::Controller> pad = uikit::New<gamecontroller::Controller>();
        gamecontroller::Controller::Connect(pad.Get());
        pad->GetExtendedGamepad()->ButtonA()->SetValue(1);
        ASSERT_TRUE(RunPlayerFrame());
        ASSERT_NE(nullptr, GetInputManager());
        EXPECT_TRUE(GetInputManager()->GetKey(static_cast<KeyCode>(ShellKeyCodeForName("joystick button 14"))));
        EXPECT_TRUE(GetInputManager()->GetKey(static_cast<KeyCode>(ShellKeyCodeForName("joystick 1 button 14"))));
        gamecontroller::Controller::DisconnectAll();
        uikit::SetFrameworkAvailable(uikit::Framework::kGameController, false);
    }
    {
        LocationService_CUSTOM_Start(nullptr, 5.0f, 20.0f);
        EXPECT_EQ(kLocationServiceStarting, GetLocationServiceStatus());
        uikit::SensorEvent fix;
        fix.kind = uikit::SensorEvent::kLocation;
        fix.values[0] = 61.5;
        fix.values[1] = 23.75;
        fix.count = 5;
        uikit::DeliverSensorEvent(fix); // as the headless host's script delivers it
        EXPECT_EQ(kLocationServiceRunning, GetLocationServiceStatus());
        EXPECT_EQ(61.5f, GetPlatformMotionState().latitude);
        EXPECT_EQ(23.75f, GetPlatformMotionState().longitude);
    }
    {
        KeyboardOnScreen keyboard("charcoal", 0, true, false, false, false, "");
        EXPECT_TRUE(keyboard.IsActive());
        EXPECT_STREQ("charcoal", keyboard.GetText().c_str());
        keyboard.SetText("ash");
        EXPECT_STREQ("ash", keyboard.GetText().c_str());
        keyboard.SetActive(false);
        EXPECT_TRUE(keyboard.IsDone());
    }
}

TEST_F(PlayerServicesAreas, TheShellsPauseWarningIsDeliveredByTheNextFrame)
{
    // The shell's warning before it pauses the player is delivered by the next frame.
    ShellWillPause();
    EXPECT_TRUE(IsPlatformEventPending(kPlatformEventPause));
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_FALSE(IsPlatformEventPending(kPlatformEventPause));
    ShellSetPaused(true);
    ShellWillResume();
    ShellSetPaused(false);
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_FALSE(IsPlatformEventPending(kPlatformEventResume));
}

TEST_F(PlayerServicesAreas, DeviceFactsTheUrlOpenerAndTheAdvertisingIdComeFromTheShell)
{
    // Device facts, the URL opener and the advertising identifier come from the shell's
    // functions; "_MainTex" is interned for the screen's blit.
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(QueryScreenDpi(), screen->GetDPI());
    EXPECT_EQ(TextOf(QuerySystemName()) + " " + TextOf(QuerySystemVersion()),
              std::string(GetOperatingSystem().c_str()));
    EXPECT_EQ(QueryProcessorCount(), GetDeviceProcessorCount());
    const size_t urlsBefore = uikit::Application::Shared().OpenedURLs().size();
    OpenURL("https://talvo3d.com/woodburning");
    ASSERT_EQ(urlsBefore + 1, uikit::Application::Shared().OpenedURLs().size());
    EXPECT_EQ("https://talvo3d.com/woodburning", uikit::Application::Shared().OpenedURLs().back());
    AdvertisingAnswer answer;
    GetAdvertisingIdService().RequestAdvertisingIdentifier(&answer);
    EXPECT_EQ(1, answer.answers);
    EXPECT_EQ(TextOf(QueryAdvertisingId()), answer.text);
    EXPECT_EQ(QueryAdTrackingEnabled(), answer.tracking);
    EXPECT_STREQ("_MainTex", FastPropertyName::GetName(kPropertyMainTex));
}

TEST_F(PlayerServicesAreas, TheShellsQuitRotationDisplaysAndTouchTableAreWired)
{
    // The shell's quit, rotation attempt and display manager; touches reach the touch table.
    EXPECT_EQ(&TalvoQuitApplication, GetShellCallbacks().quitApplication);
    EXPECT_EQ(&CrashNow, GetShellCallbacks().crashNow) << "a fatal managed exception crashes at the shell's known place";
    EXPECT_EQ(&TalvoAttemptRotation, GetShellCallbacks().attemptRotation);
    EXPECT_EQ(&TalvoDisplayManagerDisplayAvailable, GetShellCallbacks().displayAvailable);
    EXPECT_EQ(&TalvoDisplayManagerRenderingResolution, GetShellCallbacks().displayRenderingResolution);
    EXPECT_NE(nullptr, GetTouchTable());
}

TEST_F(PlayerServicesAreas, ASingleLoadOfTheSecondSceneByNameWakesIt)
{
    // The shell's keyboard goes away when a scene load starts (the load below).
    InstallShellKeyboard();

    // A frame or two of the first scene, then a single load of the second by name: its
    // listener (kept across the load) hears the build index, the activation list runs and
    // the time manager starts the scene's clock.
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(RunPlayerFrame());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    GameObject* listener = CreateGameObject("Listener", "Transform", "LevelListener", nullptr);
    ASSERT_NE(nullptr, listener);
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(listener));
    LevelListener::Heard().clear();
    GetEngineEventCallbacks().sceneActivationCompleted.Register(&CountActivation);
    // A temporary texture returned to the pool just before the load is not used again: the
    // steps after the new scene woke release it, long before the pool's ageing would.
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    ASSERT_NE(nullptr, pool);
    RenderTexture* pooled = pool->GetTempBuffer(16, 16, kDepthFormat24, kRTFormatDefault, 0, 0, 1);
    ASSERT_NE(nullptr, pooled);
    gPooledTextureID = pooled->GetInstanceID();
    pool->ReleaseTempBuffer(pooled);
    const int32_t releasedInFrame = pool->GetFrameNumber();
    GetEngineEventCallbacks().event08.Register(&NotePooledTextureAtAwake);
    LoadSceneInfo info;
    ASSERT_TRUE(GetSceneLoadInfo("Forest", -1, info));
    EXPECT_EQ("level1", info.dataPath);
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    ASSERT_NE(nullptr, load);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loading thread's half is waited for between frames, so that a slow machine does
    // not run enough frames for the pool's ageing to take the texture first.
    ASSERT_TRUE(RunPlayerFrame());
    while (load->GetState() == PreloadManagerOperation::kStateLoading && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (!load->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_TRUE(RunPlayerFrame());
        if (!load->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(load->IsDone());
    load->Release();
    GetEngineEventCallbacks().sceneActivationCompleted.Unregister(&CountActivation);
    GetEngineEventCallbacks().event08.Unregister(&NotePooledTextureAtAwake);
    EXPECT_TRUE(gPooledAtAwake) << "still pooled when the scene woke";
    EXPECT_LT(gPoolFrameAtAwake - releasedInFrame, 15) << "too young for the pool's ageing";
    EXPECT_EQ(nullptr, FindObjectInMap(gPooledTextureID)) << "released after the scene woke";
    EXPECT_LT(pool->GetFrameNumber() - releasedInFrame, 15);
    EXPECT_EQ(std::vector<int32_t>{1}, LevelListener::Heard());
    EXPECT_EQ(1, gActivations);
    TimeManager* time = GetTimeManagerPtr();
    ASSERT_NE(nullptr, time);
    EXPECT_TRUE(time->IsFirstFrame()) << "the activation restarts the frame timing";
    EXPECT_LT(time->GetTimeSinceSceneLoad(), time->GetCurTime()) << "the scene's clock started with it";
    LoadedScene* active = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, active);
    EXPECT_EQ(1, active->GetBuildIndex());
    EXPECT_GE(gKeyboardHides, 1) << "the load hid the keyboard";
    // A single-mode load also queued the unloading of what the old scene left; it ends at a
    // later frame and logs its counts, which must come before the calls below that are
    // held to logging nothing, not among them whenever the loading thread gets to it.
    while (GetPreloadManager().HasPendingOperations() && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(RunPlayerFrame());
    ASSERT_FALSE(GetPreloadManager().HasPendingOperations());
    s_SecondSceneLoaded = true;
}

// Reads the second scene, which the load case before brought.
TEST_F(PlayerServicesAreas, TheLoadedLogIsDrawnFromItsMeshWhereItsTransformPutsIt)
{
    ASSERT_TRUE(s_SecondSceneLoaded) << "the scene load case brings the scene";
    // The scene's log: its mesh went up to the device when it was awoken, its filter gave
    // the renderer the mesh, and the renderer is in the renderer scene with the mesh's
    // bounds where its transform puts them.
    {
        dynamic_array<Object*> renderers(kMemTempAlloc);
        FindLoadedObjectsOfClass(MeshRenderer::kClassID, renderers, false);
        ASSERT_EQ(1u, renderers.size());
        MeshRenderer* renderer = static_cast<MeshRenderer*>(renderers[0]);
        Mesh* mesh = renderer->GetCachedMesh();
        ASSERT_NE(nullptr, mesh);
        EXPECT_STREQ("log", mesh->GetName());
        EXPECT_NE(nullptr, mesh->GetVertexFormat()) << "uploaded at its awakening";
        EXPECT_FALSE(mesh->GetVerticesDirty());
        Renderer::ProcessPendingRenderers(false);
        ASSERT_TRUE(renderer->IsInScene());
        const AABB& bounds = GetRendererScene().GetBounds(renderer->GetSceneHandle());
        EXPECT_EQ(Vector3f(2.5f, 1.0f, 0.0f), bounds.GetCenter());
        EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.0f), bounds.GetExtent());
        // Its single draw prepares the mesh's buffers for the device, and the device's
        // dynamic batcher copies mesh vertices through the mesh code.
        MeshBuffers buffers;
        EXPECT_TRUE(renderer->PrepareMeshBuffers(buffers, 1));
        EXPECT_NE(nullptr, buffers.indexBuffer);
        EXPECT_EQ(1, buffers.streamCount);
        EXPECT_NE(nullptr, GetDynamicBatchCopyRoutines().copyVertices);
    }
}

TEST_F(PlayerServicesAreas, TheDynamicVertexBufferMovesOnWithEachFrame)
{
    // The device's dynamic vertex buffer was made at start-up and moves on with each frame.
    {
        GfxDevice& device = GetGfxDevice();
        ASSERT_TRUE(device.HasDynamicVBO());
        EXPECT_NE(nullptr, dynamic_cast<GenericDynamicVBO*>(device.GetDynamicVBO()));
        const uint32_t frame = DynamicVBO::GetFrameNumber();
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ(frame + 1, DynamicVBO::GetFrameNumber());
    }
}

// Reads the second scene, which the load case brought.
TEST_F(PlayerServicesAreas, TheLoadedWorkbenchesKeepTheirScriptFields)
{
    ASSERT_TRUE(s_SecondSceneLoaded) << "the scene load case brings the scene";
    // The scene's script objects were read on the loading thread with their script's
    // fields: numbers, text, arrays, and references to each other resolved to the other's
    // managed object.
    {
        Game::Workbench* a = FindLoadedBench(12);
        Game::Workbench* b = FindLoadedBench(3);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(12, a->burns);
        EXPECT_EQ("oak", std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(a->label)).c_str()));
        ASSERT_NE(nullptr, a->depths);
        ASSERT_EQ(2, a->depths->Length());
        EXPECT_EQ(1.5f, a->depths->Items()[1]);
        EXPECT_EQ(b, a->partner);
        EXPECT_EQ(3, b->burns);
        ASSERT_NE(nullptr, b->depths);
        EXPECT_EQ(0, b->depths->Length());
        EXPECT_EQ(a, b->partner);
    }
}

TEST_F(PlayerServicesAreas, CamerasRenderInTheRenderManagersWalks)
{
    // Cameras: the render manager came with the graphics settings, the renderer scene with
    // start-up; a tagged camera is Camera.main and renders in the render manager's walks.
    ASSERT_NE(nullptr, GetRenderManagerPtr());
    ASSERT_NE(nullptr, GetRendererScenePtr());
    {
        GameObject* cameraObject = CreateGameObject("Main Camera", "Transform", "Camera", nullptr);
        ASSERT_NE(nullptr, cameraObject);
        cameraObject->SetTag(kMainCameraTag);
        Camera* camera = FindMainCameraComponent();
        ASSERT_NE(nullptr, camera);
        EXPECT_EQ(cameraObject, &camera->GetGameObject());
        ASSERT_EQ(1u, GetRenderManager().GetOnscreenCameras().size());
        // The screen a camera without a target renders to is the screen manager's.
        ASSERT_NE(nullptr, GetScreenManager());
        EXPECT_EQ(Rectf(0.0f, 0.0f, static_cast<float>(GetScreenManager()->GetWidth()),
                        static_cast<float>(GetScreenManager()->GetHeight())),
                  camera->GetPixelRect());
        // The walked camera renders: its render announces itself to the will-render
        // callbacks and leaves it the render manager's current camera.
        static int s_WillRender = 0;
        const CameraEventCallback countRender = [](Camera&) { ++s_WillRender; };
        AddCameraWillRenderCallback(countRender);
        GetRenderManager().RenderCameras(0);
        RemoveCameraWillRenderCallback(countRender);
        EXPECT_EQ(1, s_WillRender);
        EXPECT_EQ(camera, GetRenderManager().GetCurrentCamera());
        EXPECT_FALSE(camera->GetIsRendering());

        // Canvas batch renderers: their pool came with start-up; one made for the camera
        // is gone after the camera's render, a scene-wide one after the frame's clear step.
        ASSERT_NE(nullptr, GetCanvasBatchRendererPool());
        {
            CanvasBatchRendererList canvas;
            const AABB bounds(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
            ASSERT_NE(nullptr, CanvasBatchIntermediateRenderer::Create(canvas, nullptr, nullptr, 0, nullptr,
                                                                      Matrix4x4f::identity, 0, bounds, 0, 5, 0, 0,
                                                                      camera));
            ASSERT_NE(nullptr, CanvasBatchIntermediateRenderer::Create(canvas, nullptr, nullptr, 0, nullptr,
                                                                      Matrix4x4f::identity, 1, bounds, 0, 5, 0, 0,
                                                                      nullptr));
            EXPECT_EQ(1u, camera->GetIntermediateRenderers().GetCount());
            GetRenderManager().RenderCameras(0);
            EXPECT_EQ(0u, camera->GetIntermediateRenderers().GetCount());
            EXPECT_EQ(1u, canvas.size());
            GetRendererScene().ClearIntermediateRenderers();
            EXPECT_EQ(0u, GetRendererScene().GetIntermediateRenderers().GetCount());
            EXPECT_TRUE(canvas.empty());
        }

        // LOD groups and culling groups: the manager and the registry came with start-up,
        // the quality level's LOD values reach the manager, and the culling group's
        // internal calls are bound.
        ASSERT_NE(nullptr, GetLODGroupManager());
        EXPECT_NE(nullptr, GetCullingGroupRegistry());
        ASSERT_NE(nullptr, GetQualitySettingsHooks().setLODBias);
        ASSERT_NE(nullptr, GetQualitySettingsHooks().setMaximumLODLevel);
        GetQualitySettingsHooks().setLODBias(2.0f);
        EXPECT_EQ(2.0f, GetLODGroupManager()->GetLODBias());
        GetQualitySettings().ApplySettings(-1, false);
        EXPECT_EQ(GetQualitySettings().GetCurrent().lodBias, GetLODGroupManager()->GetLODBias());
        EXPECT_EQ(1u, GetLODGroupManager()->GetCameraCount()) << "the walked camera has its LOD data";
        EXPECT_NE(nullptr, aot::LookupInternalCall("TalvoEngine.CullingGroup::Dispose"));
        EXPECT_NE(nullptr, aot::LookupInternalCall("TalvoEngine.CullingGroup::FinalizerFailure"));
        ASSERT_TRUE(RunPlayerFrame());
        DestroyObjectImmediate(cameraObject, true);
        EXPECT_EQ(0u, GetRenderManager().GetOnscreenCameras().size());
    }
}

TEST_F(PlayerServicesAreas, CoroutinesAndPluginMessagesRunInTheLoop)
{
    const LogCapture& log = *s_Log;
    // Scripts: a coroutine started on a script component resumes in the loop's delayed-call
    // passes (after Update of the next frame, at the end of the frame), and native plugins'
    // messages are delivered by the loop (here to an object that does not exist).
    {
        GameObject* scripted = CreateGameObject("Scripted", "Transform", "MonoBehaviour", nullptr);
        ASSERT_NE(nullptr, scripted);
        MonoBehaviour* behaviour = scripted->QueryComponent<MonoBehaviour>();
        ASSERT_NE(nullptr, behaviour);
        gCoroutineSteps = 0;
        System::Collections::IEnumerator* routine = StepAcrossFrames();
        ASSERT_NE(nullptr, CreateCoroutine(*behaviour, aot::ToObject(routine), nullptr));
        EXPECT_EQ(1, gCoroutineSteps);
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ(3, gCoroutineSteps) << "after Update, then after rendering of the same frame";
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ(4, gCoroutineSteps);
        EXPECT_TRUE(behaviour->GetCoroutineList().IsEmptyHead());

        std::thread plugin([] { QueueScriptMessage("Nobody", "OnPicked", "photo.png"); });
        plugin.join();
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_NE(std::string::npos, log.ConsoleText().find("SendMessage: object Nobody not found!\n"));
        DestroyObjectImmediate(scripted, true);
    }
}

// Scripts reach the player through the managed engine API: a finger on the engine's view
// is in Input.touches after the frame; engine log messages reach a managed log handler,
// those of other threads not; preferences, the active scene, the platform code and the
// operating system answer from their engine parts. The cases from here to the shutdown check
// it an area at a time.
TEST_F(PlayerServicesAreas, ScriptsSeeAFingerOnTheEnginesViewAndRequestLocation)
{
    uikit::Ref<uikit::Window> window = uikit::New<uikit::Window>(uikit::Rect{0, 0, 320, 568});
    uikit::Ref<TalvoView> view = uikit::New<TalvoView>(uikit::Rect{0, 0, 320, 568}, 1.0);
    window->AddSubview(view.Get());
    window->MakeKeyAndVisible();
    EXPECT_TRUE(player_script_probe::Touches().empty());
    uikit::TouchInput finger;
    finger.finger = 7;
    finger.location = uikit::Point{10, 20};
    uikit::Application::Shared().HandleTouches({finger});
    ASSERT_TRUE(RunPlayerFrame());
    const std::vector<std::string> touches = player_script_probe::Touches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(":0", touches[0].substr(touches[0].find(':'))) << "began";
    EXPECT_EQ("System.ArgumentException: Index out of bounds.", player_script_probe::GetTouchError(-1));
    EXPECT_EQ("System.ArgumentException: Index out of bounds.", player_script_probe::GetTouchError(1));
    finger.phase = uikit::kTouchPhaseEnded;
    uikit::Application::Shared().HandleTouches({finger});
    ASSERT_TRUE(RunPlayerFrame());
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_TRUE(player_script_probe::Touches().empty()) << "the finger left";
    view->RemoveFromSuperview();
    player_script_probe::StartLocation();
    EXPECT_TRUE(GetPlatformMotionState().locationRequested);
    EXPECT_EQ(10.0f, GetPlatformMotionState().updateDistance);
}

TEST_F(PlayerServicesAreas, TheMouseEventPassesScriptCallsLogNothing)
{
    const LogCapture& log = *s_Log;
    // The calls the mouse-event pass makes on every frame with a camera under the pointer.
    {
        GameObject* probe = CreateGameObject("Probe", "Transform", nullptr);
        ASSERT_NE(nullptr, probe);
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::ObjectModelCalls(GetOrCreateScriptingObject(probe)));
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
        DestroyObjectImmediate(probe, true);
    }
    {
        GameObject* mover = CreateGameObject("Mover", "Transform", nullptr);
        GameObject* panel = CreateGameObject("Panel", "RectTransform", nullptr);
        ASSERT_NE(nullptr, mover);
        ASSERT_NE(nullptr, panel);
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::TransformCalls(GetOrCreateScriptingObject(mover),
                                                            GetOrCreateScriptingObject(&panel->GetComponentAtIndex(0))));
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
        DestroyObjectImmediate(mover, true);
        DestroyObjectImmediate(panel, true);
    }
    {
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::CanvasAndTextCalls());
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
    }
}

TEST_F(PlayerServicesAreas, TheUIFrameworkRunsInThePlayersFrame)
{
    const LogCapture& log = *s_Log;
    // The UI framework's components are script components of the running player.
    {
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::UiEventsBuild());
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ("ok", player_script_probe::UiEventsAfterFrame());
        EXPECT_EQ("ok", player_script_probe::UiEventsTearDown());
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
    }

    // The UI framework's rebuild runs inside the player's frame: the native canvases'
    // will-render notification drives the graphic pass.
    {
        GameObject* canvasObject = CreateGameObject("UiCanvas", "RectTransform", "Canvas", nullptr);
        GameObject* graphicObject = CreateGameObject("UiQuad", "RectTransform", "CanvasRenderer", nullptr);
        ASSERT_NE(nullptr, canvasObject);
        ASSERT_NE(nullptr, graphicObject);
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::UiGraphicsBuild(GetOrCreateScriptingObject(canvasObject), GetOrCreateScriptingObject(graphicObject)));
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ("ok", player_script_probe::UiGraphicsAfterFrame());
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
        DestroyObjectImmediate(canvasObject, true);
    }

    // Layout and scaling run in the player's frame: the layout pass of the same
    // notification places a group's children, the scaler's update scales its canvas.
    {
        GameObject* canvasObject = CreateGameObject("UiScaled", "RectTransform", "Canvas", nullptr);
        GameObject* column = CreateGameObject("UiColumn", "RectTransform", nullptr);
        GameObject* first = CreateGameObject("UiRow1", "RectTransform", nullptr);
        GameObject* second = CreateGameObject("UiRow2", "RectTransform", nullptr);
        ASSERT_NE(nullptr, canvasObject);
        ASSERT_NE(nullptr, column);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        const size_t logged = log.ConsoleText().size();
        EXPECT_EQ("ok", player_script_probe::UiLayoutBuild(GetOrCreateScriptingObject(canvasObject), GetOrCreateScriptingObject(column),
                                                           GetOrCreateScriptingObject(first), GetOrCreateScriptingObject(second)));
        ASSERT_TRUE(RunPlayerFrame());
        EXPECT_EQ("ok", player_script_probe::UiLayoutAfterFrame());
        EXPECT_EQ(logged, log.ConsoleText().size()) << log.ConsoleText().substr(logged);
        DestroyObjectImmediate(column, true);
        DestroyObjectImmediate(canvasObject, true);
    }
}

TEST_F(PlayerServicesAreas, EngineLogMessagesReachAManagedLogHandler)
{
    // Engine log messages reach a managed log handler, those of other threads not, and a
    // script's message reaches the engine log.
    player_script_probe::AddLogRecorder();
    LogMessage("Burn mark saved");
    std::thread([] { LogMessage("from the saving thread"); }).join();
    EXPECT_EQ(std::vector<std::string>{"3:Burn mark saved"}, player_script_probe::HeardLog());
    player_script_probe::LogWarningFromScript("Wood too wet");
    EXPECT_EQ("2:Wood too wet", player_script_probe::HeardLog().back()) << "a script's message reaches the engine log";
}

TEST_F(PlayerServicesAreas, RandomPreferencesTheActiveSceneAndThePlatformAnswerScripts)
{
    // Random numbers, preferences, the active scene, the platform code, the shell's
    // notifications, the colour space and the operating system answer scripts from the engine.
    EXPECT_EQ(4.5f, player_script_probe::RandomRange(4.5f, 4.5f));
    const int die = player_script_probe::RandomRange(6, 0);
    EXPECT_TRUE(die >= 1 && die <= 6) << die;

    player_script_probe::SetPreference("tool@mode", "line");
    EXPECT_EQ("line", player_script_probe::GetPreference("tool_mode")) << "one preference under both spellings";
    EXPECT_EQ("", player_script_probe::GetPreference("never stored"));

    const LoadedScene* activeScene = GetRuntimeSceneManager().GetActiveScene();
    ASSERT_NE(nullptr, activeScene);
    EXPECT_EQ(activeScene->GetHandle(), player_script_probe::ActiveSceneHandle());
    EXPECT_EQ(std::string(activeScene->GetName().c_str()), player_script_probe::ActiveSceneName());
    EXPECT_EQ(8, player_script_probe::Platform());
    player_script_probe::CountShellNotifications();
    ShellUpdateDisplayList(nullptr);
    ShellBannerLoaded();
    ASSERT_TRUE(RunPlayerFrame());
    EXPECT_EQ(1, player_script_probe::DisplayUpdates()) << "delivered by the frame";
    EXPECT_EQ(1, player_script_probe::BannerLoads());
    EXPECT_GE(player_script_probe::DisplayCount(), 1);
    uikit::LocalNotification delivered;
    delivered.alertBody = "The burn has cooled";
    delivered.fireDate = 86400.0;
    ShellAddLocalNotification(delivered);
    const std::vector<std::string> received = player_script_probe::LocalNotifications();
    ASSERT_EQ(static_cast<size_t>(GetReceivedLocalNotificationCount()), received.size());
    EXPECT_EQ("The burn has cooled@86400", received.back());
    EXPECT_EQ(static_cast<int>(QueryDeviceGeneration()), player_script_probe::DeviceGeneration());
    EXPECT_EQ(GetActiveColorSpace(), player_script_probe::ActiveColorSpace()) << "gamma until a device offers sRGB";
    EXPECT_EQ(std::string(GetOperatingSystem().c_str()), player_script_probe::OperatingSystem());
}

TEST_F(PlayerServicesAreas, TheGamesManagedStartUpBuildsRotationsCurvesAndGradients)
{
    // What the game's managed code builds at start-up: rotations, curves and gradients.
    EXPECT_EQ("ok", player_script_probe::QuaternionCalls());
    {
        System::Object* curve = player_script_probe::NewCurve();
        System::Object* gradient = player_script_probe::NewGradient();
        auto nativeOf = [](System::Object* object)
        {
            void* record = nullptr;
            std::memcpy(&record, reinterpret_cast<char*>(object) + 16, sizeof(record));
            return record;
        };
        const auto* nativeCurve = static_cast<const ::AnimationCurve*>(nativeOf(curve));
        ASSERT_NE(nullptr, nativeCurve);
        ASSERT_EQ(2, nativeCurve->GetKeyCount()) << "the key without a time is dropped";
        EXPECT_EQ(1.0f, nativeCurve->GetKey(0).time);
        EXPECT_EQ(2.0f, nativeCurve->GetKey(1).time);
        ASSERT_NE(nullptr, nativeOf(gradient));
        EXPECT_EQ(2, static_cast<const ::Gradient*>(nativeOf(gradient))->GetNumColorKeys());
        player_script_probe::ReleaseByFinalizer(curve);
        player_script_probe::ReleaseByFinalizer(gradient);
        EXPECT_EQ(nullptr, nativeOf(curve));
        EXPECT_EQ(nullptr, nativeOf(gradient));
    }
}

// Must stay the last case in the file, so that it runs last: the cases above check the
// running program, this one what its end removes.
TEST_F(PlayerServicesAreas, ShutdownRemovesEveryService)
{
    const uint32_t pauseListenersBefore = s_PauseListenersBefore;
    const uikit::LocalNotification notification = VarnishIsDry();
    // What the shell installed over the player's entries stays: its keyboard (in place
    // already when the scene load case ran).
    InstallShellKeyboard();

    // Termination: the engine shuts down and every service goes with it.
    const int32_t notificationsAtShutdown = GetReceivedLocalNotificationCount();
    StopPlayerProgram();
    s_Running = false;
    EXPECT_FALSE(HasGfxDevice()) << "the device goes with the engine";
    EXPECT_EQ(nullptr, GetRenderManagerPtr());
    EXPECT_EQ(nullptr, GetHaloManager());
    EXPECT_EQ(nullptr, GetReflectionProbes());
    EXPECT_EQ(nullptr, GetLightManager());
    EXPECT_EQ(nullptr, GetLODGroupManager());
    EXPECT_EQ(nullptr, GetCullingGroupRegistry());
    EXPECT_EQ(nullptr, GetQualitySettingsHooks().setLODBias);
    EXPECT_EQ(nullptr, GetScriptingCameraHooks().addImageFilter);
    EXPECT_EQ(nullptr, GetScriptingCameraHooks().addRenderObjectReceiver);
    EXPECT_TRUE(IsEngineShutDown());
    EXPECT_FALSE(ArePlayerServicesInstalled());
    EXPECT_TRUE(nativeutils::GetConfig().photoAlbumFolder.empty());
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(nullptr, TextRendering::GetFreeTypeLibrary());
    EXPECT_EQ(nullptr, TextRendering::GetGUIElementRegistry());
    EXPECT_EQ(nullptr, GetGpuProgramBackEnds().createGlsl);
    EXPECT_EQ(nullptr, GetShaderLanguageServices().parseShader);
    EXPECT_FALSE(aot::IsInitialized());
    EXPECT_FALSE(IsShaderKeywordRegistryCreated());
    EXPECT_EQ(nullptr, g_ShaderPassContext.GetIfCreated());
    EXPECT_EQ(nullptr, GetAssetCatalogFileSystem());
    EXPECT_EQ(nullptr, GetEngineStartupHooks().initializeScriptingRuntime);
    EXPECT_EQ(nullptr, GetEngineStartupHooks().shutdownScriptingRuntime);
    EXPECT_EQ(nullptr, GetScriptComponentHooks().copyScript);
    EXPECT_EQ(nullptr, GetScriptingWrapperProvider());
    EXPECT_EQ(nullptr, GetPreloadScriptingHooks().attachThread);
    EXPECT_EQ(nullptr, GetUnloadScriptingHooks().livenessBegin);
    EXPECT_EQ(nullptr, GetPrepareScriptForLoadFunction());
    EXPECT_EQ(nullptr, GetScriptExecutionOrderFunction());
    EXPECT_EQ(nullptr, GetSerializedFileScriptClassNameFunction());
    EXPECT_EQ(nullptr, MonoScriptCache::GetCommandListsRelease());
    EXPECT_EQ(nullptr, GetSceneLoadingHooks().sceneActivationCompleted);
    EXPECT_EQ(-1, GetActiveColorSpace());
    EXPECT_EQ(nullptr, GetAsyncUploadSettingsSource().getQualitySettings);
    EXPECT_EQ(nullptr, GetAsyncUploadSettingsSource().getDevice);
    EXPECT_EQ(nullptr, GetQualitySettingsHooks().setMasterTextureLimit);
    EXPECT_EQ(nullptr, GetTextureReloadHooks().markAllSpritesForUVUpdate);
    EXPECT_EQ(nullptr, HardwareInfoReporter::GetHooks().sendRequest);
    EXPECT_EQ(pauseListenersBefore, GetEngineEventCallbacks().event20.Count()) << "the report's listener left";
    EXPECT_EQ(nullptr, GetWebViewPlayerRunStateFunction());
    EXPECT_NE(&QueryPreferredLanguage, GetPreferredLanguageQuery());
    EXPECT_EQ(nullptr, GetScreenManager());
    EXPECT_EQ(nullptr, GetQualitySettingsHooks().requestCurrentResolutionAgain);
    EXPECT_EQ(nullptr, GetSceneLoadingHooks().prepareSceneChange);
    EXPECT_EQ(nullptr, GetShellCallbacks().raiseDeferredPauseEvent);
    EXPECT_EQ(nullptr, GetShellCallbacks().querySystemName);
    EXPECT_EQ(nullptr, GetShellCallbacks().openURL);
    EXPECT_EQ(nullptr, GetShellCallbacks().quitApplication);
    EXPECT_EQ(nullptr, GetShellCallbacks().crashNow);
    EXPECT_EQ(nullptr, GetShellCallbacks().displayAvailable);
    EXPECT_EQ(nullptr, GetTouchTable());
    EXPECT_NE(nullptr, GetShellCallbacks().keyboardHide) << "what the shell installed stays";
    EXPECT_EQ(nullptr, GetShellCallbacks().updateMotionData);
    EXPECT_EQ(nullptr, GetShellCallbacks().locationStart);
    EXPECT_EQ(nullptr, GetShellCallbacks().keyboardOpen);
    EXPECT_EQ(nullptr, GetEngineStartupHooks().startMotionSensors);
    EXPECT_FALSE(MotionSensorsStarted());
    uikit::GetLocalNotificationScheduler().PresentNow(notification);
    EXPECT_EQ(notificationsAtShutdown, GetReceivedLocalNotificationCount()) << "nothing delivers any more";
}

// The loop's shell and module services on the program's own start-up (in a child: the
// start-up registry runs once per process). Exits 0 when every check held.
void RunLoopServicesLife(const std::string& data)
{
    int failures = 0;
    auto check = [&](bool held, const char* what)
    {
        if (!held)
        {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    // Graphics initialisation has loaded the settings' always-included shader (the wood
    // shader of the managers' assets) before the rest of the global managers and the first
    // scene.
    static bool s_ShaderReadyAtGraphicsStart = false;
    GetEngineEventCallbacks().event12.Register(
        []
        {
            const int32_t id = GetPersistentManager().GetInstanceIDFromPathAndFileID("globalgamemanagers.assets", 2);
            Shader* shader = dynamic_cast<Shader*>(FindObjectInMap(id));
            s_ShaderReadyAtGraphicsStart = shader != nullptr && !shader->NeedsParse();
        });
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    check(s_ShaderReadyAtGraphicsStart, "the always-included shader was loaded at graphics start-up");
    PlayerShellFrameHooks& shell = GetPlayerShellFrameHooks();
    check(shell.displayCount == &TalvoDisplayManagerDisplayCount, "the shell counts the displays");
    check(GetEngineStartupHooks().collectScriptingGarbage != nullptr, "the after-awake garbage collection is installed");
    RunPlayerFrame();

    // Work items queued from a job thread run in the next frame, in their order.
    static std::vector<int> s_Ran;
    static std::atomic<bool> s_OnMainThread{true};
    const std::thread::id mainThread = std::this_thread::get_id();
    static std::thread::id s_MainThread;
    s_MainThread = mainThread;
    JobFence fence;
    ScheduleJob(fence,
                [](void*)
                {
                    QueueMainThreadWorkItem([](void*) { s_Ran.push_back(1); s_OnMainThread = s_OnMainThread && std::this_thread::get_id() == s_MainThread; }, nullptr);
                    QueueMainThreadWorkItem([](void*) { s_Ran.push_back(2); s_OnMainThread = s_OnMainThread && std::this_thread::get_id() == s_MainThread; }, nullptr);
                },
                nullptr);
    SyncFence(fence);
    check(s_Ran.empty(), "nothing runs before the frame");
    RunPlayerFrame();
    check((s_Ran == std::vector<int>{1, 2}), "both items ran in the frame, in order");
    check(s_OnMainThread, "on the main thread");
    RunPlayerFrame();
    check(s_Ran.size() == 2u, "each item runs once");

    // A second display: the loop asks for the count again after each display.
    uikit::Ref<uikit::Screen> second = uikit::New<uikit::Screen>(uikit::Size{640, 480}, 1.0);
    uikit::Screen::Connect(second);
    check(TalvoDisplayManagerDisplayCount() == 2, "the second screen is a display");
    static int s_Asked = 0;
    shell.displayCount = []
    {
        ++s_Asked;
        return TalvoDisplayManagerDisplayCount();
    };
    RunPlayerFrame();
    shell.displayCount = &TalvoDisplayManagerDisplayCount;
    check(s_Asked == 3, "asked before each of two displays and once after");
    uikit::Screen::Disconnect(second.Get());

    // The audio module's end of frame: once per frame the device rendered.
    struct CountingAudio : IAudio
    {
        int ends = 0;
        void EndOfFrameUpdate() override { ++ends; }
    };
    CountingAudio counting;
    IAudio* module = GetIAudio();
    SetIAudio(&counting);
    for (int frame = 0; frame < 3; ++frame)
        RunPlayerFrame();
    SetIAudio(module);
    check(counting.ends == 3, "one end of frame per frame");

    // Each frame's statistics start from zero: nothing is counted between frames.
    const GfxDeviceStats::FrameCounters& counters = GetGfxDevice().GetFrameStats().GetCounters();
    check(counters.draws.calls == 0 && counters.draws.vertices == 0 && counters.setPassCalls == 0,
          "the frame's end reset the counters");
    // Each present ended the frame's timing and the reset began the next one.
    const GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    check(stats.GetRenderingTime() > 0.0f && stats.IsInsideFrame(), "the frames' rendering time accumulates");

    StopPlayerProgram();
    check(GetPlayerShellFrameHooks().displayCount == nullptr && GetPlayerShellFrameHooks().presented == nullptr,
          "shutdown removed the shell's part");
    std::fprintf(stderr, "%s\n", failures == 0 ? "loop services wired" : "loop services failed");
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
}
} // namespace player_services_test

namespace player_services_test
{
// The load-order scene as the program's first scene; the benches' Start tells the log what
// they read. Exits 0 when the stored values came through.
void RunLoadOrderLife(const std::string& data)
{
    RegisterGameImage();
    LogCapture log;
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    for (int frame = 0; frame < 3; ++frame)
        RunPlayerFrame();
    int found = 0;
    for (const std::string& message : log.Messages())
    {
        std::fprintf(stderr, "%s\n", message.c_str());
        if (message.find("Bench walnut: burns 42, depths [0.5,1.5], partner ash") != std::string::npos ||
            message.find("Bench ash: burns 7, depths [2.5], partner walnut") != std::string::npos)
            ++found;
        if (message.find("serialization layout") != std::string::npos || message.find("is missing") != std::string::npos)
            found = -100;
    }
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", found == 2 ? "stored fields read" : "stored fields lost");
    std::fflush(nullptr);
    _exit(found == 2 ? 0 : 1);
}
} // namespace player_services_test

// A scene whose script components come before their script asset: the loader reads the
// script first, so each component has its instance before its fields and keeps them.
TEST(ScriptFieldsLoadOrder, ComponentsBeforeTheirScriptKeepTheirStoredFields)
{
    using namespace player_services_test;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-load-order-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kGameAssembly;
    extras.firstScene = &WriteLoadOrderScene;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterGameImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunLoadOrderLife(data), ::testing::ExitedWithCode(0), "stored fields read");
    std::filesystem::remove_all(root);
}

TEST(PlayerLoopWired, WorkItemsDisplaysAudioAndStatisticsOverTheInstalledServices)
{
    using namespace player_services_test;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-loop-services-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunLoopServicesLife(data), ::testing::ExitedWithCode(0), "loop services wired");
    std::filesystem::remove_all(root);
}

namespace player_services_test
{
// Makes the old scene's leftover in a frame of its own, so that no pointer to it stays
// where the collector looks.
[[gnu::noinline]] void MakeUnreachableLeftover()
{
    System::Object* leftover = aot::ObjectNew(Game::Leftover::StaticClass());
    asm volatile("" : : "r"(leftover) : "memory");
}

// What the steps after the new scene woke left behind, seen from the scene's first
// after-load call; the recording device stands in for the real one from the awakening to it.
RecordingGfxDevice* gAwakeDevice = nullptr;
GfxDevice* gRealDevice = nullptr;
int32_t gLeftPooledID = 0;
bool gPooledBeforeAwake = false;
std::vector<std::string> gAwakeDeviceCalls;
int gFinalizedAtAfterLoad = -1;
int gPendingRenderersAtAfterLoad = -1;
int gRenderersInSceneAtAfterLoad = -1;

int32_t gLeftPooledReleaseFrame = 0;
int32_t gPooledAgeAtAwake = -1;

void SwapInRecordingDevice()
{
    gPooledBeforeAwake = FindObjectInMap(gLeftPooledID) != nullptr;
    gPooledAgeAtAwake = GetTempRenderTexturePoolPtr()->GetFrameNumber() - gLeftPooledReleaseFrame;
    gRealDevice = PeekGfxDevice();
    gAwakeDevice->ClearCalls();
    SetGfxDevice(gAwakeDevice);
}

void NoteAfterLoadState(Object*, void*)
{
    gAwakeDeviceCalls = gAwakeDevice->Calls();
    SetGfxDevice(gRealDevice);
    aot::RunPendingFinalizers();
    gFinalizedAtAfterLoad = Game::Leftover::finalized;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindLoadedObjectsOfClass(MeshRenderer::kClassID, renderers, false);
    gPendingRenderersAtAfterLoad = 0;
    gRenderersInSceneAtAfterLoad = 0;
    for (Object* object : renderers)
    {
        const Renderer* renderer = static_cast<Renderer*>(object);
        gPendingRenderersAtAfterLoad += renderer->IsOnPendingList() ? 1 : 0;
        gRenderersInSceneAtAfterLoad += renderer->IsInScene() ? 1 : 0;
    }
}

// A single load of the second scene over the installed services; exits 0 when the steps
// after its awakening did their work in their order.
void RunAfterSceneAwakeLife(const std::string& data)
{
    RegisterGameImage();
    int failures = 0;
    auto check = [&](bool held, const std::string& what)
    {
        if (!held)
        {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            ++failures;
        }
    };
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    for (int frame = 0; frame < 3; ++frame)
        RunPlayerFrame();

    // A temporary texture of the recording device, returned to the pool a frame before the
    // load, and a managed object of the old scene nothing refers to.
    RecordingGfxDevice recording;
    gAwakeDevice = &recording;
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    check(pool != nullptr && pool->GetFreeCount() == 0, "the pool holds no texture of the real device");
    if (pool == nullptr)
        _exit(1);
    GfxDevice* real = PeekGfxDevice();
    SetGfxDevice(&recording);
    RenderTexture* pooled = pool->GetTempBuffer(16, 16, kDepthFormat24, kRTFormatDefault, 0, 0, 1);
    check(pooled != nullptr, "a temporary texture");
    if (pooled == nullptr)
        _exit(1);
    gLeftPooledID = pooled->GetInstanceID();
    pool->ReleaseTempBuffer(pooled);
    SetGfxDevice(real);
    gLeftPooledReleaseFrame = pool->GetFrameNumber();
    MakeUnreachableLeftover();
    Game::Leftover::finalized = 0;
    RunPlayerFrame();

    GetEngineEventCallbacks().event08.Register(&SwapInRecordingDevice);
    check(ScheduleDelayedCall(&NoteAfterLoadState, GetTimeManagerPtr()->GetInstanceID(), nullptr, nullptr,
                              kRunAfterSceneLoad, 0.0f, 0.0f),
          "the after-load call is scheduled");
    LoadSceneInfo info;
    check(GetSceneLoadInfo("Forest", -1, info), "the second scene is in the build");
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, true, nullptr);
    check(load != nullptr, "the load started");
    if (load == nullptr)
        _exit(1);
    // The load completes in the next frame, so the pool's ageing cannot take the texture
    // (made by the recording device) through the real one first.
    RunPlayerFrame();
    check(load->IsDone(), "the load completed in the next frame");
    load->Release();
    GetEngineEventCallbacks().event08.Unregister(&SwapInRecordingDevice);

    // In their order: the pooled texture went through the device, then its state was
    // invalidated once; the old scene's leftover was collected and its finaliser ran; the
    // new scene's renderers left the pending list for the renderer scene.
    check(gPooledBeforeAwake, "the texture was still pooled when the scene woke");
    check(gPooledAgeAtAwake == 1, "last used a frame before the scene woke (" + std::to_string(gPooledAgeAtAwake) + ")");
    check(FindObjectInMap(gLeftPooledID) == nullptr, "the pooled texture was destroyed");
    const auto at = [&](const std::string& prefix)
    {
        for (size_t i = 0; i < gAwakeDeviceCalls.size(); ++i)
            if (gAwakeDeviceCalls[i].rfind(prefix, 0) == 0)
                return static_cast<long>(i);
        return -1L;
    };
    check(at("DestroyRenderSurface") >= 0, "the texture's surfaces went through the device");
    check(recording.CountCalls("InvalidateState") == 1, "the device's state invalidated once");
    check(at("DestroyRenderSurface") < at("InvalidateState"), "the texture went before the state");
    // The ThreadSanitizer build never collects, so there nothing is finalised; the other
    // steps still hold there.
    if (aot::CollectionEnabled())
        check(gFinalizedAtAfterLoad == 1, "the unreachable leftover finalised once (" +
                                              std::to_string(gFinalizedAtAfterLoad) + ")");
    check(gRenderersInSceneAtAfterLoad == 1 && gPendingRenderersAtAfterLoad == 0,
          "the scene's renderer left the pending list");
    for (const std::string& call : gAwakeDeviceCalls)
        std::fprintf(stderr, "device: %s\n", call.c_str());

    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", failures == 0 ? "after-awake steps ran" : "after-awake steps failed");
    std::fflush(nullptr);
    _exit(failures == 0 ? 0 : 1);
}
} // namespace player_services_test

// After a single-scene load over the installed services: a pooled temporary texture last
// used a frame ago is destroyed, the device's state is invalidated once, a managed object
// of the old scene reachable from nothing is finalised (in the builds that collect) and the
// renderers' pending list is empty, in that order. The always-included shader is checked by PlayerLoopWired.
TEST(AfterSceneAwakeSteps, ASingleSceneLoadOverTheInstalledServices)
{
    using namespace player_services_test;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-after-awake-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kGameAssembly;
    extras.secondScene = &WriteWorkbenchScene;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterGameImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    setenv("HOME", root.c_str(), 1);
    EXPECT_EXIT(RunAfterSceneAwakeLife(data), ::testing::ExitedWithCode(0), "after-awake steps ran");
    std::filesystem::remove_all(root);
}
