#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Platform/RakNet/RakPeer.h"

// Small socket services of the multiplayer layer: this device's outgoing address, its
// IPv4 interface addresses, host-name resolution into a peer address, and ICMP echo
// times measured on a worker thread.

constexpr size_t kInterfaceAddressSlots = 10;
constexpr size_t kInterfaceAddressSlotSize = 16;
constexpr size_t kInterfaceAddressBufferSize = kInterfaceAddressSlots * kInterfaceAddressSlotSize;

// The address a route to the public address would leave from (no traffic is sent);
// "0.0.0.0" when there is none. The public address is a setting.
std::string GetLocalIP();
void SetLocalIPProbeAddress(const char* dottedAddress);
std::string GetLocalIPProbeAddress();
// The player's setting: a routable address of the public network.
constexpr const char* kDefaultLocalIPProbeAddress = "8.8.8.8";
// Fills the 160-byte buffer with up to 10 dotted addresses of interfaces that are up
// (loopback left out), each in a 16-byte slot; answers the count.
int GetInterfaceAddresses(char* buffer);
// When the address is still unset, resolves the host (its first IPv4 address); a failure
// logs the message as an error. An address already set is left alone.
bool ResolveDefaultHost(RakNet::PeerAddress& address, const char* defaultHost, const char* message);

// One ping, shared by the requester and the worker; freed by the last release.
struct PingRequest
{
    std::mutex mutex;
    int32_t time = -1; // milliseconds; -1 until measured or after a failure
    bool done = false;
    std::string address;
    std::atomic<int32_t> references{1};
};

PingRequest* CreatePingRequest(const char* address);
void RetainPingRequest(PingRequest* request);
void ReleasePingRequest(PingRequest* request);
// The worker's job: one echo, one second at most; takes over one reference.
void MeasurePing(PingRequest* request);
// The 64-byte echo request: type 8, code 0, checksum, identifier 0, sequence 0, 56 "X".
void BuildEchoRequest(uint8_t* packet);
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// The manager's one ping thread.
class PingWorker;
PingWorker* CreatePingWorker();
void DestroyPingWorker(PingWorker* worker);
bool IsPingWorkerRunning(PingWorker& worker);
void JoinPingWorker(PingWorker& worker);
void StartPingWorker(PingWorker& worker, PingRequest* request);
