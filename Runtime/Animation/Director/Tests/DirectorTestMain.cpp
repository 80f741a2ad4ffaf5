/*
 * Prepares the managed runtime once for the whole test program. A static initializer hands the
 * environment to the test framework before main, and the framework calls SetUp before the first
 * test. SetUp registers the images, then the native functions behind the managed Playable, and
 * starts the runtime last.
 */
#include <gtest/gtest.h>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Animation/Director/PlayableBindings.h"
#include "Runtime/Animation/Director/Tests/DirectorTestClasses.h"

// The collector finds managed references on thread stacks; the address sanitizer's fake
// stacks would hide them.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
// The runtime with the managed Playable and the tests' script playables, and the
// Playable's internal calls as the start-up list registers them.
class DirectorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Images and internal calls are both in place before aot::Initialize runs below.
        DirectorTests::RegisterDirectorTestImages();
        // A row joins the class prefix and the method name as adjacent string literals, so
        // "GetInput" becomes "TalvoEngine.Experimental.Director.Playable::GetInput", and pairs it
        // with a NativeCall adapter for the function.
        const struct
        {
            const char* name;
            aot::InternalCallFunction function;
        } calls[] = {
#define DIRECTOR_CALL(NAME, FUNCTION) {"TalvoEngine.Experimental.Director.Playable::" NAME, aot::NativeCall<&FUNCTION>()}
            DIRECTOR_CALL("InstantiateEnginePlayable", Playable_CUSTOM_InstantiateEnginePlayable),
            DIRECTOR_CALL("ReleaseEnginePlayable", Playable_CUSTOM_ReleaseEnginePlayable),
            DIRECTOR_CALL("GenerateUniqueId", Playable_CUSTOM_GenerateUniqueId),
            DIRECTOR_CALL("GetUniqueIDInternal", Playable_CUSTOM_GetUniqueIDInternal),
            DIRECTOR_CALL("ConnectInternal", Playable_CUSTOM_ConnectInternal),
            DIRECTOR_CALL("DisconnectInternal", Playable_CUSTOM_DisconnectInternal),
            DIRECTOR_CALL("SetInputWeightInternal", Playable_CUSTOM_SetInputWeightInternal),
            DIRECTOR_CALL("GetInputWeightInternal", Playable_CUSTOM_GetInputWeightInternal),
            DIRECTOR_CALL("get_time", Playable_Get_time),
            DIRECTOR_CALL("set_time", Playable_Set_time),
            DIRECTOR_CALL("get_state", Playable_Get_state),
            DIRECTOR_CALL("set_state", Playable_Set_state),
            DIRECTOR_CALL("GetInput", Playable_CUSTOM_GetInput),
            DIRECTOR_CALL("GetOutput", Playable_CUSTOM_GetOutput),
            DIRECTOR_CALL("GetInputs", Playable_CUSTOM_GetInputs),
            DIRECTOR_CALL("GetOutputs", Playable_CUSTOM_GetOutputs),
            DIRECTOR_CALL("GetInputsInternal", Playable_CUSTOM_GetInputsInternal),
            DIRECTOR_CALL("GetOutputsInternal", Playable_CUSTOM_GetOutputsInternal),
            DIRECTOR_CALL("get_inputCount", Playable_Get_inputCount),
            DIRECTOR_CALL("get_outputCount", Playable_Get_outputCount),
            DIRECTOR_CALL("ClearInputs", Playable_CUSTOM_ClearInputs),
#undef DIRECTOR_CALL
        };
        for (const auto& call : calls)
            aot::RegisterInternalCall(call.name, call.function);
        aot::InitOptions options;
        // A failed start is a fatal failure in global set-up, and the framework then runs no
        // tests, so none meets a half-started runtime.
        ASSERT_TRUE(aot::Initialize(options));
    }
};

// The framework takes ownership of the environment and deletes it; the variable exists so that the
// registration runs during static initialization.
[[maybe_unused]] ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new DirectorEnvironment());
} // namespace
