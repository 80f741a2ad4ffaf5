#pragma once

// A shell connection driven by hand: requests are recorded, and the test plays the shell's
// callbacks in the order the real one uses.

#include <string>
#include <vector>

#include "Runtime/Network/Web/WebRequest.h"

namespace web_test
{
struct FakeConnection
{
    void* userData = nullptr;
    std::string method;
    std::string url;
    WebHeaderTable headers;
    std::string body;
    bool started = false;
    bool done = false;
    bool aborted = false;
};

struct FakeWebShell
{
    FakeWebShell();
    ~FakeWebShell();

    // The only connection made so far (the last one).
    FakeConnection& Last() { return *connections.back(); }
    void Respond(int32_t status, const char* headerText, uint64_t expectedLength = 0);
    void Data(const std::string& bytes, uint32_t expectedLength = 0);
    void Finish();
    void Fail(int32_t code, const char* message);

    std::vector<FakeConnection*> connections;
    int destroyed = 0;
    WebRequestShellFunctions functions;
};
} // namespace web_test
