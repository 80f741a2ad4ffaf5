#pragma once

// The engine's reference-counted download: one request for a URL with optional post data and
// request headers, whose bytes, response headers, error and progress its holders read (the
// managed WWW, coroutines waiting on it, audio clips streaming from it, the hardware report).
// WWW fixes the interface, the count and the hand-over of archive downloads to the
// asset-bundle stream loader; iPhoneWWW is the concrete download over the shell's connection.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Strings/EngineString.h"
#include <mutex>

class AssetBundleStreamHandler;
class MonoBehaviour;
class Object;
struct Coroutine;

// Request headers ordered by byte-wise comparison of their names.
typedef std::map<std::string, std::string> WWWHeaders;

// The version text the engine sends with every http(s) request.
extern const char* const kWWWEngineVersionHeader; // "X-Talvo-Version"
extern const char* const kWWWEngineVersion;       // "5.3.5p8"

class WWW
{
public:
    // postLength 0 or less, or null postData, means no body. Returns a started download
    // with one reference for the caller.
    static WWW* Create(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers,
                       int32_t cached = 0, uint64_t versionHashLow = 0, uint64_t versionHashHigh = 0,
                       uint32_t crc = 0);
    // The same request for a holder that never reads the answer (the hardware report): its
    // bytes are read and dropped, so however long it is it costs no memory; the body limit
    // still ends an answer that does not stop.
    static WWW* CreateDiscardingAnswer(const char* url, const void* postData, int32_t postLength,
                                       const WWWHeaders& headers);
    static void Retain(WWW* www);
    // At 0 the download is destroyed.
    static void Release(WWW* www);

    typedef void (*ContinueFunction)(Object* target, void* context);
    typedef void (*CleanupFunction)(void* context);
    // Calls continuation(behaviour, context) once the download is done, polling once a frame
    // from the next frame on; the wait keeps its own reference. False when nothing could be
    // scheduled (cleanup has then run).
    static bool WaitForDone(WWW* www, ContinueFunction continuation, MonoBehaviour* behaviour, void* context,
                            CleanupFunction cleanup);
    // The delayed-call function of those waits.
    static void PollWait(Object* target, void* userData);

    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    virtual double GetETA() = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    virtual void Cancel() = 0;
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when there is no error.
    virtual const char* GetError();
    virtual void SetError(const std::string& text);
    virtual const char* GetUrl() = 0;
    virtual std::string GetResponseHeaders();
    virtual bool IsDownloadComplete() = 0;
    virtual void BlockUntilDone() = 0;
    // 1: scripts may read the data.
    virtual int32_t GetSecurityPolicy() { return 1; }
    // 1 a plain download, 2 a cached one.
    virtual int32_t GetType() = 0;
    AssetBundleStreamHandler* GetStream() const { return m_Stream.load(std::memory_order_acquire); }
    virtual bool HasStreamResult();
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    void* GetAudioClip() const { return m_AudioClip; }
    void SetAudioClip(void* clip) { m_AudioClip = clip; }
    virtual bool IsTransferDone() = 0;

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // Bytes handed to the stream so far (or taken as handed once past the stream's limit).
    uint64_t GetBytesFed() const { return m_BytesFed; }
    // The most an archive stream takes; a larger archive download fails its stream.
    static constexpr uint64_t kMaxArchiveStreamBytes = 0x7FFFFFFF;

    // Called by the platform download as bytes arrive (final once, after the last byte):
    // the first bytes decide whether this is an archive, which then streams to the loader.
    void FeedStream(bool final);

    // Live downloads, for leak checks in tests.
    static int32_t GetLiveCount();

protected:
    WWW(int32_t cached, uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc);
    virtual ~WWW();

    std::string m_ResponseHeaders;

private:
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Written once by the receiving thread, read by the main thread.
    std::atomic<AssetBundleStreamHandler*> m_Stream{nullptr};
    bool m_StreamExamined = false;
    uint64_t m_BytesFed = 0;
    void* m_AudioClip = nullptr;
    std::string m_Error;
    std::recursive_mutex m_Mutex;
    int32_t m_Cached;
    uint64_t m_VersionHashLow;
    uint64_t m_VersionHashHigh;
    uint32_t m_Crc;
    int32_t m_Priority = 2;
    std::atomic<int32_t> m_RefCount{1};
};

// Whether the first bytes of a download (up to its first zero byte) name an archive.
bool IsArchiveDownloadSignature(const void* bytes, size_t size);
