#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Tools/DataBuilder/PlayerDataBuild.h"

class Shader;
class GameObject;
class AnimationClip;
namespace Talvo
{
class Material;
}

struct GameDataOptions
{
    // Folder of the game's asset sources (its own shader texts in "Shaders"); empty for the
    // builder's own copy of the game's shaders.
    std::string assets;
    // Folder of the engine's built-in shader texts, which every game's "talvo default
    // resources" and global assets carry; empty for the builder's own copy of the engine's.
    std::string builtinShaders;
    // The font file stored as the built-in font "Arial.ttf" (Latin and Cyrillic); empty
    // for the one the engine's font set gives for that family (BuiltinFontFile).
    std::string font;
};

// The font file the engine's font set (fontconfig) gives for the built-in "Arial": on
// Debian, Liberation Sans of fonts-liberation2. Empty when it knows none.
std::string BuiltinFontFile();

// Starts the engine's runtime as far as making and writing objects needs (no graphics, no
// managed runtime) and registers the player's managed images, whose metadata the data
// carries. Once per process.
bool StartDataBuilderRuntime();

// Builds the game's whole Data folder at folder: staged beside it, put in place only when
// every file was written. False with error set on failure, leaving any earlier folder.
bool BuildGameData(const std::string& folder, const GameDataOptions& options, std::string& error);

// The assets the scenes use, made once per build.
struct GameAssets
{
    Shader* errorShader = nullptr;
    Shader* spriteShader = nullptr;
    Shader* strokeShader = nullptr;
    // "UI/Default": canvases draw the UI's graphics with it.
    Shader* uiShader = nullptr;
    Shader* fontShader = nullptr;
    Shader* blitShader = nullptr;
    // Shaders found by name only (the shader name map knows them): the default material's
    // "Standard" with its GI meta pass, and the real-time GI debug drawing's.
    std::vector<std::pair<std::string, Shader*>> namedShaders;
    // Directional shadows are collected in screen space with it.
    Shader* collectShadowsShader = nullptr;
    // The lighting paths' shaders: the graphics settings' m_LegacyDeferred, m_Deferred and
    // m_DeferredReflections.
    Shader* prePassLightingShader = nullptr;
    Shader* deferredShadingShader = nullptr;
    Shader* deferredReflectionsShader = nullptr;
    Object* font = nullptr;
    Talvo::Material* spriteMaterial = nullptr;
    Talvo::Material* strokeMaterial = nullptr;
    GameObject* dotPrefab = nullptr;
    // The tools' smoke: its shader, its material over the smoke texture, and the prefab
    // the smoke emitter copies (a particle system and its renderer).
    Shader* smokeShader = nullptr;
    // The work piece's and its picture's shaders (their materials are the scene's).
    Shader* workPieceShader = nullptr;
    Shader* pictureShader = nullptr;
    Talvo::Material* smokeMaterial = nullptr;
    GameObject* smokePrefab = nullptr;
    // The info panel's two clips (names the panel's script plays).
    AnimationClip* infoShowAndClose = nullptr;
    AnimationClip* infoShow = nullptr;
    // The wood surfaces and their thumbnails, in the picker's order.
    std::vector<Object*> surfaces;
    std::vector<Object*> thumbnails;
    // Sprites of the same, as the work-piece view shows them.
    std::vector<Object*> surfaceSprites;
    std::vector<Object*> thumbnailSprites;
    Object* dotSprite = nullptr;
    Object* smokeSprite = nullptr;
    // The dot marks' sprite and the burning tools' look.
    Object* dotMarkSprite = nullptr;
    Object* toolSprite = nullptr;
    // The work piece's material: the capture hands it the marks (its main texture), the
    // view the wood ("_SurfaceTex"); both fields name the one material.
    Talvo::Material* snapshotMaterial = nullptr;
    Talvo::Material* surfaceMaterial = nullptr;
    // The picture over the work piece ("_PictureTex").
    Talvo::Material* pictureMaterial = nullptr;
};

// The colour of each burn level, lightest first, and the burn weights that begin each
// level (falling, one threshold per colour): the largest weight a level still takes.
std::vector<ColorRGBAf> BurnLevelColours();
std::vector<float> BurnWeightThresholds();

// Parts of the build, each in its own source.
void AddGlobalManagers(PlayerDataBuild& build, const GameAssets& assets);
bool MakeGameAssets(PlayerDataBuild& build, const GameDataOptions& options, GameAssets& assets);
// The engine's built-in resources ("talvo default resources"): its shaders, the built-in
// font and the GUI skin, at the places the engine's resource table gives them. Part of
// MakeGameAssets; players' tests build their own data around it.
bool MakeBuiltinResources(PlayerDataBuild& build, const GameDataOptions& options, GameAssets& assets);
