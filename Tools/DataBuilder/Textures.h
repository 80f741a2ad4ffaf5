#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

class Object;
class PlayerDataBuild;

// Textures the game's data carries, drawn in code at build time. Each answers null (the
// build failed) when the texture cannot be made.

// Wood surface `index` of the surface picker (each index its own kind of wood), size by size.
Object* MakeWoodTexture(PlayerDataBuild& build, int32_t index, int32_t size, const char* name);
// A round soft dot, darkest in the middle, white so that the level colour tints it.
Object* MakeDotTexture(PlayerDataBuild& build, int32_t size, const char* name);
// A puff of smoke: a soft grey cloud fading out at its edge.
Object* MakeSmokeTexture(PlayerDataBuild& build, int32_t size, const char* name);
// The engine's built-in soft spot: white, its alpha falling smoothly from the middle to
// nothing at the edge (the default spot-light cookie and halo falloff).
Object* MakeSoftSpotTexture(PlayerDataBuild& build, int32_t size, const char* name);
// A GUI skin's panel: filled with `fill`, with a one-pixel `edge` all round (the skin's
// styles keep that edge unstretched with a border of 2).
Object* MakePanelTexture(PlayerDataBuild& build, int32_t size, const char* name, const ColorRGBAf& fill,
                         const ColorRGBAf& edge);
