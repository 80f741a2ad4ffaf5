#include "Runtime/Core/Containers/XorshiftRandom.h"

#include <ctime>

namespace
{
XorshiftRandom MakeSeededRandom()
{
    XorshiftRandom random;
    random.SetSeed(uint32_t(std::time(nullptr)));
    return random;
}
} // namespace

XorshiftRandom& GetGlobalRandom()
{
    // A function-local static so that other static initialisers see a seeded state.
    static XorshiftRandom s_Random = MakeSeededRandom();
    return s_Random;
}

namespace
{
// Seeds during static initialisation (no allocation involved).
[[maybe_unused]] const XorshiftRandom& g_SeedAtStartup = GetGlobalRandom();
} // namespace
