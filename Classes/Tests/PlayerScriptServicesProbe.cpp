/*
 * Makes engine calls from C++ as a managed script would and hands back the outcome as text or
 * numbers. The longer checks return "ok", a sentence naming the first check that did not hold, or
 * the class and message of a managed exception. The UI checks run in stages: a Build function sets
 * up objects and keeps them in file statics, the caller lets a frame run, and the matching
 * AfterFrame function inspects what the frame did. An AfterFrame call therefore relies on a Build
 * that returned "ok", and the events group ends with UiEventsTearDown. The other checks finish
 * within one call, but the log recorder and the notification counters go on collecting once
 * installed.
 */
#include "Classes/Tests/PlayerScriptServicesProbe.h"

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine.UI/CanvasScaler.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/LayoutGroups.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/AnimationCurve.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Graphics.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/QualitySettings.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/SceneManager.h"
#include "Managed/TalvoEngine/iOS.h"

namespace player_script_probe
{
// The smallest drawable graphic: the base quad over its rectangle.
class ProbeQuad final : public TalvoEngine::UI::UiMaskableGraphic
{
    AOT_CLASS(ProbeQuad, TalvoEngine::UI::UiMaskableGraphic)
    ProbeQuad() { useLegacyMeshPath = false; }
};

AOT_DEFINE_CLASS(ProbeQuad, "", "ProbeQuad") {}

// ProbeQuad is defined in this source, so code elsewhere reaches it through its class object
// instead of the C++ type.
aot::Class* ProbeQuadClass()
{
    return ProbeQuad::StaticClass();
}

namespace
{
// Statics: roots of the collector while the frame runs.
ProbeQuad* s_ProbeQuad = nullptr;
// In the order they were added: index 0 prefers a height of 30, index 1 a height of 40.
// UiLayoutBuild fills both, and UiLayoutAfterFrame clears them once its checks have held.
TalvoEngine::RectTransform* s_LayoutChildren[2] = {};
// Set by UiLayoutBuild with a different value for each canvas mode, so UiLayoutAfterFrame can tell
// which one was applied.
TalvoEngine::UI::CanvasScaler* s_Scaler = nullptr;
// Carries the trigger, the event system and the input module, and is the button's parent, so
// destroying this one object takes the whole set-up with it.
TalvoEngine::GameObject* s_UiPanel = nullptr;
TalvoEngine::UI::EventSystem* s_UiSystem = nullptr;
TalvoEngine::UI::StandaloneInputModule* s_UiModule = nullptr;
// Counts for the life of the process and is not set back, while UiEventsBuild expects exactly 1
// after its first click. That build can therefore succeed once per process.
int s_TriggerCalls = 0;
} // namespace

// Builds a panel with a child button, then sends events through the dispatcher directly, with no
// frame and no real input. On success the panel stays alive, because UiEventsAfterFrame needs a
// frame's update to act on the event system.
std::string UiEventsBuild()
{
    namespace te = TalvoEngine;
    using namespace TalvoEngine::UI;
    try
    {
        s_UiPanel = aot::New<te::GameObject>(System::String::New("UiPanel"));
        te::GameObject* button = aot::New<te::GameObject>(System::String::New("UiButton"));
        // The button gets no receiver of its own, so a click sent to it can be answered only by
        // going up to the panel.
        button->get_transform()->set_parent(s_UiPanel->get_transform());
        // AddComponent is given a type object, so its result is cast back here. A null covers both
        // a refused component and one of another class.
        auto* trigger = aot::As<EventTrigger*>(s_UiPanel->AddComponent(aot::TypeObjectOf<EventTrigger>()));
        if (trigger == nullptr)
            return "no event trigger added";
        // No event kind is chosen for this entry, so the click check below also depends on a new
        // entry answering clicks by default.
        TriggerEntry* entry = aot::New<TriggerEntry>();
        entry->callback->AddListener(aot::MakeDelegate<te::Events::ScriptEventAction<UiEventArgs*>>([](UiEventArgs*) { ++s_TriggerCalls; }));
        trigger->get_triggers()->Add(entry);

        // Added before the input module, which is expected to find its event system as soon as it
        // is added.
        s_UiSystem = aot::As<EventSystem*>(s_UiPanel->AddComponent(aot::TypeObjectOf<EventSystem>()));
        if (s_UiSystem == nullptr)
            return "no event system added";
        if (EventSystem::get_current() != s_UiSystem)
            return "the event system's OnEnable did not make it current";
        s_UiModule = aot::As<StandaloneInputModule*>(s_UiPanel->AddComponent(aot::TypeObjectOf<StandaloneInputModule>()));
        if (s_UiModule == nullptr || s_UiModule->get_system() != s_UiSystem)
            return "the input module did not find its event system";
        // The module must have registered itself once: 0 would mean that it was missed, 2 that it
        // was listed twice.
        if (s_UiSystem->get_modules()->get_Count() != 1)
            return "the event system lists " + std::to_string(s_UiSystem->get_modules()->get_Count()) + " modules";

        auto* pointer = aot::New<PointerEventArgs>(s_UiSystem);
        // The returned object is the one that took the event, so it must be the panel although the
        // click began at the button. The counter shows that the callback ran as well, and ran
        // once.
        if (UiEventDispatcher::DeliverUpward(button, pointer, UiEventDispatcher::get_clickCall()) != s_UiPanel || s_TriggerCalls != 1)
            return "the click did not reach the trigger on the parent";
        // The counter must stay at 1 here. Checking only the returned value would miss a callback
        // that ran while the delivery was reported as unhandled.
        trigger->set_enabled(false);
        if (UiEventDispatcher::Deliver(s_UiPanel, pointer, UiEventDispatcher::get_clickCall()) || s_TriggerCalls != 1)
            return "a disabled trigger was called";
        // Enabled again before the search below, which must find the panel as a click receiver
        // when it starts from the button.
        trigger->set_enabled(true);
        if (UiEventDispatcher::FindReceiver<IPointerClickReceiver>(button) != s_UiPanel)
            return "the receiver is not found up the hierarchy";
        // No physics in the player: the raycasters' seam answers nothing.
        auto* hits = aot::New<HitList>();
        s_UiSystem->CollectHits(pointer, hits);
        if (hits->get_Count() != 0)
            return "hits without raycasters";
    }
    catch (const aot::ManagedException& e)
    {
        // Whatever was made before the exception stays in the statics, so UiEventsTearDown still
        // has a panel to destroy if the first step got through.
        return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Takes two existing game objects, the first with a Canvas and no graphics yet. It leaves the new
// graphic dirty and queued, which is the state UiGraphicsAfterFrame expects the frame to have
// cleared.
std::string UiGraphicsBuild(System::Object* canvasObject, System::Object* graphicObject)
{
    namespace te = TalvoEngine;
    using namespace TalvoEngine::UI;
    try
    {
        auto* canvasGo = aot::FromObject<te::GameObject*>(canvasObject);
        auto* go = aot::FromObject<te::GameObject*>(graphicObject);
        if (canvasGo == nullptr || go == nullptr)
            return "no game object wrappers";
        // Parented before the graphic is added, because the graphic looks for its canvas up the
        // hierarchy and the checks below read the result at once. The false keeps the local
        // placement instead of the world one.
        go->get_transform()->SetParent(canvasGo->get_transform(), false);
        s_ProbeQuad = aot::As<ProbeQuad*>(go->AddComponent(aot::TypeObjectOf<ProbeQuad>()));
        if (s_ProbeQuad == nullptr)
            return "no probe graphic added";
        te::Canvas* canvas = canvasGo->GetComponent<te::Canvas>();
        if (s_ProbeQuad->get_owningCanvas() != canvas)
            return "the graphic did not find its canvas";
        // Exactly 1, so a canvas that already carried another graphic would fail here as well.
        if (UiGraphicRegistry::GraphicsOf(canvas)->get_Count() != 1)
            return "the canvas does not list its graphic";
        // Both halves matter: the flag says what needs rebuilding, and the queue is what brings
        // the graphic to the frame's rebuild.
        if (!s_ProbeQuad->verticesDirty || !UiRebuildRegistry::get_instance()->graphicQueue->Contains(s_ProbeQuad))
            return "enabling did not queue the graphic";
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Call after a frame has run since UiGraphicsBuild. On success it destroys the game object that
// was passed there as graphicObject, so the caller must not go on using it.
std::string UiGraphicsAfterFrame()
{
    try
    {
        if (s_ProbeQuad == nullptr)
            return "no probe graphic";
        if (s_ProbeQuad->verticesDirty || s_ProbeQuad->materialDirty)
            return "the frame did not rebuild the graphic";
        // The queue is shared by all graphics, so one queued from elsewhere after the rebuild
        // would also be counted.
        if (TalvoEngine::UI::UiRebuildRegistry::get_instance()->graphicQueue->get_Count() != 0)
            return "the graphic queue was not emptied";
        if (s_ProbeQuad->get_cachedRenderer()->get_materialCount() != 1)
            return "the renderer did not get the material";
        TalvoEngine::Object::DestroyImmediate(s_ProbeQuad->get_gameObject());
        // Clearing the static drops the collector root and makes a second call answer "no probe
        // graphic" instead of touching a destroyed object.
        s_ProbeQuad = nullptr;
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Lays two children out in a 200 by 300 column and leaves the arithmetic to the frame. The sizes
// chosen here are repeated as literals in UiLayoutAfterFrame, so a change to an inset, the gap or
// a height has to be made in both.
std::string UiLayoutBuild(System::Object* canvasObject, System::Object* columnObject, System::Object* firstChild, System::Object* secondChild)
{
    namespace te = TalvoEngine;
    using namespace TalvoEngine::UI;
    try
    {
        auto* canvasGo = aot::FromObject<te::GameObject*>(canvasObject);
        auto* columnGo = aot::FromObject<te::GameObject*>(columnObject);
        te::GameObject* children[2] = {aot::FromObject<te::GameObject*>(firstChild), aot::FromObject<te::GameObject*>(secondChild)};
        if (canvasGo == nullptr || columnGo == nullptr || children[0] == nullptr || children[1] == nullptr)
            return "no game object wrappers";
        // A root rectangle of its own size (the canvas's follows the screen).
        aot::CastClass<te::RectTransform*>(columnGo->get_transform())->set_sizeDelta(te::Vector2(200.0f, 300.0f));
        auto* column = aot::As<VerticalLayoutGroup*>(columnGo->AddComponent(aot::TypeObjectOf<VerticalLayoutGroup>()));
        if (column == nullptr)
            return "no vertical group added";
        // The arguments are left, right, top and bottom. The top inset of 20 is what the first
        // child's position shows later.
        column->set_edgeInsets(aot::New<te::RectOffset>(10, 10, 20, 0));
        column->set_gap(5.0f);
        // Without this the children could be stretched to share the column's 300, and the heights
        // of 30 and 40 checked after the frame would not hold.
        column->set_growChildHeight(false);
        for (int32_t i = 0; i < 2; ++i)
        {
            children[i]->get_transform()->SetParent(columnGo->get_transform(), false);
            auto* element = aot::As<LayoutElement*>(children[i]->AddComponent(aot::TypeObjectOf<LayoutElement>()));
            if (element == nullptr)
                return "no layout element added";
            // Gives 30 for i = 0 and 40 for i = 1. Unequal heights show whether each child got its
            // own value.
            element->set_heightPreferred(30.0f + 10.0f * static_cast<float>(i));
            s_LayoutChildren[i] = aot::CastClass<te::RectTransform*>(children[i]->get_transform());
        }
        // The insets, the gap and both children each change the layout, yet the group's rectangle
        // may wait in the queue only once. The count is read before the scaler is added, so that
        // nothing the scaler does can affect it.
        if (UiRebuildRegistry::get_instance()->layoutQueue->get_Count() != 1)
            return "the group's rectangle was not queued once";
        s_Scaler = aot::As<CanvasScaler*>(canvasGo->AddComponent(aot::TypeObjectOf<CanvasScaler>()));
        if (s_Scaler == nullptr)
            return "no canvas scaler added";
        // Two different numbers on purpose: the canvas's scale factor after the frame is 3 if the
        // bitmap density was applied and 2 if the fixed factor was.
        s_Scaler->set_fixedScaleFactor(2.0f);
        s_Scaler->set_dynamicBitmapPixelsPerUnit(3.0f);
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Call after a frame has run since a successful UiLayoutBuild: the children and the scaler are
// used without a null check. The group's objects belong to the caller and are not destroyed here.
std::string UiLayoutAfterFrame()
{
    try
    {
        if (TalvoEngine::UI::UiRebuildRegistry::get_instance()->layoutQueue->get_Count() != 0)
            return "the layout queue was not emptied";
        TalvoEngine::RectTransform* first = s_LayoutChildren[0];
        TalvoEngine::RectTransform* second = s_LayoutChildren[1];
        // Pinned to the top edge: 20 below it, then 5 below the first child's 30.
        if (first->get_sizeDelta().y != 30.0f || second->get_sizeDelta().y != 40.0f)
            return "heights " + std::to_string(first->get_sizeDelta().y) + ", " + std::to_string(second->get_sizeDelta().y);
        // The distance from the group's top edge down to the child's top edge, whatever the pivot.
        // With a pivot of 0.5 the first child's anchored y is -35, and 35 - 0.5 * 30 = 20.
        float firstTop = -first->get_anchoredPosition().y - (1.0f - first->get_pivot().y) * 30.0f;
        // The second child starts at 20 + 30 + 5 = 55. With a pivot of 0.5 its anchored y is -75,
        // and 75 - 0.5 * 40 = 55.
        float secondTop = -second->get_anchoredPosition().y - (1.0f - second->get_pivot().y) * 40.0f;
        // Exact comparison works because these small whole and half values have exact float forms.
        // Sizes with fractions such as 0.1 would need a tolerance.
        if (firstTop != 20.0f || secondTop != 55.0f)
            return "tops " + std::to_string(firstTop) + ", " + std::to_string(secondTop);
        // The distances above are measured from the top, so they mean something only if the
        // anchors are at the top edge.
        if (first->get_anchorMin().y != 1.0f || first->get_anchorMin().x != 0.0f)
            return "the children are not pinned to the group's upper left";
        TalvoEngine::Canvas* canvas = s_Scaler->GetComponent<TalvoEngine::Canvas>();
        // A new canvas draws in world space: the scaler sets the bitmap density there.
        const float expected = canvas->get_renderMode() == 2 ? 3.0f : 2.0f;
        if (canvas->get_scaleFactor() != expected)
            return "the scaler's update did not scale the canvas: " + std::to_string(canvas->get_scaleFactor());
        // Disabling must undo the scaler's effect at once, since no frame runs between this call
        // and the next check.
        s_Scaler->set_enabled(false);
        if (canvas->get_scaleFactor() != 1.0f)
            return "disabling the scaler did not restore the canvas";
        // The statics would otherwise keep these wrappers reachable for the collector after the
        // caller has destroyed the objects.
        s_Scaler = nullptr;
        s_LayoutChildren[0] = s_LayoutChildren[1] = nullptr;
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Call between UiEventsBuild and UiEventsTearDown, after a frame. The module is only registered at
// build time, and it is the event system's own update that makes it the active one.
std::string UiEventsAfterFrame()
{
    if (s_UiSystem == nullptr || s_UiSystem->get_activeModule() != s_UiModule)
        return "the event system's update did not activate its module";
    return "ok";
}

// Ends the events group. It expects no event system to be current afterwards, so no other one may
// be enabled at the time.
std::string UiEventsTearDown()
{
    // Destroyed at once and not at the end of the frame, so the event system has already stepped
    // down when the next line asks for the current one.
    TalvoEngine::Object::DestroyImmediate(s_UiPanel);
    bool stopped = TalvoEngine::UI::EventSystem::get_current() == nullptr;
    s_UiPanel = nullptr;
    s_UiSystem = nullptr;
    s_UiModule = nullptr;
    return stopped ? "ok" : "the destroyed event system is still current";
}

// Works on the caller's own game object and leaves it changed: named "Renamed", on layer 5, tagged
// "MainCamera" and active. A caller that relies on the earlier values must set them again.
std::string ObjectModelCalls(System::Object* gameObjectWrapper)
{
    TalvoEngine::GameObject* go = aot::FromObject<TalvoEngine::GameObject*>(gameObjectWrapper);
    if (go == nullptr)
        return "no game object wrapper";
    try
    {
        // Component is the base class, so this search matches whichever component comes first. The
        // checks below then show that it is the Transform.
        TalvoEngine::Component* first = go->GetComponent<TalvoEngine::Component>();
        if (first == nullptr)
            return "no component through the fast path";
        if (first->get_gameObject() != go)
            return "the component names another game object";
        if (first->GetComponent<TalvoEngine::Component>() != first)
            return "the component's fast path found another component";
        // Transform is declared only: compare the objects' addresses.
        if (static_cast<void*>(first->get_transform()) != static_cast<void*>(first))
            return "the transform is not the first component";
        if (static_cast<void*>(go->get_transform()) != static_cast<void*>(first))
            return "the game object's transform is not its first component";
        go->set_name(System::String::New("Renamed"));
        if (aot::StringToUTF8(first->get_name()) != "Renamed")
            return "the component does not carry its game object's name";
        go->set_layer(5);
        if (go->get_layer() != 5)
            return "layer not kept";
        go->set_tag(System::String::New("MainCamera"));
        if (aot::StringToUTF8(go->get_tag()) != "MainCamera" || !first->CompareTag(System::String::New("MainCamera")))
            return "tag not kept";
        // Both flags are read because the object's own switch also decides its state in the
        // hierarchy.
        go->SetActive(false);
        if (go->get_activeSelf() || go->get_activeInHierarchy())
            return "still active";
        // Active again before the search by tag, which must give back this very object. Another
        // active object tagged "MainCamera" in the scene could be found in its place.
        go->SetActive(true);
        if (TalvoEngine::GameObject::FindGameObjectWithTag(System::String::New("MainCamera")) != go)
            return "the tagged game object is not found by its tag";
        // The searches by type object must agree with the templated one used above.
        if (go->GetComponent(aot::TypeObjectOf<TalvoEngine::Component>()) != first ||
            go->GetComponentInChildren(aot::TypeObjectOf<TalvoEngine::Component>(), false) != first)
            return "the component searches disagree";
        // A result of 0 means that the text begins with the name. What follows the name is left
        // open.
        if (aot::StringToUTF8(go->ToString()).find("Renamed") != 0)
            return "ToString does not start with the name: " + aot::StringToUTF8(go->ToString());

        // A game object made by a script: named, with its Transform, destroyed at once.
        auto* made = aot::New<TalvoEngine::GameObject>(System::String::New("Made by a script"));
        if (aot::StringToUTF8(made->get_name()) != "Made by a script" || made->GetComponent<TalvoEngine::Component>() == nullptr)
            return "a game object made by a script lacks its name or Transform";
        // The clone is cast back because Instantiate returns the base type. The rotation 0, 0, 0,
        // 1 is the identity.
        auto* copy = aot::CastClass<TalvoEngine::GameObject*>(
            TalvoEngine::Object::Instantiate(made, TalvoEngine::Vector3{1, 2, 3}, TalvoEngine::Quaternion{0, 0, 0, 1}));
        if (copy == nullptr || aot::StringToUTF8(copy->get_name()) != "Made by a script(Clone)")
            return "Instantiate made no clone named after its source";
        TalvoEngine::Object::DestroyImmediate(copy);
        // Read while the object is alive, because the checks after its destruction have only the
        // ID to go by.
        const int32_t madeID = made->GetInstanceID();
        if (!TalvoEngine::Object::DoesObjectWithInstanceIDExist(madeID))
            return "the new game object does not exist";
        TalvoEngine::Object::DestroyImmediate(made);
        // ID 0 must never count as an existing object, so it is asked about together with the
        // stale ID.
        if (TalvoEngine::Object::DoesObjectWithInstanceIDExist(madeID) || TalvoEngine::Object::DoesObjectWithInstanceIDExist(0))
            return "a destroyed game object (or ID 0) still exists";
        // No component handles this message. With DontRequireReceiver that must pass quietly, both
        // from the game object and from its component, and an exception would be reported by the
        // catch below.
        go->SendMessage(System::String::New("NobodyListens"), nullptr, TalvoEngine::SendMessageOptions::DontRequireReceiver);
        first->SendMessage(System::String::New("NobodyListens"), nullptr, TalvoEngine::SendMessageOptions::DontRequireReceiver);
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    // Kept apart from the block above because here the exception is the expected result and
    // returning normally from set_tag is the failure.
    try
    {
        go->set_tag(System::String::New("No Such Tag"));
        return "an unknown tag was taken";
    }
    catch (const aot::ManagedException& e)
    {
        const std::string text = std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
        // Only this exact class and text leads on to "ok". Anything else is returned, so the
        // caller sees what was raised instead.
        if (text != "TalvoEngine.TalvoException: Tag: No Such Tag is not defined.")
            return text;
    }
    return "ok";
}

namespace
{
// The tolerance absorbs rounding from rotations. A NaN in either vector makes the comparison
// false, so it counts as not near.
bool Near(TalvoEngine::Vector3 a, TalvoEngine::Vector3 b)
{
    return TalvoEngine::Vector3::Distance(a, b) < 1e-3f;
}

// "Class: message" of what the body raised, or "nothing".
template <typename F>
std::string Raised(F&& body)
{
    // Catches managed exceptions only; any other kind goes through to the caller. An exception
    // with an empty message still leaves the separator, which is why some callers compare with
    // "System.NullReferenceException: " including its last space.
    try
    {
        body();
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "nothing";
}
} // namespace

// Expects a game object without children, rotation or scaling and a separate RectTransform. The
// steps build on each other: each expected position below follows from the moves before it, so
// they cannot be reordered. The parent's position and the rectangle's layout stay changed.
std::string TransformCalls(System::Object* gameObjectWrapper, System::Object* rectTransformWrapper)
{
    TalvoEngine::GameObject* go = aot::FromObject<TalvoEngine::GameObject*>(gameObjectWrapper);
    TalvoEngine::RectTransform* rect = aot::FromObject<TalvoEngine::RectTransform*>(rectTransformWrapper);
    if (go == nullptr || rect == nullptr)
        return "no wrappers";
    try
    {
        TalvoEngine::Transform* parent = go->get_transform();
        // An offset from the origin makes local and world values differ, so a mix-up of the two
        // shows in the checks below.
        parent->set_position(TalvoEngine::Vector3(10, 0, 0));
        if (!Near(parent->get_position(), TalvoEngine::Vector3(10, 0, 0)))
            return "position not kept";
        auto* made = aot::New<TalvoEngine::GameObject>(System::String::New("Child made by a script"));
        TalvoEngine::Transform* child = made->get_transform();
        // With false the child keeps its local zero and so moves to the parent's (10, 0, 0). With
        // true it would have kept its world place at the origin.
        child->SetParent(parent, false);
        if (child->get_parent() != parent || parent->get_childCount() != 1 || parent->GetChild(0) != child ||
            !child->IsChildOf(parent) || parent->IsChildOf(child))
            return "the hierarchy does not show the new child";
        if (!Near(child->get_position(), TalvoEngine::Vector3(10, 0, 0)))
            return "a child placed with its local values is not at its parent";
        // Along world z, which takes the child from (10, 0, 0) to (10, 0, 1), or (0, 0, 1) in
        // local terms.
        child->Translate(TalvoEngine::Vector3(0, 0, 1), TalvoEngine::Space::World);
        // Set as -90 and read back as 270, the same turn expressed within 0..360.
        child->set_localEulerAngles(TalvoEngine::Vector3(0, -90, 0));
        if (std::fabs(child->get_localEulerAngles().y - 270.0f) > 1e-2f)
            return "local Euler angles do not wrap into 0..360";
        // After the turn of -90 about y the child's own z axis points along -x, so one unit
        // forward takes its local position from (0, 0, 1) to (-1, 0, 1).
        child->Translate(TalvoEngine::Vector3(0, 0, 1), TalvoEngine::Space::Self);
        if (!Near(child->get_localPosition(), TalvoEngine::Vector3(-1, 0, 1)))
            return "self-space translation did not follow the rotation";
        // The child is now at world (9, 0, 1), so the target is 5 units straight above and forward
        // must become (0, 1, 0). The up hint is z because a y hint would be parallel to the
        // viewing direction and settle nothing.
        child->LookAt(TalvoEngine::Vector3(9, 5, 1), TalvoEngine::Vector3(0, 0, 1));
        if (!Near(child->get_forward(), TalvoEngine::Vector3(0, 1, 0)))
            return "LookAt does not turn forward towards the target";
        int seen = 0;
        System::Collections::IEnumerator* children = parent->GetEnumerator();
        // A right child adds 1 and a wrong one 100, so the sum is 1 only when the enumeration
        // gives exactly one item and it is this child.
        while (children->MoveNext())
            seen += children->get_Current() == child ? 1 : 100;
        if (seen != 1)
            return "the enumeration does not give the one child";
        // The parent has one child at index 0, which makes 1 the first index past the end.
        const std::string outOfBounds = Raised([&] { parent->GetChild(1); });
        if (outOfBounds != "TalvoEngine.TalvoException: Transform child out of bounds")
            return "GetChild past the end: " + outOfBounds;
        const std::string nullArgument = Raised([&] { child->IsChildOf(nullptr); });
        if (nullArgument != "System.NullReferenceException: ")
            return "IsChildOf(null): " + nullArgument;
        child->SetParent(nullptr);
        if (child->get_parent() != nullptr || parent->get_childCount() != 0)
            return "SetParent(null) did not make a root";
        TalvoEngine::Object::DestroyImmediate(made);
        // The managed wrapper outlives the engine object it stood for, so the call itself is
        // possible but must raise a null reference.
        const std::string destroyed = Raised([&] { child->get_position(); });
        if (destroyed != "System.NullReferenceException: ")
            return "position of a destroyed transform: " + destroyed;

        rect->set_sizeDelta(TalvoEngine::Vector2(200, 100));
        rect->set_pivot(TalvoEngine::Vector2(0, 0));
        // Sets the x axis only: both x anchors go to the left edge, the width becomes 50, and with
        // pivot x at 0 the anchored position is the inset itself, 5 + 0 * 50 = 5. The height of
        // 100 set above must survive.
        rect->SetInsetAndSizeFromParentEdge(TalvoEngine::RectTransform::Edge::Left, 5.0f, 50.0f);
        if (rect->get_sizeDelta().x != 50.0f || rect->get_anchoredPosition().x != 5.0f || rect->get_anchorMax().x != 0.0f)
            return "the edge layout was not stored";
        TalvoEngine::Rect r = rect->get_rect();
        if (r.get_width() != 50.0f || r.get_height() != 100.0f)
            return "the rectangle does not follow its size";
        aot::Array<TalvoEngine::Vector3>* corners = aot::Array<TalvoEngine::Vector3>::New(4);
        rect->GetWorldCorners(corners);
        // Corner 0 is the lower left and corner 2 the upper right, so their difference is the full
        // size. It equals (50, 100, 0) only while the rectangle is neither scaled nor rotated.
        if (!Near(corners->Items()[2] - corners->Items()[0], TalvoEngine::Vector3(50, 100, 0)))
            return "world corners do not span the rectangle";
        // One unit in from the lower left corner on both axes. With no camera the screen point is
        // compared directly with the world corners.
        if (!TalvoEngine::RectTransformUtility::RectangleContainsScreenPoint(rect, TalvoEngine::Vector2(corners->Items()[0].x + 1, corners->Items()[0].y + 1), nullptr))
            return "a point inside the rectangle is not contained";
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// Needs no objects from the caller: the vertex lists and the text generators are made here.
std::string CanvasAndTextCalls()
{
    namespace te = TalvoEngine;
    using System::Collections::Generic::List;
    try
    {
        auto* verts = aot::New<List<te::UIVertex>>();
        // Each vertex carries its own number in the position's x, the red channel and uv1's y, so
        // a swapped or shifted entry can be recognised after the split. Normal and tangent keep
        // the values of simpleVert.
        for (int i = 0; i < 6; ++i)
        {
            te::UIVertex v = te::UIVertex::simpleVert;
            v.position = te::Vector3(static_cast<float>(i), 0, 0);
            v.color = te::Color32(static_cast<uint8_t>(i), 0, 0, 255);
            v.uv1 = te::Vector2(0, static_cast<float>(i));
            verts->Add(v);
        }
        auto* positions = aot::New<List<te::Vector3>>();
        // The lists begin with different capacities, 1 here, 64 for uv0 and the default elsewhere,
        // so the split has to grow some and reuse another.
        auto* colors = aot::New<List<te::Color32>>(1);
        auto* uv0 = aot::New<List<te::Vector2>>(64);
        auto* uv1 = aot::New<List<te::Vector2>>();
        auto* normals = aot::New<List<te::Vector3>>();
        auto* tangents = aot::New<List<te::Vector4>>();
        auto* indices = aot::New<List<int32_t>>();
        te::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
        if (positions->get_Count() != 6 || colors->get_Count() != 6 || uv0->get_Count() != 6 || indices->get_Count() != 6)
            return "the split lists do not hold six entries";
        // The capacity staying at 64 after six entries shows that the existing array was filled
        // and not replaced.
        if (uv0->get_Capacity() != 64)
            return "a long enough list got a new array";
        for (int i = 0; i < 6; ++i)
            if (indices->get_Item(i) != i || positions->get_Item(i).x != static_cast<float>(i) || colors->get_Item(i).r != i ||
                uv1->get_Item(i).y != static_cast<float>(i) || normals->get_Item(i).z != -1.0f || tangents->get_Item(i).w != -1.0f)
                return "split entry " + std::to_string(i) + " is not its vertex's";

        // Two triangles that share the vertices 0 and 2, so the rebuilt stream has six entries
        // although only four source vertices are used.
        auto* quad = aot::New<List<int32_t>>();
        for (int32_t index : {0, 1, 2, 2, 3, 0})
            quad->Add(index);
        auto* built = aot::New<List<te::UIVertex>>();
        te::CanvasRenderer::CreateUIVertexStream(built, positions, colors, uv0, uv1, normals, tangents, quad);
        // Entry 5 follows index 0, entry 3 index 2 and entry 4 index 3. Those values differ from
        // the entry numbers, so a stream that ignored the indices would not match.
        if (built->get_Count() != 6 || built->get_Item(5).position.x != 0.0f || built->get_Item(3).position.x != 2.0f ||
            built->get_Item(4).color.r != 3)
            return "the created stream does not follow its indices";
        // The attributes have entries 0 to 5, so 6 is the first invalid index. The count of built
        // must still be 6 afterwards: the indices have to be checked before the target list is
        // touched.
        quad->Add(6);
        if (Raised([&] { te::CanvasRenderer::CreateUIVertexStream(built, positions, colors, uv0, uv1, normals, tangents, quad); })
                .find("System.ArgumentOutOfRangeException") != 0 ||
            built->get_Count() != 6)
            return "an index past the attributes was not refused before the vertices changed";

        auto* generator = aot::New<te::TextGenerator>();
        // Value-initialised, so there is no font. Populate must then return false and leave no
        // vertices, lines or visible characters.
        te::TextGenerationSettings settings{};
        settings.scaleFactor = 1.0f;
        if (generator->Populate(System::String::New("Burn"), settings) || generator->get_verts()->get_Count() != 0 ||
            generator->get_lines()->get_Count() != 0 || generator->get_characterCountVisible() != 0)
            return "the text generator made something without a font";
        const std::string nullList = Raised([&] { generator->GetVertices(nullptr); });
        if (nullList != "System.ArgumentException: The results list cannot be null")
            return "GetVertices(null): " + nullList;
        generator->Dispose();
        // A second Dispose must be harmless, and only use after it raises an exception.
        generator->Dispose();
        const std::string disposed = Raised([&] { generator->PopulateAlways(System::String::New("x"), settings); });
        if (disposed != "System.NullReferenceException: GetRef")
            return "a disposed generator: " + disposed;
        // The canvas module makes the default UI material on first request, once.
        te::Material* material = te::Canvas::GetDefaultCanvasMaterial();
        // Asking twice must give the same material: a new one for each request would differ in
        // address.
        if (material == nullptr || material != te::Canvas::GetDefaultCanvasMaterial())
            return "no single default canvas material";
        auto* fresh = aot::New<te::TextGenerator>();
        const std::string asked = Raised([&] { fresh->get_lineCount(); });
        // Disposed before the result is looked at, so the generator is released on the failing
        // path too.
        fresh->Dispose();
        if (asked != "nothing")
            return "a new generator cannot be asked: " + asked;
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

// One entry for each current touch, in the engine's order, as finger ID, colon and phase number:
// finger 2 in phase 1 reads "2:1". No touches give an empty list.
std::vector<std::string> Touches()
{
    std::vector<std::string> out;
    for (const TalvoEngine::Touch& touch : *TalvoEngine::Input::get_touches())
        out.push_back(std::to_string(touch.get_fingerId()) + ":" + std::to_string(static_cast<int>(touch.get_phase())));
    return out;
}

// Returns an empty string when the index was accepted, and "Class: message" when a managed
// exception was raised. The touch itself is dropped, since only the refusal is of interest.
std::string GetTouchError(int index)
{
    try
    {
        TalvoEngine::Input::GetTouch(index);
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "";
}

void StartLocation()
{
    TalvoEngine::Input::get_location()->Start();
}

std::vector<std::string>& HeardLog()
{
    // Made on first use and then shared by the recorder and its readers. The reference lets a
    // caller clear it between checks; nothing here shortens it.
    static std::vector<std::string> heard;
    return heard;
}

void AddLogRecorder()
{
    TalvoEngine::Application::AddLogHandler(aot::MakeDelegate<TalvoEngine::Application::LogCallback>(
        [](System::String* message, System::String*, TalvoEngine::LogType type)
        { HeardLog().push_back(std::to_string(static_cast<int>(type)) + ":" + aot::StringToUTF8(message)); }));
}

void LogWarningFromScript(const char* text)
{
    TalvoEngine::Debug::LogWarning(System::String::New(text));
}

// The argument types choose between this and the int version: 0.0f and 5.0f come here, 0 and 5 go
// to the other. A mix such as 0 and 5.0f is ambiguous and does not compile.
float RandomRange(float minimum, float maximum)
{
    return TalvoEngine::Random::Range(minimum, maximum);
}

int RandomRange(int minimum, int maximum)
{
    return TalvoEngine::Random::Range(minimum, maximum);
}

// Sets the value through the managed class without asking for a save, so a caller that needs it on
// disk has to see to that separately.
void SetPreference(const char* key, const char* value)
{
    TalvoEngine::PlayerPrefs::SetString(System::String::New(key), System::String::New(value));
}

std::string GetPreference(const char* key)
{
    return aot::StringToUTF8(TalvoEngine::PlayerPrefs::GetString(System::String::New(key)));
}

int ActiveSceneHandle()
{
    return TalvoEngine::SceneManagement::SceneManager::GetActiveScene().get_handle();
}

std::string ActiveSceneName()
{
    return aot::StringToUTF8(TalvoEngine::SceneManagement::SceneManager::GetActiveScene().get_name());
}

int Platform()
{
    return TalvoEngine::Application::get_platform();
}

int ActiveColorSpace()
{
    return TalvoEngine::QualitySettings::get_activeColorSpace();
}

// Gives each notification as its text, "@" and its fire date in whole seconds after the reference
// date. It also consumes them: each one is destroyed once it has been read.
std::vector<std::string> LocalNotifications()
{
    std::vector<std::string> out;
    for (TalvoEngine::iOS::LocalNotification* notification : *TalvoEngine::iOS::NotificationServices::get_localNotifications())
    {
        // A tick is 100 nanoseconds, so 10,000,000 make a second. The division drops the fraction:
        // 25,000,000 ticks become 2.
        const int64_t ticks = notification->get_fireDate().get_Ticks() - TalvoEngine::iOS::LocalNotification::get_referenceTicks();
        out.push_back(aot::StringToUTF8(notification->get_alertBody()) + "@" + std::to_string(ticks / 10000000));
        // Comes last because the text and the date are read from the object above.
        notification->Destroy();
    }
    return out;
}

int DisplayCount()
{
    return TalvoEngine::Display::get_displays()->Length();
}

namespace
{
int gDisplayUpdates = 0;
int gBannerLoads = 0;
} // namespace

// Assigns the two static delegates, which replaces any handlers set before. The counters are not
// set back, so a later call goes on from the earlier totals.
void CountShellNotifications()
{
    TalvoEngine::Display::onDisplaysUpdated =
        aot::MakeDelegate<TalvoEngine::Display::DisplaysUpdatedDelegate>([] { ++gDisplayUpdates; });
    TalvoEngine::iOS::ADBannerView::onBannerWasLoaded =
        aot::MakeDelegate<TalvoEngine::iOS::NotificationHandler>([] { ++gBannerLoads; });
}

// A running total, so a caller interested in one event should compare it with an earlier reading.
int DisplayUpdates()
{
    return gDisplayUpdates;
}

int BannerLoads()
{
    return gBannerLoads;
}

std::string QuaternionCalls()
{
    using TalvoEngine::Quaternion;
    try
    {
        const Quaternion quarterY = Quaternion::Euler(0.0f, 90.0f, 0.0f);
        // A quaternion holds half the angle: for 90 degrees both y and w are the sine and cosine
        // of 45 degrees, the square root of 0.5, about 0.7071.
        if (std::fabs(quarterY.y - std::sqrt(0.5f)) > 1e-5f || std::fabs(quarterY.w - std::sqrt(0.5f)) > 1e-5f)
            return "Euler(0, 90, 0) is not a quarter turn about y";
        // Three different angles, so swapped axes would show when they are read back. All are far
        // from 90 degrees about x, where the angles stop being unique.
        Quaternion tilted = Quaternion::Euler(10.0f, 20.0f, 30.0f);
        const TalvoEngine::Vector3 angles = tilted.get_eulerAngles();
        if (std::fabs(angles.x - 10.0f) > 1e-3f || std::fabs(angles.y - 20.0f) > 1e-3f || std::fabs(angles.z - 30.0f) > 1e-3f)
            return "eulerAngles does not give back the angles";
        const Quaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
        // A t of 2 must be treated as 1, so the expected result is the whole quarter turn itself
        // and not something beyond it.
        const Quaternion half = Quaternion::Lerp(identity, quarterY, 2.0f);
        if (std::fabs(half.y - quarterY.y) > 1e-5f)
            return "Lerp does not clamp t";
        const Quaternion inverse = Quaternion::Inverse(quarterY);
        // Exact comparison is possible because a conjugate only changes signs and so brings in no
        // rounding.
        if (inverse.y != -quarterY.y || inverse.w != quarterY.w)
            return "Inverse is not the conjugate";
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    return "ok";
}

System::Object* NewCurve()
{
    // The keys are out of time order and one has NaN as its time, so the curve's constructor has
    // to cope with both. The caller examines what it made of them.
    auto* keys = aot::Array<TalvoEngine::Keyframe>::New(3);
    (*keys)[0] = TalvoEngine::Keyframe(2.0f, 20.0f);
    (*keys)[1] = TalvoEngine::Keyframe(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    (*keys)[2] = TalvoEngine::Keyframe(1.0f, 10.0f);
    return aot::New<TalvoEngine::AnimationCurve>(keys);
}

System::Object* NewGradient()
{
    return aot::New<TalvoEngine::Gradient>();
}

// Runs the finalizer directly instead of waiting for a collection, and twice, because the second
// run must cope with what the first has already released. The object should not be used
// afterwards.
void ReleaseByFinalizer(System::Object* curveOrGradient)
{
    curveOrGradient->Finalize();
    curveOrGradient->Finalize();
}

int DeviceGeneration()
{
    return static_cast<int>(TalvoEngine::iOS::Device::get_generation());
}

std::string OperatingSystem()
{
    return aot::StringToUTF8(TalvoEngine::SystemInfo::get_operatingSystem());
}
} // namespace player_script_probe
