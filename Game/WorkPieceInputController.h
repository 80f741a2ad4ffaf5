#pragma once

// Touches on the work piece: drops those over UI elements that block burning, pans and
// pinch-zooms with two fingers, toggles the menu with a two-finger tap, keeps the zoomed
// work piece in bounds, and sends the first finger to the tool of the tool mode.

#include "Game/BurnTool.h"
#include "Game/GameSingleton.h"
#include "Game/LineBurnTool.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace Game
{
class PointerUsedHandler final : public aot::DelegateOf<void()>
{
    AOT_CLASS(PointerUsedHandler, aot::DelegateOf<void()>)
    PointerUsedHandler() {}
};

class WorkPieceInputController final : public GameSingleton<WorkPieceInputController>
{
    AOT_CLASS(WorkPieceInputController, GameSingleton<WorkPieceInputController>)
    WorkPieceInputController();

    void Start();
    void Update();
    void HandleTouches();
    // The same gestures from a mouse (the left button burns, both buttons pan, the wheel
    // zooms); the frame update takes this way where a mouse is present (a desktop without
    // touch screen), else the touches.
    void HandleMouse();
    bool IsMenuOpen();
    void SetMenuOpen(bool open);
    bool IsMouseDragging() { return mouseDragging; }
    void SetMouseDragging(bool value) { mouseDragging = value; }
    void add_pointerUsed(PointerUsedHandler* handler) { pointerUsed = aot::CombineDelegates(pointerUsed, handler); }
    void remove_pointerUsed(PointerUsedHandler* handler) { pointerUsed = aot::RemoveDelegate(pointerUsed, handler); }

    // The tag of UI elements under which touches never reach the tools.
    static constexpr char kBlockingTag[] = "BlocksBurning";
    // The mouse wheel's axis.
    static constexpr char kScrollAxis[] = "Mouse ScrollWheel";

    LineBurnTool* lineTool;
    BurnTool* burnTool;
    TalvoEngine::GameObject* menuPanel;
    float zoomSpeed;
    float panSpeed;
    TalvoEngine::GameObject* workPiece;
    TalvoEngine::UI::PointerEventArgs* eventData;
    TalvoEngine::UI::HitList* raycastResults;
    System::Collections::Generic::List<TalvoEngine::Touch>* touches;
    bool mouseDragging;
    TalvoEngine::Vector2 mouseDownWorld;
    TalvoEngine::Vector2 workPieceStart;
    bool panning;
    bool pinching;
    bool twoFingerGesture;
    TalvoEngine::Vector2 touchStart0;
    TalvoEngine::Vector2 touchStart1;
    // A touch over a blocking UI element was dropped this frame.
    bool pointerOverUi;
    PointerUsedHandler* pointerUsed;

private:
    // Whether a UI element with the blocking tag lies under the screen point.
    bool BlockedAt(TalvoEngine::Vector2 position);
    void KeepInBounds();
    TalvoEngine::RectTransform* WorkPieceRect();
};
} // namespace Game
