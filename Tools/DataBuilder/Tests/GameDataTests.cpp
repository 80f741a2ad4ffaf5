// The game's Data folder as the builder writes it, read back by the player's own start-up:
// every file loads, the global managers carry the game's settings, level0 leads to the
// game scene of the device's kind, the scene's burn-mark manager gets its stored fields,
// and the metadata file matches the images compiled into the player.
//
// The data is built once per test program, in a child process (the builder starts the
// engine's runtime); each player run is a child of its own, so that every check starts
// the real start-up path from nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Classes/DeviceProfiles.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/ManagedImages.h"
#include "Game/BurnMarkManager.h"
#include "Game/InfoPanel.h"
#include "Game/Localization.h"
#include "Game/SettingsPanel.h"
#include "Game/SmokeEmitter.h"
#include "Game/WorkPieceCapture.h"
#include "Game/WorkPieceInputController.h"
#include "Game/WorkPieceView.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/Selectable.h"
#include "Managed/TalvoEngine.UI/Slider.h"
#include "Managed/TalvoEngine.UI/Toggle.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Game/SurfacePicker.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Managed/TalvoEngine/Physics.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Tools/DataBuilder/GameData.h"
#include "Tools/DataBuilder/GameNames.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0:detect_leaks=0";
}

namespace
{
namespace fs = std::filesystem;

const fs::path& Root()
{
    static const fs::path root = fs::temp_directory_path() / ("talvo-game-data-" + std::to_string(getpid()));
    return root;
}

std::string DataFolder()
{
    return (Root() / "Data").string();
}

class GameDataTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all(Root());
        fs::create_directories(Root());
        s_BuildStatus = RunInChild([] {
            std::string error;
            GameDataOptions options;
            options.assets = TALVO_GAME_ASSETS_DIR;
            options.font = TALVO_BUILTIN_FONT_FILE;
            if (!BuildGameData(DataFolder(), options, error))
            {
                std::fprintf(stderr, "build failed: %s\n", error.c_str());
                _exit(1);
            }
        });
    }
    static void TearDownTestSuite() { fs::remove_all(Root()); }

    void SetUp() override { ASSERT_EQ(0, s_BuildStatus) << "the player data was not built"; }

    // Starts the player over the data in a child process on a device of the model, runs
    // frames until the game scene is active (or 30 frames; none when toGameScene is false),
    // then check; the child's status is check's answer, 90 + n for a start-up failure.
    static int RunPlayer(const char* model, const std::function<int(const LogCapture&)>& check,
                         bool toGameScene = true)
    {
        return RunInChild([&] {
            setenv("HOME", Root().c_str(), 1);
            setenv("TALVO_DEVICE_MODEL", model, 1);
            LogCapture log;
            const char* arguments[] = {"talvo-player", "--headless"};
            StartPlayerProgram(2, arguments, DataFolder().c_str());
            // No view lays out a screen here: the shell's report of it, as the main view
            // gives it, so that cameras have a pixel size.
            ShellUpdateScreenSize(1024, 768, kLandscapeLeft);
            for (int frame = 0; toGameScene && frame < 30; ++frame)
            {
                if (!RunPlayerFrame())
                    _exit(91);
                LoadedScene* active = GetRuntimeSceneManager().GetActiveScene();
                if (active != nullptr && active->GetBuildIndex() > 0 && frame > 0)
                    break;
            }
            const int status = check(log);
            if (status != 0)
            {
                for (const std::string& message : log.Messages())
                    std::fprintf(stderr, "  log: %s\n", message.c_str());
            }
            std::fflush(nullptr);
            _exit(status);
        });
    }

    static int s_BuildStatus;
};
int GameDataTest::s_BuildStatus = -1;

// Messages of the log that say the data is wrong: a missing, unreadable or mismatched file
// or object, or a script whose stored fields do not fit.
bool ReportsBadData(const LogCapture& log, std::string& first)
{
    const char* const signs[] = {"could not be loaded", "corrupted", "serialization layout", "Unable to load",
                                 "is missing", "not found", "failed", "Failed", "does not match", "out of range"};
    for (const std::string& message : log.Messages())
    {
        for (const char* sign : signs)
        {
            if (message.find(sign) != std::string::npos)
            {
                first = message;
                return true;
            }
        }
    }
    return false;
}

int Fail(int status, const std::string& why)
{
    std::fprintf(stderr, "check %d: %s\n", status, why.c_str());
    return status;
}

// The instance of a loaded script component of the class, or null.
template <class T>
T* FindLoadedScript()
{
    struct Search
    {
        ScriptingClassRef klass;
        T* found;
    } search{T::StaticClass(), nullptr};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData) {
            Search& wanted = *static_cast<Search*>(userData);
            MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(object);
            ScriptingObjectRef instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
            if (instance != nullptr && ScriptingObjectGetClass(instance) == wanted.klass)
                wanted.found = static_cast<T*>(instance);
        },
        &search);
    return search.found;
}

// Every loaded script of class T (exactly that class).
template <class T>
std::vector<T*> FindLoadedScripts()
{
    struct Search
    {
        ScriptingClassRef klass;
        std::vector<T*> found;
    } search{T::StaticClass(), {}};
    ForEachLoadedObject(
        [](int32_t, Object* object, void* userData) {
            Search& wanted = *static_cast<Search*>(userData);
            MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(object);
            ScriptingObjectRef instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
            if (instance != nullptr && ScriptingObjectGetClass(instance) == wanted.klass)
                wanted.found.push_back(static_cast<T*>(instance));
        },
        &search);
    return search.found;
}
} // namespace

TEST_F(GameDataTest, TheBuilderLeavesOnlyTheDataFolderWithEveryFile)
{
    const char* const files[] = {"globalgamemanagers",
                                 "globalgamemanagers.assets",
                                 "level0",
                                 "level1",
                                 "level2",
                                 "sharedassets0.assets",
                                 "sharedassets1.assets",
                                 "sharedassets2.assets",
                                 game_names::kDefaultResourcesFile,
                                 game_names::kExtraResourcesFile,
                                 "Managed/global-metadata.dat"};
    for (const char* file : files)
        EXPECT_TRUE(fs::is_regular_file(fs::path(DataFolder()) / file)) << file;
    // The staging folder was renamed, not copied.
    for (const auto& entry : fs::directory_iterator(Root()))
        EXPECT_EQ("Data", entry.path().filename().string());
}

TEST_F(GameDataTest, EveryWrittenObjectReadsBackThroughThePersistentManager)
{
    const int status = RunPlayer("iPad5,3", [](const LogCapture& log) {
        // In the loader's order: assets before the scenes that use them.
        const char* const files[] = {"globalgamemanagers",
                                     "globalgamemanagers.assets",
                                     game_names::kDefaultResourcesReference,
                                     game_names::kExtraResourcesReference,
                                     "sharedassets0.assets",
                                     "sharedassets1.assets",
                                     "sharedassets2.assets",
                                     "level0",
                                     "level1",
                                     "level2"};
        PersistentManager& persistent = GetPersistentManager();
        int status = 0;
        for (const char* file : files)
        {
            dynamic_array<int64_t> ids(kMemTempAlloc);
            dynamic_array<int32_t> classes(kMemTempAlloc);
            // The whole file at once, as the loader reads a scene's shared assets.
            if (persistent.LoadFileCompletely(file) != 0)
                status = Fail(5, std::string(file) + " does not load");
            persistent.GetLoadableLocalIDsAndClassIDs(file, ids, classes);
            if (ids.empty() && std::string(file) != "level0")
                status = Fail(1, std::string(file) + " holds no object");
            for (size_t i = 0; i < ids.size(); ++i)
            {
                const int32_t instanceID = persistent.SerializedObjectIdentifierToInstanceID(file, ids[i]);
                Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
                if (object == nullptr || object->GetClassID() != classes[i])
                    status = Fail(2, std::string(file) + ": object " + std::to_string(ids[i]) + " of class " +
                                         std::to_string(classes[i]) + " does not load");
                // Every game object has at least its transform, and its components name it.
                else if (GameObject* gameObject = ObjectCast<GameObject>(object))
                {
                    bool whole = gameObject->QueryComponent<Transform>() != nullptr;
                    for (int32_t c = 0; c < gameObject->GetComponentCount(); ++c)
                        whole &= gameObject->GetComponentAtIndex(c).GetGameObjectPtr() == gameObject;
                    if (!whole)
                        status = Fail(4, std::string(file) + ": game object '" + gameObject->GetName() + "' has " +
                                             std::to_string(gameObject->GetComponentCount()) + " components");
                }
            }
        }
        std::string bad;
        if (ReportsBadData(log, bad))
            status = Fail(3, "the log says: " + bad);
        return status;
    }, false);
    EXPECT_EQ(0, status);
}

TEST_F(GameDataTest, TheGlobalManagersCarryTheGamesSettings)
{
    const int status = RunPlayer("iPad5,3", [](const LogCapture&) {
        TagManager* tags = GetTagManager();
        if (tags == nullptr)
            return Fail(1, "no tag manager");
        const struct
        {
            uint32_t tag;
            const char* name;
        } tagTable[] = {{game_names::kMainCameraTag, "MainCamera"},
                        {game_names::kMarkTagID, game_names::kMarkTag},
                        {game_names::kBlockingTagID, game_names::kBlockingTag}};
        for (const auto& row : tagTable)
        {
            if (tags->TagToString(row.tag) != row.name)
                return Fail(2, std::string("tag ") + row.name);
        }
        if (tags->LayerToString(game_names::kMarkLayer) != game_names::kMarkLayerName ||
            tags->GetSortingLayers().size() != 1 || tags->GetSortingLayers()[0].name != "Default")
            return Fail(3, "layers");

        BuildSettings& build = GetBuildSettings();
        if (build.GetSceneCount() != game_names::kSceneCount || build.FindSceneIndex("Workshop") != 1 ||
            build.FindSceneIndex("WorkshopPhone") != 2 || build.GetVersion() != "5.3.5p8")
            return Fail(4, "build settings");

        const MonoManager::AssemblyNameList& assemblies = GetMonoManager().GetAssemblyNames();
        if (assemblies.size() != 3 || std::string(assemblies[0].text.c_str()) != "TalvoEngine.dll" ||
            std::string(assemblies[2].text.c_str()) != "Game.dll")
            return Fail(5, "script registry");

        InputManager* input = GetInputManager();
        for (const char* axis : {"Horizontal", "Vertical", "Submit", "Cancel", game_names::kScrollAxis})
        {
            bool found = false;
            for (const InputAxis& each : input->GetAxes())
                found |= each.GetName() == axis;
            if (!found)
                return Fail(6, std::string("axis ") + axis);
        }
        if (GetPlayerSettings().bundleIdentifier != "com.talvo.woodburning")
            return Fail(7, "player settings");
        ScriptMapper* mapper = GetScriptMapperPtr();
        if (mapper == nullptr || mapper->FindShader("Game/Burn Stroke") == nullptr ||
            mapper->FindShader("UI/Default") == nullptr)
            return Fail(8, "the shader name map");
        // The audio settings start the sound system with the player.
        AudioManager* audio = GetAudioManagerPtr();
        if (audio == nullptr || audio->GetFMODSystem() == nullptr || audio->GetRealVoiceCount() != 32)
            return Fail(9, "the audio settings");
        // No level multisamples the screen or forces anisotropic filtering: both cost every
        // frame on a software rasteriser for a scene that faces the camera.
        for (const QualitySetting& level : GetQualitySettings().GetLevels())
        {
            if (level.antiAliasing != 0 || level.anisotropicTextures != 0)
                return Fail(10, "the quality level " + std::string(level.name.c_str()));
        }
        if (Texture::GetAnisotropicFilteringMode() != 0)
            return Fail(11, "anisotropic filtering is on");
        return 0;
    });
    EXPECT_EQ(0, status);
}

// The engine finds its built-in resources by name and class in the table's places; the
// font draws Latin and Cyrillic.
TEST_F(GameDataTest, TheBuiltInResourcesAreWhereTheEngineLooksForThem)
{
    const int status = RunPlayer("iPad5,3", [](const LogCapture&) {
        const struct
        {
            int32_t classID;
            const char* name;
        } resources[] = {{Shader::kClassID, "Internal-ErrorShader.shader"},
                         {Shader::kClassID, "Sprites-Default.shader"},
                         {Talvo::Material::kClassID, "Sprites-Default.mat"},
                         {Shader::kClassID, "Font.shader"},
                         {Shader::kClassID, "Internal-GUITexture.shader"},
                         {TextRendering::Font::kClassID, "Arial.ttf"},
                         {Talvo::Material::kClassID, "Arial.ttf"},
                         {Texture2D::kClassID, "Arial.ttf"}};
        for (const auto& resource : resources)
        {
            if (GetBuiltinResourceManager().GetResource(resource.classID, resource.name) == nullptr)
                return Fail(1, std::string("built-in resource ") + resource.name);
        }
        auto* font = static_cast<TextRendering::Font*>(
            GetBuiltinResourceManager().GetResource(TextRendering::Font::kClassID, "Arial.ttf"));
        if (!font->IsDynamic() || font->m_FontData.empty() ||
            std::find(font->m_FontNames.begin(), font->m_FontNames.end(), EngineString("Arial")) ==
                font->m_FontNames.end())
            return Fail(2, "the font's stored fields");
        // The screen GUI's texture shader runs on the player's device.
        Shader* guiTexture = GetBuiltinResourceManager().GetResource<Shader>("Internal-GUITexture.shader");
        guiTexture->ParseIfNeeded();
        if (!guiTexture->IsSupported() || guiTexture->GetPassCount() != 1)
            return Fail(5, "the GUI texture shader does not run");
        // So does the directional light's screen-space shadow collection, hard and soft, found
        // by its name as the camera finds it.
        Shader* collect = GetBuiltinResourceManager().GetResource<Shader>("Internal-PrePassCollectShadows.shader");
        ScriptMapper* mapper = GetScriptMapperPtr();
        if (collect == nullptr || mapper == nullptr ||
            mapper->FindShader("Hidden/Internal-PrePassCollectShadows") != collect)
            return Fail(6, "the shadow collect shader is not where the camera looks for it");
        collect->ParseIfNeeded();
        if (!collect->IsSupported() || Vantrel::AsRuntimeShader(collect->GetParsedShader())->GetSubShaderCount() != 2 ||
            collect->GetPassCount() != 1)
            return Fail(7, "the shadow collect shader does not run");
        // Screen GUI text draws with the font's material alone: its glyphs must be there.
        auto* material = static_cast<Talvo::Material*>(
            GetBuiltinResourceManager().GetResource(Talvo::Material::kClassID, "Arial.ttf"));
        if (material->GetTexture(GetPropertyNameID("_MainTex")) != static_cast<Texture*>(font->m_Texture))
            return Fail(4, "the font material's texture");
        for (uint32_t code : {uint32_t('A'), uint32_t(0x0416) /* Cyrillic Zhe */, uint32_t(0x044F) /* ya */})
        {
            if (!font->HasCharacter(code))
                return Fail(3, "the font has no glyph " + std::to_string(code));
        }
        return 0;
    });
    EXPECT_EQ(0, status);
}

// The surface picker's woods with their thumbnails, and the sprites, drawn at build time.
TEST_F(GameDataTest, TheSharedAssetsHoldEverySurfaceAndSprite)
{
    const int status = RunPlayer("iPad5,3", [](const LogCapture&) {
        PersistentManager& persistent = GetPersistentManager();
        dynamic_array<int64_t> ids(kMemTempAlloc);
        dynamic_array<int32_t> classes(kMemTempAlloc);
        persistent.GetLoadableLocalIDsAndClassIDs("sharedassets1.assets", ids, classes);
        std::set<std::string> names;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            if (classes[i] != Texture2D::kClassID)
                continue;
            Texture2D* texture = static_cast<Texture2D*>(LookupObjectByInstanceID(
                persistent.SerializedObjectIdentifierToInstanceID("sharedassets1.assets", ids[i]), kLookupMayLoad));
            if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetImageCount() != 1)
                return Fail(1, "a texture without pixels");
            names.insert(texture->GetName());
        }
        for (int32_t i = 0; i < game_names::kSurfaceCount; ++i)
        {
            const std::string wood = "Wood " + std::to_string(i);
            if (names.count(wood) == 0 || names.count(wood + " Thumbnail") == 0)
                return Fail(2, "surface " + wood);
        }
        if (names.count("Dot") == 0 || names.count("Smoke") == 0)
            return Fail(3, "the sprites");
        return 0;
    });
    EXPECT_EQ(0, status);
}

// The start-up script picks the scene by the device's generation: phones get their own
// layout.
TEST_F(GameDataTest, LevelZeroLeadsToTheGameSceneOfTheDevicesKind)
{
    const struct
    {
        const char* model;
        const char* scene;
        int32_t buildIndex;
    } cases[] = {{"iPad5,3", "Workshop", 1}, {"iPhone7,2", "WorkshopPhone", 2}};
    for (const auto& c : cases)
    {
        const int status = RunPlayer(c.model, [&](const LogCapture& log) {
            LoadedScene* active = GetRuntimeSceneManager().GetActiveScene();
            if (active == nullptr || active->GetBuildIndex() != c.buildIndex || active->GetName() != c.scene)
                return Fail(1, std::string("active scene ") + (active != nullptr ? active->GetName().c_str() : "none"));
            // The burn-mark manager got its stored fields: the dot prefab, the stroke
            // material and one weight threshold per level colour.
            Game::BurnMarkManager* marks = FindLoadedScript<Game::BurnMarkManager>();
            if (marks == nullptr)
                return Fail(2, "no burn-mark manager");
            if (marks->dotPrefab == nullptr || marks->strokeMaterial == nullptr)
                return Fail(3, "the manager's prefab or material is missing");
            // The prefab is whole: its transform, the sprite renderer that shows the dot and
            // its dot script, on the marks' layer.
            GameObject* prefab = static_cast<GameObject*>(
                LookupObjectByInstanceID(marks->dotPrefab->GetInstanceID(), kLookupMayLoad));
            SpriteRenderer* dotRenderer = prefab != nullptr ? prefab->QueryComponent<SpriteRenderer>() : nullptr;
            if (prefab == nullptr || prefab->QueryComponent<Transform>() == nullptr || prefab->GetComponentCount() != 3 ||
                dotRenderer == nullptr || dotRenderer->GetSprite() == nullptr || prefab->GetLayer() != game_names::kMarkLayer)
                return Fail(8, "the dot prefab: " + std::to_string(prefab != nullptr ? prefab->GetComponentCount() : -1) +
                                   " components, same object " +
                                   std::to_string(prefab == marks->dotPrefab->GetNativePointer()));
            const std::vector<ColorRGBAf> colours = BurnLevelColours();
            if (marks->levelColors == nullptr || marks->weightThresholds == nullptr ||
                marks->levelColors->Length() != static_cast<int32_t>(colours.size()) ||
                marks->weightThresholds->Length() != marks->levelColors->Length())
                return Fail(4, "the level tables");
            if ((*marks->levelColors)[1].g != colours[1].g || (*marks->weightThresholds)[2] != BurnWeightThresholds()[2])
                return Fail(5, "the level tables' values");
            // The thresholds spread the weights over every level: slow strokes burn dark,
            // quick ones light, a dab's first dot in the middle and its further dots lighter.
            const struct
            {
                float weight;
                int32_t level;
            } levels[] = {{0.1f, 4}, {0.5f, 4}, {0.7f, 3}, {1.11f, 2}, {3.11f, 1}, {6.0f, 0}, {100.0f, 0}};
            for (const auto& expected : levels)
            {
                if (marks->LevelIndexForWeight(expected.weight) != expected.level)
                    return Fail(17, "weight " + std::to_string(expected.weight) + " starts at level " +
                                        std::to_string(marks->LevelIndexForWeight(expected.weight)));
            }
            // The UI's event system is the current one, over the UI module's axes.
            TalvoEngine::UI::StandaloneInputModule* input = FindLoadedScript<TalvoEngine::UI::StandaloneInputModule>();
            if (TalvoEngine::UI::EventSystem::get_current() == nullptr || input == nullptr ||
                aot::StringToUTF8(input->m_SubmitButton) != "Submit" ||
                FindLoadedScript<TalvoEngine::UI::TouchInputModule>() == nullptr)
                return Fail(7, "the event system");
            // The work piece's scripts with the references the tools need.
            Game::WorkPieceInputController* touches = FindLoadedScript<Game::WorkPieceInputController>();
            Game::WorkPieceView* view = FindLoadedScript<Game::WorkPieceView>();
            if (touches == nullptr || touches->lineTool == nullptr || touches->burnTool == nullptr || touches->workPiece == nullptr ||
                touches->menuPanel == nullptr || touches->lineTool->smoke == nullptr || touches->burnTool->tipReference == nullptr ||
                touches->lineTool->toolExtra == nullptr)
                return Fail(9, "the input controller and its tools");
            if (view == nullptr || view->surfaceImage == nullptr || view->pictureGraphic == nullptr || view->fadeOverlay == nullptr ||
                view->surfaceSprites == nullptr || view->surfaceSprites->Length() != game_names::kSurfaceCount ||
                view->surfaceThumbnails == nullptr || view->surfaceThumbnails->Length() != game_names::kSurfaceCount)
                return Fail(10, "the work-piece view");
            // The scene's first frame starts the capture and the labels.
            if (!RunPlayerFrame())
                return Fail(11, "a frame after the scene's start");
            Game::WorkPieceCapture* capture = FindLoadedScript<Game::WorkPieceCapture>();
            if (capture == nullptr || capture->captureCamera == nullptr || capture->targetMaterial == nullptr ||
                capture->captureWidth != 1536)
                return Fail(12, "the work-piece capture's stored fields");
            TalvoEngine::RenderTexture* texture = capture->get_CaptureTexture();
            TalvoEngine::Camera* camera = capture->captureCamera;
            if (texture == nullptr)
                return Fail(13, "no capture texture");
            if (camera->get_targetTexture() != texture || texture->get_width() != 1536 || texture->get_height() != 864 ||
                texture->get_height() != 1536 * camera->get_pixelHeight() / camera->get_pixelWidth())
                return Fail(15, "the capture texture is " + std::to_string(texture->get_width()) + "x" +
                                    std::to_string(texture->get_height()) + " for a camera of " +
                                    std::to_string(camera->get_pixelWidth()) + "x" + std::to_string(camera->get_pixelHeight()));
            if (capture->targetMaterial->GetTexture(System::String::New("_MainTex")) != texture)
                return Fail(16, "the material's main texture is not the capture");
            Game::LocalizedLabel* label = FindLoadedScript<Game::LocalizedLabel>();
            auto* text = label != nullptr ? label->GetComponent<TalvoEngine::UI::Text>() : nullptr;
            if (text == nullptr || aot::StringToUTF8(label->key).empty() ||
                aot::StringToUTF8(text->get_text()) != aot::StringToUTF8(Game::Localization::Translate(label->key)) ||
                aot::StringToUTF8(text->get_text()) == aot::StringToUTF8(label->key))
                return Fail(14, "a localised label");
            // The tools' smoke: the emitter's prefab is a particle system drawn with the smoke
            // material; the first play makes its one instance under the emitter, playing.
            Game::SmokeEmitter* smoke = FindLoadedScript<Game::SmokeEmitter>();
            if (smoke == nullptr || smoke->smokePrefab == nullptr)
                return Fail(18, "no smoke emitter or prefab");
            auto* smokePrefab = static_cast<GameObject*>(
                LookupObjectByInstanceID(smoke->smokePrefab->GetInstanceID(), kLookupMayLoad));
            ParticleSystem* puffs = smokePrefab != nullptr ? smokePrefab->QueryComponent<ParticleSystem>() : nullptr;
            ParticleSystemRenderer* puffRenderer = puffs != nullptr ? puffs->GetRenderer() : nullptr;
            auto* puffMaterial = puffRenderer != nullptr ? dynamic_cast<Talvo::Material*>(puffRenderer->GetMaterial(0)) : nullptr;
            if (puffMaterial == nullptr || puffMaterial->GetShader() == nullptr ||
                std::string(puffMaterial->GetShader()->GetName()) != "Game/Smoke" ||
                puffMaterial->GetTexture(GetPropertyNameID("_MainTex")) == nullptr || puffs->GetSettings().playOnAwake)
                return Fail(19, "the smoke prefab");
            smoke->Play();
            if (smoke->systems->get_Count() != 1 || !smoke->systems->get_Item(0)->get_isPlaying() ||
                smoke->systems->get_Item(0)->get_transform()->get_parent() != smoke->get_transform())
                return Fail(20, "the smoke does not play under its emitter");
            // The settings' info button shows the info panel: its animation holds both clips
            // and plays while the cover shows.
            Game::SettingsPanel* settings = FindLoadedScript<Game::SettingsPanel>();
            Game::InfoPanel* info = settings != nullptr ? settings->infoPanel : nullptr;
            if (info == nullptr || info->panelAnimation == nullptr || info->cover == nullptr ||
                info->panelAnimation->GetStateCount() != 2 || info->get_gameObject()->get_activeSelf())
                return Fail(21, "the info panel");
            settings->ShowInfo();
            if (!RunPlayerFrame() || !info->get_gameObject()->get_activeSelf() || !info->cover->get_activeSelf() ||
                !info->panelAnimation->get_isPlaying())
                return Fail(22, "the info panel does not play");
            std::string bad;
            if (ReportsBadData(log, bad))
                return Fail(6, "the log says: " + bad);
            return 0;
        });
        EXPECT_EQ(0, status) << c.model;
    }
}

// Every control of the workshop (the corners' buttons, the settings panel's controls and
// the surface list's) lies inside the screen and is at least a finger (44 points) high, on
// every phone the player knows (the narrowest, 320 points, shows the fewest points of the
// controls' square) and a tablet, upright and turned sideways. The controls' canvas draws
// over the screen, so its world units are the screen's pixels (scale to a point).
TEST_F(GameDataTest, EveryControlFitsTheScreenInBothOrientations)
{
    struct Device
    {
        const char* model;
        int32_t width;
        int32_t height;
        float scale;
    };
    std::vector<Device> devices;
    for (const DeviceProfile& profile : kDeviceProfiles)
    {
        if (profile.phone || std::string(profile.model) == "iPad5,3")
            devices.push_back({profile.model, static_cast<int32_t>(profile.width * profile.scale),
                               static_cast<int32_t>(profile.height * profile.scale), static_cast<float>(profile.scale)});
    }
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.model);
        const int status = RunPlayer(device.model, [&](const LogCapture&) {
            Game::SettingsPanel* panel = FindLoadedScript<Game::SettingsPanel>();
            Game::WorkPieceView* view = FindLoadedScript<Game::WorkPieceView>();
            if (panel == nullptr || view == nullptr)
                return Fail(1, "no settings panel or view");
            panel->get_gameObject()->SetActive(true);
            aot::Checked(view->surfaceListRoot)->SetActive(true);
            const struct
            {
                int32_t width, height, orientation;
            } screens[] = {{device.width, device.height, kPortrait}, {device.height, device.width, kLandscapeLeft}};
            for (const auto& screen : screens)
            {
                ShellUpdateScreenSize(screen.width, screen.height, screen.orientation);
                for (int frame = 0; frame < 3; ++frame)
                {
                    if (!RunPlayerFrame())
                        return Fail(2, "a frame");
                }
                std::vector<TalvoEngine::UI::Selectable*> controls;
                for (auto* each : FindLoadedScripts<TalvoEngine::UI::Button>())
                {
                    // The list's items ride a row that reaches past the screen by design.
                    if (each->GetComponent<Game::SurfaceListItem>() == nullptr)
                        controls.push_back(each);
                }
                for (auto* each : FindLoadedScripts<TalvoEngine::UI::Toggle>())
                    controls.push_back(each);
                for (auto* each : FindLoadedScripts<TalvoEngine::UI::Slider>())
                    controls.push_back(each);
                int checked = 0;
                std::string names;
                auto* corners = aot::Array<TalvoEngine::Vector3>::New(4);
                for (TalvoEngine::UI::Selectable* control : controls)
                {
                    if (!control->get_gameObject()->get_activeInHierarchy())
                        continue;
                    ++checked;
                    names += " " + aot::StringToUTF8(control->get_gameObject()->get_name());
                    aot::CastClass<TalvoEngine::RectTransform*>(control->get_transform())->GetWorldCorners(corners);
                    const TalvoEngine::Vector3 low = (*corners)[0];
                    const TalvoEngine::Vector3 high = (*corners)[2];
                    const std::string name = aot::StringToUTF8(control->get_gameObject()->get_name()) + " on " +
                                             std::to_string(screen.width) + "x" + std::to_string(screen.height);
                    if (low.x < -0.5f || low.y < -0.5f || high.x > static_cast<float>(screen.width) + 0.5f ||
                        high.y > static_cast<float>(screen.height) + 0.5f)
                        return Fail(3, name + " leaves the screen: " + std::to_string(low.x) + "," + std::to_string(low.y) +
                                           " to " + std::to_string(high.x) + "," + std::to_string(high.y));
                    if (high.y - low.y < 44.0f * device.scale)
                        return Fail(4, name + " is " + std::to_string((high.y - low.y) / device.scale) + " points high");
                }
                // The surface and settings buttons and the panel's ten controls.
                if (checked < 12)
                    return Fail(5, "only " + std::to_string(checked) + " controls on " + std::to_string(screen.width) + "x" +
                                       std::to_string(screen.height) + ":" + names);
            }
            return 0;
        });
        EXPECT_EQ(0, status);
    }
}

TEST_F(GameDataTest, TheMetadataFileMatchesTheImagesCompiledIntoThePlayer)
{
    const std::string metadata = DataFolder() + "/Managed/" + aot::kMetadataFileName;
    const int status = RunInChild([&] {
        RegisterManagedImages();
        std::string error;
        _exit(aot::CheckMetadataFile(metadata.c_str(), error) ? 0 : (std::fprintf(stderr, "%s\n", error.c_str()), 1));
    });
    EXPECT_EQ(0, status);
    // A program with other images compiled in refuses it.
    const int other = RunInChild([&] {
        RegisterTalvoEngineImage();
        std::string error;
        _exit(aot::CheckMetadataFile(metadata.c_str(), error) ? 0 : 1);
    });
    EXPECT_EQ(1, other);
}

// The physics manager comes from the data into slot 9, the kit started with the player,
// and a body made in the game scene falls over the player's own frames.
TEST_F(GameDataTest, ThePhysicsManagerIsLiveAndABodyFallsOverThePlayersFrames)
{
    const int status = RunPlayer("iPad5,3", [](const LogCapture&) {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return Fail(1, "no physics manager in its slot");
        if (GetPhysXScene() == nullptr || GetPhysXScene()->getSimulationEventCallback() != manager)
            return Fail(2, "the main scene is not the manager's");
        if (manager->GetGravity().y != -9.81f || manager->GetLayerCollisionMatrix().size() != 32 ||
            manager->GetSolverIterationCount() != 6)
            return Fail(3, "physics settings");
        if (GetPlayerLoopHooks().physicsFixedStep == nullptr || GetIRaycast() == nullptr || GetIPhysics() == nullptr)
            return Fail(4, "physics seams");
        // 2D: the settings from the data, the world and its module stepping in the fixed steps.
        Physics2DSettings* settings2D = GetPhysics2DSettingsPtr();
        if (settings2D == nullptr || settings2D->GetVelocityIterations() != 8 || GetWorld2D() == nullptr ||
            GetIPhysics2D() == nullptr || GetPlayerLoopHooks().physics2DFixedStep == nullptr)
            return Fail(11, "2D physics seams");
        const int32_t steps2D = GetPhysics2DManager()->GetStepCount();
        GameObject* go = CreateGameObject("Falling", "Transform", "Rigidbody", nullptr);
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetPosition(Vector3f(0, 100, 0));
        const double startTime = manager->GetPhysicsTime();
        for (int frame = 0; frame < 20; ++frame)
        {
            if (!RunPlayerFrame())
                return Fail(5, "a frame failed");
        }
        if (!(manager->GetPhysicsTime() > startTime) || GetPhysics2DManager()->GetStepCount() <= steps2D)
            return Fail(6, "no fixed step ran");
        if (!(transform->GetPosition().y < 100.0f) || go->QueryComponent<Rigidbody>()->GetVelocity().y >= 0.0f)
            return Fail(7, "the body did not fall: " + std::to_string(transform->GetPosition().y));

        // The scripts' side: the internal calls resolve and reach the scene.
        using namespace TalvoEngine;
        aot::Array<RaycastHit>* none = Physics::RaycastAll(TalvoEngine::Ray(Vector3(0, 0, 0), Vector3(0, 1, 0)), 50.0f, -1);
        if (none == nullptr || none->Length() != 0)
            return Fail(8, "RaycastAll");
        RaycastHit hit{};
        if (Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 0), hit, 50.0f, -1, QueryTriggerInteraction::UseGlobal))
            return Fail(9, "a zero direction hit something");
        auto* managed = static_cast<TalvoEngine::Rigidbody*>(
            GetOrCreateScriptingObject(go->QueryComponent<::Rigidbody>()));
        managed->MovePosition(Vector3(5, 50, 0));
        if (go->QueryComponent<::Rigidbody>()->GetPosition().x != 5.0f)
            return Fail(10, "MovePosition");
        return 0;
    });
    EXPECT_EQ(0, status);
}

namespace
{
// The game's preloaded variant collection over its built data and the real start-up.
class VariantWarmUp : public GameDataTest
{
};

// The graphics settings name one collection listing every shader the game draws with, and
// graphics start-up warmed it: its draws are the frame's so far, and a second start-up call
// or warm-up draws nothing. References that resolve to no collection are passed over
// without a word.
TEST_F(VariantWarmUp, TheGamesShadersAreListedAndWarmedOnceAtStartUp)
{
    const int status = RunPlayer(
        "iPad5,3",
        [](const LogCapture& log) {
            GraphicsSettings* graphics = FindGraphicsSettings();
            if (graphics == nullptr || graphics->m_PreloadedShaders.size() != 1)
                return Fail(1, "the graphics settings preload no single collection");
            auto* collection = ObjectCast<ShaderVariantCollection>(graphics->m_PreloadedShaders[0].Resolve());
            if (collection == nullptr || std::string(collection->GetName()) != "Game Shaders")
                return Fail(2, "the preloaded collection");
            std::set<const Shader*> listed;
            for (const ShaderVariantCollectionEntry& entry : collection->GetShaders())
            {
                const Shader* shader = entry.m_Shader;
                if (shader == nullptr || entry.m_Variants.size() != 1 || entry.m_Variants[0].m_PassType != 0 ||
                    !entry.m_Variants[0].m_Keywords.empty())
                    return Fail(3, "an entry of the collection");
                listed.insert(shader);
            }
            ScriptMapper* mapper = GetScriptMapperPtr();
            if (mapper == nullptr)
                return Fail(4, "no shader name map");
            for (const auto& [shader, name] : mapper->GetShaders().m_ObjectToName)
                if (listed.count(static_cast<const Shader*>(shader)) == 0)
                    return Fail(5, std::string("not listed: ") + name.c_str());
            // The materials loaded with the first scene draw with listed shaders.
            dynamic_array<Object*> materials(kMemTempAlloc);
            FindLoadedObjectsOfClass(Talvo::Material::kClassID, materials, false);
            for (Object* object : materials)
            {
                const Shader* shader = static_cast<Talvo::Material*>(object)->GetShader();
                if (shader != nullptr && shader != Shader::GetErrorShader() && listed.count(shader) == 0)
                    return Fail(5, std::string("not listed: ") + shader->GetName() + " of " + object->GetName());
            }
            if (!collection->IsWarmedUp())
                return Fail(6, "not warmed at start-up");
            const GfxDeviceStats::FrameCounters& counters = GetGfxDevice().GetFrameStats().GetCounters();
            const int32_t drawn = counters.draws.calls;
            if (drawn <= 0)
                return Fail(7, "the warm-up drew nothing");
            if (!InitializeEngineGraphics())
                return Fail(8, "a second graphics start-up");
            graphics->WarmUpPreloadedShaders();
            if (counters.draws.calls != drawn)
                return Fail(9, "a second warm-up drew " + std::to_string(counters.draws.calls - drawn));
            const size_t messages = log.Messages().size();
            ShaderVariantCollectionReference nothing;
            nothing.object = PPtr<Object>(987654321);
            ShaderVariantCollectionReference shader;
            shader.object = PPtr<Object>(*listed.begin());
            graphics->m_PreloadedShaders.push_back(nothing);
            graphics->m_PreloadedShaders.push_back(shader);
            graphics->WarmUpPreloadedShaders();
            if (log.Messages().size() != messages || counters.draws.calls != drawn)
                return Fail(10, "an unresolvable collection was not passed over silently");
            return 0;
        },
        false);
    EXPECT_EQ(0, status);
}
} // namespace
