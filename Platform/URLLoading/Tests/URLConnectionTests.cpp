#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Platform/URLLoading/URLLoading.h"

using namespace uikit;

namespace
{
// Records what a connection tells its delegate, one line an event.
class LoadRecorder : public Object
{
    UIKIT_OBJECT_CLASS(LoadRecorder)
public:
    Ref<URLRequest> WillSend(URLConnection*, URLRequest* request, URLResponse* redirect)
    {
        if (redirect == nullptr)
        {
            events.push_back("send " + request->HTTPMethod());
            return request;
        }
        events.push_back("redirect " + std::to_string(static_cast<HTTPURLResponse*>(redirect)->StatusCode()) + " " +
                         request->HTTPMethod() + " " + request->GetURL()->AbsoluteString());
        return onRedirect ? onRedirect(request) : Ref<URLRequest>(request);
    }
    void Challenge(URLConnection*, URLAuthenticationChallenge* challenge)
    {
        events.push_back("challenge " + challenge->ProtectionSpace()->AuthenticationMethod() + " " +
                         std::to_string(challenge->PreviousFailureCount()));
        if (onChallenge)
            onChallenge(challenge);
        else
            challenge->Sender()->PerformDefaultHandling(challenge);
    }
    void DidReceiveResponse(URLConnection*, URLResponse* received)
    {
        response = received;
        const bool http = &received->GetClass() == &HTTPURLResponse::StaticClass();
        events.push_back(http ? "response " + std::to_string(static_cast<HTTPURLResponse*>(received)->StatusCode())
                              : std::string("response plain"));
    }
    void DidReceiveData(URLConnection* connection, Data* data)
    {
        body.append(reinterpret_cast<const char*>(data->Bytes()), data->Length());
        ++dataCalls;
        if (onData)
            onData(connection, data);
    }
    void DidSendBodyData(URLConnection*, int64_t written, int64_t total, int64_t expected)
    {
        sent.push_back({written, total, expected});
    }
    void DidFinish(URLConnection*) { events.push_back("finish"); }
    void DidFail(URLConnection*, Error* failure)
    {
        error = failure;
        events.push_back("fail " + std::to_string(failure->Code()));
    }

    std::vector<std::string> events;
    Ref<URLResponse> response;
    std::string body;
    int dataCalls = 0;
    Ref<Error> error;
    struct Sent
    {
        int64_t written, total, expected;
    };
    std::vector<Sent> sent;
    std::function<Ref<URLRequest>(URLRequest*)> onRedirect;
    std::function<void(URLAuthenticationChallenge*)> onChallenge;
    std::function<void(URLConnection*, Data*)> onData;
};

Class& LoadRecorder::StaticClass()
{
    static Class& cls =
        Class::Define("TestURLLoadRecorder", &Object::StaticClass(), nullptr,
                      [](Class::Definition& d)
                      {
                          d.Method("connection:willSendRequest:redirectResponse:", &LoadRecorder::WillSend);
                          d.Method("connection:willSendRequestForAuthenticationChallenge:", &LoadRecorder::Challenge);
                          d.Method("connection:didReceiveResponse:", &LoadRecorder::DidReceiveResponse);
                          d.Method("connection:didReceiveData:", &LoadRecorder::DidReceiveData);
                          d.Method("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:",
                                   &LoadRecorder::DidSendBodyData);
                          d.Method("connectionDidFinishLoading:", &LoadRecorder::DidFinish);
                          d.Method("connection:didFailWithError:", &LoadRecorder::DidFail);
                      });
    return cls;
}

Ref<MutableURLRequest> RequestFor(const std::string& address)
{
    Ref<URL> url = URL::FromString(address);
    EXPECT_TRUE(url) << address;
    return New<MutableURLRequest>(url);
}

// Runs the connection on a thread of its own, whose run loop returns when it ends.
void LoadOnOwnThread(const URLRequest* request, Object* delegate,
                     const std::function<void(URLConnection*)>& started = nullptr)
{
    std::thread thread(
        [&]
        {
            AutoreleasePool pool;
            Ref<URLConnection> connection = URLConnection::Create(request, delegate, false);
            connection->ScheduleInRunLoop(RunLoop::Current(), kRunLoopCommonModes);
            connection->Start();
            if (started)
                started(connection.Get());
            RunLoop::Current().Run();
        });
    thread.join();
}

loopback::HTTPServer::Handler Reply(std::string raw)
{
    return [raw](const loopback::HTTPRequest&, loopback::ResponseWriter& writer) { writer.Write(raw); };
}

std::string Fields(const HTTPHeaderFields& fields)
{
    std::string text;
    for (const auto& [name, value] : fields.Entries())
        text += name + "=" + value + ";";
    return text;
}

const HTTPURLResponse* AsHTTP(const Ref<URLResponse>& response)
{
    return dynamic_cast<const HTTPURLResponse*>(response.Get());
}
} // namespace

TEST(URLConnection, GetDeliversResponseFieldsInOrderThenBodyThenFinish)
{
    loopback::HTTPServer server(Reply("HTTP/1.1 200 OK\r\nZeta: 1\r\nContent-Length: 5\r\nalpha: a\r\n"
                                      "Set-Cookie: x=1\r\nset-cookie: y=2\r\n\r\nhello"));
    Ref<MutableURLRequest> request = RequestFor(server.URL("/path?q=1#frag"));
    request->SetValueForHTTPHeaderField("yes", "X-Custom");
    request->SetValueForHTTPHeaderField("", "X-Empty");
    Ref<LoadRecorder> recorder = New<LoadRecorder>();
    LoadOnOwnThread(request.Get(), recorder.Get());

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET", "response 200", "finish"}));
    EXPECT_EQ(recorder->body, "hello");
    const HTTPURLResponse* response = AsHTTP(recorder->response);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(Fields(response->AllHeaderFields()), "Zeta=1;Content-Length=5;alpha=a;Set-Cookie=x=1, y=2;");
    EXPECT_EQ(response->ExpectedContentLength(), 5);
    EXPECT_EQ(response->HTTPVersion(), "HTTP/1.1");
    EXPECT_EQ(response->GetURL()->AbsoluteString(), server.URL("/path?q=1#frag"));

    const std::vector<loopback::HTTPRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/path?q=1"); // no fragment on the wire
    ASSERT_NE(seen[0].Header("X-Custom"), nullptr);
    EXPECT_EQ(*seen[0].Header("X-Custom"), "yes");
    ASSERT_NE(seen[0].Header("X-Empty"), nullptr);
    EXPECT_EQ(*seen[0].Header("X-Empty"), "");
    EXPECT_EQ(seen[0].Header("Content-Length"), nullptr);
    EXPECT_EQ(seen[0].Header("Expect"), nullptr);
    EXPECT_EQ(seen[0].Header("Authorization"), nullptr);
}

TEST(URLConnection, BodiesGoWithTheirOwnLengthAndReportProgress)
{
    loopback::HTTPServer server(Reply(loopback::MakeResponse(201, "Created", {}, "")));
    const std::string payload(300000, 'p');
    struct Case
    {
        const char* method;
        size_t bodyBytes;
        const char* sentLength; // null: none
    } cases[] = {{"POST", payload.size(), "300000"}, {"PUT", 3, "3"}, {"PUT", 0, nullptr}, {"GET", 0, nullptr}};
    for (const Case& c : cases)
    {
        Ref<MutableURLRequest> request = RequestFor(server.URL("/upload"));
        request->SetHTTPMethod(c.method);
        request->SetHTTPBody(std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<long>(c.bodyBytes)));
        // The body's real length is sent whatever the request claims.
        request->SetValueForHTTPHeaderField("-7", "Content-Length");
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(request.Get(), recorder.Get());
        EXPECT_EQ(recorder->events.back(), "finish") << c.method;
        const loopback::HTTPRequest seen = server.Requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body.size(), c.bodyBytes);
        const std::string* length = seen.Header("Content-Length");
        EXPECT_EQ(length ? *length : std::string("none"), c.sentLength ? c.sentLength : "none") << c.method;
        if (c.bodyBytes > 0)
        {
            ASSERT_FALSE(recorder->sent.empty()) << c.method;
            int64_t sum = 0;
            for (const auto& s : recorder->sent)
            {
                sum += s.written;
                EXPECT_EQ(s.total, sum);
                EXPECT_EQ(s.expected, static_cast<int64_t>(c.bodyBytes));
            }
            EXPECT_EQ(sum, static_cast<int64_t>(c.bodyBytes));
        }
        else
            EXPECT_TRUE(recorder->sent.empty()) << c.method;
    }
}

TEST(URLConnection, RedirectsAreAskedForAndFollowedOnlyToWebAddresses)
{
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            if (request.target == "/start")
                writer.Write(loopback::MakeResponse(302, "Found", {{"Location", "next?a=1"}}, "moved"));
            else if (request.target == "/see-other")
                writer.Write(loopback::MakeResponse(303, "See Other", {{"Location", "/final"}}, ""));
            else if (request.target == "/keep")
                writer.Write(loopback::MakeResponse(307, "Temporary Redirect", {{"Location", "/final"}}, ""));
            else if (request.target == "/to-file")
                writer.Write(loopback::MakeResponse(301, "Moved", {{"Location", "file:///etc/hostname"}}, ""));
            else if (request.target == "/loop")
                writer.Write(loopback::MakeResponse(302, "Found", {{"Location", "/loop"}}, ""));
            else
                writer.Write(loopback::MakeResponse(200, "OK", {}, "final:" + request.method + ":" + request.body));
        });

    {
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(RequestFor(server.URL("/start")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET", "redirect 302 GET " + server.URL("/next?a=1"),
                                                              "response 200", "finish"}));
        EXPECT_EQ(recorder->body, "final:GET:"); // the redirect's own body is not delivered
    }
    // 303 turns a POST into a GET without body; 307 keeps both.
    for (const auto& [path, expected] : {std::pair<const char*, const char*>{"/see-other", "final:GET:"},
                                         std::pair<const char*, const char*>{"/keep", "final:POST:data"}})
    {
        Ref<MutableURLRequest> request = RequestFor(server.URL(path));
        request->SetHTTPMethod("POST");
        request->SetHTTPBody({'d', 'a', 't', 'a'});
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(request.Get(), recorder.Get());
        EXPECT_EQ(recorder->body, expected) << path;
    }
    {
        // A delegate that answers no request gets the redirect as the response.
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        recorder->onRedirect = [](URLRequest*) { return Ref<URLRequest>(); };
        LoadOnOwnThread(RequestFor(server.URL("/start")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET", "redirect 302 GET " + server.URL("/next?a=1"),
                                                              "response 302", "finish"}));
        EXPECT_EQ(recorder->body, "moved");
        EXPECT_EQ(*AsHTTP(recorder->response)->AllHeaderFields().Find("Location"), "next?a=1");
    }
    {
        // A server cannot send the connection to a local file.
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(RequestFor(server.URL("/to-file")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events.back(), "fail " + std::to_string(kURLErrorUnsupportedURL));
        EXPECT_TRUE(recorder->body.empty());
    }
    {
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        const size_t before = server.RequestCount();
        LoadOnOwnThread(RequestFor(server.URL("/loop")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events.back(), "fail " + std::to_string(kURLErrorHTTPTooManyRedirects));
        EXPECT_EQ(server.RequestCount() - before, static_cast<size_t>(URLConnection::kMaxRedirects) + 1);
    }
}

TEST(URLConnection, BasicChallengesRetryWithTheAnsweredCredentialOnly)
{
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            const std::string* authorization = request.Header("Authorization");
            // "Basic " + base64("user:right")
            if (authorization != nullptr && *authorization == "Basic dXNlcjpyaWdodA==")
                writer.Write(loopback::MakeResponse(200, "OK", {}, "secret"));
            else
                writer.Write(loopback::MakeResponse(
                    401, "Unauthorized",
                    {{"WWW-Authenticate", "Digest nonce=\"1\", Basic realm=\"the \\\"realm\\\"\""}}, "denied"));
        });
    struct Case
    {
        const char* name;
        std::function<void(URLAuthenticationChallenge*)> answer;
        std::vector<std::string> events;
        const char* body;
        size_t requests;
    };
    const std::string cancelled = "fail " + std::to_string(kURLErrorUserCancelledAuthentication);
    const std::string basic = std::string("challenge ") + kURLAuthenticationMethodHTTPBasic;
    Case cases[] = {
        {"right password",
         [](URLAuthenticationChallenge* c)
         {
             Ref<URLCredential> credential = New<URLCredential>("user", "right", URLCredentialPersistence::kNone);
             c->Sender()->UseCredential(credential.Get(), c);
         },
         {"send GET", basic + " 0", "response 200", "finish"},
         "secret",
         2},
        {"wrong password, then cancelled",
         [](URLAuthenticationChallenge* c)
         {
             if (c->PreviousFailureCount() == 0)
             {
                 Ref<URLCredential> credential = New<URLCredential>("user", "wrong", URLCredentialPersistence::kNone);
                 c->Sender()->UseCredential(credential.Get(), c);
             }
             else
                 c->Sender()->Cancel(c);
         },
         {"send GET", basic + " 0", basic + " 1", cancelled},
         "",
         2},
        {"continue without",
         [](URLAuthenticationChallenge* c) { c->Sender()->ContinueWithoutCredential(c); },
         {"send GET", basic + " 0", "response 401", "finish"},
         "denied",
         1},
        {"not answered", [](URLAuthenticationChallenge*) {}, {"send GET", basic + " 0", cancelled}, "", 1},
    };
    for (Case& c : cases)
    {
        const size_t before = server.RequestCount();
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        recorder->onChallenge = [&](URLAuthenticationChallenge* challenge)
        {
            EXPECT_EQ(challenge->ProtectionSpace()->Realm(), "the \"realm\"");
            EXPECT_EQ(challenge->ProtectionSpace()->Host(), "127.0.0.1");
            EXPECT_EQ(challenge->ProtectionSpace()->Protocol(), "http");
            c.answer(challenge);
        };
        LoadOnOwnThread(RequestFor(server.URL("/private")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events, c.events) << c.name;
        EXPECT_EQ(recorder->body, c.body) << c.name;
        EXPECT_EQ(server.RequestCount() - before, c.requests) << c.name;
    }
    // A credential in the address is never sent on its own.
    const std::string withUser = "http://user:right@127.0.0.1:" + std::to_string(server.Port()) + "/private";
    Ref<LoadRecorder> recorder = New<LoadRecorder>();
    recorder->onChallenge = [](URLAuthenticationChallenge* c) { c->Sender()->PerformDefaultHandling(c); };
    LoadOnOwnThread(RequestFor(withUser).Get(), recorder.Get());
    EXPECT_EQ(server.Requests().back().Header("Authorization"), nullptr);
    EXPECT_EQ(recorder->events.back(), "finish");
    EXPECT_EQ(recorder->body, "denied");
}

TEST(URLConnection, RequestsThatCouldSplitAreRefusedBeforeAnyByteIsSent)
{
    loopback::HTTPServer server(Reply(loopback::MakeResponse(200, "OK", {}, "")));
    struct Case
    {
        const char* method;
        std::string name;
        std::string value;
    } cases[] = {
        {"GET", "X-A", "one\r\nInjected: 1"},
        {"GET", "X-A", std::string("a\0b", 3)},
        {"GET", "X-A", "a\nb"},
        {"GET", "X-A\r\nB", "v"},
        {"GET", "X A", "v"},
        {"GET", "", "v"},
        {"GET\r\nX-Injected: 1", "X-A", "v"},
        {"G T", "X-A", "v"},
    };
    for (const Case& c : cases)
    {
        Ref<MutableURLRequest> request = RequestFor(server.URL("/"));
        request->SetHTTPMethod(c.method);
        request->SetValueForHTTPHeaderField(c.value, c.name);
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(request.Get(), recorder.Get());
        ASSERT_TRUE(recorder->error) << c.name;
        EXPECT_EQ(recorder->error->Code(), kURLErrorUnknown);
        EXPECT_EQ(recorder->error->LocalizedDescription().rfind("The request was refused", 0), 0u);
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// What a server sends is untrusted: the header limits, unreadable lines, folded lines and
// bytes that are not UTF-8.
TEST(URLConnection, ResponseHeadersAreBoundedAndCleaned)
{
    std::string manyFields = "HTTP/1.1 200 OK\r\n";
    for (size_t i = 0; i <= URLConnection::kMaxResponseHeaderFields; ++i)
        manyFields += "F" + std::to_string(i) + ": v\r\n";
    manyFields += "\r\n";
    std::string hugeHeader = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 64; ++i)
        hugeHeader += "Same: " + std::string(8000, 'x') + "\r\n";
    hugeHeader += "\r\n";
    std::string endlessInterim;
    for (int i = 0; i < 20000; ++i)
        endlessInterim += "HTTP/1.1 100 Continue\r\n\r\n";

    struct Case
    {
        const char* name;
        std::string raw;
        std::string events;
        std::string fields;
    } cases[] = {
        {"too many fields", manyFields, "send GET|fail -1011|", ""},
        {"too many header bytes", hugeHeader, "send GET|fail -1011|", ""},
        {"endless interim responses", endlessInterim, "send GET|fail -1011|", ""},
        {"cleaned",
         "HTTP/1.1 200 OK\r\nGood: a\r\n  folded  \r\nBad Name: x\r\nNul: a\x01z\r\n"
         "Latin: caf\xe9\r\nUtf: caf\xc3\xa9\r\nEmpty:\r\n\r\n",
         "send GET|response 200|finish|", "Good=a folded;Latin=caf\xc3\xa9;Utf=caf\xc3\xa9;Empty=;"},
        {"line without a colon", "HTTP/1.1 200 OK\r\nNo colon\r\n\r\n", "send GET|fail -1011|", ""},
        {"interim then final", "HTTP/1.1 100 Continue\r\nA: 1\r\n\r\nHTTP/1.1 204 No Content\r\nB: 2\r\n\r\n",
         "send GET|response 204|finish|", "B=2;"},
        {"close-delimited body", "HTTP/1.1 200 OK\r\n\r\nall of it", "send GET|response 200|finish|", ""},
    };
    for (const Case& c : cases)
    {
        loopback::HTTPServer server(Reply(c.raw));
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(RequestFor(server.URL("/")).Get(), recorder.Get());
        std::string events;
        for (const std::string& e : recorder->events)
            events += e + "|";
        EXPECT_EQ(events, c.events) << c.name;
        if (const HTTPURLResponse* response = AsHTTP(recorder->response))
        {
            EXPECT_EQ(Fields(response->AllHeaderFields()), c.fields) << c.name;
            if (std::string(c.name) == "close-delimited body")
            {
                EXPECT_EQ(response->ExpectedContentLength(), -1);
                EXPECT_EQ(recorder->body, "all of it");
            }
        }
    }
}

// A bounded mutation run over server responses: every transfer ends (finish or failure),
// and every field that reaches the delegate is a token name with a printable value.
TEST(URLConnection, MutatedResponsesEndCleanly)
{
    const std::string seeds[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nA: b\r\n\r\nbody",
        "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\nT: 1\r\n\r\n",
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n",
    };
    const char noise[] = "\r\n\0:; \t\x7f\xff"
                         "HTTP/1.1 0123456789abc";
    std::mt19937 random(99);
    std::string raw;
    std::mutex rawMutex;
    loopback::HTTPServer server(
        [&](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            std::lock_guard<std::mutex> lock(rawMutex);
            writer.Write(request.target == "/x" ? loopback::MakeResponse(200, "OK", {}, "") : raw);
        });
    for (int round = 0; round < 150; ++round)
    {
        {
            std::lock_guard<std::mutex> lock(rawMutex);
            raw = seeds[round % std::size(seeds)];
            for (int e = 1 + static_cast<int>(random() % 4); e > 0; --e)
            {
                const size_t at = random() % raw.size();
                const char c = noise[random() % (sizeof(noise) - 1)];
                if (random() % 2 == 0)
                    raw[at] = c;
                else
                    raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(at), c);
            }
        }
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        recorder->onChallenge = [](URLAuthenticationChallenge* c) { c->Sender()->Cancel(c); };
        LoadOnOwnThread(RequestFor(server.URL("/")).Get(), recorder.Get());
        ASSERT_FALSE(recorder->events.empty());
        const std::string& last = recorder->events.back();
        EXPECT_TRUE(last == "finish" || last.rfind("fail ", 0) == 0) << last;
        if (const HTTPURLResponse* response = AsHTTP(recorder->response))
        {
            for (const auto& [name, value] : response->AllHeaderFields().Entries())
            {
                EXPECT_FALSE(name.empty());
                EXPECT_EQ(name.find_first_of(std::string(" \t\r\n:\0", 6)), std::string::npos);
                EXPECT_EQ(value.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
            }
        }
    }
}

TEST(URLConnection, CancelStopsEveryLaterMessage)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    loopback::HTTPServer server(
        [&](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            if (request.target == "/slow")
            {
                writer.Write("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n");
                const std::string chunk(16384, 'c');
                for (int i = 0; i < 122; ++i)
                    if (!writer.Write(chunk))
                        return;
                return;
            }
            released.wait_for(std::chrono::seconds(10)); // "/held": no response until the test ends
        });
    {
        // Cancelled by the delegate at the first bytes: no more data, no finish.
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        recorder->onData = [](URLConnection* connection, Data*) { connection->Cancel(); };
        LoadOnOwnThread(RequestFor(server.URL("/slow")).Get(), recorder.Get());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET", "response 200"}));
        EXPECT_EQ(recorder->dataCalls, 1);
    }
    {
        // Cancelled from another thread while waiting for a response that never comes.
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        const auto start = std::chrono::steady_clock::now();
        std::thread canceller;
        LoadOnOwnThread(RequestFor(server.URL("/held")).Get(), recorder.Get(),
                        [&](URLConnection* connection)
                        {
                            Ref<URLConnection> keep(connection);
                            canceller = std::thread(
                                [keep]
                                {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                    keep->Cancel();
                                });
                        });
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET"}));
    }
    release.set_value();
}

TEST(URLConnection, FileAddressesAreReadAsPlainResponses)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("talvo-url-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string content(200000, 'f');
    std::ofstream(folder / "a b.bin", std::ios::binary) << content;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    const std::string base = "file://" + folder.string();
    struct Case
    {
        std::string address;
        std::string last;
    } cases[] = {
        {base + "/a%20b.bin", "finish"},
        {"file://localhost" + folder.string() + "/a%20b.bin", "finish"},
        {base + "/missing", "fail " + std::to_string(kURLErrorFileDoesNotExist)},
        {base, "fail " + std::to_string(kURLErrorFileIsDirectory)},
        {base + "/pipe", "fail " + std::to_string(kURLErrorNoPermissionsToReadFile)},
        {"file://elsewhere" + folder.string() + "/a%20b.bin", "fail " + std::to_string(kURLErrorUnsupportedURL)},
        {base + "/a%20b.bin%00.txt", "fail " + std::to_string(kURLErrorFileDoesNotExist)},
    };
    for (const Case& c : cases)
    {
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        LoadOnOwnThread(RequestFor(c.address).Get(), recorder.Get());
        EXPECT_EQ(recorder->events.back(), c.last) << c.address;
        if (c.last == "finish")
        {
            EXPECT_EQ(recorder->events, (std::vector<std::string>{"send GET", "response plain", "finish"}));
            EXPECT_EQ(&recorder->response->GetClass(), &URLResponse::StaticClass());
            EXPECT_EQ(recorder->response->ExpectedContentLength(), static_cast<int64_t>(content.size()));
            EXPECT_EQ(recorder->body, content);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(URLConnection, TransportFailuresAndTheCertificateCheck)
{
    // A port nobody listens on: take one from a server that is gone.
    std::string closedAddress;
    {
        loopback::HTTPServer gone(Reply(""));
        closedAddress = gone.URL("/");
    }
    loopback::HTTPServer tls(Reply(loopback::MakeResponse(200, "OK", {}, "never")), {.tls = true});
    struct Case
    {
        const char* name;
        std::string address;
        std::function<void(URLAuthenticationChallenge*)> answer;
        std::vector<std::string> events;
    };
    const std::string trust = std::string("challenge ") + kURLAuthenticationMethodServerTrust + " 0";
    const std::string untrusted = "fail " + std::to_string(kURLErrorServerCertificateUntrusted);
    Case cases[] = {
        {"refused", closedAddress, nullptr, {"send GET", "fail " + std::to_string(kURLErrorCannotConnectToHost)}},
        {"unsupported scheme",
         "ftp://127.0.0.1/",
         nullptr,
         {"send GET", "fail " + std::to_string(kURLErrorUnsupportedURL)}},
        {"self-signed, default handling", tls.URL("/"), nullptr, {"send GET", trust, untrusted}},
        // Even a credential for the server's trust leaves the check on.
        {"self-signed, credential",
         tls.URL("/"),
         [](URLAuthenticationChallenge* c)
         {
             Ref<URLCredential> credential = New<URLCredential>("", "", URLCredentialPersistence::kNone);
             c->Sender()->UseCredential(credential.Get(), c);
         },
         {"send GET", trust, untrusted}},
        {"self-signed, cancelled",
         tls.URL("/"),
         [](URLAuthenticationChallenge* c) { c->Sender()->Cancel(c); },
         {"send GET", trust, "fail " + std::to_string(kURLErrorUserCancelledAuthentication)}},
    };
    for (Case& c : cases)
    {
        Ref<LoadRecorder> recorder = New<LoadRecorder>();
        recorder->onChallenge = c.answer;
        LoadOnOwnThread(RequestFor(c.address).Get(), recorder.Get());
        EXPECT_EQ(recorder->events, c.events) << c.name;
    }
    EXPECT_EQ(tls.RequestCount(), 0u);
}

TEST(URLConnection, SynchronousRequestsReturnBodyResponseOrError)
{
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer)
        {
            if (request.target == "/moved")
                writer.Write(loopback::MakeResponse(302, "Found", {{"Location", "/here"}}, ""));
            else
                writer.Write(loopback::MakeResponse(200, "OK", {}, "at " + request.target));
        });
    Ref<URLResponse> response;
    Ref<Error> error;
    Ref<Data> data = URLConnection::SendSynchronousRequest(RequestFor(server.URL("/moved")).Get(), &response, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->Bytes()), data->Length()), "at /here");
    EXPECT_EQ(AsHTTP(response)->StatusCode(), 200);
    EXPECT_FALSE(error);

    data = URLConnection::SendSynchronousRequest(RequestFor("file:///nonexistent/talvo").Get(), &response, &error);
    EXPECT_FALSE(data);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), kURLErrorFileDoesNotExist);
    EXPECT_EQ(error->Domain(), kURLErrorDomain);
    data = URLConnection::SendSynchronousRequest(nullptr, &response, &error);
    EXPECT_FALSE(data);
    EXPECT_EQ(error->Code(), kURLErrorUnsupportedURL);
}

TEST(HTTPURLResponse, ReasonPhrasesAndLengths)
{
    const std::pair<int64_t, const char*> phrases[] = {
        {200, "ok"},
        {302, "found"},
        {404, "not found"},
        {500, "internal server error"},
        {299, "success"},
        {418, "client error"},
        {599, "server error"},
        {0, "server error"},
        {150, "informational"},
        {399, "redirection"},
    };
    for (const auto& [status, phrase] : phrases)
        EXPECT_EQ(HTTPURLResponse::LocalizedStringForStatusCode(status), phrase) << status;

    for (const auto& [length, expected] :
         {std::pair<const char*, int64_t>{"12", 12}, {"", -1}, {"-1", -1}, {"1x", -1}, {"99999999999999999999", -1}})
    {
        HTTPHeaderFields fields;
        fields.Set("content-length", length);
        EXPECT_EQ(HTTPURLResponse(URL::FromString("http://h/"), 200, std::nullopt, fields).ExpectedContentLength(),
                  expected)
            << length;
    }
}
