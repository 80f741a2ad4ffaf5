// Script classes and their shared caches: kinds, the message-method table with its
// signature checks, the cache key and its map, and the script asset's stored form.
#include <algorithm>

#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace script_component_test;

namespace
{
// Each test takes fake managed classes by name and compares what a cache holds with methods looked
// up directly on the class, so a wrong table entry shows as a different method reference. Caches
// are shared and counted: a test that acquires one itself must release it, while script assets and
// components hold their own share. Log texts and the journal of script calls outlive a single
// step, so a test clears or takes them before the step it measures. The last two tests turn to
// stored scripts, first with the current layout and then with a type tree altered to describe
// version 1.
class ScriptCacheTest : public ScriptComponentTest
{
protected:
    // A cache of the Game class, requested by nobody; released by the test.
    static MonoScriptCache* CacheOf(const char* className)
    {
        return AcquireMonoScriptCache(GameClass(className), nullptr);
    }
    // The search stops at the named class, so the caller has to name the class that declares the
    // method. The LateUpdate that UpdateDerived inherits, for example, is looked up on UpdateBase.
    static ScriptingMethodRef Method(const char* className, const char* name)
    {
        return ScriptingClassFindMethod(GameClass(className), name, -1, kScriptingSearchThisClassOnly);
    }
    // The common messages fill the first kCommonScriptMessageCount entries of the table and the
    // engine messages follow by ID, so the message with ID 3 is at kCommonScriptMessageCount + 3.
    static int32_t EngineEntry(const MessageDefinition& message) { return kCommonScriptMessageCount + message.messageID; }
};

// Global because the callback is a plain function and has no object to write to. Names stay in it
// between tests, so a test clears it before registering the callback.
std::vector<std::string> g_RPCMethods;
void NoteRPCMethod(const char* name, ScriptingMethodRef)
{
    g_RPCMethods.push_back(name);
}
} // namespace

TEST_F(ScriptCacheTest, KindsOfScriptClasses)
{
    const struct
    {
        const char* nameSpace;
        const char* name;
        int32_t kind;
    } cases[] = {
        {"Game", "Recorder", kScriptKindMonoBehaviour},
        {"Game", "Settings", kScriptKindScriptableObject},
        {"TalvoEngine", "StateMachineBehaviour", kScriptKindScriptableObject},
        {"Game", "NotAScript", kScriptKindNotDerived},
        {"Game", "AbstractScript", kScriptKindAbstract},
        {"Game", "GenericScript", kScriptKindGeneric},
        {"Game", "NoSuchClass", kScriptKindClassNotFound},
    };
    for (const auto& entry : cases)
    {
        ScriptingClassRef klass = FindScriptingClass("", entry.nameSpace, entry.name);
        // Even for NoSuchClass a cache has to come back: the lines below use it without a null
        // check, and its kind is what tells that the class was not found.
        MonoScriptCache* cache = AcquireMonoScriptCache(klass, nullptr);
        EXPECT_EQ(entry.kind, cache->GetKind()) << entry.name;
        EXPECT_EQ(klass, cache->GetClass()) << entry.name;
        // Relies on the unusable kinds being negative and the two usable ones not.
        if (entry.kind < 0)
        {
            EXPECT_EQ(0u, cache->GetMethodCount()) << entry.name << ": unusable classes get no table";
        }
        cache->Release();
    }
    EXPECT_TRUE(FlaggedLog().empty()) << "a missing class is reported by its components, not here";
}

TEST_F(ScriptCacheTest, DerivedMethodsReplaceBaseOnesAndStaticOnesAreIgnored)
{
    MonoScriptCache* derived = CacheOf("UpdateDerived");
    // The table has one entry for each known message, however few methods the class has. A message
    // without a method is a null entry, as FixedUpdate shows below.
    ASSERT_EQ(kCommonScriptMessageCount + static_cast<size_t>(GetMessageDispatchTable()->GetMessageCount()),
              derived->GetMethodCount());
    EXPECT_EQ(Method("UpdateDerived", "Update"), derived->GetMethod(kScriptMessageUpdate));
    EXPECT_EQ(Method("UpdateBase", "LateUpdate"), derived->GetMethod(kScriptMessageLateUpdate)) << "inherited";
    EXPECT_EQ(nullptr, derived->GetMethod(kScriptMessageFixedUpdate));

    // StaticUpdate does register an Update, so a null entry here means that the method was found
    // unsuitable, not that it was absent.
    MonoScriptCache* staticOnly = CacheOf("StaticUpdate");
    EXPECT_EQ(nullptr, staticOnly->GetMethod(kScriptMessageUpdate));

    MonoScriptCache* coroutine = CacheOf("CoroutineStart");
    EXPECT_EQ(nullptr, coroutine->GetMethod(kScriptMessageStart)) << "an enumerator Start is no plain Start";
    EXPECT_EQ(Method("CoroutineStart", "Start"), coroutine->GetMethod(kScriptMessageCoroutineStart));
    MonoScriptCache* plain = CacheOf("PlainStart");
    // A plain Start fills both entries, while the enumerator Start above fills only the coroutine
    // one. Code that reads the coroutine entry therefore has to cope with either form.
    EXPECT_EQ(Method("PlainStart", "Start"), plain->GetMethod(kScriptMessageStart));
    EXPECT_EQ(Method("PlainStart", "Start"), plain->GetMethod(kScriptMessageCoroutineStart));
    EXPECT_TRUE(FlaggedLog().empty()) << "dropping the enumerator Start says nothing";

    derived->Release();
    staticOnly->Release();
    coroutine->Release();
    plain->Release();
}

TEST_F(ScriptCacheTest, RejectedSignaturesEmptyTheirEntriesWithTheirTexts)
{
    g_RPCMethods.clear();
    // Registered before the cache is built, because the methods are reported during the build, and
    // removed right after it so that later caches do not write to this test's list.
    RegisterRPCMethodCallback(&NoteRPCMethod);
    GameObject* go = MakeObject("Host");
    MonoBehaviour* requester = LoadScript(go, "Recorder", true);
    // Drops whatever loading the requester logged, since the whole log is compared below.
    FlaggedLog().clear();

    MonoScriptCache* cache = AcquireMonoScriptCache(GameClass("BadSignatures"), requester);
    RegisterRPCMethodCallback(nullptr);

    // Whole texts are compared in order, so a change of spacing, of a line break or of the
    // sequence of checks fails the test.
    const std::vector<std::string> expected = {
        "Script error (BadSignatures): Update() can not be a coroutine.",
        "Script error (BadSignatures): LateUpdate() can not take parameters.",
        "Script error (BadSignatures): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be "
        "ignored.",
        "Script error(BadSignatures): OnNetworkInstantiate.\nThe function parameters have to be of type: "
        "NetworkMessageInfo.\nThe function will be ignored.",
        "Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored.",
        "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.",
        "Script error: OnCollisionEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
        "Script error: OnParticleCollision\nThis message parameter has to be of type: GameObject\nThe message will be "
        "ignored.",
    };
    // Common messages by index, then engine messages by ID (byte order of their names).
    EXPECT_EQ(expected, FlaggedTexts());
    for (const FlaggedMessage& message : FlaggedLog())
    {
        EXPECT_EQ(0x804, message.flags) << message.text;
        // The cache reports against the component that asked for it, which is why a requester is
        // passed to the acquiring call.
        EXPECT_EQ(requester->GetInstanceID(), message.instanceID) << message.text;
    }

    EXPECT_EQ(nullptr, cache->GetMethod(kScriptMessageUpdate));
    EXPECT_EQ(nullptr, cache->GetMethod(kScriptMessageLateUpdate));
    EXPECT_EQ(nullptr, cache->GetMethod(kScriptMessageOnRenderImage));
    EXPECT_EQ(nullptr, cache->GetMethod(kScriptMessageOnNetworkInstantiate));
    // One rejected method empties its own entry and no other: this one lies among rejected
    // messages of the same class and is kept.
    EXPECT_EQ(Method("BadSignatures", "OnAudioFilterRead"), cache->GetMethod(kScriptMessageOnAudioFilterRead));
    EXPECT_EQ(nullptr, cache->GetMethod(EngineEntry(kOnCollisionEnter)));
    EXPECT_EQ(nullptr, cache->GetMethod(EngineEntry(kOnBecameVisible)));
    EXPECT_EQ(nullptr, cache->GetMethod(EngineEntry(kOnApplicationPause)));
    EXPECT_EQ(nullptr, cache->GetMethod(EngineEntry(kOnParticleCollision)));
    EXPECT_EQ(Method("BadSignatures", "OnApplicationFocus"), cache->GetMethod(EngineEntry(kOnApplicationFocus)))
        << "a bool parameter fits the bool message";
    EXPECT_EQ(Method("BadSignatures", "OnServerInitialized"), cache->GetMethod(EngineEntry(kOnServerInitialized)))
        << "the message's own parameter type";
    EXPECT_EQ(Method("BadSignatures", "OnTransformParentChanged"),
              cache->GetMethod(EngineEntry(kOnTransformParentChanged)));
    // Pong is registered without the RPC attribute, so it must not show up beside Ping.
    EXPECT_EQ(std::vector<std::string>{"Ping"}, g_RPCMethods) << "instance methods marked as remote procedures";
    cache->Release();

    // The recorder's own messages were accepted: an engine-class parameter that the
    // message's class derives from, and the bool of OnApplicationPause.
    EXPECT_NE(nullptr, requester->GetMethod(EngineEntry(kOnParticleCollision)));
    EXPECT_NE(nullptr, requester->GetMethod(EngineEntry(kOnApplicationPause)));
}

TEST_F(ScriptCacheTest, OneCachePerClassAndCollidingKeysStayApart)
{
    const EngineString first = MakeScriptCacheKey(GameClass("Twin003136"));
    const EngineString second = MakeScriptCacheKey(GameClass("Twin041cd7"));
    EXPECT_EQ("Game.dll:Game:Twin003136", first);
    // An assertion rather than an expectation, because the rest would prove nothing about
    // collisions if the hashes differed. The keys are built from assembly, namespace and class
    // name, so renaming any of these can undo the collision.
    ASSERT_EQ(HashScriptCacheKey(first.c_str()), HashScriptCacheKey(second.c_str())) << "the two keys must collide";
    EXPECT_EQ("ClassNotFound", MakeScriptCacheKey(nullptr));

    // Two scripts of one class share one cache; destroying one keeps the other's table.
    MonoScript* scriptA = ScriptAsset("Recorder");
    MonoScript* scriptB = ScriptAsset("Recorder");
    ASSERT_NE(nullptr, scriptA->GetScriptCache());
    EXPECT_EQ(scriptA->GetScriptCache(), scriptB->GetScriptCache());
    // A bare pointer that holds no share of its own. It stays valid after scriptA is destroyed
    // only because scriptB still holds the cache.
    MonoScriptCache* shared = scriptB->GetScriptCache();
    DestroyObject(scriptA);
    EXPECT_EQ(shared, scriptB->GetScriptCache());
    EXPECT_NE(nullptr, shared->GetMethod(kScriptMessageUpdate));
    EXPECT_EQ(shared, m_Manager->FindMonoScriptCache("Game.dll:Game:Recorder"));

    // Components of the colliding classes each run their own class.
    GameObject* go = MakeObject("Twins");
    MonoBehaviour* a = AddScript(go, "Twin003136");
    MonoBehaviour* b = AddScript(go, "Twin041cd7");
    ASSERT_NE(a->GetScriptCache(), b->GetScriptCache());
    EXPECT_EQ(GameClass("Twin003136"), a->GetClass());
    EXPECT_EQ(GameClass("Twin041cd7"), b->GetClass());
    EXPECT_EQ(a->GetScriptCache(), m_Manager->FindMonoScriptCache(first.c_str()));
    EXPECT_EQ(b->GetScriptCache(), m_Manager->FindMonoScriptCache(second.c_str()));
    // Throws away what the setup recorded, so that the comparison sees just the calls of one
    // update, in the order the components were added.
    TakeJournal();
    GetBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{Entry("Twin003136.Update", a), Entry("Twin041cd7.Update", b)}), TakeJournal());

    // The last holder takes a cache out of the map.
    DestroyObjectImmediate(b, false);
    EXPECT_EQ(nullptr, m_Manager->FindMonoScriptCache(second.c_str()));
    // Both entries have the same hash, so a removal that went by the hash alone could take this
    // one out as well.
    EXPECT_EQ(a->GetScriptCache(), m_Manager->FindMonoScriptCache(first.c_str()));
}

TEST_F(ScriptCacheTest, ScriptAssetsStoreTheirIdentityAndReadTheOldAssemblyIdentifier)
{
    MonoScript* script = ScriptAsset("Recorder");
    EXPECT_EQ("Recorder", script->GetScriptClassName());
    EXPECT_EQ("Game", script->GetNamespace());
    EXPECT_EQ("Game.dll", script->GetAssemblyName());
    EXPECT_EQ("Game.Recorder", script->GetScriptFullClassName());
    EXPECT_EQ(0, script->GetExecutionOrder());
    EXPECT_EQ(kScriptKindMonoBehaviour, script->GetScriptKind());
    EXPECT_EQ(1u, m_Manager->GetScripts().count(PPtr<MonoScript>(script))) << "entered in the script set";

    // Written and read back into a fresh script through the block writer.
    script->SetExecutionOrder(-20);
    // The order was set to -20 beforehand because a fresh script already has 0, and a field that
    // was never stored would then go unnoticed.
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*script, writer, 0);
    MonoScript* copy =
        static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, writer, 0));
    // Has to follow the read: before it the fresh script has no names by which its class could be
    // found.
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(-20, copy->GetExecutionOrder());
    EXPECT_EQ("Game.Recorder", copy->GetScriptFullClassName());
    EXPECT_EQ(GameClass("Recorder"), copy->GetClass());

    // The stored layout: the name, then the six fields, the strings padded to 4.
    TypeTree tree;
    BuildObjectTypeTree(*script, tree, 0);
    std::vector<std::string> names;
    // Walks only the direct children of the root, so the nodes inside a string do not appear among
    // the names.
    for (TypeTreeIterator field = tree.Root().Children(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace",
                                        "m_AssemblyName", "m_IsEditorScript"}),
              names);
}

// Scripts stored by old builds (version 1) named their assembly by an identifier that
// reading converts; the special identifiers also give the namespace.
TEST_F(ScriptCacheTest, OldStoredScriptsConvertTheirAssemblyIdentifier)
{
    // The first two identifiers replace the namespace as well, and the third leaves it alone. All
    // cases are stored with "Kept", so "Talvo Engine Special" has to read back as TalvoEngine,
    // while "Game" still gives "Kept".
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Talvo Engine Special", "TalvoEngine.dll", "TalvoEngine"},
        {"Talvo Editor Special", "TalvoEditor.dll", "TalvoEditor"},
        {"Game", "Assembly - Game.dll", "Kept"},
    };
    for (const auto& c : cases)
    {
        // The old layout: the current one with the assembly field under its old name.
        MonoScript* old =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The identifier goes in where the assembly name normally stands, so the ordinary writer
        // puts it at that place in the bytes.
        old->SetClassIdentity(c.identifier, "Kept", "Lamp");
        TypeTree stored;
        BuildObjectTypeTree(*old, stored, 0);
        stored.GetNode(stored.Root()).m_Version = 1;
        TypeTreeIterator field = stored.Root().Children();
        while (!field.IsNull() && std::string(field.Name()) != "m_AssemblyName")
            field = field.Next();
        // Stops here if the field was renamed or removed, since the next line would otherwise work
        // on a null iterator.
        ASSERT_FALSE(field.IsNull());
        // Only the description changes. The field keeps its place and type, so the bytes written
        // by the current code still match the altered tree.
        stored.SetName(field, "m_AssemblyIdentifier");
        const dynamic_array<uint8_t> bytes = WriteFields(*old);

        MonoScript* read =
            static_cast<MonoScript*>(CreateObjectOfClass(MonoScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The reader is given the altered tree with the bytes, and that is how it learns of the
        // old version and field name.
        ReadFieldsWithTree(*read, stored, bytes);
        EXPECT_EQ(c.assembly, read->GetAssemblyName()) << c.identifier;
        EXPECT_EQ(c.nameSpace, read->GetNamespace()) << c.identifier;
        EXPECT_EQ("Lamp", read->GetScriptClassName()) << c.identifier;
        DestroyObject(old);
        DestroyObject(read);
    }
}
