/*
 * Drives one HTTP request from the engine's side and keeps the header, body and status helpers it
 * needs. Begin gathers the upload into one buffer and starts the shell's connection, whose
 * callbacks come back through the free functions at the end with the transport as user data.
 * Status and headers go into the response, and body chunks go to the download handler until it
 * takes fewer bytes than it was given. OnFinished detaches that handler atomically, so completion
 * is reported once even when a refusal and the shell both end the request. The handler and
 * response pointers are set before the connection starts, because callbacks may use them from
 * another thread.
 */
#include "Runtime/Network/Web/WebRequest.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Only the pointer is kept. The table must outlive the transports that picked it up in Begin, as
// they still call destroy through it.
std::atomic<const WebRequestShellFunctions*> gShell{nullptr};
// Read when a DownloadHandlerBuffer is constructed with the default argument, so a change affects
// later buffers and not running ones. Relaxed order is enough for a lone number that publishes no
// other data.
std::atomic<uint64_t> gWebBodyLimit{kDefaultWebBodyLimit};

unsigned char FoldCase(unsigned char c)
{
    // Independent of the locale: bytes outside 'A'-'Z', including those from 0x80 up, pass
    // unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The pointer must be the one Begin gave to create; the cast checks nothing.
WebRequestTransport* TransportOf(void* userData)
{
    return static_cast<WebRequestTransport*>(userData);
}
} // namespace

const char* const kNoWebConnectionText = "No web connection is available in this player";

// ---- Header table ------------------------------------------------------------------------

bool WebHeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
    {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    // Names of equal length that match after folding give false in both directions, which is how
    // the map sees "ETag" and "etag" as one key.
    return a.size() < b.size();
}

void SetHeader(WebHeaderTable& table, std::string_view name, std::string_view value)
{
    std::string key(name);
    auto it = table.find(key);
    // The last value wins: when a header such as Set-Cookie comes twice, the second replaces the
    // first and the two are not joined.
    if (it != table.end())
        it->second.assign(value);
    else
        table.emplace(std::move(key), std::string(value));
}

void ParseHeaderBlock(WebHeaderTable& table, std::string_view text)
{
    // For "A: 1\r\nbad\r\nB:2" the first pass finds the colon at 1 and stores "1", the second
    // stops at the break at 9 without storing anything, and the third stores "2" under "B".
    size_t cursor = 0;
    const size_t end = text.size();
    while (cursor < end)
    {
        // Skip the line breaks before a line, then look for its colon; a line break first
        // means a line without one, which is skipped.
        while (cursor < end && IsLineBreak(text[cursor]))
            ++cursor;
        size_t colon = cursor;
        while (colon < end && text[colon] != ':' && !IsLineBreak(text[colon]))
            ++colon;
        // The text ended without a colon, so the last fragment is dropped and nothing is left to
        // parse.
        if (colon == end)
            return;
        if (IsLineBreak(text[colon]))
        {
            cursor = colon;
            continue;
        }
        // The name is taken as it stands, including any blanks before the colon. Only the first
        // colon splits the line, so "Date: 10:20" keeps "10:20" as its value.
        const std::string_view name = text.substr(cursor, colon - cursor);
        size_t lineEnd = colon + 1;
        while (lineEnd < end && !IsLineBreak(text[lineEnd]))
            ++lineEnd;
        size_t valueStart = colon + 1;
        // Bounded by lineEnd so that the skip cannot run into the next line. A line such as "X:"
        // is stored with an empty value.
        while (valueStart < lineEnd && IsWhiteSpace(text[valueStart]))
            ++valueStart;
        SetHeader(table, name, text.substr(valueStart, lineEnd - valueStart));
        cursor = lineEnd;
    }
}

std::string FormatHeaderBlock(const WebHeaderTable& table)
{
    std::string text;
    for (const auto& [name, value] : table)
    {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

// ---- Upload handlers ---------------------------------------------------------------------

void UploadHandler::Release()
{
    // fetch_add returns the count before the change, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' writes visible before the delete. The count
    // starts at 1, so the creator owes a release too.
    if (m_RefCount.fetch_add(-1, std::memory_order_acq_rel) == 1)
        delete this;
}

UploadHandlerRaw::UploadHandlerRaw(const void* body, uint64_t length)
{
    if (body == nullptr || length == 0)
        return;
    m_Data = static_cast<uint8_t*>(TALVO_MALLOC(kMemWebRequest, length));
    std::memcpy(m_Data, body, length);
    m_Length = length;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    TALVO_FREE(kMemWebRequest, m_Data);
}

uint32_t UploadHandlerRaw::Read(void* destination, uint32_t elementSize, uint32_t count)
{
    // A handler that never had a body answers the failure mark, while one that has been read to
    // its end answers 0.
    if (m_Data == nullptr || m_Length == 0)
        return kUploadReadFailed;
    if (m_Position >= m_Length)
        return 0;
    // Widened before the multiplication: 65536 elements of 65536 bytes would wrap to 0 in 32 bits.
    const uint64_t wanted = static_cast<uint64_t>(elementSize) * count;
    const uint64_t n = std::min(wanted, m_Length - m_Position);
    std::memcpy(destination, m_Data + m_Position, n);
    m_Position += n;
    return static_cast<uint32_t>(n);
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    return m_Position > m_Length ? 0 : m_Length - m_Position;
}

float UploadHandlerRaw::GetProgress() const
{
    // Avoids 0 / 0 for an empty body. Otherwise the position counts what Read handed out, not what
    // has gone over the network.
    if (m_Length == 0)
        return 1.0f;
    return static_cast<float>(m_Position) / static_cast<float>(m_Length);
}

// ---- Download handlers -------------------------------------------------------------------

void SetWebBodyLimit(uint64_t bytes)
{
    gWebBodyLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t GetWebBodyLimit()
{
    return gWebBodyLimit.load(std::memory_order_relaxed);
}

std::string WebBodyLimitText(uint64_t limit)
{
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = 1024 * kKiB;
    std::string amount;
    // The largest unit that divides the limit exactly is used, so the text never rounds: 268435456
    // gives "256 MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
    if (limit >= kMiB && limit % kMiB == 0)
        amount = std::to_string(limit / kMiB) + " MiB";
    else if (limit >= kKiB && limit % kKiB == 0)
        amount = std::to_string(limit / kKiB) + " KiB";
    else
        amount = std::to_string(limit) + (limit == 1 ? " byte" : " bytes");
    return "The server's answer is larger than the web body limit of " + amount + ".";
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_add(-1, std::memory_order_acq_rel) == 1)
        delete this;
}

DownloadHandlerBuffer::DownloadHandlerBuffer(uint64_t limit, bool keepBody)
    : m_Buffer(kMemWebRequest), m_Limit(limit), m_KeepBody(keepBody)
{
}

bool DownloadHandlerBuffer::Append(const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return true;
    // Counted whether kept or dropped: an endless answer ends either way.
    const uint64_t received = m_TotalReceived.load(std::memory_order_acquire);
    // The sum is never formed, so it cannot overflow, and testing length first keeps the
    // subtraction from wrapping. With a limit of 10 and a chunk of 4, 6 bytes received so far pass
    // and 7 are refused. A refusal is final: a smaller chunk afterwards is turned down as well.
    if (IsRefused() || length > m_Limit || received > m_Limit - length)
    {
        m_Refused.store(true, std::memory_order_release);
        return false;
    }
    if (!m_KeepBody)
        return true;
    m_Mutex.Lock();
    const size_t size = m_Buffer.size();
    const size_t needed = size + length;
    // Doubling keeps many small chunks from reallocating each time, and the maximum covers a chunk
    // larger than that. At capacity 100 and size 90, 20 more bytes reserve 200, while 200 more
    // reserve 290.
    if (needed > m_Buffer.capacity())
        m_Buffer.reserve(std::max(needed, m_Buffer.capacity() * 2));
    // The new part needs no clearing because the copy below fills exactly that range.
    m_Buffer.resize_uninitialized(needed);
    std::memcpy(m_Buffer.data() + size, bytes, length);
    m_Mutex.Unlock();
    return true;
}

uint32_t DownloadHandlerBuffer::ReceiveData(const uint8_t* bytes, uint32_t length)
{
    if (!Append(bytes, length))
        return 0;
    // Counted only after Append agreed, since Append compares the total before this chunk with the
    // limit. For a dropped body this is the only record of its size.
    m_TotalReceived.fetch_add(length, std::memory_order_acq_rel);
    return length;
}

void DownloadHandlerBuffer::OnContentLength(uint64_t length)
{
    m_Mutex.Lock();
    // Called for the response and again with each chunk, so the maximum keeps a later 0 or smaller
    // value from lowering the announcement.
    m_Announced = std::max(m_Announced, length);
    // Nothing is reserved for a body that is dropped or could not be held anyway.
    const uint64_t reservation = m_KeepBody ? std::min({length, kMaxReservation, m_Limit}) : 0;
    // An announced 100 MiB under the default limit reserves 16 MiB; Append grows the buffer from
    // there, while progress is still measured against the full 100 MiB.
    if (reservation > m_Buffer.capacity())
        m_Buffer.reserve(static_cast<size_t>(reservation));
    m_Mutex.Unlock();
}

bool DownloadHandlerBuffer::AcceptsLength(uint64_t announcedLength)
{
    // A length equal to the limit is accepted. An answer that announces 0 passes too and is held
    // to the limit chunk by chunk in Append.
    if (announcedLength <= m_Limit)
        return true;
    m_Refused.store(true, std::memory_order_release);
    return false;
}

std::string DownloadHandlerBuffer::GetRefusal() const
{
    return IsRefused() ? WebBodyLimitText(m_Limit) : std::string();
}

uint64_t DownloadHandlerBuffer::GetSize() const
{
    m_Mutex.Lock();
    const uint64_t size = m_Buffer.size();
    m_Mutex.Unlock();
    return size;
}

uint64_t DownloadHandlerBuffer::GetExpectedLength() const
{
    m_Mutex.Lock();
    // Without an announcement the capacity stands in, so progress has something to be measured
    // against once bytes are held.
    const uint64_t expected = std::max<uint64_t>(m_Announced, m_Buffer.capacity());
    m_Mutex.Unlock();
    return expected;
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    // The qualified name bypasses virtual dispatch: a subclass that overrides GetExpectedLength
    // does not change this progress. The mutex must not be held here, as both getters lock it
    // themselves.
    const uint64_t expected = DownloadHandlerBuffer::GetExpectedLength();
    if (expected == 0)
        return 0.5f;
    return static_cast<float>(GetSize()) / static_cast<float>(expected);
}

// ---- Response ----------------------------------------------------------------------------

bool IsRedirectStatusCode(int64_t code)
{
    return code >= 300 && code <= 307 && code != 304 && code != 306;
}

bool StatusHelper::IsFinalStatus() const
{
    const int64_t code = GetStatusCode();
    // Besides ordinary codes, the initial 0 and the negative transfer error codes count as final.
    return code != 100 && code != 101 && !IsRedirectStatusCode(code);
}

bool StatusHelper::IsRedirectStatus() const
{
    return IsRedirectStatusCode(GetStatusCode());
}

// ---- Transport ---------------------------------------------------------------------------

void SetWebRequestShellFunctions(const WebRequestShellFunctions* functions)
{
    // Release here pairs with the acquire in the getter, so a thread that sees the pointer also
    // sees the table entries written before it was installed.
    gShell.store(functions, std::memory_order_release);
}

const WebRequestShellFunctions* GetWebRequestShellFunctions()
{
    return gShell.load(std::memory_order_acquire);
}

const char* WebRequestMethodText(int32_t method, const char* customMethod)
{
    switch (method)
    {
    case kWebRequestGet:
        return "GET";
    case kWebRequestPost:
        return "POST";
    case kWebRequestPut:
        return "PUT";
    case kWebRequestHead:
        return "HEAD";
    case kWebRequestCustom:
        // The caller's own pointer is returned, so it must stay valid while the result is in use.
        return customMethod != nullptr ? customMethod : "";
    default:
        return "unknown";
    }
}

WebRequestTransport::~WebRequestTransport()
{
    // Uses the table remembered by Begin, not the one installed now, so a connection goes back to
    // the shell that created it.
    if (m_Connection != nullptr && m_Shell != nullptr)
        m_Shell->destroy(m_Connection);
    m_Connection = nullptr;
}

void WebRequestTransport::Begin(const char* url, int32_t method, const char* customMethod,
                                const WebHeaderTable* headers, UploadHandler* upload, DownloadHandler* download,
                                const WebResponse* response, bool wait)
{
    // A call after an abort, or while a connection exists, does nothing and reports nothing.
    if (IsAborted() || m_Connection != nullptr)
        return;
    const char* methodText = WebRequestMethodText(method, customMethod);
    m_Upload = upload;
    m_Download.store(download, std::memory_order_release);
    m_Response = response;
    m_NotifyComplete.store(download != nullptr, std::memory_order_release);

    m_Shell = GetWebRequestShellFunctions();
    if (m_Shell != nullptr)
        m_Connection = m_Shell->create(this, methodText, headers, url != nullptr ? url : "");
    if (m_Connection == nullptr)
    {
        // Nothing can run the request: it fails at once rather than never ending.
        m_Shell = nullptr;
        // Sets status -1 and the text first, then completes the download handler. m_Failed comes
        // last, so whoever sees IsFinished return true also finds the error in place.
        OnError(-1, kNoWebConnectionText);
        OnFinished();
        m_Failed.store(true, std::memory_order_release);
        return;
    }

    uint8_t* body = nullptr;
    uint32_t got = 0;
    if (upload != nullptr)
    {
        // The shell takes a 32-bit length: a larger body is cut there rather than wrapped.
        const uint64_t remaining = std::min<uint64_t>(upload->GetRemaining(), UINT32_MAX - 1);
        // The cap of UINT32_MAX - 1 also keeps a full read distinct from kUploadReadFailed, which
        // is UINT32_MAX itself.
        const uint32_t n = static_cast<uint32_t>(remaining);
        if (n > 0)
            body = static_cast<uint8_t*>(TALVO_MALLOC(kMemWebRequest, n));
        while (got < n)
        {
            // Short reads are allowed and the loop asks for the rest. An end, a failure or a count
            // above what was asked stops it, and only the bytes gathered until then are sent.
            const uint32_t read = upload->Read(body + got, 1, n - got);
            if (read == 0 || read == kUploadReadFailed || read > n - got)
                break;
            got += read;
        }
    }
    m_Shell->start(m_Connection, body, got, wait);
    // Can be freed at once because start copies the body.
    TALVO_FREE(kMemWebRequest, body);
}

void WebRequestTransport::Abort()
{
    if (m_Connection != nullptr)
    {
        // Once the shell's abort returns no callback is running, so OnAbort below cannot overlap
        // with a chunk being received. A handler that OnFinished has already detached is not told.
        m_Shell->abort(m_Connection);
        m_Aborted.store(true, std::memory_order_release);
    }
    if (DownloadHandler* download = m_Download.load(std::memory_order_acquire))
        download->OnAbort();
}

bool WebRequestTransport::IsFinished() const
{
    // Without a connection this is false before Begin and true after a Begin that found no shell
    // to run the request.
    if (m_Connection == nullptr)
        return m_Failed.load(std::memory_order_acquire);
    return m_Shell->isDone(m_Connection);
}

void WebRequestTransport::Wait()
{
    if (m_Connection != nullptr)
        m_Shell->wait(m_Connection);
}

void WebRequestTransport::CancelConnection()
{
    if (m_Connection != nullptr)
        m_Shell->abort(m_Connection);
}

std::string WebRequestTransport::GetErrorText() const
{
    // Copied under the lock because a callback may assign the text on the shell's thread
    // meanwhile.
    m_ErrorMutex.Lock();
    std::string text = m_ErrorText;
    m_ErrorMutex.Unlock();
    return text;
}

void WebRequestTransport::OnError(int32_t code, const char* message)
{
    // Transfer errors share the slot of the HTTP status, so readers of the status must expect
    // negative codes there. A null message replaces the status but leaves an earlier text as it
    // is.
    if (m_Response != nullptr && m_Response->status != nullptr)
        m_Response->status->SetStatusCode(code);
    if (message != nullptr)
    {
        m_ErrorMutex.Lock();
        m_ErrorText = message;
        m_ErrorMutex.Unlock();
    }
}

void WebRequestTransport::OnResponse(int32_t statusCode, uint64_t expectedLength, const char* headerText)
{
    if (m_Response != nullptr)
    {
        // The status is stored before the body arrives because OnData reads it to decide whether
        // chunks belong to a redirect.
        if (m_Response->status != nullptr)
            m_Response->status->SetStatusCode(statusCode);
        if (headerText != nullptr && m_Response->headers != nullptr)
        {
            if (m_Response->headerMutex != nullptr)
                m_Response->headerMutex->Lock();
            // The lock covers the whole block, so a reader using the same mutex never sees a
            // half-parsed set of headers.
            ParseHeaderBlock(*m_Response->headers, headerText);
            if (m_Response->headerMutex != nullptr)
                m_Response->headerMutex->Unlock();
        }
    }
    DownloadHandler* download = m_Download.load(std::memory_order_acquire);
    if (download == nullptr)
        return;
    // The whole announced length counts here, before it is taken as 32 bits below.
    if (!download->AcceptsLength(expectedLength))
    {
        EndRefusedBody(*download);
        return;
    }
    const uint32_t expected = static_cast<uint32_t>(expectedLength);
    if (expected != 0)
        download->OnContentLength(expected);
}

void WebRequestTransport::OnData(const uint8_t* bytes, uint64_t length, uint32_t expectedLength)
{
    if (IsAborted())
        return;
    const int64_t status =
        (m_Response != nullptr && m_Response->status != nullptr) ? m_Response->status->GetStatusCode() : -1;
    // The body of a redirect is dropped before it reaches the handler and so does not count
    // towards its limit. Without a status the -1 above counts as no redirect.
    if (IsRedirectStatusCode(status))
        return;
    DownloadHandler* download = m_Download.load(std::memory_order_acquire);
    if (download == nullptr || bytes == nullptr)
        return;
    download->OnContentLength(expectedLength);
    // Chunks come in 32-bit pieces: a larger one is handed over piece by piece, not cut.
    while (length > 0)
    {
        // A chunk of 5368709120 bytes goes over as pieces of 4294967295 and 1073741825.
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX));
        if (download->ReceiveData(bytes, piece) < piece)
        {
            EndRefusedBody(*download);
            return;
        }
        bytes += piece;
        length -= piece;
    }
}

void WebRequestTransport::EndRefusedBody(const DownloadHandler& download)
{
    // Both the announced length and a chunk can lead here; the exchange lets only the first one
    // report.
    if (m_BodyRefused.exchange(true, std::memory_order_acq_rel))
        return;
    const std::string text = download.GetRefusal();
    // Error code and text are set before OnFinished marks the handler done, so a thread that polls
    // IsDone finds the reason for the refusal. Later callbacks find no handler and return early.
    OnError(kWebErrorBodyTooLarge, text.c_str());
    OnFinished();
    // Called on the shell's queue thread from inside its callback, which the shell allows:
    // the transfer stops and no further callback comes.
    if (m_Connection != nullptr && m_Shell != nullptr)
        m_Shell->abort(m_Connection);
}

void WebRequestTransport::OnFinished()
{
    // Taking the pointer and the flag by exchange gives the completion to a single caller. When
    // the shell reports the end after a refusal, it finds null and false here and nothing is
    // signalled twice.
    DownloadHandler* download = m_Download.exchange(nullptr, std::memory_order_acq_rel);
    if (m_NotifyComplete.exchange(false, std::memory_order_acq_rel) && download != nullptr)
        download->OnCompleteContent();
}

void WebRequestTransport::OnBodySent(int64_t totalBytesSent)
{
    // A negative count is ignored, as it would turn into a huge unsigned one.
    if (m_Upload != nullptr && totalBytesSent >= 0)
        m_Upload->OnBytesSent(static_cast<uint32_t>(totalBytesSent));
}

void WebRequestOnError(void* userData, int32_t code, const char* message)
{
    TransportOf(userData)->OnError(code, message);
}

void WebRequestOnResponse(void* userData, int32_t statusCode, uint64_t expectedLength, const char* headerText)
{
    TransportOf(userData)->OnResponse(statusCode, expectedLength, headerText);
}

void WebRequestOnData(void* userData, const uint8_t* bytes, uint64_t length, uint32_t expectedLength)
{
    TransportOf(userData)->OnData(bytes, length, expectedLength);
}

void WebRequestOnFinished(void* userData)
{
    TransportOf(userData)->OnFinished();
}

// The expected total is left unnamed because upload handlers are told only what was sent.
void WebRequestOnBodySent(void* userData, int64_t totalBytesSent, int64_t)
{
    TransportOf(userData)->OnBodySent(totalBytesSent);
}
