/*
 * Takes bundle bytes in chunks, converts them to an LZ4 archive in a temporary folder, on disk for
 * the cache or under "mem:/", and opens the result as a normal bundle archive. The operation does
 * the work: FeedData creates and fills the converter, PrepareDestination picks the folder, and
 * FinishData checks the CRC, commits to the cache and opens the file. A stream handler wraps one
 * operation for a download and sits in a mutex-guarded circular list until it is integrated or
 * released. The synchronous loads at the end drive the same operation on the calling thread.
 */
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/CacheDirectories.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Serialize/Bundles/AssetBundle.h"

namespace
{
const char* const kDataFileName = "__data";
const char* const kLockFileName = "__lock";
const char* const kDefaultMemoryFolderName = "TalvoAssetBundle";

// Adds a slash only where one is needed: "mem:/" gives "mem:/__data" and "mem:/a" gives
// "mem:/a/__data". An empty folder gives the bare name.
std::string InFolder(const std::string& folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}
} // namespace

// ---------------------------------------------------------------------------------------
// The stream operation

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const std::string& bundleName)
    : AssetBundleLoadFromAsyncOperation(bundleName), m_Converter(nullptr), m_ConvertOnThread(true)
{
}

// Covers the ways out that skip the normal end: a stream that failed or was dropped may still own
// a converter, and a bundle in memory keeps its lock file open until here.
AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    DestroyConverter();
    CloseLockFile();
}

// The pointer is taken out under the lock and deleted after it, so GetProgress and SetPriority on
// other threads see either a live converter or null, and do not wait for the deletion. Calling it
// again does nothing.
void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    ArchiveStorageConverter* converter = nullptr;
    {
        Mutex::AutoLock lock(m_ConverterMutex);
        converter = m_Converter;
        m_Converter = nullptr;
    }
    if (converter != nullptr)
        TALVO_DELETE(converter, kMemFile);
}

// Unlocks before closing, and does nothing when the file was never opened or is closed already.
void AssetBundleLoadFromStreamAsyncOperation::CloseLockFile()
{
    if (m_LockFile.IsOpen())
    {
        m_LockFile.Lock(kFileUnlock);
        m_LockFile.Close();
    }
}

// Answers 0 both before the first chunk and after FinishData has destroyed the converter, so 0
// does not mean that nothing has happened yet.
float AssetBundleLoadFromStreamAsyncOperation::GetProgress() const
{
    Mutex::AutoLock lock(m_ConverterMutex);
    return m_Converter != nullptr ? m_Converter->GetProgress() : 0.0f;
}

// The base class keeps the value as well, because the converter may not exist yet; FeedData
// applies it when it creates one.
void AssetBundleLoadFromStreamAsyncOperation::SetPriority(int32_t priority)
{
    AssetBundleLoadFromAsyncOperation::SetPriority(priority);
    Mutex::AutoLock lock(m_ConverterMutex);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(priority);
}

// Answers false once a result is recorded or the archive is open, so chunks after a failure have
// no effect. An empty chunk is accepted, and still creates the converter if there is none.
bool AssetBundleLoadFromStreamAsyncOperation::FeedData(const void* data, size_t size)
{
    if (GetResult() != kAssetBundleLoadNone || m_ArchiveStorage != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        ArchiveStorageConverter* converter = TALVO_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertOnThread);
        converter->SetThreadPriority(GetPriority());
        // Only the assignment needs the lock: the converter is fully set up before other threads
        // can see it through m_Converter.
        Mutex::AutoLock lock(m_ConverterMutex);
        m_Converter = converter;
    }
    if (data != nullptr && size != 0 && m_Converter->FeedData(data, size) < 0)
    {
        // SetResult keeps the first code, so a more exact one recorded during the conversion, such
        // as a failed destination, is not replaced by this one.
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

// False means that the bundle cannot go to the cache, and the caller then tries memory. That is no
// error for the load, so the problems here are only logged. folder is written on success alone.
bool AssetBundleLoadFromStreamAsyncOperation::TryCacheDestination(ArchiveStorageConverter& converter,
                                                                  std::string& folder)
{
    if (m_CacheName.empty())
        return false;
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    if (cache == nullptr)
        return false;
    const EngineString entry = cache->GetFolderPath(m_CacheName.c_str(), false);
    // The old entry goes first, since CommitToCache later moves the new folder to this same path.
    // It is gone even if a later step here fails and the bundle ends up in memory.
    if (!entry.empty() && IsExistingDirectory(entry.c_str()) && !DeletePathRecursive(entry.c_str()))
    {
        WarningString(FormatString("Couldn't remove existing cached file '%s'.", entry.c_str()));
        return false;
    }
    const uint64_t needed = converter.GetConvertedSizeEstimate();
    // Asks the cache to free space only when the estimate does not fit. With 10 MB available and
    // 12 MB needed, FreeSpaceOnDisk is called for the full 12 MB, not for the missing 2 MB.
    if (cache->GetAvailableBytes() < needed && !cache->FreeSpaceOnDisk(int64_t(needed)))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }
    const EngineString temporary = CreateCacheTempFolder();
    if (temporary.empty() || !IsExistingDirectory(temporary.c_str()))
    {
        WarningString(FormatString("Couldn't create temporary cache directory '%s'!", temporary.c_str()));
        return false;
    }
    folder = temporary.c_str();
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::TryMemoryDestination(ArchiveStorageReader& reader, std::string& folder)
{
    // The bundle will not be cached.
    m_CacheName.clear();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || fileSystem->AcquireMemoryFileSystem() == nullptr)
        return false;
    // The folder is named after the first node, a name that comes from the download:
    // one that could leave "mem:/" is not used.
    const char* name = kDefaultMemoryFolderName;
    if (reader.IsDirectoryRead() && !reader.GetDirectory().empty() &&
        IsSafeArchiveNodeName(reader.GetDirectory()[0].path.c_str()))
        name = reader.GetDirectory()[0].path.c_str();
    const EngineString created = CreateUniqueTemporaryDirectory((std::string("mem:/") + name).c_str(), 100);
    if (created.empty())
        return false;
    folder = created.c_str();
    return true;
}

// Selects the folder, takes its lock file and starts the conversion into "__data" there. The
// release path is set before the steps that can still fail, so that the folder is known to the
// operation when they do.
bool AssetBundleLoadFromStreamAsyncOperation::PrepareDestination(ArchiveStorageConverter& converter,
                                                                 ArchiveStorageReader& reader)
{
    std::string folder;
    bool cached = TryCacheDestination(converter, folder);
    if (!cached && !TryMemoryDestination(reader, folder))
    {
        SetResult(kAssetBundleLoadCacheInitFailed);
        return false;
    }
    // Until the commit a temporary cache folder is only a temporary folder: released,
    // it is deleted rather than handed back to the cache.
    SetReleasePath(folder, false);

    SetFileFlags(folder.c_str(), kFileFlagExcludeFromBackup, kFileFlagExcludeFromBackup);
    if (!m_LockFile.Open(InFolder(folder, kLockFileName).c_str(), kFileWrite))
    {
        SetResult(kAssetBundleLoadCacheInitFailed);
        return false;
    }
    // Held for the whole conversion. CommitToCache gives it up just before the move; otherwise the
    // destructor does.
    m_LockFile.Lock(kFileLockExclusive);
    if (!converter.BeginConversion(InFolder(folder, kDataFileName).c_str(), kCompressionLz4, kConvertedBlockSize))
    {
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

// Rejects an archive with an unusable node name or without a serialized file. An empty directory
// fails as well, since nothing in it sets hasSerializedData.
bool AssetBundleLoadFromStreamAsyncOperation::CheckDirectory(ArchiveStorageReader& reader)
{
    bool hasSerializedData = false;
    for (const ArchiveNode& node : reader.GetDirectory())
    {
        // Node names become file names of the destination and of "archive:/".
        if (!IsSafeArchiveNodeName(node.path.c_str()))
        {
            SetResult(kAssetBundleLoadNotAnAssetBundle);
            return false;
        }
        hasSerializedData |= (node.flags & kNodeSerializedFile) != 0;
    }
    if (!hasSerializedData)
    {
        SetResult(kAssetBundleLoadNotAnAssetBundle);
        return false;
    }
    return true;
}

// Must follow the last FeedData. It may succeed once only: afterwards m_ArchiveStorage is set and
// a further call answers false.
bool AssetBundleLoadFromStreamAsyncOperation::FinishData()
{
    if (GetResult() != kAssetBundleLoadNone || m_ArchiveStorage != nullptr)
        return false;
    uint32_t crc = 0;
    bool finished = false;
    // If no chunk was ever fed there is no converter, finished stays false and the load ends as a
    // decompression failure.
    if (m_Converter != nullptr)
        finished = m_Converter->Finish(&crc);
    // The converter goes before the data file is measured, moved or opened by the steps below.
    DestroyConverter();
    if (!finished)
    {
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    // Zero on either side means there is nothing to compare: the caller gave no CRC, or the
    // converter reported none. In the second case m_ExpectedCRC stays set when the archive is
    // opened.
    if (m_ExpectedCRC != 0 && crc != 0)
    {
        if (crc != m_ExpectedCRC)
        {
            SetResult(kAssetBundleLoadInvalidCRC,
                      FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                   m_ExpectedCRC, crc, GetBundleName().c_str())
                          .c_str());
            return false;
        }
        // Checked already: opening the file need not compute it again.
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    // m_ReleasePath is read only after the commit, which changes it from the temporary folder to
    // the cache entry.
    if (OpenArchive(InFolder(m_ReleasePath, kDataFileName).c_str(), 0) != kOpenReady)
    {
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    return true;
}

// Turns the temporary folder into a cache entry: write the info file, drop the lock file, move the
// folder, then register it. Until the move succeeds m_ReleasePath still names the temporary
// folder, marked as not cached.
bool AssetBundleLoadFromStreamAsyncOperation::CommitToCache()
{
    if (m_CacheName.empty())
        return true;
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    const std::string temporary = m_ReleasePath;
    std::vector<EngineString> names;
    names.push_back(EngineString(kDataFileName));
    // The current cache is fetched anew and may be null by now; a header size of 0 stands for that
    // and for a failed write alike.
    const size_t headerSize = cache != nullptr ? WriteEntryInfo(temporary.c_str(), names) : 0;
    if (headerSize == 0)
    {
        SetResult(
            kAssetBundleLoadCacheInitFailed,
            FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", GetBundleName().c_str())
                .c_str());
        return false;
    }
    const uint64_t dataSize = GetFileLength(InFolder(temporary, kDataFileName).c_str());
    // The lock file has to be closed before it is deleted, and both happen before the move so that
    // it does not become part of the entry.
    CloseLockFile();
    DeletePathRecursive(InFolder(temporary, kLockFileName).c_str());

    if (cache->GetFolderPath("", true).empty())
    {
        SetResult(kAssetBundleLoadCacheInitFailed,
                  FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", temporary.c_str(),
                               GetBundleName().c_str())
                      .c_str());
        return false;
    }
    const EngineString entry = cache->GetFolderPath(m_CacheName.c_str(), false);
    if (entry.empty() || !MoveCacheFolder(temporary.c_str(), entry.c_str()))
    {
        SetResult(kAssetBundleLoadCacheInitFailed,
                  FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                               temporary.c_str(), entry.c_str(), GetBundleName().c_str())
                      .c_str());
        return false;
    }
    cache->LockEntry(entry.c_str());
    // The size counts the info file and the data: a header of 60 bytes and 1000 bytes of data are
    // registered as 1060.
    cache->AddEntry(entry.c_str(), int64_t(headerSize + dataSize));
    // From here on the folder belongs to the cache, and the flag keeps it from being deleted as a
    // temporary one on release.
    SetReleasePath(entry.c_str(), true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Pending streams

namespace
{
// A function-local static is constructed on first use, so the mutex is ready even for a caller
// that runs during static initialization.
Mutex& StreamListMutex()
{
    static Mutex mutex;
    return mutex;
}

// The sentinel of the circular list; made on first use.
AssetBundleStreamHandler*& StreamListSentinel()
{
    static AssetBundleStreamHandler* sentinel = nullptr;
    return sentinel;
}
} // namespace

// A new handler links to itself. That is the empty list for the sentinel and the unlinked state
// for the others.
AssetBundleStreamHandler::AssetBundleStreamHandler()
    : m_Previous(this), m_Next(this), m_RefCount(1), m_TotalBytes(0), m_IsIntegrated(false), m_IsComplete(false),
      m_HasFailed(false), m_IsCached(false), m_Download(nullptr), m_ReleaseDownload(nullptr), m_Operation(nullptr)
{
}

AssetBundleStreamHandler::~AssetBundleStreamHandler()
{
    if (m_Operation != nullptr)
    {
        // The creator's two references.
        m_Operation->Release();
        m_Operation->Release();
        m_Operation = nullptr;
    }
    if (m_Download != nullptr && m_ReleaseDownload != nullptr)
        m_ReleaseDownload(m_Download);
}

// Inserts before the sentinel, which is the end of the list, so streams are visited in the order
// of creation. The caller holds StreamListMutex.
void AssetBundleStreamHandler::LinkLocked()
{
    AssetBundleStreamHandler*& sentinel = StreamListSentinel();
    if (sentinel == nullptr)
        sentinel = TALVO_NEW(AssetBundleStreamHandler, kMemFile)();
    m_Previous = sentinel->m_Previous;
    m_Next = sentinel;
    sentinel->m_Previous->m_Next = this;
    sentinel->m_Previous = this;
}

// Linking the handler back to itself makes a second call harmless, which Release needs after an
// integrated stream has already left the list.
void AssetBundleStreamHandler::UnlinkLocked()
{
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = this;
    m_Next = this;
}

// The caller gets the one reference the handler starts with. Without useCache or a current cache
// the cache name stays empty and the bundle goes to memory. The handler is linked last, when its
// operation is complete.
AssetBundleStreamHandler* AssetBundleStreamHandler::Create(const char* url, uint64_t hashLow, uint64_t hashHigh,
                                                           uint32_t expectedCRC, bool useCache, bool convertOnThread)
{
    AssetBundleStreamHandler* handler = TALVO_NEW(AssetBundleStreamHandler, kMemFile)();
    const std::string bundleName = url != nullptr ? url : "";
    AssetBundleLoadFromStreamAsyncOperation* operation = new AssetBundleLoadFromStreamAsyncOperation(bundleName);
    if (useCache)
    {
        DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
        if (cache != nullptr)
            operation->SetCacheName(CacheNameFromURL(*cache, bundleName.c_str(), Hash128(hashLow, hashHigh)).c_str());
    }
    operation->SetExpectedCRC(expectedCRC);
    operation->SetConvertOnThread(convertOnThread);
    handler->m_Operation = operation;
    Mutex::AutoLock lock(StreamListMutex());
    handler->LinkLocked();
    return handler;
}

// Passes a chunk to the operation and, on the last one, finishes it. After a failure further
// chunks are counted but not converted.
void AssetBundleStreamHandler::Feed(const void* data, size_t size, bool isLastChunk)
{
    if (m_Operation == nullptr)
        return;
    m_TotalBytes.fetch_add(int32_t(size), std::memory_order_acq_rel);
    if (!m_HasFailed.load(std::memory_order_acquire) && !m_Operation->FeedData(data, size))
    {
        // The message is written before the release store of the flag, so a thread that sees
        // m_HasFailed through an acquire load also sees the text.
        m_ErrorMessage = m_Operation->GetErrorMessage();
        m_HasFailed.store(true, std::memory_order_release);
    }
    if (!m_HasFailed.load(std::memory_order_acquire) && isLastChunk)
    {
        // The name is tested after FinishData because a fallback to memory clears it during the
        // conversion.
        if (m_Operation->FinishData())
            m_IsCached.store(!m_Operation->GetCacheName().empty(), std::memory_order_release);
        else
        {
            m_ErrorMessage = m_Operation->GetErrorMessage();
            m_HasFailed.store(true, std::memory_order_release);
        }
    }
    // Set for a failed stream too, because WaitForCompletion loops on this flag alone.
    if (isLastChunk)
        m_IsComplete.store(true, std::memory_order_release);
}

// Keeps the first error: a later call leaves the message alone.
void AssetBundleStreamHandler::Fail(const std::string& message)
{
    if (m_HasFailed.load(std::memory_order_acquire))
        return;
    m_ErrorMessage = message;
    m_HasFailed.store(true, std::memory_order_release);
}

// A failure counts as done at once. A successful stream must also have been integrated, so the
// last chunk alone is not enough.
bool AssetBundleStreamHandler::IsDone() const
{
    return m_HasFailed.load(std::memory_order_acquire) ||
           (m_IsComplete.load(std::memory_order_acquire) && m_IsIntegrated.load(std::memory_order_acquire));
}

float AssetBundleStreamHandler::GetProgress() const
{
    return m_Operation != nullptr ? m_Operation->GetProgress() : 0.0f;
}

void AssetBundleStreamHandler::SetPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

// Only marks a complete stream and takes it off the list. A failed one stays listed, and counted
// by GetPendingCount, until it is released. The caller holds StreamListMutex.
void AssetBundleStreamHandler::IntegrateLocked()
{
    if (!m_HasFailed.load(std::memory_order_acquire) && m_Operation != nullptr &&
        m_IsComplete.load(std::memory_order_acquire))
    {
        m_IsIntegrated.store(true, std::memory_order_release);
        UnlinkLocked();
    }
}

void AssetBundleStreamHandler::WaitForCompletion()
{
    while (!m_IsComplete.load(std::memory_order_acquire))
        Thread::Sleep(0.001);
    Mutex::AutoLock lock(StreamListMutex());
    IntegrateLocked();
}

void AssetBundleStreamHandler::IntegrateFinishedStreams()
{
    Mutex::AutoLock lock(StreamListMutex());
    AssetBundleStreamHandler* sentinel = StreamListSentinel();
    if (sentinel == nullptr)
        return;
    for (AssetBundleStreamHandler* handler = sentinel->m_Next; handler != sentinel;)
    {
        // Read before the call, because IntegrateLocked may unlink the handler and point its
        // m_Next at itself, which would keep the loop from ending.
        AssetBundleStreamHandler* next = handler->m_Next;
        handler->IntegrateLocked();
        handler = next;
    }
}

size_t AssetBundleStreamHandler::GetPendingCount()
{
    Mutex::AutoLock lock(StreamListMutex());
    AssetBundleStreamHandler* sentinel = StreamListSentinel();
    size_t count = 0;
    if (sentinel != nullptr)
    {
        for (AssetBundleStreamHandler* handler = sentinel->m_Next; handler != sentinel; handler = handler->m_Next)
            ++count;
    }
    return count;
}

void AssetBundleStreamHandler::Retain()
{
    Mutex::AutoLock lock(StreamListMutex());
    ++m_RefCount;
}

// The count is a plain integer guarded by the list mutex. The last release unlinks under that
// mutex, so no list walk can meet the handler afterwards, and deletes outside it, since the
// destructor releases the operation and calls the download's callback.
void AssetBundleStreamHandler::Release()
{
    {
        Mutex::AutoLock lock(StreamListMutex());
        if (--m_RefCount > 0)
            return;
        UnlinkLocked();
    }
    TALVO_DELETE(this, kMemFile);
}

// Only empties the list and deletes the sentinel. The handlers belong to whoever holds their
// references, and being linked to themselves they can still be released later.
void CleanupAssetBundleStreams()
{
    Mutex::AutoLock lock(StreamListMutex());
    AssetBundleStreamHandler*& sentinel = StreamListSentinel();
    if (sentinel == nullptr)
        return;
    while (sentinel->m_Next != sentinel)
        sentinel->m_Next->UnlinkLocked();
    TALVO_DELETE(sentinel, kMemFile);
    sentinel = nullptr;
}

// ---------------------------------------------------------------------------------------
// Synchronous loads

namespace
{
constexpr uint64_t kFileFeedChunk = 65536;

// Runs for failed operations as well, so the caller gets an operation to read the result from. Of
// the two references it started with, one is left for the caller.
AssetBundleLoadFromAsyncOperation* FinishNow(AssetBundleLoadFromAsyncOperation* operation)
{
    operation->FinishOnMainThread();
    operation->SetState(PreloadManagerOperation::kStateDone);
    // The reference the preload manager would have released.
    operation->Release();
    return operation;
}
} // namespace

// Opens the archive in place if its form allows that, and otherwise reads the file through a
// stream operation. The returned operation is then the stream, under the same bundle name.
AssetBundleLoadFromAsyncOperation* LoadAssetBundleFromFileNow(const char* path, uint32_t expectedCRC, uint64_t offset)
{
    const std::string bundleName = path != nullptr ? path : "";
    AssetBundleLoadFromAsyncOperation* operation = new AssetBundleLoadFromAsyncOperation(bundleName);
    operation->SetExpectedCRC(expectedCRC);
    const int32_t opened = operation->OpenArchive(bundleName.c_str(), offset);
    if (opened == AssetBundleLoadFromAsyncOperation::kOpenFailed)
        operation->SetResult(kAssetBundleLoadNotAnAssetBundle);
    if (opened != AssetBundleLoadFromAsyncOperation::kOpenNeedsConversion)
        return FinishNow(operation);

    // Streamed or older forms are converted into "mem:/" first.
    operation->Release();
    operation->Release();
    AssetBundleLoadFromStreamAsyncOperation* stream = new AssetBundleLoadFromStreamAsyncOperation(bundleName);
    stream->SetExpectedCRC(expectedCRC);
    stream->SetConvertOnThread(false);
    EngineFile file;
    if (!file.Open(bundleName.c_str(), kFileRead))
    {
        stream->SetResult(kAssetBundleLoadReadFailed);
        return FinishNow(stream);
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(kFileFeedChunk));
    uint64_t position = offset;
    bool fed = true;
    for (;;)
    {
        // Reads on from offset until nothing is returned. With full reads, 150000 bytes arrive as
        // 65536, 65536 and 18928, and the next read gives 0.
        const uint64_t read = file.ReadAt(position, buffer.data(), kFileFeedChunk);
        if (read == 0)
            break;
        position += read;
        if (!stream->FeedData(buffer.data(), size_t(read)))
        {
            fed = false;
            break;
        }
    }
    file.Close();
    // After a rejected chunk the result is recorded already, so only a fully fed stream is
    // finished.
    if (fed)
        stream->FinishData();
    return FinishNow(stream);
}

AssetBundleLoadFromAsyncOperation* LoadAssetBundleFromMemoryNow(const void* data, size_t size, uint32_t expectedCRC)
{
    AssetBundleLoadFromStreamAsyncOperation* stream = new AssetBundleLoadFromStreamAsyncOperation("memory");
    stream->SetExpectedCRC(expectedCRC);
    // Conversion stays on this thread, as the load has to be complete when the function returns.
    stream->SetConvertOnThread(false);
    if (stream->FeedData(data, size))
        stream->FinishData();
    return FinishNow(stream);
}
