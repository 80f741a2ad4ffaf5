// The GI data files and their store: names, the stream's window, every reader against
// short, lying and foreign files, the store's loading and unloading rules, and the
// "EnlightenWorker" thread group.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnlightenSystems.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/RadiosityDataStore.h"
#include "Runtime/GI/Enlighten/Tests/Fuzz/GIDataFilesFuzzTarget.h"
#include "Runtime/GI/Enlighten/Tests/GIDataBuilder.h"

namespace gi_data_files_test
{
using namespace gi_data_builder;

// Shared by the log handler, which fills it, and by Logged, which searches it. It is global
// because the handler is a plain function pointer with no context argument.
std::vector<std::string> g_Messages;

// Gives each test its own folder, named by process id and test name, so that test processes
// running side by side do not see each other's files.
class GIDataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file layer has to be up before a reader runs. TearDown goes the other way round: it
        // deletes the folder first and then closes the layer.
        InitializeFileSystemLayer();
        m_Folder = (std::filesystem::temp_directory_path() /
                    ("talvo-gi-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                       .string();
        // A crashed run may have left a folder under the same name, and its old files could make a
        // missing-file test pass or fail wrongly.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        g_Messages.clear();
        // The radiosity hash is the key the tests write and load a system's files by. Only its
        // being distinct from the input hash matters here, not its value.
        m_System.radiosityHash = Hash128(0x1111, 0x2222);
        m_System.inputHash = Hash128(0x3333, 0x4444);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_Folder);
        CleanupFileSystemLayer();
    }

    // Matches any part of a message, so a test can check the fixed beginning and leave out the
    // path that follows it.
    bool Logged(const std::string& text) const
    {
        for (const std::string& message : g_Messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string m_Folder;
    TestSystem m_System;
};

// Captures the log of one test.
struct LogCapture
{
    // Only registers the handler and does not empty g_Messages, which SetUp does. The destructor
    // must pass the same function to take it off again, so keep the object alive for as long as
    // messages are expected.
    LogCapture() { RegisterLogHandler(&Handler); }
    ~LogCapture() { UnregisterLogHandler(&Handler); }
    static void Handler(const char* message, const char*, LogType, bool) { g_Messages.push_back(message); }
};

TEST(GIDataNames, FileNamesFolderAndSolverNames)
{
    // Each 64-bit half is printed lowest byte first: 0x0123456789abcdef becomes efcdab8967452301.
    // The first two digits name the subfolder and are repeated in the file name.
    const Hash128 hash(0x0123456789abcdefull, 0xfedcba9876543210ull);
    const EngineString name = GetGIDataFileName(hash, "iws.neo");
    EXPECT_EQ(std::string("ef/efcdab8967452301") + "1032547698badcfe.iws.neo", name.c_str());
    EXPECT_STREQ("neo", GetSolverTypeName(-1));
    // Numbers without a solver of their own, here 2 and 99, give "nil" instead of reading past a
    // table, while -1 is a valid choice and means "neo".
    EXPECT_STREQ("nil", GetSolverTypeName(2));
    EXPECT_STREQ("nil", GetSolverTypeName(99));
    EXPECT_STREQ("ref", GetSolverTypeName(0));
    // The folder "GI" goes between the scene's directory and its name, and the extension is
    // dropped whatever it is. A path without a directory must not gain a leading slash.
    EXPECT_STREQ("Assets/Scenes/GI/Level1", EnlightenRuntimeManager::GetGIFolderOfScenePath("Assets/Scenes/Level1.scene").c_str());
    EXPECT_STREQ("GI/Level1", EnlightenRuntimeManager::GetGIFolderOfScenePath("Level1.ext").c_str());
}

TEST(GIDataNames, WorkerThreadCountFromTheCPUShare)
{
    // A quarter of two processors is half a thread, but at least one must run. Shares outside 0 to
    // 100 are held in range: 150 percent of 6 stays 6, and -5 percent of 8 still gives 1.
    EXPECT_EQ(1, EnlightenRuntimeManager::ComputeWorkerThreadCount(2, 25));
    EXPECT_EQ(6, EnlightenRuntimeManager::ComputeWorkerThreadCount(6, 100));
    EXPECT_EQ(6, EnlightenRuntimeManager::ComputeWorkerThreadCount(6, 150));
    EXPECT_EQ(1, EnlightenRuntimeManager::ComputeWorkerThreadCount(8, -5));
    EXPECT_EQ(4, EnlightenRuntimeManager::ComputeWorkerThreadCount(8, 50));
}

TEST(GIDataNames, ColourConversions)
{
    // 0.04 lies on the straight part of the sRGB curve, hence the division by 12.92. Above 1 a
    // plain power takes over: 2 to the 2.2 is about 4.595, where the sRGB formula would give about
    // 4.95.
    EXPECT_FLOAT_EQ(0.04f / 12.92f, GammaToLinearSpace(0.04f));
    EXPECT_FLOAT_EQ(1.0f, GammaToLinearSpace(1.0f));
    EXPECT_NEAR(4.595f, GammaToLinearSpace(2.0f), 1e-3f);
    EXPECT_FLOAT_EQ(0.0f, LinearToGammaSpace(-1.0f));
    EXPECT_NEAR(0.5f, LinearToGammaSpace(GammaToLinearSpace(0.5f)), 1e-5f);
}

TEST_F(GIDataFilesTest, EveryKindReadsBackAndTheStoreCommitsIt)
{
    WriteSystem(m_Folder, m_System, Hash128(5, 6));
    const Hash128 probeSet(7, 8);
    WriteFile(m_Folder, probeSet, "rpc.neo", ProbeSetCoreFile(probeSet, 3));
    WriteFile(m_Folder, probeSet, "pos", PositionsFile(3));

    // Each load call adds its part to the entry of the same hash, so one RadiosityData ends up
    // holding workspace, core, images and texture.
    RadiosityDataStore store;
    EXPECT_TRUE(store.LoadInputWorkspace(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_TRUE(store.LoadVisibilityData(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_TRUE(store.LoadSystemCore(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_TRUE(store.LoadMaterialData(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_TRUE(store.LoadProbeSet(m_Folder.c_str(), probeSet));
    // The entry can be found as soon as it is loaded, although GetLoadedSystems stays empty until
    // CommitNewData moves the hash there.
    RadiosityData* data = store.FindSystemData(m_System.radiosityHash);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(16, Enlighten::GetNumInputSamples(data->inputWorkspace));
    ASSERT_NE(nullptr, data->systemCore);
    EXPECT_EQ(4, data->systemCore->outputWidth);
    EXPECT_EQ(nullptr, data->systemCore->sections[3].data) << "section 4 is read only when asked for";
    EXPECT_NE(nullptr, data->systemCore->sections[2].data);
    ASSERT_NE(nullptr, data->ecmImage);
    EXPECT_EQ(4, data->ecmImage->width);
    ASSERT_NE(nullptr, data->rgbxTexture);
    EXPECT_EQ(4, data->rgbxTexture->GetWidth());
    ASSERT_NE(nullptr, store.FindProbeSetData(probeSet));
    EXPECT_EQ(3u, store.FindProbeSetData(probeSet)->positions->GetCount());

    // The run-time buffers come with the first use, sized from the core (output >> 1).
    int32_t width = 0, height = 0;
    // The core's output is 4 wide, and 4 >> 1 gives the 2 expected here.
    ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
    EXPECT_EQ(2, width);
    EXPECT_NE(nullptr, data->GetAlbedoBuffer());
    EXPECT_NE(nullptr, data->GetDynamicMaterialWorkspace());

    EXPECT_TRUE(store.GetLoadedSystems().Empty());
    store.CommitNewData();
    EXPECT_TRUE(store.GetLoadedSystems().Contains(m_System.radiosityHash));
    // The set's hash stands for its content, so comparing it before and after shows that a commit
    // with nothing new leaves the set alone.
    const Hash128 before = store.GetLoadedSystems().GetHash();
    store.CommitNewData();
    EXPECT_EQ(before, store.GetLoadedSystems().GetHash()) << "a second commit changes nothing";

    // Equal content in another order removes nothing; an empty desired set unloads.
    SortedHashSet<Hash128> desired;
    // The same hash goes in twice: a duplicate in the desired set must not make the store drop a
    // system that is still wanted.
    desired.Add(m_System.radiosityHash);
    desired.Add(m_System.radiosityHash);
    store.RemoveSystemsNotIn(desired);
    EXPECT_NE(nullptr, store.FindSystemData(m_System.radiosityHash));
    store.RemoveSystemsNotIn(SortedHashSet<Hash128>());
    EXPECT_EQ(nullptr, store.FindSystemData(m_System.radiosityHash));
    // The store holds no such hash. Nothing is checked afterwards; the call only has to return.
    store.UnloadSystem(Hash128(99, 99));
}

TEST_F(GIDataFilesTest, AMissingEcmUnloadsTheWholeSystem)
{
    LogCapture log;
    WriteSystem(m_Folder, m_System, Hash128(5, 6));
    // Only the ecm file goes, so the core file itself is still there and the failure below can
    // come from nothing else.
    std::filesystem::remove(std::filesystem::path(m_Folder) /
                            GetGIDataFileName(m_System.radiosityHash, "ecm").c_str());
    RadiosityDataStore store;
    EXPECT_TRUE(store.LoadInputWorkspace(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_TRUE(store.LoadVisibilityData(m_Folder.c_str(), m_System.radiosityHash));
    // Loading the core also needs the ecm image. When that fails, the workspace and visibility
    // data loaded just before go too, and the hash leaves the new systems, so a later commit
    // cannot publish half a system.
    EXPECT_FALSE(store.LoadSystemCore(m_Folder.c_str(), m_System.radiosityHash));
    EXPECT_EQ(nullptr, store.FindSystemData(m_System.radiosityHash));
    EXPECT_FALSE(store.GetNewSystems().Contains(m_System.radiosityHash));
    EXPECT_TRUE(Logged("Failed opening GI file: '"));
}

TEST_F(GIDataFilesTest, ShortLyingAndForeignFilesAreRefused)
{
    LogCapture log;
    // The extension picks the reader in the loop below, and the label names the case in a failure
    // message.
    struct Case
    {
        const char* what;
        const char* extension;
        Bytes bytes;
    };
    Bytes wrongMagic = SystemCoreFile(m_System);
    // Flipping every bit of the first byte makes the magic differ whatever its value is.
    wrongMagic.data[0] ^= 0xFF;
    // Of the 15 bytes cut below, 12 are section 4 and 3 belong to section 3. Cutting 12 or fewer
    // would touch only the skipped section and would not test the kept one.
    Bytes shortCore = SystemCoreFile(m_System);
    // Cut inside section 3, which is kept (section 4, skipped, is 12 bytes).
    shortCore.data.erase(shortCore.data.end() - 15, shortCore.data.end());
    Bytes lyingSection = InputWorkspaceFile(m_System);
    // The first section's length field claims far more than follows.
    const int32_t huge = 0x7FFFFFF0;
    // The value is 16 below 2 to the 31st, still positive as an int32, so adding 16 or more to it
    // in 32 bits would overflow. The reader has to compare it with what is left in the file.
    std::memcpy(&lyingSection.data[8 + 16 + 4], &huge, 4);
    Bytes lyingCount = InputWorkspaceFile(m_System);
    const uint32_t many = 1000;
    // The count sits right behind the length field, which stays correct here, so only a check of
    // the count against the section's size can catch this case.
    std::memcpy(&lyingCount.data[8 + 16 + 8], &many, 4);
    Bytes lyingVisibility;
    // The leading 8 matches the eight bytes that follow, so the block itself reads in full and the
    // refusal must come from the count of 1000.
    lyingVisibility.Put<int32_t>(8).Put<uint32_t>(1000).Put<uint32_t>(0);
    const Case cases[] = {
        {"another magic", "rsc.neo", wrongMagic},
        {"a short core", "rsc.neo", shortCore},
        {"a section longer than the file", "iws.neo", lyingSection},
        {"a sample count the section cannot hold", "iws.neo", lyingCount},
        {"a visibility count beyond its block", "vis", lyingVisibility},
        {"more probe positions than follow", "pos", Bytes().Put<uint32_t>(100000).Put(1.0f)},
    };
    for (const Case& c : cases)
    {
        // Without this a case could pass on the message of the case before it.
        g_Messages.clear();
        WriteFile(m_Folder, m_System.radiosityHash, c.extension, c.bytes);
        // Starts as true so that a branch which forgot to store its result would fail the check
        // after the loop's branches.
        bool read = true;
        if (std::string(c.extension) == "rsc.neo")
        {
            Enlighten::RadSystemCore* core = nullptr;
            // The pointer's type selects the overload. Solver type -1 stands for "neo", which
            // makes the reader open the rsc.neo file just written.
            read = ReadEnlightenDataFile(core, m_Folder.c_str(), m_System.radiosityHash, -1);
            // A refused file must leave the out pointer null, so the caller has nothing to
            // release.
            EXPECT_EQ(nullptr, core) << c.what;
        }
        else if (std::string(c.extension) == "iws.neo")
        {
            Enlighten::InputWorkspace* workspace = nullptr;
            read = ReadEnlightenDataFile(workspace, m_Folder.c_str(), m_System.radiosityHash, -1);
            EXPECT_EQ(nullptr, workspace) << c.what;
        }
        else if (std::string(c.extension) == "vis")
        {
            void* block = nullptr;
            read = ReadEnlightenVisibilityFile(block, m_Folder.c_str(), m_System.radiosityHash);
            EXPECT_EQ(nullptr, block) << c.what;
        }
        else
        {
            ProbeSetPositions* positions = nullptr;
            read = ReadEnlightenDataFile(positions, m_Folder.c_str(), m_System.radiosityHash);
            EXPECT_EQ(nullptr, positions) << c.what;
        }
        EXPECT_FALSE(read) << c.what;
        // This text differs from the one for a file that cannot be opened, which shows that the
        // file was found and turned down for its content.
        EXPECT_TRUE(Logged("Failed reading from: '")) << c.what;
    }

    // A count of 0 positions is an empty set, not a failure.
    WriteFile(m_Folder, m_System.radiosityHash, "pos", PositionsFile(0));
    ProbeSetPositions* positions = nullptr;
    EXPECT_TRUE(ReadEnlightenDataFile(positions, m_Folder.c_str(), m_System.radiosityHash));
    ASSERT_NE(nullptr, positions);
    EXPECT_EQ(0u, positions->GetCount());
    // A successful read hands the object to the caller, even when it holds no positions.
    DestroyProbeSetPositions(positions);
}

TEST_F(GIDataFilesTest, TheStreamWindowAndItsEnd)
{
    const std::string path = m_Folder + "/bytes";
    {
        // The inner block closes the file, so all 5000 bytes are written out before the accessor
        // opens it. Each byte is its index modulo 256, which lets a read be checked by position.
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            out.put(static_cast<char>(i & 0xFF));
    }
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(path.c_str(), kFileRead));
    {
        // The stream uses the accessor through a pointer, so it ends with this block, before Close
        // is called.
        TalvoGeoStream stream(&accessor);
        uint8_t two[2];
        stream.SetPosition(4095);
        // Read takes an element size and a count and returns whole elements: one element of two
        // bytes, at 4095 and 4096, holding 255 and 0.
        ASSERT_EQ(1u, stream.Read(two, 2, 1)) << "a read across the window's end goes to the file";
        EXPECT_EQ(4095 & 0xFF, two[0]);
        EXPECT_EQ(4096 & 0xFF, two[1]);
        EXPECT_EQ(4097u, stream.GetPosition());
        uint8_t one = 0;
        // Going back after the read that went to the file must give byte 10 again, not bytes left
        // over from the other position.
        stream.SetPosition(10);
        ASSERT_EQ(1u, stream.Read(&one, 1, 1));
        EXPECT_EQ(10, one);
        EXPECT_TRUE(stream.IsOk());
        // Past the end: the whole elements there were, and the stream is no longer ok.
        uint32_t words[4];
        stream.SetPosition(4992);
        // From 4992 to the end at 5000 there are 8 bytes, so two of the four words fit. The
        // position stays at 4992 after the short read, so a caller cannot count on it having
        // moved.
        EXPECT_EQ(2u, stream.Read(words, 4, 4));
        EXPECT_FALSE(stream.IsOk());
        EXPECT_EQ(4992u, stream.GetPosition());
    }
    accessor.Close();
}

TEST_F(GIDataFilesTest, FuzzSeedsParseAndGarbageDoesNot)
{
    // Valid files of every kind parse through the fuzz entry's path.
    const std::pair<GIDataKind, Bytes> valid[] = {
        {kGIDataInputWorkspace, InputWorkspaceFile(m_System)},
        {kGIDataVisibility, VisibilityFile(m_System)},
        {kGIDataClusterAlbedo, MaterialFile(m_System, Hash128(1, 2))},
        {kGIDataSystemCore, SystemCoreFile(m_System)},
        {kGIDataRgbx, RgbxFile(m_System)},
        {kGIDataImage, ImageFile(2, 3)},
        {kGIDataProbeSetCore, ProbeSetCoreFile(Hash128(1, 1), 2)},
        {kGIDataProbePositions, PositionsFile(2)},
    };
    for (const auto& entry : valid)
    {
        // The stream reads the bytes in place, so the table entry must outlive it.
        MemoryGeoStream stream(entry.second.data.data(), entry.second.data.size());
        EXPECT_TRUE(ParseAndReleaseGIData(entry.first, stream)) << entry.first;
        Bytes garbage;
        // As int32 these are -1, -1 and the largest positive value; as uint32 the first two are
        // the largest counts possible. The image reader sees -1 by -1, hence its exception below.
        garbage.Put<uint32_t>(0xFFFFFFFFu).Put<uint32_t>(0xFFFFFFFFu).Put<uint32_t>(0x7FFFFFFFu);
        MemoryGeoStream bad(garbage.data.data(), garbage.data.size());
        // An image of a non-positive size is an empty image.
        EXPECT_EQ(entry.first == kGIDataImage, ParseAndReleaseGIData(entry.first, bad)) << entry.first;
    }
}

// Hands out a fixed number of tasks and counts those that ran. The counters are atomic because
// worker threads call ExecuteNextTask; total is plain, so set it before Execute.
struct CountingWorker : Enlighten::ThreadTaskWorker
{
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    int total = 0;
    bool ExecuteNextTask(int32_t) override
    {
        // fetch_add returns the old value: with a total of 5, tickets 0 to 4 run and ticket 5 ends
        // the batch. The counter is not reset, so a second batch finds nothing to do.
        if (next.fetch_add(1) >= total)
            return false;
        done.fetch_add(1);
        return true;
    }
};

TEST(HLRTThreadGroupTest, BatchesRunOnTheWorkersAndTheThreadsStop)
{
    // The count covers the whole process, so the test compares with this starting value and not
    // with zero.
    const int32_t liveBefore = GetLiveEnlightenWorkerCount();
    HLRTThreadGroup* group = HLRTThreadGroup::Create(1);
    group->StopThreads(); // never started: nothing to do
    group->StartThreads();
    // A second start must not add threads; the count stays at the one thread the group was created
    // with.
    group->StartThreads();
    EXPECT_EQ(1, group->GetRunningThreadCount());
    EXPECT_EQ(liveBefore + 1, GetLiveEnlightenWorkerCount());
    CountingWorker worker;
    worker.total = 5;
    Enlighten::ThreadTaskDescriptor task{&worker, nullptr, 0};
    // Execute returns only when the batch is finished. The next line relies on that, and so do the
    // worker and the descriptor, which live on this stack.
    group->Execute(&task, "Enlighten Solvers");
    EXPECT_EQ(5, worker.done.load());
    // A batch with nothing left still completes.
    group->Execute(&task, "Enlighten Solvers");
    EXPECT_EQ(5, worker.done.load());
    // Release is called with the thread still running and has to stop it first, as the live count
    // shows.
    group->Release();
    EXPECT_EQ(liveBefore, GetLiveEnlightenWorkerCount());
}

TEST(GITexturesTest, ReleasingATextureReleasesItsUpdater)
{
    uint8_t texels[16] = {};
    // The texture takes over the updater, so the test keeps no pointer to release.
    TalvoGPUTexture* texture =
        TalvoGPUTexture::Create(TalvoGPUTextureUpdater::Create(6, 8, texels, 2, 2, 1, 5, 0));
    ASSERT_NE(nullptr, texture);
    EXPECT_NE(nullptr, texture->GetUpdater()->GetTextureData());
    EXPECT_EQ(8, texture->GetUpdater()->GetRowPitch());
    EXPECT_TRUE(texture->GetUpdater()->IsOfKind(6));
    EXPECT_FALSE(texture->GetUpdater()->IsOfKind(5));
    // Taken after both objects exist, so the release must lower it by exactly two: the texture and
    // its updater.
    const int64_t live = Geo::GetLiveAllocationCount();
    texture->Release();
    EXPECT_EQ(live - 2, Geo::GetLiveAllocationCount());

    // A texture whose updater was detached frees only itself.
    TalvoGPUTextureUpdater* updater = TalvoGPUTextureUpdater::Create(6, 8, texels, 2, 2, 1, 5, 0);
    TalvoGPUTexture* alone = TalvoGPUTexture::Create(updater);
    // Detaching gives the updater back to the test, which must then release both objects itself.
    alone->DetachUpdater();
    alone->Release();
    updater->Release();
    EXPECT_EQ(nullptr, TalvoGPUTexture::Create(nullptr));
    TalvoGPUTextureAllocator allocator;
    EXPECT_EQ(nullptr, allocator.CreateCubeMap(8, 4, 0));
}
// The kit solves while the main thread uploads the atlas: a solve's texels reach the atlas
// image only once the solve has ended and the main thread copies them, and a rectangle
// narrower than the atlas keeps the texels beside it.
TEST(GITexturesTest, ASolveReachesTheAtlasOnlyWhenFinishedAndCopied)
{
    // A 2 x 2 system at column 1 of a 4-texel-wide atlas (row pitch 16).
    uint8_t atlas[32];
    // Each byte holds its own index, so an untouched byte can be recognised later by its position.
    for (int i = 0; i < 32; ++i)
        atlas[i] = static_cast<uint8_t>(i);
    TalvoGPUTextureUpdater* updater = TalvoGPUTextureUpdater::Create(3, 16, atlas + 4, 2, 2, 1, 5, 0);
    ASSERT_NE(nullptr, updater);
    // The staging image has its own tight pitch, two texels of four bytes, not the atlas's 16.
    ASSERT_EQ(8, updater->GetRowPitch());
    uint8_t* staging = static_cast<uint8_t*>(updater->GetTextureData());
    ASSERT_NE(atlas + 4, staging);
    EXPECT_EQ(4, staging[0]) << "the staging image starts as the rectangle was";
    // The second staging row starts at atlas byte 16 + 4 = 20, so the rectangle was gathered row
    // by row.
    EXPECT_EQ(20, staging[8]);
    EXPECT_FALSE(updater->CopyFinishedToAtlas()) << "nothing finished yet";

    updater->BeginUpdate();
    std::memset(staging, 0xAB, 16);
    uint8_t before[32];
    std::memcpy(before, atlas, sizeof(atlas));
    EXPECT_FALSE(updater->CopyFinishedToAtlas()) << "a solve still writing is not copied";
    EXPECT_EQ(0, std::memcmp(before, atlas, sizeof(atlas)));

    // Keeps the finished texels apart from the staging image; otherwise the 0xCD written next
    // would reach the atlas instead of 0xAB.
    updater->EndUpdate();
    // The next solve may start at once: the finished image is what gets copied.
    std::memset(staging, 0xCD, 16);
    EXPECT_TRUE(updater->CopyFinishedToAtlas());
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 32 / 2; ++i)
        {
            const int at = row * 16 + i;
            // In each 16-byte row the rectangle covers bytes 4 to 11; the four bytes on either
            // side must still hold their index.
            const bool inside = i >= 4 && i < 12;
            EXPECT_EQ(inside ? 0xAB : at, atlas[at]) << at;
        }
    }
    EXPECT_FALSE(updater->CopyFinishedToAtlas()) << "a finished image is copied once";
    updater->Release();
}
} // namespace gi_data_files_test
