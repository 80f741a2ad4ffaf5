// The scripting manager (slot 5) and the load-time methods (slot 19): class tables,
// assemblies, the engine class cache, the start-up after load, their stored form and
// the methods run around the first scene's awakening.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingManagerTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

using namespace ScriptingTests;

namespace scripting_manager_test
{
// Native classes whose names meet the test engine assembly: one with a managed class of
// its own, and one whose managed namesake is no engine object.
class MonoBehaviour : public Behaviour
{
    // 114 is the ID that the reverse lookup must give back for the managed MonoBehaviour.
    TALVO_OBJECT_CLASS(MonoBehaviour, Behaviour, 114, true)

public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class StackTraceUtility : public Object
{
    // The managed TalvoEngine.StackTraceUtility does not derive from the managed Object. The
    // forward lookup of ID 250 must therefore fall back to Object, and the reverse lookup of the
    // managed class must give -1.
    TALVO_OBJECT_CLASS(StackTraceUtility, Object, 250, true)

public:
    StackTraceUtility(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

// Leaves the assembly name empty, because the search goes by namespace and class name over the
// assemblies the manager has opened. Call it after a manager that lists the wanted assembly has
// been awakened.
ScriptingClassRef Managed(const char* nameSpace, const char* name)
{
    return FindScriptingClass("", nameSpace, name);
}

// Class-cache callbacks of this test, registered once for the program (the lists have
// no removal); they note only while a test listens.
bool g_NoteCacheInits = false;
// Letters in the order the callbacks ran. The listening test clears it before raising
// g_NoteCacheInits, so earlier awakenings leave no trace in it.
std::vector<std::string> g_CacheInits;
// The two callbacks differ in their letter alone, so the recorded sequence shows whether
// registration order was kept.
void NoteCacheInitA()
{
    if (g_NoteCacheInits)
        g_CacheInits.push_back("A");
}
void NoteCacheInitB()
{
    if (g_NoteCacheInits)
        g_CacheInits.push_back("B");
}

class ScriptingManagerTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so log and m_Made start empty by
    // themselves. The static counters, the journal and the engine record outlive a test and have
    // to be reset here.
    void SetUp() override
    {
        InitializeObjectModel();
        // The registrations have to come before RunClassInitCallbacks, which calls the init
        // functions handed over here. Make() also relies on them, since it creates objects by
        // class ID.
        RegisterClassCallbacks(MonoManager::kClassID, &RegisterClass<MonoManager>, nullptr, nullptr, nullptr);
        // The one class registered here with init and clean-up functions: they attach and detach
        // its handlers for the scene-awake events. Without the init step LoadScene() would journal
        // nothing but "awake".
        RegisterClassCallbacks(RuntimeInitializeOnLoadManager::kClassID, &RegisterClass<RuntimeInitializeOnLoadManager>,
                               &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                               &RuntimeInitializeOnLoadManager::CleanupClass);
        RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(StackTraceUtility::kClassID, &RegisterClass<StackTraceUtility>, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        TalvoEngine::UnhandledExceptionHandler::s_Calls = 0;
        TalvoEngine::UnhandledExceptionHandler::s_Throw = 0;
        LoadTimeJournal().clear();
        ResetManagedHelpers(log);
        // The manager's awakening builds the engine record, as at the player's start.
        ReleaseEngineScriptingClasses();
    }

    void TearDown() override
    {
        // Objects are destroyed while their classes are still registered and the object model
        // still stands; the steps below take those down.
        for (Object* object : m_Made)
            DestroyObject(object);
        // A manager's destructor removes the pre-processor as well; clearing it here covers a test
        // that leaves one set in some other way.
        SetLogPreprocessor(nullptr);
        // Undoes RunClassInitCallbacks from SetUp, so the scene handlers are detached before the
        // object model is cleaned up.
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    // Creates an object by T's class ID and hands it to the fixture, which destroys it in
    // TearDown. A test that destroys such an object itself must also take it out of m_Made, or
    // TearDown would destroy it a second time.
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }

    // A manager after its AwakeAfterLoad, as the player finds it (it entered slot 5 when
    // it was made).
    MonoManager* AwakeManager(std::initializer_list<const char*> assemblies)
    {
        MonoManager* manager = Make<MonoManager>();
        // The names must be set before the awakening, which opens these assemblies and then fills
        // the class tables, the common classes and the class caches from them.
        manager->SetAssemblyNames(assemblies);
        manager->AwakeAfterLoad(0);
        return manager;
    }

    // The messages about the engine assembly (the core library of the test runtime lacks
    // classes the engine asks for as well).
    std::vector<std::string> EngineAssemblyMessages() const
    {
        // Selects by the bracketed assembly name that the lookup messages carry. "Unable to find
        // type [TalvoEngine.dll]TalvoEngine.Keyframe" is kept, while a complaint about a core
        // library class is left out.
        std::vector<std::string> found;
        for (const HandledMessage& message : log.messages)
        {
            if (message.message.find("[TalvoEngine.dll]") != std::string::npos)
                found.push_back(message.message);
        }
        return found;
    }

    // Objects the fixture must destroy, in the order they were made. The file tests also use this
    // list to tell made objects from those loaded out of a file.
    std::vector<Object*> m_Made;
    LogCapture log;
};
} // namespace scripting_manager_test

using namespace scripting_manager_test;

// Checks both directions of the class mapping. From native to managed, a class without a usable
// managed counterpart takes that of its nearest ancestor; from managed to native, only an exact
// entry counts.
TEST_F(ScriptingManagerTest, NativeClassesMapToTheirManagedClassOrTheNearestAncestors)
{
    MonoManager* manager = AwakeManager({"TalvoEngine.dll", "Game.dll"});
    // No test code puts the manager in its slot; creating it was enough for both accessors to find
    // it.
    ASSERT_EQ(manager, FindMonoManager());
    EXPECT_EQ(manager, &GetScriptingManager());

    const ScriptingClassRef object = Managed("TalvoEngine", "Object");
    const ScriptingClassRef component = Managed("TalvoEngine", "Component");
    const ScriptingClassRef behaviour = Managed("TalvoEngine", "MonoBehaviour");
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, manager->ClassIDToScriptingClass(0));
    EXPECT_EQ(behaviour, manager->ClassIDToScriptingClass(MonoBehaviour::kClassID));
    EXPECT_EQ(component, manager->ClassIDToScriptingClass(Behaviour::kClassID)) << "no managed Behaviour: Component's";
    EXPECT_EQ(object, manager->ClassIDToScriptingClass(MonoManager::kClassID));
    EXPECT_EQ(object, manager->ClassIDToScriptingClass(StackTraceUtility::kClassID))
        << "a managed namesake that is no engine object does not count";
    // Falling back to an ancestor needs a registered native class. An unregistered ID gives null
    // instead of Object's class, and so do an ID far above the registered ones and a negative ID.
    EXPECT_EQ(nullptr, manager->ClassIDToScriptingClass(LevelGameManager::kClassID)) << "not registered here";
    EXPECT_EQ(nullptr, manager->ClassIDToScriptingClass(100000));
    EXPECT_EQ(nullptr, manager->ClassIDToScriptingClass(-1));

    const ScriptingImageRef corlib = ScriptingGetCorlib();
    // Managed types without a native class have IDs from 100000 up, engine classes have their
    // native ID, and -1 means no ID. Player gives -1 although it derives from MonoBehaviour,
    // because the reverse lookup does not climb to base classes.
    const struct
    {
        ScriptingClassRef klass;
        int32_t classID;
    } reverse[] = {
        {ScriptingClassFromName(corlib, "System", "Boolean"), 100001},
        {ScriptingClassFromName(corlib, "System", "Int32"), 100000},
        {ScriptingClassFromName(corlib, "System", "Single"), 100002},
        {Managed("TalvoEngine", "Collision"), 100004},
        {behaviour, 114},
        {component, 2},
        {object, 0},
        {Managed("Game", "Player"), -1},
        {Managed("TalvoEngine", "StackTraceUtility"), -1},
        {ScriptingClassFromName(corlib, "System", "String"), -1},
        {nullptr, -1},
    };
    // The last row holds a null class, so the failure text has to test the pointer before asking
    // for a name.
    for (const auto& entry : reverse)
        EXPECT_EQ(entry.classID, manager->ScriptingClassToClassID(entry.klass))
            << (entry.klass != nullptr ? ScriptingClassGetName(entry.klass) : "null");
    // Behaviour borrowed Component's class: Component keeps the only reverse entry.
    EXPECT_EQ(ScriptingClassFromName(corlib, "System", "Int32"), manager->GetCommonClasses().systemInt32);
}

TEST_F(ScriptingManagerTest, AssembliesOpenInOrderAndClassesAreFoundAfterTheCoreLibrary)
{
    // The empty name in the middle shows that a slot which opens nothing still keeps its place:
    // the count is 3 and Game.dll stays at index 2 instead of moving up to 1.
    MonoManager* manager = AwakeManager({"TalvoEngine.dll", "", "Game.dll"});
    ASSERT_EQ(3, manager->GetAssemblyCount());
    const ScriptingImageRef engine = ScriptingOpenAssembly("TalvoEngine.dll");
    const ScriptingImageRef game = ScriptingOpenAssembly("Game.dll");
    ASSERT_NE(nullptr, engine);
    ASSERT_NE(nullptr, game);
    EXPECT_EQ(engine, manager->GetAssemblyImage(0));
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(1)) << "an empty name opens nothing";
    EXPECT_EQ(game, manager->GetAssemblyImage(2));
    // Index 3 is one past the last assembly and gives null, the same answer as the empty slot at
    // index 1.
    EXPECT_EQ(nullptr, manager->GetAssemblyImage(3));
    EXPECT_EQ(2, manager->GetAssemblyIndex(game));
    // The core library is searched for classes but is not one of the listed assemblies, so it has
    // no index.
    EXPECT_EQ(-1, manager->GetAssemblyIndex(ScriptingGetCorlib()));
    EXPECT_EQ(engine, GetScriptingEngineImage()) << "engine exceptions come from the first assembly";

    // The assembly argument does not narrow the search: a name that matches no assembly still
    // leads to Game.Player.
    EXPECT_EQ(ScriptingClassFromName(game, "Game", "Player"), manager->FindClass("whatever.dll", "Game", "Player"));
    EXPECT_EQ(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Object"), manager->FindClass("", "System", "Object"));
    EXPECT_EQ(manager->FindClass("", "Game", "Player"), FindScriptingClass("Game.dll", "Game", "Player"))
        << "lookups by name go through the manager";

    // A manager without the engine assembly finds no engine class; an unknown assembly
    // is not reported.
    MonoManager* bare = Make<MonoManager>();
    // LoadAssemblies alone opens the images, without the rest of the awakening, which is enough
    // for FindClass.
    bare->SetAssemblyNames({"Game.dll", "Missing.dll"});
    bare->LoadAssemblies();
    EXPECT_EQ(nullptr, bare->GetAssemblyImage(1));
    // Naming an assembly in the call does not open it. TalvoEngine.dll is not on this manager's
    // list, so its classes stay unknown to it.
    EXPECT_EQ(nullptr, bare->FindClass("TalvoEngine.dll", "TalvoEngine", "Object"));
    EXPECT_NE(nullptr, bare->FindClass("", "Game", "Boot"));
}

// Follows the bridge between native and managed code over a manager's life: stack traces and the
// exception catcher are connected by the awakening, the common classes are filled, and the
// destructor disconnects the traces again.
TEST_F(ScriptingManagerTest, AwakeningCompletesTheBridge)
{
    // The mode is global state that outlives the fixture, so it is kept here and put back at the
    // end.
    const int mode = GetStackTraceMode();
    SetStackTraceMode(kStackTraceScriptOnly);
    // Logs while no manager exists. The capture is cleared before the first check, so this line
    // shows just that logging works at that point.
    LogString("before the manager", 0, "Test.cpp", 1, kLogFlagsLog, 0);
    MonoManager* manager = AwakeManager({"TalvoEngine.dll", "Game.dll"});
    // The awakening itself logs the engine entries it cannot find. Dropping them leaves exactly
    // one message for the check below.
    log.Clear();
    LogString("after the manager", 0, "Test.cpp", 2, kLogFlagsLog, 0);
    ASSERT_EQ(1u, log.messages.size());
    // The expected text joins two sources: the managed extraction method's trace comes first, then
    // the file and line given to LogString.
    EXPECT_EQ("post:TalvoEngine.StackTraceUtility:ExtractStackTrace ()\n\n[Test.cpp line 2]", log.messages[0].stackTrace)
        << "managed stack traces join the log after the awakening";
    EXPECT_EQ(1, TalvoEngine::UnhandledExceptionHandler::s_Calls);

    const CommonScriptingClasses& common = manager->GetCommonClasses();
    const ScriptingImageRef corlib = ScriptingGetCorlib();
    EXPECT_EQ(ScriptingOpenAssembly("TalvoEngine.dll"), common.engineImage);
    EXPECT_EQ(ScriptingClassFromName(corlib, "System", "String"), common.systemString);
    EXPECT_EQ(ScriptingClassFromName(corlib, "System.Collections", "Hashtable"), common.systemHashtable);
    // The array class is compared with one derived from systemSingle with rank 1, so the two
    // fields must agree with each other.
    EXPECT_EQ(ScriptingArrayClassOf(common.systemSingle, 1), common.floatArray);
    EXPECT_NE(nullptr, common.iEnumeratorMoveNext);
    EXPECT_NE(nullptr, common.iDisposableDispose);
    EXPECT_EQ(ScriptingClassFromName(corlib, "System", "Enum"), common.systemEnum);

    // The manager is the only object made in this test, so emptying the whole list is enough to
    // keep TearDown from destroying it again.
    DestroyObject(manager);
    m_Made.clear();
    log.Clear();
    LogString("manager gone", 0, "Test.cpp", 3, kLogFlagsLog, 0);
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ("", log.messages[0].stackTrace) << "the destructor took the pre-processor away";
    SetStackTraceMode(mode);
}

// Pins down the exact set and order of the complaints from one build of the engine record. The
// test assembly lacks these entries, so adding one of the managed classes or methods changes this
// list and the count of 54 in the next test.
TEST_F(ScriptingManagerTest, MissingEngineEntriesAreLoggedInTableOrderOptionalOnesNot)
{
    AwakeManager({"TalvoEngine.dll", "Game.dll"});
    // A missing type gets a line of its own and one more for each required method: ADBannerView
    // gives four lines, its type and three methods. Camera gives method lines alone, since its
    // type is not reported.
    const std::vector<std::string> expected = {
        "Unable to find method CallLogCallback in [TalvoEngine.dll]TalvoEngine.Application",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.AssemblyIsEditorAssembly",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.AssetBundleCreateRequest",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.AssetBundleRequest",
        "Unable to find method InvokeOnAudioConfigurationChanged in [TalvoEngine.dll]TalvoEngine.AudioSettings",
        "Unable to find method FireOnPostRender in [TalvoEngine.dll]TalvoEngine.Camera",
        "Unable to find method FireOnPreCull in [TalvoEngine.dll]TalvoEngine.Camera",
        "Unable to find method FireOnPreRender in [TalvoEngine.dll]TalvoEngine.Camera",
        "Unable to find method SendEvents in [TalvoEngine.dll]TalvoEngine.CullingGroup",
        "Unable to find method FireDisplaysUpdated in [TalvoEngine.dll]TalvoEngine.Display",
        "Unable to find method RecreateDisplayList in [TalvoEngine.dll]TalvoEngine.Display",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.Experimental.Director.Playable",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.HostData",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.iOS.ADBannerView",
        "Unable to find method FireBannerFailedToLoad in [TalvoEngine.dll]TalvoEngine.iOS.ADBannerView",
        "Unable to find method FireBannerWasClicked in [TalvoEngine.dll]TalvoEngine.iOS.ADBannerView",
        "Unable to find method FireBannerWasLoaded in [TalvoEngine.dll]TalvoEngine.iOS.ADBannerView",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.iOS.ADInterstitialAd",
        "Unable to find method FireInterstitialWasLoaded in [TalvoEngine.dll]TalvoEngine.iOS.ADInterstitialAd",
        "Unable to find method FireInterstitialWasViewed in [TalvoEngine.dll]TalvoEngine.iOS.ADInterstitialAd",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.iOS.LocalNotification",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.iOS.RemoteNotification",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.Keyframe",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.NetworkViewID",
        "Unable to find method SendReapplyDrivenProperties in [TalvoEngine.dll]TalvoEngine.RectTransform",
        "Unable to find method DoSendMouseEvents in [TalvoEngine.dll]TalvoEngine.SendMouseEvents",
        "Unable to find method SetMouseMoved in [TalvoEngine.dll]TalvoEngine.SendMouseEvents",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.Serialization.FormerlySerializedAsAttribute",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method AchievementCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method AuthenticateCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ClearAchievementDescriptions in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ClearFriends in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ClearUsers in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method LeaderboardCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method PopulateLocalUser in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ProgressCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SafeSetUserImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ScoreCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method ScoreLoaderCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetAchievementDescription in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetAchievementDescriptionImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetFriendImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetFriends in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetUser in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method SetUserImage in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method TriggerAchievementDescriptionCallback in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method TriggerFriendsCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method TriggerResetAchievementCallback in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find method TriggerUsersCallbackWrapper in [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcAchievementData",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcScoreData",
        "Unable to find type [TalvoEngine.dll]TalvoEngine.SocialPlatforms.GameCenter.GcUserProfileData",
    };
    // Comparing whole vectors also catches a message that appears twice or in a different place.
    EXPECT_EQ(expected, EngineAssemblyMessages());
    // Runs over the unfiltered log, so the core library's complaints must be errors as well.
    for (const HandledMessage& message : log.messages)
        EXPECT_EQ(kLogTypeError, message.type) << message.message;

    // An optional entry changes the reporting, not the lookup. An absent one stays null and has no
    // line in the list above, while a present one is filled in like the others.
    const EngineScriptingClasses& classes = GetEngineScriptingClasses();
    EXPECT_EQ(nullptr, classes.www) << "optional and absent";
    EXPECT_EQ(Managed("TalvoEngine", "Vector3"), classes.vector3) << "optional and present";
    EXPECT_EQ(Managed("TalvoEngine", "MonoBehaviour"), classes.monoBehaviour);
    EXPECT_NE(nullptr, classes.extractStringFromExceptionInternal);
    EXPECT_NE(nullptr, classes.registerUECatcher);
}

// Awakens the same manager three times. Each run must rebuild the record and the tables once and
// must call the cache callbacks in the order they were registered.
TEST_F(ScriptingManagerTest, EveryAwakeningRebuildsEveryClassCacheInOrder)
{
    // gtest can repeat a test within one process. Without this flag a second pass would register
    // both callbacks again, and the recorded order would become A, B, A, B.
    static bool registered = false;
    if (!registered)
    {
        RegisterScriptingClassCacheCallbacks(&NoteCacheInitA, nullptr);
        RegisterScriptingClassCacheCallbacks(&NoteCacheInitB, nullptr);
        registered = true;
    }
    MonoManager* manager = AwakeManager({"TalvoEngine.dll", "Game.dll"});
    // Find returns the existing record, and null when there is none, so this shows that the
    // awakening had already built it before Get is called.
    const EngineScriptingClasses* first = FindEngineScriptingClasses();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, &GetEngineScriptingClasses()) << "a second request returns the same record";

    // The list is cleared and the flag raised around the second awakening alone, so the record
    // holds one run of the callbacks.
    g_CacheInits.clear();
    g_NoteCacheInits = true;
    manager->AwakeAfterLoad(0);
    g_NoteCacheInits = false;
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), g_CacheInits);
    const EngineScriptingClasses* second = FindEngineScriptingClasses();
    // Only the addresses are compared. The block behind first has been freed by now and must not
    // be read; the fields are checked through second.
    EXPECT_NE(first, second) << "the engine record was rebuilt into a fresh block (and the old one freed)";
    EXPECT_EQ(Managed("TalvoEngine", "Object"), second->object);
    // One registration for each awakening so far; SetUp set the counter to zero.
    EXPECT_EQ(2, TalvoEngine::UnhandledExceptionHandler::s_Calls);
    EXPECT_EQ(100001, manager->ScriptingClassToClassID(manager->GetCommonClasses().systemBoolean));

    // The rebuild is registered once: the init list rebuilds the record exactly once per run.
    log.Clear();
    // This third awakening frees the record behind second too, so that pointer must not be used
    // from here on. A rebuild that was registered twice would give 108 messages instead of 54.
    manager->AwakeAfterLoad(0);
    EXPECT_EQ(54u, EngineAssemblyMessages().size()) << "one build's messages, not two";
}

// Covers both ways the catcher can be unavailable: its class is absent, which is passed over
// silently, or its registration throws, which is logged without stopping the start-up.
TEST_F(ScriptingManagerTest, UnhandledExceptionCatcherIsOptionalAndItsExceptionIsLogged)
{
    MonoManager* manager = Make<MonoManager>();
    manager->SetAssemblyNames({"Game.dll"});
    // LoadAssemblies is called without the awakening, because building the engine record from
    // Game.dll alone would log missing classes and hide whether the absent catcher itself was
    // reported.
    manager->LoadAssemblies();
    EXPECT_TRUE(log.messages.empty()) << "no catcher in the assemblies: nothing said";
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(0, TalvoEngine::UnhandledExceptionHandler::s_Calls);

    // Makes the managed method raise after it has counted the call. The flag stays set until the
    // next test's SetUp clears it.
    TalvoEngine::UnhandledExceptionHandler::s_Throw = 1;
    MonoManager* awake = AwakeManager({"TalvoEngine.dll"});
    ASSERT_EQ(1, TalvoEngine::UnhandledExceptionHandler::s_Calls);
    // Stops the test here if nothing was logged, because the checks below read the first entry.
    ASSERT_FALSE(log.entries.empty());
    // The engine record is built after the assemblies load: the first exception is
    // reported with its own message.
    EXPECT_EQ("no catcher today", log.entries[0].message);
    EXPECT_EQ(kLogFlagsScriptingException, log.entries[0].flags);
    // The class tables have their entry for MonoBehaviour, so the awakening went on to fill them
    // after the exception.
    EXPECT_EQ(114, awake->ScriptingClassToClassID(Managed("TalvoEngine", "MonoBehaviour"))) << "start-up went on";
}

// Follows the reference counts by hand. One count belongs to the cache from its creation, and a
// mapped cache leaves the map as soon as that count is the last one.
TEST_F(ScriptingManagerTest, ScriptCachesShareTheMapAndLeaveItWithTheirLastHolder)
{
    MonoManager* manager = AwakeManager({"TalvoEngine.dll"});
    // Create leaves the count at 1, so the first Retain gives 2 and the next gives 3.
    MonoScriptCache* cache = MonoScriptCache::Create("Game.dll:Game:Seven", nullptr, nullptr);
    cache->Retain();
    EXPECT_EQ(cache, manager->FindMonoScriptCache("Game.dll:Game:Seven"));
    EXPECT_EQ(2, cache->GetRefCount());
    cache->Retain();
    EXPECT_EQ(3, cache->GetRefCount());

    // A second cache with the same key is a separate object with its own count. It does not
    // displace the mapped one, so lookups keep returning the first.
    MonoScriptCache* same = MonoScriptCache::Create("Game.dll:Game:Seven", nullptr, nullptr);
    same->Retain();
    EXPECT_EQ(cache, manager->FindMonoScriptCache("Game.dll:Game:Seven")) << "the first cache of a key stays";

    // From 3 to 2: one count for the map and one for this test, so the entry stays.
    cache->Release();
    EXPECT_EQ(cache, manager->FindMonoScriptCache("Game.dll:Game:Seven")) << "still held outside the map";
    cache->Release(); // only the map holds it now: it goes
    // The entry is gone and the cache with it, so cache must not be used after this point.
    EXPECT_EQ(nullptr, manager->FindMonoScriptCache("Game.dll:Game:Seven"));
    manager->RemoveMonoScriptCache(*same); // not mapped: nothing happens
    EXPECT_EQ(2, same->GetRefCount());

    // This cache never entered the map, so the test gives back both counts: its own Retain and the
    // one from Create.
    same->Release();
    same->Release();
    EXPECT_EQ(nullptr, manager->FindMonoScriptCache("Game.dll:Game:Seven"));
}

// Two threads add and drop entries of one map at the same time, using separate keys. Each must
// find its own cache every time, and the map must be empty at the end.
TEST_F(ScriptingManagerTest, ConcurrencyScriptCacheMapTakesBothThreads)
{
    MonoManager* manager = AwakeManager({"TalvoEngine.dll"});
    // Both threads may add to this counter, so it has to be atomic.
    std::atomic<int> misses{0};
    auto work = [&](int32_t parity)
    {
        for (int32_t i = 0; i < 2000; ++i)
        {
            // Parity keeps the threads' keys apart: 0 gives the even numbers 0 to 30 and 1 gives
            // the odd numbers 1 to 31. With i = 17 and parity 1 the key ends in (17 % 16) * 2 + 1
            // = 3. On a shared key one thread would find the other's cache and count a false miss.
            const std::string key = "Game.dll:Game:Key" + std::to_string((i % 16) * 2 + parity);
            MonoScriptCache* cache = MonoScriptCache::Create(key.c_str(), nullptr, nullptr);
            cache->Retain();
            if (manager->FindMonoScriptCache(key.c_str()) != cache)
                ++misses;
            // Drops the count back to the map's own, which removes the entry. Each key is thus
            // created and removed 125 times per thread (2000 / 16), so the map keeps changing
            // under the other thread.
            cache->Release();
        }
    };
    // The new thread works on the odd keys while this one takes the even ones. Both must be done
    // before the counter and the map are checked.
    std::thread loading(work, 1);
    work(0);
    loading.join();
    EXPECT_EQ(0, misses.load());
    // Covers the keys of both threads, 0 to 31; an entry left behind would mean that a removal was
    // lost.
    for (int32_t key = 0; key < 32; ++key)
        EXPECT_EQ(nullptr, manager->FindMonoScriptCache(("Game.dll:Game:Key" + std::to_string(key)).c_str()));
}

// Stored form ----------------------------------------------------------------------------------

namespace scripting_manager_test
{
// Bytes as a file stores them, in either byte order.
class StoredBytes
{
public:
    explicit StoredBytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    StoredBytes& Int(int32_t value) { return Put(&value, 4); }
    StoredBytes& Long(int64_t value) { return Put(&value, 8); }
    // Leaves the position unaligned. Where the stored form pads after a flag, the caller adds
    // Align() itself.
    StoredBytes& Byte(uint8_t value) { return Put(&value, 1); }
    // Writes the length in the chosen byte order, then the characters without a terminating zero,
    // then padding. "First" takes 4 + 5 + 3 = 12 bytes, "Boot" takes 8, and an empty text is just
    // a zero length of 4 bytes.
    StoredBytes& Text(const char* text)
    {
        Int(static_cast<int32_t>(std::strlen(text)));
        m_Bytes.insert(m_Bytes.end(), text, text + std::strlen(text));
        return Align();
    }
    // Pads with zeros to a multiple of four, counted from the start of the buffer. It adds nothing
    // when the size already fits.
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // Copies the bytes into the array type that ReadFields and the file writer's data come from;
    // Raw() gives the same bytes for comparison.
    dynamic_array<uint8_t> Bytes() const
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.assign(m_Bytes.begin(), m_Bytes.end());
        return out;
    }
    const std::vector<uint8_t>& Raw() const { return m_Bytes; }

private:
    // Takes the value's bytes as they lie in memory, or back to front for big-endian. Int(1)
    // becomes 1, 0, 0, 0 or 0, 0, 0, 1. This relies on the tests running on a little-endian
    // machine.
    StoredBytes& Put(const void* value, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        for (size_t i = 0; i < size; ++i)
            m_Bytes.push_back(m_BigEndian ? bytes[size - 1 - i] : bytes[i]);
        return *this;
    }

    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

// Brings written bytes into the same type as StoredBytes::Raw(), so that EXPECT_EQ can compare the
// two.
std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::string> Names(const MonoManager& manager)
{
    std::vector<std::string> names;
    for (const AlignedString& name : manager.GetAssemblyNames())
        names.push_back(name.text.c_str());
    return names;
}

// Keeps the order in which the set is walked and does not sort, so the comparisons also check that
// the scripts are held in ascending order.
std::vector<int32_t> ScriptIDs(const MonoManager& manager)
{
    std::vector<int32_t> ids;
    for (const PPtr<MonoScript>& script : manager.GetScripts())
        ids.push_back(script.GetInstanceID());
    return ids;
}

// The small table set of the layout tests: two assemblies, a class in a namespace with
// two methods, a class in the global namespace.
void FillLoadTimeTables(RuntimeInitializeOnLoadManager& manager)
{
    auto text = [](const char* value)
    {
        AlignedString entry;
        entry.text = value;
        return entry;
    };
    // The records below refer to these names by position: assembly 1 is "Game.dll", namespace 1 is
    // "Game", and namespace 0 is the global one.
    manager.m_AssemblyNames = {text("TalvoEngine.dll"), text("Game.dll")};
    manager.m_NamespaceNames = {text(""), text("Game")};
    RuntimeInitializeOnLoadManager::ClassInfo boot;
    boot.m_AssemblyNameIndex = 1;
    boot.m_NamespaceIndex = 1;
    boot.m_ClassName = "Boot";
    // A class's methods form a run in m_ClassMethodInfos. Boot has two starting at 0, so Startup's
    // single method starts at 2.
    boot.m_NumOfMethods = 2;
    boot.m_MethodIndex = 0;
    // Set for Boot and left at its default for Startup, so the stored form shows the flag byte
    // both as 1 and as 0.
    boot.m_IsTalvoClass = true;
    RuntimeInitializeOnLoadManager::ClassInfo startup;
    startup.m_AssemblyNameIndex = 1;
    startup.m_NamespaceIndex = 0;
    startup.m_ClassName = "Startup";
    startup.m_NumOfMethods = 1;
    startup.m_MethodIndex = 2;
    manager.m_ClassInfos = {boot, startup};
    RuntimeInitializeOnLoadManager::ClassMethodInfo first;
    first.m_ClassIndex = 0;
    first.m_MethodName = "First";
    first.m_OrderNumber = -5;
    // Copying first carries over class index 0, so Second belongs to Boot as well.
    RuntimeInitializeOnLoadManager::ClassMethodInfo second = first;
    second.m_MethodName = "Second";
    second.m_OrderNumber = 3;
    RuntimeInitializeOnLoadManager::ClassMethodInfo early;
    early.m_ClassIndex = 1;
    early.m_MethodName = "Early";
    manager.m_ClassMethodInfos = {first, second, early};
    // These lists hold positions in m_ClassMethodInfos, and methods run in list order, not by
    // m_OrderNumber. {1, 0} runs Second (order 3) before First (order -5). Around a scene this
    // gives Early, Second, First, then the awakening, then First again.
    manager.m_BeforeTalvoMethodExecutionOrders = {2};
    // Left empty on purpose of the layout checks: an empty list must still be stored as a zero
    // count.
    manager.m_AfterTalvoMethodExecutionOrders = {};
    manager.m_BeforeMethodExecutionOrders = {1, 0};
    manager.m_AfterMethodExecutionOrders = {0};
}

// The bytes that the tables from FillLoadTimeTables must produce, written out by hand. The two
// functions have to be changed together, since the layout test compares them byte for byte.
StoredBytes LoadTimeTablesBytes(bool bigEndian)
{
    StoredBytes b(bigEndian);
    b.Int(2).Text("TalvoEngine.dll").Text("Game.dll");
    b.Int(2).Text("").Text("Game");
    b.Int(2);
    // A class record holds the assembly index, namespace index, name, number of methods, first
    // method and flag. The flag is one byte, and three bytes of padding bring the next record back
    // to a multiple of four.
    b.Int(1).Int(1).Text("Boot").Int(2).Int(0).Byte(1).Align();
    b.Int(1).Int(0).Text("Startup").Int(1).Int(2).Byte(0).Align();
    b.Int(3);
    // A method record holds the class index, the name and the order number. The padding after the
    // name keeps the order number aligned.
    b.Int(0).Text("First").Int(-5);
    b.Int(0).Text("Second").Int(3);
    b.Int(1).Text("Early").Int(0);
    // The four order lists follow, each as a count and its values: {2}, the empty list, {1, 0} and
    // {0}.
    b.Int(1).Int(2);
    b.Int(0);
    b.Int(2).Int(1).Int(0);
    b.Int(1).Int(0);
    return b;
}

// Compares field by field, so that a failure names the field that differs. The element types are
// compared through their members rather than as whole records.
void ExpectSameTables(const RuntimeInitializeOnLoadManager& a, const RuntimeInitializeOnLoadManager& b)
{
    auto texts = [](const RuntimeInitializeOnLoadManager::Vector<AlignedString>& v)
    {
        std::vector<std::string> out;
        for (const AlignedString& s : v)
            out.push_back(s.text.c_str());
        return out;
    };
    EXPECT_EQ(texts(a.m_AssemblyNames), texts(b.m_AssemblyNames));
    EXPECT_EQ(texts(a.m_NamespaceNames), texts(b.m_NamespaceNames));
    // The sizes are asserted because the loop indexes b by a's size. A failed ASSERT leaves this
    // helper only; the calling test goes on.
    ASSERT_EQ(a.m_ClassInfos.size(), b.m_ClassInfos.size());
    for (size_t i = 0; i < a.m_ClassInfos.size(); ++i)
    {
        EXPECT_EQ(a.m_ClassInfos[i].m_AssemblyNameIndex, b.m_ClassInfos[i].m_AssemblyNameIndex);
        EXPECT_EQ(a.m_ClassInfos[i].m_NamespaceIndex, b.m_ClassInfos[i].m_NamespaceIndex);
        EXPECT_STREQ(a.m_ClassInfos[i].m_ClassName.c_str(), b.m_ClassInfos[i].m_ClassName.c_str());
        EXPECT_EQ(a.m_ClassInfos[i].m_NumOfMethods, b.m_ClassInfos[i].m_NumOfMethods);
        EXPECT_EQ(a.m_ClassInfos[i].m_MethodIndex, b.m_ClassInfos[i].m_MethodIndex);
        EXPECT_EQ(a.m_ClassInfos[i].m_IsTalvoClass, b.m_ClassInfos[i].m_IsTalvoClass);
    }
    ASSERT_EQ(a.m_ClassMethodInfos.size(), b.m_ClassMethodInfos.size());
    for (size_t i = 0; i < a.m_ClassMethodInfos.size(); ++i)
    {
        EXPECT_EQ(a.m_ClassMethodInfos[i].m_ClassIndex, b.m_ClassMethodInfos[i].m_ClassIndex);
        EXPECT_STREQ(a.m_ClassMethodInfos[i].m_MethodName.c_str(), b.m_ClassMethodInfos[i].m_MethodName.c_str());
        EXPECT_EQ(a.m_ClassMethodInfos[i].m_OrderNumber, b.m_ClassMethodInfos[i].m_OrderNumber);
    }
    EXPECT_EQ(a.m_BeforeTalvoMethodExecutionOrders, b.m_BeforeTalvoMethodExecutionOrders);
    EXPECT_EQ(a.m_AfterTalvoMethodExecutionOrders, b.m_AfterTalvoMethodExecutionOrders);
    EXPECT_EQ(a.m_BeforeMethodExecutionOrders, b.m_BeforeMethodExecutionOrders);
    EXPECT_EQ(a.m_AfterMethodExecutionOrders, b.m_AfterMethodExecutionOrders);
}

// Serialized files on disk, read by the persistent manager.
class ScriptingManagerFileTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        // The file services are created before the base set-up and the persistent manager, and
        // TearDown removes them in the opposite order.
        CreateFileSystem();
        CreateAsyncReadManager();
        ScriptingManagerTest::SetUp();
        m_Persistent = CreatePathNamePersistentManager();
        // The process ID in the folder name keeps test programs that run at the same time out of
        // each other's files.
        m_Folder = std::filesystem::temp_directory_path() / ("talvo-scripting-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override
    {
        // Objects read from a file never passed through Make(), so the base TearDown does not know
        // them. They are collected here through the root class and destroyed while the persistent
        // manager still exists.
        dynamic_array<Object*> loaded(kMemTempAlloc);
        FindLoadedObjectsOfClass(Object::kClassID, loaded, false);
        for (Object* object : loaded)
        {
            // Objects in m_Made are left for the base TearDown, which would otherwise destroy them
            // a second time.
            if (std::find(m_Made.begin(), m_Made.end(), object) == m_Made.end())
                DestroyObjectLocked(object);
        }
        DestroyPersistentManager();
        ScriptingManagerTest::TearDown();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        // With an error code, remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Turns the path and the object's ID within that file into an instance ID, then loads the
    // object if needed. Loading also awakens it, so a loaded MonoManager is ready for lookups when
    // this returns.
    template <class T>
    T* Load(const std::string& path, int64_t localID)
    {
        return ObjectCast<T>(m_Persistent->LoadObjectOnDemand(m_Persistent->SerializedObjectIdentifierToInstanceID(path, localID)));
    }

    // Created in SetUp and destroyed through DestroyPersistentManager, not through this pointer.
    PersistentManager* m_Persistent = nullptr;
    std::filesystem::path m_Folder;
};
} // namespace scripting_manager_test

TEST_F(ScriptingManagerTest, MonoManagerStoresScriptsInAscendingOrderAndItsAssemblyNames)
{
    MonoManager* manager = Make<MonoManager>();
    manager->SetAssemblyNames({"TalvoEngine.dll", "", "Game.dll"});
    // Inserted out of order, so the ascending order in the stored bytes must come from the set
    // itself.
    for (int32_t id : {10, -4, 7})
        manager->GetScripts().insert(PPtr<MonoScript>(id));

    // Without the file-reference flag an instance ID travels with a zero path ID.
    StoredBytes expected;
    // A count of 3, then a 4-byte ID and an 8-byte path ID for each script with no padding between
    // them, which makes 4 + 3 * 12 = 40 bytes before the names.
    expected.Int(3).Int(-4).Long(0).Int(7).Long(0).Int(10).Long(0);
    expected.Int(3).Text("TalvoEngine.dll").Text("").Text("Game.dll");
    const dynamic_array<uint8_t> written = WriteFields(*manager);
    EXPECT_EQ(expected.Raw(), AsVector(written));

    MonoManager* copy = Make<MonoManager>();
    copy->GetScripts().insert(PPtr<MonoScript>(99)); // reading empties the set first
    ASSERT_TRUE(ReadFields(*copy, written));
    EXPECT_EQ((std::vector<int32_t>{-4, 7, 10}), ScriptIDs(*copy));
    EXPECT_EQ((std::vector<std::string>{"TalvoEngine.dll", "", "Game.dll"}), Names(*copy));

    StoredBytes swapped(true);
    // 12 is stored before -2, so the expected {-2, 12} shows that reading sorts again and does not
    // trust the stored order.
    swapped.Int(2).Int(12).Long(0).Int(-2).Long(0).Int(1).Text("Game.dll");
    MonoManager* other = Make<MonoManager>();
    // This reader reverses the bytes of each number, so it takes the big-endian form; the
    // characters of the names are the same in both.
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*other, swapped.Bytes()));
    EXPECT_EQ((std::vector<int32_t>{-2, 12}), ScriptIDs(*other));
    EXPECT_EQ((std::vector<std::string>{"Game.dll"}), Names(*other));

    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*manager, tree, 0);
    EXPECT_STREQ("MonoManager", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    TypeTreeIterator scripts = tree.Root().Children();
    EXPECT_STREQ("m_Scripts", scripts.Name());
    EXPECT_STREQ("set", scripts.Type());
    // The steps lead from the set to its array node, then to the element count, then to its
    // neighbour, which describes one element.
    EXPECT_STREQ("PPtr<MonoScript>", scripts.Children().Children().Next().Type());
    EXPECT_STREQ("m_AssemblyNames", scripts.Next().Name());
    EXPECT_STREQ("vector", scripts.Next().Type());
}

TEST_F(ScriptingManagerFileTest, ManagersWrittenToAFileReadBackThroughTheirFile)
{
    // The scripts as the file refers to them: (file 0, path ID) pairs of this file.
    MonoManager* source = Make<MonoManager>();
    // The stored bytes below are written by hand. This manager supplies the type tree that
    // describes them and is not serialized itself.
    source->SetAssemblyNames({"TalvoEngine.dll", "", "Game.dll"});
    StoredBytes stored;
    // Each pair is a file index and a path ID, with 9 before 4. File 0 means the file that holds
    // the manager. No objects 9 and 4 are written, so these references only have to be translated,
    // not loaded.
    stored.Int(2).Int(0).Long(9).Int(0).Long(4);
    stored.Int(3).Text("TalvoEngine.dll").Text("").Text("Game.dll");
    const dynamic_array<uint8_t> bytes = stored.Bytes();

    RuntimeInitializeOnLoadManager* tables = Make<RuntimeInitializeOnLoadManager>();
    FillLoadTimeTables(*tables);

    SerializedFileWriter writer;
    TypeTree tree(kMemTypeTree);
    // Built with the file-reference flag, so the tree matches data that holds file and path IDs
    // instead of plain instance IDs.
    BuildObjectTypeTree(*source, tree, kTransferFileReferences);
    writer.AddType(MonoManager::kClassID, &tree);
    // Object 6 goes in as ready-made bytes, while object 20 below is serialized by the writer from
    // the live tables.
    writer.AddObjectData(6, MonoManager::kClassID, MonoManager::kClassID, -1, bytes.data(), bytes.size());
    ASSERT_TRUE(writer.AddObject(20, *tables));
    const std::string path = (m_Folder / "globalgamemanagers").string();
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    MonoManager* loaded = Load<MonoManager>(path, 6);
    ASSERT_NE(nullptr, loaded);
    // It woke while being read, before anyone put it in a slot: its lookups went through it.
    EXPECT_EQ(loaded, FindMonoManager());
    EXPECT_EQ(MonoBehaviour::kClassID, loaded->ScriptingClassToClassID(Managed("TalvoEngine", "MonoBehaviour")));
    ASSERT_NE(nullptr, FindEngineScriptingClasses());
    EXPECT_NE(nullptr, FindEngineScriptingClasses()->monoBehaviour);
    const int32_t nine = m_Persistent->SerializedObjectIdentifierToInstanceID(path, 9);
    const int32_t four = m_Persistent->SerializedObjectIdentifierToInstanceID(path, 4);
    std::vector<int32_t> expected = {nine, four};
    // Which instance ID each path ID receives is up to the persistent manager, so the expected
    // order can be found only by sorting.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ScriptIDs(*loaded)) << "file identifiers became instance IDs, in ascending order";
    EXPECT_EQ((std::vector<std::string>{"TalvoEngine.dll", "", "Game.dll"}), Names(*loaded));

    RuntimeInitializeOnLoadManager* loadedTables = Load<RuntimeInitializeOnLoadManager>(path, 20);
    ASSERT_NE(nullptr, loadedTables);
    ExpectSameTables(*tables, *loadedTables);
    // The loaded manager woke against the test assemblies, which lack most engine
    // classes; nothing else may have been said (no layout or file complaint).
    for (const HandledMessage& message : log.messages)
        EXPECT_EQ(0u, message.message.rfind("Unable to find ", 0)) << message.message;
}

TEST_F(ScriptingManagerTest, LoadTimeTablesKeepTheirStoredAlignments)
{
    RuntimeInitializeOnLoadManager* tables = Make<RuntimeInitializeOnLoadManager>();
    FillLoadTimeTables(*tables);
    const dynamic_array<uint8_t> written = WriteFields(*tables);
    // Compares the complete byte image, so a missing or misplaced pad after a name or a flag shows
    // up here even if reading would accept it.
    EXPECT_EQ(LoadTimeTablesBytes(false).Raw(), AsVector(written));

    RuntimeInitializeOnLoadManager* copy = Make<RuntimeInitializeOnLoadManager>();
    ASSERT_TRUE(ReadFields(*copy, written));
    ExpectSameTables(*tables, *copy);

    RuntimeInitializeOnLoadManager* swapped = Make<RuntimeInitializeOnLoadManager>();
    // The big-endian image is built by hand rather than by the writer, so this checks the reader
    // on its own.
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swapped, LoadTimeTablesBytes(true).Bytes()));
    ExpectSameTables(*tables, *swapped);

    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*tables, tree, 0);
    EXPECT_STREQ("RuntimeInitializeOnLoadManager", tree.Root().Type());
    EXPECT_EQ(1, tree.Root().GetNode().m_Version);
    std::vector<std::string> fields;
    // Siblings are walked until the iterator is null, so an additional, missing or reordered field
    // changes the collected list.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ((std::vector<std::string>{"m_AssemblyNames:vector", "m_NamespaceNames:vector", "m_ClassInfos:vector",
                                        "m_ClassMethodInfos:vector", "m_BeforeTalvoMethodExecutionOrders:vector",
                                        "m_AfterTalvoMethodExecutionOrders:vector", "m_BeforeMethodExecutionOrders:vector",
                                        "m_AfterMethodExecutionOrders:vector"}),
              fields);
    // The third field is m_ClassInfos. Its array node holds the count and then the element, whose
    // type must be the record's own name.
    EXPECT_STREQ("ClassInfo", tree.Root().Children().Next().Next().Children().Children().Next().Type());
}

// Load-time methods ------------------------------------------------------------------------------

namespace scripting_manager_test
{
class LoadTimeMethodTest : public ScriptingManagerTest
{
protected:
    void SetUp() override
    {
        ScriptingManagerTest::SetUp();
        // The manager is awakened first because the load-time methods are looked up in the
        // assemblies it opened.
        AwakeManager({"TalvoEngine.dll", "Game.dll"});
        m_Tables = Make<RuntimeInitializeOnLoadManager>();
        FillLoadTimeTables(*m_Tables);
        // Unlike the scripting manager, the tables are put in their slot by hand here. The scene
        // handlers take them from that slot when an event arrives, so a test can exchange or
        // remove them at will.
        SetGameManager(kRuntimeInitializeOnLoadManagerSlot, m_Tables);
        // Drops the complaints of the awakening, so the tests can demand an empty log or an exact
        // list of messages.
        log.Clear();
    }

    // The scene loader's two events around the awakening of a scene's objects.
    void LoadScene(int32_t mode)
    {
        // The queue stays empty: no scene objects are needed, as the tests look at the two events
        // alone.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        GetEngineEventCallbacks().beforeSceneAwake.Invoke(1, queue, mode);
        // Marks where the objects would awaken, so the journal shows which methods ran before that
        // point and which after it.
        LoadTimeJournal().push_back("awake");
        GetEngineEventCallbacks().afterSceneAwake.Invoke(1, queue, mode);
    }

    // Destroyed by the fixture through m_Made. Tests may change the tables until the moment they
    // run them.
    RuntimeInitializeOnLoadManager* m_Tables = nullptr;
};
} // namespace scripting_manager_test

TEST_F(LoadTimeMethodTest, MethodsRunAroundTheFirstScenesAwakeningOnly)
{
    // Modes 2 and 4 run the methods, 0 and 1 do not. The expected journal follows the lists in
    // turn: Early from {2}, Second and First from {1, 0}, the mark, nothing from the empty list,
    // and First from {0}.
    const struct
    {
        int32_t mode;
        std::vector<std::string> journal;
    } cases[] = {
        {0, {"awake"}},
        {1, {"awake"}},
        {2, {"Early", "Second", "First", "awake", "First"}},
        {4, {"Early", "Second", "First", "awake", "First"}},
    };
    for (const auto& c : cases)
    {
        // The journal is emptied for each case. The methods run for mode 4 although they already
        // ran for mode 2, so an earlier run does not block a later one.
        LoadTimeJournal().clear();
        LoadScene(c.mode);
        EXPECT_EQ(c.journal, LoadTimeJournal()) << "mode " << c.mode;
    }
    EXPECT_TRUE(log.messages.empty());

    // Without the manager in its slot nothing runs.
    SetGameManager(kRuntimeInitializeOnLoadManagerSlot, nullptr);
    LoadTimeJournal().clear();
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"awake"}), LoadTimeJournal());

    // The class clean-up takes the handlers away.
    SetGameManager(kRuntimeInitializeOnLoadManagerSlot, m_Tables);
    RuntimeInitializeOnLoadManager::CleanupClass();
    LoadTimeJournal().clear();
    LoadScene(2);
    EXPECT_EQ((std::vector<std::string>{"awake"}), LoadTimeJournal());
    // Attaches the handlers again, so the clean-up callbacks in TearDown meet the state that SetUp
    // created.
    RuntimeInitializeOnLoadManager::InitializeClass();
}

TEST_F(LoadTimeMethodTest, FailuresAndMissingNamesDoNotStopTheMethodsAfterThem)
{
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    // Both new methods belong to class 0, Boot. Its m_NumOfMethods still says 2, which does not
    // keep entry 3 from running.
    method.m_ClassIndex = 0;
    const char* const names[] = {"Fails", "NoSuchMethod"};
    for (const char* name : names)
    {
        method.m_MethodName = name;
        m_Tables->m_ClassMethodInfos.push_back(method); // indices 3 and 4
    }
    RuntimeInitializeOnLoadManager::ClassInfo missing;
    // Both indices are valid, but there is no class of this name. That makes it a failed lookup,
    // which is silent, and not a damaged table entry, which the next test expects to be reported.
    missing.m_AssemblyNameIndex = 0;
    missing.m_NamespaceIndex = 1;
    missing.m_ClassName = "Nowhere";
    m_Tables->m_ClassInfos.push_back(missing); // index 2
    method.m_ClassIndex = 2;
    // Uses the name of a real method. If the missing class were mistaken for Boot, "First" would
    // appear twice in the journal.
    method.m_MethodName = "First";
    m_Tables->m_ClassMethodInfos.push_back(method); // index 5
    // In turn: a method that raises, a method that does not exist, a method of a class that does
    // not exist, and First. The last one shows that none of the three stopped the run.
    m_Tables->m_BeforeTalvoMethodExecutionOrders = {3, 4, 5, 0};
    m_Tables->m_BeforeMethodExecutionOrders = {};

    // True runs the two lists for before the awakening. Called directly, it involves no scene
    // event, so the journal has no "awake" mark.
    m_Tables->ExecuteInitializeOnLoad(true);
    EXPECT_EQ((std::vector<std::string>{"Fails", "First"}), LoadTimeJournal());
    ASSERT_EQ(1u, log.entries.size()) << "only the exception is reported";
    EXPECT_EQ("InvalidOperationException: boot failed", log.entries[0].message);
    EXPECT_TRUE(log.messages.empty()) << "a class or method that is not found is skipped silently";
}

TEST_F(LoadTimeMethodTest, EntriesReferringOutsideTheTablesAreSkippedWithAnError)
{
    RuntimeInitializeOnLoadManager::ClassMethodInfo badClass;
    // Class 7 lies beyond the table even after the two classes added below, which bring it to
    // four.
    badClass.m_ClassIndex = 7;
    badClass.m_MethodName = "First";
    m_Tables->m_ClassMethodInfos.push_back(badClass); // 3
    // Copies of Boot with a single index spoiled, so each entry has exactly one reason to be
    // refused: assembly 2 where there are just 0 and 1, and a negative namespace.
    RuntimeInitializeOnLoadManager::ClassInfo badAssembly = m_Tables->m_ClassInfos[0];
    badAssembly.m_AssemblyNameIndex = 2;
    RuntimeInitializeOnLoadManager::ClassInfo badNamespace = m_Tables->m_ClassInfos[0];
    badNamespace.m_NamespaceIndex = -1;
    m_Tables->m_ClassInfos.push_back(badAssembly);  // 2
    m_Tables->m_ClassInfos.push_back(badNamespace); // 3
    RuntimeInitializeOnLoadManager::ClassMethodInfo viaAssembly = badClass;
    viaAssembly.m_ClassIndex = 2;
    RuntimeInitializeOnLoadManager::ClassMethodInfo viaNamespace = badClass;
    viaNamespace.m_ClassIndex = 3;
    m_Tables->m_ClassMethodInfos.push_back(viaAssembly);  // 4
    m_Tables->m_ClassMethodInfos.push_back(viaNamespace); // 5
    // By position: -1 is no method, 3 has class 7, 9 is past the six methods, 4 leads to the bad
    // assembly, 5 to the bad namespace, and 1 is Second, which runs.
    m_Tables->m_AfterTalvoMethodExecutionOrders = {-1, 3, 9, 4, 5, 1};
    m_Tables->m_AfterMethodExecutionOrders = {100};

    // False runs the two lists for after the awakening. The messages must come from the
    // m_AfterTalvoMethodExecutionOrders list first and then from the other.
    m_Tables->ExecuteInitializeOnLoad(false);
    EXPECT_EQ((std::vector<std::string>{"Second"}), LoadTimeJournal()) << "the good entry after the bad ones ran";
    std::vector<std::string> messages;
    for (const HandledMessage& message : log.messages)
        messages.push_back(message.message);
    const char* const kList = "m_AfterTalvoMethodExecutionOrders";
    std::vector<std::string> expected;
    // The number in a message is the position in the order list, not the value stored there:
    // position 2 holds the value 9 but is reported as entry 2.
    for (int entry : {0, 1, 2, 3, 4})
        expected.push_back("Load-time method entry " + std::to_string(entry) + " of " + kList +
                           " refers outside the stored tables; it is skipped.");
    expected.push_back("Load-time method entry 0 of m_AfterMethodExecutionOrders refers outside the stored tables; it is skipped.");
    EXPECT_EQ(expected, messages);
}

// Damages valid stored data in a repeatable way, then reads and uses the result. The checks are
// that the program survives; what a damaged manager contains or runs is left open.
TEST_F(LoadTimeMethodTest, DamagedStoredManagersNeverCrashTheReadOrTheRun)
{
    StoredBytes scripts;
    scripts.Int(2).Int(-4).Long(0).Int(12).Long(0).Int(2).Text("TalvoEngine.dll").Text("Game.dll");
    // Even rounds take the tables at index 0, odd rounds the scripting manager's data at index 1.
    const std::vector<uint8_t> originals[] = {LoadTimeTablesBytes(false).Raw(), scripts.Raw()};
    // The fixed seed makes every run damage the same bytes, so a crash in some round can be
    // repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 600; ++round)
    {
        const bool tablesRound = round % 2 == 0;
        std::vector<uint8_t> damaged = originals[tablesRound ? 0 : 1];
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
        {
            const size_t at = random() % damaged.size();
            // Every third round replaces whole bytes, which can produce very large or negative
            // counts and indices. The others flip one bit at a time, which leaves values close to
            // valid ones.
            damaged[at] = (round % 3 == 0) ? static_cast<uint8_t>(random())
                                           : static_cast<uint8_t>(damaged[at] ^ (1u << (random() % 8)));
        }
        // Every seventh round also cuts the data short, to between 0 and size - 1 bytes, so the
        // end may fall inside a number or a name, or nothing may be left at all.
        if (round % 7 == 0)
            damaged.resize(random() % damaged.size());
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(damaged.begin(), damaged.end());
        if (tablesRound)
        {
            RuntimeInitializeOnLoadManager* tables = Make<RuntimeInitializeOnLoadManager>();
            // The result is not checked, since a read may fail here. The tables are run in
            // whatever state the read left them.
            ReadFields(*tables, bytes);
            SetGameManager(kRuntimeInitializeOnLoadManagerSlot, tables);
            // Mode 2 is one of the modes that run the methods, so the damaged indices are actually
            // followed.
            LoadScene(2);
        }
        else
        {
            MonoManager* manager = Make<MonoManager>();
            ReadFields(*manager, bytes);
            // Opens whatever assembly names the damaged data produced. The full awakening is not
            // needed for that.
            manager->LoadAssemblies();
        }
    }
    SUCCEED() << "every damaged manager was read and run without a crash";
}
