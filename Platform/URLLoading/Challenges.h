#pragma once

// The challenges a server sends with a 401 ("WWW-Authenticate"), as the connection reads
// them.

#include <optional>
#include <string>
#include <string_view>

namespace uikit
{
// The realm of the first Basic challenge among the comma-separated challenges of a
// "WWW-Authenticate" value (empty when it names none; a quoted realm unescaped);
// nullopt when none of them is Basic.
std::optional<std::string> FindBasicChallengeRealm(std::string_view challenges);
} // namespace uikit
