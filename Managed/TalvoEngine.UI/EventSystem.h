#pragma once

// The event system: one current system per scene owns the input modules on its object,
// lets one of them process input each frame, keeps the selection, and casts pointers
// through every registered raycaster, sorting the hits into one order.

#include "Managed/TalvoEngine.UI/UiEventArgs.h"

namespace TalvoEngine::UI
{
using HitList = System::Collections::Generic::List<RaycastResult>;
using HitComparison = aot::DelegateOf<int32_t(RaycastResult, RaycastResult)>;

class EventSystem : public UiComponent
{
    AOT_CLASS(EventSystem, UiComponent)
    EventSystem();

    static EventSystem* get_current() { return s_Current; }
    static void set_current(EventSystem* value) { s_Current = value; }

    GameObject* get_firstSelected() { return m_FirstSelected; }
    void set_firstSelected(GameObject* value) { m_FirstSelected = value; }
    bool get_navigationEnabled() { return m_NavigationEnabled; }
    void set_navigationEnabled(bool value) { m_NavigationEnabled = value; }
    int32_t get_dragStartDistance() { return m_DragStartDistance; }
    void set_dragStartDistance(int32_t value) { m_DragStartDistance = value; }
    InputModuleBase* get_activeModule() { return m_ActiveModule; }
    GameObject* get_selectedObject() { return m_SelectedObject; }
    bool get_isSelecting() { return m_IsSelecting; }
    UiEventArgs* get_sharedEventArgs();
    // Kept for old scripts: always null.
    GameObject* get_lastSelectedGameObject() { return nullptr; }

    void SelectObject(GameObject* target, UiEventArgs* eventArgs);
    void SelectObject(GameObject* target) { SelectObject(target, get_sharedEventArgs()); }
    void RefreshModules();
    void CollectHits(PointerEventArgs* pointer, HitList* results);
    static int32_t CompareHits(RaycastResult a, RaycastResult b);
    bool IsPointerOverObject() { return IsPointerOverObject(-1); }
    bool IsPointerOverObject(int32_t id);

    void OnEnable() override;
    void OnDisable() override;
    void Update();
    System::String* ToString() override;

    System::Collections::Generic::List<InputModuleBase*>* get_modules() { return m_Modules; }

    // Serialized.
    GameObject* m_FirstSelected;
    bool m_NavigationEnabled;
    int32_t m_DragStartDistance;
    // Run time.
    System::Collections::Generic::List<InputModuleBase*>* m_Modules;
    InputModuleBase* m_ActiveModule;
    GameObject* m_SelectedObject;
    bool m_IsSelecting;
    UiEventArgs* m_SharedEventArgs;

    static EventSystem* s_Current;
    static HitComparison* s_HitComparison;
    static HitComparison* HitComparisonCall();

private:
    void SwitchModule(InputModuleBase* module);
};

// Raycasters announce themselves here from enabling to disabling, in that order.
class RaycasterRegistry final : public System::Object
{
    AOT_CLASS(RaycasterRegistry, System::Object)
    using RaycasterList = System::Collections::Generic::List<RaycasterBase*>;

    static void Register(RaycasterBase* raycaster);
    static void Unregister(RaycasterBase* raycaster);
    // The list itself: walk it, do not change it.
    static RaycasterList* AllRaycasters();

    static RaycasterList* s_Raycasters;
};
} // namespace TalvoEngine::UI
