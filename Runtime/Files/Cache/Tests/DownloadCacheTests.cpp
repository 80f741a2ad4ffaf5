/*
 * Exercises the download cache against real folders below a temporary caches directory: its info
 * files, index, eviction, temp folder, entry names and manager. Tests build entry folders by hand,
 * then either let the index thread find them and join it with WaitForIndex before looking, or skip
 * the thread and add entries with sizes of their own choosing. Those declared sizes drive the
 * eviction arithmetic, whatever the files really hold. Locks held by another process come from a
 * forked child that keeps a file locked for as long as its object lives.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Containers/Hash128Text.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"

using namespace FilesTest;

namespace
{
// In seconds, like the cache's own times. Tests place entries in whole days around the 150-day
// expiration period.
const int64_t kDay = 86400;

int64_t Now()
{
    return int64_t(time(nullptr));
}

std::vector<EngineString> Names(std::initializer_list<const char*> names)
{
    std::vector<EngineString> result;
    for (const char* name : names)
        result.push_back(EngineString(name));
    return result;
}

// A child process that holds an exclusive lock on a file until told to let go.
// Bounded: the child exits on its own after a few seconds whatever happens.
class LockingChild
{
public:
    // Returns only after the child has reported, so a true Locked() means the lock is already
    // held. When a pipe or the fork fails, Locked() stays false and the test's ASSERT stops it.
    explicit LockingChild(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // SIGALRM ends the child after ten seconds even if it hangs in flock or read, and the
            // kernel drops its lock with it.
            alarm(10);
            close(ready[0]);
            // The child must close its own copy of the write end. While that copy is open, its
            // read on the release pipe would never see the end of the file, and closing the
            // parent's end would not wake it.
            close(release[1]);
            int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            // LOCK_EX waits until the lock is free, so the byte sent back is 1 only once the lock
            // is really held, and 0 when the open or the lock failed.
            char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            // Nothing is ever written to this pipe: the read blocks until the parent closes its
            // end, then returns 0.
            char dummy;
            (void)!read(release[0], &dummy, 1);
            // Leaves without running destructors or exit handlers, so the child neither tears down
            // the parent's fixture nor reports test results of its own.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting ends the read below
        // with 0 bytes instead of leaving the parent waiting.
        close(ready[1]);
        close(release[0]);
        m_Release = release[1];
        char ok = 0;
        m_Locked = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    // Closing the pipe comes first, as it is what tells the child to leave; waiting first would
    // last until the child's alarm. Once waitpid returns the child is gone and its lock with it,
    // so the code after the object's scope can rely on the file being free.
    ~LockingChild()
    {
        if (m_Release >= 0)
            close(m_Release);
        if (m_Pid > 0)
        {
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
    }
    bool Locked() const { return m_Locked; }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
    bool m_Locked = false;
};

// Points the caches directory at the test's temporary folder, so the cache's root becomes
// TalvoCache inside it. Neither the root nor "Shared" is made here, which lets a test start from a
// device without any cache.
class DownloadCacheTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        SetCachesDirectoryPath(m_Temp.Path().c_str());
        m_Root = P("TalvoCache");
        m_Shared = m_Root + "/Shared";
    }
    void TearDown() override
    {
        // The manager goes first: destroying it joins its index thread, which may still be reading
        // folders below the caches path that the next two calls take away.
        DestroyDownloadCacheManager();
        SetCachesDirectoryPath(nullptr);
        FileSystemTest::TearDown();
    }

    // Makes the folders directly rather than through GetCacheFolder, so the root gets no cache
    // directory tag and no info file.
    void MakeShared()
    {
        MakeDir(m_Root);
        MakeDir(m_Shared);
    }

    // An entry folder with one data file of size bytes and an info file stamped time.
    std::string MakeEntry(const std::string& name, size_t size, int64_t time)
    {
        std::string folder = m_Shared + "/" + name;
        MakeDir(folder);
        WriteFile(folder + "/data", std::string(size, 'x'));
        EXPECT_GT(WriteEntryInfo(folder.c_str(), Names({"data"}), time), 0u);
        return folder;
    }

    // The paths in eviction order, the oldest last use first. Entries with equal times keep the
    // order in which they were inserted.
    std::vector<std::string> IndexPaths(DownloadCache& cache)
    {
        std::vector<std::string> paths;
        for (const DownloadCacheEntry& entry : cache.GetEntries())
            paths.push_back(std::string(entry.path.c_str()));
        return paths;
    }

    std::string m_Root;
    std::string m_Shared;
};

// A time of 5000000000 does not fit in 32 bits, signed or unsigned, so a narrower type anywhere on
// the way to the file or back would change it.
TEST_F(DownloadCacheTest, EntryInfoRoundTripKeepsSixtyFourBitTimes)
{
    MakeShared();
    const std::string folder = m_Shared + "/entry";
    MakeDir(folder);
    const int64_t late = 5000000000LL; // beyond 32 bits
    // "b..c" is allowed although it holds two dots: only a name that is exactly "." or ".." is
    // refused, or one with a separator in it.
    size_t written = WriteEntryInfo(folder.c_str(), Names({"a.bin", "b..c"}), late);
    EXPECT_EQ(ReadFile(folder + "/__info"), "-1\n5000000000\n2\na.bin\nb..c\n");
    // The result counts the bytes of the whole text, not the names.
    EXPECT_EQ(written, ReadFile(folder + "/__info").size());

    int64_t time = 0;
    std::vector<EngineString> names;
    ASSERT_TRUE(ReadEntryInfo(folder.c_str(), &time, &names));
    EXPECT_EQ(time, late);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "a.bin");
    EXPECT_EQ(names[1], "b..c");
}

TEST_F(DownloadCacheTest, EntryInfoRejectsBadForms)
{
    MakeShared();
    const std::string folder = m_Shared + "/entry";
    MakeDir(folder);
    // withNames picks between two paths of ReadEntryInfo. Without a names vector it asks only for
    // a negative marker, a time line and a third line, and never looks at the names or their
    // count.
    struct Case
    {
        const char* text;
        bool withNames;
        bool expected;
    };
    // In the "3, a, b" case five lines leave two for names, so both are read and the result is
    // still false because 3 is more than 2. An unsafe name also gives false, but clears the names
    // read so far.
    const Case cases[] = {
        {"1\n100\n0\n", true, false},               // marker not negative
        {"-1\n", false, false},                     // no time
        {"", false, false},                         // no line
        {"-1\n100\n", false, false},                // no count
        {"-1\n100\n0\n", true, true},               // no names
        {"-1\n100\n-3\n", true, true},              // negative count
        {"-1\n\n100\n\n1\nx\n", true, true},        // empty lines left out
        {"-1\n100\n3\na\nb\n", true, false},        // fewer names than counted
        {"-1\n100\n2147483647\na\n", true, false},  // absurd count
        {"-1\n100\n1\n../escape\n", true, false},   // path in a name
        {"-1\n100\n1\n..\n", true, false},          // parent folder
        {"-1\n100\n1\nsub/file\n", true, false},    // separator
        {"-1\n100\n1\n/etc/passwd\n", true, false}, // absolute
        {"-1\n100\n1\nsub\\file\n", true, false},   // other separator
    };
    for (const Case& c : cases)
    {
        WriteFile(folder + "/__info", c.text);
        std::vector<EngineString> names;
        EXPECT_EQ(ReadEntryInfo(folder.c_str(), nullptr, c.withNames ? &names : nullptr), c.expected) << c.text;
        // Checked for refused files too, since a file with too few names fails and yet leaves the
        // ones it had in the vector.
        for (const EngineString& name : names)
            EXPECT_TRUE(IsSafeCacheFileName(name.c_str())) << c.text;
    }
    EXPECT_FALSE(ReadEntryInfo((m_Shared + "/missing").c_str(), nullptr, nullptr));
    // Writing refuses such names as well.
    EXPECT_EQ(WriteEntryInfo(folder.c_str(), Names({"ok", "../bad"}), 100), 0u);
}

// The first line alone is a valid cache info file. Once there is a second line, it must be
// positive and a third must follow.
TEST_F(DownloadCacheTest, CacheInfoForms)
{
    MakeShared();
    struct Case
    {
        const char* text;
        bool expected;
        int64_t expiration;
        int64_t oldest;
    };
    // The value -1 marks an output that was not written. For "123, 0, 5" the expiration is stored
    // before the second line is checked, so the call fails with 123 set and the oldest time still
    // -1. DownloadCache::Init relies on this: it ignores the result and uses whatever expiration
    // was stored.
    const Case cases[] = {
        {"6000000000\n1\n5000000000\n", true, 6000000000LL, 5000000000LL},
        {"123\n", true, 123, -1},
        {"123\n0\n5\n", false, 123, -1},
        {"123\n1\n", false, 123, -1},
        {"", false, -1, -1},
    };
    for (const Case& c : cases)
    {
        WriteFile(m_Shared + "/__info", c.text);
        int64_t expiration = -1;
        int64_t oldest = -1;
        EXPECT_EQ(ReadCacheInfo(m_Shared.c_str(), &expiration, &oldest), c.expected) << c.text;
        EXPECT_EQ(expiration, c.expiration) << c.text;
        EXPECT_EQ(oldest, c.oldest) << c.text;
    }
}

// Init asks for the cache's path without creating it. ReadIndex then finds no folder to list, and
// WriteInfo returns early for the same reason, so the root must still be absent at the end.
TEST_F(DownloadCacheTest, FreshDeviceIndexesNothingAndWritesNoInfo)
{
    DownloadCache cache;
    cache.Init("Shared", true);
    cache.WaitForIndex();
    EXPECT_TRUE(cache.IsIndexReady());
    EXPECT_TRUE(cache.GetEntries().empty());
    EXPECT_EQ(cache.GetBytesUsed(), 0);
    EXPECT_FALSE(PathExists(m_Root));
    // Without an info file the expiration is the present time plus the period. The 100 seconds
    // allow for a slow run between Init and this check.
    EXPECT_GT(cache.GetExpirationTime(), Now() + DownloadCache::kDefaultExpirationPeriod - 100);
}

TEST_F(DownloadCacheTest, IndexExpiresOldEntriesAndOrdersByLastUse)
{
    MakeShared();
    // Read once, so that all entries are dated from the same moment.
    const int64_t now = Now();
    std::string recent = MakeEntry("recent@7", 30, now - kDay);
    // This entry and the next lie one day on either side of the 150-day period: 149 days stays,
    // 151 days is deleted while indexing.
    std::string old = MakeEntry("old", 20, now - 149 * kDay);
    std::string expired = MakeEntry("expired", 10, now - 151 * kDay);
    std::string badMarker = m_Shared + "/bad";
    MakeDir(badMarker);
    // The marker 1 is not negative, so the whole file is refused and the entry gets time 0. Its
    // date, 151 days back, is not used, and since only times above 0 can expire, the folder stays.
    WriteFile(badMarker + "/__info", "1\n" + std::to_string(now - 151 * kDay) + "\n0\n");
    // The first line gives the expiration time that Init takes over in place of its own default.
    WriteFile(m_Shared + "/__info", "7000000000\n1\n0\n");

    DownloadCache cache;
    cache.Init("Shared", true);
    cache.WaitForIndex();
    ASSERT_TRUE(cache.IsIndexReady());
    EXPECT_EQ(cache.GetExpirationTime(), 7000000000LL);

    EXPECT_FALSE(PathExists(expired));
    EXPECT_TRUE(PathExists(old));
    std::vector<DownloadCacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    // The rejected info file gives time 0, so that entry comes first.
    EXPECT_EQ(entries[0].path, badMarker.c_str());
    EXPECT_EQ(entries[0].time, 0);
    EXPECT_EQ(entries[1].path, old.c_str());
    EXPECT_EQ(entries[2].path, recent.c_str());
    // The version comes from the digits after the '@' in "recent@7"; a name without '@' gives 0.
    EXPECT_EQ(entries[2].version, 7);
    EXPECT_EQ(entries[1].version, 0);
    int64_t total = 0;
    for (const DownloadCacheEntry& entry : entries)
    {
        EXPECT_EQ(entry.size, GetFolderSize(entry.path.c_str()));
        total += entry.size;
    }
    // Also shows that the expired entry never added to the total, as it is deleted before its size
    // is counted.
    EXPECT_EQ(cache.GetBytesUsed(), total);

    // The index thread rewrites the cache's info with the oldest entry's time.
    EXPECT_EQ(ReadFile(m_Shared + "/__info"), "7000000000\n1\n0\n");
}

// A folder written anew after the index read it (procedural outputs, a bundle downloaded
// again) is one entry with its new size: the bytes used never count it twice.
TEST_F(DownloadCacheTest, AFolderAddedAgainReplacesItsEntry)
{
    MakeShared();
    const int64_t now = Now();
    std::string a = MakeEntry("a", 10, now - 3 * kDay);
    std::string b = MakeEntry("b", 10, now - 2 * kDay);
    DownloadCache cache;
    cache.Init("Shared", true);
    cache.WaitForIndex();
    const int64_t indexed = cache.GetBytesUsed();
    // The public AddEntry replaces an indexed folder, unlike the index thread's call, which keeps
    // the entry it finds.
    cache.AddEntry(a.c_str(), 5000);
    cache.AddEntry(a.c_str(), 7000);
    // The order holds because AddEntry reads the time from the entry's info file, which is
    // unchanged: adding a folder again does not count as using it.
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{a, b}));
    // The size measured by the index thread leaves the total when 5000 is added, and the 5000
    // leaves it when 7000 is added, so only the last size remains.
    EXPECT_EQ(cache.GetBytesUsed(), indexed - GetFolderSize(a.c_str()) + 7000);
    for (const DownloadCacheEntry& entry : cache.GetEntries())
        EXPECT_EQ(entry.size, entry.path == a.c_str() ? 7000 : GetFolderSize(b.c_str()));
}

TEST_F(DownloadCacheTest, TouchMovesEntryToMostRecent)
{
    MakeShared();
    const int64_t now = Now();
    std::string a = MakeEntry("a", 10, now - 3 * kDay);
    std::string b = MakeEntry("b", 10, now - 2 * kDay);
    DownloadCache cache;
    cache.Init("Shared", true);
    cache.WaitForIndex();
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{a, b}));
    // Changes the time in the index only; the entry's info file keeps its old date. The entry is
    // taken out and inserted again because the index is sorted by time.
    cache.TouchEntry(a.c_str(), now);
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{b, a}));
    // Paths are compared as plain text, so the trailing slash makes this an unknown entry. Had it
    // matched, time 1 would have moved it to the front.
    cache.TouchEntry((a + "/").c_str(), 1); // not the exact path: nothing moves
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{b, a}));
}

TEST_F(DownloadCacheTest, FreeSpaceEvictsLeastRecentlyUsedThatAreFree)
{
    MakeShared();
    const int64_t now = Now();
    DownloadCache cache;
    // Without the index thread the index starts empty, and the sizes given to AddEntry below are
    // the only ones counted.
    cache.Init("Shared", false);
    cache.SetMaximumBytes(1000);
    std::string e1 = MakeEntry("e1", 10, now - 5 * kDay);
    std::string e2 = MakeEntry("e2", 10, now - 4 * kDay);
    std::string e3 = MakeEntry("e3", 10, now - 3 * kDay);
    std::string e4 = MakeEntry("e4", 10, now - 2 * kDay);
    // Declared sizes: 950 bytes in all.
    cache.AddEntry(e1.c_str(), 300);
    cache.AddEntry(e2.c_str(), 40);
    cache.AddEntry(e3.c_str(), 60);
    cache.AddEntry(e4.c_str(), 550);
    ASSERT_EQ(cache.GetBytesUsed(), 950);

    // Of 1000 bytes, 950 are used, leaving 50 free. FreeSpace(100) passes over e1, then evicts e2
    // for 90 free and e3 for 150, and stops there before reaching e4.
    cache.LockEntry(e1.c_str());
    EXPECT_TRUE(cache.IsEntryLocked(e1.c_str()));
    // e1 is in use: e2 and e3 go, e4 stays.
    EXPECT_TRUE(cache.FreeSpace(100));
    EXPECT_EQ(cache.GetBytesUsed(), 850);
    EXPECT_TRUE(PathExists(e1));
    EXPECT_FALSE(PathExists(e2));
    EXPECT_FALSE(PathExists(e3));
    EXPECT_TRUE(PathExists(e4));
    EXPECT_EQ(IndexPaths(cache), (std::vector<std::string>{e1, e4}));

    // Even evicting everything free is not enough.
    EXPECT_FALSE(cache.FreeSpace(800));
    // The call started with 150 bytes free, passed over e1 again and evicted e4 for 700 free,
    // still under 800. A failed call does not bring back what it evicted on the way.
    EXPECT_EQ(cache.GetBytesUsed(), 300);
    EXPECT_TRUE(PathExists(e1));
    EXPECT_FALSE(PathExists(e4));

    cache.UnlockEntry(e1.c_str());
    EXPECT_FALSE(cache.IsEntryLocked(e1.c_str()));
    // Asking for the whole maximum empties the index: 700 bytes are free, and e1's 300 make
    // exactly 1000.
    EXPECT_TRUE(cache.FreeSpace(1000));
    EXPECT_EQ(cache.GetBytesUsed(), 0);
    EXPECT_TRUE(cache.GetEntries().empty());
}

TEST_F(DownloadCacheTest, EntryLockedByAnotherProcessIsNotEvicted)
{
    MakeShared();
    const int64_t now = Now();
    DownloadCache cache;
    cache.Init("Shared", false);
    cache.SetMaximumBytes(100);
    std::string held = MakeEntry("held", 10, now - 5 * kDay);
    std::string free = MakeEntry("free", 10, now - 4 * kDay);
    cache.AddEntry(held.c_str(), 50);
    cache.AddEntry(free.c_str(), 50);
    {
        // The lock is on the entry's data file while TryEvict passes the folder to IsFileLocked,
        // so a lock on a file inside must count for the folder. The braces end the child, and its
        // lock, before the second attempt.
        LockingChild child(held + "/data");
        ASSERT_TRUE(child.Locked());
        // "held" is older and is tried first, but is skipped. Evicting "free" gives 50 of the 60
        // bytes asked for, so the call fails.
        EXPECT_FALSE(cache.FreeSpace(60));
        EXPECT_TRUE(PathExists(held));
        EXPECT_FALSE(PathExists(free));
        EXPECT_EQ(cache.GetBytesUsed(), 50);
    }
    // Once the other process has let go the entry can go.
    EXPECT_TRUE(cache.FreeSpace(60));
    EXPECT_FALSE(PathExists(held));
}

TEST_F(DownloadCacheTest, VanishedEntryReleasesItsBytes)
{
    MakeShared();
    DownloadCache cache;
    cache.Init("Shared", false);
    cache.SetMaximumBytes(100);
    std::string gone = MakeEntry("gone", 10, Now());
    cache.AddEntry(gone.c_str(), 80);
    // Deletes the folder without telling the cache, whose index still counts 80 bytes. FreeSpace
    // sees 20 free, finds nothing at the path and drops the entry, which leaves all 100 free.
    DeletePathRecursive(gone.c_str());
    EXPECT_TRUE(cache.FreeSpace(50));
    EXPECT_EQ(cache.GetBytesUsed(), 0);
}

TEST_F(DownloadCacheTest, AvailableBytesBoundedByDiskAndFreeSpaceOnDisk)
{
    MakeShared();
    DownloadCache cache;
    cache.Init("Shared", false);
    // Other processes write and delete files meanwhile: the free space is read around the
    // call and the larger reading, with some slack, bounds what the cache reports.
    uint64_t diskBefore = 0, diskAfter = 0;
    ASSERT_TRUE(Fs().GetFreeDiskSpace(m_Root.c_str(), &diskBefore));
    // No maximum has been set yet, so the default of INT64_MAX applies and the free disk space is
    // the limit that counts.
    uint64_t available = cache.GetAvailableBytes();
    ASSERT_TRUE(Fs().GetFreeDiskSpace(m_Root.c_str(), &diskAfter));
    // The slack is 64 MiB.
    EXPECT_LE(available, std::max(diskBefore, diskAfter) + (64u << 20));

    cache.SetMaximumBytes(100);
    std::string a = MakeEntry("a", 10, Now() - kDay);
    cache.AddEntry(a.c_str(), 150); // more than the maximum
    // With 150 bytes used of 100, the difference is negative. It must be reported as 0, since
    // converted to an unsigned number it would look like enormous room.
    EXPECT_EQ(cache.GetAvailableBytes(), 0u);
    // Starts from 0 available bytes; evicting the only entry adds its declared 150, enough for
    // 100.
    EXPECT_TRUE(cache.FreeSpaceOnDisk(100));
    EXPECT_FALSE(PathExists(a));
    // The index is empty now and the maximum caps the room at 100, so 101 cannot be reached
    // however much of the disk is free.
    EXPECT_FALSE(cache.FreeSpaceOnDisk(101));
}

TEST_F(DownloadCacheTest, TempFolderCleaningKeepsFoldersLockedElsewhere)
{
    MakeDir(m_Root);
    EngineString first = CreateCacheTempFolder();
    EngineString second = CreateCacheTempFolder();
    EngineString third = CreateCacheTempFolder();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(first.c_str()).rfind(m_Root + "/Temp/", 0), 0u);
    // An empty lock file that no process holds, as a process that has ended would leave it. Its
    // presence alone must not save the folder.
    WriteFile(std::string(second.c_str()) + "/__lock", "");
    WriteFile(std::string(third.c_str()) + "/part", "data");

    // The child creates "__lock" itself as it opens it. It is declared at the level of the test,
    // so it still holds the lock while the temp folder is cleaned and checked.
    LockingChild child(std::string(third.c_str()) + "/__lock");
    ASSERT_TRUE(child.Locked());
    CleanCacheTempFolder();
    EXPECT_FALSE(PathExists(first.c_str()));  // no lock file
    EXPECT_FALSE(PathExists(second.c_str())); // lock file nobody holds
    EXPECT_TRUE(PathExists(third.c_str()));   // held by the child
}

TEST_F(DownloadCacheTest, MoveCacheFolder)
{
    MakeShared();
    std::string from = P("download");
    MakeDir(from);
    WriteFile(from + "/file", "abc");
    std::string existing = MakeEntry("existing", 3, Now());
    {
        LogCapture log;
        // The destination is checked before anything is moved, so both folders must be intact
        // after the refusal, as the two reads after this block confirm.
        EXPECT_FALSE(MoveCacheFolder(from.c_str(), existing.c_str()));
        EXPECT_TRUE(
            log.Contains("Unable to move cache folder '" + from + "' to '" + existing + "': destination exists"));
    }
    EXPECT_EQ(ReadFile(from + "/file"), "abc");
    EXPECT_EQ(ReadFile(existing + "/data"), "xxx");

    std::string to = m_Shared + "/moved";
    EXPECT_TRUE(MoveCacheFolder(from.c_str(), to.c_str()));
    EXPECT_EQ(ReadFile(to + "/file"), "abc");
    EXPECT_FALSE(PathExists(from));
}

TEST_F(DownloadCacheTest, CacheNamesKeepTheQuery)
{
    DownloadCache cache;
    // A new cache has its flag set to 1, which would add the player-settings text to every
    // address.
    cache.SetFlag(0);
    const Hash128 zero;
    // SHA-1 of "abc".
    EXPECT_EQ(CacheNameFromURL(cache, "abc", zero), "a9993e364706816aba3e25717850c26c9cd0d89d");

    EngineString plain = CacheNameFromURL(cache, "http://host/bundle", zero);
    EngineString query = CacheNameFromURL(cache, "http://host/bundle?v=2", zero);
    EngineString other = CacheNameFromURL(cache, "http://host/bundle?v=3", zero);
    EXPECT_EQ(plain.size(), 40u);
    EXPECT_NE(plain, query);
    EXPECT_NE(query, other);

    const Hash128 version(1, 2);
    EngineString versioned = CacheNameFromURL(cache, "abc", version);
    // The version's text is appended to the address without a separator, so the same characters
    // passed as part of the address give the same name.
    EngineString joined =
        CacheNameFromURL(cache, (std::string("abc") + Hash128ToString(version).c_str()).c_str(), zero);
    EXPECT_EQ(versioned, joined);

    cache.SetPlayerSettingsText("-settings");
    // The settings text is stored by now, but it is left out while the flag is 0, so the name is
    // still the plain SHA-1 of "abc".
    EXPECT_EQ(CacheNameFromURL(cache, "abc", zero), "a9993e364706816aba3e25717850c26c9cd0d89d");
    cache.SetFlag(1);
    // The temporary cache has its flag set but an empty settings text, so it hashes just the
    // address given, here already joined by hand.
    EXPECT_EQ(CacheNameFromURL(cache, "abc", zero), CacheNameFromURL(DownloadCache(), "abc-settings", zero));
}

// The cache's root carries the cache directory tag from the first folder made in it, so
// backups and disk cleaners that honour the mark skip the downloads; a tag already there
// (a user's own comment in it, say) is left as it is, and asking for a path alone makes
// nothing.
TEST_F(DownloadCacheTest, RootIsTaggedAsACacheOnceAFolderIsMade)
{
    const std::string tag = m_Root + "/CACHEDIR.TAG";
    EXPECT_EQ(GetCacheFolder("Shared", false), m_Shared.c_str());
    EXPECT_FALSE(PathExists(m_Root));

    EXPECT_EQ(GetCacheFolder("Shared", true), m_Shared.c_str());
    const std::string written = ReadFile(tag);
    EXPECT_EQ(written.rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u) << written;
    // Looks at the character after each line end. The text ends with a line end, and that last one
    // stops the loop as nothing follows it.
    for (size_t at = written.find('\n'); at + 1 < written.size(); at = written.find('\n', at + 1))
        EXPECT_EQ(written[at + 1], '#') << "every line after the signature is a comment: " << written;

    const std::string own = "Signature: 8a477f597d28d172789f06886806bc55\n# kept by me\n";
    WriteFile(tag, own);
    // Making a second folder runs the tagging step again, which must find the file there and leave
    // its text alone.
    EXPECT_EQ(GetCacheFolder("Temp", true), (m_Root + "/Temp").c_str());
    EXPECT_EQ(ReadFile(tag), own);
}

TEST_F(DownloadCacheTest, ManagerStartsOnExistingCache)
{
    MakeShared();
    MakeEntry("one", 5, Now() - kDay);
    MakeDir(m_Root + "/Temp");
    // Has no "__lock" file, so the cleaning at the end of the manager's Init deletes it before
    // GetDownloadCacheManager returns.
    MakeDir(m_Root + "/Temp/stale");

    DownloadCacheManager* manager = GetDownloadCacheManager();
    ASSERT_NE(manager, nullptr);
    DownloadCache* cache = manager->GetCurrentCache();
    ASSERT_NE(cache, nullptr);
    // The manager returns while the index thread may still be running. The entry count and the
    // info file of "Shared" are only settled after this join.
    cache->WaitForIndex();
    EXPECT_EQ(cache->GetName(), "Shared");
    EXPECT_EQ(cache->GetFlag(), 0);
    EXPECT_EQ(cache->GetMaximumBytes(), DownloadCache::kDefaultMaximumBytes);
    EXPECT_EQ(cache->GetEntries().size(), 1u);
    EXPECT_FALSE(PathExists(m_Root + "/Temp/stale"));
    // The root's own info file is written when "Shared" exists.
    EXPECT_NE(ReadFile(m_Root + "/__info"), "<missing>");
    // Written by the index thread as its last step, unlike the root's file, which SetCurrentCache
    // writes before the cache has its name.
    EXPECT_NE(ReadFile(m_Shared + "/__info"), "<missing>");
    EXPECT_EQ(cache->GetFolderPath("x", false), (m_Shared + "/x").c_str());
    EXPECT_EQ(GetDownloadCacheManager(), manager);
}

// The first users of the manager are often other threads (the procedural worker, bundle
// loads): asked by several at once it is made once, and destroying it on this thread joins
// the index thread whichever thread started it (ThreadSanitizer sees both).
TEST_F(DownloadCacheTest, ConcurrencyTheManagerIsMadeOnceByWhicheverThreadsAskFirst)
{
    MakeShared();
    MakeEntry("one", 5, Now() - kDay);
    constexpr int kAskers = 4;
    // Each thread writes only its own slot, and the slots are read after all threads are joined,
    // so the array needs no lock.
    DownloadCacheManager* seen[kAskers] = {};
    std::vector<std::thread> askers;
    for (int i = 0; i < kAskers; ++i)
        askers.emplace_back([&seen, i] { seen[i] = GetDownloadCacheManager(); });
    for (std::thread& asker : askers)
        asker.join();
    ASSERT_NE(seen[0], nullptr);
    for (DownloadCacheManager* manager : seen)
        EXPECT_EQ(manager, seen[0]);
    EXPECT_EQ(GetDownloadCacheManager(), seen[0]);
    // Destroyed while its index may still be read: the index thread is stopped and joined.
    DestroyDownloadCacheManager();
    // Destroying the manager deletes no entries. This call makes a new one, which indexes the
    // folders again and finds the same single entry.
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    ASSERT_NE(cache, nullptr);
    cache->WaitForIndex();
    EXPECT_EQ(cache->GetEntries().size(), 1u);
}
} // namespace
