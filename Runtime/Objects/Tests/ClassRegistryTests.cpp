/*
 * Checks the class registry: parent links, descent queries, name lookup, object creation by mode,
 * searches over loaded objects, and what happens on double registration. The tests start from the
 * classes that the ObjectModelTest fixture registers and compare against literal class IDs. Adding
 * a class to that fixture therefore changes the expected count and possibly the lists of derived
 * IDs. The two kinds of double registration end in opposite ways: the later callbacks win, while
 * the first class record stays.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

using namespace objects_test;

namespace
{
class ClassRegistryTest : public ObjectModelTest
{
};

// Copies into a standard vector so that a whole result can be compared in one expectation and
// printed when it differs.
std::vector<int32_t> ToVector(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

TEST_F(ClassRegistryTest, AncestorsAreRegisteredThroughTheirDescendants)
{
    // Only descendants were listed; Object, EditorExtension, GameManager, Component,
    // Behaviour, Transform and Renderer came in through their register functions.
    const ClassInfo* level = FindClassInfo(LevelGameManager::kClassID);
    // The ASSERT lines stop the test before a null link is followed; the EXPECT lines let it go
    // on.
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->parent, nullptr);
    EXPECT_EQ(level->parent->classID, GameManager::kClassID);
    ASSERT_NE(level->parent->parent, nullptr);
    EXPECT_EQ(level->parent->parent->classID, kClassIDObject);
    // The chain is LevelGameManager, GameManager, Object, then null, so code that walks parents
    // can stop at the null link.
    EXPECT_EQ(level->parent->parent->parent, nullptr);

    const ClassInfo* object = FindClassInfo(kClassIDObject);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isAbstract);
    EXPECT_EQ(object->factory, nullptr);
    EXPECT_STREQ(object->name, "Object");

    const ClassInfo* camera = FindClassInfo(Camera::kClassID);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->instanceSize, static_cast<int32_t>(sizeof(Camera)));
    EXPECT_FALSE(camera->isAbstract);
    EXPECT_EQ(GetParentClassID(Camera::kClassID), Behaviour::kClassID);
    // The root reports 0, which is also the class ID of Object, so a direct child of Object gives
    // the same answer. The null parent link is what tells them apart.
    EXPECT_EQ(GetParentClassID(kClassIDObject), 0);
    // Ancestors that came in through their descendants are counted too. These are the 17 IDs
    // listed in the loop of DerivedFromAnswers.
    EXPECT_EQ(GetRegisteredClassCount(), 17);
}

struct DerivedCase
{
    int32_t derived;
    int32_t base;
    bool expected;
};

// Descent is followed over any number of levels and in one direction: 224 derives from 4, 2, 18
// and 0, but 4 does not derive from 224. Negative, unregistered and very large IDs must answer
// false instead of reading outside the registry.
TEST_F(ClassRegistryTest, DerivedFromAnswers)
{
    const DerivedCase cases[] = {
        {224, 4, true},                                    // RectTransform from Transform
        {224, 2, true},                                    // ... and from Component
        {224, 18, true}, {224, 0, true},  {4, 224, false}, // not the other way round
        {20, 8, true},   {20, 25, false}, {212, 25, true},  {3, 9, true},
        {3, 2, false},   {1, 2, false},   {17, 0, false}, // an unregistered class derives from nothing
        {0, 17, false},  {-1, 0, false},  {2000, 0, false},
    };
    // The rows share one expectation line, so the streamed pair is what identifies the failing
    // row.
    for (const DerivedCase& c : cases)
        EXPECT_EQ(IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;

    // A class counts as derived from itself, so a caller that wants strict descendants has to
    // exclude the class's own ID.
    for (int32_t classID : {0, 1, 2, 3, 4, 8, 9, 18, 20, 23, 25, 82, 108, 114, 180, 212, 224})
    {
        EXPECT_TRUE(IsDerivedFromClassID(classID, classID)) << classID;
        EXPECT_TRUE(IsDerivedFromClassID(classID, kClassIDObject)) << classID;
    }
}

TEST_F(ClassRegistryTest, NamesAreExactAndCaseSensitive)
{
    EXPECT_EQ(ClassIDFromName("GameObject"), 1);
    // A failed lookup gives -1 because 0 is a valid class ID.
    EXPECT_EQ(ClassIDFromName("gameobject"), -1);
    EXPECT_EQ(ClassIDFromName(EngineString("RectTransform")), 224);
    EXPECT_EQ(ClassIDFromName("Rect"), -1);
    EXPECT_EQ(ClassIDFromName(""), -1);
    EXPECT_STREQ(ClassNameFromID(212), "SpriteRenderer");
    // An unknown ID still gives a C string that can be compared, whereas FindClassInfo gives null
    // and has to be checked.
    EXPECT_STREQ(ClassNameFromID(17), "");
    EXPECT_STREQ(ClassNameFromID(-5), "");
    EXPECT_EQ(FindClassInfo(17), nullptr);
}

TEST_F(ClassRegistryTest, FindDerivedClassIDsInAscendingOrder)
{
    dynamic_array<int32_t> concrete(kMemTempAlloc);
    FindDerivedClassIDs(Behaviour::kClassID, concrete, true);
    EXPECT_EQ(ToVector(concrete), (std::vector<int32_t>{20, 82, 108, 114}));

    dynamic_array<int32_t> all(kMemTempAlloc);
    FindDerivedClassIDs(Behaviour::kClassID, all, false);
    // With the last argument false the abstract classes 8 and 180 appear as well. The starting
    // class is part of its own result, which is why 8 heads the list.
    EXPECT_EQ(ToVector(all), (std::vector<int32_t>{8, 20, 82, 108, 114, 180}));
}

TEST_F(ClassRegistryTest, CreateObjectOfClassByMode)
{
    // Abstract and unregistered classes produce nothing.
    EXPECT_EQ(CreateObjectOfClass(Renderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectOfClass(17, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectOfClass(kClassIDObject, 0, kMemBaseObject, kCreateObjectDefault), nullptr);

    // Loading-thread mode with an ID: the ID is set but the map does not hold it.
    Object* loaded = CreateObjectOfClass(Camera::kClassID, 12345, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 12345);
    EXPECT_EQ(loaded->GetCachedClassID(), Camera::kClassID);
    EXPECT_EQ(FindObjectInMap(12345), nullptr);
    // The persistent manager would register it later; here it is simply freed.
    DeleteUnregisteredObject(loaded);

    // Caller-holds-the-lock mode.
    LockInstanceIDMap();
    // This mode leaves locking to the caller, hence the lock and unlock around it. The object
    // still ends up in the map, as the lookup below shows.
    Object* locked = CreateObjectOfClass(MeshRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockInstanceIDMap();
    ASSERT_NE(locked, nullptr);
    // Passing ID 0 makes the registry generate one, and generated IDs are negative. An ID given by
    // the caller, such as 777 below, is kept.
    EXPECT_LT(locked->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectInMap(locked->GetInstanceID()), locked);
    EXPECT_STREQ(locked->GetClassName(), "MeshRenderer");
    EXPECT_EQ(locked->GetMemoryLabel(), kMemBaseObject);

    Object* withID = CreateObjectOfClass(Transform::kClassID, 777, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(FindObjectInMap(777), withID);
}

TEST_F(ClassRegistryTest, FindLoadedObjectsOfClassWalksTheMap)
{
    Object* mesh = Create<MeshRenderer>();
    Object* sprite = Create<SpriteRenderer>();
    Object* camera = Create<Camera>();
    Object* persistent = CreateObjectOfClass(SpriteRenderer::kClassID, 40, kMemBaseObject, kCreateObjectDefault);

    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindLoadedObjectsOfClass(Renderer::kClassID, renderers, true);
    // The result follows ascending instance ID, not creation order: sprite was made after mesh but
    // has the lower ID, and 40 comes last. The camera is no renderer and is left out.
    ASSERT_EQ(renderers.size(), 3u);
    EXPECT_EQ(renderers[0], sprite); // -14
    EXPECT_EQ(renderers[1], mesh);   // -12
    EXPECT_EQ(renderers[2], persistent);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(Behaviour::kClassID, ids, true);
    EXPECT_EQ(ToVector(ids), (std::vector<int32_t>{camera->GetInstanceID()}));
}

TEST_F(ClassRegistryTest, DuplicateCallbackRegistrationLogsAndTheLaterWins)
{
    // The callbacks are passed as plain function pointers, so the lambdas cannot capture and the
    // counters must be static. They are reset because statics keep their values if the test is
    // repeated in one process.
    static int initCalls = 0;
    static int cleanupCalls = 0;
    initCalls = 0;
    cleanupCalls = 0;
    auto first = [] { initCalls += 1; };
    auto second = [] { initCalls += 10; };
    auto cleanup = [] { cleanupCalls += 1; };

    LogCapture capture;
    RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, first, nullptr, nullptr);
    // The fixture has already registered this class, so even the first registration here is a
    // duplicate and logs.
    ASSERT_EQ(LogCapture::Messages().size(), 1u);
    EXPECT_EQ(LogCapture::Messages()[0], "ClassID: 108 is already registered. ClassID's have to be unique");

    RegisterClassCallbacks(Light::kClassID, &RegisterClass<Light>, second, nullptr, cleanup);
    RunClassInitCallbacks();
    // The increments 1 and 10 tell the outcomes apart: 1 would mean the earlier callback won, 11
    // that both ran.
    EXPECT_EQ(initCalls, 10);

    // The clean-up pass frees the callback table; a second pass calls nothing.
    RunClassCleanupCallbacks();
    RunClassCleanupCallbacks();
    EXPECT_EQ(cleanupCalls, 1);
}

TEST_F(ClassRegistryTest, DuplicateClassInfoKeepsTheFirstRecord)
{
    const ClassInfo* before = FindClassInfo(Camera::kClassID);
    // Name, parent, size and abstract flag all differ from the existing record, so a partial
    // overwrite could show up. The rejected name must not enter the name lookup either.
    RegisterClassInfo(Camera::kClassID, kClassIDObject, "NotACamera", 8, nullptr, true);
    EXPECT_EQ(FindClassInfo(Camera::kClassID), before);
    EXPECT_STREQ(ClassNameFromID(Camera::kClassID), "Camera");
    EXPECT_EQ(ClassIDFromName("NotACamera"), -1);
}
} // namespace
