/*
 * Plays the shell's side of web requests: the constructor installs a table of functions that
 * record each request as a FakeConnection instead of sending it. The test then answers by hand,
 * and Respond, Data, Finish and Fail pass the callbacks the userData of the latest connection, so
 * a request must exist before any of them is called. The functions capture nothing and find the
 * shell through one global pointer, so only one FakeWebShell may live at a time.
 */
#include "Runtime/Network/Web/Tests/FakeWebShell.h"

namespace web_test
{
namespace
{
FakeWebShell* gShell = nullptr;
}

FakeWebShell::FakeWebShell()
{
    gShell = this;
    functions.create = [](void* userData, const char* method, const WebHeaderTable* headers, const char* url) -> void*
    {
        FakeConnection* connection = new FakeConnection();
        connection->userData = userData;
        connection->method = method;
        connection->url = url;
        if (headers != nullptr)
            connection->headers = *headers;
        gShell->connections.push_back(connection);
        return connection;
    };
    functions.start = [](void* handle, const void* body, uint32_t length, bool)
    {
        FakeConnection* connection = static_cast<FakeConnection*>(handle);
        connection->started = true;
        if (body != nullptr)
            connection->body.assign(static_cast<const char*>(body), length);
    };
    functions.isDone = [](void* handle) { return static_cast<FakeConnection*>(handle)->done; };
    functions.wait = [](void*) {};
    functions.abort = [](void* handle)
    {
        static_cast<FakeConnection*>(handle)->aborted = true;
        static_cast<FakeConnection*>(handle)->done = true;
    };
    // Only counts the call; the connection stays readable for the test until the destructor
    // deletes it.
    functions.destroy = [](void*) { ++gShell->destroyed; };
    SetWebRequestShellFunctions(&functions);
}

FakeWebShell::~FakeWebShell()
{
    SetWebRequestShellFunctions(nullptr);
    for (FakeConnection* connection : connections)
        delete connection;
    gShell = nullptr;
}

void FakeWebShell::Respond(int32_t status, const char* headerText, uint64_t expectedLength)
{
    // The error comes before the response: 404 gives both, 399 only the response.
    if (status > 399)
        WebRequestOnError(Last().userData, status, "reason");
    WebRequestOnResponse(Last().userData, status, expectedLength, headerText);
}

void FakeWebShell::Data(const std::string& bytes, uint32_t expectedLength)
{
    WebRequestOnData(Last().userData, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expectedLength);
}

void FakeWebShell::Finish()
{
    WebRequestOnFinished(Last().userData);
    Last().done = true;
}

void FakeWebShell::Fail(int32_t code, const char* message)
{
    WebRequestOnError(Last().userData, code, message);
    WebRequestOnFinished(Last().userData);
    Last().done = true;
}
} // namespace web_test
