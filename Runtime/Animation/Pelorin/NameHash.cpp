#include "Runtime/Animation/Pelorin/NameHash.h"

#include <atomic>
#include <cstring>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Core/Startup/Checksums.h"

namespace pelorin
{
namespace
{
std::atomic<bool> g_CrcTableBuilt{false};
}

void BuildCrcTable()
{
    // The engine's checksum table is the standard one; touching it once makes sure it is
    // ready before the first hash on a worker thread.
    const char probe = 0;
    (void)UpdateCRC32(CRC32Begin(), &probe, 0);
    g_CrcTableBuilt.store(true, std::memory_order_release);
}

bool IsCrcTableBuilt()
{
    return g_CrcTableBuilt.load(std::memory_order_acquire);
}

uint32_t NameHash(const char* name)
{
    if (name == nullptr)
        return 0;
    return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name)));
}

int32_t StringToHash(const char* utf8, size_t length)
{
    if (utf8 == nullptr)
        return 0;
    const void* zero = std::memchr(utf8, 0, length);
    if (zero != nullptr)
        length = static_cast<size_t>(static_cast<const char*>(zero) - utf8);
    if (length == 0)
        return 0;
    return static_cast<int32_t>(CRC32End(UpdateCRC32(CRC32Begin(), utf8, length)));
}

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    return AppendPathCRC32(state, name != nullptr ? name : "", '/');
}
} // namespace pelorin
