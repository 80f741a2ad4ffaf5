/*
 * Exercises the asynchronous read manager through a fixture that mounts a FaultyFileSystem over
 * the "faulty" subfolder, so paths below it pass through counters and hooks while other temporary
 * paths take the ordinary handler. A test fills an AsyncReadRequest, hands it to Request, and
 * looks at the status and the buffer after WaitDone. The request carries a raw buffer pointer, so
 * the tests keep request and buffer alive until the wait returns. Where the state of the queue
 * matters, a read hook parks the worker at a Gate, further requests pile up behind it, and the
 * test then opens the gate. The last test drives the global functions with a file system and
 * manager of its own.
 */
#include <dirent.h>

#include <condition_variable>
#include <fstream>
#include <memory>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// Holds the worker inside a read until the test opens it.
class Gate
{
public:
    // Runs on the worker, from a read hook. It announces its arrival before it sleeps, so
    // WaitEntered returns only once the worker is really inside the read.
    void WaitOpen()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Entered = true;
        m_Changed.notify_all();
        // The wait gives up the mutex while sleeping, which lets Open take it. The predicate
        // covers spurious wakeups and an Open that came first.
        m_Changed.wait(lock, [&] { return m_Open; });
    }
    // Called by the test thread after issuing the blocking request. Without it the worker might
    // not have taken that request yet, and later steps would race with it.
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    // Both flags are guarded by m_Mutex and only go from false to true, so a Gate holds the worker
    // once and lets later reads straight through.
    bool m_Entered = false;
    bool m_Open = false;
};
} // namespace

class AsyncReadTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeDir(P("faulty"));
        m_Faulty = std::make_unique<FaultyFileSystem>(P("faulty"));
        Fs().Mount(m_Faulty.get());
        // The manager comes last, so that its worker never exists before the faulty handler is
        // mounted.
        m_Manager = std::make_unique<AsyncReadManager>();
    }
    void TearDown() override
    {
        // The manager goes first, while the handler its cached files were opened through is still
        // mounted and alive. A test may already have reset it; resetting a null pointer does
        // nothing.
        m_Manager.reset();
        Fs().Unmount(m_Faulty.get());
        FileSystemTest::TearDown();
    }

    void Fill(AsyncReadRequest& request, const std::string& path, void* buffer, uint64_t size, uint64_t offset)
    {
        request.path = path.c_str();
        request.buffer = buffer;
        request.size = size;
        request.offset = offset;
        request.kind = kAsyncReadFile;
    }
    // Issues one 4-byte read at offset 0, waits for it and returns the final status. The size is
    // fixed: a file holding "data" completes, a 3-byte file gives a short read and fails.
    int ReadWhole(const std::string& path, std::vector<char>& out)
    {
        AsyncReadRequest request;
        // Sizes the buffer as well as clearing it, so the caller may pass an empty vector.
        out.assign(4, 0);
        Fill(request, path, out.data(), 4, 0);
        m_Manager->Request(request);
        m_Manager->WaitDone(request);
        return request.status.load();
    }

    std::unique_ptr<FaultyFileSystem> m_Faulty;
    std::unique_ptr<AsyncReadManager> m_Manager;
};

// Spreads 144 requests over three files in turn, so each of the 16 blocks of a file is read three
// times. Request 50, for example, goes to file 50 % 3 = 2 and block (50 / 3) % 16 = 0.
TEST_F(AsyncReadTest, ManyBlockReadsOfSeveralFiles)
{
    const size_t kBlock = 4096;
    const int kFiles = 3;
    std::vector<std::string> contents;
    for (int f = 0; f < kFiles; ++f)
    {
        contents.push_back(Pattern(kBlock * 16, unsigned(f + 1)));
        WriteFile(P("file" + std::to_string(f)), contents.back());
    }

    const int kRequests = 48 * kFiles;
    // Requests are held by pointer because the worker may be using one while the vector grows; a
    // vector of plain requests would move them.
    std::vector<std::unique_ptr<AsyncReadRequest>> requests;
    // Allocated in full beforehand, so the addresses given to the requests stay valid.
    std::vector<std::vector<char>> buffers(kRequests, std::vector<char>(kBlock));
    for (int i = 0; i < kRequests; ++i)
    {
        requests.push_back(std::make_unique<AsyncReadRequest>());
        EXPECT_EQ(requests.back()->status.load(), kAsyncReadIdle);
        Fill(*requests.back(), P("file" + std::to_string(i % kFiles)), buffers[i].data(), kBlock,
             uint64_t((i / kFiles) % 16) * kBlock);
        m_Manager->Request(*requests.back());
    }
    for (int i = 0; i < kRequests; ++i)
    {
        m_Manager->WaitDone(*requests[i]);
        ASSERT_EQ(requests[i]->status.load(), kAsyncReadCompleted) << i;
        const size_t offset = size_t((i / kFiles) % 16) * kBlock;
        EXPECT_EQ(memcmp(buffers[i].data(), contents[i % kFiles].data() + offset, kBlock), 0) << i;
    }
}

// Four threads issue and wait at the same time. The block number i * 4 + t runs from 0 to 199, so
// no two reads share a block and a result delivered to the wrong request shows up as wrong bytes.
TEST_F(AsyncReadTest, IssuersOnSeveralThreads)
{
    WriteFile(P("shared"), Pattern(64 * 256, 9));
    const std::string expected = Pattern(64 * 256, 9);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    // Request and block live on this thread's stack for one turn of the loop, so
                    // WaitDone must return before the turn ends.
                    AsyncReadRequest request;
                    char block[64];
                    Fill(request, P("shared"), block, 64, uint64_t((i * 4 + t) % 256) * 64);
                    m_Manager->Request(request);
                    m_Manager->WaitDone(request);
                    if (request.status.load() != kAsyncReadCompleted ||
                        memcmp(block, expected.data() + request.offset, 64) != 0)
                        ++bad;
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// The order of use decides the counts. After f0 to f4 and the repeated f1, the oldest is f0, so f5
// pushes it out.
TEST_F(AsyncReadTest, KeepsFiveFilesOpenAndEvictsTheLeastRecentlyUsed)
{
    std::vector<char> buffer;
    for (int f = 0; f < 6; ++f)
        WriteFile(P("faulty/f" + std::to_string(f)), "data");

    for (int f = 0; f < 5; ++f)
        ASSERT_EQ(ReadWhole(P("faulty/f" + std::to_string(f)), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 5);
    // Cached: no open.
    ASSERT_EQ(ReadWhole(P("faulty/f1"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 5);
    // The sixth evicts f0, the least recently used, which is opened again when read again.
    ASSERT_EQ(ReadWhole(P("faulty/f5"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 6);
    // Still cached, which shows that f5 took the place of f0 and not of f2.
    ASSERT_EQ(ReadWhole(P("faulty/f2"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 6);
    // This pushes out f3, now the oldest. f2 stays cached, so its next open can only come from the
    // explicit close below.
    ASSERT_EQ(ReadWhole(P("faulty/f0"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 7);

    // Closing a cached file makes the next read open it again; an uncached path is fine.
    m_Manager->CloseCachedFile(P("faulty/f2").c_str());
    m_Manager->CloseCachedFile(P("faulty/never").c_str());
    ASSERT_EQ(ReadWhole(P("faulty/f2"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 8);

    // A close-all request needs no path or buffer. It is issued and waited for like a read and
    // reports through the same status.
    AsyncReadRequest closeAll;
    closeAll.kind = kAsyncCloseAllFiles;
    m_Manager->Request(closeAll);
    m_Manager->WaitDone(closeAll);
    EXPECT_EQ(closeAll.status.load(), kAsyncReadCompleted);
    ASSERT_EQ(ReadWhole(P("faulty/f2"), buffer), kAsyncReadCompleted);
    EXPECT_EQ(m_Faulty->openCalls.load(), 9);
}

TEST_F(AsyncReadTest, FailuresAndTheirMessages)
{
    WriteFile(P("faulty/short"), "abc");
    std::vector<char> buffer;
    LogCapture log;

    // This path lies outside the faulty folder, so it does not add to the open count checked
    // below.
    EXPECT_EQ(ReadWhole(P("missing"), buffer), kAsyncReadFailed);
    EXPECT_TRUE(log.Has("Could not open file " + P("missing") + " for read"));

    // A read past the end fails and the file stays cached.
    EXPECT_EQ(ReadWhole(P("faulty/short"), buffer), kAsyncReadFailed);
    EXPECT_EQ(ReadWhole(P("faulty/short"), buffer), kAsyncReadFailed);
    EXPECT_EQ(m_Faulty->openCalls.load(), 1);

    // A kind the manager does not handle must still reach a final status, or the wait would not
    // end.
    AsyncReadRequest unknown;
    unknown.kind = 7;
    m_Manager->Request(unknown);
    m_Manager->WaitDone(unknown);
    EXPECT_EQ(unknown.status.load(), kAsyncReadFailed);

    // Waiting for a request that was never issued returns at once.
    AsyncReadRequest idle;
    m_Manager->WaitDone(idle);
    EXPECT_EQ(idle.status.load(), kAsyncReadIdle);
}

// Counts of 2 GiB and more are compared whole: a read that delivers only the low 32 bits
// of the count is a failure, a complete one a success.
TEST_F(AsyncReadTest, ReadsOfTwoGiBAndMoreCompareTheWholeCount)
{
    WriteFile(P("faulty/huge"), "");
    // This is 4294967304, whose low 32 bits are 8. A count cut to 32 bits would make the first
    // case, with 8 bytes delivered, look complete.
    const uint64_t kHuge = (uint64_t(1) << 32) + 8;
    // The hook reads this through a reference on the worker thread. It is changed only between a
    // finished wait and the next request, so the two threads do not touch it together.
    uint64_t delivered = 0;
    m_Faulty->readAtHook = [&](FileEntry&, uint64_t, uint64_t size, void*, uint64_t* bytesRead)
    {
        *bytesRead = delivered;
        return true;
    };
    // Eight bytes are enough for any requested size because the hook only reports a count and
    // never writes to the buffer.
    char unused[8];
    struct Case
    {
        uint64_t size;
        uint64_t delivered;
        int32_t status;
    };
    const Case cases[] = {
        {kHuge, 8, kAsyncReadFailed},
        {kHuge, kHuge, kAsyncReadCompleted},
        {uint64_t(1) << 31, uint64_t(1) << 31, kAsyncReadCompleted},
        {(uint64_t(1) << 31) + 4, 4, kAsyncReadFailed},
    };
    for (const Case& c : cases)
    {
        delivered = c.delivered;
        AsyncReadRequest request;
        Fill(request, P("faulty/huge"), unused, c.size, 0);
        m_Manager->Request(request);
        m_Manager->WaitDone(request);
        EXPECT_EQ(request.status.load(), c.status) << c.size << " " << c.delivered;
    }
}

TEST_F(AsyncReadTest, QueuedRequestsRunInOrderAndCanBeCancelled)
{
    WriteFile(P("faulty/blocker"), "b");
    WriteFile(P("plain"), "0123456789");
    Gate gate;
    // The qualified call goes directly to the base class read. Going through the virtual function
    // would enter this hook again.
    m_Faulty->readAtHook = [&](FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        gate.WaitOpen();
        return m_Faulty->LocalFileSystemiPhone::ReadAt(entry, position, size, buffer, bytesRead);
    };

    char blockerByte = 0;
    AsyncReadRequest blocker;
    Fill(blocker, P("faulty/blocker"), &blockerByte, 1, 0);
    m_Manager->Request(blocker);
    // From here the worker is known to hold the blocker. Otherwise the blocker might still be
    // queued, and cancelling it below could succeed.
    gate.WaitEntered();

    // Queued while the worker is busy: they run in the order they were queued.
    const int kQueued = 10;
    std::vector<std::unique_ptr<AsyncReadRequest>> queued;
    // Zero marks a byte that was never read into. The file holds the digits '0' to '9', none of
    // which is zero, so a cancelled read can be told from a completed one.
    std::vector<char> bytes(kQueued, 0);
    for (int i = 0; i < kQueued; ++i)
    {
        queued.push_back(std::make_unique<AsyncReadRequest>());
        // The plain file is served by the other handler, so these reads never stop at the gate.
        Fill(*queued.back(), P("plain"), &bytes[i], 1, uint64_t(i));
        m_Manager->Request(*queued.back());
    }
    {
        // A request already queued is not queued again.
        LogCapture log;
        m_Manager->Request(*queued[0]);
        EXPECT_TRUE(log.Has("Async read request for " + P("plain") + " is already in progress"));
    }
    for (int i = 1; i < kQueued; i += 2)
        EXPECT_TRUE(m_Manager->Cancel(*queued[i])) << i;
    // Cancelling a running request is refused.
    EXPECT_FALSE(m_Manager->Cancel(blocker));

    gate.Open();
    m_Manager->WaitDone(blocker);
    EXPECT_EQ(blocker.status.load(), kAsyncReadCompleted);
    EXPECT_EQ(blockerByte, 'b');
    for (int i = 0; i < kQueued; ++i)
    {
        m_Manager->WaitDone(*queued[i]);
        if (i % 2 == 1)
        {
            EXPECT_EQ(queued[i]->status.load(), kAsyncReadFailed) << i;
            EXPECT_EQ(bytes[i], 0) << i;
        }
        else
        {
            EXPECT_EQ(queued[i]->status.load(), kAsyncReadCompleted) << i;
            EXPECT_EQ(bytes[i], char('0' + i)) << i;
        }
    }
    // Done requests cannot be cancelled.
    EXPECT_FALSE(m_Manager->Cancel(*queued[0]));
}

// Requests the worker never took fail when the manager goes, so no waiter sleeps forever.
TEST_F(AsyncReadTest, DestroyingTheManagerFailsWhatIsStillQueued)
{
    WriteFile(P("faulty/blocker"), "b");
    WriteFile(P("plain"), "x");
    Gate gate;
    m_Faulty->readAtHook = [&](FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        gate.WaitOpen();
        return m_Faulty->LocalFileSystemiPhone::ReadAt(entry, position, size, buffer, bytesRead);
    };
    char byte = 0;
    AsyncReadRequest blocker;
    Fill(blocker, P("faulty/blocker"), &byte, 1, 0);
    m_Manager->Request(blocker);
    gate.WaitEntered();

    AsyncReadRequest queued;
    char other = 0;
    Fill(queued, P("plain"), &other, 1, 0);
    m_Manager->Request(queued);

    // The waiter uses a raw pointer because another thread resets m_Manager, and reading the
    // unique_ptr during that would be a data race.
    AsyncReadManager* manager = m_Manager.get();
    std::thread waiter([&] { manager->WaitDone(queued); });
    // The destroyer starts only after the manager has counted the waiter, so destruction meets a
    // thread that is already waiting.
    while (manager->GetWaiterCount() == 0)
        std::this_thread::yield();
    // Runs on its own thread so that this one stays free to open the gate the worker is held at.
    std::thread destroyer([&] { m_Manager.reset(); });
    gate.Open();
    destroyer.join();
    waiter.join();
    EXPECT_EQ(blocker.status.load(), kAsyncReadCompleted);
    // Once the gate opens, the worker may reach this request before the manager shuts down or may
    // not, so completed and failed are both accepted. Only staying in progress is wrong.
    EXPECT_NE(queued.status.load(), kAsyncReadInProgress);
}

TEST_F(AsyncReadTest, WorkerThreadCarriesItsName)
{
    // Once a request is done the worker has named itself (before it took any request).
    AsyncReadRequest closeAll;
    closeAll.kind = kAsyncCloseAllFiles;
    m_Manager->Request(closeAll);
    m_Manager->WaitDone(closeAll);

    bool found = false;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (struct dirent* task = readdir(tasks))
        {
            // An entry whose name cannot be read leaves the string empty and matches nothing.
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            // Linux keeps at most 15 characters of a thread name, so AsyncReadManager appears
            // without its last letter.
            found = found || name == "AsyncReadManage";
        }
        closedir(tasks);
    }
    EXPECT_TRUE(found);
}

// Uses no fixture, because the global manager needs the global file system created before it and
// destroyed after it.
TEST(AsyncReadGlobal, ForwardsToTheGlobalManager)
{
    TempFolder temp;
    CreateFileSystem();
    WriteFile(temp / "g", "global");

    // With no global manager the request fails at once instead of staying idle or in progress, so
    // no wait is needed before the check.
    AsyncReadRequest early;
    char buffer[6] = {};
    early.path = (temp / "g").c_str();
    early.buffer = buffer;
    early.size = 6;
    AsyncReadRequestGlobal(early);
    EXPECT_EQ(early.status.load(), kAsyncReadFailed);

    CreateAsyncReadManager();
    ASSERT_NE(GetAsyncReadManager(), nullptr);
    // Offset and kind keep their defaults, which read a file from its start.
    AsyncReadRequest request;
    request.path = (temp / "g").c_str();
    request.buffer = buffer;
    request.size = 6;
    AsyncReadRequestGlobal(request);
    AsyncReadWaitDoneGlobal(request);
    EXPECT_EQ(request.status.load(), kAsyncReadCompleted);
    EXPECT_EQ(std::string(buffer, 6), "global");
    AsyncReadCloseCachedFileGlobal((temp / "g").c_str());
    DestroyAsyncReadManager();
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
    DestroyFileSystem();
}
