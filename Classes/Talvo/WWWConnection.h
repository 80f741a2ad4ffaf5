#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/URLLoading/URLLoading.h"

// The shell's HTTP connection for the engine's web requests and downloads. The engine
// creates one connection per request (WebConnectionCreate), starts it, and is fed the
// response, the body and the end through its five callbacks, always on the thread of the
// operation queue that runs the connection. The response status and header fields reach
// the engine as text: "Status: HTTP/1.1 <code> <reason phrase>\n", then "<name>: <value>\n"
// for every field in received order.

// ---- The engine's callbacks ----------------------------------------------------------

// The engine's side of a request, installed once by the engine (tests record them). Every
// callback gets the engine's request object (udata) first and is called on the queue thread
// running the connection; the shell uses no result.
struct WebConnectionEngineCallbacks
{
    // code: the HTTP status (400 and above) or the loading layer's negative error code.
    void (*reportError)(void* udata, int32_t code, const char* message);
    // expectedLength 0 when not given; headerText null for a response that is not HTTP.
    void (*reportResponse)(void* udata, int32_t status, uint64_t expectedLength, const char* headerText);
    // The bytes are valid during the call only.
    void (*reportData)(void* udata, const uint8_t* bytes, uint64_t length, uint32_t expectedLength);
    void (*reportFinished)(void* udata);
    void (*reportBodySent)(void* udata, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite);
};
// The table must outlive every connection; null (the default) drops the callbacks.
void SetWebConnectionEngineCallbacks(const WebConnectionEngineCallbacks* callbacks);

// ---- Settings and queues -------------------------------------------------------------

// The build-time settings naming the delegate class (a subclass of
// TalvoWWWConnectionDelegate) and the request provider (a class adopting
// TalvoWWWRequestProvider), looked up by name for every connection.
const char* WebDelegateClassSetting();
const char* WebRequestProviderSetting();
// Tests point the settings elsewhere; null restores the defaults.
void SetWebConnectionClassSettingsForTesting(const char* delegateClass, const char* providerClass);

// The two process-wide queues, made once on first use: "com.talvo3d.WebOperationQueue"
// (5 × the active processors at once) and "com.talvo3d.FileOperationQueue" (the active
// processors at once, for file addresses).
void CreateWebOperationQueues();
uikit::OperationQueue& GetWebOperationQueue();
uikit::OperationQueue& GetFileOperationQueue();
// The program's end: every connection the queues run is aborted (no engine callback runs
// afterwards), those not started are dropped, and the queues' threads are joined, so none
// of them touches the engine's memory after this returns. A later request starts new threads.
void StopWebConnections();

// ---- The connection's delegate -------------------------------------------------------

// One per engine request; the handle the engine holds.
class TalvoWWWConnectionDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(TalvoWWWConnectionDelegate)
public:
    TalvoWWWConnectionDelegate() = default;

    // Class operations. The delegate is made as the class of WebDelegateClassSetting.
    static uikit::Ref<TalvoWWWConnectionDelegate> NewDelegateWithURL(uikit::URL* url, void* udata);
    static uikit::Ref<TalvoWWWConnectionDelegate> NewDelegateWithCStringURL(const char* url, void* udata);
    static uikit::Ref<uikit::MutableURLRequest> NewRequestForHTTPMethod(const std::string& method, uikit::URL* url,
                                                                        const foundation::MutableDictionary* headers);

    void InitWithURL(uikit::URL* url, void* udata);
    uikit::Ref<uikit::URL> ExtractUserPassFromUrl(uikit::URL* url);
    void HandleResponse(uikit::URLResponse* response);
    void Cleanup();
    // The hook of subclasses: true when it answered the challenge. The base answers none.
    bool HandleAuthenticationChallenge(uikit::URLConnection* connection, uikit::URLAuthenticationChallenge* challenge);

    // The URL connection's delegate operations.
    uikit::Ref<uikit::URLRequest> WillSendRequest(uikit::URLConnection* connection, uikit::URLRequest* request,
                                                  uikit::URLResponse* redirectResponse);
    void DidReceiveResponse(uikit::URLConnection* connection, uikit::URLResponse* response);
    void DidReceiveData(uikit::URLConnection* connection, uikit::Data* data);
    void DidFailWithError(uikit::URLConnection* connection, uikit::Error* error);
    void DidFinishLoading(uikit::URLConnection* connection);
    void DidSendBodyData(uikit::URLConnection* connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite);
    void WillSendRequestForAuthenticationChallenge(uikit::URLConnection* connection,
                                                   uikit::URLAuthenticationChallenge* challenge);

    // The fields (the queue thread's ones are read by tests after the end).
    void* Udata() const { return m_Udata; }
    uikit::Ref<uikit::MutableURLRequest> Request() const;
    uikit::Ref<uikit::URLConnection> Connection() const;
    uikit::URL* Url() const { return m_Url.Get(); }
    const std::string& User() const { return m_User; }
    const std::string& Password() const { return m_Password; }
    const std::string& ResponseHeader() const { return m_ResponseHeader; }
    int64_t Status() const { return m_Status; }
    uint64_t EstimatedLength() const { return m_EstimatedLength; }
    int32_t RetryCount() const { return m_RetryCount; }
    bool ShouldAbort() const { return m_ShouldAbort.load(); }
    bool ManuallyHandleRedirect() const { return m_ManuallyHandleRedirect.load(); }
    void SetConnection(uikit::Ref<uikit::URLConnection> connection);

private:
    friend TalvoWWWConnectionDelegate* WebConnectionCreate(void*, const char*, const foundation::MutableDictionary*,
                                                           const char*);
    friend void WebConnectionStart(TalvoWWWConnectionDelegate*, const void*, uint32_t, bool);
    friend bool WebConnectionIsDone(TalvoWWWConnectionDelegate*);
    friend void WebConnectionWaitUntilDone(TalvoWWWConnectionDelegate*);
    friend void WebConnectionAbort(TalvoWWWConnectionDelegate*);
    friend void WebConnectionFinish(TalvoWWWConnectionDelegate*);

    // Engine callbacks go through here: none runs or starts once the engine has aborted
    // or destroyed the request.
    template <class Call>
    void ReportToEngine(Call&& call);
    void DetachFromEngine();

    void* m_Udata = nullptr;
    uikit::Ref<uikit::URL> m_Url;
    std::string m_User;
    std::string m_Password;
    // Read by the engine's thread, written by both: under m_StateMutex.
    mutable std::mutex m_StateMutex;
    uikit::Ref<uikit::MutableURLRequest> m_Request;
    uikit::Ref<uikit::URLConnection> m_Connection;
    uikit::Ref<uikit::Condition> m_Condition;
    bool m_Started = false;
    std::atomic<bool> m_Finished{false}; // set under the condition's lock
    // The queue thread's.
    std::string m_ResponseHeader;
    int64_t m_Status = 0;
    uint64_t m_EstimatedLength = 0;
    int32_t m_RetryCount = 0;
    std::atomic<bool> m_ShouldAbort{false};
    std::atomic<bool> m_ManuallyHandleRedirect{false};
    std::recursive_mutex m_EngineMutex;
    bool m_DetachedFromEngine = false;
};

// Hands a server-trust challenge to the system's own certificate check and counts it as
// answered; other challenges go to the base hook.
class TalvoWWWConnectionSelfSignedCertDelegate : public TalvoWWWConnectionDelegate
{
    UIKIT_OBJECT_CLASS(TalvoWWWConnectionSelfSignedCertDelegate)
public:
    bool HandleSelfSignedChallenge(uikit::URLConnection* connection, uikit::URLAuthenticationChallenge* challenge);
};

// The default request provider (adopts TalvoWWWRequestProvider): a request to the address
// with the method and every header field of the dictionary.
class TalvoWWWRequestDefaultProvider : public uikit::Object
{
    UIKIT_OBJECT_CLASS(TalvoWWWRequestDefaultProvider)
public:
    static uikit::Ref<uikit::MutableURLRequest> AllocRequestForHTTPMethod(const std::string& method, uikit::URL* url,
                                                                          const foundation::MutableDictionary* headers);
};

// Makes the classes of this file known by name (the settings are looked up by name).
void RegisterWWWConnectionClasses();

// ---- What the engine calls -----------------------------------------------------------

// method and url are UTF-8 texts (a null method means "GET"); headers may be null. The
// caller owns one reference to the answer until WebConnectionDestroy.
TalvoWWWConnectionDelegate* WebConnectionCreate(void* udata, const char* method,
                                                const foundation::MutableDictionary* headers, const char* url);
// The body is copied (none when body is null or length 0). Blocking: redirects are handed
// over as responses and the call returns when the connection has finished.
void WebConnectionStart(TalvoWWWConnectionDelegate* handle, const void* body, uint32_t length, bool blocking);
bool WebConnectionIsDone(TalvoWWWConnectionDelegate* handle);
void WebConnectionWaitUntilDone(TalvoWWWConnectionDelegate* handle);
// No engine callback runs or starts once it returns.
void WebConnectionAbort(TalvoWWWConnectionDelegate* handle);
void WebConnectionDestroy(TalvoWWWConnectionDelegate* handle);
// Ends the connection: done from now on, waiters wake.
void WebConnectionFinish(TalvoWWWConnectionDelegate* handle);
