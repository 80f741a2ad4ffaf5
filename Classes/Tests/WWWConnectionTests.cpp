#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Talvo/WWWConnection.h"
#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"

namespace
{
// The engine's side of one request, as the five callbacks see it.
struct RecordedEngineRequest
{
    std::mutex mutex;
    std::vector<std::string> events;
    std::string body;
    std::string header;
    std::string queue;
    std::vector<std::pair<int64_t, int64_t>> sent;
    std::function<void()> onData;

    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void Add(std::string event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(event));
    }
};

RecordedEngineRequest& RecordOf(void* udata)
{
    return *static_cast<RecordedEngineRequest*>(udata);
}

void RecordWebError(void* udata, int32_t code, const char* message)
{
    RecordOf(udata).Add("error " + std::to_string(code) + " " + (message != nullptr ? message : "(null)"));
}

void RecordWebResponse(void* udata, int32_t status, uint64_t expectedLength, const char* headerText)
{
    RecordedEngineRequest& record = RecordOf(udata);
    if (headerText != nullptr)
        record.header = headerText;
    uikit::OperationQueue* queue = uikit::OperationQueue::Current();
    record.queue = queue != nullptr ? queue->Name() : "";
    record.Add("response " + std::to_string(status) + " " + std::to_string(expectedLength) + " " +
               (headerText != nullptr ? "text" : "null"));
}

void RecordWebData(void* udata, const uint8_t* bytes, uint64_t length, uint32_t expectedLength)
{
    RecordedEngineRequest& record = RecordOf(udata);
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.body.append(reinterpret_cast<const char*>(bytes), length);
        // Consecutive chunks count as one event.
        const std::string event = "data " + std::to_string(expectedLength);
        if (record.events.empty() || record.events.back() != event)
            record.events.push_back(event);
    }
    if (record.onData)
        record.onData();
}

void RecordWebFinished(void* udata)
{
    RecordOf(udata).Add("finished");
}

void RecordWebBodySent(void* udata, int64_t total, int64_t expected)
{
    RecordedEngineRequest& record = RecordOf(udata);
    std::lock_guard<std::mutex> lock(record.mutex);
    record.sent.emplace_back(total, expected);
}

const WebConnectionEngineCallbacks kRecordingCallbacks = {&RecordWebError, &RecordWebResponse, &RecordWebData,
                                                          &RecordWebFinished, &RecordWebBodySent};

const char* const kHttpNotice =
    "You are using download over http. Currently talvo adds NSAllowsArbitraryLoads to Info.plist to simplify "
    "transition, but it will be removed soon. Please consider updating to https.";

struct WWWConnectionFixture : ::testing::Test
{
    void SetUp() override
    {
        RegisterWWWConnectionClasses();
        SetWebConnectionEngineCallbacks(&kRecordingCallbacks);
        uikit::SetLogSink(
            [this](const std::string& line)
            {
                std::lock_guard<std::mutex> lock(mutex);
                logs.push_back(line);
            });
        uikit::SetAssertionObserver(
            [this](const std::string& text)
            {
                std::lock_guard<std::mutex> lock(mutex);
                assertions.push_back(text);
            });
    }
    void TearDown() override
    {
        SetWebConnectionClassSettingsForTesting(nullptr, nullptr);
        uikit::SetAssertionObserver(nullptr);
        uikit::SetLogSink(nullptr);
        SetWebConnectionEngineCallbacks(nullptr);
    }

    // Create, start, wait, destroy; answers what the server saw last.
    TalvoWWWConnectionDelegate* Load(RecordedEngineRequest& record, const std::string& url, const char* method = "GET",
                                     const foundation::MutableDictionary* headers = nullptr, const void* body = nullptr,
                                     uint32_t length = 0, bool blocking = false)
    {
        TalvoWWWConnectionDelegate* handle = WebConnectionCreate(&record, method, headers, url.c_str());
        WebConnectionStart(handle, body, length, blocking);
        WebConnectionWaitUntilDone(handle);
        EXPECT_TRUE(WebConnectionIsDone(handle));
        return handle;
    }

    std::mutex mutex;
    std::vector<std::string> logs;
    std::vector<std::string> assertions;
};

loopback::HTTPServer::Handler ReplyWith(std::string raw)
{
    return [raw](const loopback::HTTPRequest&, loopback::ResponseWriter& writer) { writer.Write(raw); };
}
} // namespace

TEST_F(WWWConnectionFixture, AddressCredentialsAreTakenOutAndTheQueryDropped)
{
    loopback::HTTPServer server(ReplyWith(loopback::MakeResponse(200, "OK", {{"X-A", "b"}}, "hello")));
    const std::string port = std::to_string(server.Port());
    RecordedEngineRequest record;
    TalvoWWWConnectionDelegate* handle =
        Load(record, "HTTP://user:s%40cret@127.0.0.1:" + port + "/dir/file.txt;type=a?query=1#frag");
    EXPECT_EQ(handle->Url()->AbsoluteString(), "HTTP://127.0.0.1:" + port + "/dir/file.txt#frag");
    EXPECT_EQ(handle->User(), "user");
    EXPECT_EQ(handle->Password(), "s@cret");
    EXPECT_EQ(logs, std::vector<std::string>{std::string(kHttpNotice) + "\n"}); // the log line ends the text
    EXPECT_EQ(server.Requests().at(0).target, "/dir/file.txt");
    EXPECT_EQ(record.Events(), (std::vector<std::string>{"response 200 5 text", "data 5", "finished"}));
    EXPECT_EQ(record.header, "Status: HTTP/1.1 200 ok\nX-A: b\nContent-Length: 5\nConnection: close\n");
    EXPECT_EQ(record.body, "hello");
    EXPECT_EQ(record.queue, "com.talvo3d.WebOperationQueue");
    EXPECT_FALSE(handle->Request());
    WebConnectionDestroy(handle);

    // Without a user the address is used as given, query included; https logs nothing.
    logs.clear();
    RecordedEngineRequest plain;
    handle = Load(plain, server.URL("/x?keep=1"));
    EXPECT_EQ(handle->Url()->AbsoluteString(), server.URL("/x?keep=1"));
    EXPECT_TRUE(handle->User().empty());
    EXPECT_EQ(server.Requests().back().target, "/x?keep=1");
    WebConnectionDestroy(handle);
    handle = WebConnectionCreate(&plain, "GET", nullptr, "https://127.0.0.1:1/");
    WebConnectionDestroy(handle);
    EXPECT_EQ(logs, std::vector<std::string>{std::string(kHttpNotice) + "\n"}); // the log line ends the text
}

TEST_F(WWWConnectionFixture, BodiesAndTheirLength)
{
    loopback::HTTPServer server(ReplyWith(loopback::MakeResponse(200, "OK", {}, "")));
    foundation::MutableDictionary headers(1);
    headers.SetObject(foundation::String::FromUTF8("text/plain"), foundation::String::FromUTF8("Content-Type"));

    // A body pointer with length 0 sends nothing and names no length.
    RecordedEngineRequest empty;
    const char bytes[] = "abc";
    TalvoWWWConnectionDelegate* handle = WebConnectionCreate(&empty, "PUT", &headers, server.URL("/put").c_str());
    WebConnectionStart(handle, bytes, 0, false);
    WebConnectionWaitUntilDone(handle);
    EXPECT_EQ(handle->Status(), 200);
    loopback::HTTPRequest seen = server.Requests().back();
    EXPECT_EQ(seen.Header("Content-Length"), nullptr);
    EXPECT_TRUE(seen.body.empty());
    EXPECT_EQ(*seen.Header("Content-Type"), "text/plain");
    EXPECT_TRUE(empty.sent.empty());
    WebConnectionDestroy(handle);

    RecordedEngineRequest three;
    handle = Load(three, server.URL("/post"), "POST", &headers, bytes, 3);
    seen = server.Requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "abc");
    EXPECT_EQ(*seen.Header("Content-Length"), "3");
    ASSERT_FALSE(three.sent.empty());
    EXPECT_EQ(three.sent.back(), (std::pair<int64_t, int64_t>(3, 3)));
    EXPECT_EQ(three.Events().back(), "finished");
    WebConnectionDestroy(handle);
}

TEST_F(WWWConnectionFixture, RedirectsInBlockingModeAreHandedOverNotFollowed)
{
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            if (request.target == "/old")
                writer.Write(loopback::MakeResponse(302, "Found", {{"Location", "/new?x=1"}}, "moved"));
            else
                writer.Write(loopback::MakeResponse(200, "OK", {}, "new"));
        });
    RecordedEngineRequest blocking;
    TalvoWWWConnectionDelegate* handle = Load(blocking, server.URL("/old"), "GET", nullptr, nullptr, 0, true);
    EXPECT_TRUE(handle->ManuallyHandleRedirect());
    EXPECT_EQ(blocking.Events(), std::vector<std::string>{"response 302 0 text"});
    EXPECT_EQ(blocking.header, "Status: HTTP/1.1 302 found\nLocation: " + server.URL("/new?x=1") +
                                   "\nContent-Length: 5\nConnection: close\n");
    EXPECT_EQ(server.RequestCount(), 1u);
    WebConnectionDestroy(handle);

    // Not blocking, the platform follows it.
    RecordedEngineRequest following;
    handle = Load(following, server.URL("/old"));
    EXPECT_EQ(following.Events(), (std::vector<std::string>{"response 200 3 text", "data 3", "finished"}));
    EXPECT_EQ(following.body, "new");
    WebConnectionDestroy(handle);
}

TEST_F(WWWConnectionFixture, StatusesAndLengthsReachTheEngineInOrder)
{
    struct Case
    {
        const char* name;
        std::string raw;
        std::vector<std::string> events;
    } cases[] = {
        {"404 is an error before its response",
         loopback::MakeResponse(404, "Not Found", {}, "gone"),
         {"error 404 not found", "response 404 4 text", "data 4", "finished"}},
        {"unknown length gives 0", "HTTP/1.1 200 OK\r\n\r\nstreamed", {"response 200 0 text", "data 0", "finished"}},
        {"503",
         loopback::MakeResponse(503, "Busy", {}, ""),
         {"error 503 service unavailable", "response 503 0 text", "finished"}},
    };
    for (const Case& c : cases)
    {
        loopback::HTTPServer server(ReplyWith(c.raw));
        RecordedEngineRequest record;
        TalvoWWWConnectionDelegate* handle = Load(record, server.URL("/"));
        EXPECT_EQ(record.Events(), c.events) << c.name;
        WebConnectionDestroy(handle);
    }
    // A connection failure is an error, then finished.
    std::string closed;
    {
        loopback::HTTPServer gone(ReplyWith(""));
        closed = gone.URL("/");
    }
    RecordedEngineRequest failed;
    TalvoWWWConnectionDelegate* handle = Load(failed, closed);
    EXPECT_EQ(failed.Events(), (std::vector<std::string>{"error -1004 Could not connect to the server.", "finished"}));
    WebConnectionDestroy(handle);
}

TEST_F(WWWConnectionFixture, FileAddressesRunOnTheFileQueueWithoutHeaderText)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("talvo-www-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file) << "file body";
    RecordedEngineRequest record;
    TalvoWWWConnectionDelegate* handle = Load(record, "file://" + file.string());
    EXPECT_EQ(record.Events(), (std::vector<std::string>{"response 200 0 null", "data 0", "finished"}));
    EXPECT_EQ(record.body, "file body");
    EXPECT_EQ(record.queue, "com.talvo3d.FileOperationQueue");
    EXPECT_EQ(handle->Status(), 200);
    EXPECT_TRUE(handle->ResponseHeader().empty());
    WebConnectionDestroy(handle);
    std::filesystem::remove(file);
}

TEST_F(WWWConnectionFixture, AddressCredentialsAnswerOneChallengeOfTheirOwnOrigin)
{
    // "Basic " + base64("user:pass")
    loopback::HTTPServer server(
        ReplyWith(loopback::MakeResponse(401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"r\""}}, "denied")));
    const std::string port = std::to_string(server.Port());
    RecordedEngineRequest record;
    TalvoWWWConnectionDelegate* handle = Load(record, "http://user:pass@127.0.0.1:" + port + "/private");
    const std::vector<loopback::HTTPRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("Authorization"), nullptr);
    EXPECT_EQ(*seen[1].Header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(record.Events(),
              (std::vector<std::string>{"error -1012 The authentication challenge was cancelled.", "finished"}));
    EXPECT_EQ(handle->RetryCount(), 2);
    WebConnectionDestroy(handle);

    // A redirect to another host gets no credentials at all.
    loopback::HTTPServer redirecting(
        ReplyWith(loopback::MakeResponse(302, "Found", {{"Location", "http://localhost:" + port + "/elsewhere"}}, "")));
    RecordedEngineRequest moved;
    const size_t before = server.RequestCount();
    handle = Load(moved, "http://user:pass@127.0.0.1:" + std::to_string(redirecting.Port()) + "/start");
    EXPECT_EQ(server.RequestCount() - before, 1u);
    EXPECT_EQ(server.Requests().back().Header("Authorization"), nullptr);
    EXPECT_EQ(moved.Events(),
              (std::vector<std::string>{"error -1012 The authentication challenge was cancelled.", "finished"}));
    WebConnectionDestroy(handle);
}

TEST_F(WWWConnectionFixture, AbortOrDestroyDuringTheBodyStopsEveryCallback)
{
    std::promise<void> releaseServer;
    std::shared_future<void> released = releaseServer.get_future().share();
    loopback::HTTPServer server(
        [&](const loopback::HTTPRequest&, loopback::ResponseWriter& writer)
        {
            writer.Write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'a'));
            released.wait_for(std::chrono::seconds(10));
            writer.Write(std::string(99000, 'b'));
        });
    for (const char* how : {"abort", "abort inside the callback", "destroy"})
    {
        RecordedEngineRequest record;
        std::promise<void> firstData;
        std::once_flag once;
        TalvoWWWConnectionDelegate* handle = WebConnectionCreate(&record, "GET", nullptr, server.URL("/big").c_str());
        record.onData = [&]
        {
            if (std::string(how) == "abort inside the callback")
                WebConnectionAbort(handle);
            std::call_once(once, [&] { firstData.set_value(); });
        };
        WebConnectionStart(handle, nullptr, 0, false);
        ASSERT_EQ(firstData.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        if (std::string(how) == "destroy")
        {
            WebConnectionDestroy(handle);
            handle = nullptr;
        }
        else
        {
            WebConnectionAbort(handle);
            EXPECT_TRUE(WebConnectionIsDone(handle));
            EXPECT_TRUE(handle->ShouldAbort());
            WebConnectionWaitUntilDone(handle); // returns at once
        }
        const std::vector<std::string> events = record.Events();
        EXPECT_EQ(events, (std::vector<std::string>{"response 200 100000 text", "data 100000"})) << how;
        if (handle != nullptr)
            WebConnectionDestroy(handle);
        EXPECT_EQ(record.Events(), events) << how;
    }
    releaseServer.set_value();
}

TEST_F(WWWConnectionFixture, ManyTransfersRunInParallelWithinTheQueueLimit)
{
    const int64_t processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    uikit::OperationQueue& web = GetWebOperationQueue();
    EXPECT_EQ(web.Name(), "com.talvo3d.WebOperationQueue");
    EXPECT_EQ(web.MaxConcurrentOperationCount(), 5 * processors);
    EXPECT_EQ(GetFileOperationQueue().Name(), "com.talvo3d.FileOperationQueue");
    EXPECT_EQ(GetFileOperationQueue().MaxConcurrentOperationCount(), processors);

    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            writer.Write(loopback::MakeResponse(200, "OK", {}, request.target));
        });
    const int count = static_cast<int>(5 * processors + 6);
    std::vector<RecordedEngineRequest> records(static_cast<size_t>(count));
    std::vector<TalvoWWWConnectionDelegate*> handles;
    for (int i = 0; i < count; ++i)
    {
        handles.push_back(WebConnectionCreate(&records[static_cast<size_t>(i)], "GET", nullptr,
                                              server.URL("/" + std::to_string(i)).c_str()));
        WebConnectionStart(handles.back(), nullptr, 0, false);
    }
    for (int i = 0; i < count; ++i)
    {
        WebConnectionWaitUntilDone(handles[static_cast<size_t>(i)]);
        EXPECT_EQ(records[static_cast<size_t>(i)].body, "/" + std::to_string(i));
        EXPECT_EQ(records[static_cast<size_t>(i)].Events().back(), "finished");
        WebConnectionDestroy(handles[static_cast<size_t>(i)]);
    }
    // The queue's own count is the limit. The server's count cannot be held to it: a finished
    // transfer's socket can still be open on the server's side when the queue starts the next
    // one, and on a busy machine several finish at once.
    EXPECT_LE(static_cast<int64_t>(web.PeakConcurrency()), 5 * processors);
    EXPECT_LT(static_cast<int64_t>(server.PeakConcurrentConnections()), count);
    EXPECT_GT(static_cast<int64_t>(server.PeakConcurrentConnections()), processors);
}

TEST_F(WWWConnectionFixture, HeaderFieldsThatCouldSplitTheRequestAreRefused)
{
    loopback::HTTPServer server(ReplyWith(loopback::MakeResponse(200, "OK", {}, "")));
    for (const std::string& value : {std::string("a\r\nInjected: 1"), std::string("a\0b", 3)})
    {
        foundation::MutableDictionary headers(1);
        headers.SetObject(foundation::String::FromUTF8(value.data(), value.size()),
                          foundation::String::FromUTF8("X-Value"));
        RecordedEngineRequest record;
        TalvoWWWConnectionDelegate* handle = Load(record, server.URL("/"), "GET", &headers);
        const std::vector<std::string> events = record.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].rfind("error -1 The request was refused", 0), 0u) << events[0];
        EXPECT_EQ(events[1], "finished");
        WebConnectionDestroy(handle);
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

namespace
{
class CustomWebRequestProvider : public uikit::Object
{
    UIKIT_OBJECT_CLASS(CustomWebRequestProvider)
public:
    static uikit::Ref<uikit::MutableURLRequest> Make(const std::string& method, uikit::URL* url,
                                                     const foundation::MutableDictionary* headers)
    {
        uikit::Ref<uikit::MutableURLRequest> request =
            TalvoWWWRequestDefaultProvider::AllocRequestForHTTPMethod(method, url, headers);
        request->SetValueForHTTPHeaderField("1", "X-Custom-Provider");
        return request;
    }
};
} // namespace

uikit::Class& CustomWebRequestProvider::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "TestCustomWebRequestProvider", &uikit::Object::StaticClass(), nullptr,
        [](uikit::Class::Definition& d)
        {
            d.Adopts("TalvoWWWRequestProvider");
            d.ClassMethod("allocRequestForHTTPMethod:url:headers:", &CustomWebRequestProvider::Make);
        });
    return cls;
}

TEST_F(WWWConnectionFixture, ClassSettingsChooseDelegateAndProviderOrAssert)
{
    loopback::HTTPServer server(ReplyWith(loopback::MakeResponse(200, "OK", {}, "ok")));
    CustomWebRequestProvider::StaticClass();
    struct Case
    {
        const char* delegateClass;
        const char* providerClass;
        const char* madeClass;
        bool customHeader;
        std::vector<std::string> assertions;
    } cases[] = {
        {"TalvoWWWConnectionSelfSignedCertDelegate",
         "TestCustomWebRequestProvider",
         "TalvoWWWConnectionSelfSignedCertDelegate",
         true,
         {}},
        {"NoSuchDelegateClass",
         "TalvoWWWRequestDefaultProvider",
         "TalvoWWWConnectionDelegate",
         false,
         {"You MUST subclass TalvoWWWConnectionDelegate"}},
        {"NSURLConnection",
         "TalvoWWWConnectionDelegate",
         "TalvoWWWConnectionDelegate",
         false,
         {"You MUST subclass TalvoWWWConnectionDelegate", "You MUST implement TalvoWWWRequestProvider protocol"}},
    };
    for (const Case& c : cases)
    {
        assertions.clear();
        SetWebConnectionClassSettingsForTesting(c.delegateClass, c.providerClass);
        RecordedEngineRequest record;
        TalvoWWWConnectionDelegate* handle = Load(record, server.URL("/"));
        EXPECT_EQ(handle->GetClass().Name(), c.madeClass) << c.delegateClass;
        EXPECT_EQ(assertions, c.assertions) << c.delegateClass;
        EXPECT_EQ(server.Requests().back().Header("X-Custom-Provider") != nullptr, c.customHeader);
        EXPECT_EQ(record.Events().back(), "finished"); // the request still goes through
        WebConnectionDestroy(handle);
    }
}

// The self-signed delegate gets the system's own trust evaluation and nothing weaker.
TEST_F(WWWConnectionFixture, SelfSignedCertificatesAreRejectedByBothDelegates)
{
    loopback::HTTPServer tls(ReplyWith(loopback::MakeResponse(200, "OK", {}, "never")), {.tls = true});
    for (const char* delegateClass : {"TalvoWWWConnectionDelegate", "TalvoWWWConnectionSelfSignedCertDelegate"})
    {
        SetWebConnectionClassSettingsForTesting(delegateClass, nullptr);
        RecordedEngineRequest record;
        TalvoWWWConnectionDelegate* handle = Load(record, tls.URL("/"));
        const std::vector<std::string> events = record.Events();
        ASSERT_EQ(events.size(), 2u) << delegateClass;
        EXPECT_EQ(events[0].rfind("error -1202 ", 0), 0u) << events[0];
        EXPECT_EQ(events[1], "finished");
        WebConnectionDestroy(handle);
    }
    EXPECT_EQ(tls.RequestCount(), 0u);
}
