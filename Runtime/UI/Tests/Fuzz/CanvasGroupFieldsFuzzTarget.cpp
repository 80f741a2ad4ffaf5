/*
 * Makes a fresh canvas, panel and label for each input, reads the input over one component of the
 * panel, then checks, wakes, renders and destroys the fixture. The class tables, managers and
 * screen are made once and shared by all inputs. Because the fields read can rewire the hierarchy,
 * the checks and the teardown find the objects by instance IDs taken before the read.
 */
#include "Runtime/UI/Tests/Fuzz/CanvasGroupFieldsFuzzTarget.h"

#include <type_traits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
void RegisterRectTransformForGroupFuzzing()
{
    UI::RectTransform::RegisterClassAndParent();
}

// Taking an Object lets the same code read either the canvas group or the rect transform. The
// Transfer type settles both the byte order and which of the two read methods is called.
template <class Transfer>
void ReadGroupFieldsWith(Object& object, const uint8_t* bytes, size_t size)
{
    MemoryCacheReader cache(bytes, size);
    Transfer transfer;
    transfer.SetFlagsAndLabel(0, kMemBaseObject);
    transfer.GetCachedReader().InitRead(cache, 0, size);
    if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
        object.ReadFields(transfer);
    else
        object.ReadFieldsSwapped(transfer);
    transfer.GetCachedReader().End();
}

// The cast relies on every object here being made with a RectTransform.
Transform& GroupFuzzTransformOf(GameObject& go)
{
    return *static_cast<Transform*>(go.GetTransform());
}

// A null parent leaves the object a root, so parents have to be made before their children.
GameObject* MakeGroupFuzzObject(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    if (parent != nullptr)
        GroupFuzzTransformOf(*go).SetParent(&GroupFuzzTransformOf(*parent), false);
    return go;
}

// T must be the class that classID names, because the static_cast does not check it.
template <class T>
T* AddGroupFuzzComponent(GameObject& go, int32_t classID)
{
    auto* component = static_cast<T*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    go.AddComponentInternal(component);
    return component;
}
} // namespace

void CanvasGroupFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(UI::RectTransform::kClassID, &RegisterRectTransformForGroupFuzzing,
                           &UI::RectTransform::InitializeClass, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
    RegisterClassCallbacks(UI::CanvasRenderer::kClassID, &UI::RegisterCanvasRendererClass,
                           &UI::CanvasRenderer::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(UI::Canvas::kClassID, &UI::RegisterCanvasClass, &UI::Canvas::InitializeClass, nullptr,
                           &UI::Canvas::CleanupClass);
    RegisterClassCallbacks(UI::CanvasGroup::kClassID, &UI::RegisterCanvasGroupClass, &UI::CanvasGroup::InitializeClass,
                           nullptr, nullptr);
    // All classes used by the fixture are registered before this point, the canvas group included.
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    // Runs between creating and building the dispatch table, so that handlers registered by class
    // init callbacks are there when it is built.
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateRenderManager();
    // The screen cameras without a target render to, for the process.
    static camera_test::TestScreen screen(320, 200);
}

int CanvasGroupFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    GameObject* root = MakeGroupFuzzObject("canvas", nullptr);
    AddGroupFuzzComponent<UI::Canvas>(*root, UI::Canvas::kClassID);
    GameObject* panel = MakeGroupFuzzObject("panel", root);
    AddGroupFuzzComponent<UI::CanvasRenderer>(*panel, UI::CanvasRenderer::kClassID);
    // The group sits between the canvas and the label, so there is a renderer on its own object
    // and another below it. The pointer is used again after the frame steps.
    auto* group = AddGroupFuzzComponent<UI::CanvasGroup>(*panel, UI::CanvasGroup::kClassID);
    GameObject* label = MakeGroupFuzzObject("label", panel);
    AddGroupFuzzComponent<UI::CanvasRenderer>(*label, UI::CanvasRenderer::kClassID);
    // Every object is looked up again by ID: a damaged hierarchy may have taken one with another.
    const int32_t rootID = root->GetInstanceID();
    const int32_t panelID = panel->GetInstanceID();
    const int32_t labelID = label->GetInstanceID();

    // The two low bits are independent: 0 reads the group from the plain stream, 3 reads the
    // transform from the swapped one. The cast gives both arms of the conditional a common type.
    Component* read = (data[0] & 2) != 0 ? static_cast<Component*>(&GroupFuzzTransformOf(*panel)) : group;
    if ((data[0] & 1) != 0)
        ReadGroupFieldsWith<SwappedStreamReadTransfer>(*read, data + 1, size - 1);
    else
        ReadGroupFieldsWith<StreamReadTransfer>(*read, data + 1, size - 1);
    // The stored game object reference is the file's business: the component stays on its object.
    read->SetGameObjectInternal(panel);
    // The loader checks every object of the file before any wakes, game objects first,
    // then transforms, then the rest: here the whole fixture stands for the file.
    for (int32_t id : {rootID, panelID, labelID})
    {
        // An ID that no longer finds an object is skipped, here and in the passes below.
        if (Object* object = FindObjectInMap(id))
            object->CheckConsistency();
    }
    for (int32_t id : {rootID, panelID, labelID})
    {
        if (auto* go = ObjectCast<GameObject>(FindObjectInMap(id)))
            GroupFuzzTransformOf(*go).CheckConsistency();
    }
    for (int32_t id : {rootID, panelID, labelID})
    {
        if (auto* go = ObjectCast<GameObject>(FindObjectInMap(id)))
        {
            // The count is asked for again on every turn, so the loop follows the list if a check
            // changes its length.
            for (int32_t i = 0; i < go->GetComponentCount(); ++i)
            {
                Component& component = go->GetComponentAtIndex(i);
                // The transforms had their check in the pass before, so they are left out here.
                if (component.GetClassID() != UI::RectTransform::kClassID)
                    component.CheckConsistency();
            }
        }
    }
    // Waking waits until the whole fixture is checked, and only the component that was read is
    // woken.
    read->AwakeAfterLoad(kAwakeFromLoadDefault);

    UI::CanvasManager& manager = UI::GetCanvasManager();
    manager.UpdateCanvasTransforms();
    manager.PlaceCameraCanvases();
    manager.WillRenderCanvases();
    manager.AddWorldCanvasesToCameras();
    manager.AddCameraCanvasesToCameras();
    manager.RenderOverlays(0);
    // Halving changes any ordinary nonzero alpha, for example 0.8 to 0.4. The explicit call after
    // it announces a change whatever the setter does by itself.
    group->SetAlpha(group->GetAlpha() * 0.5f);
    group->NotifyGroupChanged();
    (void)GroupFuzzTransformOf(*panel).GetPosition();

    // Goes from leaf to root, so in an intact hierarchy each object has lost its children before
    // its own turn. The lookup on each turn matters because destroying one object can take another
    // with it, which would leave a kept pointer dangling.
    for (int32_t id : {labelID, panelID, rootID})
    {
        if (Object* object = FindObjectInMap(id))
            DestroyObjectImmediate(object, true);
    }
    return 0;
}
