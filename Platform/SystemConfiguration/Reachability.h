#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct sockaddr;

// Network reachability of an address, with the flag bits the engine reads. On Linux the
// answer comes from the kernel's IPv4 routing table (/proc/net/route): an address is
// reachable when a route that is up covers it (longest prefix wins), and it counts as
// reached over the carrier's data network when that route's interface is a cellular one
// (names beginning "wwan", "wwp", "rmnet" or "ppp"). No route ever needs a connection to
// be set up first, so kReachabilityConnectionRequired is never reported here.
namespace systemconfiguration
{
enum ReachabilityFlags : uint32_t
{
    kReachabilityReachable = 1u << 1,
    kReachabilityConnectionRequired = 1u << 2,
    kReachabilityIsWWAN = 1u << 18,
};

class Reachability
{
public:
    // Null unless address is an IPv4 address record (family 2) of at least 16 bytes.
    static std::unique_ptr<Reachability> CreateWithAddress(const sockaddr* address, size_t length);

    // False when the flags cannot be read (no routing table).
    bool GetFlags(uint32_t* flags) const;

    uint32_t Address() const { return m_Address; } // network byte order

private:
    explicit Reachability(uint32_t address) : m_Address(address) {}
    uint32_t m_Address;
};

// The flags for an IPv4 address (network byte order) from the text of a routing table in
// the /proc/net/route layout. False when the text is not such a table. Lines are checked;
// malformed ones are skipped.
bool ReachabilityFlagsFromRouteTable(const std::string& table, uint32_t address, uint32_t* flags);

// Tests read a routing table of their own (text), or none at all (fail = true); Reset goes
// back to the kernel's.
void SetRouteTableForTesting(const std::string& table, bool fail = false);
void ResetRouteTableForTesting();
} // namespace systemconfiguration
