#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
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
// The work piece in world units: the work canvas is scaled to the screen's height, so one
// canvas unit is one world unit on every screen and in both orientations. The tools'
// distances (jumps, stroke starts, snapping, brush sizes) and the marks' places then read
// the same however the device is held. The board is as wide as the widest screen the game
// runs on (16:9 held sideways) and as high as every screen: no screen shows past its edges.
constexpr float kBoardWidth = 2048.0f;
constexpr float kBoardHeight = 1152.0f;
constexpr float kViewHalfHeight = kBoardHeight * 0.5f;
// The work canvas lies behind the tools (drawn at depth 700) and in front of the far plane.
constexpr float kCanvasDistance = 900.0f;
// The tools' tips sit above the finger, so the burn stays in sight.
constexpr float kTipHeight = 60.0f;
// The controls' canvas is laid out in a square that every screen shows whole: 44 points
// (a finger) on the smallest phone side of 320 points is 158 units; 375 points give 135.
constexpr float kControlsReference = 1152.0f;
constexpr float kControlHeight = 160.0f;
constexpr float kMargin = 30.0f;
const ColorRGBAf kWorkshopBackground(0.16f, 0.11f, 0.07f, 1.0f);
const ColorRGBAf kPanelColour(0.30f, 0.20f, 0.12f, 0.95f);
const ColorRGBAf kLightColour(0.96f, 0.90f, 0.78f, 1.0f);
const ColorRGBAf kWellColour(0.12f, 0.08f, 0.05f, 1.0f);
const ColorRGBAf kHighlightColour(1.0f, 0.78f, 0.30f, 1.0f);
constexpr const char* kUIAssembly = "TalvoEngine.UI.dll";
constexpr const char* kUINamespace = "TalvoEngine.UI";

UI::RectTransform* WorkshopRect(GameObject& element)
{
    return dynamic_cast<UI::RectTransform*>(&TransformOf(element));
}

// Anchored at one point of the parent (0..1 on each side), the element's own pivot there.
void WorkshopPlace(GameObject& element, const Vector2f& anchor, const Vector2f& pivot, const Vector2f& at)
{
    if (UI::RectTransform* rect = WorkshopRect(element))
    {
        rect->SetAnchorMin(anchor);
        rect->SetAnchorMax(anchor);
        rect->SetPivot(pivot);
        rect->SetAnchoredPosition(at);
    }
}

void WorkshopAt(GameObject& element, const Vector2f& at)
{
    if (UI::RectTransform* rect = WorkshopRect(element))
        rect->SetAnchoredPosition(at);
}

// Stretched over the parent between two anchors (the whole parent by default).
void WorkshopStretch(GameObject& element, const Vector2f& from = Vector2f(0.0f, 0.0f), const Vector2f& to = Vector2f(1.0f, 1.0f))
{
    if (UI::RectTransform* rect = WorkshopRect(element))
    {
        rect->SetAnchorMin(from);
        rect->SetAnchorMax(to);
        rect->SetSizeDelta(Vector2f(0.0f, 0.0f));
        rect->SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    }
}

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
        // The marks are drawn by the capture camera into the work piece's capture texture.
        camera->SetCullingMask(~(1u << game_names::kMarkLayer));
        cameras.main = camera;
    }

    // Draws the marks, over the whole board as it lies at zoom 1, into the capture texture
    // that the board shows: zoom and pan move the texture with the board, so every mark stays
    // on its grain. It draws only when the capture script asks (at start and when the marks
    // change), never on its own: the component is off. Its stored target only gives the
    // capture script the board's shape (the script makes the real texture of that aspect).
    GameObject& captureObject = scene.Object("Capture Camera");
    TransformOf(captureObject).SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    if (Camera* camera = scene.Add<Camera>(captureObject))
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kBoardHeight * 0.5f);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        camera->SetCullingMask(1u << game_names::kMarkLayer);
        camera->SetFar(1000.0f);
        camera->SetDepth(-1.0f);
        camera->GetEnabledField() = 0;
        if (auto* shape = scene.Build().Make<RenderTexture>())
        {
            shape->SetName("Board Shape");
            shape->SetWidth(static_cast<int32_t>(kBoardWidth / 64.0f));
            shape->SetHeight(static_cast<int32_t>(kBoardHeight / 64.0f));
            scene.AddAsset(*shape);
            camera->SetTargetTexture(shape);
        }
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

Component* AddImage(SceneBuilder& scene, GameObject& element, const Object* sprite, const Object* material = nullptr)
{
    scene.Add<UI::CanvasRenderer>(element);
    ScriptFields fields = GraphicFields(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), true, material);
    // Stretched, no aspect kept, slices filled; a full radial fill that would start at the
    // bottom, clockwise.
    fields.Reference(sprite).Int(0).Bool(false).Bool(true).Int(4).Float(1.0f).Bool(true).Int(0);
    return scene.AddScript(element, "Image", fields, kUIAssembly, kUINamespace);
}

// A UI text in the built-in font whose text the label script looks up by key at start;
// the stored text is the default table's, shown until then. A one-line label (its element
// one line high) shrinks a translation too long for it instead of breaking its word.
void AddLabel(SceneBuilder& scene, const GameAssets& assets, GameObject& element, const char* key, const char* text,
              int32_t fontSize, bool oneLine = false)
{
    scene.Add<UI::CanvasRenderer>(element);
    ScriptFields fields = GraphicFields(kLightColour, false);
    constexpr int32_t kMiddleCentre = 4;
    fields.Reference(assets.font).Int(fontSize).Int(0); // normal style
    if (oneLine)
        fields.Bool(true).Int(fontSize * 3 / 5).Int(fontSize); // fitted, down to three fifths
    else
        fields.Bool(false).Int(10).Int(40); // no best fit
    fields.Int(kMiddleCentre).Bool(false).Bool(false); // not to glyph bounds, no rich text
    // Wrapped and single spaced; a one-line label truncates below, so that a second line
    // does not fit and the size shrinks until one does; others overflow below.
    fields.Int(0).Int(oneLine ? 0 : 1).Float(1.0f);
    fields.Text(text);
    scene.AddScript(element, "Text", fields, kUIAssembly, kUINamespace);
    ScriptFields label;
    label.Text(key);
    scene.AddScript(element, "LocalizedLabel", label);
}

// A root canvas with its raycaster and a scaler to the screen's size against a design
// resolution: matchMode 0 blends width (0) and height (1) by weight, 1 keeps the whole
// design in view.
UI::Canvas* AddCanvas(SceneBuilder& scene, GameObject& canvasObject, const Vector2f& design, int32_t matchMode, float weight)
{
    UI::Canvas* canvas = scene.Add<UI::Canvas>(canvasObject);
    ScriptFields raycaster;
    raycaster.Bool(true).Int(0).Int(-1); // ignore reversed graphics, nothing blocks, every layer
    scene.AddScript(canvasObject, "GraphicRaycaster", raycaster, kUIAssembly, kUINamespace);
    ScriptFields scaler;
    scaler.Int(1).Float(100.0f).Float(1.0f);              // with the screen size, 100 pixels per unit
    scaler.Float(design.x).Float(design.y);               // the design resolution
    scaler.Int(matchMode).Float(weight);                  // how the screen's sides are matched
    scaler.Int(3).Float(96.0f).Float(96.0f).Float(1.0f);  // physical sizes (unused)
    scene.AddScript(canvasObject, "CanvasScaler", scaler, kUIAssembly, kUINamespace);
    return canvas;
}

// A tool's visual with its tip as a child above it, drawn in front of the work piece: a
// pale glow, so that it reads as the tool over the wood and never as a burn.
GameObject& AddToolVisual(SceneBuilder& scene, const GameAssets& assets, const char* name, const char* tipName,
                          float startScale)
{
    GameObject& visual = scene.Object(name);
    TransformOf(visual).SetLocalPosition(Vector3f(0.0f, 0.0f, 700.0f));
    // The size the tool takes for the default brush once it starts, so that a stroke begun
    // before then has its tip where it will stay.
    TransformOf(visual).SetLocalScale(Vector3f(startScale, startScale, 1.0f));
    if (SpriteRenderer* renderer = scene.Add<SpriteRenderer>(visual))
    {
        renderer->SetSprite(assets.toolSprite->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Talvo::Material>(assets.spriteMaterial));
        renderer->SetColor(ColorRGBAf(1.0f, 0.93f, 0.75f, 0.45f));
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

// A plain button: a panel-coloured image with a label, centred on its parent at a point
// (callers place it otherwise afterwards).
GameObject& AddLabelledButton(SceneBuilder& scene, const GameAssets& assets, GameObject& parent, const char* name,
                              const Vector2f& at, const Vector2f& size, const char* key, const char* text,
                              std::initializer_list<Listener> onClick, int32_t fontSize = 52)
{
    GameObject& element = scene.UIObject(name, &parent, size.x, size.y, game_names::kBlockingTagID);
    WorkshopAt(element, at);
    Component* image = AddRawImage(scene, element, nullptr, kPanelColour, true);
    GameObject& label = scene.UIObject("Label", &element, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(label);
    AddLabel(scene, assets, label, key, text, fontSize);
    AddButton(scene, element, image, onClick);
    return element;
}

// A first-run hint that points at a control: a bright frame around it, drawn behind it (a
// sibling made before the control, of the control's place and a little larger).
GameObject& AddHintFrame(SceneBuilder& scene, GameObject& parent, const char* name, const Vector2f& anchor,
                         const Vector2f& pivot, const Vector2f& at, const Vector2f& size)
{
    constexpr float kFrame = 14.0f;
    GameObject& frame = scene.UIObject(name, &parent, size.x + 2.0f * kFrame, size.y + 2.0f * kFrame);
    const Vector2f shift((pivot.x - 0.5f) * 2.0f * kFrame, (pivot.y - 0.5f) * 2.0f * kFrame);
    WorkshopPlace(frame, anchor, pivot, Vector2f(at.x + shift.x, at.y + shift.y));
    AddRawImage(scene, frame, nullptr, kHighlightColour, false);
    frame.SetSelfActiveInternal(false);
    return frame;
}

// The settings panel's controls: two columns of rows inside the menu, each row a finger
// high, the whole panel inside the square every screen shows.
constexpr float kMenuWidth = 1100.0f;
constexpr float kMenuHeight = 1100.0f;
constexpr float kColumnWidth = 500.0f;
constexpr float kColumnX = 265.0f;
constexpr float kRowY[5] = {290.0f, 110.0f, -70.0f, -250.0f, -440.0f};

// A toggle: a light box with a dark well whose check mark shows when it is on, and its
// label; group may be null.
Component* AddToggle(SceneBuilder& scene, const GameAssets& assets, GameObject& parent, const char* name, const Vector2f& at,
                     float width, const char* key, const char* text, const Object* group,
                     std::initializer_list<Listener> onChange)
{
    GameObject& element = scene.UIObject(name, &parent, width, kControlHeight, game_names::kBlockingTagID);
    WorkshopAt(element, at);
    Component* background = AddRawImage(scene, element, nullptr, kPanelColour, true);
    constexpr float kBox = 84.0f;
    GameObject& box = scene.UIObject("Box", &element, kBox, kBox, game_names::kBlockingTagID);
    WorkshopPlace(box, Vector2f(0.0f, 0.5f), Vector2f(0.0f, 0.5f), Vector2f(28.0f, 0.0f));
    AddRawImage(scene, box, nullptr, kLightColour, false);
    GameObject& well = scene.UIObject("Well", &box, kBox - 12.0f, kBox - 12.0f, game_names::kBlockingTagID);
    AddRawImage(scene, well, nullptr, kWellColour, false);
    GameObject& check = scene.UIObject("Check", &box, kBox - 36.0f, kBox - 36.0f, game_names::kBlockingTagID);
    Component* mark = AddRawImage(scene, check, nullptr, kHighlightColour, false);
    constexpr int32_t kToggleFont = 48;
    GameObject& label = scene.UIObject("Label", &element, width - kBox - 56.0f, kToggleFont * 1.5f, game_names::kBlockingTagID);
    WorkshopPlace(label, Vector2f(1.0f, 0.5f), Vector2f(1.0f, 0.5f), Vector2f(-14.0f, 0.0f));
    AddLabel(scene, assets, label, key, text, kToggleFont, true);
    ScriptFields fields = SelectableFields(background);
    fields.Int(1).Reference(mark).Reference(group); // the check mark fades
    EventFields(fields, onChange);
    fields.Bool(false);
    return scene.AddScript(element, "Toggle", fields, kUIAssembly, kUINamespace);
}

// The brush slider: a track, the fill up to the value and a handle a finger can hold.
Component* AddBrushSlider(SceneBuilder& scene, GameObject& parent, const Vector2f& at, float width, const Object* panel)
{
    constexpr float kHandle = 70.0f;
    GameObject& slider = scene.UIObject("Brush Slider", &parent, width, kControlHeight, game_names::kBlockingTagID);
    WorkshopAt(slider, at);
    // Takes the touches anywhere on the control, not only on the thin track.
    AddRawImage(scene, slider, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), true);
    GameObject& track = scene.UIObject("Track", &slider, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(track, Vector2f(0.0f, 0.4f), Vector2f(1.0f, 0.6f));
    AddRawImage(scene, track, nullptr, kWellColour, false);
    GameObject& fillArea = scene.UIObject("Fill Area", &slider, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(fillArea, Vector2f(0.0f, 0.4f), Vector2f(1.0f, 0.6f));
    if (UI::RectTransform* rect = WorkshopRect(fillArea))
        rect->SetSizeDelta(Vector2f(-kHandle, 0.0f));
    GameObject& fill = scene.UIObject("Fill", &fillArea, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(fill, Vector2f(0.0f, 0.0f), Vector2f(0.5f, 1.0f));
    AddRawImage(scene, fill, nullptr, ColorRGBAf(0.85f, 0.55f, 0.22f, 1.0f), false);
    GameObject& handleArea = scene.UIObject("Handle Slide Area", &slider, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(handleArea);
    if (UI::RectTransform* rect = WorkshopRect(handleArea))
        rect->SetSizeDelta(Vector2f(-kHandle, 0.0f));
    GameObject& handle = scene.UIObject("Handle", &handleArea, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(handle, Vector2f(0.5f, 0.1f), Vector2f(0.5f, 0.9f));
    if (UI::RectTransform* rect = WorkshopRect(handle))
        rect->SetSizeDelta(Vector2f(kHandle, 0.0f));
    Component* knob = AddRawImage(scene, handle, nullptr, kLightColour, false);
    ScriptFields fields = SelectableFields(knob);
    fields.Reference(&TransformOf(fill)).Reference(&TransformOf(handle)).Int(0); // left to right
    fields.Float(0.0f).Float(1.0f).Bool(false).Float(0.5f);                      // 0 to 1, not whole numbers
    EventFields(fields, {{panel, "OnBrushSliderChanged"}});
    return scene.AddScript(slider, "Slider", fields, kUIAssembly, kUINamespace);
}

// The settings panel's controls inside the menu, each calling the panel; the panel's own
// fields are written by the caller.
struct SettingsControls
{
    Component* brushSlider = nullptr;
    Component* tools[3] = {};
    Component* smoke = nullptr;
    Component* picture = nullptr;
    GameObject* closeHint = nullptr;
};

SettingsControls AddSettingsControls(SceneBuilder& scene, const GameAssets& assets, GameObject& menu, const Object* panel)
{
    SettingsControls controls;
    AddRawImage(scene, menu, nullptr, ColorRGBAf(0.10f, 0.07f, 0.04f, 0.97f), true);
    GameObject& title = scene.UIObject("Settings Title", &menu, 760.0f, 120.0f, game_names::kBlockingTagID);
    WorkshopAt(title, Vector2f(-100.0f, 470.0f));
    AddLabel(scene, assets, title, "settings.title", "Settings", 68);
    // How the fingers move the work piece: the info panel, for the length of its clip.
    AddLabelledButton(scene, assets, menu, "Info", Vector2f(kMenuWidth * 0.5f - 40.0f - kControlHeight * 0.5f, 470.0f),
                      Vector2f(kControlHeight, kControlHeight), "?", "?", {{panel, "ShowInfo"}}, 64);

    GameObject& brush = scene.UIObject("Brush Label", &menu, kColumnWidth, kControlHeight, game_names::kBlockingTagID);
    WorkshopAt(brush, Vector2f(-kColumnX, kRowY[0]));
    AddLabel(scene, assets, brush, "settings.brush", "Brush size", 48);
    controls.brushSlider = AddBrushSlider(scene, menu, Vector2f(kColumnX, kRowY[0]), kColumnWidth, panel);

    GameObject& tools = scene.UIObject("Tool Modes", &menu, kMenuWidth, kMenuHeight, game_names::kBlockingTagID);
    Component* group = scene.AddScript(tools, "ToggleGroup", ScriptFields().Bool(false), kUIAssembly, kUINamespace);
    const char* keys[3] = {"tool.line", "tool.finger", "tool.dots"};
    const char* texts[3] = {"Line", "Finger", "Dots"};
    const char* methods[3] = {"SelectToolMode0", "SelectToolMode1", "SelectToolMode2"};
    for (int32_t i = 0; i < 3; ++i)
        controls.tools[i] = AddToggle(scene, assets, tools, keys[i], Vector2f(-kColumnX, kRowY[i + 1]), kColumnWidth, keys[i],
                                      texts[i], group, {{panel, methods[i]}});
    controls.smoke = AddToggle(scene, assets, menu, "Smoke Toggle", Vector2f(kColumnX, kRowY[1]), kColumnWidth, "settings.smoke",
                               "Smoke", nullptr, {{panel, "OnSmokeToggleChanged"}});
    // The picture's toggle shows or hides it; the button beside it picks another ("+").
    const float pictureWidth = kColumnWidth - kControlHeight - 20.0f;
    controls.picture = AddToggle(scene, assets, menu, "Picture Toggle",
                                 Vector2f(kColumnX - (kColumnWidth - pictureWidth) * 0.5f, kRowY[2]), pictureWidth,
                                 "settings.picture", "Picture", nullptr, {{panel, "OnPictureToggleChanged"}});
    AddLabelledButton(scene, assets, menu, "Pick Picture", Vector2f(kColumnX + (kColumnWidth - kControlHeight) * 0.5f, kRowY[2]),
                      Vector2f(kControlHeight, kControlHeight), "+", "+", {{panel, "PickPicture"}}, 80);
    AddLabelledButton(scene, assets, menu, "Share", Vector2f(kColumnX, kRowY[3]), Vector2f(kColumnWidth, kControlHeight),
                      "work.share", "Share", {{panel, "Share"}});
    // The first-run guide's frame around Close, behind it.
    const Vector2f closeAt(0.0f, kRowY[4]);
    const Vector2f closeSize(kColumnWidth, kControlHeight);
    controls.closeHint = &AddHintFrame(scene, menu, "Close Hint", Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), closeAt, closeSize);
    AddLabelledButton(scene, assets, menu, "Close", closeAt, closeSize, "panel.close", "Close", {{panel, "Close"}, {panel, "Hide"}});
    return controls;
}

// The surface list's carousel inside a scroll view: a row of every surface's thumbnail
// (each item's picture is its first child, given the item's sprite when the list first
// opens) that a finger drags sideways, and the marker of its centre.
constexpr float kSurfaceListWidth = 700.0f;
constexpr float kSurfaceListHeight = 420.0f;
Component* AddSurfacePicker(SceneBuilder& scene, const GameAssets& assets, GameObject& list)
{
    // The list itself takes the drags between the items.
    AddRawImage(scene, list, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), true);
    GameObject& heading = scene.UIObject("Surface Heading", &list, kSurfaceListWidth + 300.0f, 120.0f);
    WorkshopAt(heading, Vector2f(0.0f, kSurfaceListHeight * 0.5f + 80.0f));
    AddLabel(scene, assets, heading, "surface.choose", "Choose the wood", 60);
    // The picker places item j at j times 0.6 of its own width from the row's origin and
    // moves the row so that the centred item lies on the marker. The row reaches half the
    // list beyond the first and the last item, so that the scroll view's elastic edges let
    // the row be dragged until either end is centred, and no further.
    const float spacing = kSurfaceListWidth * 0.6f;
    const float span = spacing * static_cast<float>(game_names::kSurfaceCount - 1);
    const float rowWidth = span + kSurfaceListWidth;
    const float origin = (kSurfaceListWidth * 0.5f) / rowWidth;
    GameObject& row = scene.UIObject("Surface Row", &list, rowWidth, kSurfaceListHeight, game_names::kBlockingTagID);
    if (UI::RectTransform* rect = WorkshopRect(row))
    {
        rect->SetPivot(Vector2f(origin, 0.5f));
        rect->SetAnchoredPosition(Vector2f(-spacing * static_cast<float>(game_names::kDefaultSurface), 0.0f));
    }
    std::vector<const Object*> items;
    for (const Object* sprite : assets.thumbnailSprites)
    {
        GameObject& item = scene.UIObject("Surface Item", &row, 360.0f, 270.0f, game_names::kBlockingTagID);
        WorkshopPlace(item, Vector2f(origin, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(spacing * static_cast<float>(items.size()), 0.0f));
        Component* itemImage = AddImage(scene, item, sprite);
        scene.Add<UI::CanvasGroup>(item);
        AddButton(scene, item, itemImage, {}); // the picker hooks each item's click
        scene.AddScript(item, "SurfaceListItem");
        GameObject& picture = scene.UIObject("Surface Picture", &item, 336.0f, 246.0f, game_names::kBlockingTagID);
        AddImage(scene, picture, nullptr);
        items.push_back(&item);
    }
    GameObject& centre = scene.UIObject("Surface Centre", &list, 0.0f, 0.0f);
    ScriptFields scroll;
    scroll.Reference(&TransformOf(row)).Bool(true).Bool(false); // the row, sideways only
    scroll.Int(1).Float(0.1f);                                   // elastic edges
    scroll.Bool(false).Float(0.135f).Float(1.0f);                // no inertia: the picker glides the row
    scroll.Reference(&TransformOf(list)).Reference(nullptr).Reference(nullptr);
    scroll.Int(0).Int(0).Float(0.0f).Float(0.0f);
    EventFields(scroll, {});
    scene.AddScript(list, "ScrollRect", scroll, kUIAssembly, kUINamespace);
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
    GameObject& cover = scene.UIObject("Info Cover", &canvas, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(cover);
    AddRawImage(scene, cover, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.35f), true);
    cover.SetSelfActiveInternal(false);
    GameObject& panel = scene.UIObject("Info Panel", &canvas, 1080.0f, 340.0f, game_names::kBlockingTagID);
    AddRawImage(scene, panel, nullptr, ColorRGBAf(0.10f, 0.07f, 0.04f, 0.92f), true);
    GameObject& zoom = scene.UIObject("Zoom Info", &panel, 1020.0f, 120.0f, game_names::kBlockingTagID);
    WorkshopAt(zoom, Vector2f(0.0f, 70.0f));
    AddLabel(scene, assets, zoom, "hint.zoom", "Spread two fingers to zoom", 52);
    GameObject& pan = scene.UIObject("Pan Info", &panel, 1020.0f, 120.0f, game_names::kBlockingTagID);
    WorkshopAt(pan, Vector2f(0.0f, -70.0f));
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

    // The work canvas: drawn by the main camera behind the tools; scaled to the screen's
    // height, so that its units are world units on every screen and in both orientations.
    GameObject& canvasObject = scene.UIObject("Canvas", nullptr, kBoardWidth, kBoardHeight);
    if (UI::Canvas* canvas = AddCanvas(scene, canvasObject, Vector2f(kBoardWidth, kBoardHeight), 0, 1.0f))
    {
        canvas->SetStoredRenderMode(1);
        canvas->SetCamera(mainCamera);
        canvas->SetPlaneDistance(kCanvasDistance);
    }

    // The work piece: the wood the player burns into with the marks over it, and the picture
    // over both, all children of the zoomed and panned piece so that they move as one. The
    // view shrinks the frame while the surface list opens.
    GameObject& transition = scene.UIObject("Work Piece Frame", &canvasObject, 0.0f, 0.0f);
    WorkshopStretch(transition);
    GameObject& workPiece = scene.UIObject("Work Piece", &transition, 0.0f, 0.0f);
    WorkshopStretch(workPiece);
    // The wood's raw image: the view hands it the surface, and its rect (the first child's)
    // gives the input controller the piece's size and the tools its place. It is not drawn:
    // the marks image below draws the wood itself, from the same material, in the same pass.
    GameObject& wood = scene.UIObject("Wood", &workPiece, kBoardWidth, kBoardHeight);
    const Object* defaultSurface = assets.surfaces[static_cast<size_t>(game_names::kDefaultSurface)];
    Component* surfaceImage = AddRawImage(scene, wood, defaultSurface, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), false);
    wood.SetSelfActiveInternal(false);
    // The wood and the marks as the capture camera draws them over the whole board: the raw
    // image shows its material's texture (the capture), over the wood the view hands the
    // same material.
    GameObject& burns = scene.UIObject("Marks", &workPiece, kBoardWidth, kBoardHeight);
    AddRawImage(scene, burns, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), false, assets.snapshotMaterial);
    // The picture shows through its material, which the view hands the picked image. The
    // view sizes it in a frame of the reference width across the screen; its parent scales
    // that frame to the work piece's width, so the picture fits the screen whole.
    GameObject& pictureFrame = scene.UIObject("Picture Frame", &workPiece, 0.0f, 0.0f);
    scene.AddScript(pictureFrame, "PictureFrame");
    GameObject& picture = scene.UIObject("Picture", &pictureFrame, kBoardWidth, kBoardHeight);
    Component* pictureGraphic =
        AddRawImage(scene, picture, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f), false, assets.pictureMaterial);
    picture.SetSelfActiveInternal(false);

    // The controls' canvas over everything the cameras draw (the work, the tools and their
    // smoke), laid out in a square that every screen shows whole: corners hold the main
    // controls, the middle the list and the panels.
    GameObject& controlsObject = scene.UIObject("Controls Canvas", nullptr, kControlsReference, kControlsReference);
    UI::Canvas* controlsCanvas = AddCanvas(scene, controlsObject, Vector2f(kControlsReference, kControlsReference), 1, 0.0f);
    if (controlsCanvas != nullptr)
    {
        controlsCanvas->SetStoredRenderMode(0);
        controlsCanvas->SetSortingOrder(1);
    }

    // Labels in canvas units.
    constexpr int32_t kTitleSize = 80;
    constexpr int32_t kHintSize = 56;
    GameObject& title = scene.UIObject("Title", &controlsObject, 700.0f, kControlHeight);
    WorkshopPlace(title, Vector2f(0.0f, 1.0f), Vector2f(0.0f, 1.0f), Vector2f(kMargin, -kMargin));
    AddLabel(scene, assets, title, "title", "Wood Burning", kTitleSize);
    // Above the surface button's row, where a thumb does not cover it.
    const Vector2f hintAnchor(0.5f, 0.0f);
    const Vector2f hintAt(0.0f, 300.0f);
    GameObject& hint = scene.UIObject("Hint", &controlsObject, 1100.0f, 130.0f);
    WorkshopPlace(hint, hintAnchor, Vector2f(0.5f, 0.5f), hintAt);
    AddLabel(scene, assets, hint, "hint.burn", "Touch the wood to burn", kHintSize);
    // The first-run guide shows it (and the hints after it) on the first run only.
    hint.SetSelfActiveInternal(false);
    GameObject& zoomHint = scene.UIObject("Zoom Hint", &controlsObject, 1100.0f, 130.0f);
    WorkshopPlace(zoomHint, hintAnchor, Vector2f(0.5f, 0.5f), hintAt);
    AddLabel(scene, assets, zoomHint, "hint.zoom", "Spread two fingers to zoom", kHintSize);
    zoomHint.SetSelfActiveInternal(false);

    // The controls the settings panel hides while it is open.
    GameObject& mainControls = scene.UIObject("Main Controls", &controlsObject, 0.0f, 0.0f);
    WorkshopStretch(mainControls);
    // The current surface in the bottom right corner: its thumbnail and, over it, a snapshot
    // of the work drawn through the work piece's material (the current wood with its marks,
    // from the first frame on); touches on it never burn.
    const Vector2f buttonSize(260.0f, 195.0f);
    GameObject& surfaceButton = scene.UIObject("Surface Button", &mainControls, buttonSize.x, buttonSize.y,
                                               game_names::kBlockingTagID);
    WorkshopPlace(surfaceButton, Vector2f(1.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(-kMargin, kMargin));
    const Object* defaultThumbnail = assets.thumbnailSprites[static_cast<size_t>(game_names::kDefaultSurface)];
    Component* surfaceButtonImage = AddImage(scene, surfaceButton, defaultThumbnail);
    GameObject& thumbnail = scene.UIObject("Thumbnail", &surfaceButton, buttonSize.x - 20.0f, buttonSize.y - 20.0f,
                                           game_names::kBlockingTagID);
    Component* thumbnailImage = AddImage(scene, thumbnail, defaultThumbnail);
    GameObject& snapshot = scene.UIObject("Snapshot", &surfaceButton, buttonSize.x - 20.0f, buttonSize.y - 20.0f,
                                          game_names::kBlockingTagID);
    Component* snapshotImage =
        AddRawImage(scene, snapshot, nullptr, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), true, assets.snapshotMaterial);
    // The settings button in the top right corner, and the first-run guide's frame behind it.
    const Vector2f settingsSize(380.0f, kControlHeight);
    const Vector2f cornerAnchor(1.0f, 1.0f);
    const Vector2f settingsAt(-kMargin, -kMargin);
    GameObject& settingsHint = AddHintFrame(scene, mainControls, "Settings Hint", cornerAnchor, cornerAnchor, settingsAt, settingsSize);
    GameObject& settingsButton = scene.UIObject("Settings Button", &mainControls, settingsSize.x, settingsSize.y,
                                                game_names::kBlockingTagID);
    WorkshopPlace(settingsButton, cornerAnchor, cornerAnchor, settingsAt);

    // The fade darkens everything behind the surface list while it is open.
    GameObject& fade = scene.UIObject("Fade", &controlsObject, 0.0f, 0.0f);
    WorkshopStretch(fade);
    Component* fadeOverlay = AddRawImage(scene, fade, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), false);
    GameObject& surfaceList = scene.UIObject("Surface List", &controlsObject, kSurfaceListWidth, kSurfaceListHeight,
                                             game_names::kBlockingTagID);
    surfaceList.SetSelfActiveInternal(false);
    Component* surfacePicker = AddSurfacePicker(scene, assets, surfaceList);
    GameObject& menu = scene.UIObject("Menu", &controlsObject, kMenuWidth, kMenuHeight, game_names::kBlockingTagID);
    menu.SetSelfActiveInternal(false);
    // Takes every touch while a picture is picked or the screen read.
    GameObject& busy = scene.UIObject("Busy", &controlsObject, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(busy);
    AddRawImage(scene, busy, nullptr, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), true);
    busy.SetSelfActiveInternal(false);

    Component* infoPanel = AddInfoPanel(scene, assets, controlsObject);

    // The settings panel is the menu. The panel's controls call the panel and the panel
    // names its controls: its fields are stored once the controls exist. While the screen
    // is read for sharing, the whole controls' canvas is off: the shared picture is the work.
    Component* settingsPanel = scene.AddScript(menu, "SettingsPanel");
    const SettingsControls controls = AddSettingsControls(scene, assets, menu, settingsPanel);
    ScriptFields panelFields;
    panelFields.Reference(controls.brushSlider).Reference(controls.tools[0]).Reference(controls.tools[1]).Reference(controls.tools[2]);
    panelFields.Reference(controls.smoke).Reference(controls.picture).Reference(infoPanel);
    panelFields.Reference(&busy).Reference(&mainControls);
    panelFields.References({controlsCanvas});
    scene.SetScriptFields(settingsPanel, panelFields);
    // The settings open from the main controls.
    Component* settingsImage = AddRawImage(scene, settingsButton, nullptr, kPanelColour, true);
    GameObject& settingsLabel = scene.UIObject("Label", &settingsButton, 0.0f, 0.0f, game_names::kBlockingTagID);
    WorkshopStretch(settingsLabel);
    AddLabel(scene, assets, settingsLabel, "settings.title", "Settings", 56);
    AddButton(scene, settingsButton, settingsImage, {{&menu, "SetActive", true, true}, {settingsPanel, "Open"}});

    // The tools: one smoke for both, the dot tool and the line tool with their visuals. The
    // line tool's visual takes its size for the default brush (15) within the device's
    // limits (8 to 16 on a tablet, 6 to 14 on a phone).
    GameObject& smokeObject = scene.Object("Smoke");
    ScriptFields smokeFields;
    smokeFields.Reference(assets.smokePrefab);
    Component* smoke = scene.AddScript(smokeObject, "SmokeEmitter", smokeFields);

    GameObject& dotVisual = AddToolVisual(scene, assets, "Dot Tool Visual", "Dot Tool Tip", 1.0f);
    GameObject& dotToolObject = scene.Object("Dot Tool");
    ScriptFields dotFields;
    dotFields.Reference(smoke).Reference(&dotVisual).Reference(&TransformOf(dotVisual).GetChild(0).GetGameObject());
    dotFields.Float(1.0f).Float(0.1f).Float(700.0f); // jump distance, dwell time, depth
    Component* dotTool = scene.AddScript(dotToolObject, "BurnTool", dotFields);

    const float brushMin = phone ? 6.0f : 8.0f;
    const float lineScale = (15.0f - brushMin) / 8.0f * 0.6f + 1.0f;
    GameObject& lineVisual = AddToolVisual(scene, assets, "Line Tool Visual", "Line Tool Tip", lineScale);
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
    guideFields.References({&hint, &settingsHint, controls.closeHint, &zoomHint});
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
    (void)thumbnailImage;
    (void)snapshotImage;

    // Every burn mark: the dot prefab, the stroke material, the level colours and the
    // weights where each level begins.
    GameObject& marks = scene.Object("Burn Mark Manager");
    ScriptFields fields;
    fields.Reference(assets.dotPrefab)
        .Reference(assets.strokeMaterial)
        .Colours(BurnLevelColours())
        .Floats(BurnWeightThresholds());
    scene.AddScript(marks, "BurnMarkManager", fields);

    // The capture texture, 1536 pixels wide over the 2048 units of the board: made and drawn
    // at start, drawn again when the marks change; the marks image and the surface button's
    // snapshot show it.
    GameObject& capture = scene.Object("Work Piece Capture");
    ScriptFields captureFields;
    captureFields.Reference(cameras.capture).Reference(assets.snapshotMaterial).Int(1536);
    scene.AddScript(capture, "WorkPieceCapture", captureFields);
}
