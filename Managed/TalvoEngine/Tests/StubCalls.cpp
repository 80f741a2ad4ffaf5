/*
 * Keeps the list of stub reset functions and runs them in registration order.
 */
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace ManagedTests
{
std::vector<void (*)()>& StubResets()
{
    static std::vector<void (*)()> resets;
    return resets;
}

void ResetStubs()
{
    for (void (*reset)() : StubResets())
        reset();
}
} // namespace ManagedTests
