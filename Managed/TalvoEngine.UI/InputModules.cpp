#include "Managed/TalvoEngine.UI/InputModules.h"

#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine::UI
{
namespace
{
using Dispatcher = UiEventDispatcher;

Vector2 MousePosition()
{
    Vector3 position = Input::get_mousePosition();
    return Vector2(position.x, position.y);
}

bool SameObject(GameObject* a, GameObject* b)
{
    return Same(a, b);
}
} // namespace

// ---- InputModuleBase ---------------------------------------------------------------------

InputModuleBase::InputModuleBase()
{
    m_HitCache = aot::New<HitList>();
}

MoveEventArgs* InputModuleBase::MoveArgsFor(float x, float y, float deadZone)
{
    if (m_CachedMoveArgs == nullptr)
        m_CachedMoveArgs = aot::New<MoveEventArgs>(m_System);
    m_CachedMoveArgs->ClearConsumed();
    m_CachedMoveArgs->moveAmount = Vector2(x, y);
    m_CachedMoveArgs->direction = DirectionOf(x, y, deadZone);
    return m_CachedMoveArgs;
}

UiEventArgs* InputModuleBase::EventArgsForFrame()
{
    if (m_CachedEventArgs == nullptr)
        m_CachedEventArgs = aot::New<UiEventArgs>(m_System);
    m_CachedEventArgs->ClearConsumed();
    return m_CachedEventArgs;
}

void InputModuleBase::OnEnable()
{
    // Without an event system on the object this raises, and the module never runs.
    m_System = GetComponent<EventSystem>();
    aot::Checked(m_System)->RefreshModules();
}

void InputModuleBase::OnDisable()
{
    aot::Checked(m_System)->RefreshModules();
}

RaycastResult InputModuleBase::FirstHit(HitList* results)
{
    for (int32_t i = 0; i < aot::Checked(results)->get_Count(); ++i)
    {
        RaycastResult hit = results->get_Item(i);
        if (Alive(hit.m_GameObject))
            return hit;
    }
    return RaycastResult();
}

NavDirection InputModuleBase::DirectionOf(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return NavDirection::None;
    if (std::abs(x) > std::abs(y))
        return x > 0.0f ? NavDirection::Right : NavDirection::Left;
    return y > 0.0f ? NavDirection::Up : NavDirection::Down;
}

GameObject* InputModuleBase::CommonAncestor(GameObject* a, GameObject* b)
{
    if (!Alive(a) || !Alive(b))
        return nullptr;
    for (Transform* ta = a->get_transform(); Alive(ta); ta = ta->get_parent())
        for (Transform* tb = b->get_transform(); Alive(tb); tb = tb->get_parent())
            if (Same(ta, tb))
                return ta->get_gameObject();
    return nullptr;
}

void InputModuleBase::UpdateHover(PointerEventArgs* pointer, GameObject* newTarget)
{
    if (!Alive(newTarget) || !Alive(pointer->hoverTarget))
    {
        for (int32_t i = 0; i < pointer->hoveredObjects->get_Count(); ++i)
            Dispatcher::Deliver(pointer->hoveredObjects->get_Item(i), pointer, Dispatcher::get_exitCall());
        pointer->hoveredObjects->Clear();
        if (!Alive(newTarget))
        {
            pointer->hoverTarget = nullptr;
            return;
        }
    }
    if (SameObject(pointer->hoverTarget, newTarget))
        return;
    GameObject* root = CommonAncestor(pointer->hoverTarget, newTarget);
    if (Alive(pointer->hoverTarget))
    {
        for (Transform* t = pointer->hoverTarget->get_transform(); Alive(t); t = t->get_parent())
        {
            if (Alive(root) && Same(root->get_transform(), t))
                break;
            GameObject* left = t->get_gameObject();
            Dispatcher::Deliver(left, pointer, Dispatcher::get_exitCall());
            pointer->hoveredObjects->Remove(left);
        }
    }
    pointer->hoverTarget = newTarget;
    for (Transform* t = newTarget->get_transform(); Alive(t) && !SameObject(t->get_gameObject(), root); t = t->get_parent())
    {
        GameObject* entered = t->get_gameObject();
        Dispatcher::Deliver(entered, pointer, Dispatcher::get_enterCall());
        pointer->hoveredObjects->Add(entered);
    }
}

AOT_DEFINE_CLASS(InputModuleBase, "TalvoEngine.UI", "InputModuleBase")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_FIELD(m_HitCache).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedMoveArgs).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_System).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedEventArgs).Flags(aot::kFieldPrivate);
    AOT_METHOD(ProcessFrame);
    AOT_METHOD(MoveArgsFor);
    AOT_METHOD(EventArgsForFrame);
    AOT_METHOD(IsPointerOverObject);
    AOT_METHOD(WantsActivation);
    AOT_METHOD(Deactivate);
    AOT_METHOD(Activate);
    AOT_METHOD(Tick);
    AOT_METHOD(IsSupported);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(get_system);
    AOT_METHOD(FirstHit);
    AOT_METHOD_SIG(DirectionOf, NavDirection (*)(float, float));
    AOT_METHOD_SIG(DirectionOf, NavDirection (*)(float, float, float));
    AOT_METHOD(CommonAncestor);
    AOT_METHOD(UpdateHover);
}

// ---- Mouse frame records -------------------------------------------------------------------

AOT_DEFINE_ENUM(PressPhase, "TalvoEngine.UI", "PressPhase", {"Pressed", 0}, {"Released", 1}, {"PressedAndReleased", 2}, {"Unchanged", 3})

AOT_DEFINE_CLASS(ButtonFrameData, "TalvoEngine.UI", "ButtonFrameData")
{
    AOT_FIELD(phase);
    AOT_FIELD(pointer);
    AOT_METHOD(PressedNow);
    AOT_METHOD(ReleasedNow);
}

AOT_DEFINE_CLASS(MouseButtonSlot, "TalvoEngine.UI", "MouseButtonSlot")
{
    AOT_FIELD(button);
    AOT_FIELD(frameData);
}

MouseButtonSlot* MouseFrameState::SlotFor(PointerButton button)
{
    for (int32_t i = 0; i < trackedButtons->get_Count(); ++i)
        if (trackedButtons->get_Item(i)->button == button)
            return trackedButtons->get_Item(i);
    MouseButtonSlot* slot = aot::New<MouseButtonSlot>(button);
    trackedButtons->Add(slot);
    return slot;
}

void MouseFrameState::SetSlot(PointerButton button, PressPhase phase, PointerEventArgs* pointer)
{
    ButtonFrameData* data = SlotFor(button)->frameData;
    data->phase = phase;
    data->pointer = pointer;
}

bool MouseFrameState::AnyPressNow()
{
    for (int32_t i = 0; i < trackedButtons->get_Count(); ++i)
        if (trackedButtons->get_Item(i)->frameData->PressedNow())
            return true;
    return false;
}

bool MouseFrameState::AnyReleaseNow()
{
    for (int32_t i = 0; i < trackedButtons->get_Count(); ++i)
        if (trackedButtons->get_Item(i)->frameData->ReleasedNow())
            return true;
    return false;
}

AOT_DEFINE_CLASS(MouseFrameState, "TalvoEngine.UI", "MouseFrameState")
{
    AOT_FIELD(trackedButtons).Flags(aot::kFieldPrivate);
    AOT_METHOD(SlotFor);
    AOT_METHOD(SetSlot);
    AOT_METHOD(AnyPressNow);
    AOT_METHOD(AnyReleaseNow);
}

// ---- PointerModuleBase ---------------------------------------------------------------------

PointerModuleBase::PointerModuleBase()
{
    m_Pointers = aot::New<PointerMap>();
    m_MouseFrame = aot::New<MouseFrameState>();
}

bool PointerModuleBase::LookupPointer(int32_t id, PointerEventArgs*& pointer, bool create)
{
    if (m_Pointers->TryGetValue(id, pointer))
        return false;
    pointer = nullptr;
    if (!create)
        return false;
    pointer = aot::New<PointerEventArgs>(m_System);
    pointer->id = id;
    m_Pointers->Add(id, pointer);
    return true;
}

void PointerModuleBase::ForgetPointer(PointerEventArgs* pointer)
{
    m_Pointers->Remove(aot::Checked(pointer)->id);
}

PointerEventArgs* PointerModuleBase::PointerForTouch(Touch touch, bool& pressed, bool& released)
{
    PointerEventArgs* p = nullptr;
    bool created = LookupPointer(touch.m_FingerId, p, true);
    p->ClearConsumed();
    int32_t phase = static_cast<int32_t>(touch.m_Phase);
    pressed = created || phase == 0;
    released = phase == 4 || phase == 3;
    if (created)
        p->location = touch.m_Position;
    p->motion = pressed ? Vector2() : Vector2::op_Subtraction(touch.m_Position, p->location);
    p->location = touch.m_Position;
    p->pointerButton = PointerButton::Left;
    m_System->CollectHits(p, m_HitCache);
    p->pointerCurrentRaycast = FirstHit(m_HitCache);
    m_HitCache->Clear();
    return p;
}

void PointerModuleBase::CopyPointerState(PointerEventArgs* from, PointerEventArgs* to)
{
    to->location = from->location;
    to->motion = from->motion;
    to->scrollAmount = from->scrollAmount;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->hoverTarget = from->hoverTarget;
}

PressPhase PointerModuleBase::PhaseOfMouseButton(int32_t button)
{
    bool down = Input::GetMouseButtonDown(button);
    bool up = Input::GetMouseButtonUp(button);
    if (down && up)
        return PressPhase::PressedAndReleased;
    if (down)
        return PressPhase::Pressed;
    if (up)
        return PressPhase::Released;
    return PressPhase::Unchanged;
}

PointerEventArgs* PointerModuleBase::LastPointerArgs(int32_t id)
{
    PointerEventArgs* pointer = nullptr;
    LookupPointer(id, pointer, false);
    return pointer;
}

bool PointerModuleBase::IsPointerOverObject(int32_t id)
{
    PointerEventArgs* pointer = LastPointerArgs(id);
    return pointer != nullptr && Alive(pointer->hoverTarget);
}

MouseFrameState* PointerModuleBase::ReadMouse(int32_t)
{
    PointerEventArgs* left = nullptr;
    bool created = LookupPointer(kLeftMousePointer, left, true);
    left->ClearConsumed();
    if (created)
        left->location = MousePosition();
    Vector2 position = MousePosition();
    left->motion = Vector2::op_Subtraction(position, left->location);
    left->location = position;
    left->scrollAmount = Input::get_mouseScrollDelta();
    left->pointerButton = PointerButton::Left;
    m_System->CollectHits(left, m_HitCache);
    left->pointerCurrentRaycast = FirstHit(m_HitCache);
    m_HitCache->Clear();

    PointerEventArgs* right = nullptr;
    LookupPointer(kRightMousePointer, right, true);
    CopyPointerState(left, right);
    right->pointerButton = PointerButton::Right;
    PointerEventArgs* middle = nullptr;
    LookupPointer(kMiddleMousePointer, middle, true);
    CopyPointerState(left, middle);
    middle->pointerButton = PointerButton::Middle;

    m_MouseFrame->SetSlot(PointerButton::Left, PhaseOfMouseButton(0), left);
    m_MouseFrame->SetSlot(PointerButton::Right, PhaseOfMouseButton(1), right);
    m_MouseFrame->SetSlot(PointerButton::Middle, PhaseOfMouseButton(2), middle);
    return m_MouseFrame;
}

void PointerModuleBase::ProcessHover(PointerEventArgs* pointer)
{
    UpdateHover(pointer, ObjectUnder(pointer));
}

bool PointerModuleBase::DragThresholdPassed(Vector2 pressAt, Vector2 now, float threshold, bool apply)
{
    if (!apply)
        return true;
    return Vector2::op_Subtraction(pressAt, now).get_sqrMagnitude() >= threshold * threshold;
}

void PointerModuleBase::ProcessDragging(PointerEventArgs* pointer)
{
    if (!pointer->IsMoving())
        return;
    if (Alive(pointer->dragTarget) && !pointer->isDragging &&
        DragThresholdPassed(pointer->pressLocation, pointer->location, static_cast<float>(m_System->get_dragStartDistance()),
                            pointer->applyDragThreshold))
    {
        Dispatcher::Deliver(pointer->dragTarget, pointer, Dispatcher::get_dragBeginCall());
        pointer->isDragging = true;
    }
    if (pointer->isDragging && Alive(pointer->dragTarget))
    {
        // A drag that took over from another object ends that object's press.
        if (!SameObject(pointer->get_pressTarget(), pointer->dragTarget))
        {
            Dispatcher::Deliver(pointer->get_pressTarget(), pointer, Dispatcher::get_upCall());
            pointer->clickEligible = false;
            pointer->set_pressTarget(nullptr);
            pointer->rawPressTarget = nullptr;
        }
        Dispatcher::Deliver(pointer->dragTarget, pointer, Dispatcher::get_dragCall());
    }
}

void PointerModuleBase::DeselectIfOther(GameObject* target, PointerEventArgs* pointer)
{
    GameObject* selectable = Dispatcher::FindReceiver<ISelectReceiver>(target);
    if (!SameObject(selectable, m_System->get_selectedObject()))
        m_System->SelectObject(nullptr, pointer);
}

void PointerModuleBase::ClearAll()
{
    UiEventArgs* args = EventArgsForFrame();
    m_Pointers->ForEach([this](int32_t, PointerEventArgs* pointer) { UpdateHover(pointer, nullptr); });
    m_Pointers->Clear();
    m_System->SelectObject(nullptr, args);
}

void PointerModuleBase::PressSteps(PointerEventArgs* pointer, GameObject* target, bool updateHover)
{
    pointer->clickEligible = true;
    pointer->motion = Vector2();
    pointer->isDragging = false;
    pointer->applyDragThreshold = true;
    pointer->pressLocation = pointer->location;
    pointer->pointerPressRaycast = pointer->pointerCurrentRaycast;
    DeselectIfOther(target, pointer);
    if (updateHover && !SameObject(pointer->hoverTarget, target))
    {
        UpdateHover(pointer, target);
        pointer->hoverTarget = target;
    }
    GameObject* newPress = Dispatcher::DeliverUpward(target, pointer, Dispatcher::get_downCall());
    if (newPress == nullptr)
        newPress = Dispatcher::FindReceiver<IPointerClickReceiver>(target);
    float now = Time::get_unscaledTime();
    if (SameObject(newPress, pointer->previousPressTarget))
    {
        pointer->consecutiveClicks = now - pointer->lastClickTime < 0.3f ? pointer->consecutiveClicks + 1 : 1;
        pointer->lastClickTime = now;
    }
    else
    {
        pointer->consecutiveClicks = 1;
    }
    pointer->set_pressTarget(newPress);
    pointer->rawPressTarget = target;
    pointer->lastClickTime = now;
    pointer->dragTarget = Dispatcher::FindReceiver<IDragReceiver>(target);
    if (Alive(pointer->dragTarget))
        Dispatcher::Deliver(pointer->dragTarget, pointer, Dispatcher::get_dragInitCall());
}

void PointerModuleBase::ReleaseSteps(PointerEventArgs* pointer, GameObject* target)
{
    Dispatcher::Deliver(pointer->get_pressTarget(), pointer, Dispatcher::get_upCall());
    GameObject* clickReceiver = Dispatcher::FindReceiver<IPointerClickReceiver>(target);
    if (SameObject(pointer->get_pressTarget(), clickReceiver) && pointer->clickEligible)
        Dispatcher::Deliver(pointer->get_pressTarget(), pointer, Dispatcher::get_clickCall());
    else if (Alive(pointer->dragTarget) && pointer->isDragging)
        Dispatcher::DeliverUpward(target, pointer, Dispatcher::get_dropCall());
    pointer->clickEligible = false;
    pointer->set_pressTarget(nullptr);
    pointer->rawPressTarget = nullptr;
    if (Alive(pointer->dragTarget) && pointer->isDragging)
        Dispatcher::Deliver(pointer->dragTarget, pointer, Dispatcher::get_dragEndCall());
    pointer->isDragging = false;
    pointer->dragTarget = nullptr;
}

void PointerModuleBase::ProcessTouchPress(PointerEventArgs* pointer, bool pressed, bool released)
{
    GameObject* target = ObjectUnder(pointer);
    if (pressed)
        PressSteps(pointer, target, true);
    if (released)
    {
        ReleaseSteps(pointer, target);
        Dispatcher::DeliverUpward(pointer->hoverTarget, pointer, Dispatcher::get_exitCall());
        pointer->hoverTarget = nullptr;
    }
}

namespace
{
// Touches of kind 1 (indirect) are not the UI's.
constexpr TouchType kIgnoredTouch = static_cast<TouchType>(1);
} // namespace

bool PointerModuleBase::ProcessAllTouches()
{
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
    {
        Touch touch = Input::GetTouch(i);
        if (touch.m_Type == kIgnoredTouch)
            continue;
        bool pressed = false;
        bool released = false;
        PointerEventArgs* pointer = PointerForTouch(touch, pressed, released);
        ProcessTouchPress(pointer, pressed, released);
        if (!released)
        {
            ProcessHover(pointer);
            ProcessDragging(pointer);
        }
        else
        {
            ForgetPointer(pointer);
        }
    }
    return Input::get_touchCount() > 0;
}

System::String* PointerModuleBase::ToString()
{
    std::string text = "<b>Pointer Input Module of type: </b>" + aot::ObjectGetClass(this)->fullName + "\n";
    m_Pointers->ForEach([&text](int32_t id, PointerEventArgs* pointer) {
        if (pointer == nullptr)
            return;
        text += "<B>Pointer:</b> " + std::to_string(id) + "\n" + TextOf(pointer) + "\n";
    });
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(PointerModuleBase, "TalvoEngine.UI", "PointerModuleBase")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_FIELD(m_Pointers).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_MouseFrame).Flags(aot::kFieldPrivate);
    AOT_METHOD_SIG(ReadMouse, MouseFrameState* (Self::*)());
    AOT_METHOD_SIG(ReadMouse, MouseFrameState* (Self::*)(int32_t));
    AOT_METHOD(ProcessHover);
    AOT_METHOD(ProcessDragging);
    AOT_METHOD(IsPointerOverObject).Virtual();
    AOT_METHOD(LookupPointer);
    AOT_METHOD(ForgetPointer);
    AOT_METHOD(PointerForTouch);
    AOT_METHOD(CopyPointerState);
    AOT_METHOD(PhaseOfMouseButton);
    AOT_METHOD(LastPointerArgs);
    AOT_METHOD(DragThresholdPassed);
    AOT_METHOD(ClearAll);
    AOT_METHOD(DeselectIfOther);
    AOT_METHOD(ProcessTouchPress);
    AOT_METHOD(ToString).Virtual();
}

// ---- StandaloneInputModule -----------------------------------------------------------------

StandaloneInputModule::StandaloneInputModule()
{
    // The engine's default input settings define these four.
    m_HorizontalAxis = AOT_STRING("Horizontal");
    m_VerticalAxis = AOT_STRING("Vertical");
    m_SubmitButton = AOT_STRING("Submit");
    m_CancelButton = AOT_STRING("Cancel");
    m_ActionsPerSecond = 10.0f;
    m_RepeatDelay = 0.5f;
}

void StandaloneInputModule::Tick()
{
    m_PreviousMouse = m_CurrentMouse;
    m_CurrentMouse = MousePosition();
}

bool StandaloneInputModule::IsSupported()
{
    return m_ForceModuleActive || Input::get_mousePresent() || Input::get_touchSupported();
}

bool StandaloneInputModule::WantsActivation()
{
    if (!InputModuleBase::WantsActivation())
        return false;
    // Every query is made every time.
    bool submit = Input::GetButtonDown(m_SubmitButton);
    bool cancel = Input::GetButtonDown(m_CancelButton);
    float horizontal = Input::GetAxisRaw(m_HorizontalAxis);
    float vertical = Input::GetAxisRaw(m_VerticalAxis);
    float moved = Vector2::op_Subtraction(m_CurrentMouse, m_PreviousMouse).get_sqrMagnitude();
    bool pressed = Input::GetMouseButtonDown(0);
    int32_t touches = Input::get_touchCount();
    return m_ForceModuleActive || submit || cancel || !Mathf::Approximately(horizontal, 0.0f) ||
           !Mathf::Approximately(vertical, 0.0f) || moved > 0.0f || pressed || touches > 0;
}

void StandaloneInputModule::Activate()
{
    m_CurrentMouse = MousePosition();
    m_PreviousMouse = m_CurrentMouse;
    GameObject* target = m_System->get_selectedObject();
    if (!Alive(target))
        target = m_System->get_firstSelected();
    m_System->SelectObject(target, EventArgsForFrame());
}

void StandaloneInputModule::ProcessFrame()
{
    bool handled = SendSelectionUpdate();
    if (m_System->get_navigationEnabled())
    {
        if (!handled)
            handled = SendMove();
        if (!handled)
            SendSubmitAndCancel();
    }
    if (!ProcessTouches())
        ProcessMouse(0);
}

bool StandaloneInputModule::SendSelectionUpdate()
{
    if (!Alive(m_System->get_selectedObject()))
        return false;
    UiEventArgs* args = EventArgsForFrame();
    Dispatcher::Deliver(m_System->get_selectedObject(), args, Dispatcher::get_selectionUpdateCall());
    return args->IsConsumed();
}

Vector2 StandaloneInputModule::RawMoveVector()
{
    Vector2 move(Input::GetAxisRaw(m_HorizontalAxis), Input::GetAxisRaw(m_VerticalAxis));
    if (Input::GetButtonDown(m_HorizontalAxis))
    {
        if (move.x < 0.0f)
            move.x = -1.0f;
        if (move.x > 0.0f)
            move.x = 1.0f;
    }
    if (Input::GetButtonDown(m_VerticalAxis))
    {
        if (move.y < 0.0f)
            move.y = -1.0f;
        if (move.y > 0.0f)
            move.y = 1.0f;
    }
    return move;
}

bool StandaloneInputModule::SendMove()
{
    float now = Time::get_unscaledTime();
    Vector2 move = RawMoveVector();
    if (Mathf::Approximately(move.x, 0.0f) && Mathf::Approximately(move.y, 0.0f))
    {
        m_MoveRepeatCount = 0;
        return false;
    }
    bool allow = Input::GetButtonDown(m_HorizontalAxis) || Input::GetButtonDown(m_VerticalAxis);
    bool similar = Vector2::Dot(move, m_LastMove) > 0.0f;
    if (!allow)
    {
        if (similar && m_MoveRepeatCount == 1)
            allow = now > m_LastActionTime + m_RepeatDelay;
        else
            allow = now > m_LastActionTime + 1.0f / m_ActionsPerSecond;
    }
    if (!allow)
        return false;
    MoveEventArgs* args = MoveArgsFor(move.x, move.y, 0.6f);
    if (args->direction != NavDirection::None)
    {
        Dispatcher::Deliver(m_System->get_selectedObject(), args, Dispatcher::get_moveCall());
        m_MoveRepeatCount = similar ? m_MoveRepeatCount + 1 : 1;
        m_LastActionTime = now;
        m_LastMove = move;
    }
    else
    {
        m_MoveRepeatCount = 0;
    }
    return args->IsConsumed();
}

bool StandaloneInputModule::SendSubmitAndCancel()
{
    if (!Alive(m_System->get_selectedObject()))
        return false;
    UiEventArgs* args = EventArgsForFrame();
    if (Input::GetButtonDown(m_SubmitButton))
        Dispatcher::Deliver(m_System->get_selectedObject(), args, Dispatcher::get_submitCall());
    if (Input::GetButtonDown(m_CancelButton))
        Dispatcher::Deliver(m_System->get_selectedObject(), args, Dispatcher::get_cancelCall());
    return args->IsConsumed();
}

bool StandaloneInputModule::ProcessTouches()
{
    return ProcessAllTouches();
}

void StandaloneInputModule::ProcessMouse(int32_t id)
{
    MouseFrameState* state = ReadMouse(id);
    ButtonFrameData* left = state->SlotFor(PointerButton::Left)->frameData;
    ProcessMousePress(left);
    ProcessHover(left->pointer);
    ProcessDragging(left->pointer);
    for (PointerButton button : {PointerButton::Right, PointerButton::Middle})
    {
        ButtonFrameData* data = state->SlotFor(button)->frameData;
        ProcessMousePress(data);
        ProcessDragging(data->pointer);
    }
    if (!Mathf::Approximately(left->pointer->scrollAmount.get_sqrMagnitude(), 0.0f))
    {
        GameObject* receiver = Dispatcher::FindReceiver<IScrollReceiver>(ObjectUnder(left->pointer));
        Dispatcher::DeliverUpward(receiver, left->pointer, Dispatcher::get_scrollCall());
    }
}

void StandaloneInputModule::ProcessMousePress(ButtonFrameData* frameData)
{
    PointerEventArgs* pointer = frameData->pointer;
    GameObject* target = ObjectUnder(pointer);
    if (frameData->PressedNow())
        PressSteps(pointer, target, false);
    if (frameData->ReleasedNow())
    {
        ReleaseSteps(pointer, target);
        if (!SameObject(target, pointer->hoverTarget))
        {
            UpdateHover(pointer, nullptr);
            UpdateHover(pointer, target);
        }
    }
}

AOT_DEFINE_CLASS(StandaloneInputModule, "TalvoEngine.UI", "StandaloneInputModule")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Standalone Input Module">);
    AOT_FIELD(m_HorizontalAxis).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_VerticalAxis).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_SubmitButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CancelButton).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ActionsPerSecond).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_RepeatDelay).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ForceModuleActive)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"m_AllowActivationOnMobileDevice">);
    AOT_FIELD(m_LastActionTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastMove).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_MoveRepeatCount).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_PreviousMouse).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CurrentMouse).Flags(aot::kFieldPrivate);
    AOT_METHOD(Tick).Virtual();
    AOT_METHOD(IsSupported).Virtual();
    AOT_METHOD(WantsActivation).Virtual();
    AOT_METHOD(Activate).Virtual();
    AOT_METHOD(Deactivate).Virtual();
    AOT_METHOD(ProcessFrame).Virtual();
    AOT_METHOD(SendSelectionUpdate);
    AOT_METHOD(SendMove);
    AOT_METHOD(SendSubmitAndCancel);
    AOT_METHOD(RawMoveVector);
    AOT_METHOD(ProcessTouches);
    AOT_METHOD_SIG(ProcessMouse, void (Self::*)());
    AOT_METHOD_SIG(ProcessMouse, void (Self::*)(int32_t));
    AOT_METHOD(ProcessMousePress);
    AOT_METHOD(get_allowActivationOnMobileDevice).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(set_allowActivationOnMobileDevice).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(get_legacyInputMode).Attribute<ObsoleteInPlayerAttribute>();
}

// ---- TouchInputModule ----------------------------------------------------------------------

void TouchInputModule::Tick()
{
    m_PreviousMouse = m_CurrentMouse;
    m_CurrentMouse = MousePosition();
}

bool TouchInputModule::WantsActivation()
{
    if (!InputModuleBase::WantsActivation())
        return false;
    if (m_ForceModuleActive)
        return true;
    if (UsesMouseAsTouch())
    {
        bool pressed = Input::GetMouseButtonDown(0);
        bool moved = Vector2::op_Subtraction(m_CurrentMouse, m_PreviousMouse).get_sqrMagnitude() > 0.0f;
        return pressed || moved;
    }
    return Input::get_touchCount() > 0;
}

void TouchInputModule::ProcessFrame()
{
    if (UsesMouseAsTouch())
        ProcessMouseAsTouch();
    else
        ProcessTouches();
}

void TouchInputModule::ProcessMouseAsTouch()
{
    ButtonFrameData* data = ReadMouse(0)->SlotFor(PointerButton::Left)->frameData;
    if (data->PressedNow())
        data->pointer->motion = Vector2();
    ProcessTouchPress(data->pointer, data->PressedNow(), data->ReleasedNow());
    if (Input::GetMouseButton(0))
    {
        ProcessHover(data->pointer);
        ProcessDragging(data->pointer);
    }
}

void TouchInputModule::ProcessTouches()
{
    ProcessAllTouches();
}

System::String* TouchInputModule::ToString()
{
    std::string text = UsesMouseAsTouch() ? "Input: Faked" : "Input: Touch";
    text += "\n";
    if (UsesMouseAsTouch())
    {
        if (PointerEventArgs* pointer = LastPointerArgs(kLeftMousePointer))
            text += TextOf(pointer);
    }
    else
    {
        m_Pointers->ForEach([&text](int32_t id, PointerEventArgs* pointer) {
            text += "<B>Pointer:</b> " + std::to_string(id) + "\n" + TextOf(pointer) + "\n";
        });
    }
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(TouchInputModule, "TalvoEngine.UI", "TouchInputModule")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Touch Input Module">);
    // "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule."
    d.Attribute<ObsoleteInPlayerAttribute>();
    AOT_FIELD(m_PreviousMouse).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CurrentMouse).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ForceModuleActive)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"m_AllowActivationOnStandalone">);
    AOT_METHOD(Tick).Virtual();
    AOT_METHOD(IsSupported).Virtual();
    AOT_METHOD(WantsActivation).Virtual();
    AOT_METHOD(ProcessFrame).Virtual();
    AOT_METHOD(Deactivate).Virtual();
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(UsesMouseAsTouch);
    AOT_METHOD(ProcessMouseAsTouch);
    AOT_METHOD(ProcessTouches);
    AOT_METHOD(get_allowActivationOnStandalone).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(set_allowActivationOnStandalone).Attribute<ObsoleteInPlayerAttribute>();
}
} // namespace TalvoEngine::UI
