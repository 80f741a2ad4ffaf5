/*
 * Ties a native behaviour to an instance of its script class and calls the script's methods as
 * loading, updates, messages and destruction come round. Assigning a script leads to
 * RebuildMonoInstance, which acquires the script cache, takes its method table and binds or
 * constructs the managed object. AddToManager and RemoveFromManager then link and unlink the
 * update nodes and run Awake, OnEnable and OnDisable. Since a script call may destroy the
 * behaviour, methods keep the managed instance in a local and ask HasNativeObject before they
 * touch a member again.
 */
#include "Runtime/Scripting/MonoBehaviour.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLog.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/RenamedFields.h"

namespace
{
constexpr int32_t kEnabledBindingKind = 24;

// The hooks are null until SetScriptingCameraHooks fills them, and each is tested before use, so
// without them scripts simply get no camera callbacks.
ScriptingCameraHooks gCameraHooks;

// The animation module drives m_Enabled through this binding: 1 when enabled, 0 when
// not; any value off zero (by more than 0.001) enables.
class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        return static_cast<MonoBehaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        static_cast<MonoBehaviour*>(bound.targetObject)->SetEnabled(value > 0.001f || value < -0.001f);
    }
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override
    {
        if (isObjectReference || attribute == nullptr || !(EngineString("m_Enabled") == attribute))
            return false;
        // The class drives a single property, so nothing has to tell its curves apart and 0 serves
        // as the attribute.
        binding.attribute = 0;
        return true;
    }
    int32_t BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const override
    {
        bound.attribute = binding.attribute;
        // The curve is declared a bool although its values travel as floats through the getter and
        // setter above.
        return kMessageParameterBool;
    }
};

// Owned here: InitializeClass creates it when there is an animation module, and CleanupClass
// deletes it.
MonoBehaviourPropertyBinding* gEnabledBinding = nullptr;

// The address of this function also identifies the scheduled call: RemoveFromManager passes it
// again to cancel, so both places must name the same function.
void DelayedStartCall(Object* target, void*)
{
    static_cast<MonoBehaviour*>(target)->CallStart();
}

void RenderImageFilterCall(MonoBehaviour& behaviour, Object* source, Object* destination)
{
    behaviour.RenderImageFilter(source, destination);
}

// A camera on the behaviour's own game object (exact class).
Component* FindCameraOf(const MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->FindComponentOfExactClass(kClassIDCamera) : nullptr;
}

// The attribute is passed as a member pointer so that one helper serves several attribute classes.
// When the engine classes or this particular one cannot be found, the method counts as not having
// the attribute.
bool MethodHasEngineAttribute(ScriptingMethodRef method, ScriptingClassRef EngineScriptingClasses::*attribute)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    return engine != nullptr && engine->*attribute != nullptr && ScriptingMethodHasAttribute(method, engine->*attribute);
}

// Awake mode of objects read from a file.
constexpr int32_t kMonoBehaviourAwakeFromFile = 3;

// The script an m_Script reference names, its cache built when the script has not been
// awoken yet (a script read in the same load as its components). Inside a load a script of
// the load that is not read yet is read first: a produced but unread script names no class.
MonoScript* ResolveScript(PPtr<MonoScript> reference, bool onLoadingThread)
{
    if (reference.IsNull())
        return nullptr;
    // Only a caller on the loading thread reads the script through the persistent manager; other
    // callers, and a load without a manager, resolve the instance ID instead.
    PersistentManager* manager = onLoadingThread ? GetPersistentManagerPtr() : nullptr;
    Object* object = manager != nullptr ? manager->ReadScriptOfComponent(reference.GetInstanceID())
                                        : ResolveInstanceIDForRead(reference.GetInstanceID(), onLoadingThread);
    MonoScript* script = ObjectCast<MonoScript>(object);
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->Rebuild();
    return script;
}

// Whether the script object is still bound to its native object: a call into the script
// may destroy the behaviour, after which only the (stack-held) managed object may be read.
bool HasNativeObject(ScriptingObjectRef instance)
{
    return instance != nullptr && ScriptingObjectGetCachedPtr(instance) != nullptr;
}

// The script of a reference when it is loaded, without loading anything.
MonoScript* LoadedScript(PPtr<MonoScript> reference)
{
    return ObjectCast<MonoScript>(FindObjectInMap(reference.GetInstanceID()));
}

// A class Door in namespace Game gives "Game.Door", one outside any namespace gives "Door", and a
// null class gives an empty string.
EngineString ClassFullName(ScriptingClassRef klass)
{
    if (klass == nullptr)
        return EngineString();
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    if (nameSpace == nullptr || nameSpace[0] == '\0')
        return name != nullptr ? name : "";
    return EngineString(nameSpace) + "." + (name != nullptr ? name : "");
}
} // namespace

// Construction and destruction ------------------------------------------------------------------

MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ScriptCache(nullptr), m_Methods(nullptr), m_DidAwake(0), m_DidStart(0), m_UseGUILayout(1),
      m_IsDestroying(0), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_RenderObjectNode(this), m_GUIState(nullptr), m_GUITargetDisplays(1), m_AudioFilter(nullptr)
{
    // The destructor's loop tests this head, so it has to be a valid empty list even if no
    // coroutine is ever started.
    m_Coroutines.MakeEmptyHead();
}

MonoBehaviour::~MonoBehaviour()
{
    if (m_GUIState != nullptr)
    {
        if (IIMGUI* imgui = GetIIMGUI())
            imgui->DestroyGUIState(m_GUIState);
        m_GUIState = nullptr;
    }
    // An object freed without its destruction steps (never registered) still lets go.
    ReleaseScriptCache();
    // Records that outlive their behaviour must not point into it.
    while (!m_Coroutines.IsEmptyHead())
    {
        // Each pass unlinks the last record, which is what brings the loop to its end. The records
        // are only detached here, not freed.
        Coroutine* record = static_cast<Coroutine*>(m_Coroutines.previous);
        record->Unlink();
        record->behaviour = nullptr;
    }
}

void MonoBehaviour::PrepareForDestroy()
{
    // The nodes leave their lists before anything else is torn down, so no manager pass can reach
    // a behaviour that is half gone. The destructor calls ReleaseScriptCache once more and then
    // finds no cache to release.
    Behaviour::PrepareForDestroy();
    UnlinkAllNodes();
    StopAllCoroutines();
    if (m_AudioFilter != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->ReleaseCustomFilter(m_AudioFilter);
        m_AudioFilter = nullptr;
    }
    ReleaseScriptCache();
}

// One body serves reading, writing and remapping, chosen at compile time by the transfer type. The
// order of the calls (base, m_Script, m_Name, script fields) is the order of the data, so moving
// one would break whatever is read by position.
template <class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The transfer works on a copy, so the old reference is still in m_Script to compare with, and
    // SetResolvedScript can tell that it changed.
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsRemapping())
    {
        // A remapped script reference goes through SetScript instead of a plain assignment, so
        // that the instance and cache are rebuilt along with it.
        if (transfer.IsWritingBack() && script != m_Script)
            SetScript(script, nullptr);
    }
    else
    {
        transfer.Transfer(m_Name, CommonString(kCommonString_m_Name), kMetaHidden);
        transfer.Align();
        // A changed script rebuilds the instance before the script's fields are read. The
        // loader has prepared a component it produced: its script is unchanged here, and a
        // missing one is reported when the component wakes, with its game object's name.
        if constexpr (TransferFunction::IsReading())
        {
            const bool onLoadingThread = (transfer.GetFlags() & kTransferOnLoadingThread) != 0;
            if (script != m_Script)
                SetScriptForLoad(script, ResolveScript(script, onLoadingThread));
            else if (!onLoadingThread)
                CheckMissingScript();
        }
    }
    // The script's own serialized fields follow, through its class's command lists.
    if (ScriptingObjectRef instance = GetInstance())
    {
        // Read by name, the script's fields are found under the script class's name.
        if constexpr (TransferFunction::IsReadingWithTypeTree())
        {
            const char* className = ScriptingClassGetName(GetClass());
            transfer.SetCurrentTypeName(className != nullptr ? className : "");
        }
        TransferScriptInstance(transfer, instance, GetClass(), m_ScriptCache);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// Names -------------------------------------------------------------------------------------------

const char* MonoBehaviour::GetName() const
{
    // With a game object, the behaviour answers to that object's name and m_Name is not consulted.
    // SetName follows the same split, so renaming an attached behaviour renames its game object.
    if (GameObject* gameObject = GetGameObjectPtr())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// Script assignment --------------------------------------------------------------------------------

void MonoBehaviour::SetScript(PPtr<MonoScript> script, ScriptingObjectRef instance)
{
    // An unchanged reference is not resolved at all, because SetResolvedScript returns before it
    // would use the script.
    SetResolvedScript(script, script == m_Script ? nullptr : ResolveScript(script, false), instance);
}

void MonoBehaviour::SetResolvedScript(PPtr<MonoScript> script, MonoScript* resolved, ScriptingObjectRef instance)
{
    // For an unchanged script the current instance stays, and an instance passed in is not bound.
    // The only effect is a warning when there is no class.
    if (script == m_Script)
    {
        CheckMissingScript();
        return;
    }
    // The reference has to be stored before the rebuild, because RebuildMonoInstance looks the
    // script up through m_Script and prefers its class to the one passed.
    m_Script = script;
    RebuildMonoInstance(resolved != nullptr ? resolved->GetClass() : nullptr, instance);
}

void MonoBehaviour::SetScriptForLoad(PPtr<MonoScript> script, MonoScript* resolved)
{
    if (resolved != nullptr && resolved->GetScriptCache() == nullptr)
        resolved->Rebuild();
    const bool usable = resolved != nullptr && resolved->GetClass() != nullptr;
    // With no usable class and nothing old to tear down, only the reference is kept;
    // AwakeAfterLoad reports the missing script later. If an old instance or cache exists, the
    // full path below still runs to release it.
    if (!usable && GetInstance() == nullptr && m_ScriptCache == nullptr)
    {
        m_Script = script;
        return;
    }
    SetResolvedScript(script, resolved, nullptr);
}

void MonoBehaviour::SetClass(ScriptingClassRef klass, ScriptingObjectRef instance)
{
    if (klass == nullptr)
    {
        CheckMissingScript();
        return;
    }
    MonoManager* manager = FindMonoManager();
    // Finding the script asset matters because SetScript then records it in m_Script. A class
    // without an asset is built directly at the end, and m_Script stays as it was.
    MonoScript* script = manager != nullptr ? FindMonoScriptForClass(manager->GetScripts(), klass) : nullptr;
    if (script != nullptr)
    {
        const int32_t kind = script->GetScriptKind();
        const char* name = ScriptingClassGetName(klass);
        if ((kind == kScriptKindMonoBehaviour || kind == kScriptKindScriptableObject) && script->GetClass() != nullptr)
        {
            SetScript(PPtr<MonoScript>(script), instance);
            return;
        }
        if (script->GetClass() == nullptr)
            LogScriptingError(
                FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        else
            LogScriptingError(FormatString(
                "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name));
    }
    // Also reached after either error above: the rebuild goes on from the bare class, and the kind
    // of its cache decides whether an instance is made.
    RebuildMonoInstance(klass, instance);
}

// Takes the source's script asset when it resolves, so both behaviours refer to the same one, and
// otherwise just the class. A source with neither ends in the missing-script warning of SetClass.
void MonoBehaviour::CopyScript(const MonoBehaviour& source)
{
    MonoScript* script = ResolveScript(source.m_Script, false);
    if (script != nullptr)
        SetScript(PPtr<MonoScript>(script));
    else
        SetClass(source.GetClass());
}

// Replaces the script instance in a fixed order: leave the managers, drop the old wrapper and
// cache, acquire the new cache, bind or construct the object, and join the managers again if the
// behaviour was in them. A class of an unsuitable kind gets a warning and no instance, but its
// cache is kept.
void MonoBehaviour::RebuildMonoInstance(ScriptingClassRef klass, ScriptingObjectRef instance)
{
    // The ID is taken now because script code run below may destroy this object, after which no
    // member may be read.
    const int32_t instanceID = GetInstanceID();
    const bool inManagers = IsActiveAndEnabled();
    DisarmUpdateNodes();
    if (inManagers)
    {
        RemoveFromManager();
        // OnDisable may have destroyed the behaviour. Looking the saved ID up in the object map
        // and comparing addresses settles that without touching a member.
        if (FindObjectInMap(instanceID) != this)
            return;
    }

    if (GetInstance() != nullptr)
    {
        SetScriptingWrapper(nullptr);
        m_Methods = nullptr;
    }
    // The old cache goes even without an instance: an unusable earlier script must not
    // stand in for the new one.
    ReleaseScriptCache();
    m_Methods = nullptr;

    // The class of the script m_Script names when it is loaded, else the given one (which
    // callers that resolved the script took from it).
    MonoScript* script = LoadedScript(m_Script);
    ScriptingClassRef scriptClass = script != nullptr ? script->GetClass() : nullptr;
    m_ScriptCache = AcquireMonoScriptCache(scriptClass != nullptr ? scriptClass : klass, this);
    const int32_t kind = m_ScriptCache->GetKind();
    if (kind != kScriptKindMonoBehaviour && kind != kScriptKindScriptableObject)
    {
        LogScriptingWarning(FormatScriptKindError(kind, GetScriptFullClassName().c_str()), instanceID);
    }
    else
    {
        m_Methods = m_ScriptCache->GetMethods();
        if (instance != nullptr)
        {
            // An instance handed in is only bound; no constructor is called on it here.
            BindScriptingWrapper(instance, *this);
        }
        else if (ScriptingObjectRef created = ScriptingObjectNew(m_ScriptCache->GetClass()))
        {
            // Binding comes before the constructor, so script code in the constructor already
            // finds the native object. An exception thrown there is logged and the instance is
            // kept.
            BindScriptingWrapper(created, *this);
            ScriptingExceptionRef exception = nullptr;
            ScriptingObjectConstructWithException(created, &exception);
            if (exception != nullptr)
                LogScriptingException(exception, ScriptingObjectGetInstanceID(created), "");
        }
        else
        {
            LogScriptingWarning(
                FormatString("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
                instanceID);
        }
    }

    // The constructor is script code as well, so the object map is asked first, and only a
    // behaviour that is still alive and enabled goes back to the managers.
    if (inManagers && FindObjectInMap(instanceID) == this && IsActiveAndEnabled())
        AddToManager();
}

void MonoBehaviour::CheckMissingScript()
{
    if (GetClass() != nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    LogScriptingWarning(FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                     name != nullptr && name[0] != '\0' ? name : "<null>"),
                        GetInstanceID());
}

// Can be called repeatedly, since a null cache ends it early. The fields are cleared before
// Release because m_Methods points into the cache's own table, which may not outlive the reference
// given up here.
void MonoBehaviour::ReleaseScriptCache()
{
    DisarmUpdateNodes();
    if (m_ScriptCache == nullptr)
        return;
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    m_Methods = nullptr;
    cache->Release();
}

// Queries ------------------------------------------------------------------------------------------

ScriptingClassRef MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int32_t MonoBehaviour::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetKind() : kScriptKindUnknown;
}

EngineString MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptClassName();
    if (ScriptingClassRef klass = GetClass())
        return ScriptingClassGetName(klass);
    return EngineString();
}

EngineString MonoBehaviour::GetScriptFullClassName() const
{
    // The loaded script asset is asked before the class, so the warnings of RebuildMonoInstance
    // can name a script even when no class came with it.
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptFullClassName();
    return ClassFullName(GetClass());
}

int32_t MonoBehaviour::GetExecutionOrder() const
{
    // Unlike the name queries, which look only for a script already loaded, this goes through the
    // reference itself. Without a script the order is 0.
    MonoScript* script = m_Script;
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

int32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr)
        return 0;
    // Engine messages follow the common script messages in the method table, so message 3 sits at
    // kCommonScriptMessageCount + 3. A negative ID has no slot of its own and would land among the
    // common entries, hence the test.
    auto has = [this](const MessageDefinition& message)
    { return message.messageID >= 0 && GetMethod(kCommonScriptMessageCount + message.messageID) != nullptr; };
    int32_t mask = 0;
    if (has(kOnCollisionStay))
        mask |= kSupportsCollisionStay;
    // Enter and exit share one flag, so either method alone sets it. The three 2D collision
    // methods share one flag in the same way.
    if (has(kOnCollisionEnter) || has(kOnCollisionExit))
        mask |= kSupportsCollisionEnterExit;
    if (has(kOnWillRenderObject))
        mask |= kSupportsWillRenderObject;
    if (has(kOnAnimatorMove))
        mask |= kSupportsAnimatorMove;
    if (has(kOnAnimatorIK))
        mask |= kSupportsAnimatorIK;
    if (has(kOnCollisionEnter2D) || has(kOnCollisionExit2D) || has(kOnCollisionStay2D))
        mask |= kSupportsCollision2D;
    if (has(kOnTriggerStay))
        mask |= kSupportsTriggerStay;
    return mask;
}

// Calls ---------------------------------------------------------------------------------------------

bool MonoBehaviour::CallMethodNoArgs(ScriptingMethodRef method)
{
    // Returns whether the script ran without an exception. The context ID is read before the call
    // and the result comes from a local, so it stays valid even if the script destroys this
    // behaviour.
    ScriptingInvocationNoArgs invocation(method);
    invocation.target = GetInstance();
    invocation.logContextInstanceID = GetInstanceID();
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void MonoBehaviour::CallAwake()
{
    // The flag is set before the script runs, so an Awake that causes another activation is not
    // entered a second time.
    m_DidAwake = 1;
    const ScriptingObjectRef instance = GetInstance();
    ScriptingMethodRef awake = GetMethod(kScriptMessageAwake);
    // An Awake that throws leaves the behaviour disabled, provided the call did not destroy it.
    if (awake != nullptr && !CallMethodNoArgs(awake) && HasNativeObject(instance))
        SetEnabled(false);
}

void MonoBehaviour::CallStart()
{
    if (m_DidStart != 0)
        return;
    // Set before Main and Start run, so an update or a delayed call that arrives while they are
    // running does not start the script again.
    m_DidStart = 1;
    const ScriptingObjectRef instance = GetInstance();
    // Both methods are looked up before either runs, because Main may destroy the behaviour and
    // the lookup reads its members. Main runs first, and Start is skipped if Main ended the
    // object.
    ScriptingMethodRef main = GetMethod(kScriptMessageCoroutineMain);
    ScriptingMethodRef start = GetMethod(kScriptMessageCoroutineStart);
    if (main != nullptr)
    {
        CallMethod(main, nullptr);
        if (!HasNativeObject(instance))
            return;
    }
    if (start != nullptr)
        CallMethod(start, nullptr);
}

// Inline, as the update calls below that run for every script every frame.
inline bool MonoBehaviour::StartIfNeeded(ScriptingObjectRef instance)
{
    // The caller fetches the instance before this call. When the result is false, Start has
    // destroyed the behaviour and the caller must return without reading a member.
    if (m_DidStart == 0)
        CallStart();
    return HasNativeObject(instance);
}

inline void MonoBehaviour::CallUpdateMethod(int32_t index, BehaviourUpdateNode& node)
{
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr || IsSharedAsset())
        return;
    if (!StartIfNeeded(instance))
        return;
    // A set table is the script cache's, which has every common entry.
    const ScriptingMethodRef* methods = m_Methods;
    // Read after Start, which may have given the behaviour another script and thereby another
    // table.
    ScriptingMethodRef method = methods != nullptr ? methods[index] : nullptr;
    // Taken before the active test below, so the node is never armed with a count newer than the
    // answer it stands for.
    const uint32_t activity = GetActivityChangeCount();
    if (method == nullptr || !IsGameObjectActive())
        return;
    // Every check passed. Until something they read changes, the manager's passes make the
    // call from the node: the instance and the method stay (a change of either disarms the
    // node), Start ran and never runs again, a script that may be a shared asset is never
    // armed, the game object's answer holds while the activity count stays, and the native
    // object is asked again each time.
    if (!m_ScriptCache->IsStateMachineBehaviour() || m_ScriptCache->IsSharedBetweenAnimators())
        node.Arm(method, instance, GetInstanceID(), activity);
    // The call comes last, after the node is armed: the script may destroy the behaviour, and the
    // node with it.
    ScriptingMethodInvokeNoArgsLogged(method, instance, GetInstanceID());
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptMessageUpdate, m_UpdateNode);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptMessageLateUpdate, m_LateUpdateNode);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptMessageFixedUpdate, m_FixedUpdateNode);
}

void MonoBehaviour::CallOnRenderObject()
{
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr)
        return;
    // Rendering can reach a script before its first update does, so a Start that is still due runs
    // here.
    if (m_DidStart == 0)
        CallStart();
    ScriptingMethodRef method = GetMethod(kScriptMessageOnRenderObject);
    if (method == nullptr || !HasNativeObject(instance) || !IsGameObjectActive())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.target = instance;
    invocation.logContextInstanceID = GetInstanceID();
    invocation.InvokeObject();
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr || IsSharedAsset())
        return;
    if (!StartIfNeeded(instance))
        return;
    // Looked up only after Start has run, so the method belongs to the script the behaviour has
    // now.
    ScriptingMethodRef method = GetMethod(kScriptMessageOnRenderImage);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextInstanceID = GetInstanceID();
    // The arguments go in the order of the script method's parameters, source first and then
    // destination.
    invocation.arguments.AddObject(GetOrCreateScriptingObject(source));
    invocation.arguments.AddObject(GetOrCreateScriptingObject(destination));
    invocation.InvokeObject();
}

bool MonoBehaviour::DoGUI(int32_t layoutType, int32_t skinMode, int32_t targetDisplay)
{
    const ScriptingObjectRef instance = GetInstance();
    ScriptingMethodRef onGUI = GetMethod(kScriptMessageOnGUI);
    IIMGUI* imgui = GetIIMGUI();
    if (instance == nullptr || onGUI == nullptr || imgui == nullptr)
        return false;
    if (!StartIfNeeded(instance))
        return false;
    // The state is requested only after Start has left the behaviour alive, so none is created for
    // a destroyed one. It is kept between calls and freed by the destructor.
    void* state = GetGUIState();
    return imgui->DoGUI(*this, layoutType, skinMode, targetDisplay, state, onGUI, m_UseGUILayout != 0, GetInstanceID());
}

void* MonoBehaviour::GetGUIState()
{
    // Created on first use. Without the IMGUI module the result is null, and the next call tries
    // again.
    if (m_GUIState == nullptr)
    {
        if (IIMGUI* imgui = GetIIMGUI())
            m_GUIState = imgui->CreateGUIState();
    }
    return m_GUIState;
}

void* MonoBehaviour::GetOrCreateAudioFilter()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // A new filter needs both the script method and an active game object. One that exists already
    // is used whatever the object's state, since disabling only bypasses it.
    if (m_AudioFilter == nullptr && GetMethod(kScriptMessageOnAudioFilterRead) != nullptr && IsGameObjectActive())
        m_AudioFilter = audio->CreateCustomFilter(*this);
    return m_AudioFilter != nullptr ? audio->GetCustomFilterProcessing(m_AudioFilter) : nullptr;
}

void* MonoBehaviour::GetAudioFilterIfExists()
{
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioFilter != nullptr ? audio->GetCustomFilterProcessingIfExists(m_AudioFilter)
                                                        : nullptr;
}

// Managers ---------------------------------------------------------------------------------------------

void MonoBehaviour::DisarmUpdateNodes()
{
    // An armed node is called by the managers without passing through CallUpdateMethod, so
    // whatever replaces the wrapper, the cache or the method table must come here first. The nodes
    // stay in their lists, and the next full update call may arm them again.
    m_UpdateNode.Disarm();
    m_FixedUpdateNode.Disarm();
    m_LateUpdateNode.Disarm();
}

void MonoBehaviour::SetScriptingWrapper(ScriptingObjectRef wrapper)
{
    // An armed node still holds the old instance, so it is disarmed before the wrapper changes.
    DisarmUpdateNodes();
    Behaviour::SetScriptingWrapper(wrapper);
}

void MonoBehaviour::UnlinkAllNodes()
{
    // AddToManager links only the nodes whose methods the script has, yet all five are unlinked
    // here, so Unlink has to accept a node that is in no list.
    DisarmUpdateNodes();
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_GUINode.Unlink();
    m_RenderObjectNode.Unlink();
}

void MonoBehaviour::UpdateImageFilter(bool add)
{
    Component* camera = FindCameraOf(*this);
    if (camera == nullptr)
        return;
    // Adding and removing pass an identically built filter, so a field filled for one must be
    // filled for the other. Without a camera on the same game object, neither does anything.
    ScriptImageFilter filter;
    filter.behaviour = this;
    filter.render = &RenderImageFilterCall;
    ScriptingMethodRef method = GetMethod(kScriptMessageOnRenderImage);
    filter.opaque = MethodHasEngineAttribute(method, &EngineScriptingClasses::imageEffectOpaque);
    filter.transformsToLDR = MethodHasEngineAttribute(method, &EngineScriptingClasses::imageEffectTransformsToLDR);
    if (add && gCameraHooks.addImageFilter != nullptr)
        gCameraHooks.addImageFilter(*camera, filter);
    else if (!add && gCameraHooks.removeImageFilter != nullptr)
        gCameraHooks.removeImageFilter(*camera, filter);
}

// Puts the behaviour to work: schedules Start, links a node for each callback the script has, then
// runs Awake once and OnEnable on every entry. Image and audio filters come last, for behaviours
// still alive and enabled after those calls.
void MonoBehaviour::AddToManager()
{
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr || IsSharedAsset())
        return;
    // Start is scheduled besides being checked in the update calls, so a script without an update
    // method starts as well. Whichever comes first sets m_DidStart, and the other then does
    // nothing.
    if (GetMethod(kScriptMessageCoroutineStart) != nullptr || GetMethod(kScriptMessageCoroutineMain) != nullptr)
        ScheduleDelayedCall(&DelayedStartCall, GetInstanceID(), nullptr, nullptr, kStartDelayedCallMode,
                            kStartDelayedCallDelay, 0.0f);

    const int32_t order = GetExecutionOrder();
    if (GetMethod(kScriptMessageUpdate) != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptMessageFixedUpdate) != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptMessageLateUpdate) != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kScriptMessageOnRenderObject) != nullptr && gCameraHooks.addRenderObjectReceiver != nullptr)
    {
        // Leaves a list it may still be in, so the node is never linked in two places.
        m_RenderObjectNode.Unlink();
        gCameraHooks.addRenderObjectReceiver(m_RenderObjectNode);
    }
    if (GetMethod(kScriptMessageOnGUI) != nullptr)
    {
        if (IIMGUI* imgui = GetIIMGUI())
        {
            m_GUITargetDisplays = imgui->GetGUITargetDisplays(GetClass());
            imgui->AddToGUIList(m_GUINode);
        }
        else
        {
            PrintConsole("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        }
    }

    // Awake runs once, while OnEnable below runs each time the behaviour joins. An Awake that
    // destroyed or disabled the behaviour ends the method here, without OnEnable.
    if (m_DidAwake == 0)
    {
        CallAwake();
        if (!HasNativeObject(instance) || !GetEnabled())
            return;
    }
    ScriptingMethodRef onEnable = GetMethod(kScriptMessageOnEnable);
    if (onEnable != nullptr && IsGameObjectActive())
    {
        CallMethodNoArgs(onEnable);
        if (!HasNativeObject(instance) || !GetEnabled())
            return;
    }
    if (GetMethod(kScriptMessageOnRenderImage) != nullptr)
        UpdateImageFilter(true);
    if (IAudio* audio = GetIAudio())
    {
        // Lifts the bypass that RemoveFromManager set, so a filter kept from an earlier enabling
        // processes sound again.
        if (GetOrCreateAudioFilter() != nullptr)
            audio->SetCustomFilterBypass(m_AudioFilter, false);
    }
}

// Undoes AddToManager. The nodes are unlinked before OnDisable runs, so no manager can call the
// script while it is being disabled or afterwards.
void MonoBehaviour::RemoveFromManager()
{
    UnlinkAllNodes();
    const ScriptingObjectRef instance = GetInstance();
    if (instance != nullptr && GetMethod(kScriptMessageOnRenderImage) != nullptr)
        UpdateImageFilter(false);
    if (instance == nullptr || IsSharedAsset())
        return;
    // A script that never had Awake gets no OnDisable either. Each of the two calls may destroy
    // the behaviour, so the native object is checked after both.
    if (m_DidAwake != 0)
    {
        if (ScriptingMethodRef onDisable = GetMethod(kScriptMessageOnDisable))
            CallMethodNoArgs(onDisable);
        if (!HasNativeObject(instance))
            return;
        if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptMessageOnDisableInternal))
            CallMethodNoArgs(onDisableInternal);
        if (!HasNativeObject(instance))
            return;
    }
    if (GetMethod(kScriptMessageCoroutineStart) != nullptr || GetMethod(kScriptMessageCoroutineMain) != nullptr)
    {
        // Cancels a Start that has not run yet, so a behaviour disabled before its first frame
        // does not start while disabled. AddToManager schedules it again on the next enabling.
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->CancelDelayedCalls(GetInstanceID(), &DelayedStartCall, nullptr, nullptr);
    }
    if (m_AudioFilter != nullptr)
    {
        // The filter is bypassed rather than released, so enabling again can reuse it;
        // PrepareForDestroy releases it.
        if (IAudio* audio = GetIAudio())
            audio->SetCustomFilterBypass(m_AudioFilter, true);
    }
}

// Life cycle ---------------------------------------------------------------------------------------------

void MonoBehaviour::AwakeAfterLoad(int32_t mode)
{
    // A component read from a file whose script names no usable class is reported once,
    // now that its game object (and its name) is there.
    if (mode == kMonoBehaviourAwakeFromFile && !m_Script.IsNull() && m_ScriptCache == nullptr && GetInstance() == nullptr)
        CheckMissingScript();
    // The script's methods are known by now, so the messages this component supports can be
    // counted in.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateSupportedMessages();
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    const bool shared = IsSharedAsset();
    const bool active = IsGameObjectActive();
    // Sent on every awake that carries this mode bit, even after Awake has run, but only to an
    // unshared script on an active object.
    if ((mode & 16) != 0 && active && !shared)
    {
        if (ScriptingMethodRef applied = GetMethod(kScriptMessageOnDidApplyAnimationProperties))
        {
            CallMethodNoArgs(applied);
            if (!HasNativeObject(instance))
                return;
        }
    }
    // An enabled behaviour on an active object gets no Awake here, because AddToManager runs Awake
    // and OnEnable together when it joins the managers.
    if (!shared && GetEnabled() && active)
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    // Awake without the managers: a disabled behaviour on an active object (A), and
    // ScriptableObjects and animator state behaviours that are not shared assets (B),
    // which get OnEnable as well.
    const bool disabledOnActiveObject = !shared && active;
    // A ScriptableObject always qualifies. A state behaviour qualifies when it is shared between
    // animators or not persistent, so a persistent, unshared one does not.
    // WillUnloadScriptableObject tests the same condition, and the two must stay alike.
    const bool freeScriptObject =
        GetScriptKind() == kScriptKindScriptableObject ||
        (m_ScriptCache->IsStateMachineBehaviour() && (m_ScriptCache->IsSharedBetweenAnimators() || !IsPersistent()));
    // A second awake, or a component on an inactive object, goes straight to the base class; the
    // latter gets its Awake when it joins the managers.
    if (m_DidAwake != 0 || (!disabledOnActiveObject && !freeScriptObject))
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    CallAwake();
    if (!HasNativeObject(instance))
        return;
    // A disabled component gets only Awake here, and its OnEnable follows from AddToManager once
    // it is enabled.
    if (freeScriptObject)
    {
        if (ScriptingMethodRef onEnable = GetMethod(kScriptMessageOnEnable))
        {
            CallMethodNoArgs(onEnable);
            if (!HasNativeObject(instance))
                return;
        }
    }
    Behaviour::AwakeAfterLoad(mode);
}

void MonoBehaviour::WillDestroyComponent()
{
    // An OnDestroy or OnDisable that destroys the same object again comes back here while the
    // first call is still running. The flag stops that second pass, so neither method is called
    // twice.
    if (m_IsDestroying != 0)
    {
        LogScriptingError("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = 1;
    const ScriptingObjectRef instance = GetInstance();
    if (instance == nullptr || m_DidAwake == 0)
        return;
    // A component has its OnDisable from RemoveFromManager; a ScriptableObject gets it here, ahead
    // of OnDestroy.
    if (GetScriptKind() == kScriptKindScriptableObject)
    {
        if (ScriptingMethodRef onDisable = GetMethod(kScriptMessageOnDisable))
            CallMethodNoArgs(onDisable);
        if (!HasNativeObject(instance))
            return;
        if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptMessageOnDisableInternal))
            CallMethodNoArgs(onDisableInternal);
    }
    if (!HasNativeObject(instance))
        return;
    if (ScriptingMethodRef onDestroy = GetMethod(kScriptMessageOnDestroy))
        CallMethodNoArgs(onDestroy);
}

void MonoBehaviour::Deactivate(int32_t mode)
{
    // RemoveFromManager leaves coroutines alone, so disabling a behaviour does not end them, while
    // deactivation does.
    StopAllCoroutines();
    Behaviour::Deactivate(mode);
}

void MonoBehaviour::WillUnloadScriptableObject()
{
    const ScriptingObjectRef instance = GetInstance();
    if (LoadedScript(m_Script) == nullptr || instance == nullptr)
        return;
    // These are the objects that AwakeAfterLoad gives OnEnable outside the managers, so unloading
    // gives them the matching OnDisable. OnDestroy is not called on this path.
    const bool unloadsScript = GetScriptKind() == kScriptKindScriptableObject ||
                               (m_ScriptCache->IsStateMachineBehaviour() &&
                                (m_ScriptCache->IsSharedBetweenAnimators() || !IsPersistent()));
    if (!unloadsScript)
        return;
    if (ScriptingMethodRef onDisable = GetMethod(kScriptMessageOnDisable))
        CallMethodNoArgs(onDisable);
    if (!HasNativeObject(instance))
        return;
    if (ScriptingMethodRef onDisableInternal = GetMethod(kScriptMessageOnDisableInternal))
        CallMethodNoArgs(onDisableInternal);
}

// Engine messages -----------------------------------------------------------------------------------------

void MonoBehaviour::HandleEngineMessage(Object* receiver, int32_t messageID, MessagePayload& payload)
{
    MonoBehaviour& self = *static_cast<MonoBehaviour*>(receiver);
    const ScriptingObjectRef instance = self.GetInstance();
    if (instance == nullptr || self.IsSharedAsset())
        return;
    // The same slot rule as in GetSupportedMessages: a script without a method for this message
    // has null there and is skipped.
    ScriptingMethodRef method = self.GetMethod(kCommonScriptMessageCount + messageID);
    if (method == nullptr)
        return;
    const MessageDispatchTable* table = GetMessageDispatchTable();
    // Without a dispatch table the options are 0, so disabled scripts receive the message too.
    const int32_t options = table != nullptr ? table->GetMessageDefinition(messageID).options : 0;
    if (!self.GetEnabled() && (options & kMessageSkipDisabledScripts) != 0)
        return;

    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextInstanceID = self.GetInstanceID();
    // A script may declare the method without a parameter. The payload is then never converted, so
    // no collision object is built for a script that would not look at it.
    if (ScriptingMethodGetParameterCount(method) > 0)
    {
        switch (payload.parameterClassID)
        {
        case kMessageParameterNone:
            break;
        case kMessageParameterInt:
            invocation.arguments.AddInt(payload.GetInt());
            break;
        case kMessageParameterBool:
            invocation.arguments.AddBoolean(payload.GetBool());
            break;
        case kMessageParameterFloat:
            invocation.arguments.AddFloat(payload.GetFloat());
            break;
        case kMessageParameterScriptingObject:
        {
            const ScriptingClassRef expected = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
            const ScriptingClassRef actual =
                payload.scriptingObject != nullptr ? ScriptingObjectGetClass(payload.scriptingObject) : nullptr;
            // A null object passes this test and is handed on as null. An object of an unrelated
            // class would reach the script under the wrong type, so the call is dropped with an
            // error.
            if (actual != nullptr && !ScriptingClassIsSubclassOf(actual, expected))
            {
                LogScriptingError(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                               ScriptingMethodGetName(method), ScriptingClassGetName(expected),
                                               ScriptingClassGetName(actual)),
                                  self.GetInstanceID());
                return;
            }
            invocation.arguments.AddObject(payload.scriptingObject);
            break;
        }
        case kMessageParameterCollision:
        {
            // The physics module turns its contact data into a managed object; without that module
            // the script is still called, with null.
            IPhysics* physics = GetIPhysics();
            invocation.arguments.AddObject(physics != nullptr ? physics->ConvertCollisionToScripting(payload) : nullptr);
            break;
        }
        case kMessageParameterCollision2D:
        {
            IPhysics2D* physics = GetIPhysics2D();
            invocation.arguments.AddObject(physics != nullptr ? physics->ConvertContactToCollision2D(payload) : nullptr);
            break;
        }
        default:
            // Any other class ID is taken to mean that the payload points to an engine object,
            // which the script receives as its managed wrapper.
            invocation.arguments.AddObject(GetOrCreateScriptingObject(payload.GetPointer<Object>()));
            break;
        }
    }
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = invocation.Invoke(&exception);
    // A message method that returns an enumerator runs on as a coroutine, but only if it did not
    // throw and the behaviour it would run on still exists.
    if (result != nullptr && exception == nullptr && HasNativeObject(instance))
        self.StartCoroutineIfEnumerator(method, result);
}

bool MonoBehaviour::WillHandleEngineMessage(Object* receiver, int32_t messageID, MessagePayload&)
{
    // Checks only for an instance and a method. HandleEngineMessage also tests for shared assets
    // and disabled scripts, so true here does not promise a call.
    const MonoBehaviour& self = *static_cast<const MonoBehaviour*>(receiver);
    return self.GetInstance() != nullptr && self.GetMethod(kCommonScriptMessageCount + messageID) != nullptr;
}

// Class registration -------------------------------------------------------------------------------------

void MonoBehaviour::InitializeClass()
{
    // One handler serves all messages of the class, since the message ID alone selects the script
    // method.
    RegisterCatchAllMessageHandler(kClassID, &HandleEngineMessage, &WillHandleEngineMessage);
    RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    if (IAnimation* animation = GetIAnimation())
    {
        // The binding is created only once, so a repeated initialisation registers the same object
        // again instead of leaking the first.
        if (gEnabledBinding == nullptr)
            gEnabledBinding = new MonoBehaviourPropertyBinding();
        animation->RegisterAnimationBinding(kClassID, kEnabledBindingKind, gEnabledBinding);
    }
}

void MonoBehaviour::CleanupClass()
{
    delete gEnabledBinding;
    // Cleared so that a later InitializeClass creates a new binding rather than registering a
    // deleted one.
    gEnabledBinding = nullptr;
}

// Default values must be in place before the awake, which may already run script code. With awake
// false, waking the object is left to the caller.
void ResetAndAwake(Object& object, bool awake)
{
    object.Reset();
    object.ResetAfterCreation();
    if (awake)
        object.AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
}

void SetScriptingCameraHooks(const ScriptingCameraHooks& hooks)
{
    // AddToManager reads the hooks only when a behaviour joins. Those that joined earlier are not
    // registered afterwards, so the hooks have to be set before scripts are enabled.
    gCameraHooks = hooks;
}

const ScriptingCameraHooks& GetScriptingCameraHooks()
{
    return gCameraHooks;
}
