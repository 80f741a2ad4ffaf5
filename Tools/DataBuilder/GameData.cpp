#include "Tools/DataBuilder/GameData.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Camera/RenderLoops/LightVolumeShapes.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/ShellEntries.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderProgramAgreement.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Runtime/Text/Font.h"
#include "Tools/DataBuilder/BuiltinSkin.h"
#include "Tools/DataBuilder/DataFolder.h"
#include "Tools/DataBuilder/GameNames.h"
#include "Tools/DataBuilder/Scenes/Scenes.h"
#include "Tools/DataBuilder/Textures.h"

bool StartDataBuilderRuntime()
{
    static bool started = false;
    if (started)
        return true;
    ShellInitRuntime(0, nullptr);
    if (!InitializeEngine())
        return false;
    // The metadata file names every managed image the player registers.
    RegisterManagedImages();
    started = true;
    return true;
}

std::vector<ColorRGBAf> BurnLevelColours()
{
    // From a light scorch to charred wood.
    return {ColorRGBAf(0.78f, 0.62f, 0.42f, 1.0f), ColorRGBAf(0.62f, 0.44f, 0.26f, 1.0f),
            ColorRGBAf(0.45f, 0.29f, 0.16f, 1.0f), ColorRGBAf(0.30f, 0.18f, 0.10f, 1.0f),
            ColorRGBAf(0.17f, 0.10f, 0.06f, 1.0f)};
}

std::vector<float> BurnWeightThresholds()
{
    // A weight starts at the darkest level whose threshold still reaches it: the thresholds
    // fall level by level, so a slow stroke (a small weight) burns dark and a quick one
    // light; a dab's first dot (1.11) starts in the middle, its further dots (3.11) one
    // lighter.
    return {8.0f, 4.0f, 2.0f, 1.0f, 0.5f};
}

namespace
{
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream whole;
    whole << in.rdbuf();
    text = whole.str();
    return true;
}

// A shader from `folder`: the engine's built-in ones (options.builtinShaders) or the
// game's own (its assets' "Shaders").
Shader* MakeShaderFrom(PlayerDataBuild& build, const std::string& folder, const char* file)
{
    std::string source;
    const std::string path = folder + "/" + file;
    if (!ReadText(path, source))
    {
        build.Fail("cannot read the shader '" + path + "'");
        return nullptr;
    }
    // Every pass carries its Metal programs beside the GLSL ones, each written once with
    // the keyword sets it serves; a change on one side that the other does not follow
    // fails the build rather than drawing wrongly on one device. The check reads each
    // program once for each of its sets; the expansion then writes the text the asset
    // stores, one sub-program per set. The engine's own parser checks that text now, so
    // that a broken shader fails the build instead of showing the error shader on the
    // device. Baking gives each GLSL sub-program the program type its "#version" line
    // names, and the Metal ones theirs.
    std::string error;
    for (const std::string& problem : Vantrel::CompareDevicePrograms(file, source))
        error += (error.empty() ? "" : "; ") + problem;
    std::string text;
    if (error.empty())
        Vantrel::ExpandShaderVariants(source, text, error);
    if (!error.empty())
    {
        build.Fail("the shader '" + path + "': " + error);
        return nullptr;
    }
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    if (!Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error))
    {
        build.Fail("the shader '" + path + "': " + error);
        return nullptr;
    }
    Shader* shader = build.Make<Shader>();
    if (shader != nullptr)
        shader->SetBakedSource(baked.data(), baked.size(), blob);
    return shader;
}

Shader* MakeBuiltinShader(PlayerDataBuild& build, const GameDataOptions& options, const char* file)
{
    return MakeShaderFrom(build, options.builtinShaders.empty() ? TALVO_BUILTIN_SHADER_DIR : options.builtinShaders,
                          file);
}

Shader* MakeGameShader(PlayerDataBuild& build, const GameDataOptions& options, const char* file)
{
    return MakeShaderFrom(build, options.assets + "/Shaders", file);
}

Talvo::Material* MakeMaterial(PlayerDataBuild& build, const char* name, Shader* shader)
{
    Talvo::Material* material = build.Make<Talvo::Material>();
    if (material != nullptr)
    {
        material->SetName(name);
        material->SetShader(shader);
    }
    return material;
}

// The preload table every assets file of a player build begins with: the assets of other
// files that its scene uses, loaded before the scene in this order. Each file's scripts
// come first in it, so that a script component loaded from there finds its script.
PreloadData* AddPreloadTable(PlayerDataBuild& build, DataFile& file, const std::vector<DataFile*>& uses = {})
{
    PreloadData* preload = build.Make<PreloadData>();
    if (preload == nullptr)
        return nullptr;
    file.Add(*preload, 1);
    for (const DataFile* used : uses)
    {
        for (Object* object : used->Objects())
        {
            if (object->GetClassID() != PreloadData::kClassID)
                preload->m_Assets.push_back(PPtr<Object>(object->GetInstanceID()));
        }
    }
    return preload;
}

// The built-in font: the font file embedded whole and drawn on demand (a dynamic font),
// with its text material and its glyph texture at the places the engine looks for them.
bool AddBuiltinFont(PlayerDataBuild& build, const GameDataOptions& options, DataFile& builtin, GameAssets& assets)
{
    std::string bytes;
    if (options.font.empty() || !ReadText(options.font, bytes) || bytes.empty())
    {
        build.Fail("cannot read the font '" + options.font + "'");
        return false;
    }
    assets.fontShader = MakeBuiltinShader(build, options, "Font.shader");
    TextRendering::Font* font = build.Make<TextRendering::Font>();
    Talvo::Material* material = MakeMaterial(build, "Font Material", assets.fontShader);
    Texture2D* texture = build.Make<Texture2D>();
    if (font == nullptr || material == nullptr || texture == nullptr)
        return false;
    font->Reset();
    font->SetName("Arial");
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontSize = 16;
    font->m_FontNames.push_back(EngineString("Arial"));
    font->m_DefaultMaterial = material;
    font->m_Texture = texture;
    texture->SetName("Font Texture");
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8, 0))
    {
        build.Fail("cannot make the font texture");
        return false;
    }
    // UI texts draw the glyphs from their font material's main texture; without it they
    // would draw each glyph's quad in plain white. The shader is parsed only on the device,
    // so the slot is stored directly.
    material->GetSavedProperties().m_TexEnvs[GetPropertyNameID("_MainTex")].m_Texture = texture;
    builtin.Add(*material, 10100);
    builtin.Add(*assets.fontShader, 10101);
    builtin.Add(*font, 10102);
    builtin.Add(*texture, 10103);
    assets.font = font;
    return true;
}

// A sprite over the whole texture, its pivot in the middle.
Object* MakeSprite(PlayerDataBuild& build, SceneBuilder& file, Object* texture, const char* name, float pixelsPerUnit)
{
    auto* pixels = dynamic_cast<Texture2D*>(texture);
    Sprite* sprite = build.Make<Sprite>();
    if (pixels == nullptr || sprite == nullptr)
    {
        build.Fail(std::string("cannot make the sprite ") + name);
        return nullptr;
    }
    sprite->SetName(name);
    const Rectf whole(0.0f, 0.0f, static_cast<float>(pixels->GetDataWidth()), static_cast<float>(pixels->GetDataHeight()));
    sprite->Initialize(pixels, whole, Vector2f(0.5f, 0.5f), 0, 0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), pixelsPerUnit);
    file.AddAsset(*sprite);
    return sprite;
}

// The dot a dot mark copies: a transform, the sprite renderer that shows the dot in its
// level's colour, and the dot script. A 64-pixel dot is 50 units wide at full size, so
// that a dot's reach (25 times its scale) is its radius.
constexpr float kDotPixelsPerUnit = 64.0f / 50.0f;
GameObject* MakeDotPrefab(PlayerDataBuild& build, DataFile& file, const GameAssets& assets)
{
    SceneBuilder prefabs(build, file);
    GameObject& dot = prefabs.Object("Dot", nullptr, game_names::kMarkLayer, game_names::kMarkTagID);
    SpriteRenderer* renderer = prefabs.Add<SpriteRenderer>(dot);
    if (renderer == nullptr)
        return nullptr;
    renderer->SetSprite(assets.dotMarkSprite->GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, PPtr<Talvo::Material>(assets.spriteMaterial));
    ScriptFields fields;
    fields.Reference(&TransformOf(dot)).Reference(renderer).Float(0.1f).Float(0.06f);
    prefabs.AddScript(dot, "DotMark", fields);
    return &dot;
}

// The tools' smoke: grey puffs rising from the tip and fading out, left behind where the
// tip was (simulated in the world). It plays only when the smoke emitter asks.
GameObject* MakeSmokePrefab(PlayerDataBuild& build, DataFile& file, const GameAssets& assets)
{
    SceneBuilder prefabs(build, file);
    GameObject& smoke = prefabs.Object("Smoke Puffs");
    // The emitter's cone points along its z axis: turned to rise up the screen.
    TransformOf(smoke).SetLocalEulerAngles(Vector3f(-90.0f, 0.0f, 0.0f));
    auto* system = prefabs.Add<ParticleSystem>(smoke);
    if (system == nullptr || system->GetRenderer() == nullptr)
        return nullptr;
    ParticleSystemMainSettings& settings = system->GetSettings();
    settings.playOnAwake = false;
    settings.moveWithTransform = false;
    settings.lengthInSec = 1.0f;
    // The same puffs every run, so that recorded frames can be compared.
    settings.randomSeed = 1979;
    system->GetEmissionModule().rate.SetConstant(30.0f);
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.SetConstant(1.0f);
    initial.startSpeed.SetConstant(150.0f);
    initial.startSize.SetConstant(80.0f);
    initial.startColor.maxColor = ColorRGBA32(170, 165, 160, 150);
    initial.maxNumParticles = 64;
    ShapeModule& shape = system->GetShapeModule();
    shape.angle = 12.0f;
    shape.radius = 4.0f;
    ColorModule& colour = system->GetColorModule();
    colour.enabled = true;
    colour.gradient.minMaxState = kMMGGradient;
    colour.gradient.maxGradient.m_Keys[0] = ColorRGBA32(255, 255, 255, 255);
    colour.gradient.maxGradient.m_Keys[1] = ColorRGBA32(255, 255, 255, 0);
    ParticleSystemRenderer& renderer = *system->GetRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Talvo::Material>(assets.smokeMaterial));
    return &smoke;
}

// A legacy clip of the animated object's own scale through the given (time, scale) keys,
// straight between them; played once.
AnimationClip* MakeScaleClip(PlayerDataBuild& build, const char* name, std::initializer_list<std::pair<float, float>> keys)
{
    auto* clip = build.Make<AnimationClip>();
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetLegacy(true);
    ClipVector3Curve scale;
    const std::vector<std::pair<float, float>> points(keys);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto slope = [&](size_t from, size_t to) {
            const float dt = points[to].first - points[from].first;
            return dt > 0.0f ? (points[to].second - points[from].second) / dt : 0.0f;
        };
        const float in = i > 0 ? slope(i - 1, i) : 0.0f;
        const float out = i + 1 < points.size() ? slope(i, i + 1) : 0.0f;
        const float v = points[i].second;
        scale.curve.GetKeys().push_back(Vector3Keyframe(points[i].first, Vector3f(v, v, 1.0f), Vector3f(in, in, 0.0f),
                                                        Vector3f(out, out, 0.0f)));
    }
    clip->GetScaleCurves().push_back(scale);
    return clip;
}
} // namespace

// One of the built-in light volumes (positions, normals and triangles).
static Mesh* MakeLightVolumeMesh(PlayerDataBuild& build, int32_t kind, const char* name)
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint32_t> indices;
    auto* mesh = build.Make<Mesh>();
    if (mesh == nullptr || !BuildLightVolumeShape(kind, positions, normals, indices))
        return nullptr;
    mesh->SetName(name);
    mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    mesh->SetTriangles(indices.data(), static_cast<uint32_t>(indices.size()), 0, 0);
    mesh->RecalculateBounds();
    return mesh;
}

bool MakeBuiltinResources(PlayerDataBuild& build, const GameDataOptions& options, GameAssets& assets)
{
    // The engine's built-in resources, at the places the engine's table gives them.
    DataFile& builtin = build.File(game_names::kDefaultResourcesFile, game_names::kDefaultResourcesReference);
    assets.errorShader = MakeBuiltinShader(build, options, "Internal-ErrorShader.shader");
    assets.spriteShader = MakeBuiltinShader(build, options, "Sprites-Default.shader");
    if (build.Failed())
        return false;
    assets.spriteMaterial = MakeMaterial(build, "Sprites-Default", assets.spriteShader);
    builtin.Add(*assets.errorShader, 17);
    builtin.Add(*assets.spriteShader, 10753);
    builtin.Add(*assets.spriteMaterial, 10754);
    // Render settings take their default spot cookie from here, halos and lens flares their
    // shaders, the screen GUI its texture shader.
    Object* soft = MakeSoftSpotTexture(build, 64, "Soft");
    Shader* halo = MakeBuiltinShader(build, options, "Internal-Halo.shader");
    Shader* flare = MakeBuiltinShader(build, options, "Internal-Flare.shader");
    Shader* guiTexture = MakeBuiltinShader(build, options, "Internal-GUITexture.shader");
    assets.blitShader = MakeBuiltinShader(build, options, "BlitCopy.shader");
    assets.collectShadowsShader = MakeBuiltinShader(build, options, "Internal-PrePassCollectShadows.shader");
    // Clears of part of a target draw its pass for the clear flags.
    Shader* clear = MakeBuiltinShader(build, options, "Internal-Clear.shader");
    if (build.Failed() || soft == nullptr)
        return false;
    builtin.Add(*clear, 68);
    builtin.Add(*assets.blitShader, 66);
    builtin.Add(*assets.collectShadowsShader, 64);
    builtin.Add(*soft, 10001);
    builtin.Add(*halo, 105);
    builtin.Add(*flare, 102);
    builtin.Add(*guiTexture, 9002);
    // The immediate-mode GUI draws its rectangles, texts and blits through these.
    Shader* guiClip = MakeBuiltinShader(build, options, "Internal-GUITextureClip.shader");
    Shader* guiClipText = MakeBuiltinShader(build, options, "Internal-GUITextureClipText.shader");
    Shader* guiBlit = MakeBuiltinShader(build, options, "Internal-GUITextureBlit.shader");
    if (build.Failed())
        return false;
    builtin.Add(*guiClip, 9000);
    builtin.Add(*guiClipText, 9001);
    builtin.Add(*guiBlit, 9003);
    // The lighting paths draw point and spot lights as these volumes.
    for (const auto& [kind, name, pathID] : {std::tuple<int32_t, const char*, int64_t>{1, "icosphere", 10211},
                                            {0, "icosahedron", 10212},
                                            {2, "pyramid", 10213}})
    {
        Mesh* mesh = MakeLightVolumeMesh(build, kind, name);
        if (mesh == nullptr)
            return false;
        builtin.Add(*mesh, pathID);
    }
    if (!AddBuiltinFont(build, options, builtin, assets))
        return false;
    // Scripts' OnGUI draws with this skin unless they set their own.
    return AddBuiltinSkin(build, builtin);
}

bool MakeGameAssets(PlayerDataBuild& build, const GameDataOptions& options, GameAssets& assets)
{
    if (!MakeBuiltinResources(build, options, assets))
        return false;

    DataFile& extra = build.File(game_names::kExtraResourcesFile, game_names::kExtraResourcesReference);
    AddPreloadTable(build, extra);

    // The game's own assets, shared by both game scenes.
    DataFile& managerAssets = build.File("globalgamemanagers.assets");
    AddPreloadTable(build, managerAssets);
    assets.strokeShader = MakeGameShader(build, options, "BurnStroke.shader");
    if (build.Failed())
        return false;
    managerAssets.Add(*assets.strokeShader, 2);
    assets.strokeMaterial = MakeMaterial(build, "Burn Stroke", assets.strokeShader);
    managerAssets.Add(*assets.strokeMaterial, 3);
    // Canvases draw with it unless a graphic brings its own material.
    assets.uiShader = MakeBuiltinShader(build, options, "UI-Default.shader");
    if (build.Failed())
        return false;
    managerAssets.Add(*assets.uiShader, 4);
    int64_t namedShaderID = 20;
    for (const auto& [file, name] : {std::pair<const char*, const char*>{"Standard.shader", "Standard"},
                                     {"Unlit-Color.shader", "Unlit/Color"},
                                     {"GIDebug-TextureUV.shader", "Hidden/GIDebug/TextureUV"},
                                     {"GIDebug-UV1sAsPositions.shader", "Hidden/GIDebug/UV1sAsPositions"},
                                     {"Camera-DepthNormalTexture.shader", "Hidden/Camera-DepthNormalTexture"},
                                     {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals"},
                                     {"Internal-CubeBlend.shader", "Hidden/CubeBlend"},
                                     {"Internal-CubeCopy.shader", "Hidden/CubeCopy"},
                                     {"Internal-CubeBlur.shader", "Hidden/CubeBlur"}})
    {
        Shader* shader = MakeBuiltinShader(build, options, file);
        if (build.Failed())
            return false;
        managerAssets.Add(*shader, namedShaderID++);
        assets.namedShaders.emplace_back(name, shader);
    }
    // The lighting paths' shaders, named by the graphics settings: the light pre-pass's
    // lighting, the deferred shading and the deferred reflections.
    for (const auto& [file, slot] : {std::pair<const char*, Shader**>{"Internal-PrePassLighting.shader",
                                                                      &assets.prePassLightingShader},
                                     {"Internal-DeferredShading.shader", &assets.deferredShadingShader},
                                     {"Internal-DeferredReflections.shader", &assets.deferredReflectionsShader}})
    {
        *slot = MakeBuiltinShader(build, options, file);
        if (build.Failed())
            return false;
        managerAssets.Add(**slot, namedShaderID++);
    }

    DataFile& shared = build.File("sharedassets1.assets");
    AddPreloadTable(build, shared);
    SceneBuilder sharedAssets(build, shared);
    for (int32_t i = 0; i < game_names::kSurfaceCount; ++i)
    {
        Object* surface = MakeWoodTexture(build, i, 256, ("Wood " + std::to_string(i)).c_str());
        Object* thumbnail = MakeWoodTexture(build, i, 64, ("Wood " + std::to_string(i) + " Thumbnail").c_str());
        if (surface == nullptr || thumbnail == nullptr)
            return false;
        sharedAssets.AddAsset(*surface);
        sharedAssets.AddAsset(*thumbnail);
        assets.surfaces.push_back(surface);
        assets.thumbnails.push_back(thumbnail);
        Object* surfaceSprite = MakeSprite(build, sharedAssets, surface, ("Wood " + std::to_string(i)).c_str(), 100.0f);
        Object* thumbnailSprite = MakeSprite(build, sharedAssets, thumbnail, ("Wood " + std::to_string(i) + " Thumbnail").c_str(), 100.0f);
        if (surfaceSprite == nullptr || thumbnailSprite == nullptr)
            return false;
        assets.surfaceSprites.push_back(surfaceSprite);
        assets.thumbnailSprites.push_back(thumbnailSprite);
    }
    assets.dotSprite = MakeDotTexture(build, 64, "Dot");
    assets.smokeSprite = MakeSmokeTexture(build, 64, "Smoke");
    if (assets.dotSprite == nullptr || assets.smokeSprite == nullptr)
        return false;
    sharedAssets.AddAsset(*assets.dotSprite);
    sharedAssets.AddAsset(*assets.smokeSprite);
    assets.dotMarkSprite = MakeSprite(build, sharedAssets, assets.dotSprite, "Dot", kDotPixelsPerUnit);
    // The tools show as a soft spot of the pointer's size (its colour comes with the scene).
    assets.toolSprite = MakeSprite(build, sharedAssets, assets.dotSprite, "Tool", 4.0f);
    if (assets.dotMarkSprite == nullptr || assets.toolSprite == nullptr)
        return false;
    // The work piece's material: the capture script hands it the marks as its main texture,
    // the work-piece view the wood as "_SurfaceTex"; its shader draws both in one pass. The
    // picture's material shows what the view hands it as "_PictureTex".
    Shader* workPieceShader = MakeGameShader(build, options, "UI-WorkPiece.shader");
    Shader* pictureShader = MakeGameShader(build, options, "UI-WorkPiecePicture.shader");
    assets.workPieceShader = workPieceShader;
    assets.pictureShader = pictureShader;
    if (build.Failed())
        return false;
    sharedAssets.AddAsset(*workPieceShader);
    sharedAssets.AddAsset(*pictureShader);
    assets.snapshotMaterial = MakeMaterial(build, "Work Piece", workPieceShader);
    assets.pictureMaterial = MakeMaterial(build, "Work Piece Picture", pictureShader);
    if (assets.snapshotMaterial == nullptr || assets.pictureMaterial == nullptr)
        return false;
    assets.surfaceMaterial = assets.snapshotMaterial;
    sharedAssets.AddAsset(*assets.snapshotMaterial);
    sharedAssets.AddAsset(*assets.pictureMaterial);
    assets.dotPrefab = MakeDotPrefab(build, shared, assets);
    // The smoke's material reads the puff texture as its main texture; the shader is
    // parsed only on the device, so the slot is stored directly.
    assets.smokeShader = MakeGameShader(build, options, "Particles-Smoke.shader");
    if (build.Failed())
        return false;
    sharedAssets.AddAsset(*assets.smokeShader);
    assets.smokeMaterial = MakeMaterial(build, "Smoke", assets.smokeShader);
    if (assets.smokeMaterial == nullptr)
        return false;
    assets.smokeMaterial->GetSavedProperties().m_TexEnvs[GetPropertyNameID("_MainTex")].m_Texture = dynamic_cast<Texture2D*>(assets.smokeSprite);
    sharedAssets.AddAsset(*assets.smokeMaterial);
    assets.smokePrefab = MakeSmokePrefab(build, shared, assets);
    // The info panel's clips: popped up, shown a while and shrunk away; or popped up and kept.
    assets.infoShowAndClose = MakeScaleClip(build, game_names::kInfoShowAndCloseClip, {{0.0f, 0.2f}, {0.3f, 1.0f}, {1.7f, 1.0f}, {2.0f, 0.2f}});
    assets.infoShow = MakeScaleClip(build, game_names::kInfoShowClip, {{0.0f, 0.2f}, {0.5f, 1.0f}});
    if (assets.infoShowAndClose == nullptr || assets.infoShow == nullptr)
        return false;
    sharedAssets.AddAsset(*assets.infoShowAndClose);
    sharedAssets.AddAsset(*assets.infoShow);
    if (assets.smokePrefab == nullptr)
        build.Fail("cannot make the smoke prefab");
    return !build.Failed();
}

bool BuildGameData(const std::string& folder, const GameDataOptions& options, std::string& error)
{
    if (!StartDataBuilderRuntime())
    {
        error = "the engine did not start";
        return false;
    }
    StagedDataFolder staged(folder);
    if (!staged.Begin())
    {
        error = staged.Error();
        return false;
    }

    PlayerDataBuild build;
    GameAssets assets;
    if (MakeGameAssets(build, options, assets))
    {
        AddGlobalManagers(build, assets);

        SceneBuilder startup(build, build.File("level0"));
        BuildStartupScene(startup);
        DataFile& startupAssets = build.File("sharedassets0.assets");
        AddPreloadTable(build, startupAssets);

        SceneBuilder tablet(build, build.File("level1"));
        BuildWorkshopScene(tablet, assets, false);
        SceneBuilder phone(build, build.File("level2"));
        BuildWorkshopScene(phone, assets, true);
        // The phone scene uses the tablet scene's shared assets.
        DataFile& phoneAssets = build.File("sharedassets2.assets");
        AddPreloadTable(build, phoneAssets, {build.FindFile("sharedassets1.assets"), build.FindFile("globalgamemanagers.assets")});
    }
    if (!build.WriteAll(staged.Path()))
    {
        error = build.Error();
        return false;
    }

    const std::string managed = staged.Path() + "/Managed";
    std::error_code ignored;
    std::filesystem::create_directories(managed, ignored);
    const std::string metadata = managed + "/" + aot::kMetadataFileName;
    if (!aot::WriteMetadataFile(metadata.c_str()))
    {
        error = "cannot write '" + metadata + "'";
        return false;
    }
    if (!staged.Commit())
    {
        error = staged.Error();
        return false;
    }
    return true;
}
