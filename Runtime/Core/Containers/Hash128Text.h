#pragma once

#include <string_view>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"

// 32 lower-case hex digits: the 16 bytes in memory order, high digit first.
EngineString Hash128ToString(const Hash128& hash);

// The inverse; the zero hash unless the text is exactly 32 hex digits of either case.
Hash128 StringToHash128(std::string_view text);
