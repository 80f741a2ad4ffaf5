/*
 * Works out once per managed class what kind of script it is and which of its methods handle
 * engine messages, and shares the result between scripts by reference count.
 * AcquireMonoScriptCache makes a key from the class, asks the manager's map for it and otherwise
 * creates a cache, whose Build sorts the class into a kind and fills the method table. Build reads
 * the common message table and the RPC callback as they are at that moment, so both have to be
 * registered before caches are built. Retain and Release keep the count in step with the manager's
 * map.
 */
#include "Runtime/Scripting/MonoScriptCache.h"

#include <map>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
constexpr uint32_t kScriptCacheKeySeed = 0xd00dd00d;
// Errors about a script's message methods.
constexpr int32_t kLogFlagsScriptMethodError = 0x804;

// One process-wide hook each, null until registered. The first is called while a cache is built,
// the second when one is destroyed.
std::atomic<RPCMethodCallback> gRPCMethodCallback{nullptr};
std::atomic<MonoScriptCache::CommandListsRelease> gCommandListsRelease{nullptr};

// Validators of the common messages that check the parameter list ----------------------

const CommonScriptingClasses* FindCommonClasses()
{
    const MonoManager* manager = FindMonoManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

ScriptingMethodRef CheckedOrNull(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester,
                                 const ScriptingClassRef* expected, int count)
{
    // A refused method becomes null, so the table treats the class as if it had no such method;
    // the check has already logged the reason.
    return CheckScriptMethodParameters(method, klass, requester, expected, count) ? method : nullptr;
}

ScriptingMethodRef ValidateOnRenderImage(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const ScriptingClassRef renderTexture = engine != nullptr ? engine->renderTexture : nullptr;
    const ScriptingClassRef expected[] = {renderTexture, renderTexture};
    return CheckedOrNull(method, klass, requester, expected, 2);
}

ScriptingMethodRef ValidateOnSerializeNetworkView(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const ScriptingClassRef expected[] = {engine != nullptr ? engine->bitStream : nullptr,
                                          engine != nullptr ? engine->networkMessageInfo : nullptr};
    // The second parameter is optional. One parameter is checked against the bit stream alone; any
    // other count is checked as two, so a method with none or three is refused for its count.
    const int count = ScriptingMethodGetParameterCount(method) == 1 ? 1 : 2;
    return CheckedOrNull(method, klass, requester, expected, count);
}

ScriptingMethodRef ValidateOnNetworkInstantiate(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const ScriptingClassRef expected[] = {engine != nullptr ? engine->networkMessageInfo : nullptr};
    return CheckedOrNull(method, klass, requester, expected, 1);
}

ScriptingMethodRef ValidateOnAudioFilterRead(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester)
{
    const CommonScriptingClasses* common = FindCommonClasses();
    const ScriptingClassRef expected[] = {common != nullptr ? common->floatArray : nullptr,
                                          common != nullptr ? common->systemInt32 : nullptr};
    return CheckedOrNull(method, klass, requester, expected, 2);
}

// A slot without a name is skipped by Build. A slot without a validator falls under the general
// rule: no parameters, and no enumerator as return type except for Start and Main.
struct CommonMessageSlot
{
    const char* name;
    ScriptMessageValidator validator;
};

// Slots 21-27 are the animator module's; slot 28 is never looked up.
CommonMessageSlot gCommonMessages[kCommonScriptMessageSlots] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &ValidateOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &ValidateOnSerializeNetworkView},
    {"OnNetworkInstantiate", &ValidateOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &ValidateOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// Build-time messages -------------------------------------------------------------------

int32_t ScriptManagerIdentifier()
{
    const MonoManager* manager = FindMonoManager();
    // The log call takes an identifier, not a pointer; 0 is passed while there is no manager.
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

void LogScriptMethodError(const EngineString& message, Object* requester)
{
    LogString(message, 0, "", 0, kLogFlagsScriptMethodError, requester != nullptr ? requester->GetInstanceID() : 0,
              ScriptManagerIdentifier());
}

const char* NameOrEmpty(ScriptingClassRef klass)
{
    // The result goes straight into %s formats, so it is never null.
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "";
}

ScriptingClassRef ParameterClass(ScriptingMethodRef method, int index)
{
    return ScriptingClassFromType(ScriptingMethodGetParameterType(method, index));
}

bool ReturnsEnumerator(ScriptingMethodRef method)
{
    // Only a return type that is exactly IEnumerator counts; a class that merely implements it
    // does not. Before the common classes are known, no method counts as a coroutine.
    const CommonScriptingClasses* common = FindCommonClasses();
    if (common == nullptr || common->systemIEnumerator == nullptr)
        return false;
    return ScriptingClassFromType(ScriptingMethodGetReturnType(method)) == common->systemIEnumerator;
}

// The instance methods of the class and its bases up to TalvoEngine.Object, by name: a
// derived class's method replaces its bases', and within one class the first listed
// overload is kept.
class ScriptMethodMap
{
public:
    // The chain is collected from the derived class upwards and includes objectClass itself. With
    // a null objectClass the walk goes on to the root of the hierarchy.
    ScriptMethodMap(ScriptingClassRef klass, ScriptingClassRef objectClass)
    {
        std::vector<ScriptingClassRef> chain;
        for (ScriptingClassRef c = klass; c != nullptr; c = ScriptingClassGetParent(c))
        {
            chain.push_back(c);
            if (c == objectClass)
                break;
        }
        std::vector<ScriptingMethodRef> methods;
        // Walking from the base down lets each later class overwrite the entries of the earlier
        // ones, so the most derived method remains.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            methods.clear();
            ScriptingClassGetMethods(*it, methods);
            std::map<std::string_view, bool> enteredHere;
            for (ScriptingMethodRef method : methods)
            {
                // Static methods are skipped before their name is noted, so a static overload
                // listed first does not hide an instance method of the same name.
                if (!ScriptingMethodIsInstance(method))
                    continue;
                const std::string_view name = ScriptingMethodGetName(method);
                // The set of names is new for each class, so it blocks a second overload but not
                // an override. If a base has Update() and the derived class lists Update() and
                // then Update(int), the derived Update() is kept.
                if (!enteredHere.emplace(name, true).second)
                    continue;
                m_Methods[name] = method;
            }
        }
    }

    ScriptingMethodRef Find(const char* name) const
    {
        auto it = m_Methods.find(name);
        return it != m_Methods.end() ? it->second : nullptr;
    }

private:
    // The keys are views into the names the runtime returned, not copies, so those names have to
    // stay in place as long as the map lives.
    std::map<std::string_view, ScriptingMethodRef> m_Methods;
};

// Whether a one-parameter method fits the engine message's parameter.
bool AcceptsMessageParameter(const MessageDefinition& message, ScriptingClassRef parameter)
{
    // The tests go from the specific to the general: the message's own script class, then
    // System.Object, then messages whose parameter kind takes any class, and last the comparison
    // by class ID.
    const int32_t kind = message.parameterClassID;
    if (message.scriptParameterName != nullptr && parameter != nullptr &&
        parameter == FindScriptingClass("TalvoEngine.dll", "TalvoEngine", message.scriptParameterName))
        return true;
    const CommonScriptingClasses* common = FindCommonClasses();
    if (parameter != nullptr && common != nullptr && parameter == common->systemObject)
        return true;
    if (kind == kMessageParameterScriptingObject)
        return true;
    const MonoManager* manager = FindMonoManager();
    // Kinds from kMessageParameterInt upwards are not looked up in the native class hierarchy; the
    // parameter's class must map to exactly this kind.
    if (kind >= kMessageParameterInt)
        return manager != nullptr && parameter != nullptr && manager->ScriptingClassToClassID(parameter) == kind;
    const int32_t nativeID = ScriptingClassToNativeClassID(parameter);
    // The sent class must derive from the declared one. A handler may therefore ask for a base
    // class of what the message carries, but not for a subclass, which the sent object might not
    // be.
    return nativeID >= 0 && IsDerivedFromClassID(kind, nativeID);
}

// The reason an engine message handler is refused, or empty when it is accepted.
EngineString EngineMessageRefusal(const MessageDefinition& message, ScriptingMethodRef method)
{
    const int count = ScriptingMethodGetParameterCount(method);
    // A handler may leave out the parameter even when the message carries one.
    if (count == 0)
        return EngineString();
    if (count >= 2)
        return "The message must have 0 or 1 parameters.\n";
    if (message.parameterClassID == kMessageParameterNone)
        return "The message may not have any parameters.\n";
    if (AcceptsMessageParameter(message, ParameterClass(method, 0)))
        return EngineString();
    const char* typeName = nullptr;
    // Only kinds below kMessageParameterInt can be native class IDs, so only those are turned into
    // a class name. The others use the script parameter name, or an empty text if the message has
    // none.
    if (message.parameterClassID < kMessageParameterInt && FindClassInfo(message.parameterClassID) != nullptr)
        typeName = ClassNameFromID(message.parameterClassID);
    else
        typeName = message.scriptParameterName;
    return EngineString("This message parameter has to be of type: ") + (typeName != nullptr ? typeName : "") + "\n";
}
} // namespace

// Registration ------------------------------------------------------------------------------

void RegisterCommonScriptMessage(int32_t index, ScriptMessageValidator validator, const char* name)
{
    // An index outside the table is ignored without a message. The name pointer is stored as it
    // is, so the text must outlive the table entry; a string literal does.
    if (index < 0 || index >= kCommonScriptMessageSlots)
        return;
    gCommonMessages[index].name = name;
    gCommonMessages[index].validator = validator;
}

void RegisterRPCMethodCallback(RPCMethodCallback callback)
{
    // There is room for one callback: a later registration replaces the earlier one, and null
    // turns the reporting off.
    gRPCMethodCallback.store(callback);
}

bool CheckScriptMethodParameters(ScriptingMethodRef method, ScriptingClassRef klass, Object* requester,
                                 const ScriptingClassRef* expected, int count)
{
    // The expected array must hold at least count entries. Each failure logs one error against the
    // requester and ends the check.
    const char* className = NameOrEmpty(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParameterCount(method) != count)
    {
        LogScriptMethodError(FormatString("%sThe function must have exactly %i parameters.\n%s",
                                          FormatString("Script error (%s): %s.\n", className, methodName).c_str(), count,
                                          "The function will be ignored."),
                             requester);
        return false;
    }
    const CommonScriptingClasses* common = FindCommonClasses();
    const ScriptingClassRef systemObject = common != nullptr ? common->systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const ScriptingClassRef parameter = ParameterClass(method, i);
        // The test runs from the expected class to the declared one: a parameter declared as a
        // base class of what the engine passes is accepted, a subclass is not. System.Object
        // accepts everything.
        if (parameter != nullptr && (parameter == systemObject || ScriptingClassDerivesFrom(expected[i], parameter)))
            continue;
        EngineString message = FormatString("Script error(%s): %s.\n", className, methodName);
        message += "The function parameters have to be of type: ";
        // The error lists the whole expected signature, not just the parameter that failed, with
        // the types joined by "and".
        for (int j = 0; j < count; ++j)
        {
            if (j != 0)
                message += " and ";
            message += NameOrEmpty(expected[j]);
        }
        message += ".\nThe function will be ignored.";
        LogScriptMethodError(message, requester);
        return false;
    }
    return true;
}

// MonoScriptCache -----------------------------------------------------------------------------

MonoScriptCache::MonoScriptCache(const char* key, ScriptingClassRef klass)
    : m_Class(klass), m_Methods(kMemDynamicArray), m_Kind(kScriptKindUnknown), m_KeyHash(HashScriptCacheKey(key)),
      m_IsStateMachineBehaviour(0), m_SharedBetweenAnimators(0), m_Key(key)
{
}

MonoScriptCache::~MonoScriptCache()
{
    // The cache holds the lists as an untyped pointer and can't free them itself, so they go to
    // the registered release function. The exchange empties the member first.
    void* lists = m_CommandLists.exchange(nullptr);
    CommandListsRelease release = gCommandListsRelease.load();
    if (lists != nullptr && release != nullptr)
        release(lists);
}

void MonoScriptCache::Destroy(MonoScriptCache* cache)
{
    // The object was placed in labelled memory by Create, so it is torn down in two steps, and the
    // label here must match the one used there.
    cache->~MonoScriptCache();
    FreeLabelled(cache, kMemScriptManager);
}

MonoScriptCache* MonoScriptCache::Create(const char* key, ScriptingClassRef klass, Object* requester)
{
    // The new cache starts with the caller's reference and is in no map yet;
    // AcquireMonoScriptCache enters it through Retain.
    MonoScriptCache* cache = TALVO_NEW(MonoScriptCache, kMemScriptManager)(key != nullptr ? key : "", klass);
    cache->Build(requester);
    return cache;
}

void MonoScriptCache::Build(Object* requester)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const ScriptingClassRef monoBehaviour = engine != nullptr ? engine->monoBehaviour : nullptr;
    const ScriptingClassRef scriptableObject = engine != nullptr ? engine->scriptableObject : nullptr;

    // The first match wins. An abstract class derived from MonoBehaviour is reported as abstract,
    // not as a MonoBehaviour, and a generic one as generic.
    if (m_Class == nullptr)
        m_Kind = kScriptKindClassNotFound;
    else if (ScriptingClassIsAbstract(m_Class))
        m_Kind = kScriptKindAbstract;
    else if (ScriptingClassIsGeneric(m_Class) || ScriptingClassIsGenericInstance(m_Class))
        m_Kind = kScriptKindGeneric;
    else if (monoBehaviour != nullptr && ScriptingClassDerivesFrom(m_Class, monoBehaviour))
        m_Kind = kScriptKindMonoBehaviour;
    else if (scriptableObject != nullptr && ScriptingClassDerivesFrom(m_Class, scriptableObject))
        m_Kind = kScriptKindScriptableObject;
    else
        m_Kind = kScriptKindNotDerived;
    // A negative kind ends the build with an empty method table and both animator flags 0, so the
    // table must not be indexed for such a cache.
    if (m_Kind < 0)
        return;

    const MessageDispatchTable* messages = GetMessageDispatchTable();
    const int32_t messageCount = messages != nullptr ? messages->GetMessageCount() : 0;
    // The common messages come first and the engine's dispatch messages follow, so message id 3
    // sits at kCommonScriptMessageCount + 3. An entry left null means that the class does not
    // handle the message.
    m_Methods.resize(kCommonScriptMessageCount + static_cast<size_t>(messageCount), nullptr);

    const ScriptMethodMap map(m_Class, engine != nullptr ? engine->object : nullptr);
    const char* className = NameOrEmpty(m_Class);
    for (int32_t index = 0; index < kCommonScriptMessageCount; ++index)
    {
        const CommonMessageSlot& slot = gCommonMessages[index];
        if (slot.name == nullptr)
            continue;
        ScriptingMethodRef method = map.Find(slot.name);
        if (method == nullptr)
            continue;
        // A validator takes over completely: the parameter and coroutine rules below don't apply
        // to its slot.
        if (slot.validator != nullptr)
        {
            m_Methods[index] = slot.validator(method, m_Class, requester);
            continue;
        }
        if (ScriptingMethodGetParameterCount(method) != 0)
        {
            LogScriptMethodError(FormatString("Script error (%s): %s() can not take parameters.", className, slot.name),
                                 requester);
            continue;
        }
        // Start and Main have two slots each, one of them for coroutines. A Start that returns an
        // enumerator fills only the coroutine slot and is passed over silently in the other, while
        // one that doesn't reaches the assignment below for both. For the remaining messages an
        // enumerator is an error.
        if (ReturnsEnumerator(method))
        {
            if (index == kScriptMessageCoroutineStart || index == kScriptMessageCoroutineMain)
                m_Methods[index] = method;
            else if (index != kScriptMessageStart && index != kScriptMessageMain)
                LogScriptMethodError(FormatString("Script error (%s): %s() can not be a coroutine.", className, slot.name),
                                     requester);
            continue;
        }
        m_Methods[index] = method;
    }

    for (int32_t id = 0; id < messageCount; ++id)
    {
        const MessageDefinition message = messages->GetMessageDefinition(id);
        // Messages not meant for scripts keep a null entry, even when the class has a method of
        // that name.
        if ((message.options & kMessageSendToScripts) == 0)
            continue;
        ScriptingMethodRef method = map.Find(message.name);
        if (method == nullptr)
            continue;
        const EngineString refusal = EngineMessageRefusal(message, method);
        if (refusal.empty())
        {
            m_Methods[kCommonScriptMessageCount + id] = method;
            continue;
        }
        // The refusal already ends with a line break, so the closing sentence gets a line of its
        // own.
        LogScriptMethodError(EngineString("Script error: ") + message.name + "\n" + refusal + "The message will be ignored.",
                             requester);
    }

    const RPCMethodCallback rpcCallback = gRPCMethodCallback.load();
    if (rpcCallback != nullptr && engine != nullptr && engine->rpc != nullptr)
    {
        std::vector<ScriptingMethodRef> methods;
        // The hierarchy is walked again because the map keeps one method per name. Here the
        // callback gets every marked instance method, overloads and overridden base methods
        // included, the derived class's first; it may see the same name more than once.
        for (ScriptingClassRef c = m_Class; c != nullptr; c = ScriptingClassGetParent(c))
        {
            methods.clear();
            ScriptingClassGetMethods(c, methods);
            for (ScriptingMethodRef method : methods)
            {
                if (ScriptingMethodIsInstance(method) && ScriptingMethodHasAttribute(method, engine->rpc))
                    rpcCallback(ScriptingMethodGetName(method), method);
            }
            // Tested after the methods are read, so the engine's object class is still searched
            // but nothing above it.
            if (c == engine->object)
                break;
        }
    }

    if (engine != nullptr)
    {
        // Without the engine classes both flags keep the 0 set by the constructor.
        m_IsStateMachineBehaviour =
            engine->stateMachineBehaviour != nullptr && ScriptingClassDerivesFrom(m_Class, engine->stateMachineBehaviour);
        m_SharedBetweenAnimators = engine->sharedBetweenAnimatorsAttribute != nullptr &&
                                   ScriptingClassHasAttribute(m_Class, engine->sharedBetweenAnimatorsAttribute);
    }
}

bool MonoScriptCache::PublishCommandLists(void* lists)
{
    // Only the first caller succeeds, since the exchange needs a null member. On success the cache
    // owns the lists and releases them in its destructor; on false they still belong to the
    // caller.
    void* expected = nullptr;
    return m_CommandLists.compare_exchange_strong(expected, lists);
}

void MonoScriptCache::SetCommandListsRelease(CommandListsRelease release)
{
    gCommandListsRelease.store(release);
}

MonoScriptCache::CommandListsRelease MonoScriptCache::GetCommandListsRelease()
{
    return gCommandListsRelease.load();
}

void MonoScriptCache::Retain()
{
    // The count rises before the cache is offered to the map, so the map's entry is backed by a
    // reference from the start.
    m_RefCount.fetch_add(1);
    if (ScriptingManager* manager = FindMonoManager())
        manager->AddMonoScriptCache(*this);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the count before the subtraction, hence the extra 1: a count of 1 gives 0,
    // and this call destroys the cache. Nothing may touch the object after that, so the function
    // returns at once.
    const int32_t remaining = m_RefCount.fetch_sub(1) - 1;
    if (remaining == 0)
    {
        Destroy(this);
        return;
    }
    // The map lets go when it is the last holder, which brings the count to 0.
    if (ScriptingManager* manager = FindMonoManager())
        manager->RemoveMonoScriptCache(*this);
}

// Keys and lookup ---------------------------------------------------------------------------

EngineString MakeScriptCacheKey(ScriptingClassRef klass)
{
    // Every class that can't be found shares this key and so one cache. Real keys contain colons,
    // so the two can't be confused.
    if (klass == nullptr)
        return "ClassNotFound";
    EngineString name = ScriptingClassGetName(klass);
    // Outer class names are put in front, joined by "+", so that equally named inner classes get
    // different keys. Inner within Outer, namespace Game, image Game.dll gives
    // "Game.dll:Game:Outer+Inner".
    for (ScriptingClassRef outer = ScriptingClassGetDeclaringClass(klass); outer != nullptr;
         outer = ScriptingClassGetDeclaringClass(outer))
        name = EngineString(ScriptingClassGetName(outer)) + "+" + name;
    const char* assembly = ScriptingClassGetImageName(klass);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    return FormatString("%s:%s:%s", assembly != nullptr ? assembly : "", nameSpace != nullptr ? nameSpace : "",
                        name.c_str());
}

int32_t HashScriptCacheKey(const char* key)
{
    // The terminating zero is not hashed. The key must not be null, because its length is measured
    // here.
    return static_cast<int32_t>(MurmurHash2A(key, std::char_traits<char>::length(key), kScriptCacheKeySeed));
}

MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassRef klass, Object* requester)
{
    // Unlike AcquireMonoScriptCache, nothing here calls Retain, so a newly built cache is not
    // entered in the map.
    const EngineString key = MakeScriptCacheKey(klass);
    if (ScriptingManager* manager = FindMonoManager())
    {
        if (MonoScriptCache* cache = manager->FindMonoScriptCache(key.c_str()))
            return cache;
    }
    return MonoScriptCache::Create(key.c_str(), klass, requester);
}

MonoScriptCache* AcquireMonoScriptCache(ScriptingClassRef klass, Object* requester)
{
    const EngineString key = MakeScriptCacheKey(klass);
    if (ScriptingManager* manager = FindMonoManager())
    {
        // Finding and retaining are one call to the manager, so a cache that is found comes back
        // with the caller's reference already taken.
        if (MonoScriptCache* cache = manager->RetainMonoScriptCache(key.c_str()))
            return cache;
    }
    MonoScriptCache* cache = MonoScriptCache::Create(key.c_str(), klass, requester);
    ScriptingManager* manager = FindMonoManager();
    if (manager == nullptr)
        return cache; // no map: the caller holds the only reference
    // The count goes from 1, the caller's, to 2 with the map's share. If the map turns out to hold
    // another cache for this key, the release below brings it back to 1; the caller then keeps a
    // private cache with the same contents.
    cache->Retain();
    // Another thread entered a cache of the same key first: the map never took this one,
    // so its share goes now and the caller's reference is the last.
    if (manager->FindMonoScriptCache(key.c_str()) != cache)
        cache->Release();
    return cache;
}

EngineString FormatScriptKindError(int32_t kind, const char* fullClassName)
{
    // A null or empty name is shown as "Unknown". The message for a missing class doesn't use the
    // name.
    const char* name = fullClassName != nullptr && fullClassName[0] != '\0' ? fullClassName : "Unknown";
    switch (kind)
    {
    case kScriptKindClassNotFound:
        return "The referenced script on this Behaviour is missing!";
    case kScriptKindGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptKindAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptKindNotDerived:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    default:
        // Kinds without an error of their own, the usable ones and unknown among them, give an
        // empty text, which a caller can test for.
        return EngineString();
    }
}
