/*
 * Destroys components, game objects and whole hierarchies, and looks up cameras, tags, parents,
 * scripts and path texts for game objects. A delayed destruction comes back through the immediate
 * entry point, which refuses forbidden cases and then sends components one way and game objects
 * another. A hierarchy goes in two walks: the first marks and counts its objects, the second fills
 * a delete batch begun with that count. The transform and script layers are reached through
 * installed hook tables, so code here tests a hook for null before relying on it.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdlib>
#include <unordered_set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/Persistent/BatchDelete.h"

namespace
{
void LogError(const char* message, int line, int32_t instanceID)
{
    LogString(message, 0, "", line, 1, instanceID);
}

const char kDestroyMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kDestroyWhileActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

CameraEnabledFunction gCameraEnabled = nullptr;
// Kept apart from the value, so that a variable found to be absent is not looked up again.
bool gDebuggerFlagRead = false;
bool gDebuggerFlag = false;

// The script class name of a script component, with the installed hooks.
EngineString ScriptClassNameOf(const Component& component)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    return hooks.getScriptClassName != nullptr ? hooks.getScriptClassName(component) : EngineString();
}

// Null stands for "no class known": the component is no script component, or the hook is not
// installed. CanRemoveComponent never treats two null classes as the same kind.
ScriptingClassRef ScriptClassOf(const Component& component)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    return hooks.getScriptClass != nullptr && IsScriptComponentObject(component) ? hooks.getScriptClass(component)
                                                                                 : nullptr;
}

// Refusals come first and leave the component untouched. After them the order is deactivate,
// announce the destruction, detach from the game object, free. Both callbacks can run code that
// destroys or detaches this very component, so its state is looked up again after each.
void DestroyComponentImmediate(Component& component, bool skipDependencyCheck)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (hooks.isBeingDestroyed != nullptr && IsScriptComponentObject(component) && hooks.isBeingDestroyed(component))
    {
        LogError(kDestroyMultipleTimes, 1342, 0);
        return;
    }
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr)
    {
        // With no game object there is nothing to deactivate or detach from and nobody who could
        // depend on it, so the checks below do not apply.
        component.WillDestroyComponent();
        DestroyObject(&component);
        return;
    }
    if (IsImmediateDestroyForbidden())
    {
        LogError("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                 "callbacks or OnValidate. You must use Destroy instead.",
                 1352, component.GetInstanceID());
        return;
    }
    if (go->IsDestroying())
    {
        LogError(kDestroyMultipleTimes, 1358, 0);
        return;
    }
    if (go->IsActivating())
    {
        LogError("Cannot destroy Component while GameObject is being activated or deactivated.", 1365,
                 go->GetInstanceID());
        return;
    }
    if (!skipDependencyCheck)
    {
        EngineString error;
        if (!CanRemoveComponent(component, &error))
        {
            LogError(error.c_str(), 1372, component.GetInstanceID());
            return;
        }
    }
    // This refusal stands outside the optional check, so it holds even when skipDependencyCheck is
    // true. The one for a plain Transform is part of CanRemoveComponent.
    if (component.GetCachedClassID() == kClassIDRectTransform)
    {
        LogError(FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                              "please call 'Destroy' on the game object instead. Destroying the RectTransform "
                              "component is not allowed.",
                              go->GetName())
                     .c_str(),
                 1386, component.GetInstanceID());
        return;
    }
    // Read while the component surely exists. After a callback the reference may dangle, so the
    // tests below look the ID up and compare addresses only, without touching the component.
    int32_t instanceID = component.GetInstanceID();
    if (go->IsActive())
        component.Deactivate(kWillDestroySingleComponentDeactivate);
    if (FindObjectInMap(instanceID) != &component)
        return;
    // Reached for inactive objects too: they skip Deactivate but still get this call.
    component.WillDestroyComponent();
    if (FindObjectInMap(instanceID) != &component)
        return;
    // The deactivation callbacks may have detached it.
    GameObject* owner = component.GetGameObjectPtr();
    // Looked up only now, because an index taken before the callbacks could point at another entry
    // if they changed the list.
    int32_t index = owner != nullptr ? owner->GetComponentIndex(&component) : -1;
    if (index == -1)
        LogError("Component Removing internal failure", 1412, 0);
    else
        owner->RemoveComponentAtIndex(index);
    DestroyObject(&component);
}

// Depth first, parents before children.
void MarkHierarchyBeingDestroyed(GameObject& go, int32_t& count, std::unordered_set<const GameObject*>& marked)
{
    // Each object once: a loaded object with two transforms (one below the other) would
    // lead back to itself.
    if (!marked.insert(&go).second)
        return;
    // An object in the middle of activation is left unmarked and uncounted, and its children are
    // not visited. AddHierarchyToBatch makes the same test and leaves it out of the batch.
    if (go.IsActivating())
    {
        LogError(kDestroyWhileActivating, 1228, go.GetInstanceID());
        return;
    }
    go.MarkBeingDestroyed();
    // One for the object plus one per component. A root with 3 components and a child with 2 give
    // (3 + 1) + (2 + 1) = 7, the number handed to BeginDeleteBatch.
    count += go.GetComponentCount() + 1;
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    Component* transform = go.GetTransform();
    if (hooks == nullptr || transform == nullptr)
        return;
    for (int32_t i = 0; i < hooks->getChildCount(transform); ++i)
    {
        Component* child = hooks->getChild(transform, i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            MarkHierarchyBeingDestroyed(*child->GetGameObjectPtr(), count, marked);
    }
}

// Children before parents; each game object's components, then the object itself.
void AddHierarchyToBatch(GameObject& go, DeleteBatch*& batch, std::unordered_set<const GameObject*>& added)
{
    // Each object once, however the loaded hierarchy leads back to it.
    if (!added.insert(&go).second)
        return;
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    Component* transform = go.GetTransform();
    if (go.IsActivating())
    {
        // The object survives while its parent is deleted, so it is detached first; otherwise its
        // transform would keep a link to a freed parent.
        if (hooks != nullptr && transform != nullptr)
            hooks->removeFromParent(transform);
        LogError(kDestroyWhileActivating, 1211, go.GetInstanceID());
        return;
    }
    if (hooks != nullptr && transform != nullptr)
    {
        // Taken first: children that survive (being activated) leave the list.
        dynamic_array<Component*> children(kMemTempAlloc);
        for (int32_t i = 0; i < hooks->getChildCount(transform); ++i)
            children.push_back(hooks->getChild(transform, i));
        for (Component* child : children)
        {
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                AddHierarchyToBatch(*child->GetGameObjectPtr(), batch, added);
        }
    }
    // The components come from this object's own list, so they are added before the object that
    // holds it.
    for (int32_t i = 0; i < go.GetComponentCount(); ++i)
        AddToDeleteBatch(batch, &go.GetComponentAtIndex(i));
    AddToDeleteBatch(batch, &go);
}

// Runs the same checks as a direct call, dependency check included, so a destruction accepted for
// later can still be refused when its time comes.
void DelayedDestroyCallback(Object* target, void*)
{
    DestroyObjectImmediate(target, false);
}

// Recurses to the root before writing, so names come out from the top down: for Hand below Arm
// below Body the result is "Body/Arm/Hand". The separator is added only where a parent exists, so
// there is no leading slash.
void AppendPath(GameObject& go, EngineString& path)
{
    GameObject* parent = GetParentGameObject(go);
    if (parent != nullptr)
    {
        AppendPath(*parent, path);
        path += "/";
    }
    path += go.GetName();
}
} // namespace

// Null means a root object, but also a missing transform, hooks not yet installed, or a parent
// transform without a game object.
GameObject* GetParentGameObject(GameObject& gameObject)
{
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    Component* transform = gameObject.GetTransform();
    if (hooks == nullptr || transform == nullptr)
        return nullptr;
    Component* parent = hooks->getParent(transform);
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

// Answers whether the component may go without leaving another one short of a class it requires.
// The error pointer may be null. It is cleared on success, but left as it was when the component
// has no game object or is not in its list.
bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) == -1)
        return false;
    int32_t classID = component.GetCachedClassID();
    if (classID == kClassIDTransform)
    {
        if (error != nullptr)
            *error = FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, "
                                  "please call 'Destroy' on the game object instead. Destroying the transform "
                                  "component is not allowed.",
                                  go->GetName());
        return false;
    }
    EngineString dependents;
    int32_t sameKind = 0;
    // Script components are of one kind when they share a script class.
    const bool isScript = IsScriptComponentObject(component);
    const ScriptingClassRef scriptClass = isScript ? ScriptClassOf(component) : nullptr;
    for (int32_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component& other = go->GetComponentAtIndex(i);
        const dynamic_array<int32_t>& required = GetRequiredComponentClasses(other.GetCachedClassID());
        for (int32_t requiredClass : required)
        {
            if (requiredClass == classID)
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += ClassNameFromID(other.GetCachedClassID());
                // One match is enough: a component is named once even if its requirements list the
                // class twice.
                break;
            }
        }
        if (other.GetCachedClassID() == classID &&
            (!isScript || (scriptClass != nullptr && ScriptClassOf(other) == scriptClass)))
            ++sameKind;
    }
    // The count includes the component itself, so below 2 means no other of its kind would remain.
    // With two components of a required class, sameKind is 2 and one may go; the next attempt
    // finds 1 and is refused.
    if (!dependents.empty() && sameKind < 2)
    {
        if (error != nullptr)
        {
            EngineString name = ClassNameFromID(classID);
            if (isScript)
                name = ScriptClassNameOf(component) + " (Script)";
            *error = FormatString("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str());
        }
        return false;
    }
    if (error != nullptr)
        *error = "";
    return true;
}

// Components are split off first, and skipDependencyCheck matters only to them. Objects that are
// neither component nor game object are freed directly, except asset bundles, which are refused.
// Null is accepted and does nothing.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (Component* component = ObjectCast<Component>(object))
    {
        DestroyComponentImmediate(*component, skipDependencyCheck);
        return;
    }
    GameObject* go = ObjectCast<GameObject>(object);
    if (go == nullptr)
    {
        if (IsDerivedFromClassID(object->GetCachedClassID(), kClassIDAssetBundle))
        {
            LogError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                     "AssetBundle.",
                     1465, object->GetInstanceID());
            return;
        }
        DestroyObject(object);
        return;
    }
    if (IsImmediateDestroyForbidden())
    {
        LogError("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                 "callbacks or OnValidate. You must use Destroy instead.",
                 1430, go->GetInstanceID());
        return;
    }
    if (go->IsDestroying())
    {
        LogError(kDestroyMultipleTimes, 1437, 0);
        return;
    }
    if (go->IsActivating())
    {
        LogError(kDestroyWhileActivating, 1443, go->GetInstanceID());
        return;
    }
    // Destroying the object detaches it from its parent, which would change the parent's child
    // list while the parent is being activated or deactivated. Only the direct parent is tested.
    GameObject* parent = GetParentGameObject(*go);
    if (parent != nullptr && parent->IsActivating())
    {
        LogError(kDestroyWhileActivating, 1453, go->GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(*go);
}

// The request carries the instance ID and not the pointer, since the object may be destroyed by
// other means before the delay ends. A null object is scheduled with ID 0.
void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    ScheduleDelayedCall(&DelayedDestroyCallback, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
                        kRunFixedStep | kRunAfterUpdate | kRunOnClear, delaySeconds, 0.0f);
}

// Makes none of the refusals of DestroyObjectImmediate; a direct caller must have ruled them out.
// Deactivation comes first, while no object is marked yet and the hierarchy is still whole. The
// root is detached before the batch is built, so a surviving parent keeps no link to it.
void DestroyGameObjectHierarchy(GameObject& root)
{
    root.Deactivate(kWillDestroyGameObjectDeactivate);
    int32_t count = 0;
    std::unordered_set<const GameObject*> marked;
    MarkHierarchyBeingDestroyed(root, count, marked);
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    Component* transform = root.GetTransform();
    if (hooks != nullptr && transform != nullptr)
        hooks->removeFromParent(transform);
    // The count stays 0 only when the root itself was being activated, so nothing was marked and
    // there is nothing to delete.
    if (count <= 0)
        return;
    DeleteBatch* batch = BeginDeleteBatch(count);
    std::unordered_set<const GameObject*> added;
    AddHierarchyToBatch(root, batch, added);
    CommitDeleteBatch(batch);
}

// Starts at the object itself and climbs, so the nearest match wins. A component of a derived
// class does not count.
Component* FindComponentOfExactClassInParents(GameObject& gameObject, int32_t classID)
{
    for (GameObject* go = &gameObject; go != nullptr; go = GetParentGameObject(*go))
    {
        if (Component* component = go->FindComponentOfExactClass(classID))
            return component;
    }
    return nullptr;
}

// The script matters only for kClassIDMonoBehaviour; for other classes it is ignored. When it does
// matter, a script without a known class finds nothing rather than any behaviour.
Component* FindComponentOfClassAndScript(GameObject& gameObject, int32_t classID, Object* script)
{
    if (classID != kClassIDMonoBehaviour)
        return gameObject.FindComponentOfClass(classID);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    const ScriptingClassRef scriptClass =
        script != nullptr && hooks.getScriptAssetClass != nullptr ? hooks.getScriptAssetClass(*script) : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!IsDerivedFromClassID(component.GetCachedClassID(), kClassIDMonoBehaviour))
            continue;
        const ScriptingObjectRef instance = component.GetScriptingWrapper();
        // Components without a scripting instance are passed over. A script class derived from the
        // wanted one matches too, and the first in list order is returned.
        if (instance != nullptr && ScriptingClassDerivesFrom(ScriptingObjectGetClass(instance), scriptClass))
            return &component;
    }
    return nullptr;
}

// Walks only the list of tagged active objects, so an inactive object is not found. Among several
// with the tag, the first in list order is returned.
GameObject* FindGameObjectWithTag(uint16_t tag)
{
    for (GameObject* go = GetTaggedActiveGameObjects().first; go != nullptr; go = go->GetNextInActiveList())
    {
        if (go->GetTag() == tag)
            return go;
    }
    return nullptr;
}

void SetCameraEnabledQuery(CameraEnabledFunction function)
{
    gCameraEnabled = function;
}

// A tagged object without a camera, or with a disabled one, does not end the search. Until a query
// is installed, or after null is set, every camera found counts as enabled.
Component* FindMainCamera()
{
    for (GameObject* go = GetTaggedActiveGameObjects().first; go != nullptr; go = go->GetNextInActiveList())
    {
        if (go->GetTag() != kMainCameraTag)
            continue;
        Component* camera = go->FindComponentOfExactClass(kClassIDCamera);
        if (camera != nullptr && (gCameraEnabled == nullptr || gCameraEnabled(camera)))
            return camera;
    }
    return nullptr;
}

void SendMessageToAllActiveGameObjects(const MessageDefinition& message, MessagePayload& payload)
{
    // IDs are collected before the first message, because a handler may create or destroy objects.
    // Each is looked up again at its turn: a destroyed object gives null and is skipped, and one
    // deactivated by an earlier handler gets no message. All receivers share one payload, so a
    // change made by one is seen by the next.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassIDGameObject, ids, false);
    for (int32_t id : ids)
    {
        GameObject* go = ObjectCast<GameObject>(FindObjectInMap(id));
        if (go != nullptr && go->IsActive())
            go->SendMessage(message, payload);
    }
}

// Gives texts such as "Lamp (TalvoEngine.GameObject)". A script component shows its script class
// name without the prefix.
EngineString DescribeObject(Object* object)
{
    if (object == nullptr)
        return "null";
    EngineString type;
    if (object->GetCachedClassID() == kClassIDMonoBehaviour)
    {
        type = ScriptClassNameOf(*static_cast<Component*>(object));
    }
    else
    {
        type = "TalvoEngine.";
        type += object->GetClassName();
    }
    return FormatString("%s (%s)", object->GetName(), type.c_str());
}

// A component stands for its game object. The path is empty when there is no game object or it has
// no transform.
EngineString GetHierarchyPath(Object* object)
{
    GameObject* go = ObjectCast<GameObject>(object);
    if (Component* component = ObjectCast<Component>(object))
        go = component->GetGameObjectPtr();
    EngineString path;
    if (go == nullptr || go->GetTransform() == nullptr)
        return path;
    AppendPath(*go, path);
    return path;
}

EngineString GetSceneHierarchyPathText(Object* object)
{
    EngineString path = GetHierarchyPath(object);
    // Empty stays empty, so a caller can append the result without getting a sentence around empty
    // quotes.
    if (path.empty())
        return path;
    return EngineString("Scene hierarchy path \"") + path + "\"";
}

// Only the presence of the variable counts, not its value: set to "0" it still turns the flag on.
// Later calls change nothing, even if the environment has changed.
void ReadDebuggerAttachFlag()
{
    if (gDebuggerFlagRead)
        return;
    gDebuggerFlagRead = true;
    gDebuggerFlag = std::getenv("TALVO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr;
}

// Reads false until ReadDebuggerAttachFlag has run; it does not look at the environment itself.
bool GetDebuggerAttachFlag()
{
    return gDebuggerFlag;
}
