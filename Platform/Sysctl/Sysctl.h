#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Stand-in for the system-information queries by name that the platform layer makes, with
// the device's names and value types:
//   "hw.machine"     text    the device model ("iPhone8,1" on the device)
//   "hw.ncpu"        int32   processors online
//   "hw.memsize"     uint64  physical memory in bytes
//   "kern.ostype"    text    the system's name
//   "kern.osrelease" text    the system's version
// On Linux the model is TALVO_DEVICE_MODEL when set, else the DMI product name, else the
// machine architecture; the rest come from sysconf, sysinfo and uname.
namespace sysctl
{
// Like the system call: with out null, stores the size needed in *size; otherwise copies
// the value when *size is large enough (texts with their NUL) and stores the size used.
// Returns 0, or -1 for an unknown name or a buffer too small.
int GetValueByName(const char* name, void* out, size_t* size);

// The name of the local processor architecture ("arm64", "x86_64", ...); empty when unknown.
std::string GetLocalArchitectureName();
// Tests pose as another architecture (an empty name: none is known); null undoes it.
void SetLocalArchitectureForTesting(const char* name);

// The host's virtual-memory statistics: page counts of free, active, inactive and wired
// memory, and the page size in bytes. On Linux from /proc/meminfo (MemFree, Active,
// Inactive, Unevictable) and the system's page size. False when they cannot be read.
struct HostMemoryStatistics
{
    uint64_t freePages = 0;
    uint64_t activePages = 0;
    uint64_t inactivePages = 0;
    uint64_t wiredPages = 0;
    uint64_t pageSize = 0;
};
bool GetHostMemoryStatistics(HostMemoryStatistics& out);
// The statistics from the text of /proc/meminfo ("Name: <count> kB" lines) and a page size
// in bytes; false when MemFree, Active or Inactive is missing or the page size is 0. Any
// bytes are safe: lines that are not counts are skipped.
bool ParseHostMemoryStatistics(const char* text, size_t length, uint64_t pageSize, HostMemoryStatistics& out);
// Tests give statistics of their own, or (null) make them unreadable;
// ResetValuesForTesting returns to the system's.
void SetHostMemoryStatisticsForTesting(const HostMemoryStatistics* statistics);

// The network interface table as the routing table's link-level list gives it: the index
// of an interface by name (0 when there is none) and the six-byte hardware address of an
// index (false when the index names no interface or it has no such address). On Linux
// these are the kernel's interfaces (their names differ from the device's "en0"); tests
// add interfaces of their own, which take precedence over the kernel's of the same name.
unsigned GetInterfaceIndex(const char* name);
bool GetLinkLevelAddress(unsigned index, uint8_t address[6]);
// Adds (or, with a null address, removes) a test interface. ResetValuesForTesting removes all.
void SetInterfaceForTesting(const char* name, const uint8_t* address);

// Tests give a name a text value (or, with remove, make it unknown); Reset undoes all.
void SetTextValueForTesting(const char* name, const char* value, bool remove = false);
void ResetValuesForTesting();
} // namespace sysctl
