#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// What a script class is, as far as script components care. Only the first two can be
// instantiated; every negative kind makes the script unusable.
enum ScriptKind : int32_t
{
    kScriptKindMonoBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindUnknown = -1, // no cache yet
    kScriptKindNotDerived = -2,
    kScriptKindAbstract = -4,
    kScriptKindGeneric = -6,
    kScriptKindClassNotFound = -7,
};

// The message-method table: entries 0-27 are the common script messages below, entry
// 28 + m the engine message with ID m.
enum CommonScriptMessage : int32_t
{
    kScriptMessageUpdate = 0,
    kScriptMessageLateUpdate = 1,
    kScriptMessageFixedUpdate = 2,
    kScriptMessageAwake = 3,
    kScriptMessageStart = 4, // plain form only
    kScriptMessageMain = 5,  // plain form only
    kScriptMessageOnRenderObject = 6,
    kScriptMessageOnEnable = 7,
    kScriptMessageOnDisable = 8,
    kScriptMessageOnDisableInternal = 9,
    kScriptMessageCoroutineStart = 10, // may return an enumerator
    kScriptMessageCoroutineMain = 11,  // may return an enumerator
    kScriptMessageOnRenderImage = 12,
    kScriptMessageOnDrawGizmos = 13,
    kScriptMessageOnGUI = 14,
    kScriptMessageOnValidate = 15,
    kScriptMessageOnSerializeNetworkView = 16,
    kScriptMessageOnNetworkInstantiate = 17,
    kScriptMessageOnDestroy = 18,
    kScriptMessageOnAudioFilterRead = 19,
    kScriptMessageOnDidApplyAnimationProperties = 20,
    kScriptMessageFirstAnimatorState = 21, // 21-27: the animator's state-machine messages
    kCommonScriptMessageCount = 28,
    kCommonScriptMessageSlots = 29, // the registration table; its last slot stays empty
};

// Chooses the method to store for a common message: (method found by name, the script
// class, the behaviour that asked for the cache or null) → the method, or null to leave
// the entry empty after logging why.
typedef ScriptingMethodRef (*ScriptMessageValidator)(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester);

// Fills slot index (0-28) of the common message table; modules call it at start-up.
void RegisterCommonScriptMessage(int32_t index, ScriptMessageValidator validator, const char* name);

// The legacy network module learns here which script methods are remote procedures.
typedef void (*RPCMethodCallback)(const char* methodName, ScriptingMethodRef method);
void RegisterRPCMethodCallback(RPCMethodCallback callback);

// The check the validators share: the method must take exactly `count` parameters of
// the expected classes (or System.Object, or a base class of the expected one). Logs the
// reason and answers false when it does not.
bool CheckScriptMethodParameters(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester,
                                 const ScriptingClassRef* expected, int count);

// The record every script asset and script component of one managed class shares:
// the class, its kind and its message-method table, built once, reference counted and
// entered in the scripting manager's script-cache map under its key.
class MonoScriptCache
{
public:
    // Builds a cache for the class under the key text (CreateMonoScriptCache); reference
    // count 1. The requester only gives log messages their context.
    static MonoScriptCache* Create(const char* key, ScriptingClassRef klass, Object* requester);

    const EngineString& GetKey() const { return m_Key; }
    int32_t GetKeyHash() const { return m_KeyHash; }
    int32_t GetRefCount() const { return m_RefCount.load(); }

    ScriptingClassRef GetClass() const { return m_Class; }
    int32_t GetKind() const { return m_Kind; }
    bool IsStateMachineBehaviour() const { return m_IsStateMachineBehaviour != 0; }
    bool IsSharedBetweenAnimators() const { return m_SharedBetweenAnimators != 0; }
    // The message-method table (empty for an unusable class); never changes after the build.
    const ScriptingMethodRef* GetMethods() const { return m_Methods.empty() ? nullptr : m_Methods.data(); }
    size_t GetMethodCount() const { return m_Methods.size(); }
    ScriptingMethodRef GetMethod(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Methods.size() ? m_Methods[index] : nullptr;
    }

    // The script data command lists of the class, published once.
    void* GetCommandLists() const { return m_CommandLists.load(); }
    // Sets the command lists unless another thread did first; true when this call did.
    bool PublishCommandLists(void* lists);
    // Frees the command lists with the cache (installed by the script data serializer).
    typedef void (*CommandListsRelease)(void* lists);
    static void SetCommandListsRelease(CommandListsRelease release);
    static CommandListsRelease GetCommandListsRelease();

    // Adds a reference, then enters the record in the map unless the key has an entry.
    void Retain();
    // Drops a reference. When only the map still holds the record, the map lets go
    // (RemoveMonoScriptCache), which drops the last one; at 0 the record is freed.
    void Release();

private:
    MonoScriptCache(const char* key, ScriptingClassRef klass);
    ~MonoScriptCache();
    static void Destroy(MonoScriptCache* cache);
    void Build(Object* requester);

    std::atomic<int32_t> m_RefCount{1};
    ScriptingClassRef m_Class;
    dynamic_array<ScriptingMethodRef> m_Methods;
    int32_t m_Kind;
    int32_t m_KeyHash;
    uint8_t m_IsStateMachineBehaviour;
    uint8_t m_SharedBetweenAnimators;
    std::atomic<void*> m_CommandLists{nullptr};
    EngineString m_Key;
};

// "%s:%s:%s" of the assembly file name, the namespace and the class name (enclosing
// classes joined by "+"); "ClassNotFound" for no class.
EngineString MakeScriptCacheKey(ScriptingClassRef klass);
// MurmurHash2A of the key text, seed 0xd00dd00d.
int32_t HashScriptCacheKey(const char* key);

// The shared cache of the class from the scripting manager's map, or a new one. Not
// retained: the caller retains what it keeps.
MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassRef klass, Object* requester);
// The same, retained for the caller. A mapped cache is retained under the map's lock,
// so another thread's release cannot free it between the lookup and the retain.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassRef klass, Object* requester);

// The text reported for an unusable script kind; the class name is "Unknown" when empty.
EngineString FormatScriptKindError(int32_t kind, const char* fullClassName);
