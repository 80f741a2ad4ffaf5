#pragma once

// Parameters, states and transforms are named in animation data by the standard CRC-32 of
// their UTF-8 names; a transform path joins the names from the root down with "/" and is
// hashed incrementally, a child's register extending its parent's.

#include <cstddef>
#include <cstdint>

namespace pelorin
{
// The register of the empty path.
constexpr uint32_t kEmptyPathHashState = 0xFFFFFFFFu;

// Makes sure the CRC table exists (safe to repeat).
void BuildCrcTable();
bool IsCrcTableBuilt();

// CRC-32 of a zero-terminated byte string (0 for null).
uint32_t NameHash(const char* name);
// CRC-32 of the bytes up to length or the first zero byte, as a signed value; 0 for the
// empty text, as the scripts' string hash answers.
int32_t StringToHash(const char* utf8, size_t length);
// For the empty-path state, the register after the name's bytes; otherwise after "/" and
// then the name's bytes. The path hash is the complement of the returned state.
uint32_t AppendPathHash(uint32_t state, const char* name);
inline uint32_t FinishPathHash(uint32_t state)
{
    return ~state;
}
} // namespace pelorin
