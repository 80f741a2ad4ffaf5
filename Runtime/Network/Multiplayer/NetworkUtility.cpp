/*
 * Finds this device's IPv4 address, resolves a default host and times ICMP echoes away from the
 * calling thread. The local address comes from the route the system picks towards a probe address,
 * with the interface list as fallback. A ping travels in a reference-counted request: the
 * requester keeps one reference, the worker consumes another, and the result is exchanged under
 * the request's mutex. One worker runs one ping at a time, and starting the next waits for the
 * previous thread.
 */
#include "Runtime/Network/Multiplayer/NetworkUtility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Guards gProbeAddress. The getter hands out a copy, so no caller holds a reference to the string
// after the lock is gone.
std::mutex gProbeMutex;
std::string gProbeAddress = kDefaultLocalIPProbeAddress;

// Takes the first slot of the interface list; strnlen stops at the slot's end, so the next address
// can't run into it.
std::string FirstInterfaceOrNone()
{
    char buffer[kInterfaceAddressBufferSize];
    if (GetInterfaceAddresses(buffer) > 0)
        return std::string(buffer, strnlen(buffer, kInterfaceAddressSlotSize));
    return "0.0.0.0";
}
} // namespace

void SetLocalIPProbeAddress(const char* dottedAddress)
{
    std::lock_guard<std::mutex> lock(gProbeMutex);
    // Null restores the default probe address.
    gProbeAddress = dottedAddress != nullptr ? dottedAddress : kDefaultLocalIPProbeAddress;
}

std::string GetLocalIPProbeAddress()
{
    std::lock_guard<std::mutex> lock(gProbeMutex);
    return gProbeAddress;
}

std::string GetLocalIP()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd <= 0)
    {
        if (fd == 0)
            close(fd);
        perror("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    {
        std::lock_guard<std::mutex> lock(gProbeMutex);
        inet_pton(AF_INET, gProbeAddress.c_str(), &remote.sin_addr);
    }
    // Connecting a datagram socket sends no packet. It makes the system choose a route and fix the
    // local address, which getsockname then reads.
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0)
    {
        perror("GetLocalIP: Error during connect");
        close(fd);
        return FirstInterfaceOrNone();
    }
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        perror("GetLocalIP: Error using getsockname");
        close(fd);
        return FirstInterfaceOrNone();
    }
    close(fd);
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
    return text;
}

int GetInterfaceAddresses(char* buffer)
{
    // Cleared first, so unused slots read as empty strings.
    std::memset(buffer, 0, kInterfaceAddressBufferSize);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    size_t count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < kInterfaceAddressSlots; entry = entry->ifa_next)
    {
        // An interface may have no address at all, so the null test must come before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char* slot = buffer + count * kInterfaceAddressSlotSize;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, slot, kInterfaceAddressSlotSize) == nullptr)
        {
            std::fprintf(stderr, "%s: inet_ntop failed!\n", entry->ifa_name);
            std::memset(slot, 0, kInterfaceAddressSlotSize);
            continue;
        }
        if (std::strcmp(slot, "127.0.0.1") == 0)
        {
            std::memset(slot, 0, kInterfaceAddressSlotSize); // the slot is reused
            continue;
        }
        ++count;
    }
    freeifaddrs(list);
    return static_cast<int>(count);
}

bool ResolveDefaultHost(RakNet::PeerAddress& address, const char* defaultHost, const char* message)
{
    // A binary address of 0 stands for "not set".
    if (address.binaryAddress != 0)
        return true;
    if (address.SetBinaryAddress(defaultHost))
        return true;
    ErrorString(message != nullptr ? message : "Cannot resolve host address");
    return false;
}

// The request starts with one reference, owned by the caller. A null address becomes an empty one,
// which MeasurePing reports as an error.
PingRequest* CreatePingRequest(const char* address)
{
    PingRequest* request = new PingRequest;
    request->address = address != nullptr ? address : "";
    return request;
}

void RetainPingRequest(PingRequest* request)
{
    request->references.fetch_add(1, std::memory_order_seq_cst);
}

void ReleasePingRequest(PingRequest* request)
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. With two holders the first release sees 2 and the second sees 1 and deletes.
    if (request != nullptr && request->references.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete request;
}

// One's complement sum of 16-bit words, low byte first. For the echo request the words are 0x0008
// and 28 times 0x5858, in total 0x9A9A8; folding gives 0xA9B1 and the complement 0x564E.
uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8;
    // An odd last byte counts as a word whose high byte is zero.
    if (i < length)
        sum += data[i];
    // Adding the carries back can carry again, hence a loop.
    while ((sum >> 16) != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t* packet)
{
    std::memset(packet, 0, 64);
    packet[0] = 8;
    std::memset(packet + 8, 'X', 56);
    // The checksum field must still be zero here, as the sum covers it.
    const uint16_t checksum = InternetChecksum(packet, 64);
    std::memcpy(packet + 2, &checksum, 2); // the sum was taken over native 16-bit words
}

// Runs on the worker thread and blocks for the reply. Failures to create the socket, connect or
// receive are printed and leave the time at -1.
void MeasurePing(PingRequest* request)
{
    std::string address;
    {
        // The address is copied so that the socket work runs without the lock and a requester
        // reading the result isn't held up meanwhile.
        std::lock_guard<std::mutex> lock(request->mutex);
        request->time = -1;
        request->done = false;
        address = request->address;
    }
    int32_t time = -1;
    bool finished = true;
    if (address.empty())
        ErrorString("No IP present in PingTime structure.");
    else
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (fd < 0)
            perror("Ping: Error creating socket");
        else
        {
            // Bounds recv to one second; on a timeout it returns -1.
            timeval timeout{1, 0};
            if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
                perror("Ping: Error setting socket options");
            sockaddr_in target{};
            target.sin_family = AF_INET;
            if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
                connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
                perror("Ping: Error during connect");
            else
            {
                uint8_t packet[64];
                BuildEchoRequest(packet);
                const RakNet::RakNetTime start = RakNet::GetTime();
                if (send(fd, packet, sizeof(packet), 0) != static_cast<ssize_t>(sizeof(packet)))
                    perror("Ping: Error sending ICMP packet");
                uint8_t reply[64];
                const ssize_t got = recv(fd, reply, sizeof(reply), 0);
                if (got < 0)
                    perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
                else if (got == 0)
                {
                    perror("Ping: Nothing to receive");
                    finished = false;
                }
                else
                    time = static_cast<int32_t>(RakNet::GetTime() - start);
            }
            if (close(fd) != 0)
                perror("Ping: Error closing socket");
        }
    }
    if (finished || address.empty())
    {
        std::lock_guard<std::mutex> lock(request->mutex);
        request->time = time;
        request->done = true;
    }
    // Must come after the lock's scope has ended: this may delete the request together with its
    // mutex.
    ReleasePingRequest(request);
}

class PingWorker
{
public:
    // The thread's function uses this object, so destruction waits for it to end.
    ~PingWorker() { Join(); }
    bool IsRunning() const { return m_Running.load(); }
    void Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    void Start(PingRequest* request)
    {
        // Collects the previous thread before m_Thread is assigned again; this blocks if its ping
        // is still under way.
        Join();
        // Set before the thread exists. Set afterwards, it could overwrite the false of a worker
        // that had already finished, and the worker would look busy until the next start.
        m_Running = true;
        m_Thread = platform::SizedThread(
            128 * 1024,
            [this, request]
            {
                MeasurePing(request);
                m_Running = false;
            });
    }

private:
    platform::SizedThread m_Thread;
    std::atomic<bool> m_Running{false};
};

// The header only declares PingWorker, so callers create, use and destroy it through these
// functions.
PingWorker* CreatePingWorker()
{
    return new PingWorker;
}

void DestroyPingWorker(PingWorker* worker)
{
    delete worker;
}

bool IsPingWorkerRunning(PingWorker& worker)
{
    return worker.IsRunning();
}

void JoinPingWorker(PingWorker& worker)
{
    worker.Join();
}

// The caller must have a reference to give away, usually by retaining the request first, because
// MeasurePing releases one.
void StartPingWorker(PingWorker& worker, PingRequest* request)
{
    worker.Start(request);
}
