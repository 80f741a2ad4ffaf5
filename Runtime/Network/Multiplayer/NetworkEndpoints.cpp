/*
 * Holds the process-wide service endpoints and the clock the multiplayer layer reads, and parses
 * endpoint text. The endpoints are copied whole under one mutex, so a reader never gets a
 * half-written set.
 */
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Threads/Time.h"

namespace
{
std::mutex gEndpointsMutex;
NetworkEndpoints& Endpoints()
{
    static NetworkEndpoints endpoints;
    return endpoints;
}
std::atomic<double (*)()> gClock{nullptr};
} // namespace

void SetNetworkEndpoints(const NetworkEndpoints& endpoints)
{
    std::lock_guard<std::mutex> lock(gEndpointsMutex);
    Endpoints() = endpoints;
}

NetworkEndpoints GetNetworkEndpoints()
{
    std::lock_guard<std::mutex> lock(gEndpointsMutex);
    return Endpoints();
}

bool ParseNetworkEndpoint(const char* text, std::string& host, uint16_t& port)
{
    if (text == nullptr || text[0] == 0 || std::strlen(text) > 255)
        return false;
    const char* colon = std::strrchr(text, ':');
    // Without a colon only the host is set, so the port keeps the caller's default.
    if (colon == nullptr)
    {
        host = text;
        return true;
    }
    char* end = nullptr;
    const long value = std::strtol(colon + 1, &end, 10);
    // Checked before either output is touched: an empty host, a missing number, trailing text or a
    // port out of range is refused. "relay:10746" passes, "relay:70000" does not.
    if (colon == text || end == colon + 1 || *end != 0 || value < 1 || value > 65535)
        return false;
    host.assign(text, static_cast<size_t>(colon - text));
    port = static_cast<uint16_t>(value);
    return true;
}

void SetNetworkClock(double (*clock)())
{
    gClock.store(clock);
}

double GetNetworkTime()
{
    double (*clock)() = gClock.load();
    if (clock != nullptr)
        return clock();
    // Peers and outside services answer in real time: the layer's timeouts and intervals
    // follow the machine's clock, also when the engine runs on a stepped one.
    static const uint64_t s_Start = GetMonotonicTimeNanoseconds();
    return static_cast<double>(GetMonotonicTimeNanoseconds() - s_Start) * 1e-9;
}
