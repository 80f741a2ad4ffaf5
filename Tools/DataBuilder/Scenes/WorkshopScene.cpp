#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tools/DataBuilder/GameNames.h"
#include "Tools/DataBuilder/Scenes/Scenes.h"

namespace
{
// The work piece at the canvas's reference size: world units are reference pixels, so the
// tools' distances (jumps, stroke starts, snapping, brush sizes) read the same on every screen.
constexpr float kReferenceWidth = 1536.0f;
constexpr float kReferenceHeight = 1152.0f;
constexpr float kViewHalfHeight = kReferenceHeight * 0.5f;
// The canvas lies behind the tools (drawn at depth 700) and in front of the far plane.
constexpr float kCanvasDistance = 900.0f;
// The tools' tips sit above the finger, so the burn stays in sight.
constexpr float kTipHeight = 60.0f;
const ColorRGBAf kWorkshopBackground(0.16f, 0.11f, 0.07f, 1.0f);
constexpr const char* kUIAssembly = "TalvoEngine.UI.dll";
constexpr const char* kUINamespace = "TalvoEngine.UI";

struct WorkshopCameras
{
    Camera* main = nullptr;
    Camera* capture = nullptr;
};

WorkshopCameras AddCameras(SceneBuilder& scene)
{
    WorkshopCameras cameras;
    GameObject& mainObject = scene.Object("Main Camera", nullptr, 0, game_names::kMainCameraTag);
    TransformOf(mainObject).SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    if (Camera* camera = scene.Add<Camera>(mainObject))
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kViewHalfHeight);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(kWorkshopBackground);
        camera->SetFar(1000.0f);
        // The marks are drawn by the capture camera into the work piece's texture.
        camera->SetCullingMask(~(1u << game_names::kMarkLayer));
        cameras.main = camera;
    }

    // Draws the marks into the work piece's capture texture, before the main camera draws
    // the frame that shows it; the capture script gives it its texture, sized for the screen.
    GameObject& captureObject = scene.Object("Capture Camera");
    TransformOf(captureObject).SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    if (Camera* camera = scene.Add<Camera>(captureObject))
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kViewHalfHeight);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        camera->SetCullingMask(1u << game_names::kMarkLayer);
        camera->SetFar(1000.0f);
        camera->SetDepth(-1.0f);
        cameras.capture = camera;
    }
    return cameras;
}

// The UI's event system with its input modules: touches on a device, the mouse and keys
// elsewhere, both over the UI module's axes.
void AddEventSystem(SceneBuilder& scene)
{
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

// What every UI graphic stores first: material (none: the UI default), colour, whether it
// takes raycasts, and its cull-state event without listeners.
ScriptFields GraphicFields(const ColorRGBAf& colour, bool raycastTarget, const Object* material = nullptr)
{
    ScriptFields fields;
    fields.Reference(material).Colour(colour).Bool(raycastTarget).Int(0).Text("");
    return fields;
}

Component* AddRawImage(SceneBuilder& scene, GameObject& element, const Object* texture, const ColorRGBAf& colour,
                       bool raycastTarget, const Object* material = nullptr)
{
    scene.Add<UI::CanvasRenderer>(element);
    ScriptFields fields = GraphicFields(colour, raycastTarget, material);
    fields.Reference(texture).Float(0.0f).Float(0.0f).Float(1.0f).Float(1.0f); // the whole texture
    return scene.AddScript(element, "RawImage", fields, kUIAssembly, kUINamespace);
}

Component* AddImage(SceneBuilder& scene, GameObject& element, const Object* sprite)
{
    scene.Add<UI::CanvasRenderer>(element);
    ScriptFields fields = GraphicFields(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), true);
    // Stretched, no aspect kept, slices filled; a full radial fill that would start at the
    // bottom, clockwise.
    fields.Reference(sprite).Int(0).Bool(false).Bool(true).Int(4).Float(1.0f).Bool(true).Int(0);
    return scene.AddScript(element, "Image", fields, kUIAssembly, kUINamespace);
}

// A UI text in the built-in font whose text the label script looks up by key at start;
// the stored text is the default table's, shown until then.
void AddLabel(SceneBuilder& scene, const GameAssets& assets, GameObject& element, const char* key, const char* text,
              int32_t fontSize)
{
    scene.Add<UI::CanvasRenderer>(element);
    ScriptFields fields = GraphicFields(ColorRGBAf(0.96f, 0.90f, 0.78f, 1.0f), false);
    constexpr int32_t kMiddleCentre = 4;
    fields.Reference(assets.font).Int(fontSize).Int(0); // normal style
    fields.Bool(false).Int(10).Int(40);                  // no best fit
    fields.Int(kMiddleCentre).Bool(false).Bool(false);   // not to glyph bounds, no rich text
    fields.Int(0).Int(1).Float(1.0f);                    // wrapped, overflowing below, single spacing
    fields.Text(text);
    scene.AddScript(element, "Text", fields, kUIAssembly, kUINamespace);
    ScriptFields label;
    label.Text(key);
    scene.AddScript(element, "LocalizedLabel", label);
}

// A tool's visual with its tip as a child above it, drawn in front of the work piece.
GameObject& AddToolVisual(SceneBuilder& scene, const GameAssets& assets, const char* name, const char* tipName)
{
    GameObject& visual = scene.Object(name);
    TransformOf(visual).SetLocalPosition(Vector3f(0.0f, 0.0f, 700.0f));
    if (SpriteRenderer* renderer = scene.Add<SpriteRenderer>(visual))
    {
        renderer->SetSprite(assets.toolSprite->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Talvo::Material>(assets.spriteMaterial));
        renderer->SetColor(ColorRGBAf(0.2f, 0.12f, 0.06f, 1.0f));
    }
    GameObject& tip = scene.Object(tipName, &visual);
    TransformOf(tip).SetLocalPosition(Vector3f(0.0f, kTipHeight, 0.0f));
    return visual;
}
// A persistent listener of a script event: the method on the target, called without an
// argument (or with the stored bool).
struct Listener
{
    const Object* target;
    const char* method;
    bool withBool = false;
    bool boolArgument = false;
};

// A script event's stored listeners and its (unnamed) argument type.
void EventFields(ScriptFields& fields, std::initializer_list<Listener> listeners)
{
    constexpr int32_t kNoArgument = 1;
    constexpr int32_t kBoolArgument = 6;
    constexpr int32_t kCallAtRunTime = 2;
    fields.Int(static_cast<int32_t>(listeners.size()));
    for (const Listener& listener : listeners)
    {
        fields.Reference(listener.target).Text(listener.method).Int(listener.withBool ? kBoolArgument : kNoArgument);
        fields.Reference(nullptr).Text("").Int(0).Float(0.0f).Text("").Bool(listener.boolArgument);
        fields.Int(kCallAtRunTime);
    }
    fields.Text("");
}

// What every control stores first: no keyboard navigation, a colour tint of its graphic.
ScriptFields SelectableFields(const Object* targetGraphic)
{
    ScriptFields fields;
    fields.Int(0).Reference(nullptr).Reference(nullptr).Reference(nullptr).Reference(nullptr);
    fields.Int(1);
    fields.Colour(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)).Colour(ColorRGBAf(0.96f, 0.96f, 0.96f, 1.0f));
    fields.Colour(ColorRGBAf(0.78f, 0.78f, 0.78f, 1.0f)).Colour(ColorRGBAf(0.78f, 0.78f, 0.78f, 0.5f));
    fields.Float(1.0f).Float(0.1f);
    fields.Reference(nullptr).Reference(nullptr).Reference(nullptr);
    fields.Text("Normal").Text("Highlighted").Text("Pressed").Text("Disabled");
    fields.Bool(true).Reference(targetGraphic);
    return fields;
}

Component* AddButton(SceneBuilder& scene, GameObject& element, const Object* targetGraphic,
                     std::initializer_list<Listener> onClick)
{
    ScriptFields fields = SelectableFields(targetGraphic);
    EventFields(fields, onClick);
    return scene.AddScript(element, "Button", fields, kUIAssembly, kUINamespace);
}

// A plain button on the canvas: a panel-coloured image with a label.
Component* AddLabelledButton(SceneBuilder& scene, const GameAssets& assets, GameObject& parent, const char* name,
                             const Vector2f& at, const char* key, const char* text, std::initializer_list<Listener> onClick,
                             const Vector2f& size = Vector2f(360.0f, 110.0f))
{
    GameObject& element = scene.UIObject(name, &parent, size.x, size.y, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(element)))
        rect->SetAnchoredPosition(at);
    Component* image = AddRawImage(scene, element, nullptr, ColorRGBAf(0.30f, 0.20f, 0.12f, 0.9f), true);
    GameObject& label = scene.UIObject("Label", &element, size.x, size.y, game_names::kBlockingTagID);
    AddLabel(scene, assets, label, key, text, 48);
    return AddButton(scene, element, image, onClick);
}

// The settings' controls: two columns of rows inside the menu, with room between them.
constexpr float kMenuWidth = 1000.0f;
constexpr float kMenuHeight = 860.0f;
constexpr float kControlWidth = 440.0f;
constexpr float kControlHeight = 80.0f;
constexpr float kColumnX = 240.0f;
constexpr float kRowY[3] = {150.0f, 40.0f, -70.0f};

// A toggle with its check mark and label; group may be null.
Component* AddToggle(SceneBuilder& scene, const GameAssets& assets, GameObject& parent, const char* name, const Vector2f& at,
                     const char* key, const char* text, const Object* group, std::initializer_list<Listener> onChange)
{
    GameObject& element = scene.UIObject(name, &parent, kControlWidth, kControlHeight, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(element)))
        rect->SetAnchoredPosition(at);
    Component* background = AddRawImage(scene, element, nullptr, ColorRGBAf(0.30f, 0.20f, 0.12f, 0.9f), true);
    GameObject& check = scene.UIObject("Check", &element, 60.0f, 60.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(check)))
        rect->SetAnchoredPosition(Vector2f(-kControlWidth * 0.5f + 50.0f, 0.0f));
    Component* mark = AddRawImage(scene, check, nullptr, ColorRGBAf(0.96f, 0.90f, 0.78f, 1.0f), false);
    GameObject& label = scene.UIObject("Label", &element, kControlWidth - 120.0f, kControlHeight, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(label)))
        rect->SetAnchoredPosition(Vector2f(40.0f, 0.0f));
    AddLabel(scene, assets, label, key, text, 44);
    ScriptFields fields = SelectableFields(background);
    fields.Int(1).Reference(mark).Reference(group); // the check mark fades
    EventFields(fields, onChange);
    fields.Bool(false);
    return scene.AddScript(element, "Toggle", fields, kUIAssembly, kUINamespace);
}

// The settings panel's controls inside the menu, each calling the panel; the panel's own
// fields are written by the caller.
struct SettingsControls
{
    Component* brushSlider = nullptr;
    Component* tools[3] = {};
    Component* smoke = nullptr;
    Component* picture = nullptr;
};

SettingsControls AddSettingsControls(SceneBuilder& scene, const GameAssets& assets, GameObject& menu, const Object* panel)
{
    SettingsControls controls;
    Component* backdrop = AddRawImage(scene, menu, nullptr, ColorRGBAf(0.10f, 0.07f, 0.04f, 0.85f), true);
    (void)backdrop;
    GameObject& title = scene.UIObject("Settings Title", &menu, 600.0f, 100.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(title)))
        rect->SetAnchoredPosition(Vector2f(0.0f, 360.0f));
    AddLabel(scene, assets, title, "settings.title", "Settings", 64);

    GameObject& slider = scene.UIObject("Brush Slider", &menu, 600.0f, 50.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(slider)))
        rect->SetAnchoredPosition(Vector2f(0.0f, 260.0f));
    Component* track = AddRawImage(scene, slider, nullptr, ColorRGBAf(0.30f, 0.20f, 0.12f, 0.9f), true);
    ScriptFields sliderFields = SelectableFields(track);
    sliderFields.Reference(nullptr).Reference(nullptr).Int(0);      // no fill or handle, left to right
    sliderFields.Float(0.0f).Float(1.0f).Bool(false).Float(0.5f);   // 0 to 1, not whole numbers
    EventFields(sliderFields, {{panel, "OnBrushSliderChanged"}});
    controls.brushSlider = scene.AddScript(slider, "Slider", sliderFields, kUIAssembly, kUINamespace);

    GameObject& tools = scene.UIObject("Tool Modes", &menu, kMenuWidth, kMenuHeight, game_names::kBlockingTagID);
    Component* group = scene.AddScript(tools, "ToggleGroup", ScriptFields().Bool(false), kUIAssembly, kUINamespace);
    const char* keys[3] = {"tool.line", "tool.finger", "tool.dots"};
    const char* texts[3] = {"Line", "Finger", "Dots"};
    const char* methods[3] = {"SelectToolMode0", "SelectToolMode1", "SelectToolMode2"};
    for (int32_t i = 0; i < 3; ++i)
        controls.tools[i] = AddToggle(scene, assets, tools, keys[i], Vector2f(-kColumnX, kRowY[i]),
                                      keys[i], texts[i], group, {{panel, methods[i]}});
    controls.smoke = AddToggle(scene, assets, menu, "Smoke Toggle", Vector2f(kColumnX, kRowY[0]), "settings.smoke", "Smoke", nullptr,
                               {{panel, "OnSmokeToggleChanged"}});
    controls.picture = AddToggle(scene, assets, menu, "Picture Toggle", Vector2f(kColumnX, kRowY[1]), "settings.picture", "Picture",
                                 nullptr, {{panel, "OnPictureToggleChanged"}});
    AddLabelledButton(scene, assets, menu, "Pick Picture", Vector2f(kColumnX, kRowY[2]), "settings.picture", "Picture",
                      {{panel, "PickPicture"}}, Vector2f(kControlWidth, kControlHeight));
    AddLabelledButton(scene, assets, menu, "Share", Vector2f(-kColumnX, -200.0f), "work.share", "Share", {{panel, "Share"}},
                      Vector2f(kControlWidth, 100.0f));
    AddLabelledButton(scene, assets, menu, "Close", Vector2f(kColumnX, -200.0f), "panel.close", "Close",
                      {{panel, "Close"}, {panel, "Hide"}}, Vector2f(kControlWidth, 100.0f));
    // How the fingers move the work piece: the info panel, for the length of its clip.
    AddLabelledButton(scene, assets, menu, "Info", Vector2f(kMenuWidth * 0.5f - 70.0f, 360.0f), "?", "?", {{panel, "ShowInfo"}},
                      Vector2f(90.0f, 90.0f));
    return controls;
}

// The surface list's carousel: a row of every surface's thumbnail (each item's picture is
// its first child, given the item's sprite when the list first opens) and the marker of
// its centre.
constexpr float kSurfaceListWidth = 420.0f;
Component* AddSurfacePicker(SceneBuilder& scene, const GameAssets& assets, GameObject& list)
{
    // The items stand where the picker places them (0.6 of the list's width apart), and the
    // row is centred on the default surface: the picker centres the row by that item's place
    // when it opens, before its first update has placed anything.
    const float spacing = kSurfaceListWidth * 0.6f;
    GameObject& row = scene.UIObject("Surface Row", &list, 0.0f, 300.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(row)))
        rect->SetAnchoredPosition(Vector2f(-spacing * static_cast<float>(game_names::kDefaultSurface), 0.0f));
    std::vector<const Object*> items;
    for (const Object* sprite : assets.thumbnailSprites)
    {
        GameObject& item = scene.UIObject("Surface Item", &row, 320.0f, 240.0f, game_names::kBlockingTagID);
        if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(item)))
            rect->SetAnchoredPosition(Vector2f(spacing * static_cast<float>(items.size()), 0.0f));
        Component* itemImage = AddImage(scene, item, sprite);
        scene.Add<UI::CanvasGroup>(item);
        AddButton(scene, item, itemImage, {}); // the picker hooks each item's click
        scene.AddScript(item, "SurfaceListItem");
        GameObject& picture = scene.UIObject("Surface Picture", &item, 300.0f, 220.0f, game_names::kBlockingTagID);
        AddImage(scene, picture, nullptr);
        items.push_back(&item);
    }
    GameObject& centre = scene.UIObject("Surface Centre", &list, 0.0f, 0.0f);
    ScriptFields fields;
    fields.Reference(&TransformOf(row)).References(items).Reference(&TransformOf(centre));
    fields.Float(8.0f).Float(8.0f).Float(70.0f); // rotation and scale speeds, side angle
    return scene.AddScript(list, "SurfacePicker", fields);
}

// The info panel over everything: how the fingers move the work piece, shown by the
// settings' info button for the length of its clip. The cover behind it takes every touch
// while a clip plays; both start hidden.
Component* AddInfoPanel(SceneBuilder& scene, const GameAssets& assets, GameObject& canvas)
{
    GameObject& cover = scene.UIObject("Info Cover", &canvas, kReferenceWidth * 2.0f, kReferenceHeight * 2.0f,
                                       game_names::kBlockingTagID);
    AddRawImage(scene, cover, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.35f), true);
    cover.SetSelfActiveInternal(false);
    GameObject& panel = scene.UIObject("Info Panel", &canvas, 1000.0f, 320.0f, game_names::kBlockingTagID);
    AddRawImage(scene, panel, nullptr, ColorRGBAf(0.10f, 0.07f, 0.04f, 0.92f), true);
    GameObject& zoom = scene.UIObject("Zoom Info", &panel, 940.0f, 110.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(zoom)))
        rect->SetAnchoredPosition(Vector2f(0.0f, 60.0f));
    AddLabel(scene, assets, zoom, "hint.zoom", "Spread two fingers to zoom", 52);
    GameObject& pan = scene.UIObject("Pan Info", &panel, 940.0f, 110.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(pan)))
        rect->SetAnchoredPosition(Vector2f(0.0f, -60.0f));
    AddLabel(scene, assets, pan, "hint.pan", "Drag two fingers to move", 52);
    auto* animation = scene.Add<Animation>(panel);
    if (animation != nullptr)
    {
        // Nothing plays until the panel's script asks; UI elements have no renderer to
        // be culled by.
        animation->SetPlayAutomatically(false);
        animation->SetCullingType(0);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(assets.infoShowAndClose));
        clips.push_back(PPtr<AnimationClip>(assets.infoShow));
        animation->SetClips(clips);
    }
    TransformOf(panel).SetLocalScale(Vector3f(0.2f, 0.2f, 1.0f));
    panel.SetSelfActiveInternal(false);
    ScriptFields fields;
    fields.Reference(animation).Reference(&cover);
    return scene.AddScript(panel, "InfoPanel", fields);
}
} // namespace

void BuildWorkshopScene(SceneBuilder& scene, const GameAssets& assets, bool phone)
{
    const WorkshopCameras cameras = AddCameras(scene);
    Camera* mainCamera = cameras.main;
    AddEventSystem(scene);
    (void)phone; // the phone layout differs only in its panels, which come with their scripts

    // The canvas: drawn by the main camera behind the tools; its raycaster finds the UI
    // elements under a touch.
    GameObject& canvasObject = scene.UIObject("Canvas", nullptr, kReferenceWidth, kReferenceHeight);
    if (UI::Canvas* canvas = scene.Add<UI::Canvas>(canvasObject))
    {
        canvas->SetStoredRenderMode(1);
        canvas->SetCamera(mainCamera);
        canvas->SetPlaneDistance(kCanvasDistance);
    }
    ScriptFields raycaster;
    raycaster.Bool(true).Int(0).Int(-1); // ignore reversed graphics, nothing blocks, every layer
    scene.AddScript(canvasObject, "GraphicRaycaster", raycaster, kUIAssembly, kUINamespace);
    // One canvas unit is one reference pixel on every screen: the canvas is scaled to the
    // screen's width, so the whole work piece shows and lines up with the world.
    ScriptFields scaler;
    scaler.Int(1).Float(100.0f).Float(1.0f);                    // with the screen size, 100 pixels per unit
    scaler.Float(kReferenceWidth).Float(kReferenceHeight);       // the design resolution
    scaler.Int(0).Float(0.0f);                                   // matched to the width
    scaler.Int(3).Float(96.0f).Float(96.0f).Float(1.0f);         // physical sizes (unused)
    scene.AddScript(canvasObject, "CanvasScaler", scaler, kUIAssembly, kUINamespace);

    // The work piece: the wood the player burns into and the picture over it. The view
    // shrinks the transition's object while the surface list opens.
    GameObject& transition = scene.UIObject("Work Piece Frame", &canvasObject, kReferenceWidth, kReferenceHeight);
    GameObject& workPiece = scene.UIObject("Work Piece", &transition, kReferenceWidth, kReferenceHeight);
    GameObject& wood = scene.UIObject("Wood", &workPiece, kReferenceWidth, kReferenceHeight);
    const Object* defaultSurface = assets.surfaces[static_cast<size_t>(game_names::kDefaultSurface)];
    Component* surfaceImage = AddRawImage(scene, wood, defaultSurface, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), false);
    GameObject& picture = scene.UIObject("Picture", &workPiece, kReferenceWidth, kReferenceHeight);
    Component* pictureGraphic = AddRawImage(scene, picture, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), false);
    picture.SetSelfActiveInternal(false);

    // The marks as the capture camera draws them, over the whole view the camera shares
    // with the main camera: the raw image shows its material's texture, which the capture
    // script sets.
    GameObject& burns = scene.UIObject("Marks", &canvasObject, 0.0f, 0.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(burns)))
    {
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    }
    AddRawImage(scene, burns, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), false, assets.snapshotMaterial);

    // Labels in reference pixels: a third of that on the smallest screens the game runs on.
    constexpr int32_t kTitleSize = 96;
    constexpr int32_t kHintSize = 56;
    GameObject& title = scene.UIObject("Title", &canvasObject, 1200.0f, 160.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(title)))
        rect->SetAnchoredPosition(Vector2f(0.0f, 420.0f));
    AddLabel(scene, assets, title, "title", "Wood Burning", kTitleSize);
    GameObject& hint = scene.UIObject("Hint", &canvasObject, 1200.0f, 120.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(hint)))
        rect->SetAnchoredPosition(Vector2f(0.0f, -420.0f));
    AddLabel(scene, assets, hint, "hint.burn", "Touch the wood to burn", kHintSize);
    // The first-run guide shows it (and the hints after it) on the first run only.
    hint.SetSelfActiveInternal(false);
    // The controls the settings panel hides while it is open.
    GameObject& mainControls = scene.UIObject("Main Controls", &canvasObject, kReferenceWidth, kReferenceHeight);
    // The current surface: its thumbnail and a snapshot of the work; touches on it never burn.
    GameObject& surfaceButton = scene.UIObject("Surface Button", &mainControls, 160.0f, 120.0f, game_names::kBlockingTagID);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(surfaceButton)))
        rect->SetAnchoredPosition(Vector2f(kReferenceWidth * 0.5f - 100.0f, -kReferenceHeight * 0.5f + 80.0f));
    const Object* defaultThumbnail = assets.thumbnailSprites[static_cast<size_t>(game_names::kDefaultSurface)];
    Component* surfaceButtonImage = AddImage(scene, surfaceButton, defaultThumbnail);
    GameObject& thumbnail = scene.UIObject("Thumbnail", &surfaceButton, 140.0f, 100.0f, game_names::kBlockingTagID);
    Component* thumbnailImage = AddImage(scene, thumbnail, defaultThumbnail);
    GameObject& snapshot = scene.UIObject("Snapshot", &surfaceButton, 140.0f, 100.0f, game_names::kBlockingTagID);
    Component* snapshotImage = AddRawImage(scene, snapshot, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), true);
    // The fade darkens everything behind the surface list while it is open.
    GameObject& fade = scene.UIObject("Fade", &canvasObject, kReferenceWidth * 2.0f, kReferenceHeight * 2.0f);
    Component* fadeOverlay = AddRawImage(scene, fade, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), false);
    // The picker spaces its items by 0.6 of its own width: 420 units keep the centred
    // surface and three on each side in view.
    GameObject& surfaceList = scene.UIObject("Surface List", &canvasObject, kSurfaceListWidth, 300.0f, game_names::kBlockingTagID);
    surfaceList.SetSelfActiveInternal(false);
    Component* surfacePicker = AddSurfacePicker(scene, assets, surfaceList);
    GameObject& menu = scene.UIObject("Menu", &canvasObject, kMenuWidth, kMenuHeight, game_names::kBlockingTagID);
    menu.SetSelfActiveInternal(false);
    // Takes every touch while a picture is picked or the screen read.
    GameObject& busy = scene.UIObject("Busy", &canvasObject, kReferenceWidth * 2.0f, kReferenceHeight * 2.0f,
                                      game_names::kBlockingTagID);
    AddRawImage(scene, busy, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), true);
    busy.SetSelfActiveInternal(false);

    Component* infoPanel = AddInfoPanel(scene, assets, canvasObject);

    // The settings panel is the menu; the surface button stays out of the shared screenshot.
    // The panel's controls call the panel and the panel names its controls: its fields
    // are stored once the controls exist.
    Component* settingsPanel = scene.AddScript(menu, "SettingsPanel");
    const SettingsControls controls = AddSettingsControls(scene, assets, menu, settingsPanel);
    ScriptFields panelFields;
    panelFields.Reference(controls.brushSlider).Reference(controls.tools[0]).Reference(controls.tools[1]).Reference(controls.tools[2]);
    panelFields.Reference(controls.smoke).Reference(controls.picture).Reference(infoPanel);
    panelFields.Reference(&busy).Reference(&mainControls);
    panelFields.References({surfaceButtonImage, thumbnailImage, snapshotImage});
    scene.SetScriptFields(settingsPanel, panelFields);
    // The settings open from the main controls.
    AddLabelledButton(scene, assets, mainControls, "Settings Button",
                      Vector2f(kReferenceWidth * 0.5f - 220.0f, kReferenceHeight * 0.5f - 80.0f), "settings.title", "Settings",
                      {{&menu, "SetActive", true, true}, {settingsPanel, "Open"}});
    // The guide's later hints: where the settings open, inside the panel, then the zoom.
    GameObject& settingsHint = scene.UIObject("Settings Hint", &canvasObject, 600.0f, 120.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(settingsHint)))
        rect->SetAnchoredPosition(Vector2f(kReferenceWidth * 0.5f - 220.0f, kReferenceHeight * 0.5f - 200.0f));
    AddLabel(scene, assets, settingsHint, "settings.title", "Settings", kHintSize);
    settingsHint.SetSelfActiveInternal(false);
    GameObject& closeHint = scene.UIObject("Close Hint", &menu, kControlWidth, 100.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(closeHint)))
        rect->SetAnchoredPosition(Vector2f(kColumnX, -320.0f));
    AddLabel(scene, assets, closeHint, "panel.close", "Close", kHintSize);
    closeHint.SetSelfActiveInternal(false);
    GameObject& zoomHint = scene.UIObject("Zoom Hint", &canvasObject, 1200.0f, 120.0f);
    if (auto* rect = dynamic_cast<UI::RectTransform*>(&TransformOf(zoomHint)))
        rect->SetAnchoredPosition(Vector2f(0.0f, -420.0f));
    AddLabel(scene, assets, zoomHint, "hint.zoom", "Spread two fingers to zoom", kHintSize);
    zoomHint.SetSelfActiveInternal(false);

    // The tools: one smoke for both, the dot tool and the line tool with their visuals.
    GameObject& smokeObject = scene.Object("Smoke");
    ScriptFields smokeFields;
    smokeFields.Reference(assets.smokePrefab);
    Component* smoke = scene.AddScript(smokeObject, "SmokeEmitter", smokeFields);

    GameObject& dotVisual = AddToolVisual(scene, assets, "Dot Tool Visual", "Dot Tool Tip");
    GameObject& dotToolObject = scene.Object("Dot Tool");
    ScriptFields dotFields;
    dotFields.Reference(smoke).Reference(&dotVisual).Reference(&TransformOf(dotVisual).GetChild(0).GetGameObject());
    dotFields.Float(1.0f).Float(0.1f).Float(700.0f); // jump distance, dwell time, depth
    Component* dotTool = scene.AddScript(dotToolObject, "BurnTool", dotFields);

    GameObject& lineVisual = AddToolVisual(scene, assets, "Line Tool Visual", "Line Tool Tip");
    GameObject& lineShadow = scene.Object("Line Tool Shadow", &lineVisual);
    GameObject& lineToolObject = scene.Object("Line Tool");
    ScriptFields lineFields;
    lineFields.Reference(smoke).Reference(&lineVisual).Reference(&TransformOf(lineVisual).GetChild(0).GetGameObject());
    lineFields.Reference(&lineShadow).Float(10.0f).Float(700.0f); // start distance, depth
    Component* lineTool = scene.AddScript(lineToolObject, "LineBurnTool", lineFields);

    GameObject& guideObject = scene.Object("First Run Guide");
    ScriptFields guideFields;
    guideFields.Reference(lineTool).Reference(settingsPanel);
    guideFields.References({}); // nothing beyond the hints is shown only on the first run
    guideFields.References({&hint, &settingsHint, &closeHint, &zoomHint});
    scene.AddScript(guideObject, "FirstRunGuide", guideFields);

    // Touches on the work piece reach the tools through the input controller.
    GameObject& input = scene.Object("Work Piece Input");
    ScriptFields inputFields;
    inputFields.Reference(lineTool).Reference(dotTool).Reference(&menu).Float(1.0f).Float(20.0f).Reference(&workPiece);
    scene.AddScript(input, "WorkPieceInputController", inputFields);

    GameObject& viewObject = scene.Object("Work Piece View");
    std::vector<const Object*> surfaces(assets.surfaceSprites.begin(), assets.surfaceSprites.end());
    std::vector<const Object*> thumbnails(assets.thumbnailSprites.begin(), assets.thumbnailSprites.end());
    ScriptFields viewFields;
    viewFields.References(surfaces).References(thumbnails).Reference(surfaceImage).Reference(&hint);
    viewFields.Reference(&surfaceButton).Reference(&surfaceList).Reference(surfacePicker);
    viewFields.Reference(&workPiece).Reference(&transition).Reference(assets.surfaceMaterial).Reference(assets.pictureMaterial);
    viewFields.Reference(pictureGraphic).Reference(fadeOverlay);
    Component* view = scene.AddScript(viewObject, "WorkPieceView", viewFields);
    // The surface button opens the surface list.
    AddButton(scene, surfaceButton, surfaceButtonImage, {{view, "OpenSurfaceList"}});

    // Every burn mark: the dot prefab, the stroke material, the level colours and the
    // weights where each level begins.
    GameObject& marks = scene.Object("Burn Mark Manager");
    ScriptFields fields;
    fields.Reference(assets.dotPrefab)
        .Reference(assets.strokeMaterial)
        .Colours(BurnLevelColours())
        .Floats(BurnWeightThresholds());
    scene.AddScript(marks, "BurnMarkManager", fields);

    // The capture camera's texture, 768 pixels wide: made and drawn at start, then kept
    // current by the camera; the marks image and the surface button's snapshot show it.
    GameObject& capture = scene.Object("Work Piece Capture");
    ScriptFields captureFields;
    captureFields.Reference(cameras.capture).Reference(assets.snapshotMaterial).Int(768);
    scene.AddScript(capture, "WorkPieceCapture", captureFields);
}
