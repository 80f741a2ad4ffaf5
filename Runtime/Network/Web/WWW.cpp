/*
 * Implements what downloads share: the reference count, the error text, waiting for the end, and
 * passing archive data on to an asset-bundle stream. The platform download calls FeedStream as
 * bytes arrive; the first bytes decide whether a stream is created. Once there is one, IsDone,
 * GetError and HasStreamResult answer from it. A wait polls IsDone through the delayed-call
 * manager and holds its own reference, so the download outlives it.
 */
#include "Runtime/Network/Web/WWW.h"

#include <algorithm>

#include <cstring>
#include <limits>
#include <string_view>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Network/Web/iPhoneWWW.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"

const char* const kWWWEngineVersionHeader = "X-Talvo-Version";
const char* const kWWWEngineVersion = "5.3.5p8";

namespace
{
// Relaxed order is enough, as the count guards no other data.
std::atomic<int32_t> gLiveDownloads{0};

// A coroutine's (or any holder's) wait on a download.
struct WaitRecord
{
    // May be null, in which case PollWait treats the wait as done at its first poll.
    WWW* www;
    WWW::ContinueFunction continuation;
    // The behaviour's instance ID, or 0 without one. An ID rather than a pointer, so the record
    // never refers to a destroyed object.
    int32_t target;
    void* context;
    WWW::CleanupFunction cleanup;
    // Set once the download is done and the holder was resumed.
    bool finished;
};

// Undoes WaitForDone: gives back the wait's reference, then lets the holder free its context. The
// download may already be gone when cleanup runs, so cleanup must not count on this reference.
void ReleaseWaitRecord(void* userData)
{
    WaitRecord* record = static_cast<WaitRecord*>(userData);
    if (record->www != nullptr)
        WWW::Release(record->www);
    if (record->cleanup != nullptr)
        record->cleanup(record->context);
    TALVO_DELETE(record, kMemWebRequest);
}

// The resumed holder may stop its own waits (which frees their records) or start a new
// one at the same address: the finished flag tells the record that was resumed.
bool IsFinishedRecord(void* userData, void*)
{
    return static_cast<WaitRecord*>(userData)->finished;
}

// The manager refuses negative repeat rates; the smallest positive one keeps the poll due
// in every pass, and its next-frame flag runs it once a frame.
constexpr float kEveryFrame = std::numeric_limits<float>::min();
constexpr int32_t kPollMode = 10;
} // namespace

bool IsArchiveDownloadSignature(const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return false;
    // The signature runs to the first zero byte or the end of what arrived so far.
    const char* text = static_cast<const char*>(bytes);
    // strnlen stops at size, since the downloaded bytes need not contain a zero byte.
    const size_t length = strnlen(text, size);
    const std::string_view signature(text, length);
    // The whole text must equal a signature; one that merely begins with it does not count.
    return signature == kArchiveSignature || signature == kArchiveWebSignatureText ||
           signature == kArchiveRawSignature || signature == kArchiveOldSignature;
}

WWW::WWW(int32_t cached, uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc)
    : m_Cached(cached), m_VersionHashLow(versionHashLow), m_VersionHashHigh(versionHashHigh), m_Crc(crc)
{
    gLiveDownloads.fetch_add(1, std::memory_order_relaxed);
}

WWW::~WWW()
{
    // The exchange takes the pointer out before the reference from
    // AssetBundleStreamHandler::Create is given back.
    if (AssetBundleStreamHandler* stream = m_Stream.exchange(nullptr))
        stream->Release();
    gLiveDownloads.fetch_sub(1, std::memory_order_relaxed);
}

int32_t WWW::GetLiveCount()
{
    return gLiveDownloads.load(std::memory_order_relaxed);
}

namespace
{
WWW* CreateWWWDownload(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers,
                    int32_t cached, uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc, bool keepBody)
{
    const char* address = url != nullptr ? url : "";
    WWWHeaders requestHeaders = headers;
    if (std::strlen(address) >= 4 && std::memcmp(address, "http", 4) == 0)
        requestHeaders[kWWWEngineVersionHeader] = kWWWEngineVersion;
    // Pointer and length are settled together: a postLength of -1, or null data with a length of
    // 5, both give a null body of 0 bytes. A negative length is thus never converted to size_t,
    // where it would become huge.
    const void* body = postLength > 0 ? postData : nullptr;
    const size_t bodyLength = body != nullptr ? static_cast<size_t>(postLength) : 0;
    return new iPhoneWWW(address, body, bodyLength, requestHeaders, cached, versionHashLow, versionHashHigh, crc,
                         keepBody);
}
} // namespace

WWW* WWW::Create(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers,
                 int32_t cached, uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc)
{
    return CreateWWWDownload(url, postData, postLength, headers, cached, versionHashLow, versionHashHigh, crc, true);
}

WWW* WWW::CreateDiscardingAnswer(const char* url, const void* postData, int32_t postLength,
                                 const WWWHeaders& headers)
{
    return CreateWWWDownload(url, postData, postLength, headers, 0, 0, 0, 0, false);
}

void WWW::Retain(WWW* www)
{
    // The caller must already hold a reference; raising the count cannot revive a download that
    // has reached 0.
    if (www != nullptr)
        www->m_RefCount.fetch_add(1, std::memory_order_acq_rel);
}

void WWW::Release(WWW* www)
{
    // fetch_add returns the value before the change, so 1 means this was the last reference. The
    // acquire-release order makes the other holders' writes visible before the delete.
    if (www != nullptr && www->m_RefCount.fetch_add(-1, std::memory_order_acq_rel) == 1)
        delete www;
}

bool WWW::IsDone()
{
    // With a stream the end of the transfer is not enough: the download is done when the stream
    // is.
    if (AssetBundleStreamHandler* stream = GetStream())
        return stream->IsDone();
    return IsTransferDone();
}

const char* WWW::GetError()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // An error already stored wins over a stream failure. A stream's message is copied into
    // m_Error so that the returned pointer refers to text this object owns; it holds until
    // SetError changes that text.
    if (!m_Error.empty())
        return m_Error.c_str();
    AssetBundleStreamHandler* stream = GetStream();
    if (stream != nullptr && stream->HasFailed())
    {
        m_Error = stream->GetErrorMessage() + " URL: " + GetUrl();
        return m_Error.c_str();
    }
    return nullptr;
}

void WWW::SetError(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Error = text;
}

std::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

bool WWW::HasStreamResult()
{
    if (AssetBundleStreamHandler* stream = GetStream())
        return stream->IsComplete() && !stream->HasFailed();
    // Without a stream the answer rests on whether the download was created as cached.
    return m_Cached != 0;
}

void WWW::SetPriority(int32_t priority)
{
    // Stored even without a stream, because FeedStream gives this value to one it creates later.
    m_Priority = priority;
    if (AssetBundleStreamHandler* stream = GetStream())
        stream->SetPriority(priority);
}

void WWW::FeedStream(bool final)
{
    if (!m_StreamExamined)
    {
        LockPartialData();
        const bool archive = IsArchiveDownloadSignature(GetPartialData(), GetPartialSize());
        UnlockPartialData();
        // Nothing arrived yet: look again with the next bytes (or the end).
        if (GetPartialSize() == 0 && !final)
            return;
        if (archive)
        {
            AssetBundleStreamHandler* stream = AssetBundleStreamHandler::Create(
                GetUrl(), m_VersionHashLow, m_VersionHashHigh, m_Crc, m_Cached != 0);
            stream->SetPriority(m_Priority);
            // Published after the priority is set: the release store pairs with the acquire in
            // GetStream, so a thread that sees the pointer also sees the stream set up.
            m_Stream.store(stream, std::memory_order_release);
        }
        // The decision is made once. A download found not to be an archive leaves at the null
        // check below on each later call.
        m_StreamExamined = true;
    }
    AssetBundleStreamHandler* stream = GetStream();
    if (stream == nullptr)
        return;
    LockPartialData();
    // Counted in 64 bits: a download past 2 GiB still reaches its final feed.
    const uint64_t size = GetPartialSize();
    const uint64_t fed = m_BytesFed;
    if (size > kMaxArchiveStreamBytes)
    {
        // More than an archive stream accepts: the stream fails instead of wrapping its count.
        if (!stream->HasFailed())
            stream->Fail("The archive download is larger than an archive stream accepts (2 GiB)");
        // No bytes are passed, but the final flag still reaches the stream.
        stream->Feed(nullptr, 0, final);
    }
    else if (size >= fed)
        stream->Feed(GetPartialData() + fed, static_cast<size_t>(size - fed), final);
    // The maximum keeps the count from going back if the download reports a smaller size than
    // before.
    m_BytesFed = std::max(size, fed);
    UnlockPartialData();
}

bool WWW::WaitForDone(WWW* www, ContinueFunction continuation, MonoBehaviour* behaviour, void* context,
                      CleanupFunction cleanup)
{
    WaitRecord* record = TALVO_NEW(WaitRecord, kMemWebRequest)();
    record->www = www;
    record->continuation = continuation;
    record->target = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    record->context = context;
    record->cleanup = cleanup;
    record->finished = false;
    // Taken before scheduling, because ReleaseWaitRecord gives a reference back even when the call
    // could not be scheduled.
    Retain(www);
    return ScheduleDelayedCall(&WWW::PollWait, record->target, record, &ReleaseWaitRecord, kPollMode, 0.0f,
                               kEveryFrame);
}

void WWW::PollWait(Object* target, void* userData)
{
    WaitRecord* record = static_cast<WaitRecord*>(userData);
    // Returning leaves the repeating call in place, so the next frame polls again.
    if (record->www != nullptr && !record->www->IsDone())
        return;
    // Copied now because the continuation may free the record; after it runs, the record must not
    // be touched here. The finished flag is set beforehand for the same reason.
    const int32_t targetID = record->target;
    record->finished = true;
    record->continuation(target, record->context);
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelDelayedCalls(targetID, &WWW::PollWait, &IsFinishedRecord, nullptr);
}
