#include "Platform/URLLoading/Testing/LoopbackHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace loopback
{
namespace
{
constexpr size_t kMaxRequestHeadBytes = 64 * 1024;
constexpr size_t kMaxRequestBodyBytes = 64 * 1024 * 1024;

bool SameFieldName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// One accepted connection, plain or TLS.
class Channel : public ResponseWriter
{
public:
    // Takes over the SSL object and frees it, but leaves the socket open: Serve closes it later.
    Channel(int socket, SSL* tls) : m_Socket(socket), m_TLS(tls) {}
    ~Channel() override
    {
        if (m_TLS != nullptr)
            SSL_free(m_TLS);
    }

    // Bytes read, 0 at the end, negative on error.
    long Read(char* buffer, size_t size)
    {
        if (m_TLS != nullptr)
            return SSL_read(m_TLS, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)));
        ssize_t count;
        do
            count = ::recv(m_Socket, buffer, size, 0);
        while (count < 0 && errno == EINTR);
        return static_cast<long>(count);
    }

    bool Write(std::string_view bytes) override
    {
        // One send may take part of the bytes, so the loop drops what was written and goes on. A
        // false result can therefore follow a partly sent response.
        while (!bytes.empty())
        {
            long count;
            if (m_TLS != nullptr)
                count = SSL_write(m_TLS, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
            else
            {
                do
                    count = static_cast<long>(::send(m_Socket, bytes.data(), bytes.size(), MSG_NOSIGNAL));
                while (count < 0 && errno == EINTR);
            }
            if (count <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(count));
        }
        return true;
    }

private:
    int m_Socket;
    SSL* m_TLS;
};

// Reads one request; false when the client sent none or broke the limits.
bool ReadLoopbackRequest(Channel& channel, HTTPRequest& request)
{
    std::string data;
    char buffer[8192];
    size_t headEnd;
    for (;;)
    {
        // The whole buffer is searched again after each read, since the blank line may be split
        // between two reads. Bytes after it belong to the body.
        headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos)
            break;
        if (data.size() > kMaxRequestHeadBytes)
            return false;
        const long count = channel.Read(buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(count));
    }
    // These views point into data, which must not grow from here on; further reads go into
    // request.body.
    const std::string_view head(data.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    // With no first space, npos + 1 wraps to 0 and this search finds nothing either. For "GET /a
    // HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos)
        return false;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    while (lineEnd != std::string_view::npos && lineEnd < head.size())
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    size_t bodyLength = 0;
    if (const std::string* length = request.Header("Content-Length"))
    {
        try
        {
            bodyLength = std::stoul(*length);
        }
        catch (const std::exception&)
        {
            return false;
        }
        if (bodyLength > kMaxRequestBodyBytes)
            return false;
    }
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < bodyLength)
    {
        const long count = channel.Read(buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        request.body.append(buffer, static_cast<size_t>(count));
    }
    // Bytes past the stated length are cut off; with no Content-Length the body ends up empty.
    request.body.resize(bodyLength);
    return true;
}

// A fresh P-256 key and a self-signed certificate for "127.0.0.1", valid for a day.
SSL_CTX* MakeSelfSignedContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (context == nullptr || key == nullptr || certificate == nullptr)
        throw std::runtime_error("loopback TLS set-up failed");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, as a self-signed certificate needs. The name is copied, so it must be
    // filled in first, and signing comes after the fields it covers.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}
} // namespace

struct HTTPServer::Impl
{
    SSL_CTX* tls = nullptr;
    ~Impl()
    {
        if (tls != nullptr)
            SSL_CTX_free(tls);
    }
};

const std::string* HTTPRequest::Header(std::string_view name) const
{
    for (const auto& [field, value] : headers)
        if (SameFieldName(field, name))
            return &value;
    return nullptr;
}

std::string MakeResponse(int status, std::string_view reason,
                         const std::vector<std::pair<std::string, std::string>>& fields, std::string_view body)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : fields)
        text += name + ": " + value + "\r\n";
    // The length is counted in bytes from body. The close header matches Serve, which reads one
    // request per connection.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    text.append(body);
    return text;
}

HTTPServer::HTTPServer(Handler handler, Options options)
    : m_Handler(std::move(handler)), m_Options(options), m_Impl(std::make_unique<Impl>())
{
    // A client that drops the connection must not end the test program (TLS writes use
    // plain write()).
    ::signal(SIGPIPE, SIG_IGN);
    if (m_Options.tls)
        m_Impl->tls = MakeSelfSignedContext();
    m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads the choice back for
    // URL().
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_Listener, 256) != 0 ||
        ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
    m_Port = ntohs(address.sin_port);
    // Started last, because the loop and its workers use the listener and the TLS context.
    m_Acceptor = std::thread([this] { AcceptLoop(); });
}

HTTPServer::~HTTPServer()
{
    m_Stopping.store(true);
    // After this join no new worker can be added, so the shutdown below reaches each socket still
    // open and wakes a worker blocked on it.
    m_Acceptor.join();
    ::close(m_Listener);
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (int socket : m_OpenSockets)
            ::shutdown(socket, SHUT_RDWR);
        workers.swap(m_Workers);
    }
    // Joined without the lock: a worker needs m_Mutex at the end of Serve and would otherwise wait
    // forever.
    for (Worker& worker : workers)
        worker.thread.join();
}

std::string HTTPServer::URL(std::string_view path) const
{
    return std::string(m_Options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + std::string(path);
}

std::vector<HTTPRequest> HTTPServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

size_t HTTPServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

void HTTPServer::AcceptLoop()
{
    while (!m_Stopping.load())
    {
        pollfd entry{m_Listener, POLLIN, 0};
        // The 20 ms timeout lets the loop notice m_Stopping when no client connects.
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const int socket = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_Mutex);
        JoinFinishedWorkersLocked();
        m_OpenSockets.push_back(socket);
        // Shared by the thread and its Worker entry, so the flag stays in place when the vector
        // moves its entries.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread(
                                 [this, socket, done]
                                 {
                                     Serve(socket);
                                     done->store(true);
                                 }),
                             done});
    }
}

// Long runs (benchmarks) accept thousands of connections: finished threads are joined as
// new ones come.
void HTTPServer::JoinFinishedWorkersLocked()
{
    for (auto it = m_Workers.begin(); it != m_Workers.end();)
    {
        // The flag is set after Serve has released m_Mutex, so joining here with the lock held
        // cannot deadlock.
        if (it->done->load())
        {
            it->thread.join();
            it = m_Workers.erase(it);
        }
        else
            ++it;
    }
}

void HTTPServer::Serve(int socket)
{
    ++m_Connections;
    const size_t active = ++m_Active;
    size_t peak = m_Peak.load();
    // A failed exchange loads the current value into peak. With active 3 and peak 2, another
    // thread storing 4 first ends the loop, since 3 > 4 is false.
    while (active > peak && !m_Peak.compare_exchange_weak(peak, active))
    {
    }
    SSL* tls = nullptr;
    bool ready = true;
    if (m_Impl->tls != nullptr)
    {
        tls = SSL_new(m_Impl->tls);
        SSL_set_fd(tls, socket);
        ready = SSL_accept(tls) == 1; // a client that rejects the certificate ends here
        ERR_clear_error();
    }
    {
        // This scope ends the channel, and with it the SSL object, before the socket is closed.
        Channel channel(socket, tls);
        HTTPRequest request;
        if (ready && ReadLoopbackRequest(channel, request))
        {
            {
                // Stored before the handler answers, so a client that has its response finds the
                // request in Requests().
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(request);
            }
            m_Handler(request, channel);
            if (tls != nullptr)
                SSL_shutdown(tls);
        }
    }
    --m_Active;
    // Closing and unlisting happen under one lock. Otherwise the destructor could shut down a
    // number that the system had already given to another descriptor.
    std::lock_guard<std::mutex> lock(m_Mutex);
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    std::erase(m_OpenSockets, socket);
}
} // namespace loopback
