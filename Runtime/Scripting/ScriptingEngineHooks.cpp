/*
 * Translates between the engine's plain objects, class IDs and instance IDs and the script
 * components behind them. The functions that take an object cast it first and give a neutral
 * answer (null, empty, false, 0 or no action) when it is of another type, so callers need not test
 * the type. The file-local hooks reach the object model through the table that
 * MakeScriptComponentHooks fills; the rest are called as plain functions. The liveness walk is a
 * session: begin allocates it, the two walk functions feed it roots, found objects come back
 * through ReportLiveObjects to the caller's mark, and end frees it.
 */
#include "Runtime/Scripting/ScriptingEngineHooks.h"

#include <strings.h>

#include "Runtime/Core/Containers/SpookyHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// Script components -------------------------------------------------------------------------------

void CopyScriptHook(Component& clone, Component& source)
{
    MonoBehaviour* cloneBehaviour = CastToMonoBehaviour(&clone);
    MonoBehaviour* sourceBehaviour = CastToMonoBehaviour(&source);
    // Both sides must be script components; a pair with just one is left as it is.
    if (cloneBehaviour != nullptr && sourceBehaviour != nullptr)
        cloneBehaviour->CopyScript(*sourceBehaviour);
}

void SetScriptClassHook(Component& component, ScriptingClassRef scriptClass)
{
    if (MonoBehaviour* behaviour = CastToMonoBehaviour(&component))
        behaviour->SetClass(scriptClass);
}

ScriptingClassRef FindScriptClassByNameHook(const char* name)
{
    // The search runs over the manager's script assets, so a managed class without an asset is not
    // found. Before the manager exists the answer is null as well.
    MonoManager* manager = FindMonoManager();
    MonoScript* script = manager != nullptr ? FindMonoScriptByClassName(manager->GetScripts(), name) : nullptr;
    return script != nullptr ? script->GetClass() : nullptr;
}

ScriptingClassRef GetScriptClassHook(const Component& component)
{
    // The cast helper takes a mutable pointer, hence the const_cast. The result is held as const
    // again, so the component is not changed through it.
    const MonoBehaviour* behaviour = CastToMonoBehaviour(const_cast<Component*>(&component));
    return behaviour != nullptr ? behaviour->GetClass() : nullptr;
}

EngineString GetScriptClassNameHook(const Component& component)
{
    const MonoBehaviour* behaviour = CastToMonoBehaviour(const_cast<Component*>(&component));
    return behaviour != nullptr ? behaviour->GetScriptClassName() : EngineString();
}

ScriptingClassRef GetScriptAssetClassHook(Object& script)
{
    // The argument is the script asset itself, not a component that uses it, so the cast goes to
    // MonoScript.
    MonoScript* asset = ObjectCast<MonoScript>(&script);
    return asset != nullptr ? asset->GetClass() : nullptr;
}

bool IsBeingDestroyedHook(const Component& component)
{
    const MonoBehaviour* behaviour = CastToMonoBehaviour(const_cast<Component*>(&component));
    return behaviour != nullptr && behaviour->IsBeingDestroyed();
}

// The managed class a planned or existing component stands for.
ScriptingClassRef ManagedClassOfRequest(const ComponentRequest& request)
{
    // The class ID is the same for every script component and cannot tell two scripts apart, so
    // the request's own class wins. A script request without a class falls through to the managed
    // class registered for the ID.
    if (request.classID == kClassIDMonoBehaviour && request.scriptClass != nullptr)
        return request.scriptClass;
    return GetScriptingClassForClassID(request.classID);
}

ScriptingClassRef ManagedClassOfComponent(Component& component)
{
    // For a script component the result of GetClass is final, even when it is null; the class ID
    // is used just for the other components.
    if (MonoBehaviour* behaviour = CastToMonoBehaviour(&component))
        return behaviour->GetClass();
    return GetScriptingClassForClassID(component.GetCachedClassID());
}

// The text of a refused script; the script's kind decides it.
EngineString ScriptRefusal(const MonoScript& script)
{
    const char* name = script.GetScriptClassName().c_str();
    const int32_t kind = script.GetScriptKind();
    // Tested before the kind, so an abstract class in an editor script gets the editor text and
    // not the one about abstract classes.
    if (script.IsEditorScript())
        return FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it needs "
                            "to be outside the 'Editor' folder.",
                            name);
    switch (kind)
    {
    case kScriptKindAbstract:
        return FormatString("Can't add script behaviour %s. The script class can't be abstract!", name);
    case kScriptKindUnknown:
        return FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has "
                            "finished and try again.",
                            name);
    case kScriptKindGeneric:
        return FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
    // Takes the kinds without a text of their own. kScriptKindMonoBehaviour does not arrive here,
    // because CheckScriptToAddHook asks for a refusal only when the kind differs from it.
    default:
        return FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
}

// The attributes are read in managed code: the helper gets the class as a System.Type object. Its
// result comes back as a plain object that each caller converts, one to a class and the other to
// an array. A null method gives null without a call.
ScriptingObjectRef InvokeAttributeHelper(ScriptingMethodRef method, ScriptingClassRef scriptClass)
{
    if (method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetSystemType(scriptClass));
    return invocation.InvokeObject();
}

// Runs three steps in order: the script's kind, the limit of one instance per game object, then
// the required components. False comes back only with error set, and both refusals happen before
// the last step, so a refused script adds nothing to required. New entries are appended behind
// those the caller already has there. Only the attributes of scriptClass are asked for; the
// entries appended here are not examined for requirements of their own.
bool CheckScriptToAddHook(GameObject& gameObject, ScriptingClassRef scriptClass,
                          const dynamic_array<ComponentRequest>& planned, dynamic_array<ComponentRequest>& required,
                          EngineString& error)
{
    MonoManager* manager = FindMonoManager();
    if (manager == nullptr || scriptClass == nullptr)
        return true;
    // A class without a script asset has no kind to judge and goes on to the next steps.
    if (MonoScript* script = FindMonoScriptForClass(manager->GetScripts(), scriptClass))
    {
        if (script->GetScriptKind() != kScriptKindMonoBehaviour)
        {
            error = ScriptRefusal(*script);
            return false;
        }
    }
    // The two attribute helpers live in this cache, so without it the kind is the only thing that
    // can be checked.
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (engine == nullptr)
        return true;

    // A class (or base) that allows one instance per game object.
    const ScriptingClassRef single =
        ScriptingClassFromSystemType(InvokeAttributeHelper(engine->getParentTypeDisallowingMultipleInclusion, scriptClass));
    // single is the class that carries the limit, which may be a base of the added one. Example: A
    // carries the limit, B and C derive from A, and the object holds a B. Adding C gives single =
    // A; B derives from A, so C is refused with the longer text that names A. Had the object held
    // an A itself, the shorter text would do.
    if (single != nullptr)
    {
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* existing = CastToMonoBehaviour(&gameObject.GetComponentAtIndex(i));
            // Components that are not scripts, and scripts without a class, give null here and
            // cannot conflict.
            const ScriptingClassRef existingClass = existing != nullptr ? existing->GetClass() : nullptr;
            if (existingClass == nullptr || !ScriptingClassDerivesFrom(existingClass, single))
                continue;
            const char* scriptName = ScriptingClassGetName(scriptClass);
            const char* existingName = ScriptingClassGetName(existingClass);
            if (existingClass == single)
                error = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!", scriptName,
                                     gameObject.GetName(), existingName);
            else
                error = FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA "
                                     "GameObject can only contain one '%s' component.",
                                     scriptName, gameObject.GetName(), existingName, ScriptingClassGetName(single));
            return false;
        }
    }

    // The components the class's attributes require.
    ScriptingArrayRef types = reinterpret_cast<ScriptingArrayRef>(
        InvokeAttributeHelper(engine->getRequiredComponents, scriptClass));
    for (int i = 0; i < ScriptingArrayLength(types); ++i)
    {
        const ScriptingClassRef wanted = ScriptingClassFromSystemType(ScriptingArrayGetElement(types, i));
        // An element that maps to no class is passed over; it does not refuse the script.
        if (wanted == nullptr)
            continue;
        // A requirement can be met by a planned component, by one already put in required, or by
        // one on the game object. Looking through required as well keeps a type that is named
        // twice from being added twice. A derived class is enough: a wanted base is met by a
        // component of its subclass.
        bool satisfied = false;
        for (const ComponentRequest& request : planned)
            satisfied = satisfied || ScriptingClassIsSubclassOf(ManagedClassOfRequest(request), wanted);
        for (const ComponentRequest& request : required)
            satisfied = satisfied || ScriptingClassIsSubclassOf(ManagedClassOfRequest(request), wanted);
        // The game object's components are searched only when no request has met the requirement,
        // and the search stops at the first match.
        for (int32_t j = 0; !satisfied && j < gameObject.GetComponentCount(); ++j)
            satisfied = ScriptingClassIsSubclassOf(ManagedClassOfComponent(gameObject.GetComponentAtIndex(j)), wanted);
        if (satisfied)
            continue;
        const char* nameSpace = ScriptingClassGetNamespace(wanted);
        // The lookup uses the bare class name, so the namespace has to be compared too. Without
        // that, a script class in another namespace that shares its name with an engine class
        // would add the engine component instead of the script. The last test keeps out engine
        // classes that are not components.
        const int32_t classID = ClassIDFromName(ScriptingClassGetName(wanted));
        if (nameSpace != nullptr && strcasecmp(nameSpace, "TalvoEngine") == 0 && classID != -1 &&
            IsDerivedFromClassID(classID, kClassIDComponent))
        {
            required.push_back(ComponentRequest{classID, nullptr});
            continue;
        }
        // A script requirement needs a script asset; without one it is skipped.
        if (FindMonoScriptForClass(manager->GetScripts(), wanted) != nullptr)
            required.push_back(ComponentRequest{kClassIDMonoBehaviour, wanted});
    }
    return true;
}

// Unloading ---------------------------------------------------------------------------------------

struct LivenessWalk
{
    // The caller's function and its context. collector is handed back to mark as it came and is
    // not read here.
    ScriptingLivenessMark mark;
    void* collector;
    // Assigned only after ScriptingLivenessBegin has returned, so ReportLiveObjects must not rely
    // on it; it uses the two fields above.
    ScriptingLivenessState* state;
};

// Called by the runtime with a batch of objects; userData is the LivenessWalk that was given to
// ScriptingLivenessBegin.
void ReportLiveObjects(ScriptingObjectRef* objects, int count, void* userData)
{
    LivenessWalk& walk = *static_cast<LivenessWalk*>(userData);
    for (int i = 0; i < count; ++i)
    {
        const int32_t instanceID = ScriptingObjectGetInstanceID(objects[i]);
        // An ID of 0 names no engine object, so there is nothing to mark.
        if (instanceID != 0)
            walk.mark(instanceID, walk.collector);
    }
}
} // namespace

ScriptComponentHooks MakeScriptComponentHooks()
{
    // The hooks keep no state of their own, so each call returns an equal table. A new hook needs
    // its entry set here.
    ScriptComponentHooks hooks;
    hooks.copyScript = &CopyScriptHook;
    hooks.setScriptClass = &SetScriptClassHook;
    hooks.checkScriptToAdd = &CheckScriptToAddHook;
    hooks.findScriptClassByName = &FindScriptClassByNameHook;
    hooks.getScriptClass = &GetScriptClassHook;
    hooks.getScriptClassName = &GetScriptClassNameHook;
    hooks.isBeingDestroyed = &IsBeingDestroyedHook;
    hooks.getScriptAssetClass = &GetScriptAssetClassHook;
    return hooks;
}

void PrepareScriptComponentForLoad(Object& behaviour, int32_t scriptInstanceID, Object* script)
{
    // The loader has read the script first when it belongs to the same load, so it names
    // its class now (its cache is built here when it has not woken yet).
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    // A component that already refers to this script is left alone, so a repeated call does not
    // set the script a second time.
    if (component == nullptr || component->GetScript().GetInstanceID() == scriptInstanceID)
        return;
    // The ID goes along with the pointer because script may be null or no MonoScript; the cast
    // then gives null and the ID still says which script is meant.
    component->SetScriptForLoad(PPtr<MonoScript>(scriptInstanceID), ObjectCast<MonoScript>(script));
}

int32_t GetScriptComponentExecutionOrder(Object& behaviour)
{
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    return component != nullptr ? component->GetExecutionOrder() : 0;
}

bool DescribeScriptComponentClass(Object& behaviour, EngineString& fullClassName)
{
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    const int32_t scriptID = component != nullptr ? component->GetScript().GetInstanceID() : 0;
    // Two lookups in order: the map of registered objects, then the objects a running load has
    // completed but not yet handed over.
    Object* object = scriptID != 0 ? FindObjectInMap(scriptID) : nullptr;
    // While its file is read the script is still among the load's objects.
    if (object == nullptr && scriptID != 0)
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->LookupCompletedThreadedObject(scriptID);
    MonoScript* script = ObjectCast<MonoScript>(object);
    // Also reached when the ID belongs to an object of another type. fullClassName is written only
    // on success.
    if (script == nullptr)
        return false;
    fullClassName = script->GetScriptFullClassName();
    return true;
}

bool DescribeScriptComponentType(Object& behaviour, Hash128& scriptID, int32_t& scriptInstanceID)
{
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    MonoScriptCache* cache = component != nullptr ? component->GetScriptCache() : nullptr;
    // Without a managed instance the component has no script fields to describe.
    if (cache == nullptr || cache->GetClass() == nullptr || component->GetInstance() == nullptr)
        return false;
    const EngineString& key = cache->GetKey();
    // Only the key goes into the hash, so scripts with equal keys get equal hashes; the instance
    // ID beside it names the asset itself.
    scriptID = ComputeSpookyHash128(key.c_str(), key.size());
    scriptInstanceID = component->GetScript().GetInstanceID();
    return true;
}

// The domain travels as void* so that the loading code needs no scripting types.
void* GetScriptingDomainForLoadingThread()
{
    return ScriptingGetDomain();
}

void AttachLoadingThreadToScripting(void* domain)
{
    // Casts back what GetScriptingDomainForLoadingThread returned; a pointer to anything else must
    // not be passed.
    AttachScriptingThread(static_cast<ScriptingDomainRef>(domain));
}

void DetachLoadingThreadFromScripting()
{
    DetachScriptingThread();
}

// Null means that no walk was begun. The other walk functions accept null and do nothing, so a
// caller can run the whole sequence without a test, and nothing is marked.
void* BeginScriptingLivenessWalk(int32_t maxCount, ScriptingLivenessMark mark, void* collector)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (engine == nullptr || engine->object == nullptr || mark == nullptr)
        return nullptr;
    // Allocated on the heap because it is both the caller's handle and the runtime's user data,
    // and has to stay at one address until EndScriptingLivenessWalk. mark and collector are set
    // before the runtime learns of the walk.
    LivenessWalk* walk = TALVO_NEW(LivenessWalk, kMemScriptManager)();
    walk->mark = mark;
    walk->collector = collector;
    walk->state = ScriptingLivenessBegin(engine->object, maxCount, &ReportLiveObjects, walk, nullptr, nullptr);
    return walk;
}

void ScriptingLivenessWalkFromStatics(void* walk)
{
    if (walk != nullptr)
        ScriptingLivenessFromStatics(static_cast<LivenessWalk*>(walk)->state);
}

void ScriptingLivenessWalkFromScriptComponent(void* walk, Object& behaviour)
{
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    // A component without a managed instance has no root to offer and adds nothing to the walk.
    ScriptingObjectRef instance = component != nullptr ? component->GetInstance() : nullptr;
    if (walk != nullptr && instance != nullptr)
        ScriptingLivenessFromRoot(instance, static_cast<LivenessWalk*>(walk)->state);
}

void EndScriptingLivenessWalk(void* walk)
{
    if (walk == nullptr)
        return;
    LivenessWalk* liveness = static_cast<LivenessWalk*>(walk);
    // The runtime's state goes first, since it was given the walk as user data and its pointer is
    // stored in the walk. After the delete the caller's handle is dead and must not be used again.
    ScriptingLivenessEnd(liveness->state);
    TALVO_DELETE(liveness, kMemScriptManager);
}

int32_t GetScriptComponentScriptID(Object& behaviour)
{
    MonoBehaviour* component = CastToMonoBehaviour(&behaviour);
    // Read from the component's reference, so the script itself need not be loaded. 0 stands for
    // no script, and also for an object that is not a script component.
    return component != nullptr ? component->GetScript().GetInstanceID() : 0;
}

void WillUnloadScriptInstance(Object& behaviour)
{
    if (MonoBehaviour* component = CastToMonoBehaviour(&behaviour))
        component->WillUnloadScriptableObject();
}
