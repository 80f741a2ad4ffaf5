#include <gtest/gtest.h>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tests/ShaderNamesTestSupport.h"

// The collector finds managed references on thread stacks; the address sanitizer's fake
// stacks would hide them.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
// Registered by a static initialiser, as the engine's modules register their names: the
// table does not exist yet, so this goes through the start-up queue.
FastPropertyName s_StaticId;
struct RegisterStaticId
{
    RegisterStaticId() { FastPropertyName::Init(s_StaticId, "_TestStaticRegistration"); }
} s_RegisterStaticId;

ShaderNamesTests::StaticRegistration s_Static = {-2, -2, ""};
ShaderNamesTests::StaticRegistration s_MainTex = {-2, -2, ""};

class ShaderNamesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));

        s_Static.beforeTable = s_StaticId.index;
        s_MainTex.beforeTable = kPropertyMainTex.index;
        InitPropertyNameTable();
        s_Static.afterTable = s_StaticId.index;
        s_MainTex.afterTable = kPropertyMainTex.index;
        s_Static.nameAfterTable = FastPropertyName::GetName(s_StaticId);
        s_MainTex.nameAfterTable = FastPropertyName::GetName(kPropertyMainTex);
    }
    void TearDown() override
    {
        CleanupPropertyNameTable();
        aot::Shutdown();
    }
};

[[maybe_unused]] ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ShaderNamesEnvironment());
} // namespace

namespace ShaderNamesTests
{
StaticRegistration GetStaticRegistration()
{
    return s_Static;
}
StaticRegistration GetMainTexRegistration()
{
    return s_MainTex;
}
} // namespace ShaderNamesTests
