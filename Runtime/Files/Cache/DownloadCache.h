#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

// The download cache keeps downloaded content between runs:
//   <caches>/TalvoCache/             the root (GetCacheRootFolder), tagged as a cache
//                                    ("CACHEDIR.TAG") once a folder in it is made
//   <caches>/TalvoCache/Shared/      the cache in use, one folder per entry plus "__info"
//   <caches>/TalvoCache/Temp/        downloads being assembled; a folder may hold "__lock"
// <caches> is the game's caches folder ($XDG_CACHE_HOME/<game>, Runtime/Files/ShellPaths.h).
// Entries are indexed by last-used time; the least recently used go first when room is
// needed, and entries nobody used for the expiration period are deleted when indexed.

struct DownloadCacheEntry
{
    EngineString path;
    int64_t size = 0;
    // The number after the last '@' of the folder's name, 0 without one.
    int32_t version = 0;
    // Seconds since 1970; 0 when the entry's info file could not be read.
    int64_t time = 0;
};

class DownloadCache
{
public:
    static constexpr int64_t kDefaultExpirationPeriod = 12960000; // 150 days
    static constexpr int64_t kUnlimitedBytes = INT64_MAX;
    // The limit of the cache the manager makes ("Shared"): 4 GiB.
    static constexpr int64_t kDefaultMaximumBytes = int64_t(4) << 30;

    DownloadCache();
    // Stops the index thread before the index goes away.
    ~DownloadCache();

    DownloadCache(const DownloadCache&) = delete;
    DownloadCache& operator=(const DownloadCache&) = delete;

    // Reads the cache's info file and, with readIndex, indexes the entries on the
    // "ReadCacheIndex" thread.
    void Init(const char* name, bool readIndex);

    // The cache folder joined with name (the cache folder itself for an empty name).
    EngineString GetFolderPath(const char* name, bool create) const;

    // Indexes the folder with its size; a folder already indexed is replaced, not counted twice.
    void AddEntry(const char* folder, int64_t size);
    void TouchEntry(const char* path, int64_t time);
    void LockEntry(const char* path);
    void UnlockEntry(const char* path);
    // Evicts least recently used entries until maximum - used >= bytes.
    bool FreeSpace(int64_t bytes);
    // Evicts until the available bytes (limited by the disk) reach bytes.
    bool FreeSpaceOnDisk(int64_t bytes);
    uint64_t GetAvailableBytes();
    void WriteInfo(bool touch);

    bool IsIndexReady() const { return m_IndexReady.load(std::memory_order_acquire) != 0; }
    // Joins the index thread (nothing when it is not running).
    void WaitForIndex();

    const EngineString& GetName() const { return m_Name; }
    int64_t GetExpirationTime() const { return m_ExpirationTime.load(std::memory_order_acquire); }
    int64_t GetExpirationPeriod() const { return m_ExpirationPeriod; }
    void SetExpirationPeriod(int64_t seconds) { m_ExpirationPeriod = seconds; }
    int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(int64_t bytes)
    {
        m_MaximumBytes = bytes;
        m_MaximumBytesCopy = bytes;
    }
    int64_t GetBytesUsed();
    uint8_t GetFlag() const { return m_Flag; }
    void SetFlag(uint8_t flag) { m_Flag = flag; }
    // The text appended to addresses before hashing while the flag is set.
    const EngineString& GetPlayerSettingsText() const { return m_PlayerSettingsText; }
    void SetPlayerSettingsText(const char* text) { m_PlayerSettingsText = text != nullptr ? text : ""; }

    // A copy of the index, least recently used first.
    std::vector<DownloadCacheEntry> GetEntries();
    bool IsEntryLocked(const char* path);

private:
    struct EntryOrder
    {
        bool operator()(const DownloadCacheEntry& a, const DownloadCacheEntry& b) const { return a.time < b.time; }
    };
    typedef std::multiset<DownloadCacheEntry, EntryOrder> Index;

    static void* ReadIndexThread(void* self);
    void ReadIndex();
    // Without replace, a folder already indexed keeps its entry (the index thread's view is
    // the older one).
    void AddEntry(const char* folder, int64_t size, bool replace);
    void StopIndexThread();
    // Under the mutex: evicts the entry when nothing holds it; true when it left the index.
    bool TryEvict(Index::iterator& it);

    uint8_t m_Flag;
    EngineString m_Name;
    // Written by WriteInfo(touch) while the index thread may write the info file.
    std::atomic<int64_t> m_ExpirationTime;
    int64_t m_BytesUsed;
    int64_t m_MaximumBytes;
    int64_t m_MaximumBytesCopy;
    int64_t m_ExpirationPeriod;
    EngineString m_PlayerSettingsText;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<uint8_t> m_IndexReady;
    Index m_Index;
    std::set<EngineString> m_InUse;
};

class DownloadCacheManager
{
public:
    DownloadCacheManager();
    ~DownloadCacheManager();

    void Init();
    void Cleanup();
    void SetCurrentCache(const char* name, int64_t maximumBytes, uint8_t flag);

    DownloadCache* GetCurrentCache() const { return m_CurrentCache; }
    void UnlockEntry(const char* path);

private:
    DownloadCache* m_CurrentCache;
    // Further caches; nothing fills the list.
    std::vector<DownloadCache*> m_OtherCaches;
};

// Created and initialised on first use, once, whichever thread asks first (the procedural
// worker, a bundle's loading thread, the main thread); destroyed on the main thread at the
// engine's shutdown, after the systems that use it, its caches joining their index threads.
DownloadCacheManager* GetDownloadCacheManager();
// Deletes the global manager (tests and shutdown); the next use creates a fresh one.
void DestroyDownloadCacheManager();

// Entry info files. Names holding a path separator or naming "." or ".." are refused, so
// an info file can never point outside its entry folder.
bool ReadEntryInfo(const char* folder, int64_t* time, std::vector<EngineString>* names);
size_t WriteEntryInfo(const char* folder, const std::vector<EngineString>& names, int64_t time);
size_t WriteEntryInfo(const char* folder, const std::vector<EngineString>& names);
// The cache info file of folder: expiration time and the oldest entry's time.
bool ReadCacheInfo(const char* folder, int64_t* expiration, int64_t* oldest);
bool IsSafeCacheFileName(const char* name);

EngineString GetCacheRootFolder();
EngineString GetCacheFolder(const char* subPath, bool create);
int64_t GetFolderSize(const char* path);
bool MoveCacheFolder(const char* from, const char* to);
EngineString CreateCacheTempFolder();
void CleanCacheTempFolder();
// The entry name of a download: 40 lower-case hex digits of the SHA-1 of the whole
// address (query included), the player-settings text while the cache's flag is set, and
// the version hash when it is not zero.
EngineString CacheNameFromURL(const DownloadCache& cache, const char* address, const Hash128& versionHash);
