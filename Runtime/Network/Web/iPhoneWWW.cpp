/*
 * Runs one web download: the constructor builds the handlers and starts the transport, whose
 * callbacks then fill the buffer, publish progress and a time estimate, and feed the archive
 * stream. The queries read what those callbacks left, through atomics, the header mutex or the
 * buffer. Both handlers refer back to their owner, so the destructor cancels the connection before
 * it releases them.
 */
#include "Runtime/Network/Web/iPhoneWWW.h"

#include <algorithm>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Serialize/Bundles/AssetBundleStream.h"

iPhoneWWWUploadHandler::iPhoneWWWUploadHandler(iPhoneWWW& owner, const void* body, uint64_t length)
    : UploadHandlerRaw(body, length), m_Owner(owner)
{
}

void iPhoneWWWUploadHandler::OnBytesSent(uint64_t totalBytesSent)
{
    const uint64_t length = GetLength();
    // An empty body would divide by zero, so the stored progress stays as it is. With 50 of 200
    // bytes sent the result is 0.25.
    if (length == 0)
        return;
    const float progress = static_cast<float>(totalBytesSent) / static_cast<float>(length);
    m_Owner.m_UploadProgress.store(progress, std::memory_order_release);
}

uint32_t iPhoneWWWDownloadBuffer::ReceiveData(const uint8_t* bytes, uint32_t length)
{
    m_Owner.m_DataStarted.store(true, std::memory_order_release);
    const uint32_t taken = DownloadHandlerBuffer::ReceiveData(bytes, length);
    if (taken < length)
        return taken; // past the limit: the request ends, the stream gets its final feed then
    m_Owner.UpdateETA(GetSize(), GetExpectedLength());
    m_Owner.FeedStream(false);
    return taken;
}

void iPhoneWWWDownloadBuffer::OnContentLength(uint64_t length)
{
    // Length 0 counts as unknown and the stream's total stands in for it. A negative total is
    // raised to 0 first, or the cast would make it a huge length.
    if (length == 0)
    {
        const AssetBundleStreamHandler* stream = m_Owner.GetStream();
        length = stream != nullptr ? static_cast<uint64_t>(std::max(stream->GetTotalBytes(), 0)) : 0;
    }
    m_ExpectedLength.store(length, std::memory_order_release);
    DownloadHandlerBuffer::OnContentLength(length);
}

void iPhoneWWWDownloadBuffer::OnCompleteContent()
{
    m_Owner.FeedStream(true);
    DownloadHandlerBuffer::OnCompleteContent();
}

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, size_t postLength, const WWWHeaders& headers,
                     int32_t cached, uint64_t versionHashLow, uint64_t versionHashHigh, uint32_t crc, bool keepBody)
    : WWW(cached, versionHashLow, versionHashHigh, crc)
{
    m_Response.status = &m_Status;
    m_Response.headers = &m_Headers;
    m_Response.headerMutex = &m_HeaderMutex;
    m_StartTime = GetTimeSinceStartup();
    // An empty body leaves m_Upload null, and the request below then goes out as a GET.
    if (postData != nullptr && postLength >= 1)
        m_Upload = new iPhoneWWWUploadHandler(*this, postData, postLength);
    m_Url = url != nullptr ? url : "";
    // Of names that differ only in case the first in byte order stays.
    WebHeaderTable requestHeaders;
    for (const auto& [name, value] : headers)
        requestHeaders.emplace(name, value);
    m_Download = new iPhoneWWWDownloadBuffer(*this, keepBody);
    // Must come last: callbacks may run from here on, and they use the handlers, the start time
    // and the response pointers set above.
    m_Transport.Begin(m_Url.c_str(), m_Upload != nullptr ? kWebRequestPost : kWebRequestGet, "", &requestHeaders,
                      m_Upload, m_Download, &m_Response, false);
}

iPhoneWWW::~iPhoneWWW()
{
    // No callback runs once the connection is cancelled: the handlers can go.
    m_Transport.CancelConnection();
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Download->Release();
}

void iPhoneWWW::UpdateETA(uint64_t size, uint64_t expected)
{
    // Both values are capped to fit int32_t and are not negative, so their difference cannot
    // overflow.
    const int32_t received = static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
    const int32_t total = static_cast<int32_t>(std::min<uint64_t>(expected, INT32_MAX));
    const double remaining = std::max(total - received, 0);
    // The floor of 0.1 seconds keeps the division below defined right after the start. With 1000
    // of 4000 bytes after 2 seconds the rate is 500 and the estimate 6 seconds.
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    const double rate = received > 0 ? received / elapsed : 0.0;
    m_ETA.store(rate > 0.0 ? remaining / rate : 0.0, std::memory_order_release);
}

const uint8_t* iPhoneWWW::GetData()
{
    return m_Download->GetData();
}

const uint8_t* iPhoneWWW::GetPartialData()
{
    return m_Download->GetData();
}

size_t iPhoneWWW::GetSize()
{
    return m_Download->GetSize();
}

size_t iPhoneWWW::GetPartialSize()
{
    return m_Download->GetSize();
}

double iPhoneWWW::GetETA()
{
    return m_Download->IsDone() ? 0.0 : m_ETA.load(std::memory_order_acquire);
}

void iPhoneWWW::Cancel()
{
    m_Transport.Abort();
}

float iPhoneWWW::GetProgress()
{
    return m_Download->GetProgress();
}

float iPhoneWWW::GetUploadProgress()
{
    if (m_DataStarted.load(std::memory_order_acquire))
        return 1.0f;
    return static_cast<float>(m_UploadProgress.load(std::memory_order_acquire));
}

const char* iPhoneWWW::GetError()
{
    // The member copy keeps the returned pointer valid until the next call replaces it.
    m_ErrorCopy = m_Transport.GetErrorText();
    return m_ErrorCopy.empty() ? nullptr : m_ErrorCopy.c_str();
}

std::string iPhoneWWW::GetResponseHeaders()
{
    m_HeaderMutex.Lock();
    std::string text = FormatHeaderBlock(m_Headers);
    m_HeaderMutex.Unlock();
    return text;
}

void iPhoneWWW::BlockUntilDone()
{
    // The transport comes first because its callbacks deliver the stream's last data.
    m_Transport.Wait();
    if (AssetBundleStreamHandler* stream = GetStream())
        stream->WaitForCompletion();
}

bool iPhoneWWW::IsTransferDone()
{
    // An abort counts as done at once, whatever state the buffer is in.
    return m_Transport.IsAborted() || (m_Transport.IsFinished() && m_Download->IsDone());
}
