#pragma once

// The engine's half of an HTTP exchange with the shell's connection: a transport starts one
// request through the shell's functions and is fed back through five callbacks (on the
// thread of the shell's operation queue). The body comes from an upload handler, the bytes
// go to a download handler, the status and header lines to a response. Handlers are shared
// by atomic reference counts: holders release, never delete.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

// ---- Header table ------------------------------------------------------------------------

// Header names compare with 'A'-'Z' folded to 'a'-'z' and bytes as unsigned values; a
// prefix sorts first. Names are therefore unique whatever their letter case.
struct WebHeaderNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
typedef std::map<std::string, std::string, WebHeaderNameLess> WebHeaderTable;

// Replaces the value of an entry of the same name (any case; the stored name stays as first
// written) or adds one.
void SetHeader(WebHeaderTable& table, std::string_view name, std::string_view value);
// Adds the "name: value" lines of a block of text (CR, LF or both end a line); lines
// without a colon are skipped, the value loses its leading white space only. The shell's
// status line becomes the entry "Status".
void ParseHeaderBlock(WebHeaderTable& table, std::string_view text);
// "name: value\r\n" per entry, in table order: what scripts read as the header string.
std::string FormatHeaderBlock(const WebHeaderTable& table);

// ---- Upload handlers ---------------------------------------------------------------------

constexpr uint32_t kUploadReadFailed = 0xFFFFFFFFu;

class UploadHandler
{
public:
    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    // At 0 the handler is destroyed.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    virtual void Reset() = 0;
    // Bytes copied; kUploadReadFailed when there is nothing to send at all.
    virtual uint32_t Read(void* destination, uint32_t elementSize, uint32_t count) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual float GetProgress() const = 0;
    virtual void OnBytesSent(uint64_t /*totalBytesSent*/) {}

protected:
    virtual ~UploadHandler() = default;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// A body held as its own copy (label WebRequest).
class UploadHandlerRaw : public UploadHandler
{
public:
    // A null body or a length of 0 holds no data.
    UploadHandlerRaw(const void* body, uint64_t length);

    void Reset() override { m_Position = 0; }
    uint32_t Read(void* destination, uint32_t elementSize, uint32_t count) override;
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetPosition() const override { return m_Position; }
    float GetProgress() const override;
    uint64_t GetLength() const { return m_Length; }

protected:
    ~UploadHandlerRaw() override;

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

// ---- Download handlers -------------------------------------------------------------------

// What a download may hold in memory: a body (decoded, as the shell hands it over) or an
// announced length past it ends the request with kWebErrorBodyTooLarge and a text naming the
// limit, as a transfer error does. The player's setting sets it; 256 MiB unless set.
constexpr uint64_t kDefaultWebBodyLimit = 256ull * 1024u * 1024u;
void SetWebBodyLimit(uint64_t bytes);
uint64_t GetWebBodyLimit();
// The error code of a body past its limit (the platform's "data length exceeds maximum").
constexpr int32_t kWebErrorBodyTooLarge = -1103;
// "The server's answer is larger than the web body limit of 256 MiB."
std::string WebBodyLimitText(uint64_t limit);

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The shell's queue thread. ReceiveData answers the bytes taken: fewer than given means
    // the handler takes nothing more (its limit), and the request ends with GetRefusal.
    virtual uint32_t ReceiveData(const uint8_t* bytes, uint32_t length) = 0;
    virtual void OnContentLength(uint64_t length) = 0;
    // False when a body of the announced length (all 64 bits of it) is past what the
    // handler takes: the request ends before its first byte.
    virtual bool AcceptsLength(uint64_t /*announcedLength*/) { return true; }
    // The error text of a refused body.
    virtual std::string GetRefusal() const { return std::string(); }
    virtual void OnCompleteContent() { m_Done.store(true, std::memory_order_release); }
    virtual void OnAbort() {}

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    uint64_t GetTotalReceived() const { return m_TotalReceived.load(std::memory_order_acquire); }

protected:
    virtual ~DownloadHandler() = default;
    std::atomic<bool> m_Done{false};
    std::atomic<uint64_t> m_TotalReceived{0};

private:
    std::atomic<int32_t> m_RefCount{1};
};

// Collects the body in memory (label WebRequest), at most limit bytes of it (a body past the
// limit is refused). The announced length only reserves up to kMaxReservation: a server's
// claim never decides how much is allocated up front. A buffer that does not keep the body
// reads and drops it (an answer nobody reads): only the counts and the limit remain.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static constexpr uint64_t kMaxReservation = 16u * 1024u * 1024u;

    explicit DownloadHandlerBuffer(uint64_t limit = GetWebBodyLimit(), bool keepBody = true);

    uint32_t ReceiveData(const uint8_t* bytes, uint32_t length) override;
    void OnContentLength(uint64_t length) override;
    bool AcceptsLength(uint64_t announcedLength) override;
    std::string GetRefusal() const override;
    uint64_t GetLimit() const { return m_Limit; }
    bool IsRefused() const { return m_Refused.load(std::memory_order_acquire); }

    // Stable once IsDone; while the download runs the bytes may move (see Lock).
    const uint8_t* GetData() const { return m_Buffer.data(); }
    uint64_t GetSize() const;
    // The announced length (or the capacity, whichever is larger).
    virtual uint64_t GetExpectedLength() const;
    // 1 when done; else size over expected length; 0.5 while nothing is expected.
    float GetProgress() const;

    // Brackets reading the bytes while the download may still append to them.
    void Lock() const { m_Mutex.Lock(); }
    void Unlock() const { m_Mutex.Unlock(); }

protected:
    ~DownloadHandlerBuffer() override = default;
    // Appends under the lock; false when the bytes cannot be held (past the limit).
    bool Append(const uint8_t* bytes, uint32_t length);

    mutable Mutex m_Mutex;
    dynamic_array<uint8_t> m_Buffer;
    uint64_t m_Announced = 0;
    const uint64_t m_Limit;
    const bool m_KeepBody;
    std::atomic<bool> m_Refused{false};
};

// ---- Response ----------------------------------------------------------------------------

class StatusHelper
{
public:
    int64_t GetStatusCode() const { return m_Status.load(std::memory_order_acquire); }
    void SetStatusCode(int64_t code) { m_Status.store(code, std::memory_order_release); }
    bool IsErrorStatus() const { return GetStatusCode() >= 400; }
    bool IsFinalStatus() const;
    bool IsRedirectStatus() const;

private:
    std::atomic<int64_t> m_Status{0};
};

// Redirect codes whose body the engine drops: 300-307 but 304 and 306.
bool IsRedirectStatusCode(int64_t code);

struct WebResponse
{
    StatusHelper* status = nullptr;
    WebHeaderTable* headers = nullptr;
    // Guards headers: the queue thread writes them, the main thread formats them.
    Mutex* headerMutex = nullptr;
};

// ---- The shell's connection --------------------------------------------------------------

// What the transport needs of the shell, installed by the player (tests install fakes).
struct WebRequestShellFunctions
{
    // A new connection for the request; userData comes back in every callback.
    void* (*create)(void* userData, const char* method, const WebHeaderTable* headers, const char* url) = nullptr;
    // The shell copies the body. With wait the call returns once the request ended.
    void (*start)(void* connection, const void* body, uint32_t length, bool wait) = nullptr;
    bool (*isDone)(void* connection) = nullptr;
    void (*wait)(void* connection) = nullptr;
    // Cancels; no callback runs or starts once it returns; the connection is done.
    void (*abort)(void* connection) = nullptr;
    void (*destroy)(void* connection) = nullptr;
};
// Null removes them: requests then fail at once with kNoWebConnectionText.
void SetWebRequestShellFunctions(const WebRequestShellFunctions* functions);
const WebRequestShellFunctions* GetWebRequestShellFunctions();

extern const char* const kNoWebConnectionText;

// The five callbacks, shaped as the shell calls them (userData is the transport).
void WebRequestOnError(void* userData, int32_t code, const char* message);
void WebRequestOnResponse(void* userData, int32_t statusCode, uint64_t expectedLength, const char* headerText);
void WebRequestOnData(void* userData, const uint8_t* bytes, uint64_t length, uint32_t expectedLength);
void WebRequestOnFinished(void* userData);
void WebRequestOnBodySent(void* userData, int64_t totalBytesSent, int64_t totalBytesExpected);

enum WebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4,
};
// "GET", "POST", "PUT", "HEAD", the custom text; "unknown" for any other index.
const char* WebRequestMethodText(int32_t method, const char* customMethod);

class WebRequestTransport
{
public:
    WebRequestTransport() = default;
    ~WebRequestTransport();
    WebRequestTransport(const WebRequestTransport&) = delete;
    WebRequestTransport& operator=(const WebRequestTransport&) = delete;

    // Starts the request once. The transport does not own the handlers or the response:
    // its owner keeps them alive until the transport is destroyed.
    void Begin(const char* url, int32_t method, const char* customMethod, const WebHeaderTable* headers,
               UploadHandler* upload, DownloadHandler* download, const WebResponse* response, bool wait);
    void Abort();
    bool IsFinished() const;
    void Wait();
    // Stops the connection without marking the transport aborted (its owner is going away).
    void CancelConnection();
    std::string GetErrorText() const;
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

    // The callbacks' work.
    void OnError(int32_t code, const char* message);
    void OnResponse(int32_t statusCode, uint64_t expectedLength, const char* headerText);
    void OnData(const uint8_t* bytes, uint64_t length, uint32_t expectedLength);
    void OnFinished();
    void OnBodySent(int64_t totalBytesSent);

private:
    // A body its handler refuses ends the request as a transfer error does, and the shell
    // stops the transfer.
    void EndRefusedBody(const DownloadHandler& download);

    UploadHandler* m_Upload = nullptr;
    std::atomic<DownloadHandler*> m_Download{nullptr};
    const WebResponse* m_Response = nullptr;
    mutable Mutex m_ErrorMutex;
    std::string m_ErrorText;
    void* m_Connection = nullptr;
    const WebRequestShellFunctions* m_Shell = nullptr;
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_NotifyComplete{false};
    // Set when no shell could run the request: it is over.
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_BodyRefused{false};
};
