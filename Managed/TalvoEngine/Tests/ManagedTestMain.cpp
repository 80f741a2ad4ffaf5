/*
 * Brackets the whole test run with one managed runtime. The environment registers the images
 * before it initialises the runtime, and shuts it down after the last test. Static initialisers
 * hook in both the environment and the stub-clearing listener, so they are in place before main
 * starts the tests.
 */
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

// The collector finds managed references on thread stacks; the address sanitizer's fake
// stacks would hide them.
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
        RegisterTalvoEngineImage();
        RegisterTalvoScriptLangImage();
        ManagedTests::RegisterTestImage();
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
    void TearDown() override { aot::Shutdown(); }
};

class StubReset : public ::testing::EmptyTestEventListener
{
    // Many stubs capture locals of a test by reference, so they must not outlive it.
    void OnTestEnd(const ::testing::TestInfo&) override { ManagedTests::ResetStubs(); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());
// The listener list takes ownership of the appended object.
[[maybe_unused]] const bool s_Listener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StubReset());
    return true;
}();
} // namespace
