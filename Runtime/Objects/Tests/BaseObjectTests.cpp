/*
 * Tests the base object's packed flags, its event listeners and the steps of its destruction. The
 * listeners are plain functions that write to the EventLog behind gEventLog, so a test sets that
 * pointer before any event fires and compares the recorded calls afterwards. Tracked records what
 * an object can still see of itself while it is being destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

using namespace objects_test;

namespace
{
class BaseObjectTest : public ObjectModelTest
{
};

// A component that reports its destruction hook.
class Tracked : public Component
{
    TALVO_OBJECT_CLASS(Tracked, Component, 300, false)
public:
    Tracked(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void PrepareForDestroy() override
    {
        // By now the object has left the map but still has its ID.
        sawIDDuringPrepare = GetInstanceID();
        wasInMapDuringPrepare = FindObjectInMap(GetInstanceID()) != nullptr;
        ++prepareCalls;
    }
    // Static, because the results are read after the object is gone. The count has to be reset by
    // the test that uses it.
    static inline int prepareCalls = 0;
    static inline int32_t sawIDDuringPrepare = 0;
    // Starts as true, so a false result shows that the hook really ran and found the object out of
    // the map.
    static inline bool wasInMapDuringPrepare = true;
};

TEST_F(BaseObjectTest, PackedWordKeepsItsFieldsApart)
{
    Camera* camera = Create<Camera>(kMemManager);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetMemoryLabel(), kMemManager);
    EXPECT_EQ(camera->GetCachedClassID(), Camera::kClassID);
    EXPECT_EQ(camera->GetHideFlags(), 0u);
    EXPECT_FALSE(camera->IsPersistent());

    // Setting all 32 bits shows that the value is cut to six bits (0x3F) and does not spill into
    // the label, class ID or persistent flag.
    camera->SetHideFlags(0xFFFFFFFFu);
    EXPECT_EQ(camera->GetHideFlags(), 0x3Fu);
    camera->SetIsPersistent(true);
    EXPECT_TRUE(camera->IsPersistent());
    EXPECT_EQ(camera->GetMemoryLabel(), kMemManager);
    EXPECT_EQ(camera->GetCachedClassID(), Camera::kClassID);

    // Lowering the values checks that old bits are cleared: 5 must replace 0x3F, not merge with
    // it.
    camera->SetHideFlags(5);
    camera->SetIsPersistent(false);
    EXPECT_EQ(camera->GetHideFlags(), 5u);
    EXPECT_FALSE(camera->IsPersistent());
    EXPECT_EQ(camera->GetMemoryLabel(), kMemManager);
    EXPECT_EQ(camera->GetCachedClassID(), Camera::kClassID);
}

struct EventLog
{
    std::vector<std::pair<int, int32_t>> calls; // (listener, kind)
    Object* removeOnCall = nullptr;
    void* removeUserData = nullptr;
};

// Points at a log on the running test's stack, so each test that sets it puts it back to null
// before returning.
EventLog* gEventLog = nullptr;

void ListenerA(void* userData, Object*, int32_t kind)
{
    gEventLog->calls.push_back({1, kind});
}

void ListenerB(void* userData, Object* sender, int32_t kind)
{
    gEventLog->calls.push_back({2, kind});
    // Removal needs the same function and user data pair that was added, hence the userData passed
    // back here.
    if (gEventLog->removeOnCall != nullptr)
        gEventLog->removeOnCall->RemoveEvent(&ListenerB, userData);
}

void ListenerRemovesA(void* userData, Object* sender, int32_t kind)
{
    gEventLog->calls.push_back({3, kind});
    sender->RemoveEvent(&ListenerA, gEventLog->removeUserData);
}

// Listeners are called in reverse order of adding, and the list may change while it is being
// walked, both at the current entry and at one still to come.
TEST_F(BaseObjectTest, EventsCallNewestFirstAndSurviveRemovalDuringTheWalk)
{
    EventLog log;
    gEventLog = &log;
    Camera* camera = Create<Camera>();
    int a = 0, b = 0;

    camera->AddEvent(&ListenerA, &a);
    camera->AddEvent(&ListenerB, &b);
    EXPECT_TRUE(camera->HasEvent(&ListenerA, &a));
    // Same function but other user data: an entry matches only when both agree.
    EXPECT_FALSE(camera->HasEvent(&ListenerA, &b));

    // B removes its own entry while being called; A is still reached.
    log.removeOnCall = camera;
    camera->InvokeEvent(kRendererBecameVisible);
    // B was added last and so comes first; kind 0 is kRendererBecameVisible.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int32_t>>{{2, 0}, {1, 0}}));
    EXPECT_FALSE(camera->HasEvent(&ListenerB, &b));

    // A listener may also remove one that comes after it.
    log.calls.clear();
    log.removeUserData = &a;
    camera->AddEvent(&ListenerRemovesA, nullptr);
    camera->InvokeEvent(kRendererBecameInvisible);
    // The newest listener removes A before the walk gets there, and B removed itself earlier, so a
    // single call is logged.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int32_t>>{{3, 1}}));
    EXPECT_FALSE(camera->HasEvent(&ListenerA, &a));

    camera->RemoveEvent(&ListenerRemovesA, nullptr);
    camera->RemoveEvent(&ListenerRemovesA, nullptr); // nothing left: no effect
    EXPECT_FALSE(camera->HasEvent(&ListenerRemovesA, nullptr));
    gEventLog = nullptr;
}

// Follows one object through DestroyObject: the listener hears of it once, the hook runs once with
// the ID intact but the map entry gone, and the wrapper ends up with neither ID nor pointer.
TEST_F(BaseObjectTest, DestructionTellsListenersOnceAndDetachesTheWrapper)
{
    RegisterClass<Tracked>();
    Tracked::prepareCalls = 0;
    Tracked* tracked =
        static_cast<Tracked*>(CreateObjectOfClass(Tracked::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(tracked, nullptr);
    // Saved now because the object cannot be asked after its destruction.
    int32_t id = tracked->GetInstanceID();

    EventLog log;
    gEventLog = &log;
    int a = 0;
    tracked->AddEvent(&ListenerA, &a);

    // A stand-in managed wrapper: instance ID at +16, native pointer at +24.
    alignas(16) unsigned char wrapper[32] = {};
    int32_t wrapperID = id;
    // The offsets are those that ScriptingObjectSetInstanceID and ScriptingObjectSetCachedPtr
    // write to. Real values go in first, so the zeros found later must come from the destruction.
    std::memcpy(wrapper + 16, &wrapperID, sizeof(wrapperID));
    Object* self = tracked;
    std::memcpy(wrapper + 24, &self, sizeof(self));
    tracked->SetScriptingWrapper(reinterpret_cast<ScriptingObjectRef>(wrapper));
    EXPECT_NE(tracked->GetScriptingGCHandle(), 0u);

    DestroyObject(tracked);

    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int32_t>>{{1, kObjectWillBeDestroyed}}));
    EXPECT_EQ(Tracked::prepareCalls, 1);
    EXPECT_EQ(Tracked::sawIDDuringPrepare, id);
    EXPECT_FALSE(Tracked::wasInMapDuringPrepare);
    EXPECT_EQ(FindObjectInMap(id), nullptr);

    // Both start out different from the expected results, so the checks depend on what is copied
    // from the wrapper.
    int32_t wrapperIDAfter = -1;
    Object* pointerAfter = self;
    std::memcpy(&wrapperIDAfter, wrapper + 16, sizeof(wrapperIDAfter));
    std::memcpy(&pointerAfter, wrapper + 24, sizeof(pointerAfter));
    EXPECT_EQ(wrapperIDAfter, 0);
    EXPECT_EQ(pointerAfter, nullptr);
    gEventLog = nullptr;
}

TEST_F(BaseObjectTest, ReleaseForDestroyLeavesIDZeroAndDestroyingNullIsHarmless)
{
    Camera* camera = Create<Camera>();
    int32_t id = camera->GetInstanceID();
    // The map is locked by hand around ReleaseForDestroy. That call unregisters the object but
    // leaves its memory readable, so the ID can be checked before DeleteUnregisteredObject frees
    // it.
    LockInstanceIDMap();
    Object::ReleaseForDestroy(camera);
    UnlockInstanceIDMap();
    EXPECT_EQ(camera->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectInMap(id), nullptr);
    DeleteUnregisteredObject(camera);

    DestroyObject(nullptr);
    DestroyObjectLocked(nullptr);
    DestroyObjectByInstanceID(0);
    DeleteUnregisteredObject(nullptr);
    // The camera was the only object made here, so the count must be back at zero.
    EXPECT_EQ(GetLoadedObjectCount(), 0u);
}

TEST_F(BaseObjectTest, ImmediateDestroyForbiddenFlag)
{
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    SetImmediateDestroyForbidden(true);
    EXPECT_TRUE(IsImmediateDestroyForbidden());
    // The flag outlives the call that sets it, so it is put back to false for the tests that
    // follow.
    SetImmediateDestroyForbidden(false);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}
} // namespace
