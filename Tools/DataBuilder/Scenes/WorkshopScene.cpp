#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataBuilder/GameNames.h"
#include "Tools/DataBuilder/Scenes/Scenes.h"

namespace
{
// The work piece fills the view: the cameras look at it from the front.
constexpr float kViewHalfHeight = 5.0f;
const ColorRGBAf kWorkshopBackground(0.16f, 0.11f, 0.07f, 1.0f);

void AddCameras(SceneBuilder& scene, const GameAssets& assets)
{
    GameObject& mainObject = scene.Object("Main Camera", nullptr, 0, game_names::kMainCameraTag);
    TransformOf(mainObject).SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    if (Camera* camera = scene.Add<Camera>(mainObject))
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kViewHalfHeight);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(kWorkshopBackground);
        // The marks are drawn by the capture camera into the work piece's texture.
        camera->SetCullingMask(~(1u << game_names::kMarkLayer));
    }

    // Draws the work piece with its marks into a texture when the work is captured.
    GameObject& captureObject = scene.Object("Capture Camera");
    TransformOf(captureObject).SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    if (Camera* camera = scene.Add<Camera>(captureObject))
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kViewHalfHeight);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        camera->SetCullingMask(1u << game_names::kMarkLayer);
        camera->SetTargetTexture(assets.captureTexture);
        camera->SetEnabled(false);
    }
}
// The UI's event system with its input modules: touches on a device, the mouse and keys
// elsewhere, both over the UI module's axes.
void AddEventSystem(SceneBuilder& scene)
{
    constexpr const char* kUIAssembly = "TalvoEngine.UI.dll";
    constexpr const char* kUINamespace = "TalvoEngine.UI";
    GameObject& events = scene.Object("EventSystem");
    ScriptFields system;
    system.Reference(nullptr).Bool(true).Int(5); // nothing selected first, navigation, drag threshold
    scene.AddScript(events, "EventSystem", system, kUIAssembly, kUINamespace);
    ScriptFields standalone;
    standalone.Text("Horizontal").Text("Vertical").Text("Submit").Text("Cancel").Float(10.0f).Float(0.5f).Bool(false);
    scene.AddScript(events, "StandaloneInputModule", standalone, kUIAssembly, kUINamespace);
    ScriptFields touch;
    touch.Bool(false);
    scene.AddScript(events, "TouchInputModule", touch, kUIAssembly, kUINamespace);
}
} // namespace

void BuildWorkshopScene(SceneBuilder& scene, const GameAssets& assets, bool phone)
{
    AddCameras(scene, assets);
    AddEventSystem(scene);

    // The work piece: the wood the player burns into. Its view, input controller and
    // capture come with their scripts.
    GameObject& workPiece = scene.Object("Work Piece");
    (void)workPiece;
    (void)phone; // the phone layout differs only in its panels, which come with their scripts

    // Every burn mark: the dot prefab, the stroke material, the level colours and the
    // weights where each level begins.
    GameObject& marks = scene.Object("Burn Mark Manager");
    ScriptFields fields;
    fields.Reference(assets.dotPrefab)
        .Reference(assets.strokeMaterial)
        .Colours(BurnLevelColours())
        .Floats(BurnWeightThresholds());
    scene.AddScript(marks, "BurnMarkManager", fields);
}
