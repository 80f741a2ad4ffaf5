// Managed wrappers of engine objects and what scripts build on them: objects of a
// managed type, ScriptableObject creation, destruction from scripts and the threads
// attached to the runtime.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

using namespace script_component_test;

namespace
{
// Adds one helper to the shared script component fixture. The tests in this group compare instance
// IDs rather than wrapper references, so expected lists can be built from native objects.
class WrapperTest : public ScriptComponentTest
{
protected:
    // The instance IDs of a managed array of wrappers, in order.
    static std::vector<int32_t> IdsOf(ScriptingArrayRef array)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < ScriptingArrayLength(array); ++i)
            ids.push_back(ScriptingObjectGetInstanceID(ScriptingArrayGetElement(array, i)));
        return ids;
    }
};
} // namespace

TEST_F(WrapperTest, OneWrapperPerObjectOfTheNearestManagedClassZeroedAfterDestruction)
{
    GameObject* go = MakeObject("Crate");
    Transform* transform = TransformOf(go);
    // The first request makes the wrapper. The checks below hold on to this reference, so they
    // would notice a second wrapper being made for the same transform.
    ScriptingObjectRef wrapper = GetOrCreateScriptingObject(transform);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, GetOrCreateScriptingObject(transform)) << "one wrapper per object";
    EXPECT_EQ(wrapper, InstanceIDToScriptingObject(transform->GetInstanceID()));
    EXPECT_EQ(EngineClass("Transform"), ScriptingObjectGetClass(wrapper));
    EXPECT_EQ(transform, ScriptingObjectGetCachedPtr(wrapper));
    EXPECT_EQ(transform->GetInstanceID(), ScriptingObjectGetInstanceID(wrapper));
    EXPECT_NE(0u, transform->GetScriptingGCHandle()) << "the native object holds its wrapper";

    // Classes without a managed class of their own get their nearest ancestor's.
    EXPECT_EQ(EngineClass("Object"), ScriptingObjectGetClass(GetOrCreateScriptingObject(GetDelayedCallManagerPtr())));
    // This takes a class ID and no object, so the fallback to an ancestor is checked without
    // creating a camera.
    EXPECT_EQ(EngineClass("Component"), ScriptingObjectGetClass(NewScriptingObjectForClassID(Camera::kClassID)));
    // A script component's wrapper is its script instance, never made here.
    MonoBehaviour* bare =
        static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The component was created without a script, so it has no instance to hand out. The answer is
    // null rather than a plain wrapper of the engine class.
    EXPECT_EQ(nullptr, GetOrCreateScriptingObject(bare));
    EXPECT_EQ(nullptr, GetOrCreateScriptingObject(nullptr));
    EXPECT_EQ(nullptr, InstanceIDToScriptingObject(0));

    // A second wrapper offered for a bound object is dropped.
    ScriptingObjectRef other = NewScriptingObjectForClassID(Transform::kClassID);
    // The return value is the wrapper the object really has, so a caller must go on with that one
    // and not with the one it passed in. The rejected wrapper stays unbound, as its null pointer
    // shows.
    EXPECT_EQ(wrapper, BindScriptingWrapper(other, *transform));
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(other));

    // Destroying the game object takes its transform along, so the native pointer must not be used
    // from here on. The managed wrapper outlives it and has to read null instead of a stale
    // address.
    DestroyObjectImmediate(go, false);
    EXPECT_EQ(nullptr, ScriptingObjectGetCachedPtr(wrapper)) << "the wrapper lost its native object";
}

TEST_F(WrapperTest, ManagedClassesMapToTheNativeClassTheyStandFor)
{
    // Script classes and both script base classes share one native class, so the class ID alone
    // cannot tell a ScriptableObject from a MonoBehaviour. -1 is the answer for a class that is no
    // engine object, and for null.
    const struct
    {
        ScriptingClassRef klass;
        int32_t classID;
    } cases[] = {
        {EngineClass("Transform"), Transform::kClassID},
        {EngineClass("GameObject"), kClassIDGameObject},
        {EngineClass("Object"), kClassIDObject},
        {EngineClass("MonoBehaviour"), kClassIDMonoBehaviour},
        {EngineClass("ScriptableObject"), kClassIDMonoBehaviour},
        {GameClass("Recorder"), kClassIDMonoBehaviour},
        {GameClass("Settings"), kClassIDMonoBehaviour},
        {GameClass("Transform"), kClassIDMonoBehaviour}, // a script named like an engine class
        {GameClass("NotAScript"), kClassIDObject},
        {FindScriptingClass("mscorlib.dll", "System", "String"), -1},
        {nullptr, -1},
    };
    // The failure text names the class of the row. The last row has none, hence the null test
    // before asking for its name.
    for (const auto& entry : cases)
        EXPECT_EQ(entry.classID, ScriptingClassToNativeClassID(entry.klass))
            << (entry.klass != nullptr ? ScriptingClassGetName(entry.klass) : "null");
    EXPECT_EQ(nullptr, CastToMonoBehaviour(nullptr));
    // A live object of another native class gives null too, so callers can use the cast as a type
    // test.
    EXPECT_EQ(nullptr, CastToMonoBehaviour(MakeObject("Plain")));
}

TEST_F(WrapperTest, FindAllObjectsOfTypeInBothModes)
{
    GameObject* active = MakeObject("Active");
    GameObject* inactive = MakeObject("Inactive");
    inactive->SetActive(false);
    GameObject* hidden = MakeObject("Hidden");
    // This object is missing from both expected game object lists below: with these flags it is
    // left out even when assets are included.
    hidden->SetHideFlags(4);
    GameObject* asset = MakeObject("Prefab");
    // Marked persistent, the object counts as an asset: it is expected when assets are included
    // and absent from the scene search.
    asset->SetIsPersistent(true);
    asset->RefreshActiveState();
    MonoBehaviour* onInactive = AddScript(inactive, "Recorder");
    MonoBehaviour* onActive = AddScript(active, "Recorder");
    // Both scripts loaded here have no game object. For the Settings instance that is normal,
    // while the Recorder without one must not count as a scene object.
    MonoBehaviour* settings = LoadScript(nullptr, "Settings", true);
    MonoBehaviour* freeScript = LoadScript(nullptr, "Recorder", true);

    // Sorts the expected IDs, while IdsOf keeps the order of the array. Each comparison therefore
    // also demands that the search returns its results by ascending instance ID.
    auto ids = [](std::initializer_list<const Object*> objects)
    {
        std::vector<int32_t> sorted;
        for (const Object* object : objects)
            sorted.push_back(object->GetInstanceID());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };
    const ScriptingObjectRef gameObjectType = TypeOf(EngineClass("GameObject"));
    EXPECT_EQ(ids({active, inactive, asset}), IdsOf(FindAllObjectsOfType(gameObjectType, kFindObjectsIncludingAssets)));
    EXPECT_EQ(ids({active}), IdsOf(FindAllObjectsOfType(gameObjectType, kFindSceneObjectsOnly)));
    EXPECT_EQ(ids({TransformOf(active)}),
              IdsOf(FindAllObjectsOfType(TypeOf(EngineClass("Transform")), kFindSceneObjectsOnly)))
        << "a component of an inactive object is no scene object";
    // Two Recorders drop out here: one sits on an inactive object, the other has no object. The
    // Settings instance is missing as well although its native class is the same, so the managed
    // class must be compared too.
    EXPECT_EQ(ids({onActive}), IdsOf(FindAllObjectsOfType(TypeOf(EngineClass("MonoBehaviour")), kFindSceneObjectsOnly)))
        << "a script component needs an active game object";
    EXPECT_EQ(ids({settings}),
              IdsOf(FindAllObjectsOfType(TypeOf(EngineClass("ScriptableObject")), kFindSceneObjectsOnly)))
        << "a ScriptableObject needs none";
    // Including assets lifts the scene conditions, so all three Recorders come back, whatever
    // their game object or lack of one.
    EXPECT_EQ(ids({onInactive, onActive, freeScript}),
              IdsOf(FindAllObjectsOfType(TypeOf(GameClass("Recorder")), kFindObjectsIncludingAssets)));
    ScriptingArrayRef typed = FindAllObjectsOfType(TypeOf(GameClass("Settings")), kFindSceneObjectsOnly);
    // The array must have the requested class as its element type, not a general Object, so that a
    // script can cast it to an array of that class.
    EXPECT_EQ(ScriptingArrayClassOf(GameClass("Settings"), 1), ScriptingObjectGetClass(typed));

    // More objects than the stack buffer holds.
    for (int i = 0; i < 300; ++i)
        MakeObject("Many");
    // The 300 new objects plus the first active one make 301. The inactive, hidden and persistent
    // ones still stay out.
    EXPECT_EQ(301, ScriptingArrayLength(FindAllObjectsOfType(gameObjectType, kFindSceneObjectsOnly)));

    FlaggedLog().clear();
    EXPECT_EQ(nullptr, FindAllObjectsOfType(TypeOf(FindScriptingClass("mscorlib.dll", "System", "String")), 0));
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, 0));
    // Each refused call returns null and logs one message, listed here in call order: a class
    // outside the engine hierarchy first, then no type at all.
    EXPECT_EQ((std::vector<std::string>{
                  "FindAllObjectsOfType: The type has to be derived from TalvoEngine.Object. Type is String.",
                  "FindAllObjectsOfType: Invalid Type"}),
              FlaggedTexts());
}

TEST_F(WrapperTest, DestroyWithoutDelayDisablesTheObjectsAndItsChildrensBehavioursAtOnce)
{
    GameObject* later = MakeObject("Later");
    AddScript(MakeObject("LaterChild", later), "Recorder");
    // Taking the journal also empties it. This drops the messages caused by adding the script, so
    // the next check sees only what the destroy call sends.
    TakeJournal();
    DestroyObjectFromScripting(later->GetInstanceID(), 2.0f);
    EXPECT_TRUE(TakeJournal().empty()) << "with a delay nothing happens before the destruction";
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_NE(nullptr, FindObjectInMap(later->GetInstanceID())) << "not due yet";

    GameObject* parent = MakeObject("Parent");
    GameObject* child = MakeObject("Child", parent);
    GameObject* grandchild = MakeObject("Grandchild", child);
    MonoBehaviour* parentScript = AddScript(parent, "Recorder");
    MonoBehaviour* childScript = AddScript(child, "Recorder");
    MonoBehaviour* grandchildScript = AddScript(grandchild, "Recorder");
    // The ID is kept because the pointers to this tree are invalid once the delayed calls have
    // run. After that, only a lookup by ID can tell whether the object is gone.
    const int32_t parentID = parent->GetInstanceID();
    TakeJournal();
    DestroyObjectFromScripting(parentID, 0.0f);
    EXPECT_TRUE(parentScript->IsActiveAndEnabled() == false && childScript->IsActiveAndEnabled() == false);
    EXPECT_TRUE(grandchildScript->GetEnabled()) << "one level of children only";
    // The parent's script hears of it before the child's, and the grandchild's gets no message at
    // this point.
    EXPECT_EQ((std::vector<std::string>{Entry("OnDisable", parentScript), Entry("OnDisable", childScript)}), TakeJournal());
    ASSERT_NE(nullptr, FindObjectInMap(parentID)) << "the destruction itself comes later";
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ(nullptr, FindObjectInMap(parentID));

    // A behaviour alone is disabled at once as well.
    GameObject* other = MakeObject("Other");
    MonoBehaviour* single = AddScript(other, "Recorder");
    const int32_t singleID = single->GetInstanceID();
    DestroyObjectFromScripting(singleID, 0.0f);
    EXPECT_FALSE(single->GetEnabled());
    // The delayed call of the parent ran after an update, this one runs in a fixed step: a
    // destruction without delay is picked up by either.
    RunDelayedCalls(kRunFixedStep);
    EXPECT_EQ(nullptr, FindObjectInMap(singleID));
    DestroyObjectFromScripting(singleID, 0.0f); // gone: nothing
}

TEST_F(WrapperTest, ScriptableObjectsAreCreatedByTypeNameAndForTheManagedNew)
{
    // Creation by name looks for a script with that name. Recorder has one and so gets as far as
    // the base class check, while "Nothing" has none and fails earlier with the other message.
    ScriptAsset("Settings");
    ScriptAsset("Recorder");

    ScriptingObjectRef byType = CreateScriptableObjectFromType(TypeOf(GameClass("Settings")), true);
    ASSERT_NE(nullptr, byType);
    MonoBehaviour* native = CastToMonoBehaviour(static_cast<Object*>(ScriptingObjectGetCachedPtr(byType)));
    ASSERT_NE(nullptr, native);
    // Awake has to come before OnEnable, and both must have been sent by the time the creation
    // call returns.
    EXPECT_EQ((std::vector<std::string>{Entry("Awake", native), Entry("OnEnable", native)}), TakeJournal());
    EXPECT_NE(nullptr, CreateScriptableObjectFromType(TypeOf(GameClass("Settings")), false));
    EXPECT_TRUE(TakeJournal().empty()) << "without the awake flag no message";

    ScriptingObjectRef byName = CreateScriptableObjectByName("Settings");
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(GameClass("Settings"), ScriptingObjectGetClass(byName));
    TakeJournal();

    FlaggedLog().clear();
    EXPECT_EQ(nullptr, CreateScriptableObjectByName("Recorder"));
    EXPECT_EQ(nullptr, CreateScriptableObjectByName("Nothing"));
    EXPECT_EQ(
        (std::vector<std::string>{
            "Instance of Recorder couldn't be created. The the script class needs to derive from ScriptableObject.",
            "Instance of Nothing couldn't be created because there is no script with that name."}),
        FlaggedTexts());

    // Made with the managed operator new: warned about, then bound to a new component.
    ScriptingObjectRef made = ScriptingObjectNew(GameClass("Settings"));
    FlaggedLog().clear();
    CreateScriptableObjectForNew(made);
    EXPECT_EQ(std::vector<std::string>{"Game.Settings must be instantiated using the ScriptableObject.CreateInstance method "
                                       "instead of new Settings."},
              FlaggedTexts());
    EXPECT_EQ(kLogFlagsWarning, FlaggedLog()[0].flags);
    // The object passed in is itself bound, so the reference the script already holds becomes
    // usable. A nonzero ID and a native pointer show that both halves of the link were written.
    EXPECT_NE(0, ScriptingObjectGetInstanceID(made));
    EXPECT_NE(nullptr, ScriptingObjectGetCachedPtr(made));
    FlaggedLog().clear();
    CreateScriptableObjectForNew(made);
    EXPECT_TRUE(FlaggedLog().empty()) << "an object that has its native side is left alone";
}

// A step counter under one mutex puts the threads in a fixed order. Every wait names the step it
// needs, so the outcome does not depend on scheduling.
TEST(ScriptingThreadAttach, FourThreadsAtMostEachCountedAndTheirOwnEntryFirst)
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    auto waitFor = [&](int wanted)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The comparison is "at least", so a thread that arrives after the counter has moved on
        // does not block. The predicate also covers spurious wakeups.
        changed.wait(lock, [&] { return step >= wanted; });
    };
    auto advance = [&]
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++step;
        changed.notify_all();
    };

    // Four threads take the table; the fifth is refused until one leaves.
    std::atomic<int> attached{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
        holders.emplace_back(
            [&]
            {
                if (AttachScriptingThread(ScriptingGetDomain()) != 0)
                    ++attached;
                waitFor(1);
                DetachScriptingThread();
            });
    // The fifth thread may only start once the table is full. The holders then stay attached,
    // since they wait for step 1.
    while (attached.load() < 4)
        std::this_thread::yield();
    // Both results start with the opposite of what is expected, so values the thread never wrote
    // would fail the checks. The immediate join lets them be read without a lock.
    uintptr_t fifth = 1;
    bool fifthDetached = true;
    std::thread([&] {
        fifth = AttachScriptingThread(ScriptingGetDomain());
        fifthDetached = DetachScriptingThread();
    }).join();
    EXPECT_EQ(0u, fifth);
    EXPECT_FALSE(fifthDetached) << "a thread that is not in the table has nothing to detach";
    // Step 1 releases the four holders. Joining them guarantees an empty table for the second
    // half.
    advance();
    for (std::thread& holder : holders)
        holder.join();

    // A thread in entry 1 that attaches again while entry 0 is free keeps counting in its
    // own entry: detaching once leaves it attached.
    bool stillAttached = false;
    bool gone = false;
    // The first thread takes entry 0 and announces step 2. The second takes entry 1 and announces
    // step 3, whereupon the first leaves and announces step 4.
    std::thread first(
        [&]
        {
            AttachScriptingThread(ScriptingGetDomain());
            advance(); // 2
            waitFor(3);
            DetachScriptingThread();
            advance(); // 4
        });
    waitFor(2);
    std::thread second(
        [&]
        {
            AttachScriptingThread(ScriptingGetDomain());
            advance(); // 3
            waitFor(4);
            // Entry 0 is free now, and a search that took the first free entry before looking for
            // the thread's own would stop there. The count in entry 1 must go to 2, then 1 after
            // one detach and 0 after the next.
            AttachScriptingThread(ScriptingGetDomain());
            DetachScriptingThread();
            stillAttached = ScriptingThreadCurrent() != nullptr;
            DetachScriptingThread();
            // A further detach must return false, as the thread has left the table.
            gone = ScriptingThreadCurrent() == nullptr && !DetachScriptingThread();
        });
    first.join();
    second.join();
    EXPECT_TRUE(stillAttached);
    EXPECT_TRUE(gone);
}
