#include "Platform/Sysctl/Sysctl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace sysctl
{
namespace
{
// Values from the environment or /sys are not ours: keep them short and printable.
constexpr size_t kMaxTextLength = 128;

std::mutex gMutex;
std::map<std::string, std::pair<std::string, bool>> gOverrides; // name -> (text, removed)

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
    FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return std::string();
    char buffer[kMaxTextLength + 1] = {};
    const size_t n = std::fread(buffer, 1, kMaxTextLength, file);
    std::fclose(file);
    buffer[n] = '\0';
    return Printable(buffer, kMaxTextLength);
}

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
    return CopyOut(text.c_str(), text.size() + 1, out, size);
}
} // namespace

int GetValueByName(const char* name, void* out, size_t* size)
{
    if (name == nullptr)
        return -1;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gOverrides.find(name);
        if (it != gOverrides.end())
            return it->second.second ? -1 : CopyText(it->second.first, out, size);
    }
    if (std::strcmp(name, "hw.machine") == 0)
        return CopyText(MachineModel(), out, size);
    if (std::strcmp(name, "hw.ncpu") == 0)
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        const int32_t value = count > 0 && count < INT32_MAX ? static_cast<int32_t>(count) : 1;
        return CopyOut(&value, sizeof(value), out, size);
    }
    if (std::strcmp(name, "hw.memsize") == 0)
    {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return -1;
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

std::string GetLocalArchitectureName()
{
    struct utsname names;
    if (uname(&names) != 0)
        return std::string();
    const std::string machine = Printable(names.machine, kMaxTextLength);
    if (machine == "aarch64")
        return "arm64";
    return machine;
}

void SetTextValueForTesting(const char* name, const char* value, bool remove)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gOverrides[name] = {value != nullptr ? value : "", remove};
}

void ResetValuesForTesting()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gOverrides.clear();
}
} // namespace sysctl
