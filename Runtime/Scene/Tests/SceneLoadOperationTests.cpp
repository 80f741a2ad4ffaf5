/*
 * Runs scene load operations from queueing to activation over small files written for each test,
 * and checks which objects woke, which hooks ran and in what order. Callbacks installed by the
 * fixture append to one shared log, so a whole activation can be compared with a list of strings.
 * Some tests queue the operation and pump frames through the preload manager; others build it
 * themselves and call the background step, the integration passes and the finishing step by hand,
 * in that order. A test releases its own reference when it is through, while a queued operation
 * has a second one held by the queue.
 */
#include "Runtime/Serialize/Loading/Tests/LoadingTestSupport.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Serialize/Loading/PreloadManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"

using namespace loading_test;

namespace
{
// The callbacks are plain functions without access to the fixture, so they share this static list.
// It outlives a test, which is why SetUp clears it.
std::vector<std::string>& HookLog()
{
    static std::vector<std::string> log;
    return log;
}

void OnPrepare()
{
    HookLog().push_back("prepare");
}
void OnClearWorld()
{
    HookLog().push_back("clearWorld");
}
void OnPlayerAfterAwake()
{
    HookLog().push_back("afterSceneAwake");
}
void OnActivationCompleted()
{
    HookLog().push_back("completed");
}
// The awakening's event lists, with the size of the awake queue and whether their scene
// is the one being integrated.
std::string Integrating(int32_t handle)
{
    // There may be no loading scene at all, which counts as a mismatch too. The matching case adds
    // nothing, so expected lists stay short: "before2" is right, "before2 (not integrating)" makes
    // the comparison fail and says why.
    const LoadedScene* integrating = GetRuntimeSceneManager().GetLastLoadingScene();
    return integrating != nullptr && integrating->GetHandle() == handle ? "" : " (not integrating)";
}
void OnBeforeAwake(int32_t handle, AwakeFromLoadQueue& queue, int32_t)
{
    // The number counts scene objects about to wake. For the fixture's scene it is 2: the manager
    // is left out and the scene's own material is integrated as an asset, not queued here.
    HookLog().push_back("before" + std::to_string(queue.GetSize()) + Integrating(handle));
}
void OnAfterAwake(int32_t handle, AwakeFromLoadQueue&, int32_t)
{
    HookLog().push_back("after" + Integrating(handle));
}

class LoadSceneTest : public LoadingFixture
{
protected:
    void SetUp() override
    {
        LoadingFixture::SetUp();
        HookLog().clear();
        CreateRuntimeSceneManager();
        SceneLoadingHooks hooks;
        hooks.prepareSceneChange = &OnPrepare;
        hooks.sceneActivationCompleted = &OnActivationCompleted;
        SetSceneLoadingHooks(hooks);
        PlayerSceneLoadHooks player;
        player.ClearWorldForSingleSceneLoad = &OnClearWorld;
        player.AfterSceneAwake = &OnPlayerAfterAwake;
        SetPlayerSceneLoadHooks(player);
        // Unlike the hook structs, which are replaced as a whole, these are added one by one, so
        // TearDown has to remove each by the same function pointer.
        GetEngineEventCallbacks().beforeSceneAwake.Register(&OnBeforeAwake);
        GetEngineEventCallbacks().afterSceneAwake.Register(&OnAfterAwake);

        m_Shared = PathOf("sharedassets0.assets");
        m_Scene = PathOf("level0");
        // Shared assets: preload data naming the material, the material and its texture.
        ASSERT_TRUE(WriteSharedAssetsFile(m_Shared, {{0, 2}},
                                          {{2, TestMaterial::kClassID, 20, 0, 3}, {3, TestTexture::kClassID, 30}}));
        // The scene: a project-wide manager (never loaded with a scene), two scene
        // objects (one using the shared material) and an asset of its own.
        ASSERT_TRUE(WriteTestFile(m_Scene,
                                  {{1, TestGlobalManager::kClassID, 1},
                                   {2, TestSceneObject::kClassID, 2, 1, 2},
                                   {3, TestSceneObject::kClassID, 3},
                                   {4, TestMaterial::kClassID, 4}},
                                  {m_Shared}));
        // The IDs follow from path and object number, before anything is loaded. Tests can
        // therefore look them up at any moment, and a null result means that the object is not
        // integrated yet.
        m_SharedMaterial = m_Manager->SerializedObjectIdentifierToInstanceID(m_Shared, 2);
        m_SharedTexture = m_Manager->SerializedObjectIdentifierToInstanceID(m_Shared, 3);
    }
    void TearDown() override
    {
        GetEngineEventCallbacks().beforeSceneAwake.Unregister(&OnBeforeAwake);
        GetEngineEventCallbacks().afterSceneAwake.Unregister(&OnAfterAwake);
        // Default-constructed structs take out all hooks of their kind in one go, so none of these
        // callbacks stays installed for a later test.
        SetSceneLoadingHooks(SceneLoadingHooks());
        SetPlayerSceneLoadHooks(PlayerSceneLoadHooks());
        SetTexturePendingUploadFunction(nullptr);
        // Operations still queued drop their scenes with the scene manager still there.
        ReleasePreloadManager();
        DestroyRuntimeSceneManager();
        LoadingFixture::TearDown();
    }

    // A scene record as the scene manager makes one for a load.
    LoadedScene* NewScene()
    {
        LoadedScene* scene = GetRuntimeSceneManager().CreateScene("Assets/Level0.scene", m_Shared.c_str(), 0);
        // Starting from kLoading matters to the tests that later expect kLoaded: the change can
        // then only come from the load itself.
        scene->SetLoadingState(LoadedScene::kLoading);
        return scene;
    }

    // The values of the scene objects that woke from a file, in order.
    std::vector<int32_t> WokenSceneValues() const
    {
        std::vector<int32_t> values;
        // Shared materials and textures may be in the awake log as well; the cast drops them, so a
        // test compares scene objects alone. Since the mode is checked in here, each caller also
        // verifies how its objects woke.
        for (const AwakeRecord& record : AwakeLog())
        {
            if (auto* object = ObjectCast<TestSceneObject>(FindObjectInMap(record.instanceID)))
            {
                EXPECT_EQ(record.mode, 3);
                values.push_back(object->m_Value);
            }
        }
        return values;
    }

    std::string m_Shared;
    std::string m_Scene;
    int32_t m_SharedMaterial = 0;
    int32_t m_SharedTexture = 0;
};
} // namespace

TEST_F(LoadSceneTest, LoadsInTheBackgroundWhileFramesAdvanceAndActivatesOnlyWhenAllowed)
{
    LoadedScene* scene = NewScene();
    LoadSceneOperation* operation =
        QueueSceneLoad(scene, m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    // Set before the first frame is pumped. Integration happens in those frames, so a later call
    // could come after the scene had already activated.
    operation->SetAllowSceneActivation(false);

    std::vector<float> progress;
    ASSERT_TRUE(RunFramesUntil(
        [&]
        {
            progress.push_back(operation->GetProgress());
            // The loaded state covers the background reading only. The texture in the map shows
            // that integration has also got through the shared assets, which is as far as a
            // held-back load can go.
            return operation->GetState() == PreloadManagerOperation::kStateLoaded &&
                   FindObjectInMap(m_SharedTexture) != nullptr;
        }));
    // Extra frames give a wrongly permitted activation the chance to show itself before the checks
    // below.
    for (int frame = 0; frame < 5; ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        progress.push_back(operation->GetProgress());
    }
    // Held back: shared assets are integrated, the scene is not.
    EXPECT_FALSE(operation->IsDone());
    // Progress stops at 0.9 while activation is pending; the last tenth comes with completion,
    // where exactly 1.0 is expected.
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_TRUE(HookLog().empty());
    EXPECT_EQ(LoadedScene::kLoading, scene->GetLoadingState());
    EXPECT_TRUE(WokenSceneValues().empty());
    ASSERT_NE(FindObjectInMap(m_SharedMaterial), nullptr);
    // Progress may stand still between two samples but must not fall.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i], progress[i - 1]);
    for (float value : progress)
        EXPECT_LE(value, 0.9f + 1e-6f);

    operation->SetAllowSceneActivation(true);
    ASSERT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // An additive load runs neither the prepare and clear hooks nor the completion ones, so just
    // the two awake events are logged.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"before2", "after"}));
    EXPECT_EQ(LoadedScene::kLoaded, scene->GetLoadingState());
    EXPECT_EQ(0u, GetRuntimeSceneManager().GetLoadingSceneCount());
    EXPECT_EQ(WokenSceneValues(), (std::vector<int32_t>{2, 3}));

    // The scene object's reference reaches the shared material; the scene's manager
    // was left out and the scene's own asset was integrated as an asset.
    dynamic_array<Object*> sceneObjects(kMemTempAlloc);
    FindLoadedObjectsOfClass(TestSceneObject::kClassID, sceneObjects, true);
    ASSERT_EQ(sceneObjects.size(), 2u);
    // Index 0 has to be the scene's object 2, the one written with a reference; object 3 has none.
    EXPECT_EQ(static_cast<TestSceneObject*>(sceneObjects[0])->m_Ref.GetInstanceID(), m_SharedMaterial);
    dynamic_array<Object*> managers(kMemTempAlloc);
    FindLoadedObjectsOfClass(TestGlobalManager::kClassID, managers, false);
    EXPECT_TRUE(managers.empty());
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindLoadedObjectsOfClass(TestMaterial::kClassID, materials, false);
    // One is the shared material, the other the scene's own object 4.
    EXPECT_EQ(materials.size(), 2u);
    operation->Release();
}

// Steps the operation by hand, outside the queue, so that each integration pass can be observed
// separately. The test therefore plays the manager's part: it runs the background step on its own
// thread and sets the loaded state before integrating.
TEST_F(LoadSceneTest, ActivationComesOnePassAfterTheLastObjectIsIntegrated)
{
    LoadSceneOperation* operation =
        new LoadSceneOperation(NewScene(), m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    operation->RunOnLoadingThread();
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    operation->SetState(PreloadManagerOperation::kStateLoaded);
    EXPECT_FALSE(operation->IntegrateWithinBudget(1000)); // integrates everything, defers
    EXPECT_NE(FindObjectInMap(m_SharedTexture), nullptr);
    // True means that nothing is left to integrate or wait for, and FinishOnMainThread may follow;
    // the scene objects are awake after that call.
    EXPECT_TRUE(operation->IntegrateWithinBudget(1000));
    operation->FinishOnMainThread();
    EXPECT_EQ(WokenSceneValues(), (std::vector<int32_t>{2, 3}));
    operation->Release();
}

TEST_F(LoadSceneTest, ModesDecideWhatHappensAroundTheAwakening)
{
    struct Case
    {
        int32_t mode;
        std::vector<std::string> hooks;
    };
    // The scene manager's own steps with kept objects and scripts are followed in its
    // tests; here the awakening is framed by the steps from above it.
    const Case cases[] = {
        {LoadSceneOperation::kModeSingle,
         {"prepare", "clearWorld", "before2", "after", "afterSceneAwake", "completed"}},
        {LoadSceneOperation::kModeAdditive, {"before2", "after"}},
        {LoadSceneOperation::kModeFirstScene,
         {"prepare", "clearWorld", "before2", "after", "afterSceneAwake", "completed"}},
    };
    // The rows share one fixture, so the log is emptied for each. That "before2" is expected every
    // time also shows that a load wakes its own two objects and none from the rows before.
    for (const Case& row : cases)
    {
        HookLog().clear();
        LoadedScene* scene = NewScene();
        LoadSceneOperation* operation = new LoadSceneOperation(scene, m_Scene.c_str(), m_Shared.c_str(), row.mode, false);
        operation->RunOnLoadingThread();
        operation->SetState(PreloadManagerOperation::kStateLoaded);
        // Takes at least two passes, because the pass that integrates the last object still
        // returns false.
        while (!operation->IntegrateWithinBudget(1000))
        {
        }
        operation->FinishOnMainThread();
        EXPECT_EQ(HookLog(), row.hooks) << "mode " << row.mode;
        EXPECT_EQ(LoadedScene::kLoaded, scene->GetLoadingState()) << "mode " << row.mode;
        operation->Release();
    }
}

TEST_F(LoadSceneTest, SingleSceneLoadIsFollowedByAnUnloadOfUnusedAssets)
{
    // Has to exist before the frame below, during which the unload prints its messages.
    OutputCapture capture;
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeSingle, true);
    // Must complete next frame: one frame finishes the scene and the unload.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    // An empty queue shows that the unload has finished in the same frame too, not just the scene
    // load.
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    EXPECT_TRUE(capture.Contains("Unloading "));
    EXPECT_TRUE(capture.Contains("Unused Serialized files"));
    operation->Release();
}

TEST_F(LoadSceneTest, SceneWithoutPreloadDataOrSharedAssetsStillLoads)
{
    const std::string plain = PathOf("plain.assets");
    ASSERT_TRUE(WriteTestFile(plain, {{1, TestTexture::kClassID, 9}}));
    // The first round names a shared file that exists but carries no preload data, the second
    // names no shared file.
    for (const std::string& shared : {plain, std::string()})
    {
        // Without this the second round would also find the records of the first and could read 2,
        // 3, 2, 3.
        AwakeLog().clear();
        LoadSceneOperation* operation =
            QueueSceneLoad(NewScene(), m_Scene.c_str(), shared.c_str(), LoadSceneOperation::kModeAdditive, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(operation->IsDone());
        EXPECT_EQ(WokenSceneValues(), (std::vector<int32_t>{2, 3}));
        operation->Release();
    }
}

namespace
{
AsyncUploadCommand g_PendingCommand;

// Reports the same single command for whichever texture is asked about. It is handed out by
// pointer, so a later change to completionCount by the test reaches the waiting load.
bool PendingUpload(Object& texture, AsyncUploadCommand*& command, int32_t& count)
{
    command = &g_PendingCommand;
    count = 1;
    return true;
}
} // namespace

TEST_F(LoadSceneTest, TextureWaitingForItsUploadHoldsTheOperationOpen)
{
    g_PendingCommand.completionCount = 1;
    SetTexturePendingUploadFunction(&PendingUpload);
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    ASSERT_TRUE(RunFramesUntil([&] { return operation->GetState() == PreloadManagerOperation::kStateLoaded; }));
    // Activation was never forbidden here, so the texture's upload is the one thing that can keep
    // the operation open through these frames.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    // Waiting is per object: the material that refers to the texture is integrated while the
    // texture itself is still held back.
    EXPECT_EQ(FindObjectInMap(m_SharedTexture), nullptr);
    EXPECT_NE(FindObjectInMap(m_SharedMaterial), nullptr);

    g_PendingCommand.completionCount = 2; // the upload finished
    ASSERT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
    EXPECT_NE(FindObjectInMap(m_SharedTexture), nullptr);
    operation->Release();
}

TEST_F(LoadSceneTest, UnreadableSceneIsReportedAndActivatesEmpty)
{
    OutputCapture capture;
    // A scene file that is not a serialized file at all: its first bytes read as a
    // format version far above ours.
    const std::string missing = PathOf("level9");
    FILE* file = fopen(missing.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("not a serialized file, just some text that is long enough to hold a header", file);
    fclose(file);
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), missing.c_str(), "", LoadSceneOperation::kModeAdditive, true);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(capture.Contains("Failed to load '" + missing + "' because its serialized file version is higher"));
    EXPECT_TRUE(WokenSceneValues().empty());
    // The awake events fire even when nothing could be read, so their listeners must cope with an
    // empty queue.
    EXPECT_EQ(HookLog(), (std::vector<std::string>{"before0", "after"}));
    operation->Release();
}

// The message logged after the one holding `message` (each message is captured from the
// console and from the log handler), without its line break.
std::string LineAfter(const std::string& message)
{
    const std::vector<std::string>& lines = OutputCapture::Lines();
    size_t i = 0;
    // With captured lines M, M, N, N and message M, this loop stops at index 0 and the next one at
    // index 2, which gives N.
    while (i < lines.size() && lines[i].find(message) == std::string::npos)
        ++i;
    while (i < lines.size() && lines[i].find(message) != std::string::npos)
        ++i;
    // Also reached when the message was never logged. The returned text names the message, so a
    // failed comparison tells what was looked for.
    if (i == lines.size())
        return "(no line after \"" + message + "\")";
    std::string line = lines[i];
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

TEST_F(LoadSceneTest, MissingSceneFileIsReported)
{
    OutputCapture capture;
    const std::string missing = PathOf("level-not-there");
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), missing.c_str(), "", LoadSceneOperation::kModeAdditive, true);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(capture.Contains("Unknown error occurred while loading '" + missing + "'."));
    // Looks for part of the line only; the file name that follows is left open.
    EXPECT_NE(LineAfter("Unknown error occurred while loading '" + missing + "'.").find("'" + missing + "' is not there: no file '"),
              std::string::npos);
    EXPECT_TRUE(WokenSceneValues().empty());
    operation->Release();
}

// A scene file that is there but damaged: after the message, one line names the file and
// the first thing that failed in it.
TEST_F(LoadSceneTest, ADamagedSceneFileNamesItselfAndWhereItsReadingStopped)
{
    const std::string damaged = PathOf("level-cut");
    ASSERT_TRUE(WriteTestFile(damaged, {{1, TestTexture::kClassID, 9}, {2, TestTexture::kClassID, 10}}));
    std::string bytes;
    {
        // Binary mode keeps the byte count exact, and the enclosing block closes the file before
        // it is opened again for writing.
        std::ifstream in(damaged, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t whole = bytes.size();
    // Cuts three bytes off the end while the header keeps the full size. A file of 100 bytes would
    // be reported as size 100 against 97 bytes of data. The temporary stream is flushed and closed
    // at the end of this statement, so the cut file is complete before the load starts.
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes.substr(0, whole - 3);
    OutputCapture capture;
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), damaged.c_str(), "", LoadSceneOperation::kModeAdditive, true);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(LineAfter("Unknown error occurred while loading '" + damaged + "'."),
              "'" + damaged + "' could not be read: file size " + std::to_string(whole) + " runs past the end of the data (" +
                  std::to_string(whole - 3) + " bytes), at the header.");
    EXPECT_TRUE(WokenSceneValues().empty());
    operation->Release();
}

TEST_F(LoadSceneTest, OperationDroppedBeforeActivationAbandonsItsScene)
{
    LoadedScene* scene = NewScene();
    LoadSceneOperation* operation =
        QueueSceneLoad(scene, m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    // The queue still holds its reference, so the operation and its scene live on until Stop drops
    // it.
    operation->Release();
    GetPreloadManager().Stop(); // never ran: the queue's reference goes too
    EXPECT_FALSE(GetRuntimeSceneManager().ContainsScene(scene));

    // A finished load leaves nothing to abandon.
    scene = NewScene();
    LoadSceneOperation* finished =
        QueueSceneLoad(scene, m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, true);
    GetPreloadManager().UpdatePreloading();
    ASSERT_TRUE(finished->IsDone());
    finished->Release();
    // Releasing a completed operation must leave the scene with the manager, in contrast to the
    // dropped one above.
    EXPECT_TRUE(GetRuntimeSceneManager().ContainsScene(scene));
}

namespace
{
// A procedural system as the load operations see it: busy for a number of updates.
struct ProceduralStandIn
{
    // One shared instance lets the hooks, which capture nothing, reach the same counters as the
    // test.
    static ProceduralStandIn& Get()
    {
        static ProceduralStandIn s_StandIn;
        return s_StandIn;
    }
    std::atomic<int32_t> startedLoads{0};
    std::atomic<int32_t> busyUpdates{0};
    // Holds the flush argument of each update in call order. Unlike the counters it is not atomic,
    // so the update hook and the test must not use it at the same time.
    std::vector<bool> updates;
};
} // namespace

// Each load counts its start with the procedural system, and a scene load is not done while
// the system is busy: its integration lets the system update, with the flush bit when the
// caller waits for everything.
TEST_F(LoadSceneTest, AnOperationCountsItsStartAndWaitsForABusyProceduralSystem)
{
    ProceduralStandIn& standIn = ProceduralStandIn::Get();
    // The instance is static and keeps its values, so the start count and the record are reset
    // before use.
    standIn.startedLoads = 0;
    standIn.updates.clear();
    PreloadProceduralHooks hooks;
    hooks.isProcessing = [] { return ProceduralStandIn::Get().busyUpdates.load() > 0; };
    hooks.update = [](bool flush) {
        ProceduralStandIn::Get().updates.push_back(flush);
        // Each update uses up one unit of work: from 3 the system is busy for three updates, then
        // isProcessing turns false and the load can finish.
        ProceduralStandIn::Get().busyUpdates.fetch_sub(1);
    };
    hooks.noteStartedLoad = [] { ProceduralStandIn::Get().startedLoads.fetch_add(1); };
    SetPreloadProceduralHooks(hooks);

    standIn.busyUpdates = 3;
    LoadSceneOperation* operation =
        QueueSceneLoad(NewScene(), m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    ASSERT_TRUE(RunFramesUntil([&] { return operation->IsDone(); }));
    EXPECT_EQ(1, standIn.startedLoads.load());
    // Three frames of updates without the flush, then done.
    EXPECT_EQ((std::vector<bool>{false, false, false}), standIn.updates);
    EXPECT_EQ(WokenSceneValues(), (std::vector<int32_t>{2, 3}));
    operation->Release();

    standIn.busyUpdates = 2;
    standIn.updates.clear();
    operation = QueueSceneLoad(NewScene(), m_Scene.c_str(), m_Shared.c_str(), LoadSceneOperation::kModeAdditive, false);
    // Pumps frames only until the background reading is done. A further frame could integrate
    // without the flush and put a false into the record.
    ASSERT_TRUE(RunFramesUntil([&] { return operation->GetState() == PreloadManagerOperation::kStateLoaded; }));
    // The count was not reset after the first load, so the second brings it to 2.
    EXPECT_EQ(2, standIn.startedLoads.load());
    // The limit keeps an operation that never finishes from hanging the test; the check after the
    // loop then reports it.
    for (int32_t pass = 0; pass < 100 && !operation->IsDone(); ++pass)
        GetPreloadManager().IntegrateNextOperation(PreloadManager::kIntegrateFlush, 1000);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ((std::vector<bool>{true, true}), standIn.updates);
    operation->Release();
    // TearDown does not reset these hooks, so the test removes them itself.
    SetPreloadProceduralHooks(PreloadProceduralHooks());
}
