/*
 * Fills the start-up scene with two root objects, a camera that clears to opaque black and a
 * holder for the device script, neither referring to the other.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/DataBuilder/GameNames.h"
#include "Tools/DataBuilder/Scenes/Scenes.h"

void BuildStartupScene(SceneBuilder& scene)
{
    // Something to show until the game scene is loaded.
    GameObject& cameraObject = scene.Object("Main Camera", nullptr, 0, game_names::kMainCameraTag);
    // On null the camera settings are skipped, but the setup object below is still made.
    if (Camera* camera = scene.Add<Camera>(cameraObject))
    {
        camera->SetOrthographic(true);
        camera->SetClearFlags(2); // solid colour
        camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    }
    GameObject& setup = scene.Object("Startup Device Setup");
    scene.AddScript(setup, "StartupDeviceSetup");
}
