/*
 * Answers queries for system values, memory statistics and network interfaces, trying what tests
 * have set first and the Linux system second. The test values are globals under one mutex, which
 * is released before any file or system call is used. Outside text goes through one cleaning step,
 * and values asked for by name leave through one copying step that keeps the size rules. A setter
 * takes effect from the next query and lasts until the reset.
 */
#include "Platform/Sysctl/Sysctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <net/if.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace sysctl
{
namespace
{
// Values from the environment or /sys are not ours: keep them short and printable.
constexpr size_t kMaxTextLength = 128;

std::mutex gMutex;
std::map<std::string, std::pair<std::string, bool>> gOverrides; // name -> (text, removed)
// Kept apart from the text because an empty override is a valid answer: no architecture is known.
bool gArchitectureOverridden = false;
std::string gArchitectureOverride;
enum class MemoryStatisticsSource
{
    kSystem,
    kTest,
    kUnreadable,
};
MemoryStatisticsSource gMemorySource = MemoryStatisticsSource::kSystem;
// Read only while gMemorySource is kTest; a reset leaves the old numbers here.
HostMemoryStatistics gTestMemoryStatistics;

// /proc/meminfo is a few kilobytes; a reader never takes more than this.
constexpr size_t kMaxMemInfoBytes = 64 * 1024;

// Test interfaces; their indices lie above any the kernel hands out in practice.
constexpr unsigned kFirstTestInterfaceIndex = 0x40000000;
// Entries are marked absent, never erased, because an entry's position gives its interface index.
struct TestInterface
{
    std::string name;
    uint8_t address[6];
    bool present;
};
std::vector<TestInterface> gTestInterfaces; // index - kFirstTestInterfaceIndex

// "aa:bb:cc:dd:ee:ff" exactly.
bool ParseHardwareAddress(const std::string& text, uint8_t address[6])
{
    // Six pairs and five colons make 17 characters, so every position read below is in range.
    if (text.size() != 17)
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        unsigned value = 0;
        for (size_t k = 0; k < 2; ++k)
        {
            const char c = text[i * 3 + k];
            // Each digit moves the earlier one up four bits: "a4" gives 10, then 10 * 16 + 4 =
            // 164.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        if (i < 5 && text[i * 3 + 2] != ':')
            return false;
        // Bytes are stored as they are parsed, so after a false return the array may be partly
        // written.
        address[i] = static_cast<uint8_t>(value);
    }
    return true;
}

std::string Printable(const char* text, size_t maxLength)
{
    std::string out;
    for (size_t i = 0; text[i] != '\0' && i < maxLength; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r')
            break;
        out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string ReadFirstLine(const char* path)
{
    // The "e" closes the descriptor on exec, so a program started meanwhile does not inherit it.
    FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return std::string();
    char buffer[kMaxTextLength + 1] = {};
    const size_t n = std::fread(buffer, 1, kMaxTextLength, file);
    std::fclose(file);
    buffer[n] = '\0';
    return Printable(buffer, kMaxTextLength);
}

// A source that is empty after cleaning counts as absent: a variable holding only spaces falls
// through to the product name, then to uname.
std::string MachineModel()
{
    if (const char* model = std::getenv("TALVO_DEVICE_MODEL"))
    {
        std::string text = Printable(model, kMaxTextLength);
        if (!text.empty())
            return text;
    }
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (!product.empty())
        return product;
    struct utsname names;
    return uname(&names) == 0 ? Printable(names.machine, kMaxTextLength) : std::string();
}

// When the buffer is too small, *size stays as the caller gave it; the needed size is learned only
// by asking with a null out.
int CopyOut(const void* value, size_t valueSize, void* out, size_t* size)
{
    if (size == nullptr)
        return -1;
    if (out == nullptr)
    {
        *size = valueSize;
        return 0;
    }
    if (*size < valueSize)
        return -1;
    std::memcpy(out, value, valueSize);
    *size = valueSize;
    return 0;
}

int CopyText(const std::string& text, void* out, size_t* size)
{
    // The extra byte is the NUL, so "arm64" takes 6 bytes.
    return CopyOut(text.c_str(), text.size() + 1, out, size);
}
} // namespace

int GetValueByName(const char* name, void* out, size_t* size)
{
    if (name == nullptr)
        return -1;
    {
        // The lock is held through the copy, since a setter on another thread could replace the
        // text.
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gOverrides.find(name);
        // Overrides come before the known names, so tests can also add new ones. They are always
        // given as text: "4" for hw.ncpu yields two bytes, not an int32.
        if (it != gOverrides.end())
            return it->second.second ? -1 : CopyText(it->second.first, out, size);
    }
    if (std::strcmp(name, "hw.machine") == 0)
        return CopyText(MachineModel(), out, size);
    if (std::strcmp(name, "hw.ncpu") == 0)
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 on failure; one processor is reported then, so callers never see zero
        // or less.
        const int32_t value = count > 0 && count < INT32_MAX ? static_cast<int32_t>(count) : 1;
        return CopyOut(&value, sizeof(value), out, size);
    }
    if (std::strcmp(name, "hw.memsize") == 0)
    {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return -1;
        // totalram counts units of mem_unit bytes. It is widened first so that the product is
        // computed in 64 bits.
        const uint64_t bytes = static_cast<uint64_t>(info.totalram) * info.mem_unit;
        return CopyOut(&bytes, sizeof(bytes), out, size);
    }
    if (std::strcmp(name, "kern.ostype") == 0 || std::strcmp(name, "kern.osrelease") == 0)
    {
        struct utsname names;
        if (uname(&names) != 0)
            return -1;
        const char* text = std::strcmp(name, "kern.ostype") == 0 ? names.sysname : names.release;
        return CopyText(Printable(text, kMaxTextLength), out, size);
    }
    return -1;
}

// An override is returned exactly as set; only the kernel's "aarch64" is renamed.
std::string GetLocalArchitectureName()
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gArchitectureOverridden)
            return gArchitectureOverride;
    }
    struct utsname names;
    if (uname(&names) != 0)
        return std::string();
    const std::string machine = Printable(names.machine, kMaxTextLength);
    if (machine == "aarch64")
        return "arm64";
    return machine;
}

void SetLocalArchitectureForTesting(const char* name)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gArchitectureOverridden = name != nullptr;
    gArchitectureOverride = name != nullptr ? name : "";
}

bool GetHostMemoryStatistics(HostMemoryStatistics& out)
{
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gMemorySource == MemoryStatisticsSource::kUnreadable)
            return false;
        if (gMemorySource == MemoryStatisticsSource::kTest)
        {
            out = gTestMemoryStatistics;
            return true;
        }
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (file == nullptr)
        return false;
    // The file is a few kilobytes; anything past the cap is not read.
    std::string text(kMaxMemInfoBytes, '\0');
    // Files under /proc report no useful size, so this reads up to the cap and takes the length
    // from what arrived.
    const size_t length = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    return ParseHostMemoryStatistics(text.data(), length, static_cast<uint64_t>(pageSize), out);
}

// Writes to out only on success, so a false return leaves the caller's values alone.
bool ParseHostMemoryStatistics(const char* text, size_t length, uint64_t pageSize, HostMemoryStatistics& out)
{
    if ((text == nullptr && length != 0) || pageSize == 0)
        return false;
    // "Name:   <kB> kB" lines; the four the device reports, the first of each counts.
    static const char* const kFields[4] = {"MemFree", "Active", "Inactive", "Unevictable"};
    // Starts at zero because Unevictable may be missing; wiredPages is then 0.
    uint64_t kilobytes[4] = {};
    bool seen[4] = {};
    size_t position = 0;
    while (position < length)
    {
        const char* line = text + position;
        const void* newline = std::memchr(line, '\n', length - position);
        const size_t lineLength =
            newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - line) : length - position;
        // Steps over the newline. After a last line without one, position ends at length + 1,
        // which also stops the loop.
        position += lineLength + 1;

        const void* colon = std::memchr(line, ':', lineLength);
        if (colon == nullptr)
            continue;
        const size_t nameLength = static_cast<size_t>(static_cast<const char*>(colon) - line);
        size_t at = nameLength + 1;
        while (at < lineLength && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        uint64_t value = 0;
        bool digits = false;
        bool overflow = false;
        for (; at < lineLength && line[at] >= '0' && line[at] <= '9'; ++at)
        {
            digits = true;
            // The builtins store a wrapped value on overflow, so the flag must last until the line
            // is skipped below.
            if (__builtin_mul_overflow(value, 10u, &value) ||
                __builtin_add_overflow(value, static_cast<uint64_t>(line[at] - '0'), &value))
                overflow = true;
        }
        // Counts that cannot be bytes of this machine are not counts.
        if (!digits || overflow || value > UINT64_MAX / 1024)
            continue;
        for (size_t i = 0; i < 4; ++i)
        {
            // The lengths must match too, or "Active(anon)" would pass for "Active". A skipped
            // line does not set seen, so a later valid line of the same name still counts.
            if (!seen[i] && nameLength == std::strlen(kFields[i]) && std::memcmp(line, kFields[i], nameLength) == 0)
            {
                kilobytes[i] = value;
                seen[i] = true;
            }
        }
    }
    if (!seen[0] || !seen[1] || !seen[2])
        return false;
    // The limit of UINT64_MAX / 1024 above keeps these products from overflowing. With 4096-byte
    // pages, 8192 kB gives 2048 pages; a part of a page is dropped.
    out.freePages = kilobytes[0] * 1024 / pageSize;
    out.activePages = kilobytes[1] * 1024 / pageSize;
    out.inactivePages = kilobytes[2] * 1024 / pageSize;
    out.wiredPages = kilobytes[3] * 1024 / pageSize;
    out.pageSize = pageSize;
    return true;
}

// Null selects failure here, not a return to the system's numbers.
void SetHostMemoryStatisticsForTesting(const HostMemoryStatistics* statistics)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gMemorySource = statistics != nullptr ? MemoryStatisticsSource::kTest : MemoryStatisticsSource::kUnreadable;
    if (statistics != nullptr)
        gTestMemoryStatistics = *statistics;
}

unsigned GetInterfaceIndex(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (size_t i = 0; i < gTestInterfaces.size(); ++i)
            if (gTestInterfaces[i].present && gTestInterfaces[i].name == name)
                return kFirstTestInterfaceIndex + static_cast<unsigned>(i);
    }
    const unsigned index = if_nametoindex(name);
    // A kernel index in the test range is reported as none, because GetLinkLevelAddress would look
    // it up among the test interfaces.
    return index < kFirstTestInterfaceIndex ? index : 0;
}

bool GetLinkLevelAddress(unsigned index, uint8_t address[6])
{
    if (index == 0)
        return false;
    // The range alone decides the source; an absent test interface never falls back to the kernel.
    if (index >= kFirstTestInterfaceIndex)
    {
        std::lock_guard<std::mutex> lock(gMutex);
        const size_t slot = index - kFirstTestInterfaceIndex;
        if (slot >= gTestInterfaces.size() || !gTestInterfaces[slot].present)
            return false;
        std::memcpy(address, gTestInterfaces[slot].address, 6);
        return true;
    }
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(index, name) == nullptr)
        return false;
    // Interface names never hold '/', so the path stays inside the interface folder.
    if (std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    const std::string text = ReadFirstLine((std::string("/sys/class/net/") + name + "/address").c_str());
    // A missing file reads as empty text and fails the length check, as does an address that is
    // not six bytes long.
    return ParseHardwareAddress(text, address);
}

// Setting a present interface again changes its address and keeps its index; adding it after
// removal appends a new entry with a new index.
void SetInterfaceForTesting(const char* name, const uint8_t* address)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gMutex);
    for (TestInterface& entry : gTestInterfaces)
    {
        if (entry.present && entry.name == name)
        {
            if (address != nullptr)
                std::memcpy(entry.address, address, 6);
            else
                entry.present = false;
            return;
        }
    }
    if (address == nullptr)
        return;
    TestInterface entry{name, {}, true};
    std::memcpy(entry.address, address, 6);
    gTestInterfaces.push_back(entry);
}

void SetTextValueForTesting(const char* name, const char* value, bool remove)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // A removal is stored as an entry of its own, which is what hides the system's value of that
    // name.
    gOverrides[name] = {value != nullptr ? value : "", remove};
}

void ResetValuesForTesting()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gOverrides.clear();
    gArchitectureOverridden = false;
    gArchitectureOverride.clear();
    gMemorySource = MemoryStatisticsSource::kSystem;
    // Indices of removed interfaces are never reused, so a stale index finds nothing.
    for (TestInterface& entry : gTestInterfaces)
        entry.present = false;
}
} // namespace sysctl
