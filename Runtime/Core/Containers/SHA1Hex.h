#pragma once

#include <cstddef>

#include "Runtime/Core/Strings/EngineString.h"

// The SHA-1 digest of the bytes as 40 lower-case hex digits (libcrypto's SHA-1). Names
// download-cache entries; the empty text only if the digest itself failed.
EngineString SHA1Hex(const void* data, size_t length);
