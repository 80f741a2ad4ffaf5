// The global managers of the player data ("globalgamemanagers"), one per slot of the
// engine's manager table, stored at path ID slot + 1.
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Tools/DataBuilder/GameData.h"
#include "Tools/DataBuilder/GameNames.h"

namespace
{
void SetUpPlayer(PlayerSettings& player)
{
    player.Reset();
    player.companyName = "Talvo";
    player.productName = "Wood Burning";
    player.bundleIdentifier = "com.talvo.woodburning";
    // Turns with the device among both landscapes and both portraits.
    player.defaultScreenOrientation = 4;
    player.allowedAutorotateToPortrait = true;
    player.allowedAutorotateToPortraitUpsideDown = true;
    player.allowedAutorotateToLandscapeLeft = true;
    player.allowedAutorotateToLandscapeRight = true;
}

// The screen is drawn without multisampling at every level: the game draws flat canvases and
// sprites, and its one place with fine edges, the burn marks, is drawn with its own samples
// into the work piece's capture. Multisampled screens would cost every frame for nothing.
// Nor is anisotropic filtering forced on: the work piece and the controls face the camera,
// where it changes pixels only by a few levels (text, the small snapshot), yet the upper
// levels' forced filtering made every read of the wood and of the multisampled capture
// several times dearer on a software rasteriser.
void SetUpQuality(QualitySettings& quality)
{
    quality.Reset();
    QualitySettings::Levels levels = quality.GetLevels();
    for (QualitySetting& level : levels)
    {
        level.antiAliasing = 0;
        level.anisotropicTextures = 0;
    }
    quality.SetLevels(std::move(levels));
}

void SetUpTags(TagManager& tags)
{
    TagManagerData data;
    data.tags.push_back(EngineString(game_names::kMarkTag));
    data.tags.push_back(EngineString(game_names::kBlockingTag));
    data.layers.resize(32);
    const char* builtinLayers[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (int i = 0; i < 8; ++i)
        data.layers[i] = builtinLayers[i];
    data.layers[game_names::kMarkLayer] = game_names::kMarkLayerName;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    data.sortingLayers.push_back(defaultLayer);
    tags.ReadFrom(data);
}

void SetUpBuild(BuildSettings& build)
{
    SettingsVector<EngineString> scenes;
    for (const char* scene : game_names::kScenes)
        scenes.push_back(EngineString(scene));
    build.SetScenes(scenes);
    build.SetVersion("5.3.5p8");
    // The game's shaders are written for OpenGL ES 3.0; without a list the player would
    // start at 2.0, where none of their programs runs. Metal comes first where the system
    // offers it.
    SettingsVector<int32_t> apis;
    apis.push_back(kGfxRendererMetal);
    apis.push_back(kGfxRendererOpenGLES3x);
    build.SetGraphicsAPIs(apis);
}
} // namespace

namespace
{
// Where the collection lies in the managers' file (past the slots).
constexpr int64_t kPreloadedShadersPathID = 1000;

// The game's own shaders, in one variant collection the graphics settings preload: their
// programs exist before the first frame draws with them.
void AddPreloadedShaders(PlayerDataBuild& build, DataFile& managers, GraphicsSettings& graphics,
                         const GameAssets& assets)
{
    ShaderVariantCollection* collection = build.Make<ShaderVariantCollection>();
    if (collection == nullptr)
        return;
    collection->SetName("Game Shaders");
    std::vector<Shader*> shaders = {assets.spriteShader,    assets.strokeShader,    assets.uiShader,
                                    assets.fontShader,      assets.blitShader,      assets.collectShadowsShader,
                                    assets.workPieceShader, assets.pictureShader,   assets.smokeShader};
    for (const auto& [name, shader] : assets.namedShaders)
        shaders.push_back(shader);
    for (Shader* shader : shaders)
    {
        if (shader == nullptr)
            continue;
        ShaderVariantCollectionEntry entry;
        entry.m_Shader = shader;
        entry.m_Variants.push_back(ShaderVariantCollectionVariant());
        collection->GetShaders().push_back(entry);
    }
    if (!managers.Add(*collection, kPreloadedShadersPathID))
        build.Fail("globalgamemanagers: the preloaded shaders' path is taken");
    ShaderVariantCollectionReference reference;
    reference.object = collection;
    graphics.m_PreloadedShaders.push_back(reference);
}
} // namespace

void AddGlobalManagers(PlayerDataBuild& build, const GameAssets& assets)
{
    DataFile& managers = build.File("globalgamemanagers");
    const int32_t slots[][2] = {{kPlayerSettingsManagerSlot, PlayerSettings::kClassID},
                                {kInputManagerManagerSlot, InputManager::kClassID},
                                {kTagManagerManagerSlot, TagManager::kClassID},
                                {kAudioManagerManagerSlot, AudioManager::kClassID},
                                {kMonoManagerManagerSlot, MonoManager::kClassID},
                                {kGraphicsSettingsManagerSlot, GraphicsSettings::kClassID},
                                {kTimeManagerManagerSlot, TimeManager::kClassID},
                                {kDelayedCallManagerSlot, DelayedCallManager::kClassID},
                                {kPhysicsManagerManagerSlot, PhysicsManager::kClassID},
                                {kBuildSettingsManagerSlot, BuildSettings::kClassID},
                                {kPhysics2DSettingsManagerSlot, Physics2DSettings::kClassID},
                                {kQualitySettingsManagerSlot, QualitySettings::kClassID},
                                {kResourceManagerManagerSlot, ResourceManager::kClassID},
                                {kNetworkManagerManagerSlot, NetworkManager::kClassID},
                                {kMasterServerInterfaceManagerSlot, MasterServerInterface::kClassID},
                                {kRuntimeInitializeOnLoadManagerSlot, RuntimeInitializeOnLoadManager::kClassID}};
    for (const auto& [slot, classID] : slots)
    {
        Object* object = build.Make(classID);
        if (object == nullptr)
            return;
        if (PlayerSettings* player = ObjectCast<PlayerSettings>(object))
            SetUpPlayer(*player);
        else if (InputManager* input = ObjectCast<InputManager>(object))
            input->Reset(); // the UI module's axes and the mouse wheel's are among the defaults
        else if (TagManager* tags = ObjectCast<TagManager>(object))
            SetUpTags(*tags);
        else if (MonoManager* scripting = ObjectCast<MonoManager>(object))
            scripting->SetAssemblyNames(
                {game_names::kAssemblies[0], game_names::kAssemblies[1], game_names::kAssemblies[2]});
        else if (BuildSettings* settings = ObjectCast<BuildSettings>(object))
            SetUpBuild(*settings);
        else if (QualitySettings* quality = ObjectCast<QualitySettings>(object))
            SetUpQuality(*quality);
        else if (GraphicsSettings* graphics = ObjectCast<GraphicsSettings>(object))
        {
            graphics->Reset();
            graphics->m_LegacyDeferred.m_Shader.object = PPtr<Object>(assets.prePassLightingShader);
            graphics->m_Deferred.m_Shader.object = PPtr<Object>(assets.deferredShadingShader);
            graphics->m_DeferredReflections.m_Shader.object = PPtr<Object>(assets.deferredReflectionsShader);
        }
        else
            object->Reset();
        if (!managers.Add(*object, slot + 1))
            build.Fail("globalgamemanagers: slot " + std::to_string(slot) + " is taken");
        if (GraphicsSettings* graphics = ObjectCast<GraphicsSettings>(object))
            AddPreloadedShaders(build, managers, *graphics, assets);
    }
    // The shader name map (slot 4) knows the game's shaders by name.
    ScriptMapper* mapper = build.Make<ScriptMapper>();
    if (mapper == nullptr)
        return;
    mapper->AddShader(assets.strokeShader, "Game/Burn Stroke");
    mapper->AddShader(assets.blitShader, "Hidden/BlitCopy");
    mapper->AddShader(assets.uiShader, "UI/Default");
    for (const auto& [name, shader] : assets.namedShaders)
        mapper->AddShader(shader, name);
    mapper->AddShader(assets.collectShadowsShader, "Hidden/Internal-PrePassCollectShadows");
    managers.Add(*mapper, kScriptMapperManagerSlot + 1);
}
