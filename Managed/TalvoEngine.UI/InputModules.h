#pragma once

// Input modules turn the engine's input into UI events. They sit beside the event
// system, which ticks all of them and lets the active one process each frame.

#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine/Input.h"

namespace TalvoEngine::UI
{
class InputModuleBase : public UiComponent
{
    AOT_CLASS(InputModuleBase, UiComponent)
    InputModuleBase();

    virtual void ProcessFrame() = 0;
    virtual MoveEventArgs* MoveArgsFor(float x, float y, float deadZone);
    virtual UiEventArgs* EventArgsForFrame();
    virtual bool IsPointerOverObject(int32_t) { return false; }
    virtual bool WantsActivation() { return get_isActiveAndEnabled(); }
    virtual void Deactivate() {}
    virtual void Activate() {}
    virtual void Tick() {}
    virtual bool IsSupported() { return true; }

    void OnEnable() override;
    void OnDisable() override;

    EventSystem* get_system() { return m_System; }

    static RaycastResult FirstHit(HitList* results);
    static NavDirection DirectionOf(float x, float y) { return DirectionOf(x, y, 0.6f); }
    static NavDirection DirectionOf(float x, float y, float deadZone);
    static GameObject* CommonAncestor(GameObject* a, GameObject* b);
    void UpdateHover(PointerEventArgs* pointer, GameObject* newTarget);

    HitList* m_HitCache;
    MoveEventArgs* m_CachedMoveArgs;
    EventSystem* m_System;
    UiEventArgs* m_CachedEventArgs;
};

enum class PressPhase : int32_t
{
    Pressed = 0,
    Released = 1,
    PressedAndReleased = 2,
    Unchanged = 3,
};
AOT_ENUM(PressPhase)

class ButtonFrameData final : public System::Object
{
    AOT_CLASS(ButtonFrameData, System::Object)
    ButtonFrameData() { phase = PressPhase::Unchanged; }

    bool PressedNow() { return phase == PressPhase::Pressed || phase == PressPhase::PressedAndReleased; }
    bool ReleasedNow() { return phase == PressPhase::Released || phase == PressPhase::PressedAndReleased; }

    PressPhase phase;
    PointerEventArgs* pointer;
};

class MouseButtonSlot final : public System::Object
{
    AOT_CLASS(MouseButtonSlot, System::Object)
    explicit MouseButtonSlot(PointerButton which)
    {
        button = which;
        frameData = aot::New<ButtonFrameData>();
    }

    PointerButton button;
    ButtonFrameData* frameData;
};

class MouseFrameState final : public System::Object
{
    AOT_CLASS(MouseFrameState, System::Object)
    MouseFrameState() { trackedButtons = aot::New<System::Collections::Generic::List<MouseButtonSlot*>>(); }

    MouseButtonSlot* SlotFor(PointerButton button);
    void SetSlot(PointerButton button, PressPhase phase, PointerEventArgs* pointer);
    bool AnyPressNow();
    bool AnyReleaseNow();

    System::Collections::Generic::List<MouseButtonSlot*>* trackedButtons;
};

class PointerModuleBase : public InputModuleBase
{
    AOT_CLASS(PointerModuleBase, InputModuleBase)
    using PointerMap = System::Collections::Generic::Dictionary<int32_t, PointerEventArgs*>;
    static constexpr int32_t kLeftMousePointer = -1;
    static constexpr int32_t kRightMousePointer = -2;
    static constexpr int32_t kMiddleMousePointer = -3;

    PointerModuleBase();

    virtual MouseFrameState* ReadMouse() { return ReadMouse(0); }
    virtual MouseFrameState* ReadMouse(int32_t id);
    virtual void ProcessHover(PointerEventArgs* pointer);
    virtual void ProcessDragging(PointerEventArgs* pointer);
    bool IsPointerOverObject(int32_t id) override;

    bool LookupPointer(int32_t id, PointerEventArgs*& pointer, bool create);
    void ForgetPointer(PointerEventArgs* pointer);
    PointerEventArgs* PointerForTouch(Touch touch, bool& pressed, bool& released);
    static void CopyPointerState(PointerEventArgs* from, PointerEventArgs* to);
    PressPhase PhaseOfMouseButton(int32_t button);
    PointerEventArgs* LastPointerArgs(int32_t id);
    static bool DragThresholdPassed(Vector2 pressAt, Vector2 now, float threshold, bool apply);
    void ClearAll();
    void DeselectIfOther(GameObject* target, PointerEventArgs* pointer);
    System::String* ToString() override;

    // The press and release steps of a touch (or of the mouse standing in for one).
    void ProcessTouchPress(PointerEventArgs* pointer, bool pressed, bool released);

    PointerMap* m_Pointers;
    MouseFrameState* m_MouseFrame;

protected:
    void PressSteps(PointerEventArgs* pointer, GameObject* target, bool updateHover);
    void ReleaseSteps(PointerEventArgs* pointer, GameObject* target);
    // Every touch of the frame but indirect ones; true when there were touches.
    bool ProcessAllTouches();
    static GameObject* ObjectUnder(PointerEventArgs* pointer) { return pointer->pointerCurrentRaycast.m_GameObject; }
};

class StandaloneInputModule : public PointerModuleBase
{
    AOT_CLASS(StandaloneInputModule, PointerModuleBase)
    StandaloneInputModule();

    void Tick() override;
    bool IsSupported() override;
    bool WantsActivation() override;
    void Activate() override;
    void Deactivate() override { ClearAll(); }
    void ProcessFrame() override;

    bool SendSelectionUpdate();
    bool SendMove();
    bool SendSubmitAndCancel();
    Vector2 RawMoveVector();
    bool ProcessTouches();
    void ProcessMouse() { ProcessMouse(0); }
    void ProcessMouse(int32_t id);
    void ProcessMousePress(ButtonFrameData* frameData);

    // Old names, kept for old scripts.
    bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
    void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
    int32_t get_legacyInputMode() { return 0; }

    System::String* m_HorizontalAxis;
    System::String* m_VerticalAxis;
    System::String* m_SubmitButton;
    System::String* m_CancelButton;
    float m_ActionsPerSecond;
    float m_RepeatDelay;
    bool m_ForceModuleActive;
    float m_LastActionTime;
    Vector2 m_LastMove;
    int32_t m_MoveRepeatCount;
    Vector2 m_PreviousMouse;
    Vector2 m_CurrentMouse;
};

// Touch only; the standalone module handles touches as well now.
class TouchInputModule : public PointerModuleBase
{
    AOT_CLASS(TouchInputModule, PointerModuleBase)
    TouchInputModule() {}

    void Tick() override;
    bool IsSupported() override { return m_ForceModuleActive || Input::get_touchSupported(); }
    bool WantsActivation() override;
    void ProcessFrame() override;
    void Deactivate() override { ClearAll(); }
    System::String* ToString() override;

    bool UsesMouseAsTouch() { return !Input::get_touchSupported(); }
    void ProcessMouseAsTouch();
    void ProcessTouches();

    bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
    void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }

    Vector2 m_PreviousMouse;
    Vector2 m_CurrentMouse;
    bool m_ForceModuleActive;
};
} // namespace TalvoEngine::UI
