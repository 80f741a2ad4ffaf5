#pragma once

class DataFile;
class PlayerDataBuild;

// The built-in GUI skin ("GameSkin/GameSkin.guiskin", the immediate-mode GUI's default
// skin) into the built-in resources file, at the places the engine's resource table gives:
// the skin (a scriptable object of the engine's "GUISkin" class) at 11000 with its twenty
// styles, one custom style and its settings, its 26 panel textures at 11001 to 11026 and
// the "GUISkin" script at 12001. False (the build failed) when an object cannot be made.
bool AddBuiltinSkin(PlayerDataBuild& build, DataFile& builtin);
