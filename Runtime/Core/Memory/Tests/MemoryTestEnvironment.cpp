#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// The engine sets up its allocators on the main thread before anything else runs;
// the core tests do the same, so every test sees the real label routing and each
// block of the default allocators is its own system block (visible to sanitizers).
class MemorySetUpEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { GetMemoryManager().ThreadInitialize(0); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new MemorySetUpEnvironment);
} // namespace
