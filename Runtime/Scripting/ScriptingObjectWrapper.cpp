/*
 * Ties native engine objects to the managed wrappers that scripts hold, and carries out the script
 * requests that build on that tie: finding, creating, destroying and adding objects. Most requests
 * first turn a System.Type into a managed class, then that class into a native class ID, and hand
 * a wrapper back through GetOrCreateScriptingObject. The link itself is made in
 * BindScriptingWrapper under the object-map lock, so one object ends up with one wrapper. Steps
 * that can run script code may destroy the object being worked on, so its instance ID is read
 * beforehand and looked up again afterwards.
 */
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLog.h"

namespace
{
// Buffers for the wrappers FindAllObjectsOfType keeps: on the stack below this size.
constexpr size_t kFindObjectsStackBytes = 2000;

// Null-tolerant, so a parent walk can use it as its loop condition: it turns false at the null
// above the root as well as at the first class outside the engine-object tree.
bool IsEngineObjectClass(ScriptingClassRef klass, ScriptingClassRef objectClass)
{
    return klass != nullptr && objectClass != nullptr && ScriptingClassDerivesFrom(klass, objectClass);
}

// Whether a loaded object counts as a scene object for the search of mode 1.
bool IsLiveSceneObject(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (GameObject* gameObject = ObjectCast<GameObject>(&object))
        return gameObject->IsActive();
    if (Component* component = ObjectCast<Component>(&object))
    {
        GameObject* gameObject = component->GetGameObjectPtr();
        const bool activeObject = gameObject != nullptr && gameObject->IsActive();
        MonoBehaviour* behaviour = CastToMonoBehaviour(&object);
        // A ScriptableObject shares the native class of script components but needs no game
        // object, so the activity test would wrongly drop it; its script kind decides instead.
        if (behaviour != nullptr && behaviour->GetScriptKind() == kScriptKindScriptableObject)
            return true;
        return activeObject;
    }
    // Objects that are neither game objects nor components have no active state; not being
    // persistent is enough for them to count.
    return true;
}

// ScriptableObjects and script components share this one native class; the class or script set
// afterwards decides which of the two the object becomes. The result can be null, and the callers
// test for it.
MonoBehaviour* NewScriptObject()
{
    return static_cast<MonoBehaviour*>(
        CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// A behaviour's OnDisable may change the component list or destroy the game object: the
// object is looked up again and the count read again before every step.
void DisableBehaviours(int32_t gameObjectID)
{
    for (int32_t i = 0;; ++i)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindObjectInMap(gameObjectID));
        if (gameObject == nullptr || i >= gameObject->GetComponentCount())
            return;
        if (Behaviour* behaviour = ObjectCast<Behaviour>(&gameObject->GetComponentAtIndex(i)))
            behaviour->SetEnabled(false);
    }
}
} // namespace

// Wrappers --------------------------------------------------------------------------------------

ScriptingObjectRef GetOrCreateScriptingObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Quick path without taking the map lock here. Two threads may both find no wrapper and each
    // make one; BindScriptingWrapper settles which of them stays.
    if (ScriptingObjectRef cached = object->GetScriptingWrapper())
        return cached;
    const int32_t classID = object->GetCachedClassID();
    // A script component's managed object is made when its script is set. A plain wrapper made
    // here would take that place, so a component without an instance answers null.
    if (classID == kClassIDMonoBehaviour)
        return nullptr;
    ScriptingObjectRef wrapper = NewScriptingObjectForClassID(classID);
    if (wrapper == nullptr)
        return nullptr;
    // The answer may be a different object from the one passed in: if another caller bound first,
    // its wrapper is returned and the new one is left unreferenced for the collector.
    return BindScriptingWrapper(wrapper, *object);
}

ScriptingObjectRef NewScriptingObjectForClassID(int32_t classID)
{
    const MonoManager* manager = FindMonoManager();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassRef klass = nullptr;
    // The table already answers a class's nearest ancestor; the walk covers a class
    // registered after the table was built.
    for (int32_t id = classID, depth = 0; klass == nullptr && depth < kClassMatrixSize; ++depth)
    {
        // The table is asked before the test for the root class, so Object itself still gets its
        // lookup before the walk ends. The depth limit ends the walk even if the parent chain
        // never reached Object.
        klass = manager->ClassIDToScriptingClass(id);
        if (klass != nullptr || id == kClassIDObject)
            break;
        id = GetParentClassID(id);
    }
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

ScriptingObjectRef BindScriptingWrapper(ScriptingObjectRef wrapper, Object& object)
{
    InstanceIDMapAutoLock lock;
    // Checked again under the lock, since the caller's own check was made before it. Replacing an
    // existing wrapper here would leave scripts holding two managed objects for one native object.
    if (ScriptingObjectRef existing = object.GetScriptingWrapper())
        return existing;
    ScriptingObjectSetCachedPtr(wrapper, &object);
    ScriptingObjectSetInstanceID(wrapper, object.GetInstanceID());
    // Done last, after the wrapper has its pointer and instance ID, because from here on the
    // object hands this wrapper out to others.
    object.SetScriptingWrapper(wrapper);
    return wrapper;
}

ScriptingObjectRef InstanceIDToScriptingObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrCreateScriptingObject(LookupObjectByInstanceID(instanceID, kLookupMayLoad));
}

ScriptingObjectRef GetOrCreateScriptingWrapperForRecord(ScriptingGCHandle& slot, void* record, ScriptingClassRef klass)
{
    if (record == nullptr)
        return nullptr;
    if (slot != 0)
    {
        if (ScriptingObjectRef alive = ScriptingGCHandleGetTarget(slot))
            return alive;
        // The handle still exists though its target has been collected. It must be freed before
        // the slot is reused, or it would leak. The slot is zeroed at once, so if the allocation
        // below fails the next call starts from an empty slot rather than a freed handle.
        ScriptingGCHandleFree(slot);
        slot = 0;
    }
    ScriptingObjectRef object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    // Copies the pointer value itself, not the record's contents, into the first bytes after the
    // object header. The class passed in must therefore declare a pointer-sized field first.
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &record, sizeof(record));
    slot = ScriptingGCHandleNew(object);
    return object;
}

// Classes -----------------------------------------------------------------------------------------

int32_t ScriptingClassToNativeClassID(ScriptingClassRef klass)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (engine == nullptr || !IsEngineObjectClass(klass, engine->object))
        return -1;
    // Splits the engine classes into script and non-script ones. The name match below must land on
    // the same side, or it is rejected.
    const bool scriptLike = (engine->monoBehaviour != nullptr && ScriptingClassDerivesFrom(klass, engine->monoBehaviour)) ||
                            (engine->scriptableObject != nullptr && ScriptingClassDerivesFrom(klass, engine->scriptableObject));
    int32_t candidate = -1;
    // Climbs from the class towards the root until a name matches a native class. For a script
    // class Foo deriving from MonoBehaviour, "Foo" normally matches nothing, and the next step
    // finds "MonoBehaviour" and answers 114. A script class named "Camera" matches the engine's
    // camera, which is no script class, so the match is dropped and the climb goes on to its
    // parent.
    for (ScriptingClassRef c = klass; IsEngineObjectClass(c, engine->object); c = ScriptingClassGetParent(c))
    {
        const char* name = ScriptingClassGetName(c);
        // ScriptableObject has no native class of its own name; its instances are native
        // MonoBehaviour objects, so the lookup uses that name.
        if (c == engine->scriptableObject)
            name = "MonoBehaviour";
        candidate = ClassIDFromName(name);
        if (candidate == -1)
            continue;
        // A script class named like an engine class is not that class.
        if (IsDerivedFromClassID(candidate, kClassIDMonoBehaviour) != scriptLike)
        {
            candidate = -1;
            continue;
        }
        return candidate;
    }
    // Reached only with -1, since each pass that does not return leaves the candidate at -1.
    return candidate;
}

// Asks the table once, without the walk over native parents that NewScriptingObjectForClassID
// adds. Null also when there is no manager yet.
ScriptingClassRef GetScriptingClassForClassID(int32_t classID)
{
    const MonoManager* manager = FindMonoManager();
    return manager != nullptr ? manager->ClassIDToScriptingClass(classID) : nullptr;
}

ScriptingArrayRef FindAllObjectsOfType(ScriptingObjectRef systemType, int32_t mode)
{
    ScriptingClassRef klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        LogScriptingError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int32_t classID = ScriptingClassToNativeClassID(klass);
    // The -1 for a type outside the engine classes fails the first test; the range test comes
    // before the registry is asked.
    if (classID < 0 || classID >= kClassMatrixSize || FindClassInfo(classID) == nullptr)
    {
        LogScriptingError(EngineString("FindAllObjectsOfType: The type has to be derived from TalvoEngine.Object. Type is ") +
                    ScriptingClassGetName(klass) + ".");
        return nullptr;
    }

    dynamic_array<Object*> objects(kMemTempAlloc);
    // Gathers by native class, which can be much wider than the managed type: for a script class
    // it yields the script objects of other classes too. The subclass test in the loop below
    // narrows the list to the requested type.
    FindLoadedObjectsOfClass(classID, objects, true);

    // The wrappers stay alive through their native objects' handles wherever they wait.
    const size_t bytes = objects.size() * sizeof(ScriptingObjectRef) + 15;
    alignas(16) unsigned char stackBuffer[kFindObjectsStackBytes];
    // With 8-byte references, 248 objects need 248 * 8 + 15 = 1999 bytes and fit the stack buffer;
    // 249 need 2007 and go to the heap. The size covers every object found, so the filtered list
    // cannot overrun it.
    void* heapBuffer = bytes < kFindObjectsStackBytes ? nullptr : TALVO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
    ScriptingObjectRef* kept = static_cast<ScriptingObjectRef*>(heapBuffer != nullptr ? heapBuffer : stackBuffer);
    if (bytes >= kFindObjectsStackBytes && heapBuffer == nullptr)
        return nullptr;

    int count = 0;
    for (Object* object : objects)
    {
        // Objects with this flag bit are left out in both modes, before a wrapper is made for
        // them.
        if ((object->GetHideFlags() & 4) != 0)
            continue;
        if (mode == kFindSceneObjectsOnly && !IsLiveSceneObject(*object))
            continue;
        ScriptingObjectRef wrapper = GetOrCreateScriptingObject(object);
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            kept[count++] = wrapper;
    }

    // Made only once the filtering is done, because its length must equal the number kept. If it
    // comes back null, the copy is skipped but the heap buffer is still freed.
    ScriptingArrayRef result = ScriptingArrayNew(klass, sizeof(ScriptingObjectRef), count);
    for (int i = 0; result != nullptr && i < count; ++i)
        ScriptingArraySetElement(result, i, kept[i]);
    if (heapBuffer != nullptr)
        TALVO_FREE(kMemTempAlloc, heapBuffer);
    return result;
}

// ScriptableObject creation ------------------------------------------------------------------------

ScriptingObjectRef CreateScriptableObjectFromType(ScriptingObjectRef systemType, bool awake)
{
    ScriptingClassRef klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    // Read while the object is certain to exist. After SetClass the pointer is only compared with
    // what the map holds for this ID, never followed, until the two are known to match.
    const int32_t instanceID = behaviour->GetInstanceID();
    behaviour->SetClass(klass);
    if (FindObjectInMap(instanceID) != behaviour)
        return nullptr;
    // Fetched before the awake step, so that the native object need not be touched again
    // afterwards, when script code may have destroyed it.
    ScriptingObjectRef instance = behaviour->GetInstance();
    ResetAndAwake(*behaviour, awake);
    return instance;
}

ScriptingObjectRef CreateScriptableObjectByName(const char* className)
{
    MonoManager* manager = FindMonoManager();
    // The checks run from the missing script to the wrong kind to the missing class, so each
    // failure logs its own reason, and no native object is created until all three have passed.
    MonoScript* script = manager != nullptr ? FindMonoScriptByClassName(manager->GetScripts(), className) : nullptr;
    if (script == nullptr)
    {
        LogScriptingError(FormatString("Instance of %s couldn't be created because there is no script with that name.",
                                 className != nullptr ? className : ""));
        return nullptr;
    }
    if (script->GetScriptKind() != kScriptKindScriptableObject)
    {
        LogScriptingError(FormatString(
            "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        LogScriptingError(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                                 className));
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    const int32_t instanceID = behaviour->GetInstanceID();
    behaviour->SetScript(PPtr<MonoScript>(script));
    if (FindObjectInMap(instanceID) != behaviour)
        return nullptr;
    ScriptingObjectRef instance = behaviour->GetInstance();
    ResetAndAwake(*behaviour, true);
    return instance;
}

void CreateScriptableObjectForNew(ScriptingObjectRef object)
{
    // A non-zero instance ID means the managed object already belongs to a native one; going on
    // would give it a second. Only an object made with plain new passes this test.
    if (object == nullptr || ScriptingObjectGetInstanceID(object) != 0)
        return;
    ScriptingClassRef klass = ScriptingObjectGetClass(object);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    const bool hasNamespace = nameSpace != nullptr && nameSpace[0] != '\0';
    LogScriptingWarning(
        FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                     hasNamespace ? nameSpace : "", hasNamespace ? "." : "", name, name));
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return;
    const int32_t instanceID = behaviour->GetInstanceID();
    // Passes along the managed object that already exists, so the native object is tied to the one
    // the script is holding.
    behaviour->SetClass(klass, object);
    if (FindObjectInMap(instanceID) == behaviour)
        ResetAndAwake(*behaviour, true);
}

// Destruction ---------------------------------------------------------------------------------------

void DestroyObjectFromScripting(int32_t instanceID, float delaySeconds)
{
    Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
    if (object == nullptr)
        return;
    // Written as a negation so that zero, negative values and NaN all take the immediate path.
    // With a positive delay nothing is disabled here, and the object keeps running until its time
    // comes.
    if (!(delaySeconds > 0.0f))
    {
        if (Behaviour* behaviour = ObjectCast<Behaviour>(object))
        {
            behaviour->SetEnabled(false);
        }
        else if (GameObject* gameObject = ObjectCast<GameObject>(object))
        {
            // Its children's game objects (one level down only), taken before any
            // OnDisable can change the hierarchy.
            dynamic_array<int32_t> children(kMemTempAlloc);
            // Without hooks or a transform the list stays empty, and only the object's own
            // behaviours are disabled.
            const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
            Component* transform = gameObject->GetTransform();
            for (int32_t i = 0; hooks != nullptr && transform != nullptr && i < hooks->getChildCount(transform); ++i)
            {
                Component* child = hooks->getChild(transform, i);
                if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                    children.push_back(child->GetGameObjectPtr()->GetInstanceID());
            }
            DisableBehaviours(instanceID);
            // IDs rather than pointers are kept because disabling the parent's behaviours may
            // destroy a child; DisableBehaviours then finds nothing under that ID and returns.
            for (int32_t childID : children)
                DisableBehaviours(childID);
        }
    }
    // A behaviour's OnDisable may already have destroyed the object.
    if (FindObjectInMap(instanceID) == object)
        DestroyObjectDelayed(object, delaySeconds);
}

void DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    DestroyObjectImmediate(object, false);
}

ScriptingObjectRef AddComponentFromScripting(GameObject& gameObject, ScriptingObjectRef systemType)
{
    ScriptingClassRef klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        LogString("AddComponent asking for invalid type", 0, "", 56, kLogFlagsWarning);
        return nullptr;
    }
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    int32_t classID = kClassIDMonoBehaviour;
    ScriptingClassRef scriptClass = nullptr;
    if (engine != nullptr && engine->monoBehaviour != nullptr && ScriptingClassDerivesFrom(klass, engine->monoBehaviour))
    {
        MonoManager* manager = FindMonoManager();
        // The script asset must exist before the component is added. One is made only if none
        // describes the class, so adding the same class repeatedly does not pile up assets.
        if (manager != nullptr && FindMonoScriptForClass(manager->GetScripts(), klass) == nullptr)
            CreateMonoScriptForClass(klass);
        scriptClass = klass;
    }
    else
    {
        classID = ClassIDFromName(ScriptingClassGetName(klass));
        if (classID == -1)
        {
            LogString(FormatString("AddComponent asking for \"%s\" which is not a Talvo engine type.",
                                   ScriptingClassGetName(klass)),
                      0, "", 67, kLogFlagsWarning);
            return nullptr;
        }
    }
    // Taken before AddComponent, whose script callbacks may destroy the game object; the reference
    // is not used after that call.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    EngineString error;
    Component* component = AddComponent(gameObject, classID, scriptClass, &error);
    if (component != nullptr)
        return GetOrCreateScriptingObject(component);
    // The message is attached to the game object only if that still exists; otherwise it is logged
    // with ID 0, for no object.
    LogString(error, 0, "", 88, kLogFlagsLog, FindObjectInMap(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

MonoBehaviour* CastToMonoBehaviour(Object* object)
{
    return ObjectCast<MonoBehaviour>(object);
}
