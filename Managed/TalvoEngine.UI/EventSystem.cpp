/*
 * Keeps track of the selected object, picks the input module that handles each frame and gathers
 * sorted raycast hits for a pointer. Only the instance stored in s_Current does work in Update: it
 * ticks its modules, chooses the active one and lets that one process the frame. CollectHits asks
 * the raycasters held in the shared RaycasterRegistry and orders their results with CompareHits,
 * front-most first. RefreshModules has to fill the module list before Update can find anything to
 * run.
 */
#include "Managed/TalvoEngine.UI/EventSystem.h"

#include <cmath>

#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Renderer.h"

namespace TalvoEngine::UI
{
EventSystem* EventSystem::s_Current = nullptr;
HitComparison* EventSystem::s_HitComparison = nullptr;
RaycasterRegistry::RaycasterList* RaycasterRegistry::s_Raycasters = nullptr;

EventSystem::EventSystem()
{
    m_NavigationEnabled = true;
    m_DragStartDistance = 5;
    // Created once and refilled in place by RefreshModules.
    m_Modules = aot::New<System::Collections::Generic::List<InputModuleBase*>>();
}

UiEventArgs* EventSystem::get_sharedEventArgs()
{
    // One argument object is created on demand and reused, which spares an allocation per event.
    // Receivers should not hold on to it.
    if (m_SharedEventArgs == nullptr)
        m_SharedEventArgs = aot::New<UiEventArgs>(this);
    return m_SharedEventArgs;
}

void EventSystem::SelectObject(GameObject* target, UiEventArgs* eventArgs)
{
    // A receiver of select or deselect asking for another selection would interleave
    // the two changes' events.
    if (m_IsSelecting)
    {
        Debug::LogError(System::String::New(("Attempting to select " + TextOf(target) + " while already selecting an object.").c_str()));
        return;
    }
    m_IsSelecting = true;
    // Selecting the same object again sends no events, but the flag still has to be reset or later
    // selections would be refused.
    if (Same(target, m_SelectedObject))
    {
        m_IsSelecting = false;
        return;
    }
    UiEventDispatcher::Deliver(m_SelectedObject, eventArgs, UiEventDispatcher::get_deselectCall());
    // Changed between the two deliveries: deselect receivers still see the old object as selected,
    // and select receivers see the new one.
    m_SelectedObject = target;
    UiEventDispatcher::Deliver(m_SelectedObject, eventArgs, UiEventDispatcher::get_selectCall());
    m_IsSelecting = false;
}

void EventSystem::RefreshModules()
{
    GetComponents<InputModuleBase>(m_Modules);
    // Runs backwards because RemoveAt shifts the later entries down. Going forwards, removing
    // entry 1 would move entry 2 into its place and skip it.
    for (int32_t i = m_Modules->get_Count() - 1; i >= 0; --i)
    {
        InputModuleBase* module = m_Modules->get_Item(i);
        if (!Alive(module) || !module->IsLive())
            m_Modules->RemoveAt(i);
    }
}

void EventSystem::CollectHits(PointerEventArgs* pointer, HitList* results)
{
    // The caller's list is reused: old hits are dropped first, then each live raycaster is handed
    // the same list to add to.
    aot::Checked(results)->Clear();
    RaycasterRegistry::RaycasterList* raycasters = RaycasterRegistry::AllRaycasters();
    for (int32_t i = 0; i < raycasters->get_Count(); ++i)
    {
        RaycasterBase* raycaster = raycasters->get_Item(i);
        if (!Alive(raycaster) || !raycaster->IsLive())
            continue;
        raycaster->Cast(pointer, results);
    }
    HitComparison* compare = HitComparisonCall();
    SortInPlace(results->begin(), results->get_Count(), [compare](RaycastResult a, RaycastResult b) { return compare->Invoke(a, b); });
}

HitComparison* EventSystem::HitComparisonCall()
{
    // The delegate is built once and cached, so sorting hits does not create a new one per call.
    if (s_HitComparison == nullptr)
        s_HitComparison = aot::BindStaticDelegate<HitComparison, &EventSystem::CompareHits>();
    return s_HitComparison;
}

namespace
{
int32_t Three(int32_t a, int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// NaN first, two NaNs equal.
int32_t ThreeFloat(float a, float b)
{
    if (std::isnan(a))
        return std::isnan(b) ? 0 : -1;
    if (std::isnan(b))
        return 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

// Sort order for hits, where a negative result puts a in front of b. Keys are tried from the
// broadest to the finest, and the first that differs decides.
int32_t EventSystem::CompareHits(RaycastResult a, RaycastResult b)
{
    // Hits of a raycaster destroyed meanwhile fall through to their own keys.
    if (!Same(a.raycaster, b.raycaster) && Alive(a.raycaster) && Alive(b.raycaster))
    {
        Camera* cameraA = a.raycaster->get_castCamera();
        Camera* cameraB = b.raycaster->get_castCamera();
        // The camera with the greater depth draws later and so lies on top: depths 0 for a and 1
        // for b return 1, which puts b first. This key is skipped if either raycaster has no
        // camera.
        if (Alive(cameraA) && Alive(cameraB) && cameraA->get_depth() != cameraB->get_depth())
            return cameraA->get_depth() < cameraB->get_depth() ? 1 : -1;
        // The arguments are swapped so that higher priorities come first: a = 2 and b = 5 gives
        // Three(5, 2) = 1, so b leads.
        if (a.raycaster->get_sortOrderPriority() != b.raycaster->get_sortOrderPriority())
            return Three(b.raycaster->get_sortOrderPriority(), a.raycaster->get_sortOrderPriority());
        if (a.raycaster->get_renderOrderPriority() != b.raycaster->get_renderOrderPriority())
            return Three(b.raycaster->get_renderOrderPriority(), a.raycaster->get_renderOrderPriority());
    }
    // Layers are compared by their position in the layer order, because the ids themselves say
    // nothing about which is in front.
    if (a.sortingLayerId != b.sortingLayerId)
        return Three(SortingLayer::GetLayerValueFromID(b.sortingLayerId), SortingLayer::GetLayerValueFromID(a.sortingLayerId));
    if (a.orderInLayer != b.orderInLayer)
        return Three(b.orderInLayer, a.orderInLayer);
    if (a.drawDepth != b.drawDepth)
        return Three(b.drawDepth, a.drawDepth);
    // Here the arguments are not swapped, as the nearer hit should come first.
    if (a.hitDistance != b.hitDistance)
        return ThreeFloat(a.hitDistance, b.hitDistance);
    // Last resort: the hit with the lower list index stays ahead, which keeps the order of
    // otherwise equal hits steady.
    return ThreeFloat(a.listIndex, b.listIndex);
}

bool EventSystem::IsPointerOverObject(int32_t id)
{
    if (m_ActiveModule == nullptr)
        return false;
    return m_ActiveModule->IsPointerOverObject(id);
}

void EventSystem::OnEnable()
{
    // The first instance to be enabled becomes current; others enabled after it stay idle in
    // Update.
    if (s_Current == nullptr)
        s_Current = this;
}

void EventSystem::OnDisable()
{
    if (m_ActiveModule != nullptr)
    {
        // Deactivated before the reference is dropped, so the module can clean up while this
        // system still names it as active.
        m_ActiveModule->Deactivate();
        m_ActiveModule = nullptr;
    }
    if (s_Current == this)
        s_Current = nullptr;
}

void EventSystem::SwitchModule(InputModuleBase* module)
{
    if (Same(module, m_ActiveModule))
        return;
    // The old module is shut down before the new one starts, so the two are not active together. A
    // null module just deactivates the old one.
    if (Alive(m_ActiveModule))
        m_ActiveModule->Deactivate();
    if (Alive(module))
        module->Activate();
    m_ActiveModule = module;
}

void EventSystem::Update()
{
    if (s_Current != this)
        return;
    // All modules tick, not only the active one, so that an idle module can notice input and ask
    // for activation below.
    for (int32_t i = 0; i < m_Modules->get_Count(); ++i)
    {
        InputModuleBase* module = m_Modules->get_Item(i);
        if (Alive(module))
            module->Tick();
    }
    bool changed = false;
    for (int32_t i = 0; i < m_Modules->get_Count(); ++i)
    {
        InputModuleBase* module = m_Modules->get_Item(i);
        // The first module in list order that is supported and wants control wins. The loop stops
        // there even if it is already active, so later modules cannot take over from it.
        if (module->IsSupported() && module->WantsActivation())
        {
            if (!Same(module, m_ActiveModule))
            {
                SwitchModule(module);
                changed = true;
            }
            break;
        }
    }
    // With no active module and none asking for control, the first supported one is used as a
    // default.
    if (!Alive(m_ActiveModule))
    {
        for (int32_t i = 0; i < m_Modules->get_Count(); ++i)
        {
            InputModuleBase* module = m_Modules->get_Item(i);
            if (module->IsSupported())
            {
                SwitchModule(module);
                changed = true;
                break;
            }
        }
    }
    // A module that was switched in during this frame starts processing on the next one.
    if (!changed && Alive(m_ActiveModule))
        m_ActiveModule->ProcessFrame();
}

System::String* EventSystem::ToString()
{
    // The heading uses rich text markup, so the text is meant for a view that renders it.
    std::string text = "<b>Selected:</b>" + TextOf(m_SelectedObject) + "\n\n\n";
    text += Alive(m_ActiveModule) ? TextOf(m_ActiveModule->ToString()) : std::string("No module");
    return System::String::New(text.c_str());
}

AOT_DEFINE_CLASS(EventSystem, "TalvoEngine.UI", "EventSystem")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Event System">);
    // The earlier field name is recorded so that data saved under m_Selected still loads into this
    // field.
    AOT_FIELD(m_FirstSelected).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_Selected">);
    AOT_FIELD(m_NavigationEnabled).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_DragStartDistance).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Modules).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ActiveModule).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_SelectedObject).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_IsSelecting).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_SharedEventArgs).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Current).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_HitComparison).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_current);
    AOT_METHOD(set_current);
    AOT_METHOD(get_firstSelected);
    AOT_METHOD(set_firstSelected);
    AOT_METHOD(get_navigationEnabled);
    AOT_METHOD(set_navigationEnabled);
    AOT_METHOD(get_dragStartDistance);
    AOT_METHOD(set_dragStartDistance);
    AOT_METHOD(get_activeModule);
    AOT_METHOD(get_selectedObject);
    AOT_METHOD(get_isSelecting);
    AOT_METHOD(get_sharedEventArgs);
    AOT_METHOD(get_lastSelectedGameObject).Attribute<ObsoleteInPlayerAttribute>();
    // Overloaded methods need their signature spelled out, because the name alone does not tell
    // which overload is meant.
    AOT_METHOD_SIG(SelectObject, void (Self::*)(GameObject*, UiEventArgs*));
    AOT_METHOD_SIG(SelectObject, void (Self::*)(GameObject*));
    AOT_METHOD(RefreshModules);
    AOT_METHOD(CollectHits);
    AOT_METHOD(CompareHits);
    AOT_METHOD_SIG(IsPointerOverObject, bool (Self::*)());
    AOT_METHOD_SIG(IsPointerOverObject, bool (Self::*)(int32_t));
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(Update);
    AOT_METHOD(ToString).Virtual();
}

void RaycasterRegistry::Register(RaycasterBase* raycaster)
{
    RaycasterList* list = AllRaycasters();
    // The check prevents duplicates; a raycaster listed twice would be cast twice and report its
    // hits twice.
    if (!list->Contains(raycaster))
        list->Add(raycaster);
}

void RaycasterRegistry::Unregister(RaycasterBase* raycaster)
{
    AllRaycasters()->Remove(raycaster);
}

RaycasterRegistry::RaycasterList* RaycasterRegistry::AllRaycasters()
{
    // Created on first use, so raycasters can register no matter which part of the UI starts
    // first.
    if (s_Raycasters == nullptr)
        s_Raycasters = aot::New<RaycasterList>();
    return s_Raycasters;
}

AOT_DEFINE_CLASS(RaycasterRegistry, "TalvoEngine.UI", "RaycasterRegistry")
{
    // Abstract and sealed together is how .NET metadata marks a static class.
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_Raycasters).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(Register);
    AOT_METHOD(Unregister);
    AOT_METHOD(AllRaycasters);
}
} // namespace TalvoEngine::UI
