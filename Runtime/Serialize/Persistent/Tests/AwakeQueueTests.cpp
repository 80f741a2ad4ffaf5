/*
 * Checks the order in which AwakeFromLoadQueue wakes the objects it holds, and the steps around
 * waking: consistency checks, skipping destroyed objects and entering objects in the instance ID
 * map. Each ordering test creates objects, adds them in an order that differs from the expected
 * one, runs one of the two awake calls and compares the result with AwakeLog, where both checks
 * and awakes leave records. Script order comes from a map that OrderOf reads through a globally
 * installed hook, so a test fills the map before the awake call and removes the hook after it.
 */
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <map>

namespace persistent_test
{
namespace
{
class AwakeQueueTest : public PersistentFixture
{
protected:
    // Passes instance ID 0, and the tests then read the ID the object was given through
    // GetInstanceID. The cast is unchecked, so T must be the class that T::kClassID creates.
    template <class T>
    T* Make()
    {
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    // Takes the class of every record whatever its mode, so a run with consistency checks would
    // list each object twice; the tests of those checks read AwakeLog directly.
    std::vector<int32_t> WokenClasses() const
    {
        std::vector<int32_t> classes;
        for (const AwakeRecord& record : AwakeLog())
            classes.push_back(record.classID);
        return classes;
    }
    std::vector<int32_t> WokenIDs() const
    {
        std::vector<int32_t> ids;
        for (const AwakeRecord& record : AwakeLog())
            ids.push_back(record.instanceID);
        return ids;
    }
};

std::map<int32_t, int32_t>& ExecutionOrders()
{
    // Lives across tests, so a test assigns the whole map rather than adding to it, which drops
    // the IDs of earlier objects.
    static std::map<int32_t, int32_t> orders;
    return orders;
}

int32_t OrderOf(Object& behaviour)
{
    auto found = ExecutionOrders().find(behaviour.GetInstanceID());
    // A behaviour without an entry has order 0 and so falls between negative and positive orders.
    return found != ExecutionOrders().end() ? found->second : 0;
}
} // namespace

TEST_F(AwakeQueueTest, QueueOfEachClass)
{
    // The cases reach every queue index from 0 to 9. A lower index wakes earlier, and classes may
    // share one, as Transform and class 1 share 7.
    const std::pair<int32_t, int32_t> cases[] = {
        {Animator::kClassID, 8},
        {MonoBehaviour::kClassID, 9},
        {156, 1},
        {50, 5},
        {Rigidbody::kClassID, 5},
        {BoxCollider2D::kClassID, 6},
        {1, 7},
        {Canvas::kClassID, 3},
        {RectTransform::kClassID, 4},
        {Transform::kClassID, 7},
        {TimeManager::kClassID, 0},
        {Texture2D::kClassID, 2},
        {Holder::kClassID, 2},
    };
    for (const auto& [classID, queue] : cases)
        EXPECT_EQ(GetAwakeQueueIndex(classID), queue) << classID;
}

TEST_F(AwakeQueueTest, WakesInClassOrderWhateverTheInsertionOrder)
{
    // One object per queue, added from queue 9 down to queue 0, the exact reverse of the expected
    // order. No two share a queue, so tie-breaking by ID or script order cannot affect the result
    // and both awake calls must agree.
    Object* objects[] = {Make<MonoBehaviour>(), Make<Animator>(),  Make<Transform>(),
                         Make<BoxCollider2D>(), Make<Rigidbody>(), Make<RectTransform>(),
                         Make<Canvas>(),        Make<Texture2D>(), Make<TimeManager>()};
    for (const bool instanceIDOrder : {true, false})
    {
        // Both passes wake the same objects, so records left from the first would spoil the
        // comparison in the second.
        AwakeLog().clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : objects)
            queue.Add(*object);
        if (instanceIDOrder)
            queue.AwakeInInstanceIDOrder(3);
        else
            queue.AwakeInExecutionOrder(8);
        const std::vector<int32_t> expected = {TimeManager::kClassID,   Texture2D::kClassID, Canvas::kClassID,
                                               RectTransform::kClassID, Rigidbody::kClassID, BoxCollider2D::kClassID,
                                               Transform::kClassID,     Animator::kClassID,  MonoBehaviour::kClassID};
        EXPECT_EQ(WokenClasses(), expected);
        for (const AwakeRecord& record : AwakeLog())
            EXPECT_EQ(record.mode, instanceIDOrder ? 3 : 8);
    }
}

TEST_F(AwakeQueueTest, InstanceIDOrderPutsRuntimeObjectsFirst)
{
    Texture2D* runtime = Make<Texture2D>();
    Texture2D* persistent =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 20002, kMemBaseObject, kCreateObjectDefault));
    Texture2D* earlierPersistent =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 20000, kMemBaseObject, kCreateObjectDefault));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // All three share one class and thus one queue, which leaves the instance ID to decide: added
    // as 20002, 20000, runtime, they wake as runtime, 20000, 20002.
    queue.Add(*persistent);
    queue.Add(*earlierPersistent);
    queue.Add(*runtime);
    queue.AwakeInInstanceIDOrder(3);
    EXPECT_EQ(WokenIDs(), (std::vector<int32_t>{runtime->GetInstanceID(), 20000, 20002}));
}

TEST_F(AwakeQueueTest, ScriptsRunByExecutionOrderThenHigherIDFirst)
{
    SetScriptExecutionOrderFunction(&OrderOf);
    MonoBehaviour* late = Make<MonoBehaviour>();
    MonoBehaviour* early = Make<MonoBehaviour>();
    MonoBehaviour* plainA = Make<MonoBehaviour>();
    MonoBehaviour* plainB = Make<MonoBehaviour>();
    Transform* transform = Make<Transform>();
    // The orders become -5 for early, 0 for both plain scripts and 10 for late. The transform
    // still wakes first, because its queue 7 comes before the scripts' queue 9.
    ExecutionOrders() = {{late->GetInstanceID(), 10}, {early->GetInstanceID(), -5}};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::vector<Object*>{plainA, late, transform, early, plainB})
        queue.Add(*object);
    queue.AwakeInExecutionOrder(4);
    SetScriptExecutionOrderFunction(nullptr);
    // Equal orders: the higher instance ID first.
    const int32_t higher = std::max(plainA->GetInstanceID(), plainB->GetInstanceID());
    const int32_t lower = std::min(plainA->GetInstanceID(), plainB->GetInstanceID());
    EXPECT_EQ(WokenIDs(), (std::vector<int32_t>{transform->GetInstanceID(), early->GetInstanceID(), higher, lower,
                                                late->GetInstanceID()}));
}

TEST_F(AwakeQueueTest, ConsistencyChecksRunOnEveryObjectBeforeAnyAwake)
{
    SetScriptExecutionOrderFunction(&OrderOf);
    MonoBehaviour* late = Make<MonoBehaviour>();
    MonoBehaviour* early = Make<MonoBehaviour>();
    Texture2D* texture = Make<Texture2D>();
    ExecutionOrders() = {{late->GetInstanceID(), 3}, {early->GetInstanceID(), -3}};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : std::vector<Object*>{late, early, texture})
        queue.Add(*object);
    queue.AwakeInExecutionOrder(4, true);
    // Removed before the ASSERT below, which leaves the test on failure and would otherwise keep
    // the hook installed.
    SetScriptExecutionOrderFunction(nullptr);
    const std::vector<int32_t> order = {texture->GetInstanceID(), early->GetInstanceID(), late->GetInstanceID()};
    // Three checks plus three awakes. It must be an ASSERT because the loop indexes up to record
    // 5.
    ASSERT_EQ(AwakeLog().size(), 6u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(AwakeLog()[i].instanceID, order[i]);
        EXPECT_EQ(AwakeLog()[i].mode, Logged::kConsistencyCheck);
        EXPECT_EQ(AwakeLog()[i + 3].instanceID, order[i]);
        EXPECT_EQ(AwakeLog()[i + 3].mode, 4);
    }
}

TEST_F(AwakeQueueTest, LoadedObjectsAreCheckedHierarchyFirstThenWokenInClassOrder)
{
    // A canvas's check sends messages down its hierarchy: the transforms are checked
    // before it, and nothing wakes before every object is checked.
    Object* objects[] = {Make<MonoBehaviour>(), Make<Canvas>(), Make<Transform>(), Make<Texture2D>(),
                         Make<RectTransform>()};
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : objects)
        queue.Add(*object);
    queue.AwakeInInstanceIDOrder(3, true);
    // The transforms, queues 4 and 7, move to the front of the check pass, while the rest keep
    // their queue order 2, 3, 9. The awake pass uses plain queue order: 2, 3, 4, 7, 9.
    const std::vector<int32_t> checked = {RectTransform::kClassID, Transform::kClassID, Texture2D::kClassID,
                                          Canvas::kClassID, MonoBehaviour::kClassID};
    const std::vector<int32_t> woken = {Texture2D::kClassID, Canvas::kClassID, RectTransform::kClassID,
                                        Transform::kClassID, MonoBehaviour::kClassID};
    ASSERT_EQ(AwakeLog().size(), 10u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(AwakeLog()[i].classID, checked[i]) << i;
        EXPECT_EQ(AwakeLog()[i].mode, Logged::kConsistencyCheck) << i;
        EXPECT_EQ(AwakeLog()[i + 5].classID, woken[i]) << i;
        EXPECT_EQ(AwakeLog()[i + 5].mode, 3) << i;
    }
}

// Destroys another queued object when woken.
class Destroyer : public Texture2D
{
public:
    using Texture2D::Texture2D;
    // The base call comes first so that this awake is logged. The victim is looked up by ID, not
    // held by pointer, so a victim already gone gives null and nothing is destroyed twice.
    void AwakeAfterLoad(int32_t mode) override
    {
        Texture2D::AwakeAfterLoad(mode);
        if (Object* victim = FindObjectInMap(s_Victim))
            DestroyObject(victim);
    }
    static int32_t s_Victim;
};
int32_t Destroyer::s_Victim = 0;

TEST_F(AwakeQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    // Built by hand because creating by Texture2D's class ID would give a plain Texture2D without
    // the override. The ID is set before registration, since the map finds objects by it.
    void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(Destroyer), 16);
    Destroyer* destroyer = new (memory) Destroyer(kMemBaseObject, kCreateObjectDefault);
    destroyer->SetInstanceIDNoRegister(30000);
    Object::RegisterWithCachedClassID(destroyer);
    Texture2D* victim =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 30002, kMemBaseObject, kCreateObjectDefault));
    Destroyer::s_Victim = victim->GetInstanceID();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The victim is added first, yet 30000 sorts before 30002, so the destroyer wakes while the
    // victim is still waiting in the queue.
    queue.Add(*victim);
    queue.Add(*destroyer);
    queue.AwakeInInstanceIDOrder(3);
    // The victim leaves no record: the queue must notice that a queued object has died instead of
    // using its old pointer.
    EXPECT_EQ(WokenIDs(), (std::vector<int32_t>{30000}));
    EXPECT_EQ(FindObjectInMap(30002), nullptr);
}

TEST_F(AwakeQueueTest, RegisterObjectsInMapEntersUnregisteredObjects)
{
    // With this creation flag the object has its ID but is not in the map, so lookups return null
    // until RegisterObjectsInMap runs.
    Object* a = CreateObjectOfClass(Texture2D::kClassID, 40000, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* b = CreateObjectOfClass(TimeManager::kClassID, 40002, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(FindObjectInMap(40000), nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*a);
    queue.Add(*b);
    EXPECT_EQ(queue.GetSize(), 2u);
    queue.RegisterObjectsInMap();
    EXPECT_EQ(FindObjectInMap(40000), a);
    EXPECT_EQ(FindObjectInMap(40002), b);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}
} // namespace persistent_test
