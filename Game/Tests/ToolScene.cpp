/*
 * Engine calls are answered here from static values, and a small scene is wired up around one
 * input controller. SetUp resets those values, installs the stubs, builds the tools, view and
 * raycaster, and last sends the controller its Start. A test then writes the clock, keys or mouse
 * flag through the static accessors and calls Frame, which swaps in the touches and sends Update;
 * the stubs read the values at the moment of each call. TearDown undoes the global registrations
 * before the base fixture ends.
 */
#include "Game/Tests/ToolScene.h"

#include <map>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Material.h"

using ManagedTests::Stub;
using TalvoEngine::GameObject;
using TalvoEngine::Touch;
using TalvoEngine::TouchPhase;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(GameTests::CountingSmoke, "", "CountingSmoke")
{
    AOT_METHOD(Play).Virtual();
    AOT_METHOD(StopAll).Virtual();
}

AOT_DEFINE_CLASS(GameTests::RectRaycaster, "", "RectRaycaster")
{
    AOT_METHOD(Cast).Virtual();
    AOT_METHOD(get_castCamera).Virtual();
}

namespace GameTests
{
namespace
{
// Texture of each sprite, keyed by the sprite's instance ID, for the get_texture stub. It outlives
// a single test and holds raw pointers to that test's objects, so SetUp and TearDown both clear
// it.
std::map<int32_t, TalvoEngine::Texture2D*>& SpriteTextures()
{
    static std::map<int32_t, TalvoEngine::Texture2D*> textures;
    return textures;
}

// Numbers handed out by the PropertyToID stub. SetUp does not clear them, so a name keeps its
// number for the whole run of the test program.
std::map<std::string, int32_t>& PropertyIds()
{
    static std::map<std::string, int32_t> ids;
    return ids;
}

int32_t& ScreenWidth()
{
    static int32_t width = 1024;
    return width;
}

int32_t& ScreenHeight()
{
    static int32_t height = 768;
    return height;
}

// What Camera::get_main answers. Set in SetUp and put back to null in TearDown, so no test sees
// the camera of an earlier one.
TalvoEngine::Camera* s_MainCamera = nullptr;

// The lambdas capture nothing and read the static state when called, so a test can change a value
// between frames without installing a stub again.
void InstallFrameStubs()
{
    Stub<"TalvoEngine.Time::get_deltaTime()", float()>::Set([] { return ToolTest::DeltaTime(); });
    Stub<"TalvoEngine.Time::get_realtimeSinceStartup()", float()>::Set([] { return ToolTest::RealTime(); });
    Stub<TalvoEngine::InputCalls::get_touchCount, int32_t()>::Set([] { return static_cast<int32_t>(ToolTest::Touches().size()); });
    // A bad index throws std::out_of_range from at() instead of reading past the list; a negative
    // index turns into a huge size_t and throws too.
    Stub<TalvoEngine::InputCalls::INTERNAL_CALL_GetTouch, void(int32_t, Touch*)>::Set([](int32_t index, Touch* touch) {
        *touch = ToolTest::Touches().at(static_cast<size_t>(index));
    });
    // A key counts as pressed for as long as it stays in the set. Frame does not remove it, so a
    // test that wants a press of one frame must erase the key itself.
    Stub<TalvoEngine::InputCalls::GetKeyDownInt, TalvoEngine::icall::Bool(int32_t)>::Set(
        [](int32_t key) { return TalvoEngine::icall::Bool{static_cast<uint8_t>(ToolTest::KeysDown().count(key) != 0 ? 1 : 0)}; });
    Stub<TalvoEngine::InputCalls::get_mousePresent, TalvoEngine::icall::Bool()>::Set(
        [] { return TalvoEngine::icall::Bool{static_cast<uint8_t>(ToolTest::MousePresent() ? 1 : 0)}; });
    Stub<"TalvoEngine.Camera::get_main()", TalvoEngine::Camera*()>::Set([] { return s_MainCamera; });
    // The camera maps screen pixels to world units one to one.
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         void(TalvoEngine::Camera*, Vector3*, Vector3*)>::Set([](TalvoEngine::Camera*, Vector3* screen, Vector3* world) { *world = *screen; });
    Stub<TalvoEngine::ApplicationCalls::get_width, int32_t()>::Set([] { return ScreenWidth(); });
    Stub<TalvoEngine::ApplicationCalls::get_height, int32_t()>::Set([] { return ScreenHeight(); });
    Stub<"TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)", int32_t(TalvoEngine::Texture*)>::Set(
        [](TalvoEngine::Texture* t) { return GameWorld::Of(t).width; });
    Stub<"TalvoEngine.Texture::Internal_GetHeight(TalvoEngine.Texture)", int32_t(TalvoEngine::Texture*)>::Set(
        [](TalvoEngine::Texture* t) { return GameWorld::Of(t).height; });
    Stub<"TalvoEngine.Shader::PropertyToID(System.String)", int32_t(System::String*)>::Set([](System::String* name) {
        // The size is taken before the insertion, so the first name gets 1 and the second 2. For a
        // name already present emplace inserts nothing, and the iterator leads to its earlier
        // number.
        auto [it, added] = PropertyIds().emplace(aot::StringToUTF8(name), static_cast<int32_t>(PropertyIds().size()) + 1);
        return it->second;
    });
    // Bindings are kept as instance IDs under the property number, with 0 for a null texture, so a
    // test compares IDs instead of pointers.
    Stub<"TalvoEngine.Material::SetTexture(System.Int32,TalvoEngine.Texture)", void(TalvoEngine::Material*, int32_t, TalvoEngine::Texture*)>::Set(
        [](TalvoEngine::Material* m, int32_t id, TalvoEngine::Texture* t) { GameWorld::Of(m).textures[id] = t != nullptr ? t->m_InstanceID : 0; });
    // A sprite without an entry yields null, because operator[] inserts an empty pointer for it.
    Stub<"TalvoEngine.Sprite::get_texture()", TalvoEngine::Texture2D*(TalvoEngine::Sprite*)>::Set(
        [](TalvoEngine::Sprite* s) { return SpriteTextures()[s->m_InstanceID]; });
    // The tag is kept on the game object, so the stub goes from the component's record to its
    // owner's record before comparing.
    Stub<TalvoEngine::ComponentCalls::CompareTag, int32_t(TalvoEngine::Component*, System::String*)>::Set(
        [](TalvoEngine::Component* c, System::String* tag) { return GameWorld::OfId(GameWorld::Of(c).owner).tag == aot::StringToUTF8(tag); });
    // The UI's graphics look for layout and material helpers beside them: there are none.
    Stub<"TalvoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
         void(TalvoEngine::Component*, System::Type*, System::Object*)>::Set();
    // Only the owner's active flag decides; the behaviour's own enabled state is not consulted.
    Stub<TalvoEngine::BehaviourCalls::get_isActiveAndEnabled, int32_t(TalvoEngine::Behaviour*)>::Set(
        [](TalvoEngine::Behaviour* b) { return GameWorld::OfId(GameWorld::Of(b).owner).active; });
}
} // namespace

// Walks elements and areas in step, entry i of one belonging to entry i of the other, so areas
// must be at least as long as elements.
void RectRaycaster::Cast(TalvoEngine::UI::PointerEventArgs* pointer, TalvoEngine::UI::HitList* results)
{
    for (int32_t i = 0; i < elements->get_Count(); ++i)
    {
        TalvoEngine::Rect area = (*areas)[i];
        Vector2 at = pointer->location;
        // The edges count as inside: over a rectangle from 0 to 100 on both axes, a pointer at
        // (100, 100) hits and one at (300, 200) is skipped.
        if (at.x < area.get_xMin() || at.x > area.get_xMax() || at.y < area.get_yMin() || at.y > area.get_yMax())
            continue;
        TalvoEngine::UI::RaycastResult hit{};
        hit.m_GameObject = elements->get_Item(i);
        hit.raycaster = this;
        // Taken before the hit is added, so the index equals the hit's own place in the list: 0
        // for the first, 1 for the second. Hits already in the list are counted too.
        hit.listIndex = static_cast<float>(results->get_Count());
        hit.screenPoint = at;
        results->Add(hit);
    }
}

// Nothing advances this clock by itself. It is 0 after SetUp, and a test whose tool depends on
// elapsed time must assign a step, such as 0.05.
float& ToolTest::DeltaTime()
{
    static float value = 0.0f;
    return value;
}
float& ToolTest::RealTime()
{
    static float value = 0.0f;
    return value;
}
std::vector<Touch>& ToolTest::Touches()
{
    static std::vector<Touch> touches;
    return touches;
}
std::set<int32_t>& ToolTest::KeysDown()
{
    static std::set<int32_t> keys;
    return keys;
}
bool& ToolTest::MousePresent()
{
    static bool present = false;
    return present;
}

// Position and delta are taken as given and not checked against an earlier touch, so the caller
// must keep them consistent: a finger going from x 310 to 320 needs dx 10.
Touch ToolTest::MakeTouch(int32_t finger, TouchPhase phase, float x, float y, float dx, float dy, float dt)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = Vector2(x, y);
    touch.m_RawPosition = touch.m_Position;
    touch.m_PositionDelta = Vector2(dx, dy);
    touch.m_TimeDelta = dt;
    touch.m_TapCount = 1;
    touch.m_Phase = phase;
    return touch;
}

// Reads the point from the record the mark produces, not from the mark's own fields. The mark must
// have at least one point.
Vector3 ToolTest::FirstPoint(Game::BurnMark* mark)
{
    Game::MarkPoint* point = mark->ToRecord()->points->get_Item(0);
    return point->ToVector();
}

// The order matters: the base fixture first, then the static values and stubs, then the objects,
// whose creation and Start may already call into the stubs.
void ToolTest::SetUp()
{
    GameTest::SetUp();
    // These values are function statics and survive the fixture object, so without the resets one
    // test's clock, touches or keys would leak into the next.
    DeltaTime() = 0.0f;
    RealTime() = 0.0f;
    Touches().clear();
    KeysDown().clear();
    MousePresent() = false;
    SpriteTextures().clear();
    ScreenWidth() = 1024;
    ScreenHeight() = 768;
    InstallFrameStubs();
    s_MainCamera = GameWorld::MakeAsset<TalvoEngine::Camera>("Main Camera");

    settings = Game::DrawingSettings::get_Instance();
    manager = GameWorld::MakeManager(Colours(), Thresholds());
    smoke = GameWorld::MakeWithComponent<CountingSmoke>("Smoke");

    // The tools' visuals carry their tips as children, 3 right and 4 up of the visual.
    dotTool = GameWorld::MakeWithComponent<Game::BurnTool>("Dot Tool");
    // Both tools share this emitter, so its plays and stops are totals over the two of them.
    dotTool->smoke = smoke;
    dotTool->toolVisual = aot::New<GameObject>(System::String::New("Dot Visual"));
    dotTool->tipReference = aot::New<GameObject>(System::String::New("Dot Tip"));
    GameWorld::SetParent(dotTool->tipReference, dotTool->toolVisual);
    // Local to the visual, hence set after the parenting. With the one-to-one camera, a touch at
    // (200, 100) leaves its dot at (203, 104).
    dotTool->tipReference->get_transform()->set_localPosition(Vector3(3.0f, 4.0f, 0.0f));

    lineTool = GameWorld::MakeWithComponent<Game::LineBurnTool>("Line Tool");
    lineTool->smoke = smoke;
    lineTool->toolVisual = aot::New<GameObject>(System::String::New("Line Visual"));
    lineTool->tipReference = aot::New<GameObject>(System::String::New("Line Tip"));
    lineTool->toolExtra = aot::New<GameObject>(System::String::New("Line Shadow"));
    GameWorld::SetParent(lineTool->tipReference, lineTool->toolVisual);
    lineTool->tipReference->get_transform()->set_localPosition(Vector3(3.0f, 4.0f, 0.0f));

    // The view: a canvas-sized work piece whose wood is 1536 by 1152.
    GameObject* canvas = GameWorld::MakeRectObject("Canvas", nullptr, Vector2(1536.0f, 1152.0f));
    workPiece = GameWorld::MakeRectObject("Work Piece", canvas);
    // Same size as the canvas. At zoom 2 the wood overhangs by (3072 - 1536) / 2 = 768 to each
    // side and (2304 - 1152) / 2 = 576 above and below.
    GameObject* wood = GameWorld::MakeRectObject("Wood", workPiece, Vector2(1536.0f, 1152.0f));
    surfaceImage = wood->AddComponent<TalvoEngine::UI::RawImage>();
    GameObject* picture = GameWorld::MakeRectObject("Picture", workPiece, Vector2(100.0f, 100.0f));
    pictureGraphic = picture->AddComponent<TalvoEngine::UI::RawImage>();
    fadeOverlay = GameWorld::MakeRectObject("Fade", canvas)->AddComponent<TalvoEngine::UI::RawImage>();

    view = GameWorld::MakeWithComponent<Game::WorkPieceView>("View");
    // Both arrays have ten slots to match the loop below; a change of one number needs the other
    // changed too.
    view->surfaceSprites = aot::Array<TalvoEngine::Sprite*>::New(10);
    view->surfaceThumbnails = aot::Array<TalvoEngine::Sprite*>::New(10);
    for (int32_t i = 0; i < 10; ++i)
    {
        auto* sprite = GameWorld::MakeAsset<TalvoEngine::Sprite>("Surface");
        auto* texture = GameWorld::MakeAsset<TalvoEngine::Texture2D>("Surface Texture");
        // Each sprite gets a texture of its own, so a test can tell which surface is shown;
        // surfaceTextures[i] is the texture of sprite i.
        SpriteTextures()[sprite->m_InstanceID] = texture;
        surfaceTextures.push_back(texture);
        (*view->surfaceSprites)[i] = sprite;
        (*view->surfaceThumbnails)[i] = GameWorld::MakeAsset<TalvoEngine::Sprite>("Thumbnail");
    }
    view->surfaceImage = surfaceImage;
    view->hintObject = aot::New<GameObject>(System::String::New("Hint"));
    // The current-surface button: its image, a thumbnail child and a snapshot child.
    view->surfaceButton = GameWorld::MakeRectObject("Surface Button");
    view->surfaceButton->AddComponent<TalvoEngine::UI::Image>();
    GameWorld::MakeRectObject("Thumbnail", view->surfaceButton)->AddComponent<TalvoEngine::UI::Image>();
    GameWorld::MakeRectObject("Snapshot", view->surfaceButton)->AddComponent<TalvoEngine::UI::RawImage>();
    view->surfaceListRoot = aot::New<GameObject>(System::String::New("Surface List"));
    // The same object is given to the controller below, so what the controller moves is the view's
    // content.
    view->content = workPiece;
    view->transitionTarget = canvas;
    view->surfaceMaterial = GameWorld::MakeAsset<TalvoEngine::Material>("Surface Material");
    view->pictureMaterial = GameWorld::MakeAsset<TalvoEngine::Material>("Picture Material");
    view->pictureGraphic = pictureGraphic;
    view->fadeOverlay = fadeOverlay;

    // The event system casts through one raycaster that knows the blocking elements.
    auto* events = GameWorld::MakeWithComponent<TalvoEngine::UI::EventSystem>("EventSystem");
    TalvoEngine::UI::EventSystem::set_current(events);
    raycaster = GameWorld::MakeWithComponent<RectRaycaster>("Raycaster");
    // Starts empty like the element list; AddBlockingElement keeps the two lengths equal.
    raycaster->areas = aot::Array<TalvoEngine::Rect>::New(0);
    TalvoEngine::UI::RaycasterRegistry::Register(raycaster);

    menuPanel = aot::New<GameObject>(System::String::New("Menu"));
    // Closed at the start, so the first toggle opens the menu.
    menuPanel->SetActive(false);
    controller = GameWorld::MakeWithComponent<Game::WorkPieceInputController>("Controller");
    controller->lineTool = lineTool;
    controller->burnTool = dotTool;
    controller->menuPanel = menuPanel;
    controller->workPiece = workPiece;
    // Sent last, once the tools, the menu and the work piece are assigned, so that Start finds
    // them in place.
    GameWorld::SendMessage(controller, "Start");
}

// The registry and the current event system are global, so they are released while this test's
// objects still exist, before the base fixture's own teardown.
void ToolTest::TearDown()
{
    TalvoEngine::UI::RaycasterRegistry::Unregister(raycaster);
    TalvoEngine::UI::EventSystem::set_current(nullptr);
    s_MainCamera = nullptr;
    SpriteTextures().clear();
    GameTest::TearDown();
}

// The tag is what makes the element block; a test can change it afterwards to get an element that
// is hit but lets touches through.
GameObject* ToolTest::AddBlockingElement(TalvoEngine::Rect area)
{
    GameObject* element = GameWorld::MakeRectObject("Button");
    element->set_tag(System::String::New(Game::WorkPieceInputController::kBlockingTag));
    raycaster->elements->Add(element);
    // The new element is already counted, so the array is one longer than the old one. With a
    // second element the length is 2: index 0 is copied over and index 1 takes the new area.
    auto* areas = aot::Array<TalvoEngine::Rect>::New(raycaster->elements->get_Count());
    for (int32_t i = 0; i + 1 < areas->Length(); ++i)
        (*areas)[i] = (*raycaster->areas)[i];
    (*areas)[areas->Length() - 1] = area;
    raycaster->areas = areas;
    return element;
}

// The touches replace those of the frame before, so a finger left out is simply gone and an empty
// list means no finger is down. Clock, keys and mouse flag stay as the test set them.
void ToolTest::Frame(std::vector<Touch> touches)
{
    Touches() = std::move(touches);
    // Only the controller gets an Update; the tools act in a frame through the calls it makes to
    // them.
    GameWorld::SendMessage(controller, "Update");
}
} // namespace GameTests
