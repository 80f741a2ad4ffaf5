#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadNone = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCRC = 2,
    kAssetBundleLoadCacheInitFailed = 3,
    kAssetBundleLoadNotAnAssetBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatibleBundle = 6,
    kAssetBundleLoadFilesAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
    kAssetBundleLoadInternalError = 10,
};

// The default message of a result code, with the bundle name in place of %s.
std::string GetAssetBundleLoadResultMessage(int32_t code, const std::string& bundleName);

// Turns a directly readable bundle archive into a loaded AssetBundle: OpenArchive
// (any thread), then FinishOnMainThread registers its files and makes the bundle. The
// first failure is kept as a result code with a message.
//
// The CRC is an integrity check against damaged or truncated data, not an authenticity
// check: anyone who can change the bundle can change the CRC the caller compares with.
class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    enum OpenResult : int32_t
    {
        kOpenFailed = -1,
        kOpenReady = 0,
        kOpenNeedsConversion = 1,
    };

    // Starts with two references (the creator's and the one the preload manager or
    // stream handler releases).
    explicit AssetBundleLoadFromAsyncOperation(const std::string& bundleName);

    // Records code unless a result is recorded already; null message = the default one.
    void SetResult(int32_t code, const char* message = nullptr);
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    std::string GetErrorMessage() const;

    int32_t OpenArchive(const char* path, uint64_t offset);

    void RunOnLoadingThread() override {}
    void FinishOnMainThread() override;
    // The integration on its own, for callers that load without the preload manager.
    bool Integrate();

    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetCompatibilityChecks(bool enabled) { m_CompatibilityChecks = enabled; }
    bool GetCompatibilityChecks() const { return m_CompatibilityChecks; }
    const std::string& GetBundleName() const { return m_BundleName; }
    int32_t GetAssetBundleInstanceID() const { return m_BundleInstanceID; }
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    const std::string& GetReleasePath() const { return m_ReleasePath; }
    bool IsReleasePathCached() const { return m_ReleasePathIsCached; }

protected:
    ~AssetBundleLoadFromAsyncOperation() override;

    bool CheckCRC(ArchiveStorageReader& reader);
    void SetReleasePath(const std::string& path, bool cached)
    {
        m_ReleasePath = path;
        m_ReleasePathIsCached = cached;
    }

    std::string m_ReleasePath;
    bool m_ReleasePathIsCached;
    ArchiveStorageReader* m_ArchiveStorage;
    int32_t m_BundleInstanceID;
    uint32_t m_ExpectedCRC;

private:
    void DestroyArchiveStorage();
    AssetBundle* CreateBundleObject(const std::string& firstFilePath);

    std::atomic<int32_t> m_Result;
    std::string m_ErrorMessage;
    mutable Mutex m_Mutex;
    std::string m_BundleName;
    bool m_CompatibilityChecks;
};

// Synchronous loads on the calling (main) thread: open, then integrate. Each answers
// the operation with one reference, which the caller releases; its result says whether
// a bundle was made (GetAssetBundleInstanceID).
AssetBundleLoadFromAsyncOperation* LoadAssetBundleFromFileNow(const char* path, uint32_t expectedCRC,
                                                              uint64_t offset = 0);
// The bytes are copied into a fresh "mem:/" folder that the bundle deletes when it is
// unloaded.
AssetBundleLoadFromAsyncOperation* LoadAssetBundleFromMemoryNow(const void* data, size_t size, uint32_t expectedCRC);
