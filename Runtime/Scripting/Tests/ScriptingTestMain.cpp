#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"

// The collector finds managed references on thread stacks; the address
// sanitizer's fake stacks would hide them.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
// The program starts the runtime the way the player does: internal calls from the
// start-up lists first, then the runtime with its root domain.
class ScriptingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ScriptingTests::RegisterTestImages();
        ASSERT_TRUE(InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr));
    }
    void TearDown() override { ShutdownScriptingRuntime(); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ScriptingEnvironment());
} // namespace
