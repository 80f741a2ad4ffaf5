#include "Platform/URLLoading/Tests/Fuzz/BasicChallengeRealmFuzzTarget.h"

#include <cstdlib>
#include <string_view>

#include "Platform/URLLoading/Challenges.h"

void BasicChallengeRealmFuzzInitialize() {}

int BasicChallengeRealmFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> realm = uikit::FindBasicChallengeRealm(value);
    // The realm is made of the value's own bytes: never more of them.
    if (realm && realm->size() > value.size())
        std::abort();
    // A value too short to name the scheme names no realm.
    if (realm && value.size() < 5)
        std::abort();
    return 0;
}
