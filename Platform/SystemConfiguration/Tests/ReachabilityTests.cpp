/*
 * Feeds hand-written routing tables to the flag calculation, first directly and then through a
 * Reachability object with the table set for testing. FlagsFor makes the direct call, requires it
 * to succeed and returns the flags. Its default address 0 matches a default route but no row that
 * names a network.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Platform/SystemConfiguration/Reachability.h"

using namespace systemconfiguration;

namespace
{
const char kHeader[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

uint32_t FlagsFor(const std::string& table, uint32_t address = 0)
{
    // A start value that no result can equal, so a flags word left unwritten fails the comparison.
    uint32_t flags = 0xDEAD;
    EXPECT_TRUE(ReachabilityFlagsFromRouteTable(table, address, &flags));
    return flags;
}
} // namespace

TEST(Reachability, RouteTableDecidesTheFlags)
{
    // Address 0 matches the first row, whose mask is 0; under the second row's mask it gives 0,
    // not 000200C0.
    const std::string wired = std::string(kHeader) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                                     "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    EXPECT_EQ(FlagsFor(wired), kReachabilityReachable);

    const std::string cellular = std::string(kHeader) + "wwan0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    EXPECT_EQ(FlagsFor(cellular), kReachabilityReachable | kReachabilityIsWWAN);

    // A route that is down does not count; no default route means no internet.
    const std::string down = std::string(kHeader) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
    // Flags 0002 lack the up bit 0x1 that 0003 has.
    EXPECT_EQ(FlagsFor(down), 0u);
    const std::string localOnly = std::string(kHeader) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    EXPECT_EQ(FlagsFor(localOnly), 0u);
    // ...but an address on the local network is reached through it (longest prefix wins).
    const std::string both = std::string(kHeader) + "wwan0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                                                    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    // 050200C0 under the mask 00FFFFFF is 000200C0, so eth0 matches with 24 bits and beats wwan0
    // with 0; the cellular bit stays clear.
    EXPECT_EQ(FlagsFor(both, 0x050200C0u), kReachabilityReachable);

    // Malformed lines are skipped, a text that is no routing table is refused.
    EXPECT_EQ(FlagsFor(std::string(kHeader) + "eth0\tzz\n\t\t\neth0 123456789 x y z\n"), 0u);
    uint32_t flags = 0;
    EXPECT_FALSE(ReachabilityFlagsFromRouteTable("garbage\n", 0, &flags));
    EXPECT_FALSE(ReachabilityFlagsFromRouteTable("", 0, &flags));
}

TEST(Reachability, AddressRecordsAndScriptedTables)
{
    sockaddr_in zero;
    std::memset(&zero, 0, sizeof(zero));
    zero.sin_family = AF_INET;
    // Eight bytes are fewer than a sockaddr_in needs; the IPv6 record below is long enough and
    // fails on its family instead.
    EXPECT_EQ(Reachability::CreateWithAddress(reinterpret_cast<sockaddr*>(&zero), 8), nullptr);
    sockaddr_in6 six;
    std::memset(&six, 0, sizeof(six));
    six.sin6_family = AF_INET6;
    EXPECT_EQ(Reachability::CreateWithAddress(reinterpret_cast<sockaddr*>(&six), sizeof(six)), nullptr);
    auto reachability = Reachability::CreateWithAddress(reinterpret_cast<sockaddr*>(&zero), sizeof(zero));
    ASSERT_NE(reachability, nullptr);

    SetRouteTableForTesting(std::string(kHeader) + "ppp0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    uint32_t flags = 0;
    ASSERT_TRUE(reachability->GetFlags(&flags));
    EXPECT_EQ(flags, kReachabilityReachable | kReachabilityIsWWAN);
    SetRouteTableForTesting("", true);
    EXPECT_FALSE(reachability->GetFlags(&flags));
    // The table is process-wide, so it is put back for whatever runs next.
    ResetRouteTableForTesting();
}
