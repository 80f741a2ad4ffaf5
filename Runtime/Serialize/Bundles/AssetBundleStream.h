#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/EngineFile.h"
#include "Runtime/Serialize/Bundles/AssetBundleLoadOperation.h"

class WWW;

// A bundle that arrives as a stream (a download): the bytes go through the archive
// converter into "__data" inside a destination folder (a download-cache entry, or a
// "mem:/" folder when caching is off or impossible), which is then opened as a bundle.
class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    static constexpr uint32_t kConvertedBlockSize = 131072;

    explicit AssetBundleLoadFromStreamAsyncOperation(const std::string& bundleName);

    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // Any thread, one at a time and in order: the download's bytes, then the end.
    bool FeedData(const void* data, size_t size);
    bool FinishData();

    // Converter callbacks (its thread when converting on a thread).
    bool PrepareDestination(ArchiveStorageConverter& converter, ArchiveStorageReader& reader);
    bool CheckDirectory(ArchiveStorageReader& reader);
    bool CommitToCache();

    bool OnReaderCreated(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override
    {
        return PrepareDestination(converter, reader);
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader) override
    {
        return CheckDirectory(reader);
    }

    void SetCacheName(const std::string& name) { m_CacheName = name; }
    const std::string& GetCacheName() const { return m_CacheName; }
    void SetConvertOnThread(bool threaded) { m_ConvertOnThread = threaded; }

protected:
    ~AssetBundleLoadFromStreamAsyncOperation() override;

private:
    bool TryCacheDestination(ArchiveStorageConverter& converter, std::string& folder);
    bool TryMemoryDestination(ArchiveStorageReader& reader, std::string& folder);
    void CloseLockFile();
    void DestroyConverter();

    ArchiveStorageConverter* m_Converter;
    // Guards the converter pointer against the main thread's progress reads.
    mutable Mutex m_ConverterMutex;
    EngineFile m_LockFile;
    std::string m_CacheName;
    bool m_ConvertOnThread;
};

// Connects a download to a stream operation. Listed among the pending streams from
// creation until the main thread sees it complete.
class AssetBundleStreamHandler
{
public:
    // version hash = (hashLow, hashHigh); with useCache the bundle goes into the download
    // cache under the name of (url, version hash).
    static AssetBundleStreamHandler* Create(const char* url, uint64_t hashLow, uint64_t hashHigh, uint32_t expectedCRC,
                                            bool useCache, bool convertOnThread = true);

    // From the download's data callback.
    void Feed(const void* data, size_t size, bool isLastChunk);
    // Marks the stream failed with the message; later feeds only complete it.
    void Fail(const std::string& message);
    bool IsDone() const;
    bool IsCached() const { return m_IsCached.load(std::memory_order_acquire); }
    bool HasFailed() const { return m_HasFailed.load(std::memory_order_acquire); }
    bool IsComplete() const { return m_IsComplete.load(std::memory_order_acquire); }
    const std::string& GetErrorMessage() const { return m_ErrorMessage; }
    float GetProgress() const;
    void SetPriority(int32_t priority);
    // Blocks until all data has arrived, then integrates this handler.
    void WaitForCompletion();
    int32_t GetTotalBytes() const { return m_TotalBytes.load(std::memory_order_acquire); }
    AssetBundleLoadFromStreamAsyncOperation* GetOperation() const { return m_Operation; }

    // The download this stream belongs to, released with the handler.
    void AttachDownload(WWW* download, void (*release)(WWW*))
    {
        m_Download = download;
        m_ReleaseDownload = release;
    }

    void Retain();
    void Release();

    // Once per frame on the main thread (the player loop's load-integration phase).
    static void IntegrateFinishedStreams();
    // Number of listed handlers (diagnostics and tests).
    static size_t GetPendingCount();

    // Only through Create and the last Release.
    AssetBundleStreamHandler();
    ~AssetBundleStreamHandler();

private:
    friend void CleanupAssetBundleStreams();
    void LinkLocked();
    void UnlinkLocked();
    // Under the list mutex: marks a complete, healthy handler integrated and unlists it.
    void IntegrateLocked();

    AssetBundleStreamHandler* m_Previous;
    AssetBundleStreamHandler* m_Next;
    int32_t m_RefCount;
    std::atomic<int32_t> m_TotalBytes;
    std::atomic<bool> m_IsIntegrated;
    std::atomic<bool> m_IsComplete;
    std::atomic<bool> m_HasFailed;
    std::atomic<bool> m_IsCached;
    std::string m_ErrorMessage;
    WWW* m_Download;
    void (*m_ReleaseDownload)(WWW*);
    AssetBundleLoadFromStreamAsyncOperation* m_Operation;
};

// Shutdown: unlists every pending handler (their owners still release them).
void CleanupAssetBundleStreams();
