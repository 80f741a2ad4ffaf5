#include "Managed/TalvoEngine.UI/UiEventArgs.h"

#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"

namespace TalvoEngine::UI
{
AOT_DEFINE_ENUM(NavDirection, "TalvoEngine.UI", "NavDirection", {"Left", 0}, {"Up", 1}, {"Right", 2}, {"Down", 3}, {"None", 4})
AOT_DEFINE_ENUM(PointerButton, "TalvoEngine.UI", "PointerButton", {"Left", 0}, {"Right", 1}, {"Middle", 2})

bool RaycastResult::HasTarget()
{
    return Alive(raycaster) && Alive(m_GameObject);
}

void RaycastResult::MakeEmpty()
{
    *this = RaycastResult();
    worldNormal = Vector3{0.0f, 1.0f, 0.0f};
}

System::String* RaycastResult::ToString()
{
    if (!HasTarget())
        return System::String::Empty();
    std::string text = "Name: " + TextOf(m_GameObject) + "\n";
    text += "module: " + TextOf(raycaster) + "\n";
    text += "module camera: " + TextOf(raycaster->get_castCamera()) + "\n";
    text += "distance: " + TextOf(hitDistance) + "\n";
    text += "index: " + TextOf(listIndex) + "\n";
    text += "depth: " + std::to_string(drawDepth) + "\n";
    text += "worldNormal: " + TextOf(worldNormal.ToString()) + "\n";
    text += "worldPosition: " + TextOf(worldPosition.ToString()) + "\n";
    text += "screenPosition: " + TextOf(screenPoint.ToString()) + "\n";
    text += "module.sortOrderPriority: " + std::to_string(raycaster->get_sortOrderPriority()) + "\n";
    text += "module.renderOrderPriority: " + std::to_string(raycaster->get_renderOrderPriority()) + "\n";
    text += "sortingLayer: " + std::to_string(sortingLayerId) + "\n";
    text += "sortingOrder: " + std::to_string(orderInLayer);
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(RaycastResult, "TalvoEngine.UI", "RaycastResult")
{
    AOT_FIELD(m_GameObject).Flags(aot::kFieldPrivate);
    AOT_FIELD(raycaster);
    AOT_FIELD(hitDistance);
    AOT_FIELD(listIndex);
    AOT_FIELD(drawDepth);
    AOT_FIELD(sortingLayerId);
    AOT_FIELD(orderInLayer);
    AOT_FIELD(worldPosition);
    AOT_FIELD(worldNormal);
    AOT_FIELD(screenPoint);
    AOT_METHOD(get_hitObject);
    AOT_METHOD(set_hitObject);
    AOT_METHOD(HasTarget);
    AOT_METHOD(MakeEmpty);
    AOT_METHOD(ToString);
}

AOT_DEFINE_CLASS(UiEventArgsBase, "TalvoEngine.UI", "UiEventArgsBase")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_FIELD(consumed).Flags(aot::kFieldPrivate);
    AOT_METHOD(ClearConsumed);
    AOT_METHOD(Consume);
    AOT_METHOD(IsConsumed);
}

InputModuleBase* UiEventArgs::get_activeModule()
{
    return aot::Checked(system)->get_activeModule();
}

GameObject* UiEventArgs::get_selected()
{
    return aot::Checked(system)->get_selectedObject();
}

void UiEventArgs::set_selected(GameObject* value)
{
    aot::Checked(system)->SelectObject(value, this);
}

AOT_DEFINE_CLASS(UiEventArgs, "TalvoEngine.UI", "UiEventArgs")
{
    AOT_FIELD(system).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    AOT_CONSTRUCTOR(EventSystem*);
    AOT_METHOD(get_activeModule);
    AOT_METHOD(get_selected);
    AOT_METHOD(set_selected);
}

AOT_DEFINE_CLASS(MoveEventArgs, "TalvoEngine.UI", "MoveEventArgs")
{
    AOT_FIELD(moveAmount);
    AOT_FIELD(direction);
    AOT_CONSTRUCTOR(EventSystem*);
}

PointerEventArgs::PointerEventArgs(EventSystem* owner) : UiEventArgs(owner)
{
    hoveredObjects = aot::New<System::Collections::Generic::List<GameObject*>>();
    id = -1;
    applyDragThreshold = true;
    pointerButton = PointerButton::Left;
}

void PointerEventArgs::set_pressTarget(GameObject* value)
{
    if (value == m_PressTarget)
        return;
    previousPressTarget = m_PressTarget;
    m_PressTarget = value;
}

namespace
{
Camera* CameraOf(RaycasterBase* raycaster)
{
    return Alive(raycaster) ? raycaster->get_castCamera() : nullptr;
}
} // namespace

Camera* PointerEventArgs::get_hoverCamera()
{
    return CameraOf(pointerCurrentRaycast.raycaster);
}

Camera* PointerEventArgs::get_pressCamera()
{
    return CameraOf(pointerPressRaycast.raycaster);
}

System::String* PointerEventArgs::ToString()
{
    std::string text = "<b>Position</b>: " + TextOf(location.ToString()) + "\n";
    text += "<b>delta</b>: " + TextOf(motion.ToString()) + "\n";
    text += std::string("<b>eligibleForClick</b>: ") + (clickEligible ? "True" : "False") + "\n";
    text += "<b>pointerEnter</b>: " + TextOf(hoverTarget) + "\n";
    text += "<b>pointerPress</b>: " + TextOf(m_PressTarget) + "\n";
    text += "<b>lastPointerPress</b>: " + TextOf(previousPressTarget) + "\n";
    text += "<b>pointerDrag</b>: " + TextOf(dragTarget) + "\n";
    text += std::string("<b>Use Drag Threshold</b>: ") + (applyDragThreshold ? "True" : "False") + "\n";
    text += "<b>Current Raycast:</b>\n" + TextOf(pointerCurrentRaycast.ToString()) + "\n";
    text += "<b>Press Raycast:</b>\n" + TextOf(pointerPressRaycast.ToString());
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(PointerEventArgs, "TalvoEngine.UI", "PointerEventArgs")
{
    AOT_FIELD(m_PressTarget).Flags(aot::kFieldPrivate);
    AOT_FIELD(hoveredObjects);
    AOT_FIELD(hoverTarget);
    AOT_FIELD(previousPressTarget).Flags(aot::kFieldPrivate);
    AOT_FIELD(rawPressTarget);
    AOT_FIELD(dragTarget);
    AOT_FIELD(pointerCurrentRaycast);
    AOT_FIELD(pointerPressRaycast);
    AOT_FIELD(clickEligible);
    AOT_FIELD(id);
    AOT_FIELD(location);
    AOT_FIELD(motion);
    AOT_FIELD(pressLocation);
    AOT_FIELD(legacyWorldPosition);
    AOT_FIELD(legacyWorldNormal);
    AOT_FIELD(lastClickTime);
    AOT_FIELD(consecutiveClicks);
    AOT_FIELD(scrollAmount);
    AOT_FIELD(applyDragThreshold);
    AOT_FIELD(isDragging);
    AOT_FIELD(pointerButton);
    AOT_CONSTRUCTOR(EventSystem*);
    AOT_METHOD(get_pressTarget);
    AOT_METHOD(set_pressTarget);
    AOT_METHOD(IsMoving);
    AOT_METHOD(HasScroll);
    AOT_METHOD(get_hoverCamera);
    AOT_METHOD(get_pressCamera);
    AOT_METHOD(ToString).Virtual();
}
} // namespace TalvoEngine::UI
