#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/RunLoop.h"

// The URL-loading part of the Foundation layer, shaped like the calls the shell makes:
// mutable requests, responses (plain and HTTP), credentials and authentication
// challenges, and connections that run on a thread's run loop and tell their delegate
// what happens by selector. HTTP and HTTPS go through libcurl; file addresses are read by
// the layer itself. Everything a server sends is untrusted: see the limits below.
namespace uikit
{
// ---- Errors (domain kURLErrorDomain) -------------------------------------------------

constexpr int64_t kURLErrorUnknown = -1;
constexpr int64_t kURLErrorBadURL = -1000;
constexpr int64_t kURLErrorTimedOut = -1001;
// kURLErrorUnsupportedURL (-1002) is in FoundationObjects.h.
constexpr int64_t kURLErrorCannotFindHost = -1003;
constexpr int64_t kURLErrorCannotConnectToHost = -1004;
constexpr int64_t kURLErrorNetworkConnectionLost = -1005;
constexpr int64_t kURLErrorHTTPTooManyRedirects = -1007;
constexpr int64_t kURLErrorBadServerResponse = -1011;
constexpr int64_t kURLErrorUserCancelledAuthentication = -1012;
// A body in a content coding the layer decodes (gzip, deflate) that does not decode.
constexpr int64_t kURLErrorCannotDecodeRawData = -1015;
constexpr int64_t kURLErrorFileDoesNotExist = -1100;
constexpr int64_t kURLErrorFileIsDirectory = -1101;
constexpr int64_t kURLErrorNoPermissionsToReadFile = -1102;
constexpr int64_t kURLErrorSecureConnectionFailed = -1200;
constexpr int64_t kURLErrorServerCertificateUntrusted = -1202;

// ---- Data ----------------------------------------------------------------------------

// Bytes as an object. Data handed to a delegate during a transfer refers to the layer's
// buffer and is valid only during the call; keep a copy to keep the bytes.
class Data : public Object
{
    UIKIT_OBJECT_CLASS(Data)
public:
    Data() = default;
    explicit Data(std::vector<uint8_t> bytes) : m_Owned(std::move(bytes)) {}
    // Bytes the object does not own (the caller keeps them alive while it is used).
    static Ref<Data> NoCopy(const uint8_t* bytes, size_t length);

    const uint8_t* Bytes() const { return m_Borrowed != nullptr ? m_Borrowed : m_Owned.data(); }
    size_t Length() const { return m_Borrowed != nullptr ? m_BorrowedLength : m_Owned.size(); }
    // Appends to owned bytes (a borrowing object is copied first).
    void Append(const uint8_t* bytes, size_t length);

private:
    std::vector<uint8_t> m_Owned;
    const uint8_t* m_Borrowed = nullptr;
    size_t m_BorrowedLength = 0;
};

// ---- Header fields -------------------------------------------------------------------

// HTTP header fields in the order first set. Names compare ignoring ASCII case; a name set
// again keeps its first spelling and place.
class HTTPHeaderFields
{
public:
    void Set(std::string_view name, std::string_view value);
    // Adds the value to a field of that name as ", value" (how repeated fields of a
    // response are kept), else adds the field.
    void Add(std::string_view name, std::string_view value);
    // Appends text to the value of a field of that name; nothing when there is none.
    void Append(std::string_view name, std::string_view text);
    void Remove(std::string_view name);
    const std::string* Find(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_Entries; }
    size_t Count() const { return m_Entries.size(); }

private:
    std::string* FindValue(std::string_view name);
    std::vector<std::pair<std::string, std::string>> m_Entries;
};

// ---- Requests and responses ----------------------------------------------------------

class MutableURLRequest;

// A request: address, method ("GET" by default), header fields, body and the idle
// timeout in seconds (60 by default: a transfer that moves no byte for that long fails).
class URLRequest : public Object
{
    UIKIT_OBJECT_CLASS(URLRequest)
public:
    URLRequest() = default;
    explicit URLRequest(Ref<URL> url) : m_URL(std::move(url)) {}

    URL* GetURL() const { return m_URL.Get(); }
    const std::string& HTTPMethod() const { return m_Method; }
    const HTTPHeaderFields& AllHTTPHeaderFields() const { return m_Fields; }
    const std::string* ValueForHTTPHeaderField(std::string_view name) const { return m_Fields.Find(name); }
    const std::vector<uint8_t>& HTTPBody() const { return m_Body; }
    double TimeoutInterval() const { return m_Timeout; }

    // A mutable copy (the platform's mutableCopy).
    Ref<MutableURLRequest> MutableCopy() const;

protected:
    Ref<URL> m_URL;
    std::string m_Method = "GET";
    HTTPHeaderFields m_Fields;
    std::vector<uint8_t> m_Body;
    double m_Timeout = 60.0;
};

class MutableURLRequest : public URLRequest
{
    UIKIT_OBJECT_CLASS(MutableURLRequest)
public:
    MutableURLRequest() = default;
    explicit MutableURLRequest(Ref<URL> url) : URLRequest(std::move(url)) {}

    void SetURL(Ref<URL> url) { m_URL = std::move(url); }
    void SetHTTPMethod(std::string method) { m_Method = std::move(method); }
    // Stored as given; a connection refuses a request whose fields could split it.
    void SetValueForHTTPHeaderField(std::string_view value, std::string_view name) { m_Fields.Set(name, value); }
    void SetHTTPBody(std::vector<uint8_t> body) { m_Body = std::move(body); }
    void SetTimeoutInterval(double seconds) { m_Timeout = seconds; }
};

// A response: its address and expected body length (-1 when not given).
class URLResponse : public Object
{
    UIKIT_OBJECT_CLASS(URLResponse)
public:
    URLResponse() = default;
    URLResponse(Ref<URL> url, int64_t expectedContentLength)
        : m_URL(std::move(url)), m_ExpectedContentLength(expectedContentLength)
    {
    }
    URL* GetURL() const { return m_URL.Get(); }
    int64_t ExpectedContentLength() const { return m_ExpectedContentLength; }

protected:
    Ref<URL> m_URL;
    int64_t m_ExpectedContentLength = -1;
};

// A response of an HTTP server: status, version and header fields in received order.
// Tell it from a plain response by exact class, as the shell does.
class HTTPURLResponse : public URLResponse
{
    UIKIT_OBJECT_CLASS(HTTPURLResponse)
public:
    HTTPURLResponse() = default;
    // initWithURL:statusCode:HTTPVersion:headerFields: the expected length comes from a
    // "Content-Length" field of decimal digits (-1 without one).
    HTTPURLResponse(Ref<URL> url, int64_t statusCode, std::optional<std::string> httpVersion,
                    HTTPHeaderFields headerFields);

    int64_t StatusCode() const { return m_StatusCode; }
    const std::optional<std::string>& HTTPVersion() const { return m_Version; }
    const HTTPHeaderFields& AllHeaderFields() const { return m_Fields; }

    // The standard reason phrase of a status in lower case ("not found"); codes without
    // one of their own get their class's ("client error").
    static std::string LocalizedStringForStatusCode(int64_t statusCode);

private:
    int64_t m_StatusCode = 0;
    std::optional<std::string> m_Version;
    HTTPHeaderFields m_Fields;
};

// ---- Authentication ------------------------------------------------------------------

enum class URLCredentialPersistence
{
    kNone = 0, // used for the one request, never stored
    kForSession = 1,
    kPermanent = 2,
};

// The layer stores no credentials: every persistence behaves as kNone.
class URLCredential : public Object
{
    UIKIT_OBJECT_CLASS(URLCredential)
public:
    URLCredential() = default;
    URLCredential(std::string user, std::string password, URLCredentialPersistence persistence)
        : m_User(std::move(user)), m_Password(std::move(password)), m_Persistence(persistence)
    {
    }
    const std::string& User() const { return m_User; }
    const std::string& Password() const { return m_Password; }
    URLCredentialPersistence Persistence() const { return m_Persistence; }

private:
    std::string m_User;
    std::string m_Password;
    URLCredentialPersistence m_Persistence = URLCredentialPersistence::kNone;
};

extern const char* const kURLAuthenticationMethodServerTrust; // "NSURLAuthenticationMethodServerTrust"
extern const char* const kURLAuthenticationMethodHTTPBasic;   // "NSURLAuthenticationMethodHTTPBasic"

class URLProtectionSpace : public Object
{
    UIKIT_OBJECT_CLASS(URLProtectionSpace)
public:
    URLProtectionSpace() = default;
    URLProtectionSpace(std::string host, int32_t port, std::string protocol, std::string realm, std::string method)
        : m_Host(std::move(host)), m_Port(port), m_Protocol(std::move(protocol)), m_Realm(std::move(realm)),
          m_Method(std::move(method))
    {
    }
    const std::string& Host() const { return m_Host; }
    int32_t Port() const { return m_Port; }
    // The scheme in lower case: "http" or "https".
    const std::string& Protocol() const { return m_Protocol; }
    const std::string& Realm() const { return m_Realm; }
    const std::string& AuthenticationMethod() const { return m_Method; }

private:
    std::string m_Host;
    int32_t m_Port = 0;
    std::string m_Protocol;
    std::string m_Realm;
    std::string m_Method;
};

class URLAuthenticationChallenge;

// How a delegate answers a challenge. The first answer counts; later ones are ignored.
class URLAuthenticationChallengeSender : public Object
{
    UIKIT_OBJECT_CLASS(URLAuthenticationChallengeSender)
public:
    void UseCredential(URLCredential* credential, URLAuthenticationChallenge* challenge);
    void ContinueWithoutCredential(URLAuthenticationChallenge* challenge);
    void Cancel(URLAuthenticationChallenge* challenge);
    void PerformDefaultHandling(URLAuthenticationChallenge* challenge);
    void RejectProtectionSpaceAndContinue(URLAuthenticationChallenge* challenge);
};

enum class ChallengeDisposition
{
    kUnanswered,
    kUseCredential,
    kContinueWithoutCredential,
    kCancel,
    kPerformDefaultHandling,
    kRejectProtectionSpace,
};

class URLAuthenticationChallenge : public Object
{
    UIKIT_OBJECT_CLASS(URLAuthenticationChallenge)
public:
    URLAuthenticationChallenge() = default;
    URLAuthenticationChallenge(Ref<URLProtectionSpace> space, int64_t previousFailureCount,
                               Ref<URLResponse> failureResponse);

    URLProtectionSpace* ProtectionSpace() const { return m_Space.Get(); }
    int64_t PreviousFailureCount() const { return m_PreviousFailureCount; }
    // The 401 response of an HTTP challenge; null for server trust.
    URLResponse* FailureResponse() const { return m_FailureResponse.Get(); }
    URLAuthenticationChallengeSender* Sender() const { return m_Sender.Get(); }

    ChallengeDisposition Disposition() const { return m_Disposition; }
    URLCredential* AnsweredCredential() const { return m_Credential.Get(); }

private:
    friend class URLAuthenticationChallengeSender;
    void Answer(ChallengeDisposition disposition, URLCredential* credential);

    Ref<URLProtectionSpace> m_Space;
    int64_t m_PreviousFailureCount = 0;
    Ref<URLResponse> m_FailureResponse;
    Ref<URLAuthenticationChallengeSender> m_Sender;
    ChallengeDisposition m_Disposition = ChallengeDisposition::kUnanswered;
    Ref<URLCredential> m_Credential;
};

// ---- Connections ---------------------------------------------------------------------

// One request, its redirects and authentication retries, run on a run loop. The delegate
// is retained until the connection ends and gets, when it answers them (all optional):
//   "connection:willSendRequest:redirectResponse:"  Ref<URLRequest>(URLConnection*, URLRequest*, URLResponse*)
//       before the first request (no redirect response) and for every redirect (301,
//       302, 303, 307, 308 with a "Location" that is not empty): the answer is sent, null
//       stops following (the redirect response is then the response). Only http and https
//       are followed.
//   "connection:willSendRequestForAuthenticationChallenge:"  void(URLConnection*, URLAuthenticationChallenge*)
//       server trust before every HTTPS transfer (any answer but cancel keeps the system's
//       certificate check: it is never turned off), and HTTP Basic for a 401 response.
//       A challenge must be answered before the call returns; an unanswered one is
//       cancelled. Without this method, or with the default handling, a 401 is delivered.
//   "connection:didReceiveResponse:"  void(URLConnection*, URLResponse*)
//   "connection:didReceiveData:"  void(URLConnection*, Data*)
//   "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:"  void(URLConnection*, int64_t, int64_t,
//   int64_t) "connectionDidFinishLoading:"  void(URLConnection*) "connection:didFailWithError:"  void(URLConnection*,
//   Error*)
// After Cancel nothing more is sent (a call already running on the connection's thread
// completes).
//
// Every request asks for "gzip, deflate" and names the program ("User-Agent") unless it
// sets those fields itself. A body in one of those codings reaches the delegate decoded:
// its response keeps "Content-Encoding" as received but has no "Content-Length" (that was
// the coded length) and an expected length of -1; a body that does not decode fails with
// kURLErrorCannotDecodeRawData. Other codings are handed over as received.
class URLConnection : public Object
{
    UIKIT_OBJECT_CLASS(URLConnection)
public:
    // What a server may send in one transfer: header fields of one response, and header
    // bytes of all responses of the transfer (interim responses included). Beyond them
    // the transfer fails as a bad server response.
    static constexpr size_t kMaxResponseHeaderFields = 256;
    static constexpr size_t kMaxResponseHeaderBytes = 256 * 1024;
    static constexpr int kMaxRedirects = 16;

    URLConnection();
    ~URLConnection() override;

    // initWithRequest:delegate:startImmediately: the request is copied. Started at once,
    // the connection runs on the calling thread's run loop in the default mode.
    static Ref<URLConnection> Create(const URLRequest* request, Object* delegate, bool startImmediately);
    // Before Start: the loop and mode it runs in.
    void ScheduleInRunLoop(RunLoop& loop, std::string_view mode);
    void Start();
    // From any thread.
    void Cancel();
    const URLRequest* OriginalRequest() const;
    const URLRequest* CurrentRequest() const;

    // sendSynchronousRequest:returningResponse:error: runs the request on the calling
    // thread until it ends. The body (empty data for none) on success; null and the error
    // on failure. Redirects are followed; challenges get the default handling.
    static Ref<Data> SendSynchronousRequest(const URLRequest* request, Ref<URLResponse>* response, Ref<Error>* error);

private:
    class Driver;
    std::unique_ptr<Driver> m_Driver;
};

// The "User-Agent" sent with every request that names none of its own; the program names
// itself and its version here at start-up ("Talvo" until then).
void SetDefaultUserAgent(std::string_view userAgent);
std::string GetDefaultUserAgent();

// Defines the layer's classes, so that lookups by name find them.
void EnsureURLLoadingClassesRegistered();
} // namespace uikit
