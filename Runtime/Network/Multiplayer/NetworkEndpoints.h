#pragma once

// Where the multiplayer layer's outside services are: the master server, the relay proxy,
// the NAT facilitator and the connection tester. Host names are the player's settings and
// are empty by default, so nothing is contacted until one is set; an operation that needs
// an unset service fails with its resolve error. The ports default to the services' own.

#include <cstdint>
#include <string>

struct NetworkEndpoints
{
    std::string masterServerHost;
    uint16_t masterServerPort = 23466;
    std::string proxyHost;
    uint16_t proxyPort = 10746;
    std::string proxyPassword;
    std::string facilitatorHost;
    uint16_t facilitatorPort = 50005;
    std::string connectionTesterHost;
    uint16_t connectionTesterPort = 10737;
};

void SetNetworkEndpoints(const NetworkEndpoints& endpoints);
NetworkEndpoints GetNetworkEndpoints();
// "host" or "host:port" (a port of 1-65535); false leaves both alone.
bool ParseNetworkEndpoint(const char* text, std::string& host, uint16_t& port);

// The clock the layer's waits and time-outs read (seconds); the machine's monotonic clock
// (never the engine's stepped one: peers answer in real time) unless a test installs
// another. Null restores the default.
void SetNetworkClock(double (*clock)());
double GetNetworkTime();
