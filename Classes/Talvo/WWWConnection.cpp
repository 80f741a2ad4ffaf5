/*
 * Runs URL transfers for an engine that holds raw delegate pointers as handles and receives
 * results through a table of function pointers. WebConnectionCreate builds a delegate and its
 * request, WebConnectionStart queues an operation, and that operation opens the connection and
 * runs a run loop on its queue thread while the delegate methods forward response, data, errors
 * and completion. A connection counts as pending while its request is set; WebConnectionFinish
 * clears the request and wakes blocked waiters. Engine callbacks run under a mutex of their own,
 * apart from the one for request, connection and condition, so that detaching can wait for a
 * callback in progress. Each created handle needs one WebConnectionDestroy, even after an abort.
 */
#include "Classes/Talvo/WWWConnection.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
const char* const kDefaultWebDelegateClass = "TalvoWWWConnectionDelegate";
const char* const kDefaultWebRequestProvider = "TalvoWWWRequestDefaultProvider";
const char* const kWebRequestProviderProtocol = "TalvoWWWRequestProvider";

// Read on the queue threads at each report, hence atomic. While it is null, reports are dropped
// but transfers still run and finish.
std::atomic<const WebConnectionEngineCallbacks*> gWebConnectionCallbacks{nullptr};
// This and the next setting keep the pointer, not a copy of the text, so a name stored here must
// stay valid for as long as connections are created.
std::atomic<const char*> gWebDelegateClassSetting{kDefaultWebDelegateClass};
std::atomic<const char*> gWebRequestProviderSetting{kDefaultWebRequestProvider};

std::once_flag gWebQueuesOnce;
uikit::OperationQueue* gWebQueue = nullptr;  // live for the process
uikit::OperationQueue* gFileQueue = nullptr; // live for the process

// The connections whose operation runs now, so that the program's end can stop them.
// Live for the process, as the queues are: a queue thread that finishes its connection
// while the program's statics are destroyed still unlists it.
struct RunningConnections
{
    // Guards the list alone. It is not held while a connection is aborted or a delegate is
    // released.
    std::mutex mutex;
    std::vector<TalvoWWWConnectionDelegate*> delegates; // each retained while listed
};

RunningConnections& Running()
{
    static RunningConnections* const running = new RunningConnections();
    return *running;
}

using NewDelegateSignature = uikit::Ref<TalvoWWWConnectionDelegate>(const char*, void*);
using NewRequestSignature = uikit::Ref<uikit::MutableURLRequest>(const std::string&, uikit::URL*,
                                                                 const foundation::MutableDictionary*);
using HookSignature = bool(uikit::URLConnection*, uikit::URLAuthenticationChallenge*);

// sysconf answers -1 when it cannot tell; one processor is then assumed, so the queue limits
// computed from this count never drop to zero.
int32_t ActiveProcessorCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 1;
}

// The operation that runs one connection: it occupies its queue thread until the
// connection's run loop has nothing left to do.
void ListRunning(TalvoWWWConnectionDelegate* delegate)
{
    RunningConnections& running = Running();
    std::lock_guard<std::mutex> lock(running.mutex);
    // Pairs with the Release in UnlistRunning: one reference for one entry in the list.
    delegate->Retain();
    running.delegates.push_back(delegate);
}

void UnlistRunning(TalvoWWWConnectionDelegate* delegate)
{
    {
        RunningConnections& running = Running();
        std::lock_guard<std::mutex> lock(running.mutex);
        const auto found = std::find(running.delegates.begin(), running.delegates.end(), delegate);
        // No entry means no reference was taken for it, so releasing here would drop someone
        // else's.
        if (found == running.delegates.end())
            return;
        running.delegates.erase(found);
    }
    // Released after the lock's scope has closed: this may be the last reference, and the
    // delegate's destructor should not run with the list locked.
    delegate->Release();
}

void RunWebConnectionOperation(const uikit::Ref<TalvoWWWConnectionDelegate>& delegate,
                               const uikit::Ref<uikit::MutableURLRequest>& request)
{
    // Listed before the first test for being done. A stop that comes after this point finds the
    // delegate and aborts it, so the tests below notice; listing later would leave a gap in which
    // a starting connection is missed.
    ListRunning(delegate.Get());
    // The destructor unlists on the early return as well as after the run loop ends, so a finished
    // operation leaves no entry behind.
    struct Unlist
    {
        TalvoWWWConnectionDelegate* delegate;
        ~Unlist() { UnlistRunning(delegate); }
    } unlist{delegate.Get()};
    if (WebConnectionIsDone(delegate.Get()))
        return; // aborted or destroyed (or the program stops) before its turn came
    // The false argument keeps the connection from starting at once. It has to be scheduled in
    // this thread's run loop first, because that loop is where its delegate calls are to arrive.
    uikit::Ref<uikit::URLConnection> connection = uikit::URLConnection::Create(request.Get(), delegate.Get(), false);
    delegate->SetConnection(connection);
    // Looks again after the connection is published. An abort that ran since the first test may
    // have found no connection to cancel, and its flag shows here. Destroying sets no such flag
    // but clears the request, which the second test sees.
    if (delegate->ShouldAbort() || WebConnectionIsDone(delegate.Get()))
        connection->Cancel();
    uikit::RunLoop& loop = uikit::RunLoop::Current();
    connection->ScheduleInRunLoop(loop, uikit::kRunLoopCommonModes);
    connection->Start();
    loop.Run(uikit::kDefaultRunLoopMode);
}
} // namespace

void SetWebConnectionEngineCallbacks(const WebConnectionEngineCallbacks* callbacks)
{
    // Keeps the address of the table, so the table must outlive any connection that may still
    // report. Null turns reporting off.
    gWebConnectionCallbacks.store(callbacks);
}

const char* WebDelegateClassSetting()
{
    return gWebDelegateClassSetting.load();
}

const char* WebRequestProviderSetting()
{
    return gWebRequestProviderSetting.load();
}

void SetWebConnectionClassSettingsForTesting(const char* delegateClass, const char* providerClass)
{
    // Null puts the default name back, for each of the two settings on its own.
    gWebDelegateClassSetting.store(delegateClass != nullptr ? delegateClass : kDefaultWebDelegateClass);
    gWebRequestProviderSetting.store(providerClass != nullptr ? providerClass : kDefaultWebRequestProvider);
}

void CreateWebOperationQueues()
{
    // Both getters come through here, so the queues exist before they are dereferenced, whichever
    // thread asks first; later calls change nothing.
    std::call_once(gWebQueuesOnce,
                   []
                   {
                       const int32_t processors = ActiveProcessorCount();
                       gWebQueue = new uikit::OperationQueue();
                       gWebQueue->SetName("com.talvo3d.WebOperationQueue");
                       // An operation holds its thread for the whole transfer, so this is the
                       // number of transfers in progress at once. With 4 processors, 20 web
                       // transfers can run and a 21st waits its turn, while the file queue runs 4.
                       gWebQueue->SetMaxConcurrentOperationCount(5 * processors);
                       gFileQueue = new uikit::OperationQueue();
                       gFileQueue->SetName("com.talvo3d.FileOperationQueue");
                       gFileQueue->SetMaxConcurrentOperationCount(processors);
                   });
}

uikit::OperationQueue& GetWebOperationQueue()
{
    CreateWebOperationQueues();
    return *gWebQueue;
}

uikit::OperationQueue& GetFileOperationQueue()
{
    CreateWebOperationQueues();
    return *gFileQueue;
}

void StopWebConnections()
{
    if (gWebQueue == nullptr)
        return; // no connection was ever started
    // Operations not started yet never run; every running connection is aborted (its
    // engine callbacks end, its transfer is cancelled), then the queues' threads are joined.
    gWebQueue->CancelAllOperations();
    gFileQueue->CancelAllOperations();
    std::vector<TalvoWWWConnectionDelegate*> running;
    {
        // The list is copied and each delegate retained under the lock, then aborted outside it.
        // An operation may meanwhile end and unlist its delegate, which needs this same lock; the
        // extra reference keeps the object alive until its abort has returned.
        std::lock_guard<std::mutex> lock(Running().mutex);
        running = Running().delegates;
        for (TalvoWWWConnectionDelegate* delegate : running)
            delegate->Retain();
    }
    for (TalvoWWWConnectionDelegate* delegate : running)
    {
        WebConnectionAbort(delegate);
        delegate->Release();
    }
    // Joining comes last: a worker stays in its run loop until its connection has nothing left to
    // do, so joining before the aborts would wait for whole transfers.
    gWebQueue->StopWorkers();
    gFileQueue->StopWorkers();
}

// ---- Classes -------------------------------------------------------------------------

uikit::Class& TalvoWWWConnectionDelegate::StaticClass()
{
    using Self = TalvoWWWConnectionDelegate;
    // The selector strings are what ties these methods to the Send and SendClass calls further
    // down, so a name changed here must be changed there too. Steps sent by selector, such as
    // handleResponse:, can be replaced by a subclass that registers the same selector.
    static uikit::Class& cls = uikit::Class::Define(
        "TalvoWWWConnectionDelegate", &uikit::Object::StaticClass(), uikit::FactoryFor<Self>(),
        [](uikit::Class::Definition& d)
        {
            d.Adopts("NSURLConnectionDataDelegate");
            d.ClassMethod("newDelegateWithURL:udata:", &Self::NewDelegateWithURL);
            d.ClassMethod("newDelegateWithCStringURL:udata:", &Self::NewDelegateWithCStringURL);
            d.ClassMethod("newRequestForHTTPMethod:url:headers:", &Self::NewRequestForHTTPMethod);
            d.Method("initWithURL:udata:", &Self::InitWithURL);
            d.Method("extractUserPassFromUrl:", &Self::ExtractUserPassFromUrl);
            d.Method("handleResponse:", &Self::HandleResponse);
            d.Method("cleanup", &Self::Cleanup);
            d.Method("connection:handleAuthenticationChallenge:", &Self::HandleAuthenticationChallenge);
            d.Method("connection:willSendRequest:redirectResponse:", &Self::WillSendRequest);
            d.Method("connection:didReceiveResponse:", &Self::DidReceiveResponse);
            d.Method("connection:didReceiveData:", &Self::DidReceiveData);
            d.Method("connection:didFailWithError:", &Self::DidFailWithError);
            d.Method("connectionDidFinishLoading:", &Self::DidFinishLoading);
            d.Method("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:", &Self::DidSendBodyData);
            d.Method("connection:willSendRequestForAuthenticationChallenge:",
                     &Self::WillSendRequestForAuthenticationChallenge);
        });
    return cls;
}

uikit::Class& TalvoWWWConnectionSelfSignedCertDelegate::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("TalvoWWWConnectionSelfSignedCertDelegate", &TalvoWWWConnectionDelegate::StaticClass(),
                             uikit::FactoryFor<TalvoWWWConnectionSelfSignedCertDelegate>(),
                             [](uikit::Class::Definition& d)
                             {
                                 // The C++ method has a name of its own; registering it under the
                                 // base's selector is what makes it replace the base hook.
                                 d.Method("connection:handleAuthenticationChallenge:",
                                          &TalvoWWWConnectionSelfSignedCertDelegate::HandleSelfSignedChallenge);
                             });
    return cls;
}

uikit::Class& TalvoWWWRequestDefaultProvider::StaticClass()
{
    static uikit::Class& cls =
        uikit::Class::Define("TalvoWWWRequestDefaultProvider", &uikit::Object::StaticClass(),
                             uikit::FactoryFor<TalvoWWWRequestDefaultProvider>(),
                             [](uikit::Class::Definition& d)
                             {
                                 d.Adopts(kWebRequestProviderProtocol);
                                 d.ClassMethod("allocRequestForHTTPMethod:url:headers:",
                                               &TalvoWWWRequestDefaultProvider::AllocRequestForHTTPMethod);
                             });
    return cls;
}

void RegisterWWWConnectionClasses()
{
    static std::once_flag once;
    // The delegate and provider classes are looked up by name when a connection is created, so the
    // creating functions call this first. Repeated calls cost only the once check.
    std::call_once(once,
                   []
                   {
                       uikit::EnsureURLLoadingClassesRegistered();
                       TalvoWWWConnectionDelegate::StaticClass();
                       TalvoWWWConnectionSelfSignedCertDelegate::StaticClass();
                       TalvoWWWRequestDefaultProvider::StaticClass();
                   });
}

uikit::Ref<uikit::MutableURLRequest>
TalvoWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const std::string& method, uikit::URL* url,
                                                          const foundation::MutableDictionary* headers)
{
    uikit::Ref<uikit::MutableURLRequest> request = uikit::New<uikit::MutableURLRequest>();
    request->SetURL(url);
    request->SetHTTPMethod(method);
    // Null headers add nothing, and an entry with a null value is skipped rather than sent as an
    // empty header.
    if (headers != nullptr)
        for (const auto& [name, value] : headers->Entries())
            if (value != nullptr)
                request->SetValueForHTTPHeaderField(std::string_view(value->UTF8(), value->UTF8Length()), name);
    return request;
}

// ---- Creating ------------------------------------------------------------------------

uikit::Ref<TalvoWWWConnectionDelegate> TalvoWWWConnectionDelegate::NewDelegateWithURL(uikit::URL* url, void* udata)
{
    RegisterWWWConnectionClasses();
    uikit::Class* cls = uikit::ClassFromString(WebDelegateClassSetting());
    // The configured name may match no class or an unrelated one. Only this class or a subclass is
    // instantiated, since the code below relies on its members.
    const bool usable = cls != nullptr && cls->IsSubclassOfClass(StaticClass());
    TALVO_SHELL_ASSERT(usable, "You MUST subclass TalvoWWWConnectionDelegate");
    uikit::Ref<uikit::Object> object = usable ? cls->CreateInstance() : nullptr;
    uikit::Ref<TalvoWWWConnectionDelegate> delegate(dynamic_cast<TalvoWWWConnectionDelegate*>(object.Get()));
    // After the assertion the request still goes through the base class.
    if (!delegate)
        delegate = uikit::New<TalvoWWWConnectionDelegate>();
    // Sent by selector rather than called directly, so a configured subclass can supply its own
    // initialisation. It also runs for the fallback object, which has no address or udata until
    // then.
    uikit::Send<void(uikit::URL*, void*)>(delegate.Get(), "initWithURL:udata:", url, udata);
    return delegate;
}

uikit::Ref<TalvoWWWConnectionDelegate> TalvoWWWConnectionDelegate::NewDelegateWithCStringURL(const char* url,
                                                                                             void* udata)
{
    // A null string gives a null address, and a delegate is still created: InitWithURL accepts
    // null, so the caller gets a handle either way.
    uikit::Ref<uikit::URL> address = url != nullptr ? uikit::URL::FromString(url) : nullptr;
    return uikit::SendClass<uikit::Ref<TalvoWWWConnectionDelegate>(uikit::URL*, void*)>(
        &StaticClass(), "newDelegateWithURL:udata:", address.Get(), udata);
}

uikit::Ref<uikit::MutableURLRequest>
TalvoWWWConnectionDelegate::NewRequestForHTTPMethod(const std::string& method, uikit::URL* url,
                                                    const foundation::MutableDictionary* headers)
{
    RegisterWWWConnectionClasses();
    uikit::Class* provider = uikit::ClassFromString(WebRequestProviderSetting());
    // Conforming to the protocol is not enough by itself; the class must also answer the class
    // selector sent below. If either test fails, the default provider builds the request.
    const bool usable = provider != nullptr && provider->ConformsToProtocol(kWebRequestProviderProtocol) &&
                        provider->RespondsToClassSelector("allocRequestForHTTPMethod:url:headers:");
    TALVO_SHELL_ASSERT(usable, "You MUST implement TalvoWWWRequestProvider protocol");
    if (!usable)
        provider = &TalvoWWWRequestDefaultProvider::StaticClass();
    return uikit::SendClass<NewRequestSignature>(provider, "allocRequestForHTTPMethod:url:headers:", method, url,
                                                 headers);
}

void TalvoWWWConnectionDelegate::InitWithURL(uikit::URL* url, void* udata)
{
    m_RetryCount = 0;
    // Only an address with a non-empty user is rebuilt without its credentials. Any other is kept
    // as it is, and m_User and m_Password are not touched.
    if (url != nullptr && url->User() && !url->User()->empty())
        m_Url = uikit::Send<uikit::Ref<uikit::URL>(uikit::URL*)>(this, "extractUserPassFromUrl:", url);
    else
        m_Url = url;
    m_Udata = udata;
    if (url != nullptr && foundation::EqualsIgnoringASCIICase(url->Scheme(), "http"))
        uikit::Log(
            "You are using download over http. Currently talvo adds NSAllowsArbitraryLoads to Info.plist to simplify "
            "transition, but it will be removed soon. Please consider updating to https.");
}

uikit::Ref<uikit::URL> TalvoWWWConnectionDelegate::ExtractUserPassFromUrl(uikit::URL* url)
{
    if (url == nullptr)
        return nullptr;
    // Kept in memory only: never logged or written.
    m_User = url->User().value_or("");
    m_Password = url->Password().value_or("");
    // Scheme, host, port, path and fragment; the query and parameters are not carried over.
    std::string text = url->Scheme() + "://" + url->Host();
    // The port is written only if the address names one: port 8080 with path /a and fragment top
    // makes the text end in ":8080/a#top", and without a port the path follows the host directly.
    if (url->Port())
        text += ":" + std::to_string(*url->Port());
    text += url->Path();
    if (url->Fragment())
        text += "#" + *url->Fragment();
    return uikit::URL::FromString(text);
}

// ---- Engine callbacks ----------------------------------------------------------------

template <class Call>
void TalvoWWWConnectionDelegate::ReportToEngine(Call&& call)
{
    // Held for the whole callback, so DetachFromEngine on another thread returns only once the
    // callback is over, and no later report gets past the flag. A callback must therefore not wait
    // for a thread that is aborting or destroying the same connection: each would wait for the
    // other.
    std::lock_guard<std::recursive_mutex> lock(m_EngineMutex);
    if (m_DetachedFromEngine)
        return;
    if (const WebConnectionEngineCallbacks* callbacks = gWebConnectionCallbacks.load())
        call(*callbacks);
}

void TalvoWWWConnectionDelegate::DetachFromEngine()
{
    // Waits for a callback running on the queue thread; the same thread may abort from
    // inside one.
    std::lock_guard<std::recursive_mutex> lock(m_EngineMutex);
    m_DetachedFromEngine = true;
}

void TalvoWWWConnectionDelegate::SetConnection(uikit::Ref<uikit::URLConnection> connection)
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_Connection = std::move(connection);
}

uikit::Ref<uikit::MutableURLRequest> TalvoWWWConnectionDelegate::Request() const
{
    // The reference is copied under the lock, so the caller's object stays alive even if another
    // thread clears the member right afterwards. Connection() works the same way.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Request;
}

uikit::Ref<uikit::URLConnection> TalvoWWWConnectionDelegate::Connection() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Connection;
}

// ---- The URL connection's delegate ---------------------------------------------------

void TalvoWWWConnectionDelegate::HandleResponse(uikit::URLResponse* response)
{
    // An abort can arrive while a response is on its way. Finishing again is harmless, and nothing
    // is reported.
    if (m_ShouldAbort.load())
    {
        WebConnectionFinish(this);
        if (uikit::Ref<uikit::URLConnection> connection = Connection())
            connection->Cancel();
        return;
    }
    // The status for responses that carry none, such as those for file addresses: the engine gets
    // 200 and a null header.
    m_Status = 200;
    // Compares the exact class, so an instance of a class derived from HTTPURLResponse would take
    // the path without headers.
    const bool http = response != nullptr && &response->GetClass() == &uikit::HTTPURLResponse::StaticClass();
    if (!http)
    {
        ReportToEngine(
            [&](const WebConnectionEngineCallbacks& engine)
            {
                if (engine.reportResponse != nullptr)
                    engine.reportResponse(m_Udata, static_cast<int32_t>(m_Status), m_EstimatedLength, nullptr);
            });
        return;
    }
    const uikit::HTTPURLResponse& httpResponse = static_cast<const uikit::HTTPURLResponse&>(*response);
    m_Status = httpResponse.StatusCode();
    const std::string reason = uikit::HTTPURLResponse::LocalizedStringForStatusCode(m_Status);
    std::string header;
    header.reserve(1024);
    // The engine receives one text block: a status line such as "Status: HTTP/1.1 404 ..." and
    // then one "name: value" line for each header field. The "HTTP/1.1" is fixed text, not the
    // version the server spoke.
    header.append("Status: HTTP/1.1 ").append(std::to_string(m_Status)).append(" ").append(reason).append("\n");
    for (const auto& [name, value] : httpResponse.AllHeaderFields().Entries())
        header.append(name).append(": ").append(value).append("\n");
    m_ResponseHeader = std::move(header);
    const int64_t expected = httpResponse.ExpectedContentLength();
    // Zero stands for an unknown length. An expected length of -1 gives 0, a 302 with a 154-byte
    // body gives 0, and a 200 with 5000 bytes gives 5000.
    m_EstimatedLength = (expected < 1 || (m_Status >= 300 && m_Status <= 399)) ? 0 : static_cast<uint64_t>(expected);
    ReportToEngine(
        [&](const WebConnectionEngineCallbacks& engine)
        {
            // A status of 400 or more is reported as an error first and then as a response too.
            // The transfer goes on, so the body of a 404 page still reaches reportData. The reason
            // text is a local string, valid only during the call.
            if (m_Status >= 400 && engine.reportError != nullptr)
                engine.reportError(m_Udata, static_cast<int32_t>(m_Status), reason.c_str());
            if (engine.reportResponse != nullptr)
                engine.reportResponse(m_Udata, static_cast<int32_t>(m_Status), m_EstimatedLength,
                                      m_ResponseHeader.c_str());
        });
}

uikit::Ref<uikit::URLRequest> TalvoWWWConnectionDelegate::WillSendRequest(uikit::URLConnection* connection,
                                                                          uikit::URLRequest* request,
                                                                          uikit::URLResponse* redirectResponse)
{
    // Without a redirect response this is the ordinary request before sending, which passes
    // unchanged. Redirects of non-blocking connections also pass and are followed.
    if (redirectResponse == nullptr || !m_ManuallyHandleRedirect.load())
        return request;
    // Blocking mode: the redirect is handed to the engine as the response, not followed.
    if (&redirectResponse->GetClass() == &uikit::HTTPURLResponse::StaticClass())
    {
        const uikit::HTTPURLResponse& redirect = static_cast<const uikit::HTTPURLResponse&>(*redirectResponse);
        uikit::HTTPHeaderFields fields = redirect.AllHeaderFields();
        // Location is overwritten with the absolute address of the request the system proposes, so
        // the engine need not resolve a relative one. If there is no such request or address, it
        // becomes empty.
        fields.Set("Location", request != nullptr && request->GetURL() != nullptr ? request->GetURL()->AbsoluteString()
                                                                                  : std::string());
        // Keeps the redirecting address and its status, say 302, and changes only the copied
        // header fields.
        uikit::Ref<uikit::HTTPURLResponse> handed = uikit::New<uikit::HTTPURLResponse>(
            uikit::Ref<uikit::URL>(redirect.GetURL()), redirect.StatusCode(), std::nullopt, std::move(fields));
        uikit::Send<void(uikit::URLResponse*)>(this, "handleResponse:", handed.Get());
    }
    else
        uikit::Send<void(uikit::URLResponse*)>(this, "handleResponse:", redirectResponse);
    // Runs after the response has been handed over, because it wakes the thread blocked in
    // WebConnectionStart, which may read the result at once. Returning null then refuses the
    // redirect.
    WebConnectionFinish(this);
    connection->Cancel();
    return nullptr;
}

void TalvoWWWConnectionDelegate::DidReceiveResponse(uikit::URLConnection*, uikit::URLResponse* response)
{
    // Goes through the selector, as the redirect path does, so a subclass that replaces
    // handleResponse: sees both kinds of response.
    uikit::Send<void(uikit::URLResponse*)>(this, "handleResponse:", response);
}

void TalvoWWWConnectionDelegate::DidReceiveData(uikit::URLConnection* connection, uikit::Data* data)
{
    if (m_ShouldAbort.load())
    {
        WebConnectionFinish(this);
        connection->Cancel();
        return;
    }
    ReportToEngine(
        [&](const WebConnectionEngineCallbacks& engine)
        {
            if (engine.reportData != nullptr)
                engine.reportData(m_Udata, data->Bytes(), data->Length(), static_cast<uint32_t>(m_EstimatedLength));
        });
}

void TalvoWWWConnectionDelegate::DidFailWithError(uikit::URLConnection*, uikit::Error* error)
{
    // The code passed here is the system error's own, through the same callback that carries HTTP
    // statuses of 400 and above. reportFinished follows the error, so the engine gets its end
    // signal after a failure as it does after a success.
    ReportToEngine(
        [&](const WebConnectionEngineCallbacks& engine)
        {
            if (engine.reportError != nullptr)
                engine.reportError(m_Udata, static_cast<int32_t>(error->Code()), error->LocalizedDescription().c_str());
            if (engine.reportFinished != nullptr)
                engine.reportFinished(m_Udata);
        });
    WebConnectionFinish(this);
}

void TalvoWWWConnectionDelegate::DidFinishLoading(uikit::URLConnection*)
{
    // Dropped before reporting, so an abort made from inside reportFinished finds no connection to
    // cancel.
    SetConnection(nullptr);
    ReportToEngine(
        [&](const WebConnectionEngineCallbacks& engine)
        {
            if (engine.reportFinished != nullptr)
                engine.reportFinished(m_Udata);
        });
    // Comes after the report, so a blocked starter wakes only when the engine has had its last
    // callback.
    WebConnectionFinish(this);
}

void TalvoWWWConnectionDelegate::DidSendBodyData(uikit::URLConnection*, int64_t, int64_t totalBytesWritten,
                                                 int64_t totalBytesExpectedToWrite)
{
    // Passes on the running total and the expected total; the size of the single write is ignored.
    ReportToEngine(
        [&](const WebConnectionEngineCallbacks& engine)
        {
            if (engine.reportBodySent != nullptr)
                engine.reportBodySent(m_Udata, totalBytesWritten, totalBytesExpectedToWrite);
        });
}

void TalvoWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(uikit::URLConnection* connection,
                                                                           uikit::URLAuthenticationChallenge* challenge)
{
    uikit::URLProtectionSpace* space = challenge->ProtectionSpace();
    if (space->AuthenticationMethod() == uikit::kURLAuthenticationMethodServerTrust)
    {
        challenge->Sender()->PerformDefaultHandling(challenge);
        return;
    }
    // True means the hook has already answered the challenge through its sender, as nothing more
    // is done here. A hook that returns false must leave it unanswered, because the code below
    // will answer it.
    if (uikit::Send<HookSignature>(this, "connection:handleAuthenticationChallenge:", connection, challenge))
        return;
    // Counts only challenges that get this far; server trust and those the hook took are not
    // included. The first sees 0 and may use the credentials. If the server refuses them and asks
    // again, it sees 1 and cancels, so a wrong password cannot loop.
    const int32_t before = m_RetryCount++;
    // The address's credentials answer one challenge, and only one from the address's own
    // scheme and host: a redirect elsewhere must not receive them.
    const bool sameOrigin = m_Url && foundation::EqualsIgnoringASCIICase(space->Protocol(), m_Url->Scheme()) &&
                            foundation::EqualsIgnoringASCIICase(space->Host(), m_Url->Host());
    if (before == 0 && !m_User.empty() && !m_Password.empty() && sameOrigin)
    {
        // Persistence kNone keeps the credential out of the system's credential storage.
        uikit::Ref<uikit::URLCredential> credential =
            uikit::New<uikit::URLCredential>(m_User, m_Password, uikit::URLCredentialPersistence::kNone);
        challenge->Sender()->UseCredential(credential.Get(), challenge);
    }
    else
        challenge->Sender()->Cancel(challenge);
}

bool TalvoWWWConnectionDelegate::HandleAuthenticationChallenge(uikit::URLConnection*,
                                                               uikit::URLAuthenticationChallenge*)
{
    // Declines every challenge, which leaves the choice between the address's credentials and
    // cancelling to the caller.
    return false;
}

bool TalvoWWWConnectionSelfSignedCertDelegate::HandleSelfSignedChallenge(uikit::URLConnection* connection,
                                                                         uikit::URLAuthenticationChallenge* challenge)
{
    // The system's default trust evaluation, nothing weaker: a certificate it rejects
    // stays rejected.
    if (challenge->ProtectionSpace()->AuthenticationMethod() == uikit::kURLAuthenticationMethodServerTrust)
    {
        challenge->Sender()->PerformDefaultHandling(challenge);
        return true;
    }
    // For other methods the base answers false, so user and password from the address are still
    // tried as usual.
    return TalvoWWWConnectionDelegate::HandleAuthenticationChallenge(connection, challenge);
}

void TalvoWWWConnectionDelegate::Cleanup()
{
    // The transfer is cancelled before detaching, and the connection is dropped last, once waiters
    // have been woken. Safe to repeat after an abort, since each step accepts work already done.
    if (uikit::Ref<uikit::URLConnection> connection = Connection())
        connection->Cancel();
    DetachFromEngine();
    WebConnectionFinish(this); // waiters wake rather than wait on a dropped condition
    SetConnection(nullptr);
}

// ---- What the engine calls -----------------------------------------------------------

TalvoWWWConnectionDelegate* WebConnectionCreate(void* udata, const char* method,
                                                const foundation::MutableDictionary* headers, const char* url)
{
    RegisterWWWConnectionClasses();
    uikit::Class* base = &TalvoWWWConnectionDelegate::StaticClass();
    uikit::Ref<TalvoWWWConnectionDelegate> delegate =
        uikit::SendClass<NewDelegateSignature>(base, "newDelegateWithCStringURL:udata:", url, udata);
    // A null method means GET. The address comes from the delegate, not from the url argument, so
    // the request does not contain the user and password that initialisation took out.
    uikit::Ref<uikit::MutableURLRequest> request = uikit::SendClass<NewRequestSignature>(
        base, "newRequestForHTTPMethod:url:headers:", std::string(method != nullptr ? method : "GET"), delegate->Url(),
        headers);
    {
        // Set together under the lock, because a waiter that sees a request expects to find the
        // condition as well.
        std::lock_guard<std::mutex> lock(delegate->m_StateMutex);
        delegate->m_Request = request;
        delegate->m_Condition = uikit::New<uikit::Condition>();
    }
    // The local reference ends with this function, so without this one the returned pointer would
    // dangle. WebConnectionDestroy gives it back.
    delegate->Retain(); // the engine's reference
    return delegate.Get();
}

void WebConnectionStart(TalvoWWWConnectionDelegate* handle, const void* body, uint32_t length, bool blocking)
{
    if (handle == nullptr)
        return;
    uikit::Ref<uikit::MutableURLRequest> request;
    {
        std::lock_guard<std::mutex> lock(handle->m_StateMutex);
        // A handle runs one transfer only. A second start returns at once, even a blocking one,
        // without waiting for the first.
        if (handle->m_Started)
            return;
        handle->m_Started = true;
        request = handle->m_Request;
    }
    if (!request)
        return; // aborted or destroyed before it started
    if (body != nullptr && length > 0)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(body);
        // The body is copied into the request, so the caller may free its buffer as soon as this
        // call returns. A null or empty body sets neither the body nor the length header.
        request->SetHTTPBody(std::vector<uint8_t>(bytes, bytes + length));
        // Unsigned: a body of 2 GiB or more keeps a positive length.
        request->SetValueForHTTPHeaderField(std::to_string(length), "Content-Length");
    }
    CreateWebOperationQueues();
    // A request without an address counts as a web request.
    const bool file = request->GetURL() != nullptr && request->GetURL()->IsFileURL();
    uikit::OperationQueue& queue = file ? GetFileOperationQueue() : GetWebOperationQueue();
    if (blocking)
        handle->m_ManuallyHandleRedirect.store(true); // before the operation can see a redirect
    // The queued block holds references of its own, so the engine may destroy the handle while the
    // operation is waiting or running.
    uikit::Ref<TalvoWWWConnectionDelegate> delegate(handle);
    queue.AddOperationWithBlock([delegate, request] { RunWebConnectionOperation(delegate, request); });
    if (blocking)
        WebConnectionWaitUntilDone(handle);
}

bool WebConnectionIsDone(TalvoWWWConnectionDelegate* handle)
{
    if (handle == nullptr)
        return true;
    std::lock_guard<std::mutex> lock(handle->m_StateMutex);
    // A cleared request is the sign of being done. A handle that was created but not yet started
    // is therefore not done.
    return !handle->m_Request;
}

void WebConnectionWaitUntilDone(TalvoWWWConnectionDelegate* handle)
{
    if (handle == nullptr)
        return;
    uikit::Ref<uikit::Condition> condition;
    {
        std::lock_guard<std::mutex> lock(handle->m_StateMutex);
        if (!handle->m_Request)
            return;
        // Keeps the condition alive during the wait, because WebConnectionFinish moves the member
        // out of the handle.
        condition = handle->m_Condition;
    }
    if (!condition)
        return;
    // Finish publishes under this lock, so no wake-up falls between the test and the wait.
    condition->Lock();
    // The flag is tested in a loop: it may already be set when the lock is obtained, and a wait
    // may also wake without a broadcast.
    while (!handle->m_Finished.load())
        condition->Wait();
    condition->Unlock();
}

void WebConnectionFinish(TalvoWWWConnectionDelegate* handle)
{
    uikit::Ref<uikit::Condition> condition;
    {
        std::lock_guard<std::mutex> lock(handle->m_StateMutex);
        // Makes the connection done for WebConnectionIsDone and keeps an operation still in the
        // queue from opening a connection.
        handle->m_Request = nullptr;
        condition = std::move(handle->m_Condition);
    }
    // A later call finds the condition already taken and has nobody to wake. This happens when a
    // callback aborts the connection and the delegate method around it then finishes it again.
    if (!condition)
    {
        handle->m_Finished.store(true);
        return;
    }
    condition->Lock();
    handle->m_Finished.store(true);
    condition->Broadcast();
    condition->Unlock();
}

void WebConnectionAbort(TalvoWWWConnectionDelegate* handle)
{
    if (handle == nullptr)
        return;
    // The flag first: an operation that sets its connection after this read sees it and
    // cancels the connection itself, so no connection is left running.
    handle->m_ShouldAbort.store(true);
    if (uikit::Ref<uikit::URLConnection> connection = handle->Connection())
        connection->Cancel();
    // Once this returns, the engine gets no more callbacks for the handle and may release what
    // udata points to. The exception is an abort from inside a callback, where that callback is
    // still running.
    handle->DetachFromEngine();
    WebConnectionFinish(handle);
}

void WebConnectionDestroy(TalvoWWWConnectionDelegate* handle)
{
    if (handle == nullptr)
        return;
    // Sent by selector, so a subclass can add to the cleanup. Detaching happens there, before the
    // engine's reference is given up.
    uikit::Send<void()>(handle, "cleanup");
    // The handle must not be used after this. The object itself may live on until a queued or
    // running operation lets go of its references.
    handle->Release(); // the engine's reference
}
