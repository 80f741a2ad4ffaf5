/*
 * Each test loads a small asset file and adds run-time objects, then runs UnloadUnusedAssets and
 * checks by instance ID what is still in the object map. The tests cover plain references, marking
 * callbacks, script hooks, batched deletion and a load in the middle of marking. Hooks, callbacks
 * and the static variables they read are global, so a test sets them before the run and undoes
 * what would reach the next test.
 */
#include "Runtime/Serialize/Loading/Tests/LoadingTestSupport.h"

#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Serialize/Loading/UnloadUnusedAssets.h"

using namespace loading_test;

namespace
{
// Objects 1 and 3 are materials that refer to textures 2 and 4, texture 5 has no referrer, and 6
// is an asset bundle. All six are loaded before a test body starts, so what survives depends on
// the roots that test adds.
class UnloadTest : public LoadingFixture
{
protected:
    void SetUp() override
    {
        LoadingFixture::SetUp();
        m_Path = PathOf("sharedassets0.assets");
        ASSERT_TRUE(WriteTestFile(m_Path, {{1, TestMaterial::kClassID, 1, 0, 2},
                                           {2, TestTexture::kClassID, 2},
                                           {3, TestMaterial::kClassID, 3, 0, 4},
                                           {4, TestTexture::kClassID, 4},
                                           {5, TestTexture::kClassID, 5},
                                           {6, TestBundle::kClassID, 6}}));
        for (int64_t local = 1; local <= 6; ++local)
        {
            // Indexed by the identifier in the file, so m_IDs[3] is object 3 and slot 0 stays
            // unused.
            m_IDs[local] = m_Manager->SerializedObjectIdentifierToInstanceID(m_Path, local);
            ASSERT_NE(m_Manager->LoadObjectOnDemand(m_IDs[local]), nullptr);
        }
    }
    void TearDown() override
    {
        // The hooks are a global copy that outlives the fixture; an empty set keeps one test's
        // walk out of the next.
        SetUnloadScriptingHooks(UnloadScriptingHooks());
        StopBatchDeleteWorker();
        LoadingFixture::TearDown();
    }

    template <class T>
    T* Make()
    {
        return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }
    bool Loaded(int32_t instanceID) const { return FindObjectInMap(instanceID) != nullptr; }

    std::string m_Path;
    int32_t m_IDs[7] = {};
};

std::vector<int32_t> g_ExtraRoots;

void MarkExtraRoots(void* collector)
{
    for (int32_t instanceID : g_ExtraRoots)
        MarkInstanceID(instanceID, collector);
}
} // namespace

TEST_F(UnloadTest, FreesOnlyWhatNothingAliveReferences)
{
    // A run-time component that is not a script component is a root by itself, so this one keeps
    // material 1 and, through it, texture 2.
    TestComponent* root = Make<TestComponent>();
    root->m_Ref.SetInstanceID(m_IDs[1]);
    TestSceneObject* flagged = Make<TestSceneObject>();
    // The value must equal kDontUnloadHideFlag in UnloadUnusedAssets.cpp, the bit that makes this
    // object a root.
    flagged->SetHideFlags(32);
    TestSceneObject* loose = Make<TestSceneObject>();
    // A script component without a game object is no root, so its reference does not save material
    // 3.
    TestBehaviour* detached = Make<TestBehaviour>();
    detached->m_Ref.SetInstanceID(m_IDs[3]);
    const int32_t rootID = root->GetInstanceID();
    const int32_t flaggedID = flagged->GetInstanceID();
    const int32_t looseID = loose->GetInstanceID();
    const int32_t detachedID = detached->GetInstanceID();

    OutputCapture capture;
    UnloadUnusedAssets(false);

    // Kept: the root's material and its texture, the asset bundle, the root itself and
    // the object that carries the don't-unload flag.
    for (int32_t kept : {m_IDs[1], m_IDs[2], m_IDs[6], rootID, flaggedID})
        EXPECT_TRUE(Loaded(kept)) << kept;
    // Freed: what only an unattached script component referenced, the lone texture and
    // the loose run-time object.
    for (int32_t freed : {m_IDs[3], m_IDs[4], m_IDs[5], looseID, detachedID})
        EXPECT_FALSE(Loaded(freed)) << freed;
    // The five are file objects 3, 4 and 5 plus the loose object and the detached behaviour. The
    // text is built after the run, so GetLoadedObjectCount gives the number that was printed.
    const std::string expected = "\nUnloading 5 unused Assets to reduce memory usage. Loaded Objects now: " +
                                 std::to_string(GetLoadedObjectCount()) + ".\n";
    EXPECT_TRUE(capture.Contains(expected));
    EXPECT_TRUE(capture.Contains("Total: "));

    // Unloaded assets stay on disk under the same IDs.
    TestMaterial* reloaded = ObjectCast<TestMaterial>(m_Manager->LoadObjectOnDemand(m_IDs[3]));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->m_Value, 3);

    // Without the root its material and texture go too; the bundle never does.
    DestroyObject(root);
    UnloadUnusedAssets(false);
    // Object 3 is in the list because the reload above brought it back with nothing referring to
    // it.
    for (int32_t freed : {m_IDs[1], m_IDs[2], m_IDs[3]})
        EXPECT_FALSE(Loaded(freed)) << freed;
    EXPECT_TRUE(Loaded(m_IDs[6]));
    EXPECT_TRUE(Loaded(flaggedID));
}

TEST_F(UnloadTest, UnloadMarkingCallbacksAddRoots)
{
    g_ExtraRoots = {m_IDs[3]};
    GetEngineEventCallbacks().collectSceneRoots.Register(&MarkExtraRoots);
    UnloadUnusedAssets(false);
    // Unregistered before the checks, so that no later run invokes the callback with stale IDs in
    // g_ExtraRoots.
    GetEngineEventCallbacks().collectSceneRoots.Unregister(&MarkExtraRoots);
    EXPECT_TRUE(Loaded(m_IDs[3]));
    EXPECT_TRUE(Loaded(m_IDs[4])); // reached through the marked material
    EXPECT_FALSE(Loaded(m_IDs[1]));
}

TEST_F(UnloadTest, WorkerFreesInBatchesOfAtMost256)
{
    StartBatchDeleteWorker();
    ASSERT_TRUE(IsBatchDeleteWorkerRunning());
    UnloadUnusedAssets(false); // the six file objects: one batch
    std::vector<int32_t> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back(Make<TestSceneObject>()->GetInstanceID());
    // Taken after the first run, so the difference counts only the batches of the 600 objects
    // created since.
    const int32_t before = GetCommittedDeleteBatchCount();
    UnloadUnusedAssets(false);
    // 600 objects split into 256 + 256 + 88, which makes three batches.
    EXPECT_EQ(GetCommittedDeleteBatchCount() - before, 3);
    // Checked before waiting for the worker: the IDs must be gone from the map as soon as
    // UnloadUnusedAssets returns, even if destruction is still going on.
    for (int32_t id : ids)
        ASSERT_FALSE(Loaded(id));
    WaitForBatchDeleteWorker();
    StopBatchDeleteWorker();
    EXPECT_FALSE(IsBatchDeleteWorkerRunning());
}

namespace
{
// Plays the managed runtime's walk: it keeps the mark function and collector given at the start,
// so the later hooks can report objects through them.
struct ManagedWalk
{
    void (*mark)(int32_t, void*);
    void* collector;
    int ended = 0;
};

ManagedWalk g_Walk;
int32_t g_StaticReference = 0;
std::vector<int32_t> g_Notified;

void* WalkBegin(int32_t, UnloadScriptingHooks::MarkFunction mark, void* collector)
{
    // Starting a walk resets the ended count, so that count covers the latest walk only. The
    // pointer returned must not be null, or the run skips the remaining walk hooks.
    g_Walk = ManagedWalk{mark, collector, 0};
    return &g_Walk;
}

void WalkStatics(void* walk)
{
    auto& state = *static_cast<ManagedWalk*>(walk);
    state.mark(g_StaticReference, state.collector);
}

void WalkEnd(void* walk)
{
    ++static_cast<ManagedWalk*>(walk)->ended;
}

void WillUnload(Object& behaviour)
{
    g_Notified.push_back(behaviour.GetInstanceID());
}
} // namespace

TEST_F(UnloadTest, ManagedReferencesKeepObjectsAliveWhenIncluded)
{
    UnloadScriptingHooks hooks;
    hooks.livenessBegin = &WalkBegin;
    hooks.livenessFromStatics = &WalkStatics;
    hooks.livenessEnd = &WalkEnd;
    hooks.willUnloadScriptInstance = &WillUnload;
    SetUnloadScriptingHooks(hooks);
    g_StaticReference = m_IDs[5];
    g_Notified.clear();
    const int32_t detached = Make<TestBehaviour>()->GetInstanceID();

    // The liveness hooks are not called in this run, yet the behaviour about to be freed is still
    // announced, because that hook does not depend on the flag.
    UnloadUnusedAssets(false); // managed references ignored
    EXPECT_FALSE(Loaded(m_IDs[5]));
    EXPECT_EQ(g_Notified, (std::vector<int32_t>{detached}));

    // The first run freed texture 5; it comes back under the same ID, which g_StaticReference
    // still holds.
    ASSERT_NE(m_Manager->LoadObjectOnDemand(m_IDs[5]), nullptr);
    UnloadUnusedAssets(true);
    EXPECT_TRUE(Loaded(m_IDs[5]));
    // The static reference is marked and drained before the walk ends, so nothing is pending
    // afterwards and no second walk starts.
    EXPECT_EQ(g_Walk.ended, 1);
}

namespace
{
// Reports one object as the walk ends, as the managed runtime hands over its last batch.
int32_t g_ReportedAtEnd = 0;
// Counted apart from ManagedWalk::ended, which WalkBegin sets back to 0 for the second walk.
int g_WalksEnded = 0;

void WalkEndReporting(void* walk)
{
    auto& state = *static_cast<ManagedWalk*>(walk);
    ++g_WalksEnded;
    if (g_ReportedAtEnd != 0)
    {
        state.mark(g_ReportedAtEnd, state.collector);
        // Cleared so that the next walk reports nothing and the loop in UnloadUnusedAssets can
        // stop.
        g_ReportedAtEnd = 0;
    }
}
} // namespace

// An object the managed walk names only as it ends is traversed like any other: what it
// references stays loaded too.
TEST_F(UnloadTest, WhatTheManagedWalkReportsAsItEndsKeepsItsReferences)
{
    UnloadScriptingHooks hooks;
    // No statics hook is set, so the only managed report is the one made as the walk ends.
    hooks.livenessBegin = &WalkBegin;
    hooks.livenessEnd = &WalkEndReporting;
    SetUnloadScriptingHooks(hooks);
    g_ReportedAtEnd = m_IDs[3];
    g_WalksEnded = 0;
    // The first walk's end marks 3 and leaves it pending; a second walk starts, draining marks 4,
    // and the second end adds nothing.
    UnloadUnusedAssets(true);
    EXPECT_TRUE(Loaded(m_IDs[3]));
    EXPECT_TRUE(Loaded(m_IDs[4])); // referenced by 3 only
    EXPECT_FALSE(Loaded(m_IDs[1]));
    EXPECT_FALSE(Loaded(m_IDs[2]));
    // One more walk looked at what the last batch named, and found nothing new.
    EXPECT_EQ(2, g_WalksEnded);
}

TEST_F(UnloadTest, ScriptComponentOnAGameObjectIsARoot)
{
    RegisterClass<GameObject>();
    GameObject* owner = Make<GameObject>();
    ASSERT_NE(owner, nullptr);
    TestBehaviour* attached = Make<TestBehaviour>();
    // The owner is what turns the behaviour into a root. With managed references off, its m_Ref is
    // followed by the ordinary transfer, which reaches 3 and then 4.
    attached->SetGameObjectInternal(owner);
    attached->m_Ref.SetInstanceID(m_IDs[3]);
    UnloadUnusedAssets(false);
    EXPECT_TRUE(Loaded(attached->GetInstanceID()));
    EXPECT_TRUE(Loaded(owner->GetInstanceID())); // run-time game objects are never candidates
    EXPECT_TRUE(Loaded(m_IDs[3]));
    EXPECT_TRUE(Loaded(m_IDs[4]));
    EXPECT_FALSE(Loaded(m_IDs[1]));
    attached->SetGameObjectInternal(nullptr);
}

namespace
{
int32_t g_LoadDuringMarking = 0;

void LoadWhileMarking(void*)
{
    // Runs after the candidates were gathered, so the object loaded here is not among them.
    GetPersistentManager().LoadObjectOnDemand(g_LoadDuringMarking);
}
} // namespace

TEST_F(UnloadTest, LoadingDuringMarkingIsReportedAndTheLoadedObjectSurvives)
{
    TestComponent* root = Make<TestComponent>();
    root->m_Ref.SetInstanceID(m_IDs[1]);
    // Texture 5 has to be out of memory first, or the load during marking would not change the
    // object count.
    UnloadUnusedAssets(false); // frees the lone texture
    ASSERT_FALSE(Loaded(m_IDs[5]));
    g_LoadDuringMarking = m_IDs[5];
    OutputCapture capture;
    GetEngineEventCallbacks().collectSceneRoots.Register(&LoadWhileMarking);
    UnloadUnusedAssets(false);
    GetEngineEventCallbacks().collectSceneRoots.Unregister(&LoadWhileMarking);
    EXPECT_TRUE(capture.Contains(
        "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    EXPECT_TRUE(Loaded(m_IDs[5]));
    EXPECT_TRUE(Loaded(m_IDs[1]));
    EXPECT_FALSE(Loaded(m_IDs[3]));
}
