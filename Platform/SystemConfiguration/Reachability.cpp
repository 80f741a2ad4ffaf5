/*
 * Answers whether an IPv4 address can be reached by matching it against the text of a routing
 * table. CreateWithAddress checks and keeps the address; GetFlags then takes a table set by a
 * test, or else reads the kernel's, and passes the text to ReachabilityFlagsFromRouteTable, which
 * picks the best route line by line. The kernel's table is read anew on each call, so the flags
 * follow changes in routing. The test settings are process-wide and guarded by one mutex.
 */
#include "Platform/SystemConfiguration/Reachability.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <vector>

namespace systemconfiguration
{
namespace
{
// The table is a kernel file, but bound what we take of it anyway.
constexpr size_t kMaxTableBytes = 1 << 20;
constexpr unsigned kRouteUp = 0x1;

std::mutex gTestMutex;
std::optional<std::string> gTestTable;
bool gTestFail = false;

bool ParseHex32(const std::string& field, uint32_t& out)
{
    // More than eight digits could exceed 32 bits, so 123456789 is refused rather than cut.
    if (field.empty() || field.size() > 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(field.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use; requiring it to reach the end refuses a
    // field such as 12zz.
    if (end != field.c_str() + field.size())
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size() && fields.size() < 16)
    {
        // A run of blanks counts as one separator, so two tabs in a row make no empty field and
        // the column numbers hold.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool IsCellularInterface(const std::string& name)
{
    for (const char* prefix : {"wwan", "wwp", "rmnet", "ppp"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    return false;
}

// Counting the set bits works in either byte order: 00FFFFFF and FFFFFF00 both give 24.
int PrefixLength(uint32_t mask)
{
    return __builtin_popcount(mask);
}

bool ReadKernelTable(std::string& out)
{
    FILE* file = std::fopen("/proc/net/route", "re");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && out.size() < kMaxTableBytes)
        out.append(buffer, n);
    std::fclose(file);
    return true;
}
} // namespace

std::unique_ptr<Reachability> Reachability::CreateWithAddress(const sockaddr* address, size_t length)
{
    // The length is tested before the family is read, so a short record is not read past its end.
    if (address == nullptr || length < sizeof(sockaddr_in) || address->sa_family != AF_INET)
        return nullptr;
    sockaddr_in in;
    std::memcpy(&in, address, sizeof(in));
    return std::unique_ptr<Reachability>(new Reachability(in.sin_addr.s_addr));
}

// The address and the table's fields both hold network-order bytes in a native word, so they are
// masked and compared without conversion: 050200C0 & 00FFFFFF is 000200C0.
bool ReachabilityFlagsFromRouteTable(const std::string& table, uint32_t address, uint32_t* flags)
{
    size_t start = 0;
    bool sawHeader = false;
    // Below the smallest real prefix, so a default route of prefix 0 still beats having no route.
    int bestPrefix = -1;
    std::string bestInterface;
    while (start < table.size())
    {
        size_t end = table.find('\n', start);
        if (end == std::string::npos)
            end = table.size();
        const std::vector<std::string> fields = Fields(table.substr(start, end - start));
        start = end + 1;
        if (!sawHeader)
        {
            if (fields.size() < 8 || fields[0] != "Iface" || fields[1] != "Destination" || fields[7] != "Mask")
                return false;
            sawHeader = true;
            continue;
        }
        uint32_t destination, routeFlags, mask;
        if (fields.size() < 8 || !ParseHex32(fields[1], destination) || !ParseHex32(fields[3], routeFlags) ||
            !ParseHex32(fields[7], mask))
            continue;
        if ((routeFlags & kRouteUp) == 0 || (address & mask) != (destination & mask))
            continue;
        const int prefix = PrefixLength(mask);
        // Strictly greater, so of two matching routes with equal prefixes the earlier line stays.
        if (prefix > bestPrefix)
        {
            bestPrefix = prefix;
            bestInterface = fields[0];
        }
    }
    if (!sawHeader)
        return false;
    uint32_t result = 0;
    if (bestPrefix >= 0)
    {
        result |= kReachabilityReachable;
        if (IsCellularInterface(bestInterface))
            result |= kReachabilityIsWWAN;
    }
    if (flags != nullptr)
        *flags = result;
    return true;
}

bool Reachability::GetFlags(uint32_t* flags) const
{
    std::string table;
    {
        // The lock covers only the look at the test settings and the copy of the table; the file
        // is read and the text parsed without it.
        std::lock_guard<std::mutex> lock(gTestMutex);
        if (gTestFail)
            return false;
        if (gTestTable)
            table = *gTestTable;
    }
    if (table.empty() && !ReadKernelTable(table))
        return false;
    return ReachabilityFlagsFromRouteTable(table, m_Address, flags);
}

void SetRouteTableForTesting(const std::string& table, bool fail)
{
    std::lock_guard<std::mutex> lock(gTestMutex);
    gTestTable = table;
    gTestFail = fail;
}

void ResetRouteTableForTesting()
{
    std::lock_guard<std::mutex> lock(gTestMutex);
    gTestTable.reset();
    gTestFail = false;
}
} // namespace systemconfiguration
