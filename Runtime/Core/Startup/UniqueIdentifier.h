#pragma once

#include <cstdint>
#include <string_view>

#include "Runtime/Core/Strings/EngineString.h"

// A fresh 16-byte identifier from the system's UUID service.
void CreateUniqueIdentifier(uint8_t out[16]);

// 32 lower-case hex digits; each byte gives its low digit first, then its high digit
// (the bytes read as four little-endian words, each written least significant digit first).
EngineString UniqueIdentifierToString(const uint8_t identifier[16]);

// The inverse of UniqueIdentifierToString: false (and out untouched) unless the text is
// exactly 32 hex digits of either case.
bool UniqueIdentifierFromString(std::string_view text, uint8_t out[16]);
