/*
 * Turns mouse or touch input into burning, panning, zooming and opening the menu. Each frame
 * Update eases the work piece back within its bounds unless it is being dragged or panned, then
 * handles the mouse if there is one and the touches otherwise. Both handlers test positions
 * against blocking UI, turn them into world points and send them to the dot tool or the line tool,
 * depending on the tool mode. The gesture flags and start positions carry over between frames.
 * Start must run before the first hit test, because it makes the event data that the test fills
 * in.
 */
#include "Game/WorkPieceInputController.h"

#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/RectTransform.h"

using TalvoEngine::Touch;
using TalvoEngine::TouchPhase;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::PointerUsedHandler, "", "PointerUsedHandler") {}

AOT_DEFINE_CLASS(Game::WorkPieceInputController, "", "WorkPieceInputController")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(lineTool);
    AOT_FIELD(burnTool);
    AOT_FIELD(menuPanel);
    AOT_FIELD(zoomSpeed);
    AOT_FIELD(panSpeed);
    AOT_FIELD(workPiece);
    AOT_FIELD(eventData).Flags(aot::kFieldPrivate);
    AOT_FIELD(raycastResults).Flags(aot::kFieldPrivate);
    AOT_FIELD(touches).Flags(aot::kFieldPrivate);
    AOT_FIELD(mouseDragging).Flags(aot::kFieldPrivate);
    AOT_FIELD(mouseDownWorld).Flags(aot::kFieldPrivate);
    AOT_FIELD(workPieceStart).Flags(aot::kFieldPrivate);
    AOT_FIELD(panning).Flags(aot::kFieldPrivate);
    AOT_FIELD(pinching).Flags(aot::kFieldPrivate);
    AOT_FIELD(twoFingerGesture).Flags(aot::kFieldPrivate);
    AOT_FIELD(touchStart0).Flags(aot::kFieldPrivate);
    AOT_FIELD(touchStart1).Flags(aot::kFieldPrivate);
    AOT_FIELD(pointerOverUi).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(pointerUsed).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(Update).Flags(aot::kMethodPrivate);
    AOT_METHOD(HandleTouches);
    AOT_METHOD(HandleMouse);
    AOT_METHOD(IsMenuOpen);
    AOT_METHOD(SetMenuOpen);
    AOT_METHOD(IsMouseDragging);
    AOT_METHOD(SetMouseDragging);
    AOT_METHOD(add_pointerUsed);
    AOT_METHOD(remove_pointerUsed);
}

namespace Game
{
namespace
{
// Sits in the event from construction on, so that raising it works before anyone has subscribed.
void NoPointerUsedHandler()
{
}

// Made by the first constructor to run and then shared by all the controllers.
PointerUsedHandler* s_NoPointerUsed = nullptr;

float Larger(float a, float b)
{
    return a > b ? a : b;
}

// Raises when there is no main camera. Callers use only x and y of the result and set z
// themselves.
Vector3 ScreenToWorld(Vector2 screen)
{
    return aot::Checked(TalvoEngine::Camera::get_main())->ScreenToWorldPoint(Vector3(screen.x, screen.y, 0.0f));
}

Vector2 Normalized(Vector2 v)
{
    v.Normalize();
    return v;
}
} // namespace

WorkPieceInputController::WorkPieceInputController()
{
    zoomSpeed = 1.0f;
    panSpeed = 20.0f;
    raycastResults = aot::New<TalvoEngine::UI::HitList>();
    touches = aot::New<System::Collections::Generic::List<Touch>>();
    // A placeholder until the first mouse frame without both buttons held stores a real position.
    mouseDownWorld = Vector2(-1.0f, -1.0f);
    if (s_NoPointerUsed == nullptr)
        s_NoPointerUsed = aot::BindStaticDelegate<PointerUsedHandler, &NoPointerUsedHandler>();
    pointerUsed = s_NoPointerUsed;
}

void WorkPieceInputController::Start()
{
    eventData = aot::New<TalvoEngine::UI::PointerEventArgs>(TalvoEngine::UI::EventSystem::get_current());
}

// The panel's active flag is the menu's only state here, so the menu counts as open however the
// panel was activated.
bool WorkPieceInputController::IsMenuOpen()
{
    return aot::Checked(menuPanel)->get_activeSelf();
}

void WorkPieceInputController::SetMenuOpen(bool open)
{
    aot::Checked(menuPanel)->SetActive(open);
}

TalvoEngine::RectTransform* WorkPieceInputController::WorkPieceRect()
{
    return aot::CastClass<TalvoEngine::RectTransform*>(aot::Checked(workPiece)->get_transform());
}

void WorkPieceInputController::Update()
{
    // Pulling back during a drag or pan would work against the user's hand. A pinch is not
    // excluded, so the bounds are still kept while the zoom changes.
    if (!mouseDragging && !panning)
        KeepInBounds();
    // A desktop with a mouse and no touch screen works the piece with the mouse.
    if (TalvoEngine::Input::get_mousePresent())
        HandleMouse();
    else
        HandleTouches();
}

// Pulls a zoomed work piece back until its edges cover the view again, a little each frame.
void WorkPieceInputController::KeepInBounds()
{
    TalvoEngine::RectTransform* rect = WorkPieceRect();
    auto* inner = aot::CastClass<TalvoEngine::RectTransform*>(rect->GetChild(0));
    TalvoEngine::Rect size = aot::Checked(inner)->get_rect();
    float w = size.get_width();
    float h = size.get_height();
    float zoom = DrawingSettings::get_Instance()->get_Zoom();
    // Half of what the zoom adds to the size is how far the piece may move before an edge shows. A
    // width of 1000 at zoom 1.5 gives (1500 - 1000) / 2 = 250 either way; at zoom 1 the limit is
    // 0, which brings the piece back to the centre.
    float limitX = (w * zoom - w) * 0.5f;
    float limitY = (h * zoom - h) * 0.5f;
    // The share of the remaining distance covered in this frame: 0.02 s gives 0.1, a tenth of the
    // way, so the motion slows as it nears the limit.
    float rate = TalvoEngine::Time::get_deltaTime() * 5.0f;

    Vector3 p = rect->get_localPosition();
    Vector2 anchored = rect->get_anchoredPosition();
    if (p.x > limitX)
        rect->set_anchoredPosition(Vector2::Lerp(anchored, Vector2(limitX, anchored.y), rate));
    else if (p.x < -limitX)
        rect->set_anchoredPosition(Vector2::Lerp(anchored, Vector2(-limitX, anchored.y), rate));

    // Read again because the step in x may have moved the piece; with the old anchored position
    // the step in y would write the old x back and undo it.
    p = rect->get_localPosition();
    anchored = rect->get_anchoredPosition();
    if (p.y > limitY)
        rect->set_anchoredPosition(Vector2::Lerp(anchored, Vector2(anchored.x, limitY), rate));
    else if (p.y < -limitY)
        rect->set_anchoredPosition(Vector2::Lerp(anchored, Vector2(anchored.x, -limitY), rate));
}

// Tells whether any hit under the position carries the blocking tag; hits without it let the tools
// work through them. With no event system nothing blocks. The event data and the result list are
// reused from call to call, so the list is emptied first.
bool WorkPieceInputController::BlockedAt(Vector2 position)
{
    aot::Checked(eventData)->location = position;
    raycastResults->Clear();
    TalvoEngine::UI::EventSystem* system = TalvoEngine::UI::EventSystem::get_current();
    if (!TalvoEngine::Object::op_Implicit(system))
        return false;
    system->CollectHits(eventData, raycastResults);
    for (int32_t i = 0; i < raycastResults->get_Count(); ++i)
    {
        TalvoEngine::GameObject* hit = raycastResults->get_Item(i).m_GameObject;
        if (TalvoEngine::Object::op_Implicit(hit) && hit->get_transform()->CompareTag(AOT_STRING(kBlockingTag)))
            return true;
    }
    return false;
}

void WorkPieceInputController::HandleTouches()
{
    // The touches are copied into a list of the controller's own, so that a finger over blocking
    // UI can be taken out and the rest still be read by index.
    touches->Clear();
    int32_t count = TalvoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
        touches->Add(TalvoEngine::Input::GetTouch(i));
    pointerOverUi = false;

    // Finding a blocked touch ends the loop, so the removal can't make it skip an entry. With two
    // fingers down and one of them blocked, the other is left at index 0 and is handled as a
    // single touch.
    for (int32_t i = 0; i < touches->get_Count() && !pointerOverUi; ++i)
    {
        if (BlockedAt(touches->get_Item(i).get_position()))
        {
            touches->RemoveAt(i);
            pointerOverUi = true;
        }
    }

    // This is where the two-finger mark is cleared: after a two-finger contact, the finger that
    // stays down draws nothing until no usable touch is left.
    if (touches->get_Count() == 0)
    {
        panning = false;
        pinching = false;
        twoFingerGesture = false;
        return;
    }

    aot::Checked(pointerUsed)->Invoke();
    Touch first = touches->get_Item(0);
    Vector3 world = ScreenToWorld(first.get_position());
    Vector3 point(world.x, world.y, 0.0f);

    // The first finger may already have started a stroke before the second landed, so both tools
    // are released before the contact is read as a gesture. Touches after the second are ignored.
    if (touches->get_Count() >= 2)
    {
        Touch second = touches->get_Item(1);
        twoFingerGesture = true;
        aot::Checked(lineTool)->HandlePointer(BurnTool::kRelease, point);
        aot::Checked(burnTool)->HandlePointer(BurnTool::kRelease, point);
        if (first.get_phase() == TouchPhase::Ended || second.get_phase() == TouchPhase::Ended)
        {
            // Two fingers that touched and lifted without a gesture: a tap.
            if (!panning && !pinching)
                SetMenuOpen(!IsMenuOpen());
            panning = false;
            pinching = false;
            return;
        }
        // The kind of gesture is chosen once and kept, so a pan doesn't turn into a pinch halfway.
        if (!IsMenuOpen() && !panning && !pinching)
        {
            Vector2 d0 = first.get_deltaPosition();
            Vector2 d1 = second.get_deltaPosition();
            // Tiny movements are ignored, which leaves room for a two-finger tap. Above that the
            // directions decide: (3, 0) with (2, 0) has a dot product of 1 and pans, (3, 0) with
            // (-2, 0) has -1 and pinches. A right angle gives 0 and counts as a pan.
            if (Larger(d0.get_magnitude(), d1.get_magnitude()) > 0.1f)
            {
                d0.Normalize();
                d1.Normalize();
                touchStart0 = first.get_position();
                touchStart1 = second.get_position();
                if (Vector2::Dot(d0, d1) >= 0.0f)
                    panning = true;
                else
                    pinching = true;
            }
        }
    }

    if (IsMenuOpen())
        return;

    // The pan and the pinch below both read the second touch, so they must not be reached with
    // fewer than two in the list.
    if ((panning || pinching) && touches->get_Count() < 2)
    {
        // A finger that left without an end (cancelled, or now over blocking UI) ends the
        // gesture; the one left waits, as after any two-finger contact.
        panning = false;
        pinching = false;
        return;
    }

    if (panning)
    {
        float zoom = DrawingSettings::get_Instance()->get_Zoom();
        // At zoom 1 or less there is no part of the piece outside the view to bring in, so the pan
        // is dropped.
        if (zoom <= 1.0f)
        {
            panning = false;
            return;
        }
        Touch second = touches->get_Item(1);
        Vector2 a = first.get_position() - touchStart0;
        Vector2 b = second.get_position() - touchStart1;
        float dt = Larger(first.get_deltaTime(), second.get_deltaTime());
        // The direction comes from the sum of both movements and the length from their mean. With
        // a = (4, 0), b = (2, 0) and dt = 0.02, travel is 3 x 0.02 = 0.06; at pan speed 20 and
        // zoom 2 the piece moves 0.06 x 20 x 2 = 2.4 to the right.
        Vector2 direction = Normalized(a + b);
        float travel = (a.get_magnitude() + b.get_magnitude()) * 0.5f * dt;
        // The starts move along with the fingers, so the next frame measures only its own
        // movement.
        touchStart0 = first.get_position();
        touchStart1 = second.get_position();
        TalvoEngine::RectTransform* rect = WorkPieceRect();
        Vector3 at = rect->get_position();
        rect->set_position(Vector3(at.x + travel * direction.x * panSpeed * zoom, at.y + travel * direction.y * panSpeed * zoom, at.z));
        return;
    }
    if (pinching)
    {
        Touch second = touches->get_Item(1);
        float before = Vector2::Distance(touchStart0, touchStart1);
        float now = Vector2::Distance(first.get_position(), second.get_position());
        float dt = Larger(first.get_deltaTime(), second.get_deltaTime());
        touchStart0 = first.get_position();
        touchStart1 = second.get_position();
        DrawingSettings* settings = DrawingSettings::get_Instance();
        // Fingers moving apart zoom in: from 200 to 260 apart, with dt = 0.02 and zoom speed 1,
        // the zoom grows by 60 x 0.02 = 1.2.
        settings->set_Zoom(settings->get_Zoom() + (now - before) * dt * zoomSpeed);
        return;
    }
    // Reached when two fingers have not yet moved enough to be a gesture, or when one is left from
    // such a contact; neither may burn.
    if (twoFingerGesture)
        return;

    TouchPhase phase = first.get_phase();
    DrawingToolMode mode = DrawingSettings::get_Instance()->get_ToolMode();
    if (mode != DrawingToolMode::TipLine && mode != DrawingToolMode::FingerLine)
    {
        if (phase == TouchPhase::Began)
            aot::Checked(burnTool)->HandlePointer(BurnTool::kPress, point);
        else if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary)
            aot::Checked(burnTool)->HandlePointer(BurnTool::kHold, point);
        else
            aot::Checked(lineTool)->HandlePointer(BurnTool::kRelease, point);
        return;
    }
    // The line tool hears only real movement: a resting finger sends it nothing, whereas the dot
    // tool above gets a hold for it.
    if (phase == TouchPhase::Began)
        aot::Checked(lineTool)->HandlePointer(BurnTool::kPress, point);
    else if (phase == TouchPhase::Moved)
        aot::Checked(lineTool)->HandlePointer(BurnTool::kMove, point);
    else if (phase != TouchPhase::Stationary)
        aot::Checked(lineTool)->HandlePointer(BurnTool::kRelease, point);
}

// The left button works the tools, both buttons together pan, both let go in the same frame toggle
// the menu, and the wheel zooms.
void WorkPieceInputController::HandleMouse()
{
    using TalvoEngine::Input;
    Vector3 mouse = Input::get_mousePosition();
    Vector3 world = ScreenToWorld(Vector2(mouse.x, mouse.y));
    if (Input::GetMouseButtonDown(0))
        aot::Checked(pointerUsed)->Invoke();

    // Over a control (the settings, the surface button) the mouse works the control, as a
    // finger does: the tools hear nothing, so a click on a button burns nothing under it.
    pointerOverUi = BlockedAt(Vector2(mouse.x, mouse.y));

    bool skipToToggle = false;
    // While both buttons are held, the stored start positions must stay as they were, so
    // skipToToggle keeps the block below from overwriting them.
    if (Input::GetMouseButton(0) && Input::GetMouseButton(1))
    {
        Vector2 m(world.x, world.y);
        if (Vector2::Distance(m, mouseDownWorld) > 1.0f && DrawingSettings::get_Instance()->get_Zoom() > 1.0f)
        {
            TalvoEngine::RectTransform* rect = WorkPieceRect();
            // Counted from the start of the drag, so errors don't add up over the frames: a piece
            // that started at x = 10, with the pointer going from 2 to 5, lands at 10 - (2 - 5) =
            // 13.
            Vector2 moved = workPieceStart - (mouseDownWorld - m);
            rect->set_position(Vector3(moved.x, moved.y, rect->get_position().z));
            return;
        }
        mouseDragging = true;
        skipToToggle = true;
    }
    if (!skipToToggle)
    {
        // Refreshed in every frame without both buttons held, so a drag starts from where the
        // piece and the pointer were just before the second button went down.
        Vector3 at = WorkPieceRect()->get_position();
        workPieceStart = Vector2(at.x, at.y);
        Vector3 down = ScreenToWorld(Vector2(mouse.x, mouse.y));
        mouseDownWorld = Vector2(down.x, down.y);
        mouseDragging = false;
    }

    if (Input::GetMouseButtonUp(0) && Input::GetMouseButtonUp(1))
        SetMenuOpen(!IsMenuOpen());
    DrawingSettings* settings = DrawingSettings::get_Instance();
    // Done before the menu and UI check, so the wheel zooms even with the menu open or the pointer
    // over a control.
    settings->set_Zoom(settings->get_Zoom() + Input::GetAxis(AOT_STRING(kScrollAxis)) * zoomSpeed);
    if (IsMenuOpen() || get_Instance()->pointerOverUi)
        return;

    DrawingToolMode mode = settings->get_ToolMode();
    bool dots = mode != DrawingToolMode::TipLine && mode != DrawingToolMode::FingerLine;
    BurnTool* dotTool = aot::Checked(burnTool);
    LineBurnTool* line = aot::Checked(lineTool);
    Vector3 point(world.x, world.y, 0.0f);
    if (Input::GetMouseButtonDown(0))
    {
        if (dots)
            dotTool->HandlePointer(BurnTool::kPress, point);
        else
            line->HandlePointer(BurnTool::kPress, point);
        // The button also counts as held in the frame it goes down; without this return a hold or
        // move would follow the press at once.
        return;
    }
    if (Input::GetMouseButton(0))
    {
        if (dots)
            dotTool->HandlePointer(BurnTool::kHold, point);
        else
            line->HandlePointer(BurnTool::kMove, point);
        return;
    }
    if (Input::GetMouseButtonUp(0))
        line->HandlePointer(BurnTool::kRelease, point);
}
} // namespace Game
