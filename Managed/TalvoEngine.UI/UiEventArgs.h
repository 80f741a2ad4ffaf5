#pragma once

// The records events travel in, and one raycast hit. Input modules keep and reuse them
// from frame to frame; every reuse starts with ClearConsumed.

#include "Managed/TalvoEngine.UI/UiComponent.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine::UI
{
class EventSystem;
class InputModuleBase;
class RaycasterBase;

enum class NavDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};
AOT_ENUM(NavDirection)

enum class PointerButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};
AOT_ENUM(PointerButton)

// One hit of a raycaster. It holds references, so it never crosses to native code.
struct RaycastResult
{
    AOT_STRUCT(RaycastResult)

    GameObject* get_hitObject() { return m_GameObject; }
    void set_hitObject(GameObject* value) { m_GameObject = value; }
    // Both the raycaster and the object are alive.
    bool HasTarget();
    void MakeEmpty();
    System::String* ToString();

    GameObject* m_GameObject;
    RaycasterBase* raycaster;
    float hitDistance;
    float listIndex; // results already in the list when this one was appended
    int32_t drawDepth;
    int32_t sortingLayerId;
    int32_t orderInLayer;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPoint;
};

class UiEventArgsBase : public System::Object
{
    AOT_CLASS(UiEventArgsBase, System::Object)
    UiEventArgsBase() {}

    virtual void ClearConsumed() { consumed = false; }
    virtual void Consume() { consumed = true; }
    virtual bool IsConsumed() { return consumed; }

    bool consumed;
};

class UiEventArgs : public UiEventArgsBase
{
    AOT_CLASS(UiEventArgs, UiEventArgsBase)
    explicit UiEventArgs(EventSystem* owner) { system = owner; }

    InputModuleBase* get_activeModule();
    GameObject* get_selected();
    void set_selected(GameObject* value);

    EventSystem* system;
};

class MoveEventArgs : public UiEventArgs
{
    AOT_CLASS(MoveEventArgs, UiEventArgs)
    explicit MoveEventArgs(EventSystem* owner) : UiEventArgs(owner) { direction = NavDirection::None; }

    Vector2 moveAmount;
    NavDirection direction;
};

// One pointer: a touch, or one mouse button.
class PointerEventArgs : public UiEventArgs
{
    AOT_CLASS(PointerEventArgs, UiEventArgs)
    explicit PointerEventArgs(EventSystem* owner);

    GameObject* get_pressTarget() { return m_PressTarget; }
    // A new press target moves the old one to previousPressTarget.
    void set_pressTarget(GameObject* value);

    bool IsMoving() { return motion.get_sqrMagnitude() > 0.0f; }
    bool HasScroll() { return scrollAmount.get_sqrMagnitude() > 0.0f; }
    Camera* get_hoverCamera();
    Camera* get_pressCamera();
    System::String* ToString() override;

    GameObject* m_PressTarget;
    System::Collections::Generic::List<GameObject*>* hoveredObjects;
    GameObject* hoverTarget;
    GameObject* previousPressTarget;
    GameObject* rawPressTarget;
    GameObject* dragTarget;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool clickEligible;
    int32_t id;
    Vector2 location;
    Vector2 motion;
    Vector2 pressLocation;
    Vector3 legacyWorldPosition; // nothing writes it: use the raycast results' positions
    Vector3 legacyWorldNormal;   // likewise, their normals
    float lastClickTime;
    int32_t consecutiveClicks;
    Vector2 scrollAmount;
    bool applyDragThreshold;
    bool isDragging;
    PointerButton pointerButton;
};
} // namespace TalvoEngine::UI
