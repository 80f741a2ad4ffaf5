#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/URLLoading/Challenges.h"
#include "Platform/URLLoading/ContentDecoding.h"
#include "Platform/URLLoading/HTTPResponseHead.h"
#include "Platform/URLLoading/URLLoading.h"

namespace uikit
{
namespace
{
const char* const kWillSendRequestSelector = "connection:willSendRequest:redirectResponse:";
const char* const kChallengeSelector = "connection:willSendRequestForAuthenticationChallenge:";
const char* const kDidReceiveResponseSelector = "connection:didReceiveResponse:";
const char* const kDidReceiveDataSelector = "connection:didReceiveData:";
const char* const kDidSendBodyDataSelector = "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:";
const char* const kDidFinishLoadingSelector = "connectionDidFinishLoading:";
const char* const kDidFailSelector = "connection:didFailWithError:";

using WillSendRequestSignature = Ref<URLRequest>(URLConnection*, URLRequest*, URLResponse*);

const char* const kUndecodableBodyDescription = "The server's compressed response could not be decoded.";

constexpr size_t kFileChunkBytes = 64 * 1024;

void EnsureCurlGlobalState()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Transfers run without libcurl's signal handling (many threads): a write to a
        // peer that has gone must fail, not end the process. A handler already installed
        // stays.
        struct sigaction current = {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
    });
}

// Loopback addresses never go through a proxy of the environment; the environment's own
// exceptions still count.
const char* LoopbackNoProxyList()
{
    static const std::string list = []
    {
        std::string text = "localhost,127.0.0.1,::1";
        for (const char* name : {"no_proxy", "NO_PROXY"})
            if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
                text.append(",").append(value);
        return text;
    }();
    return list.c_str();
}

// A value that cannot end its line early or add one: no CR, LF or NUL.
bool IsSplitFreeHeaderValue(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool IsHTTPOrHTTPSURL(const URL* url)
{
    return url != nullptr && (foundation::EqualsIgnoringASCIICase(url->Scheme(), "http") ||
                              foundation::EqualsIgnoringASCIICase(url->Scheme(), "https"));
}

std::string LowerASCII(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int32_t EffectivePort(const URL& url)
{
    if (url.Port())
        return *url.Port();
    return foundation::EqualsIgnoringASCIICase(url.Scheme(), "https") ? 443 : 80;
}

// What libcurl is given: no user part (credentials go only with an answered challenge)
// and no fragment.
std::string TransferAddress(const URL& url)
{
    std::string text = url.Scheme() + "://" + url.Host();
    if (url.Port())
        text += ":" + std::to_string(*url.Port());
    text += url.Path();
    if (const std::optional<std::string> parameters = url.ParameterString())
        text += ";" + *parameters;
    if (url.Query())
        text += "?" + *url.Query();
    return text;
}

Ref<Error> MakeURLError(int64_t code, std::string description)
{
    return New<Error>(kURLErrorDomain, code, std::move(description));
}

Ref<Error> ErrorForCurlResult(CURLcode result, const char* detail)
{
    switch (result)
    {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return MakeURLError(kURLErrorUnsupportedURL, kUnsupportedURLDescription);
    case CURLE_URL_MALFORMAT:
        return MakeURLError(kURLErrorBadURL, "The address is not a valid URL.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return MakeURLError(kURLErrorCannotFindHost, "No server with the address's host name could be found.");
    case CURLE_COULDNT_CONNECT:
        return MakeURLError(kURLErrorCannotConnectToHost, "Could not connect to the server.");
    case CURLE_OPERATION_TIMEDOUT:
        return MakeURLError(kURLErrorTimedOut, "The request timed out.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return MakeURLError(kURLErrorServerCertificateUntrusted,
                            "The server's certificate could not be verified against the system's trusted authorities.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
        return MakeURLError(kURLErrorSecureConnectionFailed, "A secure connection to the server could not be made.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return MakeURLError(kURLErrorNetworkConnectionLost, "The network connection was lost.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return MakeURLError(kURLErrorBadServerResponse, "The server's response could not be read.");
    default:
        return MakeURLError(kURLErrorUnknown,
                            detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(result));
    }
}

} // namespace

// Declared in Challenges.h, so that its fuzz entry reads values as the connection does.
std::optional<std::string> FindBasicChallengeRealm(std::string_view challenges)
{
    size_t position = 0;
    while (position < challenges.size())
    {
        while (position < challenges.size() && (challenges[position] == ' ' || challenges[position] == ','))
            ++position;
        const std::string_view rest = challenges.substr(position);
        if (rest.size() >= 5 && foundation::EqualsIgnoringASCIICase(rest.substr(0, 5), "basic") &&
            (rest.size() == 5 || rest[5] == ' ' || rest[5] == ','))
        {
            std::string realm;
            const size_t key = rest.find("realm=");
            const size_t nextScheme = rest.find(", ", 5); // a Basic without parameters ends right there
            if (key != std::string_view::npos && (nextScheme == std::string_view::npos || key < nextScheme))
            {
                std::string_view value = rest.substr(key + 6);
                if (!value.empty() && value[0] == '"')
                {
                    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i)
                    {
                        if (value[i] == '\\' && i + 1 < value.size())
                            ++i;
                        realm.push_back(value[i]);
                    }
                }
                else
                    realm = std::string(value.substr(0, value.find_first_of(", ")));
            }
            return realm;
        }
        const size_t comma = challenges.find(',', position);
        if (comma == std::string_view::npos)
            break;
        position = comma + 1;
    }
    return std::nullopt;
}

namespace
{

bool IsFollowedRedirectStatus(int64_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

// ---- The connection's work, on the thread that runs it -------------------------------

class URLConnection::Driver
{
public:
    explicit Driver(URLConnection& owner) : m_Owner(owner), m_Source(*this) {}
    ~Driver() { ReleaseTransport(); }

    void Setup(const URLRequest* request, Object* delegate)
    {
        m_Original =
            request != nullptr ? Ref<URLRequest>(request->MutableCopy()) : Ref<URLRequest>(New<MutableURLRequest>());
        m_Current = m_Original->MutableCopy();
        m_Delegate = delegate;
    }

    void Schedule(RunLoop& loop, std::string_view mode)
    {
        if (m_Started)
            return;
        m_Loop = &loop;
        m_Mode = std::string(mode);
    }

    void Start()
    {
        if (m_Started)
            return;
        m_Started = true;
        if (m_Cancelled.load())
        {
            m_Phase = Phase::kDone;
            m_Delegate = nullptr;
            return;
        }
        if (m_Loop == nullptr)
        {
            m_Loop = &RunLoop::Current();
            m_Mode = kDefaultRunLoopMode;
        }
        m_Phase = Phase::kSend;
        m_KeepAlive = &m_Owner; // until it ends
        m_SourceAdded = true;
        m_Loop->AddSource(&m_Source, m_Mode);
        m_Loop->WakeUp();
    }

    // The running step sees the flag: the source is always signalled, so the loop is
    // either between steps or waiting for the sockets, which the wake-up ends.
    void Cancel()
    {
        std::lock_guard<std::mutex> lock(m_MultiMutex);
        m_Cancelled.store(true);
        if (m_Multi != nullptr)
            curl_multi_wakeup(m_Multi);
    }

    // Runs a connection nobody schedules (the synchronous form) to its end.
    void RunToEnd()
    {
        m_Started = true;
        m_Phase = Phase::kSend;
        while (m_Phase != Phase::kDone)
            Step(true);
    }

    const URLRequest* Original() const { return m_Original.Get(); }
    const URLRequest* Current() const { return m_Current.Get(); }

private:
    enum class Phase
    {
        kIdle,
        kSend,
        kTransfer,
        kFile,
        kDone,
    };
    // Why a transfer was stopped from a callback.
    enum class Stop
    {
        kNone,
        kFollow,
        kRetryWithCredential,
        kFail,
    };

    class LoopSource : public RunLoopSource
    {
    public:
        explicit LoopSource(Driver& driver) : m_Driver(driver) {}
        bool IsSignalled() const override { return true; } // its step waits for the sockets itself
        void Perform() override
        {
            Ref<URLConnection> keep(&m_Driver.m_Owner);
            m_Driver.Step(true);
        }

    private:
        Driver& m_Driver;
    };

    void Step(bool mayWait)
    {
        if (m_Phase == Phase::kDone)
            return;
        if (m_Cancelled.load())
        {
            End();
            return;
        }
        switch (m_Phase)
        {
        case Phase::kSend:
            BeginSend();
            break;
        case Phase::kTransfer:
            Pump(mayWait);
            break;
        case Phase::kFile:
            ReadFileChunk();
            break;
        default:
            break;
        }
    }

    bool DelegateAnswers(const char* selector) const { return m_Delegate && m_Delegate->RespondsToSelector(selector); }

    // ---- Ends ----

    void End()
    {
        if (m_Phase == Phase::kDone)
            return;
        m_Phase = Phase::kDone;
        ReleaseTransport();
        if (m_SourceAdded)
        {
            m_Loop->RemoveSource(&m_Source);
            m_SourceAdded = false;
        }
        // The caller holds its own reference to the connection while this runs.
        Ref<Object> delegate = std::move(m_Delegate);
        Ref<URLConnection> keep = std::move(m_KeepAlive);
    }

    void Fail(const Ref<Error>& error)
    {
        if (!m_Cancelled.load() && DelegateAnswers(kDidFailSelector))
            Send<void(URLConnection*, Error*)>(m_Delegate.Get(), kDidFailSelector, &m_Owner, error.Get());
        End();
    }

    void Succeed()
    {
        if (!m_Cancelled.load() && DelegateAnswers(kDidFinishLoadingSelector))
            Send<void(URLConnection*)>(m_Delegate.Get(), kDidFinishLoadingSelector, &m_Owner);
        End();
    }

    void ReleaseTransport()
    {
        if (m_Easy != nullptr)
        {
            if (m_EasyAdded)
                curl_multi_remove_handle(m_Multi, m_Easy);
            curl_easy_cleanup(m_Easy);
            m_Easy = nullptr;
            m_EasyAdded = false;
        }
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
        CURLM* multi;
        {
            std::lock_guard<std::mutex> lock(m_MultiMutex);
            multi = m_Multi;
            m_Multi = nullptr;
        }
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        if (m_FileDescriptor >= 0)
        {
            ::close(m_FileDescriptor);
            m_FileDescriptor = -1;
        }
    }

    // ---- Sending ----

    // Empty when the request can go out; else why not. A method or header field that
    // could end a line early would let the text after it be read as more of the request.
    static std::string RefusalOf(const URLRequest& request)
    {
        if (!IsHTTPToken(request.HTTPMethod()))
            return "The request was refused: its method is not a valid method name.";
        for (const auto& [name, value] : request.AllHTTPHeaderFields().Entries())
            if (!IsHTTPToken(name) || !IsSplitFreeHeaderValue(value))
                return "The request was refused: a header field holds a line break, a NUL or a character a field "
                       "name may not hold.";
        return {};
    }

    void BeginSend()
    {
        if (m_FirstSend)
        {
            m_FirstSend = false;
            if (DelegateAnswers(kWillSendRequestSelector))
            {
                Ref<URLRequest> answer = Send<WillSendRequestSignature>(m_Delegate.Get(), kWillSendRequestSelector,
                                                                        &m_Owner, m_Current.Get(), nullptr);
                if (m_Cancelled.load() || !answer)
                {
                    End();
                    return;
                }
                if (answer != m_Current)
                    m_Current = answer->MutableCopy();
            }
        }
        const URL* url = m_Current->GetURL();
        if (url != nullptr && url->IsFileURL())
        {
            OpenFile();
            return;
        }
        if (!IsHTTPOrHTTPSURL(url))
        {
            Fail(MakeURLError(kURLErrorUnsupportedURL, kUnsupportedURLDescription));
            return;
        }
        if (const std::string refusal = RefusalOf(*m_Current); !refusal.empty())
        {
            Fail(MakeURLError(kURLErrorUnknown, refusal));
            return;
        }
        if (foundation::EqualsIgnoringASCIICase(url->Scheme(), "https") && DelegateAnswers(kChallengeSelector))
        {
            Ref<URLProtectionSpace> space = New<URLProtectionSpace>(url->Host(), EffectivePort(*url), "https", "",
                                                                    kURLAuthenticationMethodServerTrust);
            Ref<URLAuthenticationChallenge> challenge = New<URLAuthenticationChallenge>(space, 0, nullptr);
            Send<void(URLConnection*, URLAuthenticationChallenge*)>(m_Delegate.Get(), kChallengeSelector, &m_Owner,
                                                                    challenge.Get());
            if (m_Cancelled.load())
            {
                End();
                return;
            }
            // Every answer but cancel leaves the system's certificate check in place: a
            // credential cannot turn it off here.
            const ChallengeDisposition answer = challenge->Disposition();
            if (answer == ChallengeDisposition::kCancel || answer == ChallengeDisposition::kUnanswered)
            {
                Fail(MakeURLError(kURLErrorUserCancelledAuthentication, "The authentication challenge was cancelled."));
                return;
            }
        }
        if (!ConfigureTransfer(*m_Current))
        {
            Fail(MakeURLError(kURLErrorUnknown, "The transfer could not be set up."));
            return;
        }
        m_Phase = Phase::kTransfer;
    }

    bool ConfigureTransfer(const URLRequest& request)
    {
        EnsureCurlGlobalState();
        {
            std::lock_guard<std::mutex> lock(m_MultiMutex);
            if (m_Multi == nullptr)
                m_Multi = curl_multi_init();
            if (m_Multi == nullptr)
                return false;
        }
        if (m_Easy == nullptr)
            m_Easy = curl_easy_init();
        else
            curl_easy_reset(m_Easy);
        if (m_Easy == nullptr)
            return false;
        curl_slist_free_all(m_HeaderList);
        m_HeaderList = nullptr;
        m_Head.Reset();
        m_ResponseDelivered = false;
        m_Stop = Stop::kNone;
        m_Next = nullptr;
        m_StopError = nullptr;
        m_UploadReported = 0;
        m_ErrorText[0] = '\0';
        m_Decoder.reset();

        CURL* easy = m_Easy;
        const URL& url = *request.GetURL();
        const std::string address = TransferAddress(url);
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // the delegate decides on redirects
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_ErrorText);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, LoopbackNoProxyList());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Driver::HeaderCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Driver::WriteCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Driver::ProgressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        // The request's timeout is an idle timeout: no byte moved for that long.
        double timeout = request.TimeoutInterval();
        if (!(timeout > 0))
            timeout = 60.0;
        const long seconds = static_cast<long>(std::min(std::max(timeout, 1.0), 86400.0));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);

        const std::string& method = request.HTTPMethod();
        const std::vector<uint8_t>& body = request.HTTPBody();
        const char* bodyBytes = body.empty() ? "" : reinterpret_cast<const char*>(body.data());
        if (method == "HEAD")
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else if (method == "GET" && body.empty())
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        else if (method == "POST")
        {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes);
        }
        else
        {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
            if (!body.empty())
            {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyBytes);
            }
        }

        // The body's length is the layer's to send: a "Content-Length" field of the
        // request could disagree with it.
        bool hasExpect = false;
        bool hasAcceptEncoding = false;
        bool hasUserAgent = false;
        for (const auto& [name, value] : request.AllHTTPHeaderFields().Entries())
        {
            if (foundation::EqualsIgnoringASCIICase(name, "Content-Length"))
                continue;
            hasExpect = hasExpect || foundation::EqualsIgnoringASCIICase(name, "Expect");
            hasAcceptEncoding = hasAcceptEncoding || foundation::EqualsIgnoringASCIICase(name, "Accept-Encoding");
            hasUserAgent = hasUserAgent || foundation::EqualsIgnoringASCIICase(name, "User-Agent");
            // libcurl reads "Name:" as "remove the field"; "Name;" sends it empty.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            m_HeaderList = curl_slist_append(m_HeaderList, line.c_str());
        }
        if (!hasExpect)
            m_HeaderList = curl_slist_append(m_HeaderList, "Expect:"); // no wait for "100 Continue"
        // As the platform's loading does: compressed bodies are asked for (and decoded
        // here, not by libcurl), and the program names itself.
        if (!hasAcceptEncoding)
            m_HeaderList =
                curl_slist_append(m_HeaderList, (std::string("Accept-Encoding: ") + kAcceptedContentCodings).c_str());
        if (!hasUserAgent)
        {
            const std::string agent = GetDefaultUserAgent();
            if (!agent.empty() && IsSplitFreeHeaderValue(agent))
                m_HeaderList = curl_slist_append(m_HeaderList, ("User-Agent: " + agent).c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_HeaderList);

        if (m_Credential)
        {
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(easy, CURLOPT_USERNAME, m_Credential->User().c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, m_Credential->Password().c_str());
            m_CredentialInUse = std::move(m_Credential); // for this transfer only
        }
        else
            m_CredentialInUse = nullptr;

        if (curl_multi_add_handle(m_Multi, easy) != CURLM_OK)
            return false;
        m_EasyAdded = true;
        return true;
    }

    void Pump(bool mayWait)
    {
        int running = 0;
        if (curl_multi_perform(m_Multi, &running) != CURLM_OK)
        {
            Fail(MakeURLError(kURLErrorUnknown, "The transfer failed."));
            return;
        }
        if (m_Cancelled.load())
        {
            End();
            return;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_Multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_Easy)
            {
                OnTransferDone(message->data.result);
                return;
            }
        }
        // Wait for the sockets; a cancel from another thread wakes the wait.
        if (mayWait && running > 0)
            curl_multi_poll(m_Multi, nullptr, 0, 100, nullptr);
    }

    void OnTransferDone(CURLcode result)
    {
        curl_multi_remove_handle(m_Multi, m_Easy);
        m_EasyAdded = false;
        switch (m_Stop)
        {
        case Stop::kFollow:
            m_Current = std::move(m_Next);
            m_Phase = Phase::kSend;
            return;
        case Stop::kRetryWithCredential:
            m_Phase = Phase::kSend;
            return;
        case Stop::kFail:
            Fail(m_StopError);
            return;
        case Stop::kNone:
            break;
        }
        if (result != CURLE_OK)
        {
            Fail(ErrorForCurlResult(result, m_ErrorText));
            return;
        }
        if (!m_ResponseDelivered)
        {
            Fail(MakeURLError(kURLErrorBadServerResponse, "The server's response could not be read."));
            return;
        }
        // A compressed body cut short is not the body the server meant.
        if (m_Decoder && !m_Decoder->Finish())
        {
            Fail(MakeURLError(kURLErrorCannotDecodeRawData, kUndecodableBodyDescription));
            return;
        }
        Succeed();
    }

    bool StopWithError(int64_t code, std::string description)
    {
        m_Stop = Stop::kFail;
        m_StopError = MakeURLError(code, std::move(description));
        return false;
    }

    // ---- Received header lines ----

    static size_t HeaderCallback(char* buffer, size_t size, size_t count, void* user)
    {
        const size_t length = size * count;
        return static_cast<Driver*>(user)->OnHeaderLine(std::string_view(buffer, length)) ? length : 0;
    }

    bool OnHeaderLine(std::string_view line)
    {
        if (m_Cancelled.load())
            return false;
        // Trailer fields after a chunked body only count towards the size bound.
        const HTTPResponseHeadReader::LineResult result =
            m_ResponseDelivered ? m_Head.CountTrailerLine(line) : m_Head.ReadLine(line);
        switch (result)
        {
        case HTTPResponseHeadReader::LineResult::kMore:
            return true;
        case HTTPResponseHeadReader::LineResult::kHeadComplete:
            return OnHeadComplete();
        case HTTPResponseHeadReader::LineResult::kTooLarge:
            return StopWithError(kURLErrorBadServerResponse, "The server's response headers are too large.");
        case HTTPResponseHeadReader::LineResult::kTooManyFields:
            return StopWithError(kURLErrorBadServerResponse, "The server sent too many header fields.");
        }
        return false;
    }

    Ref<URLRequest> RedirectedRequest(int64_t status, Ref<URL> target) const
    {
        Ref<MutableURLRequest> next = m_Current->MutableCopy();
        next->SetURL(std::move(target));
        const std::string& method = m_Current->HTTPMethod();
        // 303 asks for a GET; 301 and 302 turn a POST into a GET, as browsers do.
        const bool toGet = status == 303 ? method != "HEAD" : ((status == 301 || status == 302) && method == "POST");
        if (toGet)
        {
            next->SetHTTPMethod("GET");
            next->SetHTTPBody({});
        }
        return next;
    }

    bool OnHeadComplete()
    {
        const int64_t status = m_Head.Status();
        Ref<HTTPURLResponse> response =
            New<HTTPURLResponse>(Ref<URL>(m_Current->GetURL()), status, m_Head.Version(), m_Head.Fields());

        if (IsFollowedRedirectStatus(status))
        {
            // Without a place to go (no "Location", or an empty one, which would name this
            // same address again) the redirect is the final answer.
            const std::string* location = m_Head.Fields().Find("Location");
            Ref<URL> target = location != nullptr && !location->empty()
                                  ? URL::FromString(*location, m_Current->GetURL())
                                  : nullptr;
            if (target)
            {
                if (m_Redirects >= kMaxRedirects)
                    return StopWithError(kURLErrorHTTPTooManyRedirects, "Too many redirects.");
                ++m_Redirects;
                Ref<URLRequest> next = RedirectedRequest(status, target);
                if (DelegateAnswers(kWillSendRequestSelector))
                {
                    next = Send<WillSendRequestSignature>(m_Delegate.Get(), kWillSendRequestSelector, &m_Owner,
                                                          next.Get(), response.Get());
                    if (m_Cancelled.load())
                        return false;
                }
                if (next)
                {
                    // A server cannot send the connection to a file or any other scheme.
                    if (!IsHTTPOrHTTPSURL(next->GetURL()))
                        return StopWithError(kURLErrorUnsupportedURL, kUnsupportedURLDescription);
                    m_Next = next->MutableCopy();
                    m_Stop = Stop::kFollow;
                    return false;
                }
                // No request: the redirect response is the response.
            }
        }

        if (status == 401 && DelegateAnswers(kChallengeSelector))
        {
            const std::string* challenges = m_Head.Fields().Find("WWW-Authenticate");
            const std::optional<std::string> realm =
                challenges != nullptr ? FindBasicChallengeRealm(*challenges) : std::nullopt;
            if (realm)
            {
                const URL& url = *m_Current->GetURL();
                Ref<URLProtectionSpace> space =
                    New<URLProtectionSpace>(url.Host(), EffectivePort(url), LowerASCII(url.Scheme()), *realm,
                                            kURLAuthenticationMethodHTTPBasic);
                Ref<URLAuthenticationChallenge> challenge =
                    New<URLAuthenticationChallenge>(space, m_CredentialsTried, response);
                Send<void(URLConnection*, URLAuthenticationChallenge*)>(m_Delegate.Get(), kChallengeSelector, &m_Owner,
                                                                        challenge.Get());
                if (m_Cancelled.load())
                    return false;
                switch (challenge->Disposition())
                {
                case ChallengeDisposition::kUseCredential:
                    if (URLCredential* credential = challenge->AnsweredCredential();
                        credential != nullptr && !credential->User().empty())
                    {
                        m_Credential = credential;
                        ++m_CredentialsTried;
                        m_Stop = Stop::kRetryWithCredential;
                        return false;
                    }
                    break; // no credential: as without one
                case ChallengeDisposition::kCancel:
                case ChallengeDisposition::kUnanswered:
                    return StopWithError(kURLErrorUserCancelledAuthentication,
                                         "The authentication challenge was cancelled.");
                default:
                    break; // the 401 response is the response
                }
            }
        }

        m_ResponseDelivered = true;
        if (const std::string* coding = m_Head.Fields().Find("Content-Encoding"))
        {
            const std::optional<ContentCoding> decoded = ContentCodingOf(*coding);
            if (decoded && *decoded != ContentCoding::kIdentity)
            {
                // The delegate gets the decoded body: the coded length describes nothing
                // it will see.
                m_Decoder = std::make_unique<ContentDecoder>(*decoded);
                HTTPHeaderFields fields = m_Head.Fields();
                fields.Remove("Content-Length");
                response = New<HTTPURLResponse>(Ref<URL>(m_Current->GetURL()), status, m_Head.Version(), fields);
            }
        }
        if (DelegateAnswers(kDidReceiveResponseSelector))
            Send<void(URLConnection*, URLResponse*)>(m_Delegate.Get(), kDidReceiveResponseSelector, &m_Owner,
                                                     response.Get());
        return !m_Cancelled.load();
    }

    // ---- Body and progress ----

    static size_t WriteCallback(char* buffer, size_t size, size_t count, void* user)
    {
        const size_t length = size * count;
        return static_cast<Driver*>(user)->OnBody(reinterpret_cast<const uint8_t*>(buffer), length) ? length : 0;
    }

    bool OnBody(const uint8_t* bytes, size_t length)
    {
        if (m_Cancelled.load())
            return false;
        if (!m_ResponseDelivered)
            return true;
        if (m_Decoder)
        {
            const auto deliver = [](void* user, const uint8_t* decoded, size_t count)
            {
                Driver& driver = *static_cast<Driver*>(user);
                driver.DeliverData(decoded, count);
                return !driver.m_Cancelled.load();
            };
            switch (m_Decoder->Feed(bytes, length, deliver, this))
            {
            case ContentDecoder::Result::kMore:
                break;
            case ContentDecoder::Result::kStopped:
                return false;
            case ContentDecoder::Result::kCorrupt:
                return StopWithError(kURLErrorCannotDecodeRawData, kUndecodableBodyDescription);
            }
            return !m_Cancelled.load();
        }
        DeliverData(bytes, length);
        return !m_Cancelled.load();
    }

    void DeliverData(const uint8_t* bytes, size_t length)
    {
        if (length == 0 || !DelegateAnswers(kDidReceiveDataSelector))
            return;
        Ref<Data> data = Data::NoCopy(bytes, length);
        Send<void(URLConnection*, Data*)>(m_Delegate.Get(), kDidReceiveDataSelector, &m_Owner, data.Get());
        // A delegate that kept the object keeps a copy, not the transfer's buffer.
        if (data->RetainCount() > 1)
            data->Append(nullptr, 0);
    }

    static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        return static_cast<Driver*>(user)->OnProgress(uploaded) ? 0 : 1;
    }

    bool OnProgress(curl_off_t uploaded)
    {
        if (m_Cancelled.load())
            return false;
        const int64_t expected = static_cast<int64_t>(m_Current->HTTPBody().size());
        if (expected > 0 && uploaded > m_UploadReported && DelegateAnswers(kDidSendBodyDataSelector))
        {
            const int64_t written = uploaded - m_UploadReported;
            m_UploadReported = uploaded;
            Send<void(URLConnection*, int64_t, int64_t, int64_t)>(m_Delegate.Get(), kDidSendBodyDataSelector, &m_Owner,
                                                                  written, static_cast<int64_t>(uploaded), expected);
        }
        return !m_Cancelled.load();
    }

    // ---- File addresses ----

    void OpenFile()
    {
        const URL& url = *m_Current->GetURL();
        if (!url.Host().empty() && !foundation::EqualsIgnoringASCIICase(url.Host(), "localhost"))
        {
            Fail(MakeURLError(kURLErrorUnsupportedURL, kUnsupportedURLDescription));
            return;
        }
        const std::string path = url.DecodedPath();
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        {
            Fail(MakeURLError(kURLErrorFileDoesNotExist, "The file does not exist."));
            return;
        }
        // Not blocking: a named pipe must not hold the thread before it is refused.
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
        {
            if (errno == EACCES || errno == EPERM)
                Fail(MakeURLError(kURLErrorNoPermissionsToReadFile, "The file could not be read: permission denied."));
            else
                Fail(MakeURLError(kURLErrorFileDoesNotExist, "The file does not exist."));
            return;
        }
        m_FileDescriptor = descriptor;
        struct stat info;
        if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))
        {
            Fail(MakeURLError(kURLErrorFileIsDirectory, "The address names a folder, not a file."));
            return;
        }
        // Devices and pipes could be endless: only regular files are read.
        if (!S_ISREG(info.st_mode))
        {
            Fail(MakeURLError(kURLErrorNoPermissionsToReadFile, "The address does not name a regular file."));
            return;
        }
        Ref<URLResponse> response = New<URLResponse>(Ref<URL>(m_Current->GetURL()), static_cast<int64_t>(info.st_size));
        m_ResponseDelivered = true;
        m_Phase = Phase::kFile;
        if (DelegateAnswers(kDidReceiveResponseSelector))
            Send<void(URLConnection*, URLResponse*)>(m_Delegate.Get(), kDidReceiveResponseSelector, &m_Owner,
                                                     response.Get());
        if (m_Cancelled.load())
            End();
    }

    void ReadFileChunk()
    {
        m_FileBuffer.resize(kFileChunkBytes);
        ssize_t count;
        do
            count = ::read(m_FileDescriptor, m_FileBuffer.data(), m_FileBuffer.size());
        while (count < 0 && errno == EINTR);
        if (count < 0)
        {
            Fail(MakeURLError(kURLErrorUnknown, "The file could not be read."));
            return;
        }
        if (count == 0)
        {
            Succeed();
            return;
        }
        DeliverData(m_FileBuffer.data(), static_cast<size_t>(count));
        if (m_Cancelled.load())
            End();
    }

    URLConnection& m_Owner;
    Ref<URLRequest> m_Original;
    Ref<URLRequest> m_Current;
    Ref<Object> m_Delegate;
    Ref<URLConnection> m_KeepAlive;

    std::atomic<bool> m_Cancelled{false};
    bool m_Started = false;
    bool m_FirstSend = true;
    Phase m_Phase = Phase::kIdle;
    RunLoop* m_Loop = nullptr;
    std::string m_Mode = kDefaultRunLoopMode;
    LoopSource m_Source;
    bool m_SourceAdded = false;

    std::mutex m_MultiMutex; // Cancel wakes the multi handle from any thread
    CURLM* m_Multi = nullptr;
    CURL* m_Easy = nullptr;
    bool m_EasyAdded = false;
    curl_slist* m_HeaderList = nullptr;
    char m_ErrorText[CURL_ERROR_SIZE] = {};

    HTTPResponseHeadReader m_Head;
    bool m_ResponseDelivered = false;
    Stop m_Stop = Stop::kNone;
    Ref<URLRequest> m_Next;
    Ref<Error> m_StopError;
    Ref<URLCredential> m_Credential;      // for the next transfer
    Ref<URLCredential> m_CredentialInUse; // kept while libcurl holds its texts
    int64_t m_CredentialsTried = 0;
    int m_Redirects = 0;
    curl_off_t m_UploadReported = 0;

    int m_FileDescriptor = -1;
    std::vector<uint8_t> m_FileBuffer;

    std::unique_ptr<ContentDecoder> m_Decoder; // the final response's body coding, when decoded
};

// ---- The program's name --------------------------------------------------------------

namespace
{
std::mutex gUserAgentMutex;
std::string gUserAgent = "Talvo";
} // namespace

void SetDefaultUserAgent(std::string_view userAgent)
{
    std::lock_guard<std::mutex> lock(gUserAgentMutex);
    gUserAgent = std::string(userAgent);
}

std::string GetDefaultUserAgent()
{
    std::lock_guard<std::mutex> lock(gUserAgentMutex);
    return gUserAgent;
}

// ---- The object ----------------------------------------------------------------------

Class& URLConnection::StaticClass()
{
    static Class& cls = Class::Define("NSURLConnection", &Object::StaticClass(), FactoryFor<URLConnection>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("start", &URLConnection::Start);
                                          d.Method("cancel", &URLConnection::Cancel);
                                      });
    return cls;
}

URLConnection::URLConnection() : m_Driver(std::make_unique<Driver>(*this)) {}

URLConnection::~URLConnection() = default;

Ref<URLConnection> URLConnection::Create(const URLRequest* request, Object* delegate, bool startImmediately)
{
    Ref<URLConnection> connection = New<URLConnection>();
    connection->m_Driver->Setup(request, delegate);
    if (startImmediately)
        connection->Start();
    return connection;
}

void URLConnection::ScheduleInRunLoop(RunLoop& loop, std::string_view mode)
{
    m_Driver->Schedule(loop, mode);
}

void URLConnection::Start()
{
    m_Driver->Start();
}

void URLConnection::Cancel()
{
    m_Driver->Cancel();
}

const URLRequest* URLConnection::OriginalRequest() const
{
    return m_Driver->Original();
}

const URLRequest* URLConnection::CurrentRequest() const
{
    return m_Driver->Current();
}

namespace
{
// Collects what a synchronous request receives.
class SynchronousURLLoader : public Object
{
    UIKIT_OBJECT_CLASS(SynchronousURLLoader)
public:
    void DidReceiveResponse(URLConnection*, URLResponse* received) { response = received; }
    void DidReceiveData(URLConnection*, Data* data) { body->Append(data->Bytes(), data->Length()); }
    void DidFail(URLConnection*, Error* failure) { error = failure; }
    void DidFinish(URLConnection*) {}

    Ref<URLResponse> response;
    Ref<Data> body = New<Data>();
    Ref<Error> error;
};
} // namespace

Class& SynchronousURLLoader::StaticClass()
{
    static Class& cls =
        Class::Define("TalvoSynchronousURLLoader", &Object::StaticClass(), nullptr,
                      [](Class::Definition& d)
                      {
                          d.Method(kDidReceiveResponseSelector, &SynchronousURLLoader::DidReceiveResponse);
                          d.Method(kDidReceiveDataSelector, &SynchronousURLLoader::DidReceiveData);
                          d.Method(kDidFailSelector, &SynchronousURLLoader::DidFail);
                          d.Method(kDidFinishLoadingSelector, &SynchronousURLLoader::DidFinish);
                      });
    return cls;
}

Ref<Data> URLConnection::SendSynchronousRequest(const URLRequest* request, Ref<URLResponse>* response,
                                                Ref<Error>* error)
{
    Ref<SynchronousURLLoader> loader = New<SynchronousURLLoader>();
    Ref<URLConnection> connection = Create(request, loader.Get(), false);
    connection->m_Driver->RunToEnd();
    if (response != nullptr)
        *response = loader->response;
    if (error != nullptr)
        *error = loader->error;
    return loader->error ? Ref<Data>() : loader->body;
}
} // namespace uikit
