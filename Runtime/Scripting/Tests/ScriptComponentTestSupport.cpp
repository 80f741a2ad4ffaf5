/*
 * Raises a complete engine object model around every script component test and takes it down
 * again, with short ways to make objects and scripts in between. SetUp registers classes and
 * messages first, then creates the delayed-call and script managers, and only afterwards installs
 * the hooks and empties the journals, so a test starts with nothing recorded. TearDown goes the
 * other way: objects, hooks, message tables, class cleanup. AddScript takes the AddComponent
 * route, while LoadScript sets up the component and awakes it itself. The journals and logs are
 * shared by all tests, hence the explicit clearing.
 */
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/ResourceManager.h"

#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"

namespace script_component_test
{
std::vector<FlaggedMessage>& FlaggedLog()
{
    static std::vector<FlaggedMessage> log;
    return log;
}

namespace
{
void RecordFlagged(const char* message, EngineString&, EngineString&, int, EngineString&, int&, int32_t flags,
                   int32_t instanceID)
{
    // The text is copied into a string, so an entry does not depend on the caller's message
    // buffer.
    FlaggedLog().push_back(FlaggedMessage{message, flags, instanceID});
}

template <class T>
void RegisterTestComponentClass()
{
    RegisterClassCallbacks(T::kClassID, &RegisterClass<T>, nullptr, nullptr, nullptr);
}
} // namespace

void ScriptComponentTest::SetUp()
{
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &Transform::RegisterClassAndHooks, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, &MonoBehaviour::InitializeClass,
                           nullptr, &MonoBehaviour::CleanupClass);
    RegisterTestComponentClass<MonoScript>();
    RegisterTestComponentClass<MonoManager>();
    RegisterTestComponentClass<RuntimeInitializeOnLoadManager>();
    RegisterTestComponentClass<Camera>();
    RegisterDelayedCallManagerClass();
    RegisterResourceManagerClass();
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    // The default clock is a shared object that outlives a test, so it is overwritten with a fresh
    // one.
    SetDelayedCallClock(nullptr);
    GetDefaultDelayedCallClock() = ManualDelayedCallClock();
    SetGameManager(kDelayedCallManagerSlot, static_cast<GameManager*>(CreateObjectOfClass(
                                                DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));

    ScriptingTests::ResetManagedHelpers(log);
    ReleaseEngineScriptingClasses();
    m_Manager = static_cast<MonoManager*>(CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Manager->SetAssemblyNames({"TalvoEngine.dll", "Game.dll"});
    m_Manager->AwakeAfterLoad(0);
    // Flags and contexts of what is logged from here on.
    SetLogPreprocessor(&RecordFlagged);
    SetScriptComponentHooks(MakeScriptComponentHooks());
    MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);

    ScriptingTests::ScriptJournal().clear();
    ScriptingTests::ScriptActionSlot() = nullptr;
    ScriptingTests::InvokeMemberJournal().clear();
    FlaggedLog().clear();
    log.Clear();
}

void ScriptComponentTest::TearDown()
{
    // Destruction below still sends OnDisable and OnDestroy; an action left over from a test that
    // ended early would run again on them.
    ScriptingTests::ScriptActionSlot() = nullptr;
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->ClearAll();
    // Scene objects first, so that their scripts are not told about managers going away.
    dynamic_array<int32_t> gameObjects(kMemTempAlloc);
    // IDs rather than pointers, because destroying a root takes its children along. With root A
    // and child B, B is either skipped for having a parent or no longer found once A is gone.
    FindLoadedInstanceIDsOfClass(kClassIDGameObject, gameObjects, false);
    for (int32_t id : gameObjects)
    {
        GameObject* go = ObjectCast<GameObject>(FindObjectInMap(id));
        if (go != nullptr && TransformOf(go) != nullptr && TransformOf(go)->GetParent() == nullptr)
            DestroyObjectImmediate(go, true);
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindLoadedObjectsOfClass(kClassIDObject, objects, false);
    for (Object* object : objects)
    {
        if (object != m_Manager)
            DestroyObject(object);
    }
    // The script manager goes last among the objects, and the hooks stay installed until then
    // because destroying scripts still uses them.
    DestroyObject(m_Manager);
    MonoScriptCache::SetCommandListsRelease(nullptr);
    SetScriptComponentHooks(ScriptComponentHooks());
    SetLogPreprocessor(nullptr);
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    ResetComponentRequirements();
    SetTransformHierarchyHooks(nullptr);
    RunClassCleanupCallbacks();
    CleanupObjectModel();
}

GameObject* ScriptComponentTest::MakeObject(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        TransformOf(go)->SetParent(TransformOf(parent), false);
    return go;
}

MonoBehaviour* ScriptComponentTest::AddScript(GameObject* go, const char* className)
{
    EngineString error;
    Component* component = AddComponent(*go, kClassIDMonoBehaviour, GameClass(className), &error);
    // This check does not stop the test, so a caller that goes on to use the result should assert
    // it is not null.
    EXPECT_TRUE(error.empty()) << error.c_str();
    return static_cast<MonoBehaviour*>(component);
}

MonoBehaviour* ScriptComponentTest::LoadScript(GameObject* go, const char* className, bool enabled)
{
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Class and enabled state must be in place before the awake call, which acts on both. A null
    // game object leaves the component unattached, as for a ScriptableObject.
    behaviour->SetClass(GameClass(className));
    behaviour->GetEnabledField() = enabled ? 1 : 0;
    if (go != nullptr)
        go->AppendComponentNoNotify(behaviour);
    behaviour->AwakeAfterLoad(kAwakeFromLoadDefault);
    return behaviour;
}

MonoScript* ScriptComponentTest::ScriptAsset(const char* className)
{
    return CreateMonoScriptForClass(GameClass(className));
}

std::vector<std::string> ScriptComponentTest::TakeJournal()
{
    std::vector<std::string> taken;
    // The swap empties the journal, so each comparison sees just the notes since the previous
    // take. FlaggedTexts, by contrast, copies and leaves its log as it was.
    taken.swap(ScriptingTests::ScriptJournal());
    return taken;
}

std::vector<std::string> ScriptComponentTest::FlaggedTexts()
{
    std::vector<std::string> texts;
    for (const FlaggedMessage& message : FlaggedLog())
        texts.push_back(message.text);
    return texts;
}
} // namespace script_component_test
