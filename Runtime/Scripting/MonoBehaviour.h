#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class AudioCustomFilter;

// Bits of the supported-message mask a script component reports to its game object.
enum ScriptSupportedMessages : int32_t
{
    kSupportsCollisionStay = 1,
    kSupportsCollisionEnterExit = 2,
    kSupportsWillRenderObject = 16,
    kSupportsAnimatorMove = 64,
    kSupportsAnimatorIK = 128,
    kSupportsCollision2D = 256,
    kSupportsTriggerStay = 512,
};

// Delayed-call mode and delay of a script component's Start: the next pass of the start
// of frame, a fixed step or after Update, whichever comes first.
constexpr int32_t kStartDelayedCallMode = 7;
constexpr float kStartDelayedCallDelay = -10.0f;

// The engine component that carries a managed script object (class 114). On a game
// object it is a behaviour; without one it is the native side of a ScriptableObject. It
// drives its script's life: Awake, OnEnable, the one Start, the update managers, GUI,
// render and audio hooks, OnDisable, OnDestroy and the engine messages. Every call goes
// through the message table of the script's shared cache.
class MonoBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(MonoBehaviour, Behaviour, 114, false)
    // Behaviour's fields, "m_Script" (PPtr<MonoScript>) and "m_Name" (string, aligned),
    // then the script's own fields.
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    // Nothing while the game runs (always, in the player).
    void ResetAfterCreation() override {}
    // The game object's name; without one, m_Name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool IsScriptComponent() const override { return true; }

    int32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(int32_t mode) override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // A replaced instance disarms the update nodes.
    void SetScriptingWrapper(ScriptingObjectRef wrapper) override;
    // One immediate-mode GUI pass (values from the GUI module's manager, passed back to
    // it); true when the script used the event.
    virtual bool DoGUI(int32_t layoutType, int32_t skinMode, int32_t targetDisplay);

    // Script assignment --------------------------------------------------------------

    // A changed script rebuilds the managed instance (the given one, or a new one).
    void SetScript(PPtr<MonoScript> script, ScriptingObjectRef instance = nullptr);
    // The same with the script already resolved (null when it does not resolve): the
    // loader's form, which must not look anything up on its thread.
    void SetResolvedScript(PPtr<MonoScript> script, MonoScript* resolved, ScriptingObjectRef instance = nullptr);
    // The loader's preparation of a component it produced, before its fields are read: the
    // script's class gives the instance (SetResolvedScript). A script that names no usable
    // class leaves a fresh component without instance; it is reported once, when the
    // component wakes.
    void SetScriptForLoad(PPtr<MonoScript> script, MonoScript* resolved);
    // The script asset of the class when there is a usable one, else the class alone.
    void SetClass(ScriptingClassRef klass, ScriptingObjectRef instance = nullptr);
    // A clone takes its source's script, or its class.
    void CopyScript(const MonoBehaviour& source);
    void RebuildMonoInstance(ScriptingClassRef klass, ScriptingObjectRef instance);
    // Warns when the script's class is missing.
    void CheckMissingScript();

    PPtr<MonoScript> GetScript() const { return m_Script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassRef GetClass() const;
    // The managed script object (null without one).
    ScriptingObjectRef GetInstance() const { return GetScriptingWrapper(); }
    // The kind of the cache, -1 without one.
    int32_t GetScriptKind() const;
    // The message-method table; null while the script is unusable.
    const ScriptingMethodRef* GetMethods() const { return m_Methods; }
    ScriptingMethodRef GetMethod(int32_t index) const
    {
        return m_Methods != nullptr ? m_ScriptCache->GetMethod(index) : nullptr;
    }
    EngineString GetScriptClassName() const;
    EngineString GetScriptFullClassName() const;
    int32_t GetExecutionOrder() const;

    bool DidAwake() const { return m_DidAwake != 0; }
    bool DidStart() const { return m_DidStart != 0; }
    bool IsBeingDestroyed() const { return m_IsDestroying != 0; }
    // A state-machine behaviour that is not shared between animators and lives in a file:
    // it never runs script code.
    bool IsSharedAsset() const
    {
        return m_ScriptCache != nullptr && m_ScriptCache->IsStateMachineBehaviour() &&
               !m_ScriptCache->IsSharedBetweenAnimators() && IsPersistent();
    }

    // Calls into the script -----------------------------------------------------------

    // Invokes a parameterless method; false when it raised (the exception is logged).
    bool CallMethodNoArgs(ScriptingMethodRef method);
    // Invokes the method with at most one argument (converted where it can be), then
    // starts a coroutine from an enumerator result.
    ScriptingObjectRef CallMethod(ScriptingMethodRef method, ScriptingObjectRef argument);
    // The first instance method of that name in the script class or its bases.
    ScriptingMethodRef FindMethod(const char* name) const;
    // A coroutine from the result when the method returns an enumerator; else null.
    ScriptingObjectRef StartCoroutineIfEnumerator(ScriptingMethodRef method, ScriptingObjectRef result);
    // Runs Start unless it ran: Main, then Start (either may start a coroutine).
    void CallStart();
    void CallOnRenderObject() override;
    // The OnRenderImage image filter routine a camera calls.
    void RenderImageFilter(Object* source, Object* destination);
    // The audio module's processing handle of this behaviour's OnAudioFilterRead filter.
    void* GetOrCreateAudioFilter();
    // The same, without creating the filter or its processing: null when there is none.
    void* GetAudioFilterIfExists();
    // Called for each script component that unloading unused assets is about to free.
    void WillUnloadScriptableObject();

    // Coroutines (Coroutine.cpp) ----------------------------------------------------------

    // Calls the instance method of that name and runs a coroutine from its enumerator;
    // the managed TalvoEngine.Coroutine, or null (an inactive game object or a missing
    // method is logged).
    ScriptingObjectRef StartCoroutineByName(const char* methodName, ScriptingObjectRef argument);
    ScriptingObjectRef StartCoroutineManaged(ScriptingObjectRef enumerator);
    // The oldest coroutine of that method stops; the pending resumptions of every one of
    // them are cancelled.
    void StopCoroutineByName(const char* methodName);
    void StopCoroutineByEnumerator(ScriptingObjectRef enumerator);
    void StopCoroutineRecord(Coroutine* record);
    void StopAllCoroutines();
    // The running coroutines, newest right after the head.
    CoroutineLink& GetCoroutineList() { return m_Coroutines; }

    // Delayed invokes (DelayedInvokes.cpp) -------------------------------------------------

    // Calls the parameterless method of that name after `time` seconds, then every `rate`
    // seconds (0: once). False, with nothing scheduled, for a rate that is neither 0 nor
    // above 0.00001.
    bool InvokeDelayed(const char* methodName, float time, float rate);
    void CancelInvokeByName(const char* methodName);
    void CancelInvokeAll();
    bool IsInvokingByName(const char* methodName) const;
    bool IsInvokingAll() const;
    // The script's parameterless method of that name (static or instance, bases
    // included); a missing one is no error.
    void CallMethodByName(const char* methodName);

    void* GetGUIState();
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    int32_t GetGUITargetDisplays() const { return m_GUITargetDisplays; }

    // The catch-all engine-message handler of class 114 and its will-handle query.
    static void HandleEngineMessage(Object* receiver, int32_t messageID, MessagePayload& payload);
    static bool WillHandleEngineMessage(Object* receiver, int32_t messageID, MessagePayload& payload);

    // Class init: the message handler, the renamed fields and the animation binding;
    // clean-up frees the binding.
    static void InitializeClass();
    static void CleanupClass();

private:
    bool IsGameObjectActive() const
    {
        GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActive();
    }
    void CallAwake();
    void CallUpdateMethod(int32_t index, BehaviourUpdateNode& node);
    void DisarmUpdateNodes();
    // Runs Start unless it ran; false when that took the native object away.
    bool StartIfNeeded(ScriptingObjectRef instance);
    void ReleaseScriptCache();
    void UnlinkAllNodes();
    void UpdateImageFilter(bool add);

    PPtr<MonoScript> m_Script;
    EngineString m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodRef* m_Methods;
    // Beside the table: the update calls read both for every script every frame.
    uint8_t m_DidAwake;
    uint8_t m_DidStart;
    uint8_t m_UseGUILayout;
    uint8_t m_IsDestroying;
    BehaviourUpdateNode m_UpdateNode;
    BehaviourUpdateNode m_FixedUpdateNode;
    BehaviourUpdateNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    void* m_GUIState;
    int32_t m_GUITargetDisplays;
    AudioCustomFilter* m_AudioFilter;
    CoroutineLink m_Coroutines;
};

// Reset and ResetAfterCreation, then AwakeAfterLoad(4) when awake: for script objects made
// at run time.
void ResetAndAwake(Object& object, bool awake);

// Which script components a camera gives OnRenderImage and OnRenderObject to. The camera
// module installs them; without it those two messages are never called.
struct ScriptImageFilter
{
    MonoBehaviour* behaviour;
    void (*render)(MonoBehaviour& behaviour, Object* source, Object* destination);
    bool transformsToLDR;
    bool opaque;
};
struct ScriptingCameraHooks
{
    void (*addImageFilter)(Component& camera, const ScriptImageFilter& filter) = nullptr;
    void (*removeImageFilter)(Component& camera, const ScriptImageFilter& filter) = nullptr;
    // The render manager's list of OnRenderObject receivers (node owners are behaviours).
    void (*addRenderObjectReceiver)(BehaviourListNode& node) = nullptr;
};
void SetScriptingCameraHooks(const ScriptingCameraHooks& hooks);
const ScriptingCameraHooks& GetScriptingCameraHooks();
