/*
 * Drives the class method that InstallURLConnectionExtension registers, reaching it by class and
 * selector name as an outside caller would. A helper sends one request, copies what the completion
 * handler receives into a plain struct and passes it back through a promise, so the test body can
 * check it on its own thread. The cases are a 200, a 404 and a request that ends in an error; the
 * loopback server echoes the target in its replies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"
#include "Runtime/Platform/Services/URLConnectionExtension.h"

namespace
{
// Copies of what the handler saw, because its pointers are not kept past the callback. An
// errorCode of 0 means no error object arrived; a status of 0 means no HTTP response did.
struct CompletedRequest
{
    std::string body;
    int64_t status = 0;
    int64_t errorCode = 0;
    bool hadData = false;
    std::string queue;
};

using SendAsynchronousSignature = void(uikit::URLRequest*, uikit::OperationQueue*, URLConnectionCompletionHandler);

CompletedRequest SendThroughExtension(const std::string& address, uikit::OperationQueue* queue)
{
    // A std::function needs a copyable closure and a promise can only be moved, so the closure
    // shares ownership of the promise instead.
    auto completed = std::make_shared<std::promise<CompletedRequest>>();
    uikit::Ref<uikit::MutableURLRequest> request =
        uikit::New<uikit::MutableURLRequest>(uikit::URL::FromString(address));
    uikit::SendClass<SendAsynchronousSignature>(
        uikit::ClassFromString("NSURLConnection"),
        "customSendAsynchronousRequest:queue:completionHandler:", request.Get(), queue,
        [completed](uikit::URLResponse* response, uikit::Data* data, uikit::Error* error)
        {
            CompletedRequest result;
            result.hadData = data != nullptr;
            if (data != nullptr)
                result.body.assign(reinterpret_cast<const char*>(data->Bytes()), data->Length());
            if (auto* http = dynamic_cast<uikit::HTTPURLResponse*>(response))
                result.status = http->StatusCode();
            result.errorCode = error != nullptr ? error->Code() : 0;
            // Must be read inside the handler, the one place where the current queue tells where
            // the completion ran.
            uikit::OperationQueue* current = uikit::OperationQueue::Current();
            result.queue = current != nullptr ? current->Name() : "";
            completed->set_value(result);
        });
    std::future<CompletedRequest> future = completed->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
}
} // namespace

TEST(URLConnectionExtension, CompletesOnTheGivenQueueWithResponseDataOrError)
{
    InstallURLConnectionExtension();
    loopback::HTTPServer server(
        [](const loopback::HTTPRequest& request, loopback::ResponseWriter& writer) {
            writer.Write(
                loopback::MakeResponse(request.target == "/missing" ? 404 : 200, "X", {}, "at " + request.target));
        });
    uikit::Ref<uikit::OperationQueue> queue = uikit::New<uikit::OperationQueue>();
    queue->SetName("extension test queue");

    CompletedRequest ok = SendThroughExtension(server.URL("/a"), queue.Get());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "at /a");
    EXPECT_EQ(ok.errorCode, 0);
    EXPECT_EQ(ok.queue, "extension test queue");

    // An HTTP error status is a response, not a failure.
    CompletedRequest missing = SendThroughExtension(server.URL("/missing"), queue.Get());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "at /missing");

    CompletedRequest failed = SendThroughExtension("file:///nonexistent/talvo-extension", queue.Get());
    EXPECT_FALSE(failed.hadData);
    EXPECT_EQ(failed.errorCode, uikit::kURLErrorFileDoesNotExist);
    // The promise is fulfilled inside the handler, before its operation has ended, so the queue is
    // drained before the test lets go of it.
    queue->WaitUntilAllOperationsAreFinished();
}
