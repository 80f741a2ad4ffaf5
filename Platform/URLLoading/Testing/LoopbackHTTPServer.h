#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: it never listens on
// another address. One thread per accepted connection reads one request (header up to
// 64 KiB, a "Content-Length" body up to 64 MiB), hands it to the handler, and closes the
// connection when the handler returns. With TLS it serves a self-signed certificate made
// at start, which no client that checks certificates accepts.
namespace loopback
{
struct HTTPRequest
{
    std::string method;
    std::string target; // as sent: path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First field of that name (ASCII case ignored); null when absent.
    const std::string* Header(std::string_view name) const;
};

// What a handler writes its response with.
class ResponseWriter
{
public:
    virtual ~ResponseWriter() = default;
    // False once the client has gone.
    virtual bool Write(std::string_view bytes) = 0;
};

// "HTTP/1.1 <status> <reason>", the fields, "Content-Length" of the body and
// "Connection: close", then the body.
std::string MakeResponse(int status, std::string_view reason,
                         const std::vector<std::pair<std::string, std::string>>& fields, std::string_view body);

class HTTPServer
{
public:
    using Handler = std::function<void(const HTTPRequest& request, ResponseWriter& writer)>;
    struct Options
    {
        bool tls = false;
    };

    explicit HTTPServer(Handler handler) : HTTPServer(std::move(handler), Options()) {}
    HTTPServer(Handler handler, Options options);
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    uint16_t Port() const { return m_Port; }
    // "http://127.0.0.1:<port>" + path ("https" with TLS).
    std::string URL(std::string_view path) const;

    // Requests read so far, in arrival order.
    std::vector<HTTPRequest> Requests() const;
    size_t RequestCount() const;
    // Connections accepted, and the most handled at once.
    size_t ConnectionCount() const { return m_Connections.load(); }
    size_t PeakConcurrentConnections() const { return m_Peak.load(); }

private:
    struct Impl;
    void AcceptLoop();
    void Serve(int socket);
    void JoinFinishedWorkersLocked();

    Handler m_Handler;
    Options m_Options;
    std::unique_ptr<Impl> m_Impl;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::thread m_Acceptor;
    mutable std::mutex m_Mutex;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_Workers;
    std::vector<int> m_OpenSockets;
    std::vector<HTTPRequest> m_Requests;
    std::atomic<size_t> m_Connections{0};
    std::atomic<size_t> m_Active{0};
    std::atomic<size_t> m_Peak{0};
};
} // namespace loopback
