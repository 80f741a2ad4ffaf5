/*
 * Feeds arbitrary bytes to the memory statistics parser and aborts if a success reports another
 * page size.
 */
#include "Platform/Sysctl/Tests/Fuzz/MemInfoFuzzTarget.h"

#include <cstdlib>

#include "Platform/Sysctl/Sysctl.h"

void MemInfoFuzzInitialize() {}

int MemInfoFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks 4096 to 65536: 7 shifts by 2, giving 16384.
    const uint64_t pageSize = uint64_t{4096} << (data[0] % 5);
    sysctl::HostMemoryStatistics statistics;
    if (!sysctl::ParseHostMemoryStatistics(reinterpret_cast<const char*>(data + 1), size - 1, pageSize, statistics))
        return 0;
    // Whatever was read is a page count of this page size.
    if (statistics.pageSize != pageSize)
        std::abort();
    return 0;
}
