#include "Runtime/Files/Cache/DownloadCache.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Containers/Hash128Text.h"
#include "Runtime/Core/Containers/SHA1Hex.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/EngineFile.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"

namespace
{
const char* const kCacheRootName = "TalvoCache";
const char* const kCacheDirectoryTagName = "CACHEDIR.TAG";
const char* const kInfoFileName = "__info";
const char* const kLockFileName = "__lock";
const char* const kTempFolderName = "Temp";
// Keeps the info files out of the device backup.
const int32_t kInfoFileFlags = kFileFlagHidden | kFileFlagDoNotBackUp;
// Folders nested deeper than this are not counted (a guard against link cycles).
const int kMaxFolderDepth = 64;

// The calendar's seconds: entries' dates are kept across runs and compared with later ones,
// so they are the calendar's on any run, a stepped one too.
int64_t Now()
{
    return int64_t(time(nullptr));
}

// Splits at "\n" and leaves out empty lines.
std::vector<EngineString> SplitLines(const EngineString& text)
{
    std::vector<EngineString> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == EngineString::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The leading decimal number of a line as 64 bits; 0 when there is none, saturated
// when it does not fit.
int64_t ParseNumber(const EngineString& line)
{
    long long value = strtoll(line.c_str(), nullptr, 10);
    return int64_t(value);
}

EngineString InfoPathOf(const char* folder)
{
    return AppendPathComponent(folder, kInfoFileName);
}

bool WriteInfoText(const EngineString& path, const EngineString& text)
{
    EngineFile file;
    if (!file.Open(path.c_str(), kFileWrite, kEngineFileOpenRetry))
        return false;
    SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
    bool written = file.Write(text.data(), text.size());
    bool closed = file.Close();
    return written && closed;
}

int32_t VersionOfFolder(const char* folder)
{
    std::string_view path(folder);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t at = last.rfind('@');
    if (at == std::string_view::npos)
        return 0;
    EngineString digits(last.substr(at + 1));
    return int32_t(strtol(digits.c_str(), nullptr, 10));
}

Mutex& CacheFolderMutex()
{
    // Created on first use; never destroyed so late users stay safe.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

int64_t FolderSize(const char* path, int depth)
{
    if (depth > kMaxFolderDepth || !IsExistingDirectory(path))
        return 0;
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return 0;
    dynamic_array<FileEntryInfo> listing(kMemDynamicArray);
    fs->Enumerate(path, listing, false, kEnumerateAll);
    int64_t total = 0;
    for (const FileEntryInfo& info : listing)
    {
        if (info.isDirectory)
        {
            // A link to a folder would count its target twice, or loop.
            if (!info.isSymLink)
                total += FolderSize(info.path, depth + 1);
        }
        else
        {
            total += int64_t(GetFileLength(info.path));
        }
    }
    return total;
}

std::atomic<DownloadCacheManager*> g_DownloadCacheManager{nullptr};

Mutex& ManagerMutex()
{
    static Mutex mutex;
    return mutex;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Info files

bool IsSafeCacheFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr;
}

bool ReadEntryInfo(const char* folder, int64_t* time, std::vector<EngineString>* names)
{
    EngineString text;
    if (!ReadTextFile(text, InfoPathOf(folder).c_str()))
        return false;
    std::vector<EngineString> lines = SplitLines(text);
    if (lines.empty() || ParseNumber(lines[0]) >= 0 || lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = ParseNumber(lines[1]);
    if (names == nullptr)
        return lines.size() >= 3;
    names->clear();
    if (lines.size() < 3)
        return false;
    int64_t count = ParseNumber(lines[2]);
    if (count <= 0)
        return true;
    // The count comes from the file: never trust it beyond the lines really there.
    const size_t available = lines.size() - 3;
    const size_t wanted = uint64_t(count) < available ? size_t(count) : available;
    for (size_t i = 0; i < wanted; ++i)
    {
        if (!IsSafeCacheFileName(lines[3 + i].c_str()))
        {
            names->clear();
            return false;
        }
        names->push_back(lines[3 + i]);
    }
    return uint64_t(count) <= available;
}

size_t WriteEntryInfo(const char* folder, const std::vector<EngineString>& names, int64_t time)
{
    for (const EngineString& name : names)
    {
        if (!IsSafeCacheFileName(name.c_str()))
            return 0;
    }
    EngineString text = FormatString("-1\n%lld\n%llu\n", (long long)time, (unsigned long long)names.size());
    for (const EngineString& name : names)
    {
        text += name;
        text += "\n";
    }
    return WriteInfoText(InfoPathOf(folder), text) ? text.size() : 0;
}

size_t WriteEntryInfo(const char* folder, const std::vector<EngineString>& names)
{
    return WriteEntryInfo(folder, names, Now());
}

bool ReadCacheInfo(const char* folder, int64_t* expiration, int64_t* oldest)
{
    EngineString text;
    if (!ReadTextFile(text, InfoPathOf(folder).c_str()))
        return false;
    std::vector<EngineString> lines = SplitLines(text);
    if (lines.empty())
        return false;
    if (expiration != nullptr)
        *expiration = ParseNumber(lines[0]);
    if (lines.size() == 1)
        return true;
    if (ParseNumber(lines[1]) <= 0 || lines.size() < 3)
        return false;
    if (oldest != nullptr)
        *oldest = ParseNumber(lines[2]);
    return true;
}

// ---------------------------------------------------------------------------------------
// Folders

EngineString GetCacheRootFolder()
{
    // Downloads can always be fetched again: they live with the game's caches
    // ($XDG_CACHE_HOME/<game>), which backups and cleaners may pass over, not with its data.
    EngineString caches = GetCachesDirectoryPath();
    if (caches.empty())
        return EngineString();
    return AppendPathComponent(caches, kCacheRootName);
}

namespace
{
// Marks the cache's root as a cache for the tools that honour the mark (backups, disk
// cleaners): the signature line of the cache directory tag convention, then a comment.
void TagCacheRoot(const EngineString& root)
{
    const EngineString tag = AppendPathComponent(root, kCacheDirectoryTagName);
    if (root.empty() || IsExistingFile(tag.c_str()) || !IsExistingDirectory(root.c_str()))
        return;
    static const char kTag[] = "Signature: 8a477f597d28d172789f06886806bc55\n"
                               "# This file is a cache directory tag written by the game's player.\n"
                               "# Everything below this folder is downloads that can be fetched again.\n";
    WriteBytesToFile(kTag, sizeof(kTag) - 1, tag.c_str());
}
} // namespace

EngineString GetCacheFolder(const char* subPath, bool create)
{
    const bool emptySub = subPath == nullptr || subPath[0] == '\0';
    EngineString root = GetCacheRootFolder();
    if (emptySub && !create)
        return root;
    EngineString path = emptySub ? root : AppendPathComponent(root, subPath);
    if (!create)
        return path;
    if (root.empty())
        return EngineString();
    Mutex::AutoLock lock(CacheFolderMutex());
    if (IsExistingDirectory(path.c_str()) || CreateDirectoryRecursive(path.c_str()))
    {
        TagCacheRoot(root);
        return path;
    }
    return EngineString();
}

int64_t GetFolderSize(const char* path)
{
    return FolderSize(path, 0);
}

bool MoveCacheFolder(const char* from, const char* to)
{
    FileEntry source(from);
    FileEntry destination(to);
    if (destination.Exists())
    {
        LogString(FormatString("Unable to move cache folder '%s' to '%s': destination exists", from, to), 0, "", 265,
                  1);
        return false;
    }
    if (MoveReplace(source, destination, 0))
    {
        destination.SetFileFlags(kFileFlagExcludeFromBackup, 0);
        return true;
    }
    LogString(
        FormatString("Unable to move cache folder '%s' to '%s': error code - %d", from, to, int(source.GetError())), 0,
        "", 272, 1);
    return false;
}

EngineString CreateCacheTempFolder()
{
    EngineString folder = GetCacheFolder(kTempFolderName, true);
    if (folder.empty())
    {
        LogString("Failed to get Caching Temp directory!", 0, "", 692, 1);
        return EngineString();
    }
    folder += "/";
    return CreateUniqueTemporaryDirectory(folder.c_str(), 100);
}

void CleanCacheTempFolder()
{
    EngineString temp = GetCacheFolder(kTempFolderName, false);
    if (temp.empty() || !IsExistingDirectory(temp.c_str()))
        return;
    std::set<EngineString> paths;
    EnumerateDirectory(temp.c_str(), 0, paths);
    for (const EngineString& path : paths)
    {
        EngineString lockPath = AppendPathComponent(path, kLockFileName);
        // A folder whose lock another process holds is still being assembled.
        if (IsExistingFile(lockPath.c_str()) && IsFileLocked(path.c_str()))
            continue;
        DeletePathRecursive(path.c_str());
    }
}

EngineString CacheNameFromURL(const DownloadCache& cache, const char* address, const Hash128& versionHash)
{
    // The whole address, query included: two addresses that differ only in their query
    // name different content and must never share an entry.
    EngineString text(address != nullptr ? address : "");
    if (cache.GetFlag() != 0)
        text += cache.GetPlayerSettingsText();
    if (versionHash.IsValid())
        text += Hash128ToString(versionHash);

    return SHA1Hex(text.data(), text.size());
}

// ---------------------------------------------------------------------------------------
// DownloadCache

DownloadCache::DownloadCache()
    : m_Flag(1), m_ExpirationTime(2147483647), m_BytesUsed(0), m_MaximumBytes(kUnlimitedBytes),
      m_MaximumBytesCopy(kUnlimitedBytes), m_ExpirationPeriod(kDefaultExpirationPeriod), m_IndexReady(1)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

DownloadCache::~DownloadCache()
{
    StopIndexThread();
}

void DownloadCache::StopIndexThread()
{
    m_IndexReady.store(1, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
}

void DownloadCache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

void DownloadCache::Init(const char* name, bool readIndex)
{
    StopIndexThread();
    m_Name = name != nullptr ? name : "";
    // Any first line of the cache's info file gives the expiration time.
    int64_t expiration = Now() + m_ExpirationPeriod;
    ReadCacheInfo(GetFolderPath("", false).c_str(), &expiration, nullptr);
    m_ExpirationTime.store(expiration, std::memory_order_release);

    if (!readIndex)
    {
        m_IndexReady.store(1, std::memory_order_release);
        return;
    }
    m_IndexReady.store(0, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Index.clear();
    }
    m_IndexThread.Run(&DownloadCache::ReadIndexThread, this, platform::BuildStackSize(128 * 1024)); // 24 KiB deep
}

void* DownloadCache::ReadIndexThread(void* self)
{
    static_cast<DownloadCache*>(self)->ReadIndex();
    return nullptr;
}

void DownloadCache::ReadIndex()
{
    EngineString folder = GetFolderPath("", false);
    std::set<EngineString> paths;
    if (!folder.empty() && IsExistingDirectory(folder.c_str()))
        EnumerateDirectory(folder.c_str(), 0, paths);
    for (const EngineString& path : paths)
    {
        if (m_IndexReady.load(std::memory_order_acquire) != 0 || m_IndexThread.IsQuitSignaled())
            break;
        if (IsExistingDirectory(path.c_str()))
            AddEntry(path.c_str(), GetFolderSize(path.c_str()), false);
    }
    Mutex::AutoLock lock(m_Mutex);
    WriteInfo(false);
    m_IndexReady.store(1, std::memory_order_release);
}

EngineString DownloadCache::GetFolderPath(const char* name, bool create) const
{
    EngineString sub = AppendPathComponent(m_Name, name != nullptr ? name : "");
    return GetCacheFolder(sub.c_str(), create);
}

void DownloadCache::AddEntry(const char* folder, int64_t size)
{
    AddEntry(folder, size, true);
}

void DownloadCache::AddEntry(const char* folder, int64_t size, bool replace)
{
    int64_t time = 0;
    if (!ReadEntryInfo(folder, &time, nullptr))
        time = 0;
    if (time > 0 && time < Now() - m_ExpirationPeriod)
    {
        DeletePathRecursive(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    // One entry per folder: a folder added again (written anew while the index was read, or
    // downloaded again) counts its bytes once. The index thread measured the folder before
    // taking the lock, so an entry added meanwhile is the newer one and stays.
    for (Index::iterator it = m_Index.begin(); it != m_Index.end(); ++it)
        if (it->path == folder)
        {
            if (!replace)
                return;
            m_BytesUsed -= it->size;
            m_Index.erase(it);
            break;
        }
    m_BytesUsed += size;
    DownloadCacheEntry entry;
    entry.path = folder;
    entry.size = size;
    entry.version = VersionOfFolder(folder);
    entry.time = time;
    m_Index.insert(entry);
}

void DownloadCache::TouchEntry(const char* path, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (Index::iterator it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->path == path)
        {
            DownloadCacheEntry entry = *it;
            m_Index.erase(it);
            entry.time = time;
            m_Index.insert(entry);
            return;
        }
    }
}

void DownloadCache::LockEntry(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.insert(EngineString(path));
}

void DownloadCache::UnlockEntry(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.erase(EngineString(path));
}

bool DownloadCache::IsEntryLocked(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.find(EngineString(path)) != m_InUse.end();
}

int64_t DownloadCache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<DownloadCacheEntry> DownloadCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<DownloadCacheEntry>(m_Index.begin(), m_Index.end());
}

bool DownloadCache::TryEvict(Index::iterator& it)
{
    const char* path = it->path.c_str();
    if (!IsExistingDirectory(path))
    {
        // The folder is gone already: its bytes are no longer used.
        if (!FileEntry(path).Exists())
        {
            m_BytesUsed -= it->size;
            it = m_Index.erase(it);
            return true;
        }
        ++it;
        return false;
    }
    if (m_InUse.find(it->path) != m_InUse.end() || IsFileLocked(path) || !DeletePathRecursive(path))
    {
        ++it;
        return false;
    }
    m_BytesUsed -= it->size;
    it = m_Index.erase(it);
    return true;
}

bool DownloadCache::FreeSpace(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    Index::iterator it = m_Index.begin();
    while (m_MaximumBytes - m_BytesUsed < bytes && it != m_Index.end())
        TryEvict(it);
    return m_MaximumBytes - m_BytesUsed >= bytes;
}

uint64_t DownloadCache::GetAvailableBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t room = m_BytesUsed > m_MaximumBytes ? 0 : uint64_t(m_MaximumBytes - m_BytesUsed);
    EngineString root = GetCacheFolder("", true);
    FileSystem* fs = GetFileSystem();
    uint64_t free = 0;
    if (!root.empty() && fs != nullptr && fs->GetFreeDiskSpace(root.c_str(), &free) && free < room)
        room = free;
    return room;
}

bool DownloadCache::FreeSpaceOnDisk(int64_t bytes)
{
    if (bytes <= 0)
        return true;
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = GetAvailableBytes();
    Index::iterator it = m_Index.begin();
    while (available < uint64_t(bytes) && it != m_Index.end())
    {
        const int64_t size = it->size;
        if (TryEvict(it) && size > 0)
            available += uint64_t(size);
    }
    return available >= uint64_t(bytes);
}

void DownloadCache::WriteInfo(bool touch)
{
    EngineString folder = GetFolderPath("", false);
    if (folder.empty() || !IsExistingDirectory(folder.c_str()))
        return;
    if (touch)
        m_ExpirationTime.store(Now() + m_ExpirationPeriod, std::memory_order_release);
    int64_t oldest = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Index.empty())
            oldest = m_Index.begin()->time;
    }
    EngineString text =
        FormatString("%llu\n%d\n%llu\n", (unsigned long long)GetExpirationTime(), 1, (unsigned long long)oldest);
    WriteInfoText(InfoPathOf(folder.c_str()), text);
}

// ---------------------------------------------------------------------------------------
// Manager

DownloadCacheManager::DownloadCacheManager() : m_CurrentCache(nullptr) {}

DownloadCacheManager::~DownloadCacheManager()
{
    Cleanup();
}

void DownloadCacheManager::Cleanup()
{
    delete m_CurrentCache;
    m_CurrentCache = nullptr;
    for (DownloadCache* cache : m_OtherCaches)
        delete cache;
    m_OtherCaches.clear();
}

void DownloadCacheManager::SetCurrentCache(const char* name, int64_t maximumBytes, uint8_t flag)
{
    delete m_CurrentCache;
    m_CurrentCache = new DownloadCache();
    EngineString shared = GetCacheFolder(name, false);
    // The cache has no name yet, so this writes the root folder's info file.
    if (!shared.empty() && IsExistingDirectory(shared.c_str()))
        m_CurrentCache->WriteInfo(true);
    m_CurrentCache->SetMaximumBytes(maximumBytes);
    m_CurrentCache->SetFlag(flag);
    m_CurrentCache->Init(name, true);
}

void DownloadCacheManager::Init()
{
    Cleanup();
    // A cache without a limit grows with every new download until the disk is full; the
    // least recently used entries make room once it holds kDefaultMaximumBytes.
    SetCurrentCache("Shared", DownloadCache::kDefaultMaximumBytes, 0);
    CleanCacheTempFolder();
}

void DownloadCacheManager::UnlockEntry(const char* path)
{
    if (m_CurrentCache != nullptr)
        m_CurrentCache->UnlockEntry(path);
}

DownloadCacheManager* GetDownloadCacheManager()
{
    // The first to ask may be the procedural worker, a bundle's loading thread or the main
    // thread, several at once: the manager is made once, under the lock, whoever asks.
    DownloadCacheManager* manager = g_DownloadCacheManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return manager;
    Mutex::AutoLock lock(ManagerMutex());
    manager = g_DownloadCacheManager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        manager = new DownloadCacheManager();
        manager->Init();
        g_DownloadCacheManager.store(manager, std::memory_order_release);
    }
    return manager;
}

void DestroyDownloadCacheManager()
{
    Mutex::AutoLock lock(ManagerMutex());
    // Its caches join their index threads as they go.
    delete g_DownloadCacheManager.exchange(nullptr, std::memory_order_acq_rel);
}

namespace
{
// Shutdown destroys the manager on the main thread, after every system that may use it
// (procedural materials, bundle loads) has stopped: the lowest order cleans up last.
InitCleanupRegistration s_DownloadCacheManagerRegistration(nullptr, [](void*) { DestroyDownloadCacheManager(); },
                                                           -1);
} // namespace
