#include <gtest/gtest.h>

#include "Game/GameImage.h"
#include "Managed/TalvoEngine.UI/TalvoEngineUIImage.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"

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
        RegisterTalvoEngineUIImage();
        RegisterGameImage();
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
    void TearDown() override { aot::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment());
} // namespace
