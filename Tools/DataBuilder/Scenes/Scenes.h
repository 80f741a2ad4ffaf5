#pragma once

#include "Tools/DataBuilder/GameData.h"

// The scenes of the game, in build order. Each fills the builder's file with its objects.
// Scene objects whose classes come later are added in the one place of the scene that
// lists its objects.

// level0: a camera and the script that picks the game scene for the device.
void BuildStartupScene(SceneBuilder& scene);

// The game scene (phone: the layout for phones).
void BuildWorkshopScene(SceneBuilder& scene, const GameAssets& assets, bool phone);
