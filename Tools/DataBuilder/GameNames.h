#pragma once

#include <cstdint>

// Names the game's player data and its scripts agree on. The game's scripts hold their
// own copies of these texts; the builder's tests check that the data carries them.
namespace game_names
{
// The scenes in build order: the start-up scene, then the two the start-up script chooses
// between (tablet first).
constexpr const char* kScenes[] = {"Assets/Scenes/Startup.scene", "Assets/Scenes/Workshop.scene",
                                   "Assets/Scenes/WorkshopPhone.scene"};
constexpr int32_t kSceneCount = 3;
constexpr int32_t kTabletSceneIndex = 1;
constexpr int32_t kPhoneSceneIndex = 2;

// Tags beyond the engine's own, in the order they get their IDs (the first user tag is
// 20000): the burn marks' tag and the tag of UI elements that keep touches from the tools.
constexpr const char* kMarkTag = "BurnMark";
constexpr const char* kBlockingTag = "BlocksBurning";
constexpr uint16_t kMarkTagID = 20000;
constexpr uint16_t kBlockingTagID = 20001;
constexpr uint16_t kMainCameraTag = 5;

// The burn marks' layer, which the main camera leaves out and the capture camera draws.
constexpr uint32_t kMarkLayer = 8;
constexpr const char* kMarkLayerName = "BurnMarks";
constexpr uint32_t kUILayer = 5;

// The mouse wheel's axis, which zooms the work piece.
constexpr const char* kScrollAxis = "Mouse ScrollWheel";

// The player's assemblies, the engine's first.
constexpr const char* kAssemblies[] = {"TalvoEngine.dll", "TalvoEngine.UI.dll", "Game.dll"};
constexpr const char* kGameAssembly = "Game.dll";

// The engine's built-in resource files as the engine names them, and their names in the
// Data folder.
constexpr const char* kDefaultResourcesReference = "library/talvo default resources";
constexpr const char* kDefaultResourcesFile = "talvo default resources";
constexpr const char* kExtraResourcesReference = "resources/talvo_builtin_extra";
constexpr const char* kExtraResourcesFile = "Resources/talvo_builtin_extra";

// Wood surfaces of the surface picker; the default is the one the game starts on.
constexpr int32_t kSurfaceCount = 13;
constexpr int32_t kDefaultSurface = 12;

// The info panel's clips, as its script plays them.
constexpr const char* kInfoShowAndCloseClip = "InfoShowAndClose";
constexpr const char* kInfoShowClip = "InfoShow";
} // namespace game_names
