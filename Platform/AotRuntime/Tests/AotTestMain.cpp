#include <gtest/gtest.h>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

// The collector finds managed references on thread stacks; the address
// sanitizer's fake stacks would hide them, so they stay off in this program
// whatever the environment asks for.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
class RuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        AotTests::TestImage();
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
    void TearDown() override { aot::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());
} // namespace
